// Skins drawn at a scale: the login frame with its background, buttons and browser; the label
// and the picture; a monitor's DPI change under "auto"; and "auto" at the system's DPI, set in
// the prefix's registry for a child run of this program.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backdrop.h"
#include "BrowserEvents.h"
#include "GameRun.h"
#include "GdiplusEnvironment.h"
#include "PictureDialog.h"
#include "PixelCapture.h"
#include "SlotPatch.h"
#include "app/ConfigStore.h"
#include "app/SkinScale.h"
#include "app/portable/Scale.h"
#include "browser/DispatchImplHooker.h"
#include "browser/PopupWindow.h"
#include "controls/Label.h"
#include "controls/PictureEx.h"
#include "controls/ScaledBitmap.h"
#include "game/EnterGameDlg.h"
#include "game/portable/GameLayout.h"
#include "login/MainDlg.h"
#include "res/resource.h"
#include "test_browser_ids.h"
#include "test_label_ids.h"
#include "winlib/Dialog.h"
#include "winlib/Dpi.h"

namespace {

using gamerun::PumpUntil;
using gamerun::Settle;

// ---- a small skin of the test's own ---------------------------------------------------------

std::string ProgramFolder() {
    char module[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder(module);
    return folder.substr(0, folder.rfind('\\'));
}

using testsupport::SaveAsPng;

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

const COLORREF kKey = RGB(0, 255, 0);
const COLORREF kOpaque = RGB(40, 80, 160);
const COLORREF kHalf = RGB(200, 100, 50);  // at alpha 128
const COLORREF kFaceLeft = RGB(255, 0, 0);
const COLORREF kFaceRight = RGB(0, 0, 255);
const COLORREF kBackdrop = testscreen::Backdrop::kColour;

// A 300 x 200 login skin: a transparent margin of 20 and a transparent 40 x 40 hole, a
// half-transparent band, the rest opaque; two 30 x 24 buttons whose faces are red on the left
// and blue on the right with 2 x 2 corners in the colour key; the browser on the left.
//
// The folder lies beside the test program (made the current directory while the skin lives),
// so that login_bg reaches it from the program's data folder on the same drive.
class SmallSkin {
  public:
    static constexpr int kWidth = 300, kHeight = 200, kMargin = 20;
    static constexpr int kHalfTop = 20, kHalfBottom = 50;
    static constexpr RECT kHole = {200, 130, 240, 170};

    SmallSkin() {
        static int counter = 0;
        m_name = "scale-skin-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(counter++);
        m_folder = ProgramFolder() + "\\" + m_name;
        ::CreateDirectoryA(m_folder.c_str(), nullptr);
        ::CreateDirectoryA((m_folder + "\\data").c_str(), nullptr);
        char previous[MAX_PATH] = "";
        ::GetCurrentDirectoryA(MAX_PATH, previous);
        m_previous = previous;
        m_ok = WriteBackground() && WriteFaces() &&
               ::CopyFileA((ProgramFolder() + "\\..\\..\\skin\\data\\main.ico").c_str(),
                           (m_folder + "\\data\\main.ico").c_str(), FALSE) &&
               ::SetCurrentDirectoryA(m_folder.c_str());
    }
    ~SmallSkin() {
        ::SetCurrentDirectoryA(m_previous.c_str());
        CConfigStore::Instance().Reset({});
        for (const char* file : {"bg.png", "data\\main.ico", "data\\face_normal.bmp",
                                 "data\\face_down.bmp", "data\\face_over.bmp"})
            ::DeleteFileA((m_folder + "\\" + file).c_str());
        ::RemoveDirectoryA((m_folder + "\\data").c_str());
        ::RemoveDirectoryA(m_folder.c_str());
    }
    SmallSkin(const SmallSkin&) = delete;
    SmallSkin& operator=(const SmallSkin&) = delete;

    bool Ok() const { return m_ok; }

    static BYTE AlphaAt(int x, int y) {
        const bool inside =
            x >= kMargin && y >= kMargin && x < kWidth - kMargin && y < kHeight - kMargin;
        const bool hole = x >= kHole.left && x < kHole.right && y >= kHole.top && y < kHole.bottom;
        if (!inside || hole) return 0;
        return y >= kHalfTop && y < kHalfBottom ? 128 : 255;
    }
    static bool FaceKeyAt(int x, int y) { return (x < 2 || x >= 28) && (y < 2 || y >= 22); }

    // The configuration, with "scale" set to `scaleValue` (no key when null).
    std::map<std::string, std::string> Table(const char* scaleValue) const {
        std::map<std::string, std::string> table = {
            {"login_bg", "..\\" + m_name + "\\bg.png"}, {"login_url", "about:blank"},
            {"login_browserctrl_posx", "20"},           {"login_browserctrl_posy", "100"},
            {"login_browserctrl_width", "120"},         {"login_browserctrl_height", "80"},
        };
        const struct {
            const char* prefix;
            int x;
        } buttons[] = {{"login_minibtn", 210}, {"login_closebtn", 250}};
        for (const auto& b : buttons) {
            const std::string k = b.prefix;
            table[k + "_posx"] = std::to_string(b.x);
            table[k + "_posy"] = "60";
            table[k + "_width"] = "30";
            table[k + "_height"] = "24";
            table[k + "_normal"] = "face_normal.bmp";
            table[k + "_down"] = "face_down.bmp";
            table[k + "_over"] = "face_over.bmp";
        }
        if (scaleValue) table["scale"] = scaleValue;
        return table;
    }

  private:
    bool WriteBackground() const {
        Gdiplus::Bitmap image(kWidth, kHeight, PixelFormat32bppARGB);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const BYTE alpha = AlphaAt(x, y);
                const COLORREF c = alpha == 128 ? kHalf : alpha ? kOpaque : RGB(0, 255, 0);
                image.SetPixel(x, y,
                               Gdiplus::Color(alpha, GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        }
        const std::string path = m_folder + "\\bg.png";
        return SaveAsPng(image, std::wstring(path.begin(), path.end()));
    }
    bool WriteFaces() const {
        auto face = [](COLORREF left, COLORREF right) {
            return testpx::BitmapFile(30, 24, [=](int x, int y) {
                return FaceKeyAt(x, y) ? kKey : x < 15 ? left : right;
            });
        };
        return WriteFile(m_folder + "\\data\\face_normal.bmp", face(kFaceLeft, kFaceRight)) &&
               WriteFile(m_folder + "\\data\\face_down.bmp",
                         face(RGB(255, 255, 0), RGB(255, 255, 0))) &&
               WriteFile(m_folder + "\\data\\face_over.bmp",
                         face(RGB(0, 255, 255), RGB(0, 255, 255)));
    }

    std::string m_name, m_folder, m_previous;
    bool m_ok = false;
};

// ---- the screen ------------------------------------------------------------------------------

COLORREF ScreenPixel(int x, int y) {
    HDC screen = ::GetDC(nullptr);
    const COLORREF c = ::GetPixel(screen, x, y);
    ::ReleaseDC(nullptr, screen);
    return c;
}

std::string Hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "%06lX", static_cast<unsigned long>(c));
    return text;
}

std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " +
           std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top);
}
RECT Rect(int x, int y, int width, int height) {
    return {x, y, x + width, y + height};
}
RECT WindowRect(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
}
RECT RelativeTo(const RECT& r, const RECT& origin) {
    return {r.left - origin.left, r.top - origin.top, r.right - origin.left, r.bottom - origin.top};
}

