// The skin button in a real dialog, driven with synthesised mouse input; the checks read
// the pixels the button drew.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Accessible.h"
#include "GameRun.h"
#include "GdiCount.h"
#include "PixelCapture.h"
#include "controls/SkinButton.h"
#include "test_skin_button_ids.h"
#include "winlib/Dialog.h"

namespace {

const COLORREF kNormal = RGB(200, 40, 40);
const COLORREF kPressed = RGB(240, 200, 10);
const COLORREF kHover = RGB(40, 60, 210);
const COLORREF kFocus = RGB(30, 160, 60);

// Where the tests put the dialog and its buttons, in pixels.
const POINT kDialogAt = {100, 100};
// RECT order is left, top, right, bottom in client coordinates, so this button is 60 by 40,
// exactly the size of the three face bitmaps. The radio and check buttons are 10 pixels lower than
// the bitmaps.
const RECT kPushRect = {20, 20, 80, 60};
const RECT kSmallRect = {100, 20, 160, 60};
const RECT kRadioARect = {20, 80, 80, 110};
const RECT kRadioBRect = {100, 80, 160, 110};
const RECT kStaticRect = {180, 80, 220, 110};
const RECT kCheckRect = {20, 130, 80, 160};
const RECT kDisabledRect = {100, 130, 220, 170};

using testpx::PumpUntil;

void Pump(DWORD ms = 60) {
    testpx::Pump(ms);
}

// The point is used only together with MOUSEEVENTF_MOVE. A press or release sent without it takes
// effect wherever the cursor already is, so the move has to come first.
void SendMouse(DWORD flags, POINT screen = {0, 0}) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    if (flags & MOUSEEVENTF_MOVE) {
        int cx = ::GetSystemMetrics(SM_CXSCREEN);
        int cy = ::GetSystemMetrics(SM_CYSCREEN);
        // Absolute input is measured in 65536ths of the primary screen, not in pixels. Adding half
        // the width rounds to nearest: on a screen 1920 wide, x = 150 gives (9830400 + 960) / 1920
        // = 5120, which maps back to 150. The 64-bit factor keeps the product from overflowing.
        input.mi.dx = static_cast<LONG>((screen.x * 65536LL + cx / 2) / cx);
        input.mi.dy = static_cast<LONG>((screen.y * 65536LL + cy / 2) / cy);
        flags |= MOUSEEVENTF_ABSOLUTE;
    }
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof(input));
}

