// The window-class layer against real Win32: modal loops, the quit chain, message tables,
// subclassing of template controls, owner-draw reflection, centring, the pre-translation
// walk, the ends of windows and objects, and the ActiveX control container.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "GameRun.h"
#include "ImportHook.h"
#include "ScriptHost.h"
#include "StandInControl.h"
#include "res/resource.h"
#include "winlib/App.h"
#include "winlib/ControlSite.h"
#include "winlib/Controls.h"
#include "winlib/Dialog.h"
#include "winlib/ToolTip.h"

namespace {

// Runs a callback once the dialog's modal loop is running.
class ScriptedDialog : public CDialog {
  public:
    // The callback runs once, from the timer that OnInitDialog starts. An empty function is
    // allowed; the dialog then runs until something else ends it.
    explicit ScriptedDialog(std::function<void(ScriptedDialog&)> onRunning, CWnd* parent = nullptr)
        : CDialog(IDD_LOGIN, parent), m_onRunning(std::move(onRunning)) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Copied here because WM_CREATE comes before WM_INITDIALOG: m_createdSeen is true only if
        // the object was already receiving messages while its window was being created.
        m_createdSeen = m_sawCreate;
        SetTimerOnce();
        return TRUE;
    }
    // Counts the call and then lets the base class end the loop, so a test can tell an end through
    // this handler from one that bypassed it.
    void OnCancel() override {
        ++m_cancels;
        CDialog::OnCancel();
    }
    void OnOK() override {
        ++m_oks;
        CDialog::OnOK();
    }

    bool m_sawCreate = false;
    bool m_createdSeen = false;
    int m_cancels = 0;
    int m_oks = 0;

    DECLARE_MESSAGE_TABLE()

  private:
    // Late enough that the queue has run empty once, as it does long before any user input.
    void SetTimerOnce() { ::SetTimer(m_hWnd, 1, 250, nullptr); }
    // The timer is stopped before the callback runs. The callback may run a nested modal loop, in
    // which a live timer would start it again, or it may destroy the window whose handle is needed
    // here.
    void OnTimer(UINT_PTR id) {
        ::KillTimer(m_hWnd, id);
        if (m_onRunning) m_onRunning(*this);
    }
    // The result of the default processing is passed back unchanged, since a WM_CREATE answer of
    // -1 would make the system give up the window.
    int OnCreate(LPCREATESTRUCTA) {
        m_sawCreate = true;
        return static_cast<int>(Default());
    }
    std::function<void(ScriptedDialog&)> m_onRunning;
};

// CDialog is named as the base table, so messages without an entry here still find the dialog's
// own handlers.
BEGIN_MESSAGE_TABLE(ScriptedDialog, CDialog)
    On::Timer(&ScriptedDialog::OnTimer), On::Create(&ScriptedDialog::OnCreate),
END_MESSAGE_TABLE()

