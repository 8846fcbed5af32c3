#pragma once
// Where a browser's error page is: the built-in page among the executable's resources, shown
// through the engine's resource protocol, or the operator's own page in the data folder
// ("error_page"), and the address that carries a failure to either.
#include <cstdint>
#include <string>

#include "browser/portable/ErrorPageTracker.h"

namespace errorpage {

// "res://<module path>/ERROR.HTML": the built-in page of the module at `modulePath`.
std::wstring BuiltInPageFor(const std::wstring& modulePath);

// The built-in page of this process's executable.
std::wstring BuiltInPage();

// The file address of data\<error_page> under the current directory, the way images are
// found; empty when the key is absent or empty.
std::wstring OperatorPage();

// The address that shows `page` with the failure of `failedUrl`; empty for Page::None and for
// the operator's page when the skin names none.
std::wstring AddressFor(Page page, const std::wstring& failedUrl, uint32_t status);

}  // namespace errorpage