// A bitmap file of one colour.
void WriteBitmap(const std::string& path, int width, int height, COLORREF colour) {
    std::vector<unsigned char> bytes =
        testpx::BitmapFile(width, height, [colour](int, int) { return colour; });
    // Binary mode matters: in text mode each byte of value 10 would be written as two bytes and
    // spoil the bitmap.
    FILE* out = std::fopen(path.c_str(), "wb");
    // A fatal assertion leaves only this function, which has to return void for that; the caller
    // carries on with its next statement.
    ASSERT_NE(out, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// A window of the radio group that is not a skin button: counts what it is told.
class GroupMember : public CWnd {
  public:
    int unchecks = 0;
    LRESULT OnUncheck(WPARAM, LPARAM) {
        ++unchecks;
        return 0;
    }
    DECLARE_MESSAGE_TABLE()
};
// The dialog that owns the buttons and counts the clicks they report.
class ButtonDialog : public CDialog {
  public:
    ButtonDialog() : CDialog(IDD_TEST_SKIN_BUTTONS) {}
    CxSkinButton push, small, radioA, radioB, check, disabled;
    GroupMember groupStatic;
    // Clicks by control id. Reading an id that has reported nothing creates an entry of 0, so a
    // test can expect 0 without checking that the key exists.
    std::map<int, int> clicks;

    // The id is a template argument because the handler receives no parameters: each table entry
    // at the end of the file names its own instantiation. The small button and radio B have no
    // entry, so their clicks are not counted.
    template <int id>
    void Count() {
        ++clicks[id];
    }
    DECLARE_MESSAGE_TABLE()

  protected:
    // Ties the members to the controls of the dialog template. The tests use the members directly
    // after Create(), so a control added to the template needs a member and a line here.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, IDC_TEST_PUSH, push);
        DDX_Control(dx, IDC_TEST_SMALL, small);
        DDX_Control(dx, IDC_TEST_RADIO_A, radioA);
        DDX_Control(dx, IDC_TEST_RADIO_B, radioB);
        DDX_Control(dx, IDC_TEST_GROUP_STATIC, groupStatic);
        DDX_Control(dx, IDC_TEST_CHECK, check);
        DDX_Control(dx, IDC_TEST_DISABLED, disabled);
    }
};
// One dialog for the whole suite: under Wine without a window manager, hiding a window
// that has been active takes two seconds. Each test starts from the same state.
class SkinButtonTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        dir = std::string(temp) + "skinbtn" + std::to_string(::GetCurrentProcessId());
        ::CreateDirectoryA(dir.c_str(), nullptr);
        WriteBitmap(Path("normal"), 60, 40, kNormal);
        WriteBitmap(Path("pressed"), 60, 40, kPressed);
        WriteBitmap(Path("hover"), 60, 40, kHover);
        WriteBitmap(Path("focus"), 60, 40, kFocus);
        WriteBitmap(Path("tiny"), 20, 10, kNormal);

        dlg = new ButtonDialog;
        ASSERT_TRUE(dlg->Create());
        dlg->SetWindowPos(HWND_TOP, kDialogAt.x, kDialogAt.y, 260, 200, SWP_SHOWWINDOW);
        Place(dlg->push, kPushRect);
        Place(dlg->small, kSmallRect);
        Place(dlg->radioA, kRadioARect);
        Place(dlg->radioB, kRadioBRect);
        Place(dlg->groupStatic, kStaticRect);
        Place(dlg->check, kCheckRect);
        Place(dlg->disabled, kDisabledRect);
        // Tips show for the active window only. The title names it to xdotool.
        ::SetForegroundWindow(*dlg);
        dlg->SetWindowText("skinbuttons");
    }
    static void TearDownTestSuite() {
        delete dlg;
        dlg = nullptr;
        for (const char* name : {"normal", "pressed", "hover", "focus", "tiny"})
            ::DeleteFileA(Path(name).c_str());
        ::RemoveDirectoryA(dir.c_str());
    }

    void SetUp() override {
        ASSERT_NE(dlg, nullptr);
        MoveTo(kAway);
        ASSERT_TRUE(PumpUntil([] { return !dlg->push.IsHoverTracked(); }));
        for (CxSkinButton* b :
             {&dlg->push, &dlg->radioA, &dlg->radioB, &dlg->check, &dlg->disabled}) {
            b->LoadSkinImages(Path("normal").c_str(), Path("pressed").c_str(),
                              Path("hover").c_str());
            b->LoadFocusImage(nullptr);
            b->SetCheck(FALSE);
        }
        // No button starts with the focus from the keyboard.
        ::SetFocus(*dlg);
        dlg->small.LoadSkinImages(Path("tiny").c_str(), nullptr, nullptr);
        dlg->Invalidate();
        Pump();
        dlg->clicks.clear();
        dlg->groupStatic.unchecks = 0;
    }
    void TearDown() override {
        SendMouse(MOUSEEVENTF_LEFTUP);
        Pump();
        if (::GetCapture()) ::ReleaseCapture();
    }

    // Returns a temporary: a c_str() taken from it is valid only to the end of the full
    // expression, which is why callers write it inside the call or keep the string in a variable.
    // Needs dir to be set.
    static std::string Path(const char* name) { return dir + "\\" + name + ".bmp"; }
    static void Place(CWnd& control, const RECT& r) { control.MoveWindow(r); }

    // Screen point of a point in the dialog's client area.
    static POINT OnDialog(int x, int y) {
        // Converted at run time because the client area starts below the caption and inside the
        // border, whose sizes depend on the system. For kPushRect the centre passed in is (50,
        // 40).
        POINT p{x, y};
        dlg->ClientToScreen(&p);
        return p;
    }
    static POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    static POINT CentreOf(const RECT& r) {
        POINT c = Centre(r);
        return OnDialog(c.x, c.y);
    }
    // Pumping after the input lets the button handle the move before the caller looks at it; Press
    // and Release do the same.
    static void MoveTo(POINT screen) {
        SendMouse(MOUSEEVENTF_MOVE, screen);
        Pump();
    }
    void Press() {
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        Pump();
    }
    void Release() {
        SendMouse(MOUSEEVENTF_LEFTUP);
        Pump();
    }
    void Click(POINT screen) {
        MoveTo(screen);
        Press();
        Release();
    }

    // The colour the button shows at a point of its own client area, once painting is done.
    static COLORREF PixelOf(const CWnd& button, int x, int y) {
        ::UpdateWindow(button);
        HDC dc = ::GetDC(button);
        // GetPixel gives CLR_INVALID for a point that is clipped or outside the window, which
        // equals none of the colours expected here.
        COLORREF c = ::GetPixel(dc, x, y);
        ::ReleaseDC(button, dc);
        return c;
    }
    // Samples near the lower left corner, clear of a centred caption: (3, 37) on a button 40 high.
    // The tiny image does not reach that far down, so the test for it picks its own points.
    static COLORREF FaceOf(const CWnd& button) {
        RECT r = button.GetClientRect();
        return PixelOf(button, 3, r.bottom - 3);
    }
    // Waits for a face colour (leave notifications come from a timer).
    static bool ShowsFace(const CWnd& button, COLORREF expected) {
        // Polls for up to two seconds instead of reading once, so a late repaint is not a failure,
        // while a wrong colour costs the full wait.
        return PumpUntil([&] { return FaceOf(button) == expected; }, 2000);
    }

    static const POINT kAway;
    static std::string dir;
    static ButtonDialog* dlg;
};
// Must lie outside the dialog yet on the screen, since the cursor cannot be moved beyond the
// screen edge.
const POINT SkinButtonTest::kAway = {700, 700};
std::string SkinButtonTest::dir;
ButtonDialog* SkinButtonTest::dlg = nullptr;

std::string Hex(COLORREF c) {
    char text[16];
    // A COLORREF keeps red in its lowest byte, so the text reads blue, green, red: kNormal,
    // RGB(200, 40, 40), prints as 2828c8.
    std::snprintf(text, sizeof(text), "%06lx", static_cast<unsigned long>(c));
    return text;
}
// A macro, so that a failure is reported at the line of the test. The message is built only on
// failure and reads the pixel again, so it may show a later colour than the one that failed.
#define EXPECT_FACE(button, colour)        \
    EXPECT_TRUE(ShowsFace(button, colour)) \
        << "shows " << Hex(FaceOf(button)) << " not " << Hex(colour)