bool QuitIsQueued() {
    MSG msg;
    // PM_REMOVE takes the request out of the queue as well as reporting it. A second call answers
    // false unless another was posted, and a request left behind would end the next modal loop on
    // this thread.
    return ::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

TEST(ModalLoop, EndsWithTheResultAndDestroysTheWindow) {
    HWND seen = nullptr;
    bool visible = false;
    ScriptedDialog dialog([&](ScriptedDialog& d) {
        // The handle is copied while the window lives, because the object's m_hWnd is null once
        // DoModal has returned.
        seen = d.m_hWnd;
        visible = d.IsWindowVisible() != FALSE;
        // The 42 given here comes back as the result of DoModal, which returns only after the
        // window is destroyed.
        d.EndDialog(42);
    });
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_TRUE(visible) << "the loop shows the dialog once the queue runs empty";
    EXPECT_TRUE(dialog.m_createdSeen) << "WM_CREATE reaches the dialog object";
    EXPECT_FALSE(::IsWindow(seen));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_FALSE(QuitIsQueued());
}

TEST(ModalLoop, KeysReachOkAndCancelThroughTheDialogManager) {
    // Posted rather than sent, so that the key passes through the modal loop, where dialog
    // navigation turns Escape into the cancel command. A sent message would go straight to the
    // window procedure.
    ScriptedDialog escape([](ScriptedDialog& d) { d.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(escape.DoModal(), IDCANCEL);
    EXPECT_EQ(escape.m_cancels, 1);

    ScriptedDialog close([](ScriptedDialog& d) { d.PostMessage(WM_CLOSE); });
    EXPECT_EQ(close.DoModal(), IDCANCEL);

    // Posts the OK command itself, the same WM_COMMAND that dialog navigation makes of Enter, with
    // 0 in place of a control handle.
    ScriptedDialog enter(
        [](ScriptedDialog& d) { d.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    EXPECT_EQ(enter.DoModal(), IDOK);
    EXPECT_EQ(enter.m_oks, 1);
}

// The request with code 7 is posted inside the inner loop. That loop ends with -1 and hands the
// request on, the outer loop then ends with -1 too, and the request is still in the queue
// afterwards for whoever runs outside both.
TEST(ModalLoop, AQuitRequestEndsEveryNestedLoopInTurn) {
    INT_PTR inner = 0;
    ScriptedDialog outer([&](ScriptedDialog& o) {
        ScriptedDialog nested(
            [&](ScriptedDialog&) {
                EXPECT_FALSE(o.IsWindowEnabled()) << "a modal dialog disables its owner";
                ::PostQuitMessage(7);
            },
            &o);
        inner = nested.DoModal();
        // The owner must be usable again as soon as the nested DoModal returns, even though the
        // pending request is about to end its own loop as well.
        EXPECT_TRUE(o.IsWindowEnabled());
    });
    EXPECT_EQ(outer.DoModal(), -1);
    EXPECT_EQ(inner, -1);
    MSG msg;
    // Read here rather than through QuitIsQueued because the exit code in wParam is needed;
    // removing it also keeps it from the next test.
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u) << "the request is passed on unchanged";
}

// The window is destroyed without EndDialog, so no result was set and DoModal answers -1. Since
// the application names it as its main window, its end also clears m_pMainWnd and posts the quit
// request.
TEST(ModalLoop, DestroyingTheMainWindowPostsTheQuitRequest) {
    CWinApp app;
    ScriptedDialog mainWindow([](ScriptedDialog& d) { d.DestroyWindow(); });
    app.m_pMainWnd = &mainWindow;
    EXPECT_EQ(mainWindow.DoModal(), -1);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_TRUE(QuitIsQueued());
}

TEST(ModalLoop, EndDialogDuringInitialisationNeverShowsTheDialog) {
    class EndsAtOnce : public CDialog {
      public:
        EndsAtOnce() : CDialog(IDD_LOGIN) {}
        BOOL OnInitDialog() override {
            // Called before the modal loop has begun; the result 5 must survive until DoModal
            // returns it.
            EndDialog(5);
            return TRUE;
        }
    } dialog;
    EXPECT_EQ(dialog.DoModal(), 5);
}

// A template control attached to a member object draws itself through the reflected
// owner-draw message.
class DrawnButton : public CButton {
  public:
    // Reached when the parent dialog hands WM_DRAWITEM back to the control's object. The count
    // shows that this happened, and the fill gives the button defined contents.
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        ++m_draws;
        ::FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    int m_draws = 0;
};

class ControlsDialog : public CDialog {
  public:
    ControlsDialog() : CDialog(IDD_LOGIN) {}
    void DoDataExchange(CDataExchange* dx) override {
        // Ties the button made from the template to m_button by subclassing it, so its messages go
        // through the object from then on.
        DDX_Control(dx, IDC_LOGIN_CLOSE, m_button);
        ++m_exchanges;
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Has to follow CDialog::OnInitDialog, because m_button has no window until the data
        // exchange has attached it. The owner-draw style is what makes the system ask for
        // WM_DRAWITEM.
        m_button.SetButtonStyle(BS_OWNERDRAW, FALSE);
        ::SetTimer(m_hWnd, 1, 30, nullptr);
        return TRUE;
    }
    // The timer keeps firing every 30 ms until the dialog is visible and is stopped on that tick,
    // so the checks and the click happen once.
    void OnTimer(UINT_PTR id) {
        // A hidden window paints nothing: on a busy machine the timer can come before the
        // modal loop has shown the dialog.
        if (!::IsWindowVisible(m_hWnd)) return;
        ::KillTimer(m_hWnd, id);
        // Looks the object up by window handle; getting m_button back shows that the handle map
        // holds the member itself and not some other wrapper.
        m_attached = CWnd::FromHandlePermanent(GetDlgItem(IDC_LOGIN_CLOSE)) == &m_button;
        m_button.Invalidate();
        // Forces the paint to happen now. Otherwise the click that follows could end the dialog
        // before the button had drawn itself once.
        m_button.UpdateWindow();
        // A click of the subclassed button reaches the dialog's table.
        m_button.SendMessage(BM_CLICK);
    }
    void OnCloseClicked() {
        ++m_clicks;
        // Ends the loop with IDOK, so a click that never reached this table would leave the dialog
        // running.
        EndDialog(IDOK);
    }
    DrawnButton m_button;
    int m_exchanges = 0;
    int m_clicks = 0;
    bool m_attached = false;
    DECLARE_MESSAGE_TABLE()
};

BEGIN_MESSAGE_TABLE(ControlsDialog, CDialog)
    On::Timer(&ControlsDialog::OnTimer),
        On::Clicked(IDC_LOGIN_CLOSE, &ControlsDialog::OnCloseClicked),
END_MESSAGE_TABLE()

TEST(Controls, SubclassedTemplateControlsDrawThemselvesAndReportClicks) {
    ControlsDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_exchanges, 1);
    EXPECT_TRUE(dialog.m_attached);
    // At least one, not exactly one: showing the dialog may already have painted the button before
    // the forced paint.
    EXPECT_GE(dialog.m_button.m_draws, 1);
    EXPECT_EQ(dialog.m_clicks, 1);
    EXPECT_EQ(dialog.m_button.m_hWnd, nullptr) << "detached when the dialog went away";
}

// A dialog left where its template put it is centred on the work area; one that its
// initialisation moved stays where it was put.
class PlacedDialog : public CDialog {
  public:
    explicit PlacedDialog(bool move) : CDialog(IDD_GAME), m_move(move) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Moved after the base initialisation and before the loop shows the dialog, which is when
        // the choice between centring and leaving it alone is made.
        if (m_move) MoveWindow(10, 20, 300, 200);
        ::SetTimer(m_hWnd, 1, 10, nullptr);
        return TRUE;
    }
    void OnTimer(UINT_PTR id) {
        ::KillTimer(m_hWnd, id);
        // Measured from the timer, when the loop is running and the position is settled, and
        // before EndDialog, since the window is gone once DoModal returns.
        m_rect = GetWindowRect();
        EndDialog(IDOK);
    }
    bool m_move;
    RECT m_rect{};
    DECLARE_MESSAGE_TABLE()
};

BEGIN_MESSAGE_TABLE(PlacedDialog, CDialog)
    On::Timer(&PlacedDialog::OnTimer),
END_MESSAGE_TABLE()

TEST(Centring, OnlyDialogsThatWereNotMoved) {
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    PlacedDialog centred(false);
    centred.DoModal();
    int width = centred.m_rect.right - centred.m_rect.left;
    int height = centred.m_rect.bottom - centred.m_rect.top;
    // The two halves are rounded separately, as the expected position requires. With a work area
    // from 0 to 1920 and a width of 301 the left edge is 960 - 150 = 810, whereas (1920 - 301) / 2
    // would give 809.
    EXPECT_EQ(centred.m_rect.left, (work.left + work.right) / 2 - width / 2);
    EXPECT_EQ(centred.m_rect.top, (work.top + work.bottom) / 2 - height / 2);

    PlacedDialog moved(true);
    moved.DoModal();
    EXPECT_EQ(moved.m_rect.left, 10);
    EXPECT_EQ(moved.m_rect.top, 20);
}

TEST(String, FindsAndCutsLikeTheProgramExpects) {
    // Positions count from 0: the last slash is at 16 and the '#' at 21. Left(16) therefore stops
    // just before that slash, and Mid(22) starts just after the '#'.
    CString url = "http://host/path/page#frag";
    EXPECT_EQ(url.Find('#'), 21);
    EXPECT_EQ(url.ReverseFind('/'), 16);
    EXPECT_STREQ(url.Left(16), "http://host/path");
    EXPECT_STREQ(url.Mid(22), "frag");
    // A start beyond the 26 characters gives an empty string instead of an error.
    EXPECT_STREQ(url.Mid(99), "");
    EXPECT_EQ(url.Find("zzz"), -1);
    CString formatted;
    formatted.Format("%s|%d", "a", 12);
    EXPECT_STREQ(formatted, "a|12");
}

// --- The library's errors (winlib/LibraryErrors.cpp) ---------------------------------------

// A broken precondition in a string or container is a fault, never out of memory: the handlers
// at the system's boundaries drop a message only for std::bad_alloc. It keeps the library's words.
TEST(LibraryErrors, ABrokenPreconditionIsAnExceptionWithTheLibrarysWords) {
    struct Case {
        const char* name;
        std::function<void()> run;
        // A part of the expected message, not all of it; the texts are those of libstdc++, so
        // another standard library would need other words.
        const char* words;
    };
    // The pointer itself is volatile, so the compiler has to read it at run time and cannot treat
    // the construction from null as known in advance.
    const char* volatile none = nullptr;
    const Case cases[] = {
        {"index past the end", [] { (void)std::string("abc").at(3); },
         "basic_string::at: __n (which is 3) >= this->size() (which is 3)"},
        {"start past the end", [] { (void)std::string("abc").substr(4); },
         "basic_string::substr: __pos (which is 4) > this->size() (which is 3)"},
        {"text longer than the most",
         [] {
             std::string text;
             // One more than max_size is refused by the length check before any storage is asked
             // for, which makes it a length error and not a failed allocation.
             text.reserve(text.max_size() + 1);
         },
         "basic_string"},
        {"list longer than the most",
         [] {
             std::vector<int> list;
             list.reserve(list.max_size() + 1);
         },
         "vector::reserve"},
        {"text from no pointer", [&] { std::string text(none); }, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays false if the case throws nothing, which the check after the handlers reports. Both
        // handlers set it, so a wrong exception type is reported once and not twice.
        bool caught = false;
        try {
            // std::bad_alloc derives from std::exception, so its handler must stand first; in the
            // other order an out-of-memory error would be judged by its text alone.
            c.run();
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "taken for out of memory";
            caught = true;
        } catch (const std::exception& e) {
            EXPECT_NE(nullptr, std::strstr(e.what(), c.words)) << e.what();
            caught = true;
        }
        EXPECT_TRUE(caught);
    }
}

// Storage for more elements than memory can address is out of memory, as the library has it.
TEST(LibraryErrors, AnArrayBeyondTheAddressSpaceIsOutOfMemory) {
    // With 8-byte elements the first count overflows size_t when turned into bytes. The second
    // gives exactly half the range, on 32 bits 0x10000000 * 8 = 0x80000000, which fits size_t but
    // is over the largest ptrdiff_t. Volatile keeps the compiler from judging the sizes itself.
    volatile size_t tooMany[] = {SIZE_MAX / 4, SIZE_MAX / 16 + 1};
    for (size_t count : tooMany) {
        SCOPED_TRACE(count);
        bool outOfMemory = false;
        try {
            (void)std::allocator<long long>().allocate(count);
        } catch (const std::bad_alloc&) {
            // Also reached for std::bad_array_new_length, which derives from std::bad_alloc, so
            // either way of refusing the count passes.
            outOfMemory = true;
        }
        EXPECT_TRUE(outOfMemory);
    }
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    // The LPARAM carries the address of the caller's int. Returning TRUE keeps the enumeration
    // going; FALSE would stop it at the first window.
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Every top-level window of this thread, with or without an object.
int ThreadWindows() {
    int count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

const char* PlainClass() {
    // Gives the name of a window class with no special styles, for tests that need a bare window.
    return CWnd::RegisterWndClass(0);
}

RECT SmallRect() {
    // Left, top, right and bottom: a window of 200 by 100 at (20, 20).
    return RECT{20, 20, 220, 120};
}

// --- The pre-translation walk -------------------------------------------------------------

class CountingDialog : public CDialog {
  public:
    CountingDialog() : CDialog(IDD_LOGIN) {}
    ~CountingDialog() override {
        // The window is destroyed here, while the object is still a CountingDialog, since these
        // dialogs are created without a modal loop that would end them. The handle is null if
        // creation failed or the window has already gone.
        if (m_hWnd) DestroyWindow();
    }
    BOOL PreTranslateMessage(MSG*) override {
        ++m_asked;
        // FALSE means the message was not used up, so the walk would go on to the next window if
        // its own rule did not stop it.
        return FALSE;
    }
    int m_asked = 0;
};

// A popup's GetParent names its owner; the owner is never asked about the popup's input.
TEST(PreTranslateWalk, EndsWithTheFirstWindowThatIsNotAChild) {
    CountingDialog owner;
    ASSERT_TRUE(owner.Create(IDD_LOGIN));
    // Declared after its owner and so destroyed before it.
    CountingDialog popup;
    ASSERT_TRUE(popup.Create(IDD_LOGIN, &owner));
    ASSERT_EQ(::GetParent(popup), owner.m_hWnd) << "a popup's GetParent is its owner";
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&owner));

    // Aimed at a button inside the popup. The walk starts at that child and climbs to the popup,
    // which is asked once; as the popup is not a child window, the walk stops there.
    MSG inPopup{popup.GetDlgItem(IDC_LOGIN_CLOSE), WM_KEYDOWN, VK_SPACE, 0, 0, {}};
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(&inPopup));
    EXPECT_EQ(popup.m_asked, 1);
    EXPECT_EQ(owner.m_asked, 0) << "input of an owned popup";

    // The tool tip is itself an owned popup, so the walk ends at its first step and the owner's
    // count stays 0.
    MSG onTip{tip.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2), 0, {}};
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(&onTip));
    EXPECT_EQ(owner.m_asked, 0) << "input of the owner's tool tip";

    MSG inOwner{owner.GetDlgItem(IDC_LOGIN_CLOSE), WM_KEYDOWN, VK_SPACE, 0, 0, {}};
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(&inOwner));
    EXPECT_EQ(owner.m_asked, 1) << "input of the owner's own child";
    tip.DestroyWindow();
}

