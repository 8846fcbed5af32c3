// Skin images above the pixel limit, and a BMP that promises more pixels than its file holds,
// never reach the system's decoders: the login background is not given to the image library,
// a button face not to the bitmap loader, and the log says why. Each case runs in a copy of
// this program in a folder of its own, as the launcher runs from its install folder, with the
// system functions that decode recorded; without the refusal the decoder would take its time
// and memory there, or hang or fault, and the copy is ended after a while.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ImportHook.h"
#include "PictureDialog.h"
#include "PixelCapture.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "diag/Log.h"
#include "diag/PlayerFolders.h"
#include "login/MainDlg.h"

namespace {

using testfs::ReadAll;

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

void Put32(std::string& b, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) b += static_cast<char>((v >> shift) & 0xFF);
}

// The file header and a 40-byte info header, pixels at 54, followed by `pixelBytes` zeros.
std::string BmpClaiming(int32_t width, int32_t height, int bpp, size_t pixelBytes) {
    std::string b = "BM";
    Put32(b, static_cast<uint32_t>(54 + pixelBytes));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    Put32(b, 1 | static_cast<uint32_t>(bpp) << 16);  // planes, bits per pixel
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    return b + std::string(pixelBytes, '\0');
}

// An icon of one image whose own header claims `width` x `height` pixels (and twice the height,
// for the mask), though its directory says 32 x 32.
std::string IconClaiming(int32_t width, int32_t height) {
    std::string b("\0\0\1\0\1\0\x20\x20\0\0\1\0\x20\0", 14);
    Put32(b, 40);
    Put32(b, 22);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height) * 2);
    Put32(b, 1 | 32 << 16);
    return b + std::string(24, '\0');
}

// A JPEG of its start, a frame header and its end: no image data.
std::string JpegClaiming(int width, int height) {
    std::string b("\xFF\xD8\xFF\xC0\x00\x0B\x08", 7);
    b += static_cast<char>(height >> 8);
    b += static_cast<char>(height & 0xFF);
    b += static_cast<char>(width >> 8);
    b += static_cast<char>(width & 0xFF);
    return b + std::string("\x01\x01\x11\x00\xFF\xD9", 6);
}

const char kChildName[] = "image_child";
const char kChildMode[] = "--image-child=";

// ---- The copy: what runs when this program is started with --image-child=MODE.

// What the copy saw, one line each, for the test to read.
std::vector<std::string> g_report;

testhook::ImportHook<decltype(&Gdiplus::DllExports::GdipCreateBitmapFromFile)>* g_decodeHook;
Gdiplus::GpStatus WINGDIPAPI RecordDecode(GDIPCONST WCHAR* file, Gdiplus::GpBitmap** bitmap) {
    std::wstring name(file ? file : L"");
    g_report.push_back("decoded " + std::string(name.begin(), name.end()));
    return g_decodeHook->Original()(file, bitmap);
}

testhook::ImportHook<decltype(&::LoadImageA)>* g_loadHook;
HANDLE WINAPI RecordLoad(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    g_report.push_back(std::string("loaded ") + (name ? name : ""));
    return g_loadHook->Original()(instance, name, type, cx, cy, flags);
}

// The background image of a login window, first a usable one, then the one above the limit.
void LoginBackground(std::map<std::string, std::string> table) {
    testhook::ImportHook<decltype(&Gdiplus::DllExports::GdipCreateBitmapFromFile)> hook(
        "gdiplus.dll", "GdipCreateBitmapFromFile", &RecordDecode);
    g_decodeHook = &hook;
    g_report.push_back(hook.Installed() ? "watching" : "not watching");
    for (const char* image : {"login_bg.png", "huge.png"}) {
        table["login_bg"] = image;
        CConfigStore::Instance().Reset(table);
        CMainDlg login;
        const SIZE size = login.Background()->ImageSize();
        g_report.push_back(std::string(image) + " shows " + std::to_string(size.cx) + " x " +
                           std::to_string(size.cy));
    }
    g_decodeHook = nullptr;
}

// The login window, made as the launcher makes it, with some button faces refused.
void LoginButtons(std::map<std::string, std::string> table) {
    testhook::ImportHook<decltype(&::LoadImageA)> hook("user32.dll", "LoadImageA", &RecordLoad);
    g_loadHook = &hook;
    g_report.push_back(hook.Installed() ? "watching" : "not watching");
    table["login_minibtn_normal"] = "huge.bmp";
    table["login_closebtn_over"] = "short.bmp";
    CConfigStore::Instance().Reset(table);
    {
        CMainDlg login;
        if (login.Background()->Create()) g_report.push_back("window made");
    }
    g_loadHook = nullptr;
}