// ---- the login frame, run modally -------------------------------------------------------------

// Runs the login window with `table` and `script` inside its loop once both windows show.
void RunLogin(const std::map<std::string, std::string>& table,
              const std::function<void(CMainDlg&)>& script) {
    CConfigStore::Instance().Reset(table);
    CMainDlg login;
    gamerun::Later later(
        [&] {
            return login.m_hWnd && login.Background() && login.Background()->m_hWnd &&
                   login.Background()->IsWindowVisible();
        },
        [&] {
            Settle(300);  // both windows painted
            script(login);
            login.Background()->PostMessage(WM_CLOSE);
        });
    login.DoModal();
    EXPECT_TRUE(later.Ran());
}

HWND BrowserControl(CMainDlg& login) {
    HWND host = login.GetDlgItem(IDC_LOGIN_BROWSER);
    return host ? ::GetDlgItem(host, 0xE900) : nullptr;
}

// The login window's size when the browser was created: the template's 800 x 600 units.
RECT TemplateSize(CMainDlg& login) {
    RECT size = {0, 0, 800, 600};
    ::MapDialogRect(login, &size);
    return size;
}

// Everything of the frame that depends on the scale, for a skin at `percent`.
void ExpectFrameAt(CMainDlg& login, int percent, const RECT& created) {
    auto at = [percent](int v) { return scale::Apply(v, percent); };
    const RECT back = WindowRect(*login.Background());
    EXPECT_EQ(Text(back),
              Text(Rect(back.left, back.top, at(SmallSkin::kWidth), at(SmallSkin::kHeight))))
        << "the frame takes the enlarged image's size";
    EXPECT_EQ(Text(WindowRect(login)), Text(back)) << "the login window covers the background";
    EXPECT_EQ(Text(RelativeTo(WindowRect(login.GetDlgItem(IDC_LOGIN_CLOSE)), back)),
              Text(Rect(at(250), at(60), at(30), at(24))));
    EXPECT_EQ(Text(RelativeTo(WindowRect(login.GetDlgItem(IDC_LOGIN_MINIMIZE)), back)),
              Text(Rect(at(210), at(60), at(30), at(24))));
    const RECT host = WindowRect(login.GetDlgItem(IDC_LOGIN_BROWSER));
    EXPECT_EQ(Text(RelativeTo(host, back)), Text(Rect(at(20), at(100), at(120), at(80))));
    HWND control = BrowserControl(login);
    ASSERT_NE(control, nullptr);
    const scale::Edges edges =
        scale::LoginControlRect(0, 0, created.right, created.bottom, percent);
    EXPECT_EQ(Text(RelativeTo(WindowRect(control), host)),
              Text({edges.left, edges.top, edges.right, edges.bottom}))
        << "the page 20 skin pixels inside its host";
}

class ScaledLogin : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(skin.Ok()); }
    SmallSkin skin;
    testscreen::Backdrop backdrop;
};