TEST_F(SkinButtonTest, FaceFollowsTheMouseThroughHoverPressAndLeave) {
    ASSERT_EQ(dlg->push.ButtonKind(), 0);
    EXPECT_FACE(dlg->push, kNormal);

    MoveTo(CentreOf(kPushRect));
    POINT cursor;
    ::GetCursorPos(&cursor);
    // Proves that the synthesised move landed on the intended pixel; otherwise the colour checks
    // below would say nothing about the button.
    ASSERT_EQ(cursor.x, CentreOf(kPushRect).x);
    ASSERT_EQ(cursor.y, CentreOf(kPushRect).y);
    EXPECT_FACE(dlg->push, kHover);
    EXPECT_TRUE(dlg->push.IsHoverTracked());

    Press();
    EXPECT_FACE(dlg->push, kPressed);
    EXPECT_FALSE(dlg->push.IsHoverTracked()) << "tracking is cancelled by the press";
    Release();
    EXPECT_EQ(dlg->clicks[IDC_TEST_PUSH], 1);

    // The next move starts tracking again; leaving ends the hover look.
    MoveTo(OnDialog(kPushRect.left + 5, kPushRect.top + 5));
    // The move went to (25, 25) in the dialog, away from the centre (50, 40), so the cursor really
    // changes position and a move message follows.
    EXPECT_FACE(dlg->push, kHover);
    MoveTo(kAway);
    EXPECT_FACE(dlg->push, kNormal);
    EXPECT_TRUE(PumpUntil([&] { return !dlg->push.IsHoverTracked(); }));
}

TEST_F(SkinButtonTest, PushedLookFollowsTheCursorWhileHeldAndReleaseOutsideDoesNotClick) {
    MoveTo(CentreOf(kPushRect));
    Press();
    EXPECT_FACE(dlg->push, kPressed);

    // Off the button onto its neighbour, then back.
    MoveTo(CentreOf(kSmallRect));
    EXPECT_FACE(dlg->push, kNormal);
    // The capture stays with the button while the cursor is elsewhere. That is how it still
    // receives the moves and the release that happen outside it.
    EXPECT_EQ(::GetCapture(), dlg->push.m_hWnd);

    MoveTo(CentreOf(kPushRect));
    EXPECT_FACE(dlg->push, kPressed);

    MoveTo(kAway);
    EXPECT_FACE(dlg->push, kNormal);
    Release();
    EXPECT_EQ(dlg->clicks[IDC_TEST_PUSH], 0);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_FACE(dlg->push, kNormal);
}