// The windows' icon, loaded by both windows of the login frame.
void ProgramIcon() {
    testhook::ImportHook<decltype(&::LoadImageA)> hook("user32.dll", "LoadImageA", &RecordLoad);
    g_loadHook = &hook;
    g_report.push_back(hook.Installed() ? "watching" : "not watching");
    {
        CMainDlg login;
        g_report.push_back(login.Background() ? "frame made" : "no frame");
    }
    g_loadHook = nullptr;
}

int RunChild(const std::string& mode) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    ::OleInitialize(nullptr);
    CConfigStore::Instance().Load();
    std::map<std::string, std::string> table = CConfigStore::Instance().Table();
    table["login_url"] = "about:blank";
    diag::Start();
    if (mode == "background") LoginBackground(table);
    if (mode == "buttons") LoginButtons(table);
    if (mode == "icon") ProgramIcon();
    diag::Flush();
    std::ofstream report("report.txt", std::ios::binary);
    for (const std::string& line : g_report) report << line << "\n";
    report << "done\n";
    report.close();
    ::OleUninitialize();
    Gdiplus::GdiplusShutdown(token);
    return 0;
}

// ---- The tests.

// A folder shipped like the product (the program, config.xml and data\ of the sample skin),
// with the images a test adds, where the copy runs.
class ImageLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::make_unique<testfs::WorkingFolder>("imagelimit");
        m_skin = m_folder->Previous() + "\\..\\..\\skin";
        ASSERT_TRUE(
            ::CopyFileA((m_skin + "\\config.xml").c_str(), Path("config.xml").c_str(), FALSE));
        ::CreateDirectoryA(Path("data").c_str(), nullptr);
        WIN32_FIND_DATAA found;
        HANDLE find = ::FindFirstFileA((m_skin + "\\data\\*").c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, find);
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::CopyFileA((m_skin + "\\data\\" + found.cFileName).c_str(),
                            Path((std::string("data\\") + found.cFileName).c_str()).c_str(), FALSE);
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
        ::CreateDirectoryA(Path("appdata").c_str(), nullptr);
    }
    void TearDown() override { m_folder.reset(); }

    std::string Path(const char* relative) const { return m_folder->Path(relative); }
    std::string TestData(const char* name) const {
        return m_folder->Previous() + "\\data\\" + name;
    }

    // Runs the copy in `mode` and gives its exit status; a copy that has not ended after a
    // minute is ended (-1).
    int RunCopy(const char* mode) {
        char self[MAX_PATH] = "";
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        const std::string exe = Path((std::string(kChildName) + ".exe").c_str());
        if (!::CopyFileA(self, exe.c_str(), FALSE)) return -2;
        std::string command = "\"" + exe + "\" " + kChildMode + mode;
        char old[32768];
        const DWORD oldLength = ::GetEnvironmentVariableA("LOCALAPPDATA", old, sizeof old);
        ::SetEnvironmentVariableA("LOCALAPPDATA", Path("appdata").c_str());
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        const BOOL started = ::CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0,
                                              nullptr, Path("").c_str(), &startup, &process);
        ::SetEnvironmentVariableA("LOCALAPPDATA",
                                  oldLength > 0 && oldLength < sizeof old ? old : nullptr);
        if (!started) return -2;
        return static_cast<int>(testproc::ExitStatusOf(process, 60000));
    }
    std::string Report() const { return ReadAll(Wide(Path("report.txt"))); }
    std::string Log() const {
        return ReadAll(Wide(Path("appdata\\image_child\\logs\\image_child.log")));
    }

    std::unique_ptr<testfs::WorkingFolder> m_folder;
    std::string m_skin;
};

// A 31 KB PNG of one colour, 16000 x 16000 pixels: 1 GB once decoded to 32 bits a pixel.
TEST_F(ImageLimit, LoginBackgroundAboveTheLimitReachesNoDecoder) {
    ASSERT_TRUE(::CopyFileA(TestData("login_bg_16000x16000.png").c_str(),
                            Path("data\\huge.png").c_str(), FALSE));
    ASSERT_EQ(0, RunCopy("background")) << Log();
    const std::string report = Report();
    EXPECT_TRUE(Contains(report, "watching\n")) << report;
    const std::string sample = Path("data\\login_bg.png");
    EXPECT_TRUE(Contains(report, "decoded " + sample + "\nlogin_bg.png shows 860 x 560\n"))
        << "the sample's background goes to the image library and shows\n"
        << report;
    EXPECT_FALSE(Contains(report, "huge.png\n")) << "the large one must not\n" << report;
    EXPECT_TRUE(Contains(report, "huge.png shows 0 x 0\n")) << report;
    const std::string log = Log();
    EXPECT_TRUE(
        Contains(log, "ERROR [image] login_bg: " + diag::LoggedPath(Wide(Path("data\\huge.png"))) +
                          " not loaded: 16000 x 16000 pixels, above the limit of "
                          "41943040 pixels\r\n"))
        << log;
    EXPECT_FALSE(Contains(log, "[image] login_bg: " + sample)) << log;
}