TEST_F(ScaledLogin, TwiceTheSkinWithItsHolesAndFacesInPlace) {
    RunLogin(skin.Table("200"), [&](CMainDlg& login) {
        const RECT created = TemplateSize(login);
        ExpectFrameAt(login, 200, created);
        const RECT back = WindowRect(*login.Background());
        RECT work{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_EQ(back.left, (work.left + work.right) / 2 - 300) << "centred at its new size";
        EXPECT_EQ(back.top, (work.top + work.bottom) / 2 - 200);
        EXPECT_EQ(login.Background()->Scale(), 200);

        auto shown = [&](int x, int y) { return ScreenPixel(back.left + x, back.top + y); };
        // The shape: a screen pixel lets the backdrop through exactly where the image pixel
        // under it is transparent, across the margin and both edges of the hole.
        const POINT probes[] = {{10, 10},   {39, 100},  {40, 100},  {300, 379}, {300, 380},
                                {399, 300}, {400, 300}, {479, 300}, {480, 300}, {440, 259},
                                {440, 260}, {440, 339}, {440, 340}, {590, 200}, {559, 200}};
        for (POINT p : probes) {
            const bool hole = SmallSkin::AlphaAt(p.x / 2, p.y / 2) == 0;
            EXPECT_EQ(shown(p.x, p.y) == kBackdrop, hole)
                << p.x << "," << p.y << " shows " << Hex(shown(p.x, p.y));
        }
        // Colours: the opaque body exactly, the half band premultiplied over black (Xvfb has
        // no compositor).
        EXPECT_EQ(Hex(shown(300, 200)), Hex(kOpaque));
        const COLORREF half = shown(300, 70);
        EXPECT_TRUE(testpx::NearColour(half, RGB(100, 50, 25), 2)) << Hex(half);

        // The close button's face, enlarged: red on the left, blue on the right; its colour-key
        // corners let the opaque background through, with no green fringe next to them.
        auto face = [&](int x, int y) { return shown(500 + x, 120 + y); };
        EXPECT_EQ(Hex(face(10, 20)), Hex(kFaceLeft));
        EXPECT_EQ(Hex(face(50, 20)), Hex(kFaceRight));
        for (POINT corner : {POINT{1, 1}, POINT{3, 3}, POINT{58, 1}, POINT{1, 46}, POINT{58, 46}})
            EXPECT_EQ(Hex(face(corner.x, corner.y)), Hex(kOpaque)) << corner.x << "," << corner.y;
        for (POINT inside : {POINT{4, 4}, POINT{5, 5}, POINT{4, 43}})
            EXPECT_EQ(Hex(face(inside.x, inside.y)), Hex(kFaceLeft)) << inside.x << "," << inside.y;
        EXPECT_EQ(Hex(face(55, 43)), Hex(kFaceRight));
    });
}

TEST_F(ScaledLogin, EveryFactorPlacesEverythingThroughTheOneRounding) {
    for (const char* value : {"125", "150", "175", "130"}) {
        SCOPED_TRACE(value);
        RunLogin(skin.Table(value), [&](CMainDlg& login) {
            ExpectFrameAt(login, std::atoi(value), TemplateSize(login));
        });
    }
}

TEST_F(ScaledLogin, UnscaledAndInvalidValuesKeepPhysicalPixels) {
    struct Case {
        const char* value;  // null: no key
    } cases[] = {{nullptr}, {""}, {"100"}, {"150%"}, {"abc"}, {"99"}, {"301"}, {"-5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(no key)");
        RunLogin(skin.Table(c.value), [&](CMainDlg& login) {
            const RECT created = TemplateSize(login);
            ExpectFrameAt(login, 100, created);
            EXPECT_EQ(login.Background()->Scale(), 100);
            // The page exactly where the unscaled launcher always put it.
            const RECT host = WindowRect(login.GetDlgItem(IDC_LOGIN_BROWSER));
            EXPECT_EQ(Text(RelativeTo(WindowRect(BrowserControl(login)), host)),
                      Text({20, 20, created.right - 50, created.bottom - 200}));
            const RECT back = WindowRect(*login.Background());
            EXPECT_EQ(Hex(ScreenPixel(back.left + 250 + 5, back.top + 60 + 10)), Hex(kFaceLeft));
            EXPECT_EQ(Hex(ScreenPixel(back.left + 250, back.top + 60)), Hex(kOpaque));
        });
    }
}

// WM_DPICHANGED as the system sends it: the new DPI in both words, the rectangle it suggests.
void SendDpiChanged(HWND window, int dpi, const RECT& suggested) {
    ::SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    Settle(300);
}

TEST_F(ScaledLogin, AutoRescalesTheFrameOnAMonitorOfAnotherDpi) {
    ASSERT_EQ(winlib::SystemDpi(), 96) << "the test prefix's DPI";
    RunLogin(skin.Table("auto"), [&](CMainDlg& login) {
        const RECT created = TemplateSize(login);
        ExpectFrameAt(login, 100, created);
        HWND background = *login.Background();
        const RECT first = WindowRect(background);

        // The login window's own message changes nothing: it goes where the background goes.
        SendDpiChanged(login, 192, Rect(300, 200, 600, 400));
        EXPECT_EQ(Text(WindowRect(background)), Text(first));
        ExpectFrameAt(login, 100, created);

        // To a monitor of 192 DPI: twice the size, at the suggested place.
        SendDpiChanged(background, 192, Rect(100, 50, 600, 400));
        EXPECT_EQ(Text(WindowRect(background)), Text(Rect(100, 50, 600, 400)));
        ExpectFrameAt(login, 200, created);
        EXPECT_EQ(Hex(ScreenPixel(100 + 500 + 10, 50 + 120 + 20)), Hex(kFaceLeft));
        EXPECT_EQ(Hex(ScreenPixel(100 + 500 + 1, 50 + 120 + 1)), Hex(kOpaque));
        EXPECT_EQ(Hex(ScreenPixel(100 + 440, 50 + 300)), Hex(kBackdrop)) << "the hole, enlarged";

        // 150 DPI rounds to 150 %.
        SendDpiChanged(background, 144, Rect(120, 60, 450, 300));
        ExpectFrameAt(login, 150, created);

        // Back at 96 DPI: the frame as it first was, in size and in every control.
        SendDpiChanged(background, 96, first);
        EXPECT_EQ(Text(WindowRect(background)), Text(first));
        ExpectFrameAt(login, 100, created);
        EXPECT_EQ(Text(RelativeTo(WindowRect(BrowserControl(login)),
                                  WindowRect(login.GetDlgItem(IDC_LOGIN_BROWSER)))),
                  Text({20, 20, created.right - 50, created.bottom - 200}));
    });
}

TEST_F(ScaledLogin, AFixedScaleIgnoresTheMonitorsDpi) {
    for (const char* value : {static_cast<const char*>("150"), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(value ? value : "(no key)");
        RunLogin(skin.Table(value), [&](CMainDlg& login) {
            const int percent = value ? 150 : 100;
            HWND background = *login.Background();
            const RECT before = WindowRect(background);
            SendDpiChanged(background, 192, Rect(100, 50, 600, 400));
            EXPECT_EQ(Text(WindowRect(background)), Text(before));
            ExpectFrameAt(login, percent, TemplateSize(login));
        });
    }
}

// ---- the label and the picture ---------------------------------------------------------------

class LabelDialog : public CDialog {
  public:
    LabelDialog() : CDialog(IDD_TEST_LABELS) {}
    CxStatic label;

  protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_TEST_LABEL, label); }
};

