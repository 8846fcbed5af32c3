// The launcher's own reading of a refused config.xml takes any operator's file: it must
// refuse or read every input without reading outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "diag/portable/ConfigReport.h"
#include "app/portable/SkinXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    skin::DeclaredEncoding(text);
    const skin::XmlDocument doc = skin::ParseSkinXml(text);
    if (!doc.ok && doc.errorLine < 0) __builtin_trap();
    diag::ConfigFacts facts;
    facts.file = configfile::FileState::Read;  // read, and refused by the parser
    diag::ReadWithSkinReader(text, facts);
    diag::DescribeConfig(facts);
    return 0;
}