TEST_F(SkinButtonTest, DoubleClickGivesTwoClicks) {
    MoveTo(CentreOf(kPushRect));
    Press();
    Release();
    // For a window class with CS_DBLCLKS, such as BUTTON, a quick second press arrives as
    // WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN. A button that handled only the latter would
    // report one click.
    Press();
    Release();
    EXPECT_EQ(dlg->clicks[IDC_TEST_PUSH], 2);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(SkinButtonTest, PushKindNeverReportsAMark) {
    dlg->push.SetCheck(TRUE);
    EXPECT_EQ(dlg->push.GetCheck(), 0);
    EXPECT_FACE(dlg->push, kNormal);
    Click(CentreOf(kPushRect));
    EXPECT_EQ(dlg->push.GetCheck(), 0);
}

TEST_F(SkinButtonTest, CheckKindTogglesOnClickAndSpaceAndDrawsTheMarkPressed) {
    ASSERT_EQ(dlg->check.ButtonKind(), BS_CHECKBOX);
    Click(CentreOf(kCheckRect));
    EXPECT_EQ(dlg->check.GetCheck(), 1);
    EXPECT_EQ(dlg->clicks[IDC_TEST_CHECK], 1);
    // The hover look would hide the mark, so the cursor leaves before the face is checked.
    MoveTo(kAway);
    EXPECT_FACE(dlg->check, kPressed);

    // SendMessage returns only after the button has handled the key, so the mark can be read at
    // once. It changes on key down, not on key up.
    dlg->check.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(dlg->check.GetCheck(), 0);
    // The lParam is what Windows passes for a real key up: a repeat count of 1 with bits 30 and 31
    // set.
    dlg->check.SendMessage(WM_KEYUP, VK_SPACE, 0xC0000001);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_FACE(dlg->check, kNormal);

    // Released outside: neither click nor change.
    MoveTo(CentreOf(kCheckRect));
    Press();
    MoveTo(kAway);
    // Taken just before the release, so the comparison does not depend on how many clicks the
    // earlier steps reported.
    int clicks = dlg->clicks[IDC_TEST_CHECK];
    Release();
    EXPECT_EQ(dlg->check.GetCheck(), 0);
    EXPECT_EQ(dlg->clicks[IDC_TEST_CHECK], clicks);
}

TEST_F(SkinButtonTest, CheckingARadioTellsTheRestOfItsGroupAndUncheckingTellsNobody) {
    ASSERT_EQ(dlg->radioA.ButtonKind(), BS_RADIOBUTTON);
    dlg->radioB.SetCheck(TRUE);
    // The uncheck messages are posted, not sent, so the other members learn of the change only
    // once the queue is pumped.
    Pump();
    EXPECT_EQ(dlg->groupStatic.unchecks, 1);
    EXPECT_FACE(dlg->radioB, kPressed);

    Click(CentreOf(kRadioARect));
    EXPECT_EQ(dlg->radioA.GetCheck(), 1);
    EXPECT_EQ(dlg->radioB.GetCheck(), 0) << "the posted uncheck reached the other radio";
    // One message for each radio that became checked: first B, now A. The static control is told
    // although it is no button, so the walk does not pick members by their class.
    EXPECT_EQ(dlg->groupStatic.unchecks, 2);
    MoveTo(kAway);
    EXPECT_FACE(dlg->radioB, kNormal);
    EXPECT_FACE(dlg->radioA, kPressed);

    // The check box starts another group: never told.
    dlg->check.SetCheck(TRUE);
    dlg->radioB.SetCheck(TRUE);
    Pump();
    EXPECT_EQ(dlg->check.GetCheck(), 1);

    // Comparing with this value shows that clearing a mark posts nothing: the count must stay the
    // same after the pump.
    int before = dlg->groupStatic.unchecks;
    dlg->radioB.SetCheck(FALSE);
    Pump();
    EXPECT_EQ(dlg->groupStatic.unchecks, before);
    EXPECT_EQ(dlg->radioB.GetCheck(), 0);
}

TEST_F(SkinButtonTest, MissingImagesDrawThePlainFace) {
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    struct Case {
        const char* name;
        bool normal, pressed, hover;
        // Expected colours with the cursor away, over the button, and with the mouse button down.
        // The pressed image stands on its own, while the hover image is used only when there is a
        // normal one.
        COLORREF idle, hovered, held;
    } cases[] = {
        {"all three", true, true, true, kNormal, kHover, kPressed},
        {"no hover image keeps the normal one", true, true, false, kNormal, kNormal, kPressed},
        {"no normal image: plain even with a hover image", false, true, true, face, face, kPressed},
        {"no pressed image", true, false, true, kNormal, kHover, face},
        {"none", false, false, false, face, face, face},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string normal = Path("normal"), pressed = Path("pressed"), hover = Path("hover");
        // Covers both ways an image can be absent: a null path for normal and hover, and a file
        // that does not exist for pressed.
        dlg->push.LoadSkinImages(c.normal ? normal.c_str() : nullptr,
                                 c.pressed ? pressed.c_str() : "no-such-file.bmp",
                                 c.hover ? hover.c_str() : nullptr);
        MoveTo(kAway);
        dlg->push.Invalidate();
        EXPECT_FACE(dlg->push, c.idle);
        MoveTo(CentreOf(kPushRect));
        EXPECT_FACE(dlg->push, c.hovered);
        Press();
        EXPECT_FACE(dlg->push, c.held);
        Release();
    }
}

TEST_F(SkinButtonTest, ImageSmallerThanTheButtonLeavesThePlainFaceAround) {
    // The image is 20 by 10 and drawn unscaled from the top left corner: (5, 5) is inside it, (40,
    // 5) is to its right and (5, 30) below it.
    EXPECT_EQ(PixelOf(dlg->small, 5, 5), kNormal);
    EXPECT_EQ(PixelOf(dlg->small, 40, 5), ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(PixelOf(dlg->small, 5, 30), ::GetSysColor(COLOR_BTNFACE));
}

TEST_F(SkinButtonTest, DisabledButtonDrawsItsCaptionTwiceOnThePlainFace) {
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT);
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    // If the text colours equalled the face, the counts below would include the background and
    // pass without any caption being drawn.
    ASSERT_NE(grey, face);
    ASSERT_NE(light, face);
    dlg->disabled.Invalidate();
    ::UpdateWindow(dlg->disabled);
    RECT r = dlg->disabled.GetClientRect();
    int greyCount = 0, lightCount = 0, otherImage = 0;
    HDC dc = ::GetDC(dlg->disabled);
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) {
            COLORREF c = ::GetPixel(dc, x, y);
            if (c == grey) ++greyCount;
            if (c == light) ++lightCount;
            if (c == kNormal || c == kHover || c == kPressed) ++otherImage;
        }
    ::ReleaseDC(dlg->disabled, dc);
    EXPECT_EQ(FaceOf(dlg->disabled), face);
    // A low limit on purpose: the number of caption pixels depends on the font, and only the
    // presence of both colours matters.
    EXPECT_GT(greyCount, 10);
    EXPECT_GT(lightCount, 10);
    EXPECT_EQ(otherImage, 0) << "a disabled button shows no image";

    // Hovering or pressing changes nothing and clicks nothing.
    MoveTo(CentreOf(kDisabledRect));
    Press();
    Release();
    EXPECT_EQ(FaceOf(dlg->disabled), face);
    EXPECT_EQ(dlg->clicks[IDC_TEST_DISABLED], 0);
}

TEST(SkinButtonTip, SecondTextReplacesTheTextOfTheOneTool) {
    // Uses its own dialog, because the shared one may already have a tip from another test and the
    // first check needs a button without one.
    ButtonDialog fresh;
    ASSERT_TRUE(fresh.Create());
    CxSkinButton& button = fresh.push;
    EXPECT_EQ(button.Tip().m_hWnd, nullptr) << "no tip before the first text";
    button.SetTipText("MiniWindow");
    ASSERT_NE(button.Tip().m_hWnd, nullptr);
    // Still 1 after the second text as well: the text is replaced in place, with neither a second
    // tool nor a new tip window.
    EXPECT_EQ(button.Tip().GetToolCount(), 1);
    EXPECT_STREQ(button.Tip().GetText(&button).GetString(), "MiniWindow");

    HWND tip = button.Tip().m_hWnd;
    button.SetTipText("closewindow");
    EXPECT_EQ(button.Tip().m_hWnd, tip);
    EXPECT_EQ(button.Tip().GetToolCount(), 1);
    EXPECT_STREQ(button.Tip().GetText(&button).GetString(), "closewindow");
}