LONG FontHeight(HFONT font) {
    LOGFONTA described{};
    ::GetObjectA(font, sizeof described, &described);
    return described.lfHeight;
}

// Rows of the label that hold ink of the text colour.
int InkRows(HWND label, COLORREF colour) {
    testpx::Capture shot(label);
    int rows = 0;
    for (int y = 0; y < shot.Height(); ++y) {
        bool ink = false;
        for (int x = 0; x < shot.Width() && !ink; ++x)
            ink = testpx::NearColour(shot.At(x, y), colour, 60);
        rows += ink ? 1 : 0;
    }
    return rows;
}

TEST(ScaledLabel, TheFontIsTheDialogsAtTheScale) {
    LabelDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_LABELS, &testpx::HostWindow()));
    dialog.ShowWindow(SW_SHOW);
    dialog.label.MoveWindow(10, 10, 300, 80, TRUE);
    dialog.label.SetLabelTextColor(RGB(0, 0, 0));
    dialog.label.SetLabelText("Hg");
    const LONG dialogFont = FontHeight(dialog.GetFont());
    ASSERT_LT(dialogFont, 0) << "a character height";
    EXPECT_EQ(FontHeight(dialog.label.LabelFont()), dialogFont);
    testpx::Pump(200);
    const int unscaledRows = InkRows(dialog.label, RGB(0, 0, 0));

    dialog.label.SetScale(200);
    EXPECT_EQ(FontHeight(dialog.label.LabelFont()), 2 * dialogFont);
    testpx::Pump(200);
    const int scaledRows = InkRows(dialog.label, RGB(0, 0, 0));
    EXPECT_GE(scaledRows, unscaledRows * 17 / 10) << unscaledRows << " rows at 100 %";

    dialog.label.SetScale(150);
    EXPECT_EQ(FontHeight(dialog.label.LabelFont()), scale::Apply(dialogFont, 150));
    // A font set later is taken at the scale too.
    dialog.label.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(dialog.GetFont()), TRUE);
    EXPECT_EQ(FontHeight(dialog.label.LabelFont()), scale::Apply(dialogFont, 150));
    dialog.label.SetScale(100);
    EXPECT_EQ(FontHeight(dialog.label.LabelFont()), dialogFont);
    dialog.DestroyWindow();
}

TEST(ScaledPicture, EachCanvasPixelBecomesASquareOfTheScale) {
    PictureDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_PICTURE, &testpx::HostWindow()));
    dialog.ShowWindow(SW_SHOW);
    dialog.picture.SetScale(200);
    ASSERT_TRUE(dialog.picture.LoadFile("..\\..\\skin\\data\\game_pic.gif"));
    const SIZE canvas = dialog.picture.PictureSize();
    RECT client = dialog.picture.GetClientRect();
    EXPECT_EQ(client.right, 2 * canvas.cx);
    EXPECT_EQ(client.bottom, 2 * canvas.cy);
    dialog.picture.Draw();
    ASSERT_TRUE(dialog.picture.IsPlaying());
    testpx::Pump(400);
    dialog.picture.Stop();  // the frame shown stays
    dialog.picture.Invalidate(FALSE);
    testpx::Pump(200);
    testpx::Capture shot(dialog.picture);
    int wrong = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            wrong += shot.At(x, y) != dialog.picture.CanvasPixel(x / 2, y / 2) ? 1 : 0;
    EXPECT_EQ(wrong, 0);

    // Back to 100 %: the picture's own size.
    dialog.picture.SetScale(100);
    client = dialog.picture.GetClientRect();
    EXPECT_EQ(client.right, canvas.cx);

    // A still picture sized from its extent at the system's DPI, at 150 %.
    dialog.picture.SetScale(150);
    ASSERT_TRUE(dialog.picture.LoadFile("data\\picture_red_40x30.jpg"));
    const SIZE still = dialog.picture.PictureSize();
    client = dialog.picture.GetClientRect();
    EXPECT_EQ(client.right, scale::Apply(still.cx, 150));
    EXPECT_EQ(client.bottom, scale::Apply(still.cy, 150));
    ASSERT_TRUE(dialog.picture.Draw());
    testpx::Pump(200);
    testpx::Capture red(dialog.picture);  // drawn in the file's red
    // The file's red, as its decoder gives it, up to the enlarged corner.
    for (POINT p :
         {POINT{red.Width() / 2, red.Height() / 2}, POINT{red.Width() - 1, red.Height() - 1}})
        EXPECT_TRUE(testpx::NearColour(red.At(p.x, p.y), RGB(200, 30, 30), 12))
            << Hex(red.At(p.x, p.y));
    dialog.DestroyWindow();
}

