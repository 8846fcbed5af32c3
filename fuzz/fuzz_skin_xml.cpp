// The skin checker reads config.xml from any operator: whatever the bytes, the reading on top
// of the XML parser and the checks after it must stay inside their data and end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/skincheck/SkinCheck.h"
#include "tools/skincheck/ConfigReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const skin::ConfigDocument document = skin::ReadConfigXml(bytes);
    if (!document.ok) return 0;
    // Without images or a code page: the key checks and the page's place alone.
    skin::LoginPagePlace page;
    const auto findings =
        skin::CheckSkin(skin::KeyEntries(document), skin::CheckEnvironment(), &page);
    skin::FormatJson("config.xml", findings, &page);
    skin::FormatText("config.xml", findings, &page);
    return 0;
}
