// The game window under Wine: opened with the sample skin and with broken ones, laid out on
// resize, maximised and switched to full screen, its pixels and places read back.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AskedKeys.h"
#include "DrawnIcons.h"
#include "GameRun.h"
#include "GdiCount.h"
#include "PixelCapture.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "game/EnterGameDlg.h"
#include "game/portable/GameLayout.h"
#include "res/resource.h"
#include "winlib/App.h"

namespace gamewindow {
// How a failed comparison shows a box.
void PrintTo(const Box& b, std::ostream* out) {
    *out << b.x << ',' << b.y << ' ' << b.width << 'x' << b.height;
}
}  // namespace gamewindow

namespace {

using gamewindow::Box;
using testpx::Pump;
using testpx::PumpUntil;

// The sample skin, seen from the tests' working directory.
const char kSampleSkin[] = "..\\..\\skin";

Box ScreenBox(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// A control's place in its parent's client coordinates.
Box ChildBox(HWND parent, HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Box ChildBox(HWND parent, int id) {
    return ChildBox(parent, ::GetDlgItem(parent, id));
}

Box ScreenRect() {
    RECT r{};
    ::GetWindowRect(::GetDesktopWindow(), &r);
    return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Box WorkArea() {
    RECT r{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int ThreadsOfThisProcess() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    ::CloseHandle(snapshot);
    return count;
}

// Saves what the screen shows of a window as a 24-bit bitmap file.
bool SaveWindowShot(HWND hwnd, const std::string& path) {
    Box box = ScreenBox(hwnd);
    int stride = (box.width * 3 + 3) & ~3;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = box.width;
    info.bmiHeader.biHeight = box.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * box.height);
    HDC screen = ::GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(memory, dib);
    ::BitBlt(memory, 0, 0, box.width, box.height, screen, box.x, box.y, SRCCOPY);
    ::GdiFlush();
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + info.bmiHeader.biSizeImage;
    bool written = false;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        written = std::fwrite(&file, sizeof(file), 1, out) == 1 &&
                  std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
                  std::fwrite(bits, info.bmiHeader.biSizeImage, 1, out) == 1;
        std::fclose(out);
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(dib);
    ::ReleaseDC(nullptr, screen);
    return written;
}

// Every test starts from the tests' folder and leaves it there, whatever it changed.
class GameWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        char cwd[MAX_PATH];
        ::GetCurrentDirectoryA(MAX_PATH, cwd);
        m_cwd = cwd;
        CConfigStore::Instance().Reset({});
    }
    void TearDown() override {
        if (m_dialog) m_dialog->DestroyWindow();
        m_dialog.reset();
        ::SetCurrentDirectoryA(m_cwd.c_str());
        CConfigStore::Instance().Reset({});
    }

    // Loads the sample skin's configuration and works in its folder, as an operator ships it.
    void UseSampleSkin() {
        ASSERT_TRUE(::SetCurrentDirectoryA(kSampleSkin));
        CConfigStore::Instance().Load();
        ASSERT_FALSE(CConfigStore::Instance().Value("game_bg").empty());
    }

    // Opens the window as the modal loop would show it, without its loop.
    CEnterGameDlg& Open(const char* url = "about:blank") {
        m_dialog = std::make_unique<CEnterGameDlg>();
        m_dialog->SetStartPage(url);
        EXPECT_TRUE(m_dialog->Create());
        m_dialog->ShowWindow(SW_SHOWNORMAL);
        m_dialog->UpdateWindow();
        Pump(100);
        return *m_dialog;
    }

    // Resizes the window (it has no frame, so the client area gets the same size).
    void Resize(int width, int height) {
        Box at = ScreenBox(*m_dialog);
        m_dialog->MoveWindow(at.x, at.y, width, height, TRUE);
        Pump(30);
    }

    std::string m_cwd;
    std::unique_ptr<CEnterGameDlg> m_dialog;
};

// The game window reads its keys under the names of the launcher's table, and reads all of
// the table's game keys as it opens, but for those read when their buttons are used.
TEST_F(GameWindow, AsksForTheKeysOfTheLaunchersTable) {
    Open();
    const std::set<std::string> asked = askedkeys::Asked();
    EXPECT_EQ(std::set<std::string>{}, askedkeys::NotInTheTable(asked));
    const std::set<std::string> onUse = {"game_paybtn_url", "game_webbtn_url",
                                         "game_servicebtn_url", "game_forumbtn_url",
                                         "game_closebtn_callbacktips"};
    EXPECT_EQ(std::set<std::string>{}, askedkeys::NotAsked(asked, skin::Reader::Game, onUse));
}

TEST_F(GameWindow, SampleSkinOpensWithEveryControlWhereItsKeysPutIt) {
    UseSampleSkin();
    CEnterGameDlg& dlg = Open();
    CConfigStore& config = CConfigStore::Instance();

    // 10 % in from the left and top, three quarters of the screen.
    Box screen = ScreenRect();
    EXPECT_EQ(ScreenBox(dlg), gamewindow::InitialPlacement(screen.width, screen.height));
    RECT client = dlg.GetClientRect();
    const int cx = client.right;
    const int cy = client.bottom;
    EXPECT_EQ(cx, ScreenBox(dlg).width) << "no frame, no caption";
    EXPECT_EQ(dlg.GetStyle() & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU), 0u);

    for (const gamewindow::ButtonRole& button : gamewindow::kLayoutOrder) {
        auto key = [&](const char* suffix) {
            return config.IntValue(gamewindow::ButtonKey(button.role, suffix));
        };
        Box expected{cx - key("posx"), key("posy"), key("width"), key("height")};
        EXPECT_EQ(ChildBox(dlg, button.id), expected) << button.role;
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dlg, button.id))) << button.role;
    }
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_TITLE), (Box{config.IntValue("game_title_posx"),
                                                  config.IntValue("game_title_posy"), 70, 18}));

    // The picture keeps its place and takes the size of the animated picture, which plays.
    Box picture = ChildBox(dlg, IDC_GAME_PICTURE);
    EXPECT_EQ(picture.x, config.IntValue("game_gamepic_posx"));
    EXPECT_EQ(picture.y, config.IntValue("game_gamepic_posy"));
    EXPECT_EQ(picture.width, dlg.Picture().PictureSize().cx);
    EXPECT_EQ(picture.height, dlg.Picture().PictureSize().cy);
    EXPECT_GT(picture.width, 2);
    EXPECT_TRUE(dlg.Picture().IsPlaying());

    // The browser took the placeholder's id and fills the client area below the band.
    ASSERT_NE(dlg.Browser().GetBrowser(), nullptr);
    EXPECT_EQ(::GetDlgItem(dlg, IDC_GAME_BROWSER), dlg.Browser().m_hWnd);
    EXPECT_EQ(ChildBox(dlg, dlg.Browser()), (Box{0, 31, cx, cy - 31}));
    EXPECT_EQ(LOWORD(dlg.SendMessage(DM_GETDEFID)), IDC_GAME_BROWSER);

    // Skinned: the background is the image, the tips are the configured texts, the title has
    // the configured colour.
    EXPECT_TRUE(dlg.BackgroundBitmap());
    EXPECT_TRUE(dlg.WindowIcon());
    for (const gamewindow::ButtonRole& button : gamewindow::kSkinOrder) {
        auto* control =
            static_cast<CxSkinButton*>(CWnd::FromHandlePermanent(::GetDlgItem(dlg, button.id)));
        ASSERT_NE(control, nullptr) << button.role;
        EXPECT_EQ(control->Tip().GetText(control).str(),
                  config.Value(gamewindow::ButtonKey(button.role, "tips")))
            << button.role;
    }
    const COLORREF titleColour =
        RGB(config.IntValue("game_title_r"), config.IntValue("game_title_g"),
            config.IntValue("game_title_b"));
    EXPECT_EQ(dlg.Title().TextColor(), titleColour);
    EXPECT_TRUE(dlg.Title().IsTransparent());

    Pump(300);
    testpx::Capture shot(dlg);
    Box title = ChildBox(dlg, IDC_GAME_TITLE);
    int titlePixels = shot.Count([&](int x, int y, COLORREF c) {
        return x >= title.x && x < title.x + title.width && y >= title.y &&
               y < title.y + title.height && testpx::NearColour(c, titleColour, 24);
    });
    EXPECT_GT(titlePixels, 0) << "the title text is drawn in its colour";
    EXPECT_EQ(shot.CountColour(::GetSysColor(COLOR_3DFACE)) < cx, true)
        << "the background image, not the dialog face, fills the window";

    // The screenshot kept as the test's artefact.
    char folder[MAX_PATH] = "";
    if (!::GetEnvironmentVariableA("LAUNCHER_ARTIFACTS", folder, MAX_PATH))
        ::GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + "\\game_window.bmp";
    EXPECT_TRUE(SaveWindowShot(dlg, path));
    std::printf("game window screenshot: %s\n", path.c_str());
    if (char pause[16]; ::GetEnvironmentVariableA("GAME_WINDOW_PAUSE", pause, sizeof(pause)))
        Pump(static_cast<DWORD>(atoi(pause)));
}