// ---- the game window ---------------------------------------------------------------------------

// A control's place in its parent's client coordinates.
RECT ChildRect(HWND parent, HWND child) {
    RECT r = WindowRect(child);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The pixels of a bitmap, top-down, as COLORREF.
std::vector<COLORREF> BitmapPixels(HBITMAP bitmap, int* width, int* height) {
    BITMAP described{};
    ::GetObjectA(bitmap, sizeof described, &described);
    *width = described.bmWidth;
    *height = described.bmHeight < 0 ? -described.bmHeight : described.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = *width;
    info.bmiHeader.biHeight = -*height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> raw(static_cast<size_t>(*width) * *height);
    HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(*height), raw.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    std::vector<COLORREF> pixels(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        pixels[i] = RGB((raw[i] >> 16) & 0xFF, (raw[i] >> 8) & 0xFF, raw[i] & 0xFF);
    return pixels;
}

// The game window with the sample skin at a scale, opened as the modal loop shows it.
class ScaledGame : public ::testing::Test {
  protected:
    void TearDown() override {
        if (m_dialog) m_dialog->DestroyWindow();
        m_dialog.reset();
    }
    CEnterGameDlg& Open() {
        m_dialog = std::make_unique<CEnterGameDlg>();
        m_dialog->SetStartPage("about:blank");
        EXPECT_TRUE(m_dialog->Create());
        m_dialog->ShowWindow(SW_SHOWNORMAL);
        m_dialog->UpdateWindow();
        Settle(300);
        return *m_dialog;
    }

    // Every control where the sample's keys put it at `percent`, for the window's client.
    void ExpectControlsAt(CEnterGameDlg& dlg, int percent) {
        CConfigStore& config = CConfigStore::Instance();
        auto at = [&](const std::string& key) {
            return scale::Apply(config.IntValue(key), percent);
        };
        const RECT client = dlg.GetClientRect();
        for (const gamewindow::ButtonRole& button : gamewindow::kLayoutOrder) {
            auto key = [&](const char* suffix) {
                return at(gamewindow::ButtonKey(button.role, suffix));
            };
            EXPECT_EQ(
                Text(ChildRect(dlg, ::GetDlgItem(dlg, button.id))),
                Text(Rect(client.right - key("posx"), key("posy"), key("width"), key("height"))))
                << button.role << " at " << percent;
        }
        EXPECT_EQ(Text(ChildRect(dlg, ::GetDlgItem(dlg, IDC_GAME_TITLE))),
                  Text(Rect(at("game_title_posx"), at("game_title_posy"), scale::Apply(70, percent),
                            scale::Apply(18, percent))));
        const SIZE picture = dlg.Picture().PictureSize();
        EXPECT_EQ(Text(ChildRect(dlg, ::GetDlgItem(dlg, IDC_GAME_PICTURE))),
                  Text(Rect(at("game_gamepic_posx"), at("game_gamepic_posy"),
                            scale::Apply(picture.cx, percent), scale::Apply(picture.cy, percent))));
        const int band = scale::Apply(31, percent);
        EXPECT_EQ(Text(ChildRect(dlg, dlg.Browser())),
                  Text(Rect(0, band, client.right, client.bottom - band)));
        EXPECT_EQ(FontHeight(dlg.Title().LabelFont()),
                  scale::Apply(FontHeight(dlg.GetFont()), percent));
    }

    gamerun::SampleSkin sample;
    std::unique_ptr<CEnterGameDlg> m_dialog;
};

TEST_F(ScaledGame, TheSampleSkinAtTwiceItsSizeInTheSamePlacement) {
    ASSERT_TRUE(sample.Ok());
    sample.Set("scale", "200");
    // The pointer outside the window, so that no button shows its face for the mouse over it.
    RECT screen{};
    ::GetWindowRect(::GetDesktopWindow(), &screen);
    ::SetCursorPos(screen.right - 1, screen.bottom - 1);
    CEnterGameDlg& dlg = Open();
    // 10 % in from the left and top, three quarters of the screen, as without a scale.
    const gamewindow::Box first = gamewindow::InitialPlacement(screen.right, screen.bottom);
    EXPECT_EQ(Text(WindowRect(dlg)), Text(Rect(first.x, first.y, first.width, first.height)));
    ExpectControlsAt(dlg, 200);

    // The background, enlarged once at load.
    int fileWidth = 0, fileHeight = 0, width = 0, height = 0;
    BitmapPixels(dlg.BackgroundBitmap(), &fileWidth, &fileHeight);
    BitmapPixels(dlg.ScaledBackgroundBitmap(), &width, &height);
    EXPECT_EQ(width, 2 * fileWidth);
    EXPECT_EQ(height, 2 * fileHeight);

    // Each button shows its face enlarged to exactly the button's size, pixel for pixel, where
    // the window shows it: on a screen 1280 wide the sample's leftmost buttons reach past the
    // window's left edge at 200 %, and other controls cover parts of two.
    for (const gamewindow::ButtonRole& button : gamewindow::kSkinOrder) {
        SCOPED_TRACE(button.role);
        const std::string path =
            "data\\" + CConfigStore::Instance().Value(gamewindow::ButtonKey(button.role, "normal"));
        winlib::Bitmap file(static_cast<HBITMAP>(::LoadImageA(
            nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
        ASSERT_TRUE(file);
        winlib::Bitmap enlarged(controls::ScaleKeyedBitmap(file, 200, RGB(0, 255, 0)));
        int faceWidth = 0, faceHeight = 0;
        const std::vector<COLORREF> face = BitmapPixels(enlarged, &faceWidth, &faceHeight);
        HWND control = ::GetDlgItem(dlg, button.id);
        testpx::Capture shot(control);
        ASSERT_EQ(shot.Width(), faceWidth);
        ASSERT_EQ(shot.Height(), faceHeight);
        const RECT place = ChildRect(dlg, control);
        int shown = 0, wrong = 0;
        for (int y = 0; y < faceHeight; ++y)
            for (int x = 0; x < faceWidth; ++x) {
                const POINT at{place.left + x, place.top + y};
                if (::ChildWindowFromPointEx(dlg, at, CWP_SKIPINVISIBLE) != control) continue;
                ++shown;
                wrong += shot.At(x, y) != face[static_cast<size_t>(y) * faceWidth + x] ? 1 : 0;
            }
        EXPECT_GT(shown, 0);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ScaledGame, AutoRescalesTheWindowOnAMonitorOfAnotherDpi) {
    ASSERT_TRUE(sample.Ok());
    ASSERT_EQ(winlib::SystemDpi(), 96) << "the test prefix's DPI";
    sample.Set("scale", "auto");
    CEnterGameDlg& dlg = Open();
    const RECT first = WindowRect(dlg);
    ExpectControlsAt(dlg, 100);
    EXPECT_FALSE(dlg.ScaledBackgroundBitmap());

    SendDpiChanged(dlg, 192, Rect(50, 40, 1100, 800));
    EXPECT_EQ(Text(WindowRect(dlg)), Text(Rect(50, 40, 1100, 800)));
    ExpectControlsAt(dlg, 200);
    EXPECT_TRUE(dlg.ScaledBackgroundBitmap());

    SendDpiChanged(dlg, 96, first);
    EXPECT_EQ(Text(WindowRect(dlg)), Text(first));
    ExpectControlsAt(dlg, 100);
    EXPECT_FALSE(dlg.ScaledBackgroundBitmap());

    // A fixed scale stays as it is, wherever the window goes.
    TearDown();
    sample.Set("scale", "150");
    CEnterGameDlg& fixed = Open();
    const RECT placed = WindowRect(fixed);
    SendDpiChanged(fixed, 192, Rect(50, 40, 1100, 800));
    EXPECT_EQ(Text(WindowRect(fixed)), Text(placed));
    ExpectControlsAt(fixed, 150);
}

// ---- the pages' zoom ----------------------------------------------------------------------------

// Records the optical zooms asked of the WebBrowser controls of this process, where they reach
// the control: while a spy lives, ExecWB is replaced by a recorder in their interface table
// (under Wine no page loads, so a zoom leaves no other trace).
class ZoomSpy {
  public:
    explicit ZoomSpy(IWebBrowser2* browser)
        : m_patch(browser ? testhook::MethodSlot(browser, kExecWBSlot) : nullptr,
                  reinterpret_cast<void*>(ExecWBMethod(&Recorded))) {
        s_zooms.clear();
    }
    ZoomSpy(const ZoomSpy&) = delete;
    ZoomSpy& operator=(const ZoomSpy&) = delete;
    static std::vector<LONG>& Zooms() { return s_zooms; }

  private:
    // IUnknown (3), IDispatch (4), IWebBrowser (25), IWebBrowserApp (20), then Navigate2 and
    // QueryStatusWB.
    static const int kExecWBSlot = 54;
    using ExecWBMethod = HRESULT(STDMETHODCALLTYPE*)(IWebBrowser2*, OLECMDID, OLECMDEXECOPT,
                                                     VARIANT*, VARIANT*);
    static HRESULT STDMETHODCALLTYPE Recorded(IWebBrowser2*, OLECMDID command, OLECMDEXECOPT,
                                              VARIANT* in, VARIANT*) {
        if (command == OLECMDID_OPTICAL_ZOOM && in && V_VT(in) == VT_I4)
            s_zooms.push_back(V_I4(in));
        return S_OK;
    }
    testhook::SlotPatch m_patch;
    static inline std::vector<LONG> s_zooms;
};

class BrowserDialog : public CDialog {
  public:
    BrowserDialog() : CDialog(IDD_TEST_BROWSER) {}
};

TEST(PageZoom, SetNowAndAgainAfterEveryTopLevelNavigation) {
    CConfigStore::Instance();  // COM for this thread, as at the launcher's start
    BrowserDialog dialog;
    ASSERT_TRUE(dialog.Create());
    SimpleBrowser zoomed, plain;
    ASSERT_TRUE(zoomed.CreateFromPlaceholder(&dialog, 1012, "about:blank", 0, 24, 300, 200));
    ASSERT_TRUE(plain.CreateFromPlaceholder(&dialog, IDC_TEST_BROWSER_OTHER, "about:blank", 0, 0,
                                            100, 100));
    Settle(100);
    // What Wine's control answers without a page (and without an engine): noted, not relied on.
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = 200;
    const HRESULT answer = zoomed.GetBrowser()->ExecWB(
        OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &value, nullptr);
    std::printf("the control answers an optical zoom with 0x%08lX\n",
                static_cast<unsigned long>(answer));

    ZoomSpy spy(zoomed.GetBrowser());
    auto& zooms = ZoomSpy::Zooms();
    zoomed.GetBrowser()->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &value,
                                nullptr);
    ASSERT_EQ(zooms, std::vector<LONG>{200}) << "the spy sits in ExecWB's slot";
    zooms.clear();

    zoomed.SetZoom(200);
    EXPECT_EQ(zooms, std::vector<LONG>{200}) << "at once";
    zoomed.SetZoom(200);
    EXPECT_EQ(zooms.size(), 1u) << "the same zoom is not asked again";

    IDispatch* topLevel = nullptr;
    ASSERT_EQ(S_OK, zoomed.GetBrowser()->QueryInterface(IID_IDispatch,
                                                        reinterpret_cast<void**>(&topLevel)));
    VARIANT url = testvar::Text(L"http://h/page.html");
    using testevents::ByRef;
    using testevents::Dispatch;
    using testevents::Fire;
    Fire(zoomed.GetEventSink(), DISPID_NAVIGATECOMPLETE2, {Dispatch(topLevel), ByRef(&url)});
    EXPECT_EQ(zooms.size(), 2u) << "a new page";
    Fire(zoomed.GetEventSink(), DISPID_DOCUMENTCOMPLETE, {Dispatch(topLevel), ByRef(&url)});
    EXPECT_EQ(zooms.size(), 3u) << "the page complete";
    // A frame inside the page keeps the page's zoom.
    CDispatchImpl_Hooker frame;
    Fire(zoomed.GetEventSink(), DISPID_NAVIGATECOMPLETE2, {Dispatch(&frame), ByRef(&url)});
    Fire(zoomed.GetEventSink(), DISPID_DOCUMENTCOMPLETE, {Dispatch(&frame), ByRef(&url)});
    EXPECT_EQ(zooms.size(), 3u);
    EXPECT_EQ(zooms, (std::vector<LONG>{200, 200, 200}));

    // Back to 100 % (a monitor of 96 DPI under "auto"): said once, then the control is left alone.
    zoomed.SetZoom(100);
    EXPECT_EQ(zooms.back(), 100);
    const size_t asked = zooms.size();
    Fire(zoomed.GetEventSink(), DISPID_NAVIGATECOMPLETE2, {Dispatch(topLevel), ByRef(&url)});
    EXPECT_EQ(zooms.size(), asked);

    // A browser never zoomed never asks: unscaled skins behave as before.
    IDispatch* plainTop = nullptr;
    ASSERT_EQ(S_OK, plain.GetBrowser()->QueryInterface(IID_IDispatch,
                                                       reinterpret_cast<void**>(&plainTop)));
    Fire(plain.GetEventSink(), DISPID_NAVIGATECOMPLETE2, {Dispatch(plainTop), ByRef(&url)});
    Fire(plain.GetEventSink(), DISPID_DOCUMENTCOMPLETE, {Dispatch(plainTop), ByRef(&url)});
    EXPECT_EQ(zooms.size(), asked);
    VariantClear(&url);
    plainTop->Release();
    topLevel->Release();
    dialog.DestroyWindow();
}

TEST_F(ScaledGame, ThePagesFollowTheScale) {
    ASSERT_TRUE(sample.Ok());
    sample.Set("scale", "200");
    CEnterGameDlg& dlg = Open();
    ZoomSpy spy(dlg.Browser().GetBrowser());
    // A page of the sample skin's trusted host: any other would be sent to the browser.
    testevents::PageShown(dlg.Browser(), L"http://127.0.0.1:8765/game.html");
    EXPECT_EQ(ZoomSpy::Zooms(), std::vector<LONG>{200});
}

// A pop-up a page opens: its first size and the sizes its page asks for are the skin's scale
// of the page's own pixels, and its pages are zoomed like the window that opened it.
TEST_F(ScaledGame, PopUpsOpenAtTheScaleAndZoomTheirPages) {
    ASSERT_TRUE(sample.Ok());
    sample.Set("scale", "125");
    CEnterGameDlg& dlg = Open();
    ZoomSpy spy(dlg.Browser().GetBrowser());  // the pop-up's control shares the table
    CPopupWindow* popup = CPopupWindow::Open(dlg.m_hWnd);
    ASSERT_NE(popup, nullptr);
    RECT client = popup->GetClientRect();
    EXPECT_EQ(Text(client), Text(Rect(0, 0, 1000, 750))) << "800 x 600 at 125 %";
    EXPECT_EQ(ZoomSpy::Zooms(), std::vector<LONG>{125});
    testevents::Fire(popup->Browser().GetEventSink(), DISPID_WINDOWSETWIDTH,
                     {testvar::Number(400)});
    testevents::Fire(popup->Browser().GetEventSink(), DISPID_WINDOWSETHEIGHT,
                     {testvar::Number(200)});
    client = popup->GetClientRect();
    EXPECT_EQ(Text(client), Text(Rect(0, 0, 500, 250)));
    popup->DestroyWindow();
}

TEST_F(ScaledLogin, ThePagesFollowTheScale) {
    RunLogin(skin.Table("150"), [&](CMainDlg& login) {
        SimpleBrowser* browser = static_cast<SimpleBrowser*>(
            CWnd::FromHandlePermanent(login.GetDlgItem(IDC_LOGIN_BROWSER)));
        ASSERT_NE(browser, nullptr);
        ZoomSpy spy(browser->GetBrowser());
        testevents::PageShown(*browser, L"http://h/login.html");
        EXPECT_EQ(ZoomSpy::Zooms(), std::vector<LONG>{150});
    });
}

// ---- "auto" at the system's DPI, in a child run of this program -----------------------------

const char kDpiVariable[] = "LAUNCHER_TEST_DPI";
const char kDesktopKey[] = "Control Panel\\Desktop";

// The system's DPI as Wine reads it at a program's start (Windows keeps it in the same value):
// set for this object's life, then put back as it was.
class SystemDpiSetting {
  public:
    explicit SystemDpiSetting(DWORD dpi) {
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &m_key,
                              nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = sizeof m_previous;
        m_hadValue =
            ::RegQueryValueExA(m_key, "LogPixels", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&m_previous), &size) == ERROR_SUCCESS;
        m_ok = ::RegSetValueExA(m_key, "LogPixels", 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&dpi), sizeof dpi) == ERROR_SUCCESS;
    }
    ~SystemDpiSetting() {
        if (!m_key) return;
        if (m_hadValue)
            ::RegSetValueExA(m_key, "LogPixels", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&m_previous), sizeof m_previous);
        else
            ::RegDeleteValueA(m_key, "LogPixels");
        ::RegCloseKey(m_key);
    }
    SystemDpiSetting(const SystemDpiSetting&) = delete;
    SystemDpiSetting& operator=(const SystemDpiSetting&) = delete;
    bool Ok() const { return m_ok; }

  private:
    HKEY m_key = nullptr;
    DWORD m_previous = 0;
    bool m_hadValue = false;
    bool m_ok = false;
};

// Runs this program's child tests with the system at `dpi`; their exit status.
DWORD RunChildAt(int dpi) {
    char module[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string command = std::string("\"") + module +
                          "\" --gtest_brief=1 --gtest_also_run_disabled_tests "
                          "--gtest_filter=DISABLED_AtTheSystemsDpi.*";
    ::SetEnvironmentVariableA(kDpiVariable, std::to_string(dpi).c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &process);
    ::SetEnvironmentVariableA(kDpiVariable, nullptr);
    if (!started) return 0xDEAD;
    DWORD status = 0xBEEF;
    if (::WaitForSingleObject(process.hProcess, 180000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &status);
    else
        ::TerminateProcess(process.hProcess, 0xBEEF);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return status;
}

TEST(ScaleAtTheSystemsDpi, AutoFollowsA96AndA192DpiDesktop) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " DPI");
        SystemDpiSetting setting(static_cast<DWORD>(dpi));
        ASSERT_TRUE(setting.Ok());
        EXPECT_EQ(RunChildAt(dpi), 0u) << "the child run's failures are above";
    }
}

// Run only by the test above, in a process started at the DPI it names.
int ChildDpi() {
    const char* text = std::getenv(kDpiVariable);
    return text ? std::atoi(text) : 0;
}

TEST(DISABLED_AtTheSystemsDpi, AutoScalesTheLoginFrameAndTheLabelOnce) {
    const int dpi = ChildDpi();
    ASSERT_GT(dpi, 0) << "started by ScaleAtTheSystemsDpi only";
    ASSERT_EQ(winlib::SystemDpi(), dpi);
    const int percent = dpi * 100 / 96;

    testscreen::Backdrop backdrop;
    {
        SmallSkin skin;
        ASSERT_TRUE(skin.Ok());
        CConfigStore::Instance().Reset(skin.Table("auto"));
        EXPECT_EQ(skinscale::PercentOnPrimary(), percent);
        // As the launcher does at start-up: with "auto" the windows follow each monitor.
        EXPECT_TRUE(skinscale::FollowMonitorDpi());

        RunLogin(skin.Table("auto"), [&](CMainDlg& login) {
            const RECT created = TemplateSize(login);
            ExpectFrameAt(login, percent, created);
            // The page lays itself out in the same size at every DPI: its control, at the page's
            // zoom, is as large as the unscaled skin's at 96 DPI.
            const RECT control = WindowRect(BrowserControl(login));
            EXPECT_EQ((control.right - control.left) * 100 / percent, 1130);
            EXPECT_EQ((control.bottom - control.top) * 100 / percent, 755);
        });
    }

    // The game window: its first placement as always, its skin at the factor, its title's font
    // (the dialog's, made for the system's DPI) not enlarged a second time.
    {
        gamerun::SampleSkin sample;
        ASSERT_TRUE(sample.Ok());
        sample.Set("scale", "auto");
        CEnterGameDlg game;
        game.SetStartPage("about:blank");
        ASSERT_TRUE(game.Create());
        game.ShowWindow(SW_SHOWNORMAL);
        Settle(300);
        RECT screen{};
        ::GetWindowRect(::GetDesktopWindow(), &screen);
        const gamewindow::Box first = gamewindow::InitialPlacement(screen.right, screen.bottom);
        EXPECT_EQ(Text(WindowRect(game)), Text(Rect(first.x, first.y, first.width, first.height)));
        const RECT client = game.GetClientRect();
        const int posx = CConfigStore::Instance().IntValue("game_closebtn_posx");
        EXPECT_EQ(ChildRect(game, ::GetDlgItem(game, IDC_GAME_CLOSE)).left,
                  client.right - scale::Apply(posx, percent));
        EXPECT_EQ(FontHeight(game.Title().LabelFont()), FontHeight(game.GetFont()));
        game.DestroyWindow();
    }

    // The dialog's font is already made for the system's DPI: "auto" does not enlarge it again.
    LabelDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_LABELS, &testpx::HostWindow()));
    dialog.label.SetScale(skinscale::PercentOnPrimary());
    EXPECT_EQ(FontHeight(dialog.label.LabelFont()), FontHeight(dialog.GetFont()));
    dialog.DestroyWindow();
}

}  // namespace