TEST(SkinButtonTip, TipWindowEndsWithTheButton) {
    // Declared outside the block so that the handle can still be tested after the dialog and its
    // buttons have been destroyed at the closing brace.
    HWND tip;
    {
        ButtonDialog other;
        ASSERT_TRUE(other.Create());
        other.push.SetTipText("x");
        tip = other.push.Tip().m_hWnd;
        // Without this check the test would also pass if no tip window had ever been made.
        ASSERT_TRUE(::IsWindow(tip));
    }
    EXPECT_FALSE(::IsWindow(tip));
}

TEST_F(SkinButtonTest, TipAppearsWhileTheCursorRestsOnTheButton) {
    dlg->push.SetTipText("closewindow");
    MoveTo(CentreOf(kPushRect));
    // A second small move, to (52, 42) in the dialog, still on the button. The tip shows only
    // after the cursor has rested for a delay, hence the long wait below.
    MoveTo(OnDialog(kPushRect.left + 32, kPushRect.top + 22));
    EXPECT_TRUE(PumpUntil([&] { return dlg->push.Tip().IsWindowVisible() != FALSE; }, 4000));
}

BOOL CALLBACK CountTipWindow(HWND hwnd, LPARAM count) {
    char name[64] = "";
    ::GetClassNameA(hwnd, name, sizeof(name));
    if (std::string(name) == TOOLTIPS_CLASSA) ++*reinterpret_cast<int*>(count);
    return TRUE;
}
int TipWindows() {
    int count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CountTipWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// A tip's window costs a starting frame milliseconds: it is made when the pointer first comes
// over the button, with the text (the UTF-16 one where given) set before.
TEST_F(SkinButtonTest, TipWindowIsMadeWhenThePointerFirstComes) {
    // The check box: no other test gives it a tip.
    const int before = TipWindows();
    dlg->check.SetTipText("?", L"\x5173\x95ED");
    EXPECT_EQ(TipWindows(), before) << "the text alone makes no window";
    EXPECT_EQ(dlg->check.GetWindowText(), CString("?")) << "the name is there at once";
    MoveTo(CentreOf(kCheckRect));
    ASSERT_TRUE(PumpUntil([&] { return TipWindows() == before + 1; }, 4000));
    wchar_t text[64] = L"";
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.uFlags = TTF_IDISHWND;
    info.hwnd = ::GetParent(dlg->check.m_hWnd);
    info.uId = reinterpret_cast<UINT_PTR>(dlg->check.m_hWnd);
    info.lpszText = text;
    // Made by the pointer's coming, so asking for it makes no second one.
    ::SendMessageW(dlg->check.Tip().m_hWnd, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(TipWindows(), before + 1);
    EXPECT_EQ(std::wstring(text), L"\x5173\x95ED");
}

TEST_F(SkinButtonTest, LosingTheFocusWhileHeldReleasesTheMouse) {
    MoveTo(CentreOf(kPushRect));
    Press();
    ASSERT_EQ(::GetCapture(), dlg->push.m_hWnd);
    ::SetFocus(dlg->check);
    // Checked without pumping: SetFocus sends WM_KILLFOCUS to the button before it returns, so the
    // capture must already be gone.
    EXPECT_EQ(::GetCapture(), nullptr);
    Release();
    EXPECT_EQ(dlg->clicks[IDC_TEST_PUSH], 0);
}

// Whatever a button makes (its three faces, the memory DC of each drawing, its tip), it frees:
// create, skin, draw in every state and destroy, again and again.
TEST_F(SkinButtonTest, CreateDrawDestroyCyclesLeaveNoGdiObjectBehind) {
    // Checks the measurement itself first; a counter blind to GDI objects would let any leak pass.
    ASSERT_TRUE(testgdi::MeasureSeesOneObject());
    const int kCycles = 20;
    const int growth = testgdi::GrowthOver(kCycles, [] {
        ButtonDialog fresh;
        ASSERT_TRUE(fresh.Create());
        Place(fresh.push, kPushRect);
        Place(fresh.check, kCheckRect);
        for (CxSkinButton* button : {&fresh.push, &fresh.check, &fresh.disabled}) {
            button->LoadSkinImages(Path("normal").c_str(), Path("pressed").c_str(),
                                   Path("hover").c_str());
            // Skinned again: the first faces go.
            button->LoadSkinImages(Path("tiny").c_str(), Path("pressed").c_str(), nullptr);
            button->SetTipText("tip");
            button->SetTipText("another tip");
        }
        fresh.check.SetCheck(TRUE);
        // Sent straight to the button with client coordinates, so the hover state is reached
        // without a visible window or a real cursor.
        fresh.push.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        // Every button draws, though the dialog is never shown.
        testpx::PrintOffScreen(fresh);
        fresh.DestroyWindow();
    });
    // Allows a little noise that does not grow with the cycles. A single object lost in each cycle
    // would add about 20 and fail.
    EXPECT_LE(growth, 2) << "GDI objects left by " << kCycles << " buttons";
}

// ---- the name, the focus from the keyboard, Space and Enter ------------------------------

// What a screen reader reads of the button: the tip; while the tip is empty, the spare name, or
// else the template's caption. A "&" is read as it is written.
TEST(SkinButtonName, IsTheTipOrElseTheSpareNameReadBackThroughTheAccessibilityInterface) {
    ButtonDialog fresh;
    ASSERT_TRUE(fresh.Create());
    CxSkinButton& push = fresh.push;
    struct Step {
        std::function<void()> change;
        const wchar_t* name;
    } steps[] = {
        {[] {}, L""},
        {[&] { push.SetSpareName("Close"); }, L"Close"},
        {[&] { push.SetTipText("Refresh & reload"); }, L"Refresh & reload"},
        {[&] { push.SetTipText("Pay"); }, L"Pay"},
        {[&] { push.SetTipText(""); }, L"Close"},
        {[&] { push.SetSpareName(""); }, L""},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        step.change();
        const accessible::Read read = accessible::Of(push);
        ASSERT_TRUE(read.found);
        EXPECT_EQ(read.name, step.name);
    }

    // A button with a caption in its template is named by it until it has a tip.
    EXPECT_EQ(accessible::NameOf(fresh.disabled), L"Disabled");
    fresh.disabled.SetTipText("Off");
    EXPECT_EQ(accessible::NameOf(fresh.disabled), L"Off");
    fresh.disabled.SetTipText("");
    EXPECT_EQ(accessible::NameOf(fresh.disabled), L"Disabled");

    // The role the system gives a push button of its own.
    HWND plain = ::CreateWindowExA(0, "BUTTON", "plain", WS_CHILD | BS_PUSHBUTTON, 0, 0, 20, 20,
                                   fresh, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(accessible::Of(push).role, accessible::Of(plain).role);
}

// The name is the window text of an owner-drawn button: never drawn.
TEST_F(SkinButtonTest, TheNameIsNeverDrawn) {
    dlg->push.SetTipText("WWWW WWWW");
    dlg->push.Invalidate();
    ::UpdateWindow(dlg->push);
    const RECT r = dlg->push.GetClientRect();
    int other = 0;
    HDC dc = ::GetDC(dlg->push);
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x)
            if (::GetPixel(dc, x, y) != kNormal) ++other;
    ::ReleaseDC(dlg->push, dc);
    EXPECT_EQ(other, 0) << "pixels of another colour than the normal face";
}

// Tab's order: left to right as the buttons are placed, top to bottom at one left edge, and
// round again; a disabled, hidden or empty button is passed over.
TEST_F(SkinButtonTest, FocusGoesRoundTheButtonsThatShowFromLeftToRight) {
    const std::vector<HWND> order = {dlg->push, dlg->radioA, dlg->check, dlg->small, dlg->radioB};
    const auto walk = [&](HWND from, bool backwards, size_t steps) {
        std::vector<HWND> met;
        for (size_t i = 0; i < steps; ++i) {
            if (!CxSkinButton::FocusNext(*dlg, from, backwards)) break;
            met.push_back(from = ::GetFocus());
        }
        return met;
    };
    std::vector<HWND> round = order;
    round.push_back(order[0]);
    EXPECT_EQ(walk(nullptr, false, round.size()), round) << "from none of them: the first";
    EXPECT_EQ(walk(*dlg, true, order.size()), std::vector<HWND>(order.rbegin(), order.rend()))
        << "backwards from the dialog itself: the last";

    dlg->small.ShowWindow(SW_HIDE);
    dlg->radioB.MoveWindow(kRadioBRect.left, kRadioBRect.top, 0, 0);
    EXPECT_EQ(walk(dlg->check, false, 2), (std::vector<HWND>{dlg->push, dlg->radioA}));
    dlg->small.ShowWindow(SW_SHOW);
    Place(dlg->radioB, kRadioBRect);

    // Where no skin button can take the focus, nothing moves.
    HWND none = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                  nullptr, nullptr);
    ::CreateWindowExA(0, "BUTTON", "plain", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, none, nullptr,
                      nullptr, nullptr);
    const HWND before = ::GetFocus();
    EXPECT_FALSE(CxSkinButton::FocusNext(none, nullptr, false));
    EXPECT_EQ(::GetFocus(), before);
    ::DestroyWindow(none);
}

// Pixels of the focus rectangle: on the row three pixels in, other colours than the face's.
int FocusRectanglePixels(HDC dc, const RECT& r, COLORREF face) {
    int count = 0;
    for (int x = 3; x < r.right - 3; ++x)
        if (::GetPixel(dc, x, 3) != face) ++count;
    return count;
}
int FocusRectanglePixels(const CWnd& button, COLORREF face) {
    ::UpdateWindow(button);
    HDC dc = ::GetDC(button);
    const int count = FocusRectanglePixels(dc, button.GetClientRect(), face);
    ::ReleaseDC(button, dc);
    return count;
}

// The button drawn as the system asks for it with `state`, into a bitmap: the face's colour
// and the focus rectangle's pixels.
struct Drawn {
    COLORREF face;
    int rectangle;
};
Drawn DrawnWith(CxSkinButton& button, UINT state, COLORREF face) {
    const RECT r = button.GetClientRect();
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, r.right, r.bottom);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(button.GetDlgCtrlID());
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = button;
    item.hDC = dc;
    item.rcItem = r;
    button.DrawItem(&item);
    const Drawn drawn{::GetPixel(dc, 3, r.bottom - 3), FocusRectanglePixels(dc, r, face)};
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return drawn;
}