// --- WM_COMMAND sources -------------------------------------------------------------------

class CommandWindow : public CWnd {
  public:
    // Each handler appends its word, so a command that ran two handlers would show both, as in
    // "clicked menu ", and one that ran none leaves it empty.
    std::string m_heard;
    void OnClicked() { m_heard += "clicked "; }
    void OnCodeOne() { m_heard += "code-one "; }
    void OnMenu() { m_heard += "menu "; }
    void OnAccelerator() { m_heard += "accelerator "; }
    DECLARE_MESSAGE_TABLE()
};

// clang-format off
BEGIN_MESSAGE_TABLE(CommandWindow, CWnd)
    On::Clicked(100, &CommandWindow::OnClicked),
    On::Command(100, 1, &CommandWindow::OnCodeOne),
    On::MenuCommand(100, &CommandWindow::OnMenu),
    On::AcceleratorCommand(100, &CommandWindow::OnAccelerator),
END_MESSAGE_TABLE()
// clang-format on

TEST(MessageTable, CommandsOfControlsMenusAndAcceleratorsAreToldApart) {
    CommandWindow window;
    ASSERT_TRUE(window.CreateEx(0, PlainClass(), "", WS_POPUP, SmallRect(), nullptr, 0));
    // WM_COMMAND from a control carries a window handle in lParam, from a menu or accelerator 0.
    // Here a non-zero handle is all that is needed, so the window's own serves.
    const LPARAM control = reinterpret_cast<LPARAM>(window.m_hWnd);
    // The same id and code mean different things by source. Id 100 with code 0 is a click from a
    // control but a menu choice without one; code 1 is an ordinary notification from a control but
    // an accelerator without one. Unlisted codes and ids run nothing.
    struct Case {
        WORD id;
        WORD code;
        LPARAM from;
        const char* heard;
    } cases[] = {
        {100, BN_CLICKED, control, "clicked "},
        {100, 0, 0, "menu "},
        {100, 1, 0, "accelerator "},
        {100, 1, control, "code-one "},
        {100, 5, 0, ""},
        {100, 5, control, ""},
        {101, 0, control, ""},
        {101, 1, 0, ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, as the handlers only append.
        window.m_heard.clear();
        window.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, c.code), c.from);
        EXPECT_EQ(window.m_heard, c.heard)
            << "id " << c.id << ", code " << c.code << (c.from ? ", from a control" : "");
    }
    window.DestroyWindow();
}