// The keys of one button and nothing else: the example of the layout's arithmetic.
std::map<std::string, std::string> CloseButtonOnly() {
    return {{"game_closebtn_posx", "30"},
            {"game_closebtn_posy", "5"},
            {"game_closebtn_width", "25"},
            {"game_closebtn_height", "20"}};
}

TEST_F(GameWindow, EveryResizeLaysTheControlsOutAgain) {
    CConfigStore::Instance().Reset(CloseButtonOnly());
    CEnterGameDlg& dlg = Open();
    Resize(1000, 700);
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{970, 5, 25, 20}));
    EXPECT_EQ(ChildBox(dlg, dlg.Browser()), (Box{0, 31, 1000, 669}));
    // Without keys a button sits on the right edge with no size.
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_PAY), (Box{1000, 0, 0, 0}));

    // The keys are read on every resize.
    CConfigStore::Instance().Reset({{"game_closebtn_posx", "1200"},
                                    {"game_closebtn_posy", "3"},
                                    {"game_closebtn_width", "25"},
                                    {"game_closebtn_height", "20"}});
    Resize(640, 480);
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{-560, 3, 25, 20}));
    EXPECT_EQ(ChildBox(dlg, dlg.Browser()), (Box{0, 31, 640, 449}));

    // A minimised client area, and the restore after it.
    CConfigStore::Instance().Reset(CloseButtonOnly());
    dlg.SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{-30, 5, 25, 20}));
    EXPECT_EQ(ChildBox(dlg, dlg.Browser()).height, 0);
    dlg.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{610, 5, 25, 20}));

    // The title and the picture keep their places measured from the left edge.
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_TITLE), (Box{0, 0, 70, 18}));
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_PICTURE), (Box{0, 0, 2, 20}));
}