// Reached from the keyboard, a button shows its focus face (the hover face unless it has one of
// its own) and, unless the system hides keyboard cues, a focus rectangle. A click gives it the
// focus as before, showing neither.
TEST_F(SkinButtonTest, KeyboardFocusShowsTheFocusFaceAndARectangleAndAClickShowsNeither) {
    ASSERT_TRUE(CxSkinButton::FocusNext(*dlg, nullptr, false));
    ASSERT_EQ(::GetFocus(), dlg->push.m_hWnd);
    EXPECT_TRUE(dlg->push.HasKeyboardFocus());
    EXPECT_FACE(dlg->push, kHover);
    EXPECT_GT(FocusRectanglePixels(dlg->push, kHover), 10);

    // Where the system hides keyboard cues it says so with ODS_NOFOCUSRECT (Wine never hides
    // them): the face shows, the rectangle does not.
    const Drawn hidden = DrawnWith(dlg->push, ODS_FOCUS | ODS_NOFOCUSRECT, kHover);
    EXPECT_EQ(Hex(hidden.face), Hex(kHover));
    EXPECT_EQ(hidden.rectangle, 0);
    const Drawn shown = DrawnWith(dlg->push, ODS_FOCUS, kHover);
    EXPECT_EQ(Hex(shown.face), Hex(kHover));
    EXPECT_GT(shown.rectangle, 10);

    EXPECT_TRUE(dlg->push.LoadFocusImage(Path("focus").c_str()));
    dlg->push.Invalidate();
    EXPECT_FACE(dlg->push, kFocus);
    EXPECT_GT(FocusRectanglePixels(dlg->push, kFocus), 10);

    ASSERT_TRUE(CxSkinButton::FocusNext(*dlg, dlg->push, false));
    EXPECT_FACE(dlg->push, kNormal) << "the focus has gone on";
    EXPECT_FACE(dlg->radioA, kHover);

    // The mouse: the focus, as before, and the faces as before.
    Click(CentreOf(kPushRect));
    MoveTo(kAway);
    EXPECT_EQ(::GetFocus(), dlg->push.m_hWnd);
    EXPECT_FALSE(dlg->push.HasKeyboardFocus());
    EXPECT_FACE(dlg->push, kNormal);
    EXPECT_EQ(FocusRectanglePixels(dlg->push, kNormal), 0);
    EXPECT_FACE(dlg->radioA, kNormal);
}