// --- Subclassing --------------------------------------------------------------------------

WNDPROC g_below = nullptr;
int g_overCalls = 0;
// Stands over another window procedure and passes every message down to g_below. There is one
// g_below for all windows, so it can cover a single window at a time.
LRESULT CALLBACK OverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ++g_overCalls;
    return ::CallWindowProcA(g_below, hwnd, message, wParam, lParam);
}

std::string TextOf(HWND hwnd) {
    // Longer texts are cut to 63 characters, leaving room for the closing zero.
    char text[64] = "";
    ::GetWindowTextA(hwnd, text, sizeof(text));
    return text;
}

TEST(Subclassing, OnlyTheProcedureOnTopLeavesTheChain) {
    HWND edit = ::CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(edit);
    // The field's original procedure, kept to show at the end that unsubclassing puts back exactly
    // this one.
    const LONG_PTR own = ::GetWindowLongPtrA(edit, GWLP_WNDPROC);
    CWnd object;
    ASSERT_TRUE(object.SubclassWindow(edit));
    // SetWindowLongPtrA returns the procedure it replaces, here the one the object installed. The
    // chain is now OverProc, the object's procedure, the field's own.
    g_below = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OverProc)));

    // Leaving now would mean writing the field's own procedure over OverProc and cutting it off.
    // The call refuses with null instead and changes nothing: OverProc stays on top and the object
    // stays attached.
    EXPECT_EQ(object.UnsubclassWindow(), nullptr) << "another procedure sits over ours";
    EXPECT_EQ(::GetWindowLongPtrA(edit, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&OverProc));
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), &object);
    g_overCalls = 0;
    ::SetWindowTextA(edit, "chain");
    EXPECT_GT(g_overCalls, 0);
    EXPECT_EQ(TextOf(edit), "chain") << "the field's own procedure still answers";

    // Once the other one has left, ours can.
    ::SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_below));
    // With the object's procedure on top again the call succeeds and returns the released handle.
    // The window itself lives on and has to be destroyed separately.
    EXPECT_EQ(object.UnsubclassWindow(), edit);
    EXPECT_EQ(::GetWindowLongPtrA(edit, GWLP_WNDPROC), own);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
    EXPECT_EQ(object.m_hWnd, nullptr);
    ::DestroyWindow(edit);
}