// A 54-byte BMP whose header claims 30000 x 30000 pixels, and one of 4000 x 4000 pixels at one
// bit each (2 MB) that holds 16 bytes of them: Wine's bitmap loader hangs on that one.
TEST_F(ImageLimit, ButtonFacesAboveTheLimitOrShortOfPixelsReachNoBitmapLoader) {
    ASSERT_TRUE(Write(Path("data\\huge.bmp"), BmpClaiming(30000, 30000, 24, 0)));
    ASSERT_TRUE(Write(Path("data\\short.bmp"), BmpClaiming(4000, 4000, 1, 16)));
    ASSERT_EQ(0, RunCopy("buttons")) << Log();
    const std::string report = Report();
    EXPECT_TRUE(Contains(report, "watching\n")) << report;
    EXPECT_TRUE(Contains(report, "window made\n")) << report;
    EXPECT_TRUE(Contains(report, "loaded data\\login_min_down.bmp\n"))
        << "the other faces go to the bitmap loader\n"
        << report;
    EXPECT_TRUE(Contains(report, "loaded data\\login_close_normal.bmp\n")) << report;
    EXPECT_FALSE(Contains(report, "huge.bmp")) << report;
    EXPECT_FALSE(Contains(report, "short.bmp")) << report;
    const std::string log = Log();
    EXPECT_TRUE(Contains(log,
                         "ERROR [image] login_minibtn_normal: data\\huge.bmp not loaded: 30000 x "
                         "30000 pixels, above the limit of 41943040 pixels\r\n"))
        << log;
    EXPECT_TRUE(Contains(log,
                         "ERROR [image] login_closebtn_over: data\\short.bmp not loaded: the BMP "
                         "header promises more pixel data than the file holds\r\n"))
        << log;
    EXPECT_FALSE(Contains(log, "login_min_down")) << log;
}

// An icon whose image claims 30000 x 30000 pixels, in the place of data\main.ico.
TEST_F(ImageLimit, IconAboveTheLimitReachesNoIconLoader) {
    ASSERT_TRUE(Write(Path("data\\main.ico"), IconClaiming(30000, 30000)));
    ASSERT_EQ(0, RunCopy("icon")) << Log();
    const std::string report = Report();
    EXPECT_TRUE(Contains(report, "watching\nframe made\n")) << report;
    EXPECT_FALSE(Contains(report, "main.ico")) << report;
    const std::string log = Log();
    EXPECT_TRUE(Contains(log,
                         "ERROR [image] icon: data\\main.ico not loaded: 30000 x 30000 pixels, "
                         "above the limit of 41943040 pixels\r\n"))
        << log;
}

std::vector<std::string> g_decoded;
testhook::ImportHook<decltype(&::OleLoadPicture)>* g_pictureHook;
HRESULT WINAPI RecordPicture(LPSTREAM stream, LONG size, BOOL runmode, REFIID iid, LPVOID* out) {
    g_decoded.push_back(std::to_string(size) + " bytes");
    return g_pictureHook->Original()(stream, size, runmode, iid, out);
}

// The game window's picture control reads the whole file, then its header: a JPEG whose frame
// header claims one pixel more than the limit is not given to the picture decoder.
TEST(ImageLimitPicture, PictureAboveTheLimitReachesNoDecoder) {
    ::CoInitialize(nullptr);
    testfs::WorkingFolder folder("imagelimitpicture");
    PictureDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_PICTURE, &testpx::HostWindow()));
    testhook::ImportHook<decltype(&::OleLoadPicture)> hook("oleaut32.dll", "OleLoadPicture",
                                                           &RecordPicture);
    ASSERT_TRUE(hook.Installed());
    g_pictureHook = &hook;
    const std::string sample = folder.Previous() + "\\data\\picture_red_40x30.jpg";
    EXPECT_TRUE(dlg.picture.LoadFile(sample.c_str()));
    EXPECT_EQ(std::vector<std::string>{"303 bytes"}, g_decoded) << "the small one is decoded";
    const std::string above = JpegClaiming(16933, 2477);
    ASSERT_TRUE(Write(folder.Path("above.jpg"), above));
    EXPECT_FALSE(dlg.picture.LoadFile(folder.Path("above.jpg").c_str()));
    EXPECT_EQ(1u, g_decoded.size()) << "the one above the limit must not be";
    g_pictureHook = nullptr;
    dlg.DestroyWindow();
    ::CoUninitialize();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, std::strlen(kChildMode), kChildMode) == 0)
            return RunChild(arg.substr(std::strlen(kChildMode)));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