// Real keys: Space and Enter press the focused button; a check box toggles with either.
TEST_F(SkinButtonTest, SpaceAndEnterPressTheFocusedButton) {
    // X sends the keys to the window that has its focus.
    ASSERT_TRUE(
        gamerun::Xdotool("search --onlyvisible --name ^skinbuttons$ windowfocus --sync %1"));
    ASSERT_TRUE(CxSkinButton::FocusNext(*dlg, nullptr, false));
    ASSERT_EQ(::GetFocus(), dlg->push.m_hWnd);
    ASSERT_TRUE(gamerun::Xdotool("key space"));
    EXPECT_TRUE(PumpUntil([] { return dlg->clicks[IDC_TEST_PUSH] == 1; }, 1000));
    ASSERT_TRUE(gamerun::Xdotool("key Return"));
    EXPECT_TRUE(PumpUntil([] { return dlg->clicks[IDC_TEST_PUSH] == 2; }, 1000));
    EXPECT_TRUE(dlg->IsWindowVisible()) << "Enter was the button's, not the dialog's";
    EXPECT_EQ(::GetCapture(), nullptr);

    ASSERT_TRUE(CxSkinButton::FocusNext(*dlg, dlg->radioA, false));
    ASSERT_EQ(::GetFocus(), dlg->check.m_hWnd);
    ASSERT_TRUE(gamerun::Xdotool("key Return"));
    EXPECT_TRUE(PumpUntil([] { return dlg->clicks[IDC_TEST_CHECK] == 1; }, 1000));
    EXPECT_EQ(dlg->check.GetCheck(), 1);
    ASSERT_TRUE(gamerun::Xdotool("key space"));
    EXPECT_TRUE(PumpUntil([] { return dlg->clicks[IDC_TEST_CHECK] == 2; }, 1000));
    EXPECT_EQ(dlg->check.GetCheck(), 0);
}

// The behaviour comes from the template's button type; the look is always owner-drawn.
TEST(SkinButtonKind, FollowsTheTemplateStyleBits) {
    struct Case {
        DWORD type;
        int kind;
    } cases[] = {
        {BS_PUSHBUTTON, 0},
        {BS_DEFPUSHBUTTON, 0},
        {BS_CHECKBOX, 0},
        {BS_AUTOCHECKBOX, BS_CHECKBOX},
        {BS_RADIOBUTTON, 0},
        {BS_3STATE, 0},
        {BS_AUTO3STATE, 0},
        {BS_AUTORADIOBUTTON, BS_RADIOBUTTON},
        {BS_OWNERDRAW, BS_CHECKBOX},
    };
    // A hidden parent that only hosts the buttons; destroying it destroys its child windows too.
    HWND parent = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        HWND hwnd = ::CreateWindowExA(0, "BUTTON", "", WS_CHILD | c.type, 0, 0, 20, 20, parent,
                                      nullptr, nullptr, nullptr);
        CxSkinButton button;
        ASSERT_TRUE(button.SubclassWindow(hwnd));
        EXPECT_EQ(button.ButtonKind(), c.kind);
        // Subclassing overwrites the type bits with BS_OWNERDRAW, so the original type cannot be
        // read from the style afterwards; ButtonKind() has to be settled before that.
        EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    }
    ::DestroyWindow(parent);
}

