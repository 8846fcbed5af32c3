// The window-class layer against real Win32: modal loops, the quit chain, message tables,
// subclassing of template controls, owner-draw reflection and centring.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "res/resource.h"
#include "winlib/App.h"
#include "winlib/Controls.h"
#include "winlib/Dialog.h"

namespace {

// Runs a callback once the dialog's modal loop is running.
class ScriptedDialog : public CDialog {
  public:
    explicit ScriptedDialog(std::function<void(ScriptedDialog&)> onRunning, CWnd* parent = nullptr)
        : CDialog(IDD_LOGIN, parent), m_onRunning(std::move(onRunning)) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_createdSeen = m_sawCreate;
        SetTimerOnce();
        return TRUE;
    }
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
    void OnTimer(UINT_PTR id) {
        ::KillTimer(m_hWnd, id);
        if (m_onRunning) m_onRunning(*this);
    }
    int OnCreate(LPCREATESTRUCTA) {
        m_sawCreate = true;
        return static_cast<int>(Default());
    }
    std::function<void(ScriptedDialog&)> m_onRunning;
};

BEGIN_MESSAGE_TABLE(ScriptedDialog, CDialog)
On::Timer(&ScriptedDialog::OnTimer), On::Create(&ScriptedDialog::OnCreate),
    END_MESSAGE_TABLE()

        bool QuitIsQueued() {
    MSG msg;
    return ::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

TEST(ModalLoop, EndsWithTheResultAndDestroysTheWindow) {
    HWND seen = nullptr;
    bool visible = false;
    ScriptedDialog dialog([&](ScriptedDialog& d) {
        seen = d.m_hWnd;
        visible = d.IsWindowVisible() != FALSE;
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
    ScriptedDialog escape([](ScriptedDialog& d) { d.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(escape.DoModal(), IDCANCEL);
    EXPECT_EQ(escape.m_cancels, 1);

    ScriptedDialog close([](ScriptedDialog& d) { d.PostMessage(WM_CLOSE); });
    EXPECT_EQ(close.DoModal(), IDCANCEL);

    ScriptedDialog enter(
        [](ScriptedDialog& d) { d.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    EXPECT_EQ(enter.DoModal(), IDOK);
    EXPECT_EQ(enter.m_oks, 1);
}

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
        EXPECT_TRUE(o.IsWindowEnabled());
    });
    EXPECT_EQ(outer.DoModal(), -1);
    EXPECT_EQ(inner, -1);
    MSG msg;
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u) << "the request is passed on unchanged";
}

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
        DDX_Control(dx, IDC_LOGIN_CLOSE, m_button);
        ++m_exchanges;
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_button.SetButtonStyle(BS_OWNERDRAW, FALSE);
        ::SetTimer(m_hWnd, 1, 30, nullptr);
        return TRUE;
    }
    void OnTimer(UINT_PTR id) {
        ::KillTimer(m_hWnd, id);
        m_attached = CWnd::FromHandlePermanent(GetDlgItem(IDC_LOGIN_CLOSE)) == &m_button;
        m_button.Invalidate();
        m_button.UpdateWindow();
        // A click of the subclassed button reaches the dialog's table.
        m_button.SendMessage(BM_CLICK);
    }
    void OnCloseClicked() {
        ++m_clicks;
        EndDialog(IDOK);
    }
    DrawnButton m_button;
    int m_exchanges = 0;
    int m_clicks = 0;
    bool m_attached = false;
    DECLARE_MESSAGE_TABLE()
};

BEGIN_MESSAGE_TABLE(ControlsDialog, CDialog)
On::Timer(&ControlsDialog::OnTimer), On::Clicked(IDC_LOGIN_CLOSE, &ControlsDialog::OnCloseClicked),
    END_MESSAGE_TABLE()

        TEST(Controls, SubclassedTemplateControlsDrawThemselvesAndReportClicks) {
    ControlsDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_exchanges, 1);
    EXPECT_TRUE(dialog.m_attached);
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
        if (m_move) MoveWindow(10, 20, 300, 200);
        ::SetTimer(m_hWnd, 1, 10, nullptr);
        return TRUE;
    }
    void OnTimer(UINT_PTR id) {
        ::KillTimer(m_hWnd, id);
        m_rect = GetWindowRect();
        EndDialog(IDOK);
    }
    bool m_move;
    RECT m_rect{};
    DECLARE_MESSAGE_TABLE()
};

BEGIN_MESSAGE_TABLE(PlacedDialog, CDialog)
On::Timer(&PlacedDialog::OnTimer), END_MESSAGE_TABLE()

                                       TEST(Centring, OnlyDialogsThatWereNotMoved) {
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    PlacedDialog centred(false);
    centred.DoModal();
    int width = centred.m_rect.right - centred.m_rect.left;
    int height = centred.m_rect.bottom - centred.m_rect.top;
    EXPECT_EQ(centred.m_rect.left, (work.left + work.right) / 2 - width / 2);
    EXPECT_EQ(centred.m_rect.top, (work.top + work.bottom) / 2 - height / 2);

    PlacedDialog moved(true);
    moved.DoModal();
    EXPECT_EQ(moved.m_rect.left, 10);
    EXPECT_EQ(moved.m_rect.top, 20);
}

TEST(String, FindsAndCutsLikeTheProgramExpects) {
    CString url = "http://host/path/page#frag";
    EXPECT_EQ(url.Find('#'), 21);
    EXPECT_EQ(url.ReverseFind('/'), 16);
    EXPECT_STREQ(url.Left(16), "http://host/path");
    EXPECT_STREQ(url.Mid(22), "frag");
    EXPECT_STREQ(url.Mid(99), "");
    EXPECT_EQ(url.Find("zzz"), -1);
    CString formatted;
    formatted.Format("%s|%d", "a", 12);
    EXPECT_STREQ(formatted, "a|12");
}

}  // namespace