// Looks at the controls while the window is being initialised, before the base class runs.
class EarlySizeDlg : public CEnterGameDlg {
  public:
    std::map<int, Box> before, after;
    BOOL OnInitDialog() override {
        Record(before);
        SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 400));
        Record(after);
        return CEnterGameDlg::OnInitDialog();
    }

  private:
    void Record(std::map<int, Box>& into) {
        for (int id = IDC_GAME_CLOSE; id <= IDC_GAME_REFRESH; ++id) into[id] = ChildBox(m_hWnd, id);
    }
};

TEST_F(GameWindow, SizeBeforeInitialisationMovesNothing) {
    CConfigStore::Instance().Reset(CloseButtonOnly());
    EarlySizeDlg dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.before.size(), 13u);
    for (const auto& [id, box] : dlg.before) EXPECT_EQ(dlg.after[id], box) << id;
    // Initialisation itself then lays the window out.
    RECT client = dlg.GetClientRect();
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{client.right - 30, 5, 25, 20}));
    dlg.DestroyWindow();
}

TEST_F(GameWindow, TitleColourAndPositionsFollowTheNumberRules) {
    CConfigStore::Instance().Reset({{"game_title", "Title"},
                                    {"game_title_r", "300"},
                                    {"game_title_g", "-1"},
                                    {"game_title_b", "7 dwarfs"},
                                    {"game_title_posx", "40px"},
                                    {"game_title_posy", "top"},
                                    {"game_gamepic_posx", " 12"},
                                    {"game_gamepic_posy", "+3"}});
    CEnterGameDlg& dlg = Open();
    EXPECT_EQ(dlg.Title().TextColor(), RGB(44, 255, 7));
    EXPECT_EQ(dlg.Title().LabelText().str(), "Title");
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_TITLE), (Box{40, 0, 70, 18}));
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_PICTURE), (Box{12, 3, 2, 20}));
}