// --- Ends of windows and objects ----------------------------------------------------------

TEST(Destruction, AnObjectEndingBeforeItsWindowTakesTheWindowAlong) {
    // The application object must exist for a main window to be named; the quit request checked
    // below depends on it.
    CWinApp app;
    auto* first = new CWnd;
    ASSERT_TRUE(first->CreateEx(0, PlainClass(), "", WS_POPUP, SmallRect(), nullptr, 0));
    // Copied because the object, and its m_hWnd with it, is gone when the window is checked.
    const HWND window = first->m_hWnd;
    app.m_pMainWnd = first;
    delete first;
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(app.m_pMainWnd, nullptr) << "no reference to an object that is gone";
    EXPECT_TRUE(QuitIsQueued()) << "the main window's end is the application's end";

    // Also when another procedure sits over the object's: the window goes, through the chain.
    auto* second = new CWnd;
    ASSERT_TRUE(second->CreateEx(0, PlainClass(), "", WS_POPUP, SmallRect(), nullptr, 0));
    const HWND covered = second->m_hWnd;
    g_below = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(covered, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OverProc)));
    g_overCalls = 0;
    // Destroying the window sends it messages, which enter at OverProc. The count above 0 shows
    // the covering procedure was left in place and not skipped.
    delete second;
    EXPECT_FALSE(::IsWindow(covered));
    EXPECT_GT(g_overCalls, 0);
}

HHOOK WINAPI RefusedHook(int, HOOKPROC, HINSTANCE, DWORD) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    // A null hook handle is how SetWindowsHookExA reports failure, with the reason in the last
    // error.
    return nullptr;
}

// Without the creation hook a new window could not reach its object: none is made.
TEST(Creation, NoWindowIsMadeThatItsObjectCouldNotHave) {
    CWnd warmUp;  // the thread's first windows bring system windows of their own
    ASSERT_TRUE(warmUp.CreateEx(0, PlainClass(), "", WS_POPUP, SmallRect(), nullptr, 0));
    warmUp.DestroyWindow();
    // Counted after the warm-up window has gone, so any system windows it brought are already
    // included and a later difference can only come from the refused creations.
    const int before = ThreadWindows();
    // The class name is fetched before the hook function is replaced, leaving the creation hook as
    // the step that fails.
    const char* plain = PlainClass();
    {
        // The replacement lives only in this block; the window created after it needs the real
        // function back.
        testhook::ImportHook<decltype(&::SetWindowsHookExA)> refuse(
            "user32.dll", "SetWindowsHookExA", &RefusedHook);
        ASSERT_TRUE(refuse.Installed());
        CWnd window;
        EXPECT_FALSE(window.CreateEx(0, plain, "", WS_POPUP, SmallRect(), nullptr, 0));
        EXPECT_EQ(window.m_hWnd, nullptr);
        CDialog dialog(IDD_LOGIN);
        EXPECT_FALSE(dialog.Create());
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        // A null m_hWnd alone would not show a window left behind without an object; the unchanged
        // thread count does.
        EXPECT_EQ(ThreadWindows(), before);
    }
    CWnd window;
    EXPECT_TRUE(window.CreateEx(0, plain, "", WS_POPUP, SmallRect(), nullptr, 0));
    window.DestroyWindow();
}

using DefWindowProcFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
// Must be set before the window gets its next message, since WatchedDefWindowProc forwards through
// it without a check.
DefWindowProcFn g_realDefWindowProc = nullptr;
int g_defaultsWithoutWindow = 0;
LRESULT WINAPI WatchedDefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) ++g_defaultsWithoutWindow;
    return g_realDefWindowProc(hwnd, message, wParam, lParam);
}

class ClosingWindow : public CWnd {
  public:
    void OnClose() {
        DestroyWindow();
        // By now DestroyWindow has cleared m_hWnd, though the WM_CLOSE handler is still running.
        // Default must notice that and answer 0 without calling the system with a null handle.
        m_afterwards = Default();
    }
    // Starts at -1 so that the expected 0 can only come from the handler having run to its end.
    LRESULT m_afterwards = -1;
    DECLARE_MESSAGE_TABLE()
};

// clang-format off
BEGIN_MESSAGE_TABLE(ClosingWindow, CWnd)
    On::Close(&ClosingWindow::OnClose),
END_MESSAGE_TABLE()
// clang-format on

TEST(Default, OnceTheWindowIsGoneThereIsNoDefaultProcessing) {
    ClosingWindow window;
    ASSERT_TRUE(window.CreateEx(0, PlainClass(), "", WS_POPUP, SmallRect(), nullptr, 0));
    testhook::ImportHook<DefWindowProcFn> watch("user32.dll", "DefWindowProcA",
                                                &WatchedDefWindowProc);
    ASSERT_TRUE(watch.Installed());
    g_realDefWindowProc = watch.Original();
    g_defaultsWithoutWindow = 0;
    // Sent, not posted, so OnClose has finished when the checks below run.
    window.SendMessage(WM_CLOSE);
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_EQ(window.m_afterwards, 0);
    EXPECT_EQ(g_defaultsWithoutWindow, 0) << "default processing asked for no window";
}

// Throws out of memory from one message; the window must carry on.
class StarvedWindow : public CWnd {
  public:
    void OnPaint() {
        ::ValidateRect(m_hWnd, nullptr);
        // Counted before the throw, so the second count proves that the window still dispatches to
        // its handler after the first failure. The window is validated earlier still, or the
        // system would keep asking for the same paint.
        ++m_paints;
        throw std::bad_alloc();
    }
    int m_paints = 0;
    DECLARE_MESSAGE_TABLE()
};

// clang-format off
BEGIN_MESSAGE_TABLE(StarvedWindow, CWnd)
    On::Paint(&StarvedWindow::OnPaint),
END_MESSAGE_TABLE()
// clang-format on

TEST(WindowProcedure, OutOfMemoryInAHandlerNeverLeavesThroughTheSystem) {
    StarvedWindow window;
    ASSERT_TRUE(window.CreateEx(0, PlainClass(), "", WS_POPUP, SmallRect(), nullptr, 0));
    // The exception stops in the window procedure and the sender simply gets 0. It must not unwind
    // through the system code between SendMessage and the handler.
    EXPECT_EQ(window.SendMessage(WM_PAINT), 0);
    EXPECT_EQ(window.SendMessage(WM_PAINT), 0);
    EXPECT_EQ(window.m_paints, 2);
    EXPECT_TRUE(window.DestroyWindow());
}

// --- Modal loops and their owner ----------------------------------------------------------

// Notes whether its owner was enabled when it was first hidden.
class HideWatchingDialog : public ScriptedDialog {
  public:
    using ScriptedDialog::ScriptedDialog;
    bool m_hidden = false;
    bool m_ownerEnabledWhenHidden = false;
    DECLARE_MESSAGE_TABLE()

  private:
    // WM_WINDOWPOSCHANGING arrives before the change is made, so the dialog still counts as
    // visible here and the owner's state is the one at the moment of hiding.
    LRESULT OnWindowPosChanging(WPARAM, LPARAM lParam) {
        const auto* change = reinterpret_cast<const WINDOWPOS*>(lParam);
        // A hide request for a window that is not visible hides nothing and is passed over;
        // m_hidden keeps a later hide from overwriting the first reading.
        if ((change->flags & SWP_HIDEWINDOW) && IsWindowVisible() && !m_hidden) {
            m_hidden = true;
            m_ownerEnabledWhenHidden = ::IsWindowEnabled(::GetWindow(m_hWnd, GW_OWNER)) != FALSE;
        }
        // Default processing still gets the message, so watching does not alter the position
        // change.
        return Default();
    }
};

// clang-format off
BEGIN_MESSAGE_TABLE(HideWatchingDialog, ScriptedDialog)
    On::Message(WM_WINDOWPOSCHANGING, &HideWatchingDialog::OnWindowPosChanging),
END_MESSAGE_TABLE()
// clang-format on

struct LoopEnding {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(CDialog&)> end;
};
// Found by GoogleTest through the argument's type, so a failing case is printed by name instead of
// as raw bytes.
void PrintTo(const LoopEnding& ending, std::ostream* out) {
    *out << ending.name;
}