// Ends the test program when the call it guards does not return in time: an endless loop
// fails the run instead of hanging it.
class Watchdog {
  public:
    // The event is manual-reset and starts unsignalled. The thread starts at once, so the time
    // limit runs from construction.
    explicit Watchdog(DWORD ms)
        : m_done(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_ms(ms),
          m_thread(::CreateThread(nullptr, 0, &Watch, this, 0, nullptr)) {}
    // Signals first, then waits for the thread to end, because the thread reads the members
    // through its pointer to this object; only then may the handles be closed.
    ~Watchdog() {
        ::SetEvent(m_done);
        ::WaitForSingleObject(m_thread, INFINITE);
        ::CloseHandle(m_thread);
        ::CloseHandle(m_done);
    }
    // A copy would close the same handles twice, and the thread knows only the address of the
    // original.
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    static DWORD WINAPI Watch(void* self) {
        auto* watchdog = static_cast<Watchdog*>(self);
        // A timeout means the destructor has not signalled yet, so the guarded call is still
        // running. The stuck thread cannot be made to return, so the whole process ends with a
        // failing exit code.
        if (::WaitForSingleObject(watchdog->m_done, watchdog->m_ms) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "FAILED: the call did not return (endless loop)\n");
            std::fflush(stderr);
            ::ExitProcess(3);
        }
        return 0;
    }
    // Members are initialised in the order declared here, whatever the constructor's list says.
    // The thread must stay last, since it reads the event and the time limit as soon as it runs.
    HANDLE m_done;
    DWORD m_ms;
    HANDLE m_thread;
};

// The group walk skips disabled and hidden windows, the checked button itself among them: it
// must still end, and tell each window it meets once.
TEST(SkinButtonGroup, WalkEndsWithDisabledAndHiddenMembers) {
    struct Case {
        const char* what;
        int checked;            // index of the button that is checked
        int disabled;           // index of a disabled member, or -1
        int hidden;             // index of a hidden member, or -1
        std::vector<int> told;  // indexes of the members told, in any order
    } cases[] = {
        {"disabled button checked, a hidden member", 0, 0, 2, {1, 3}},
        {"hidden button checked, a disabled member", 2, 1, 2, {0, 3}},
        {"every member enabled and shown", 1, -1, -1, {0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND parent = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                        nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        CxSkinButton members[4];
        HWND handles[4];
        for (int i = 0; i < 4; ++i) {
            // WS_GROUP on the first button alone puts all four in one group, which runs until the
            // next window with that style.
            DWORD style = WS_CHILD | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0);
            if (i != c.hidden) style |= WS_VISIBLE;
            if (i == c.disabled) style |= WS_DISABLED;
            handles[i] = ::CreateWindowExA(0, "BUTTON", "", style, 10 + 40 * i, 10, 30, 20, parent,
                                           nullptr, nullptr, nullptr);
            ASSERT_TRUE(members[i].SubclassWindow(handles[i]));
        }
        // The next group begins here.
        ::CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_GROUP, 10, 50, 30, 20, parent,
                          nullptr, nullptr, nullptr);
        {
            // The inner block ends the watchdog as soon as SetCheck returns, so the checks that
            // follow do not count against its ten seconds.
            Watchdog watchdog(10000);
            members[c.checked].SetCheck(TRUE);
        }
        std::vector<int> told;
        MSG msg;
        // Takes only the uncheck messages, for any window of this thread, and does not dispatch
        // them. A member told twice is listed twice and fails the comparison.
        while (::PeekMessageA(&msg, nullptr, WM_SKINBUTTON_UNCHECK, WM_SKINBUTTON_UNCHECK,
                              PM_REMOVE)) {
            for (int i = 0; i < 4; ++i)
                if (msg.hwnd == handles[i]) told.push_back(i);
        }
        // The walk need not start at index 0, so the order of arrival is evened out before
        // comparing with the sorted list in the case.
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(members[c.checked].GetCheck(), 1);
        ::DestroyWindow(parent);
    }
}

// clang-format off
BEGIN_MESSAGE_TABLE(GroupMember, CWnd)
    On::Message(WM_SKINBUTTON_UNCHECK, &GroupMember::OnUncheck),
END_MESSAGE_TABLE()

BEGIN_MESSAGE_TABLE(ButtonDialog, CDialog)
    On::Clicked(IDC_TEST_PUSH, &ButtonDialog::Count<IDC_TEST_PUSH>),
    On::Clicked(IDC_TEST_CHECK, &ButtonDialog::Count<IDC_TEST_CHECK>),
    On::Clicked(IDC_TEST_RADIO_A, &ButtonDialog::Count<IDC_TEST_RADIO_A>),
    On::Clicked(IDC_TEST_DISABLED, &ButtonDialog::Count<IDC_TEST_DISABLED>),
END_MESSAGE_TABLE()
// clang-format on

}  // namespace