// Wine hears back from the X server a little later; a wrong place shows after a second.
void Settle(HWND hwnd, const Box& expected) {
    PumpUntil([&] { return ScreenBox(hwnd) == expected; }, 1000);
    Pump(100);
}

// What a click on the maximise button sends its parent.
void ClickWin(CEnterGameDlg& dlg) {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_GAME_WIN, BN_CLICKED),
                    reinterpret_cast<LPARAM>(dlg.GetDlgItem(IDC_GAME_WIN)));
}

TEST_F(GameWindow, MaximiseButtonTogglesBetweenWorkAreaAndFormerPlace) {
    CConfigStore::Instance().Reset(CloseButtonOnly());
    CEnterGameDlg& dlg = Open();
    dlg.MoveWindow(150, 120, 700, 500, TRUE);
    Pump(30);
    const Box normal = ScreenBox(dlg);

    ClickWin(dlg);
    EXPECT_TRUE(dlg.Maximized());
    EXPECT_TRUE(dlg.IsZoomed());
    // What the handler did, looked at before the X server is heard from again: with no window
    // manager, Wine later shrinks a maximised window that covers the screen to its X size.
    EXPECT_EQ(ScreenBox(dlg), WorkArea());
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{WorkArea().width - 30, 5, 25, 20}));
    Pump(100);

    ClickWin(dlg);
    EXPECT_FALSE(dlg.Maximized());
    Settle(dlg, normal);
    EXPECT_EQ(ScreenBox(dlg), normal);
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{700 - 30, 5, 25, 20}));
}

TEST_F(GameWindow, FullScreenSavesThePlacementOnceAndRestoresIt) {
    CConfigStore::Instance().Reset(CloseButtonOnly());
    CEnterGameDlg& dlg = Open();
    ASSERT_NE(dlg.Browser().GetBrowser(), nullptr);
    dlg.MoveWindow(150, 120, 700, 500, TRUE);
    Pump(30);
    const Box normal = ScreenBox(dlg);

    // Leaving a full screen that was never entered changes nothing.
    EXPECT_FALSE(dlg.SetFullScreen(false));
    EXPECT_EQ(ScreenBox(dlg), normal);

    EXPECT_TRUE(dlg.SetFullScreen(true));
    Pump(30);
    const Box screen = ScreenRect();
    EXPECT_EQ(ScreenBox(dlg), screen);
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{screen.width - 30, 5, 25, 20}));
    EXPECT_EQ(ChildBox(dlg, dlg.Browser()), (Box{0, 31, screen.width, screen.height - 31}));
    VARIANT_BOOL full = VARIANT_FALSE;
    dlg.Browser().GetBrowser()->get_FullScreen(&full);
    EXPECT_EQ(full, VARIANT_TRUE);

    // A second request is answered without saving the full-screen placement over the first.
    dlg.MoveWindow(10, 10, 300, 200, TRUE);
    EXPECT_TRUE(dlg.SetFullScreen(true));
    EXPECT_EQ(ScreenBox(dlg), (Box{10, 10, 300, 200}));

    dlg.SetWindow();
    Pump(30);
    EXPECT_EQ(ScreenBox(dlg), normal);
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{700 - 30, 5, 25, 20}));
    dlg.Browser().GetBrowser()->get_FullScreen(&full);
    EXPECT_EQ(full, VARIANT_FALSE);
    EXPECT_FALSE(dlg.SetFullScreen(false));
    EXPECT_EQ(ScreenBox(dlg), normal);
}