class ModalOwner : public ::testing::TestWithParam<LoopEnding> {};

// The owner is enabled before the dialog is hidden: hiding the active window while the owner
// is still disabled sends activation to another application.
TEST_P(ModalOwner, IsEnabledBeforeTheDialogIsHidden) {
    bool hidden = false;
    bool ownerEnabled = false;
    ScriptedDialog owner([&](ScriptedDialog& o) {
        // The parameter's action runs as the nested dialog's callback, so each ending is tried
        // from inside a running loop whose owner is disabled.
        HideWatchingDialog modal([&](ScriptedDialog& d) { GetParam().end(d); }, &o);
        modal.DoModal();
        // Copied out because the nested dialog object ends with this callback, before the checks
        // at the end of the test.
        hidden = modal.m_hidden;
        ownerEnabled = modal.m_ownerEnabledWhenHidden;
        EXPECT_TRUE(o.IsWindowEnabled());
        o.EndDialog(IDOK);
    });
    owner.DoModal();
    // The quit case leaves its request in the queue after both loops have passed it on. It is
    // removed here so that it does not end the loops of the next test.
    QuitIsQueued();
    EXPECT_TRUE(hidden) << "the dialog was shown and hidden";
    EXPECT_TRUE(ownerEnabled);
}

// Covers the regular end, the object's own destruction, destruction by the system call without
// going through the object, and a quit request. Each must enable the owner first.
INSTANTIATE_TEST_SUITE_P(
    EveryEnding, ModalOwner,
    ::testing::Values(LoopEnding{"EndDialog", [](CDialog& d) { d.EndDialog(IDOK); }},
                      LoopEnding{"DestroyWindow", [](CDialog& d) { d.DestroyWindow(); }},
                      LoopEnding{"SystemDestroyWindow", [](CDialog& d) { ::DestroyWindow(d); }},
                      LoopEnding{"QuitRequest", [](CDialog&) { ::PostQuitMessage(0); }}),
    [](const ::testing::TestParamInfo<LoopEnding>& info) { return std::string(info.param.name); });

// --- The ActiveX control container --------------------------------------------------------

class ControlContainer : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(registration.Ok()); }

    // Declared before the registration, so it is set up first and taken down last.
    TestComApartment com;
    standin::Registration registration;
};

// The site answers what a control asks for, and its frame is the window around the
// container; the site stays connected until the control has been deactivated.
TEST_F(ControlContainer, SiteAnswersTheControlUntilItIsDeactivated) {
    CountingDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_LOGIN));
    CWnd container;
    ASSERT_TRUE(container.CreateEx(0, PlainClass(), "", WS_CHILD | WS_VISIBLE, SmallRect(),
                                   dialog.m_hWnd, 1));
    COleControlWnd control;
    ASSERT_TRUE(control.CreateControl(standin::kControlClsid, "page", WS_VISIBLE,
                                      RECT{0, 0, 100, 60}, &container, 0xE900));
    standin::Control* page = standin::Control::Last();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(control.m_hWnd, page->window);

    EXPECT_EQ(page->controlSite, S_OK) << "IOleControlSite";
    EXPECT_EQ(page->ambientDispatch, S_OK) << "ambient properties";
    struct Expected {
        DISPID id;
        HRESULT hr;
        VARTYPE type;
        LONG value;
    } expected[] = {
        {DISPID_AMBIENT_USERMODE, S_OK, VT_BOOL, VARIANT_TRUE},
        {DISPID_AMBIENT_UIDEAD, S_OK, VT_BOOL, VARIANT_FALSE},
        {DISPID_AMBIENT_MESSAGEREFLECT, S_OK, VT_BOOL, VARIANT_FALSE},
        {-5512, DISP_E_MEMBERNOTFOUND, VT_EMPTY, 0},  // download control: the control decides
    };
    // Stops the test when the counts differ, so the loop cannot read past the end of the expected
    // list.
    ASSERT_EQ(page->ambients.size(), std::size(expected));
    for (size_t i = 0; i < page->ambients.size(); ++i) {
        EXPECT_EQ(page->ambients[i].hr, expected[i].hr) << "ambient " << expected[i].id;
        EXPECT_EQ(page->ambients[i].type, expected[i].type) << "ambient " << expected[i].id;
        EXPECT_EQ(page->ambients[i].value, expected[i].value) << "ambient " << expected[i].id;
    }

    EXPECT_EQ(page->siteWindow, container.m_hWnd) << "the site's window holds the control";
    EXPECT_EQ(page->frameInfoWindow, dialog.m_hWnd);
    EXPECT_EQ(page->frameWindow, dialog.m_hWnd) << "the frame names the window its context does";

    page->AddRef();
    control.DestroyWindow();
    EXPECT_TRUE(page->deactivated);
    // The site must still answer while the control is being deactivated; disconnecting it earlier
    // would make this call fail.
    EXPECT_EQ(page->windowDuringDeactivation, S_OK);
    EXPECT_EQ(page->siteWindowDuringDeactivation, container.m_hWnd);
    EXPECT_EQ(page->onInPlaceDeactivate, S_OK);
    // Given back before the live count is read, or the test's own reference would keep that count
    // at 1.
    page->Release();
    EXPECT_EQ(standin::Control::Live(), 0) << "nothing holds the control once it has ended";
    container.DestroyWindow();
}

