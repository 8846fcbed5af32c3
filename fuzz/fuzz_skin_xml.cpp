// The skin checker's XML reader takes config.xml from any operator: it must refuse or read
// every input without reading outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/portable/SkinCheck.h"
#include "tools/portable/SkinXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    skin::DeclaredEncoding(text);
    const skin::XmlDocument doc = skin::ParseSkinXml(text);
    if (!doc.ok) return 0;
    std::vector<skin::Entry> entries;
    for (const auto& node : doc.entries)
        if (node.isElement) entries.push_back({node.name, node.text, node.line});
    // Without images or a code page: the key checks alone.
    const auto findings = skin::CheckSkin(entries, skin::CheckEnvironment());
    skin::FormatJson("config.xml", findings);
    return 0;
}
