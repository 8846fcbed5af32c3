// The launcher's error page: the built-in page among the executable's resources, its address
// and the operator's page.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ScriptHost.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "browser/ErrorPages.h"
#include "browser/portable/ErrorPage.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// The HTML resource under the page's name in `module`; empty when there is none.
std::string PageResource(HMODULE module) {
    HRSRC found = ::FindResourceW(module, L"ERROR.HTML", MAKEINTRESOURCEW(23));
    if (!found) return std::string();
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    return bytes ? std::string(static_cast<const char*>(bytes), ::SizeofResource(module, found))
                 : std::string();
}

// The page the kit holds is the page the executables carry, byte for byte: the launcher's own
// and this test program's, whose browser shows it here.
TEST(BuiltInErrorPage, IsAmongTheExecutablesResources) {
    const std::string page = ReadFile("..\\..\\kit\\error-page.html");
    ASSERT_GT(page.size(), 1000u);
    EXPECT_EQ(page, PageResource(::GetModuleHandleW(nullptr)));

    const std::wstring launcher = ModuleFolder() + L"\\launcher.exe";
    HMODULE module = ::LoadLibraryExW(launcher.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, module) << "launcher.exe is built beside the tests";
    EXPECT_EQ(page, PageResource(module));
    ::FreeLibrary(module);
}

TEST(BuiltInErrorPage, ItsAddressNamesTheExecutableWhateverItsFolderIsCalled) {
    const struct {
        const wchar_t* path;
        const wchar_t* address;
    } cases[] = {
        {L"C:\\Games\\launcher.exe", L"res://C:\\Games\\launcher.exe/ERROR.HTML"},
        // Spaces, a character outside most code pages, and what would end the path early.
        {L"C:\\Program Files\\\x661f\x57df #1\\100%\\launcher.exe",
         L"res://C:\\Program%20Files\\\x661f\x57df%20%231\\100%25\\launcher.exe/ERROR.HTML"},
        {L"\\\\server\\games\\l?.exe", L"res://\\\\server\\games\\l%3F.exe/ERROR.HTML"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.address, errorpage::BuiltInPageFor(c.path));

    wchar_t self[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(errorpage::BuiltInPageFor(self), errorpage::BuiltInPage());
}

// The operator's page: data\<error_page> under the current directory, as a file address,
// with the failure in its query; the built-in page gets the same after '#'.
TEST(OperatorErrorPage, IsAFileOfTheDataFolderWithTheFailureInItsQuery) {
    TestComApartment com;
    testfs::WorkingFolder folder("error page #1");
    CConfigStore::Instance().Reset({});
    EXPECT_EQ(L"", errorpage::OperatorPage());
    EXPECT_EQ(L"", errorpage::AddressFor(errorpage::Page::Operator, L"http://h/", 404));

    CConfigStore::Instance().Reset({{"error_page", "offline.html"}});
    std::string path = folder.Path("data\\offline.html");
    std::wstring expected = L"file:///";
    for (char c : path) {
        if (c == ' ')
            expected += L"%20";
        else if (c == '#')
            expected += L"%23";
        else
            expected += c == '\\' ? L'/' : static_cast<wchar_t>(c);
    }
    const std::wstring page = errorpage::OperatorPage();
    EXPECT_EQ(expected, page);

    const std::wstring failed = L"http://h/\x767b\x5f55.html?a=1&b=2#top";
    const std::wstring address = errorpage::AddressFor(errorpage::Page::Operator, failed, 404);
    EXPECT_EQ(page +
                  L"?url=http://h/%E7%99%BB%E5%BD%95.html?a%3D1%26b%3D2%23top&status=404&"
                  L"reason=%E9%A1%B5%E9%9D%A2%E4%B8%8D%E5%AD%98%E5%9C%A8%E3%80%82",
              address);
    EXPECT_EQ(errorpage::BuiltInPage() + L"#" + address.substr(page.size() + 1),
              errorpage::AddressFor(errorpage::Page::BuiltIn, failed, 404));
    EXPECT_EQ(L"", errorpage::AddressFor(errorpage::Page::None, failed, 404));
    CConfigStore::Instance().Reset({});
}

}  // namespace