TEST_F(GameWindow, WithoutBrowserFullScreenDoesNothing) {
    // An application that does not host controls: the browser cannot be created.
    CWinApp app;
    CConfigStore::Instance().Reset(CloseButtonOnly());
    CEnterGameDlg& dlg = Open();
    ASSERT_EQ(dlg.Browser().GetBrowser(), nullptr);
    const Box normal = ScreenBox(dlg);
    EXPECT_FALSE(dlg.SetFullScreen(true));
    dlg.SetWindow();
    EXPECT_EQ(ScreenBox(dlg), normal);
    // The layout goes on without it.
    Resize(800, 600);
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE), (Box{770, 5, 25, 20}));
    m_dialog->DestroyWindow();
}

// The background image is stretched over the whole client area, and again at every size: a
// 4 x 40 image whose first row differs from the others, each column in its own colour.
TEST_F(GameWindow, BackgroundImageIsStretchedOverTheWholeClientArea) {
    const COLORREF top[] = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200),
                            RGB(200, 200, 30)};
    const COLORREF rest[] = {RGB(120, 10, 10), RGB(10, 120, 10), RGB(10, 10, 120),
                             RGB(120, 120, 10)};
    testfs::WorkingFolder folder("gamebg");
    ::CreateDirectoryA("data", nullptr);
    {
        const std::vector<unsigned char> bytes =
            testpx::BitmapFile(4, 40, [&](int x, int y) { return y == 0 ? top[x] : rest[x]; });
        FILE* out = std::fopen("data\\stripes.bmp", "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    CConfigStore::Instance().Reset({{"game_bg", "stripes.bmp"}});
    CEnterGameDlg& dlg = Open();
    ASSERT_TRUE(dlg.BackgroundBitmap());

    struct Size {
        int width, height;
    } sizes[] = {{600, 400}, {900, 800}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Resize(size.width, size.height);
        ::RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Pump(100);
        testpx::Capture shot(dlg);
        ASSERT_EQ(size.width, shot.Width());
        // The band above the browser shows the image: each image column a quarter of the width,
        // each image row a fortieth of the height. Looked at away from the edges of both, and
        // right of the title and the picture at the left.
        const int column = size.width / 4;
        const double row = size.height / 40.0;
        for (int x : {column - 30, column + 30, 2 * column + 30, 3 * column + 30}) {
            const int index = x / column;
            for (int y : {2, 4, 8, 14, 22, 28}) {
                if (y > row - 2 && y < row + 2) continue;
                const COLORREF expected = y < row ? top[index] : rest[index];
                EXPECT_EQ(expected, shot.At(x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(GameWindow, MissingBackgroundShowsTheDialogFaceWithControlsInPlace) {
    UseSampleSkin();
    auto table = CConfigStore::Instance().Table();
    table.erase("game_bg");
    CConfigStore::Instance().Reset(table);
    CEnterGameDlg& dlg = Open();
    EXPECT_FALSE(dlg.BackgroundBitmap());
    RECT client = dlg.GetClientRect();
    int closeX = client.right - CConfigStore::Instance().IntValue("game_closebtn_posx");
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE).x, closeX);
    Pump(200);
    testpx::Capture shot(dlg);
    // Between the picture and the title at the left, and the buttons at the right.
    EXPECT_EQ(shot.At(client.right / 2, 2), ::GetSysColor(COLOR_3DFACE));
}

TEST_F(GameWindow, EmptyConfigurationStillOpensTheWindow) {
    CEnterGameDlg& dlg = Open();
    Box screen = ScreenRect();
    EXPECT_EQ(ScreenBox(dlg), gamewindow::InitialPlacement(screen.width, screen.height));
    RECT client = dlg.GetClientRect();
    for (const gamewindow::ButtonRole& button : gamewindow::kLayoutOrder)
        EXPECT_EQ(ChildBox(dlg, button.id), (Box{client.right, 0, 0, 0})) << button.role;
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_TITLE), (Box{0, 0, 70, 18}));
    EXPECT_EQ(dlg.Title().TextColor(), RGB(0, 0, 0));
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_PICTURE), (Box{0, 0, 2, 20}));
    EXPECT_FALSE(dlg.Picture().IsPlaying());
}

TEST_F(GameWindow, StartedFromAnotherFolderOpensUnskinned) {
    UseSampleSkin();
    ::SetCurrentDirectoryA(m_cwd.c_str());  // the configuration stays, the images are gone
    CEnterGameDlg& dlg = Open();
    EXPECT_FALSE(dlg.BackgroundBitmap());
    EXPECT_FALSE(dlg.WindowIcon());
    EXPECT_FALSE(dlg.Picture().IsPlaying());
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_PICTURE).width, 2);
    RECT client = dlg.GetClientRect();
    EXPECT_EQ(ChildBox(dlg, IDC_GAME_CLOSE).x,
              client.right - CConfigStore::Instance().IntValue("game_closebtn_posx"));
}