// Keys aimed at the control reach its active object before the dialog's navigation; what it
// takes goes no further. Keys aimed elsewhere in the dialog never reach it.
TEST_F(ControlContainer, KeysReachTheControlBeforeTheDialog) {
    using standin::Key;
    using standin::Keys;
    // These live outside the callback because the checks after DoModal still need them.
    COleControlWnd control;
    std::unique_ptr<standin::Field> field;
    standin::ActiveObject* active = nullptr;
    std::vector<Key> expectedOffers;
    bool focusStayed = false;
    bool tabWentToTheDialog = false;

    // The lParam is built as the keyboard would: repeat count 1, and for a key release also bits
    // 30 and 31, which say that the key was down and is now going up.
    auto post = [](HWND to, UINT message, WPARAM key) {
        ::PostMessageA(to, message, key, message == WM_KEYUP ? 0xC0000001 : 1);
        // The message was only posted, so it has to be handled before the next key is pressed or
        // the focus is read.
        gamerun::Settle(40);
    };
    ScriptedDialog dialog([&](ScriptedDialog& d) {
        ASSERT_TRUE(control.CreateControl(standin::kControlClsid, "page", WS_VISIBLE,
                                          RECT{10, 10, 210, 110}, &d, 0xE900));
        active = standin::Control::Last()->active;
        ASSERT_NE(active, nullptr);
        field = std::make_unique<standin::Field>(control.m_hWnd);
        ASSERT_TRUE(field->Handle());
        ::SetFocus(field->Handle());

        // Tab, Shift+Tab, Enter and the text shortcuts, taken by the page.
        const std::vector<Key> taken =
            Keys(WM_KEYDOWN, {VK_TAB, VK_RETURN, 'C', 'V', 'X', 'A', 'Z'});
        // Only the key-down messages are taken. The key-ups, Shift and Ctrl are offered as well
        // but go on to the field.
        active->Take(taken);
        const std::vector<Key> pressed = {
            {WM_KEYDOWN, VK_TAB},    {WM_KEYUP, VK_TAB},    {WM_KEYDOWN, VK_SHIFT},
            {WM_KEYDOWN, VK_TAB},    {WM_KEYUP, VK_TAB},    {WM_KEYUP, VK_SHIFT},
            {WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_RETURN}, {WM_KEYDOWN, VK_CONTROL},
            {WM_KEYDOWN, 'C'},       {WM_KEYDOWN, 'V'},     {WM_KEYDOWN, 'X'},
            {WM_KEYDOWN, 'A'},       {WM_KEYDOWN, 'Z'},     {WM_KEYUP, VK_CONTROL},
        };
        for (const Key& k : pressed) post(field->Handle(), k.message, k.key);
        // All 15 messages count as offers, whether taken or not, since the active object is asked
        // before anything else happens to them.
        expectedOffers = pressed;
        focusStayed = ::GetFocus() == field->Handle();
        for (const Key& k : taken)
            EXPECT_FALSE(field->Received(k.message, k.key)) << "taken key " << k.key;
        EXPECT_TRUE(field->Received(WM_KEYUP, VK_TAB)) << "a key the page leaves goes on";
        EXPECT_TRUE(field->Received(WM_KEYDOWN, VK_SHIFT));

        // A key the page leaves goes on to the dialog's navigation afterwards.
        active->takes.clear();
        // Nothing is taken any more, so this Tab is offered, refused and then used by the dialog
        // to move the focus.
        post(field->Handle(), WM_KEYDOWN, VK_TAB);
        expectedOffers.push_back(Key{WM_KEYDOWN, VK_TAB});
        const HWND focus = ::GetFocus();
        // The focus must have left the field for a direct child of the dialog, which rules out a
        // focus that was merely lost.
        tabWentToTheDialog = focus != field->Handle() && ::GetParent(focus) == d.m_hWnd;

        // Keys aimed outside the control are not offered to it.
        post(focus, WM_KEYDOWN, VK_TAB);
        // Neither of these two is added to the expected offers; if one reached the active object,
        // the size check at the end would fail.
        post(focus, WM_KEYUP, VK_TAB);

        // Escape left by the page ends the dialog as always.
        ::SetFocus(field->Handle());
        post(field->Handle(), WM_KEYDOWN, VK_ESCAPE);
        // The last of 17 expected offers: 15 presses, the refused Tab and this Escape, which then
        // ends the loop with IDCANCEL.
        expectedOffers.push_back(Key{WM_KEYDOWN, VK_ESCAPE});
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // A failed ASSERT inside the callback leaves just the callback, so the pointer is checked
    // again before it is used here.
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(focusStayed) << "Tab taken by the page moves no dialog focus";
    EXPECT_TRUE(tabWentToTheDialog);
    // The sizes are compared first so that the loop stays within both lists.
    ASSERT_EQ(active->offered.size(), expectedOffers.size());
    for (size_t i = 0; i < expectedOffers.size(); ++i)
        EXPECT_TRUE(active->offered[i] == expectedOffers[i])
            << i << ": offered " << active->offered[i].message << "/" << active->offered[i].key
            << ", expected " << expectedOffers[i].message << "/" << expectedOffers[i].key;
    field.reset();
}
}  // namespace