TEST_F(GameWindow, ResizeStormKeepsOneAnimation) {
    UseSampleSkin();
    CEnterGameDlg& dlg = Open();
    ASSERT_TRUE(dlg.Picture().IsPlaying());
    const int threads = ThreadsOfThisProcess();
    for (int i = 0; i < 500; ++i)
        dlg.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(600 + i % 300, 400 + i % 200));
    Pump(50);
    EXPECT_TRUE(dlg.Picture().IsPlaying());
    EXPECT_EQ(ThreadsOfThisProcess(), threads);
}

// Records the caption press that a press on the background turns into, without starting the
// system's move loop (a drag itself is checked by hand with xdotool: see the report).
class DragRecordingDlg : public CEnterGameDlg {
  public:
    std::vector<MSG> captionPresses;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCLBUTTONDOWN) {
            captionPresses.push_back(MSG{m_hWnd, message, wParam, lParam, 0, {}});
            return 0;
        }
        return CEnterGameDlg::WindowProc(message, wParam, lParam);
    }
};

TEST_F(GameWindow, PressOnTheBackgroundBecomesACaptionPress) {
    CConfigStore::Instance().Reset(CloseButtonOnly());
    DragRecordingDlg dlg;
    dlg.SetStartPage("about:blank");
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOWNORMAL);
    dlg.MoveWindow(200, 150, 600, 400, TRUE);
    Pump(50);
    dlg.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 12));
    EXPECT_TRUE(dlg.captionPresses.empty()) << "posted, not sent";
    Pump(50);
    ASSERT_EQ(dlg.captionPresses.size(), 1u);
    EXPECT_EQ(dlg.captionPresses[0].wParam, static_cast<WPARAM>(HTCAPTION));
    POINT at{static_cast<short>(LOWORD(dlg.captionPresses[0].lParam)),
             static_cast<short>(HIWORD(dlg.captionPresses[0].lParam))};
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y, 12);
    dlg.DestroyWindow();
}

// Records the icon background erase that the minimised painting asks for.
class IconPaintDlg : public CEnterGameDlg {
  public:
    int iconErases = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ICONERASEBKGND && wParam) ++iconErases;
        return CEnterGameDlg::WindowProc(message, wParam, lParam);
    }
};

TEST_F(GameWindow, MinimisedWindowPaintsItsIcon) {
    UseSampleSkin();
    testhook::DrawnIcons icons;
    ASSERT_TRUE(icons.Watching());
    IconPaintDlg dlg;
    dlg.SetStartPage("about:blank");
    ASSERT_TRUE(dlg.WindowIcon());
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOWNORMAL);
    Pump(50);
    dlg.SendMessage(WM_PAINT);
    EXPECT_EQ(dlg.iconErases, 0) << "a restored window paints as a dialog";
    EXPECT_TRUE(icons.Drawings().empty());
    dlg.ShowWindow(SW_MINIMIZE);
    Pump(50);
    ASSERT_TRUE(dlg.IsIconic());
    dlg.SendMessage(WM_PAINT);
    EXPECT_EQ(dlg.iconErases, 1);
    // The icon of "data\main.ico", centred in the client area.
    ASSERT_EQ(1u, icons.Drawings().size());
    const testhook::DrawnIcons::Drawing& drawn = icons.Drawings()[0];
    EXPECT_TRUE(drawn.drawn);
    EXPECT_EQ("", testpx::IconDifference(testpx::IconFilePixels("data\\main.ico"), drawn.pixels));
    const RECT client = dlg.GetClientRect();
    EXPECT_EQ((client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2, drawn.at.x);
    EXPECT_EQ((client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2, drawn.at.y);
    dlg.DestroyWindow();
}

// Whatever the game window makes (the stretched background, the icon, the title label, the
// buttons' faces, the picture, the browser), it frees: made, drawn and destroyed again and
// again.
TEST_F(GameWindow, CreateDrawDestroyCyclesLeaveNoGdiObjectBehind) {
    ASSERT_TRUE(testgdi::MeasureSeesOneObject());
    UseSampleSkin();
    const int kCycles = 5;
    const int growth = testgdi::GrowthOver(kCycles, [] {
        CEnterGameDlg dlg;
        dlg.SetStartPage("about:blank");
        ASSERT_TRUE(dlg.Create());
        testpx::PrintOffScreen(dlg);
        dlg.MinimizeToTray();
        dlg.DestroyWindow();
    });
    EXPECT_LE(growth, 2) << "GDI objects left by " << kCycles << " game windows";
}

// Steps of the Enter test, run from a thread timer inside the modal loop: a TIMERPROC is a
// CALLBACK function (a lambda would have the default calling convention, wrong on i686).
struct EnterSteps {
    static inline CEnterGameDlg* dlg = nullptr;
    static inline int step = 0;
    static inline bool visibleAfterEnter = false;

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (!dlg->m_hWnd) return;
        if (step == 0) {
            HWND focus = ::GetDlgItem(*dlg, IDC_GAME_CLOSE);
            ::SetFocus(focus);
            ::PostMessageA(focus, WM_KEYDOWN, VK_RETURN, 0x001C0001);
            ::PostMessageA(focus, WM_KEYUP, VK_RETURN, 0xC01C0001);
            ::PostMessageA(*dlg, WM_KEYDOWN, VK_RETURN, 0x001C0001);
            // What Enter turns into when no control takes it.
            dlg->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
        } else if (step == 3) {
            visibleAfterEnter = dlg->IsWindowVisible() != FALSE;
            dlg->PostMessage(WM_CLOSE);
        }
        ++step;
    }
};

// Run modally, as the page command runs it: Enter does not end it, a close request does. On the
// focused close button Enter presses it, which asks first (and Cancel keeps the window).
TEST_F(GameWindow, EnterNeverEndsTheModalWindow) {
    CConfigStore::Instance().Reset(CloseButtonOnly());
    gamerun::BoxAnswers answers({IDCANCEL});
    CEnterGameDlg dlg;
    dlg.SetStartPage("about:blank");
    EnterSteps::dlg = &dlg;
    EnterSteps::step = 0;
    EnterSteps::visibleAfterEnter = false;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 150, &EnterSteps::Tick);
    INT_PTR result = dlg.DoModal();
    ::KillTimer(nullptr, timer);
    EXPECT_TRUE(EnterSteps::visibleAfterEnter);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_GE(EnterSteps::step, 4);
    ASSERT_EQ(answers.Seen().size(), 1u) << "the close button's question, once";
    EXPECT_TRUE(answers.Seen()[0].hasCancel);
}

}  // namespace
