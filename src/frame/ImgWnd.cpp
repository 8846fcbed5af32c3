#include "frame/ImgWnd.h"

#include "res/resource.h"

namespace {

// The background window as the keyboard meets it. The frame's controls are all on the front
// window (this one has none to take the focus or a screen reader's attention); a Tab that
// reaches this window, the one activated with the frame, is the front window's.
class FrameBackground : public CTranslucentDialog {
  public:
    using CTranslucentDialog::CTranslucentDialog;

    BOOL PreTranslateMessage(MSG* msg) override {
        const bool tab = msg->message == WM_KEYDOWN && msg->wParam == VK_TAB;
        CWnd* front = m_pOwnerWnd;
        if (tab && front && front->m_hWnd && front->IsWindowVisible()) {
            MSG aimed = *msg;
            aimed.hwnd = front->m_hWnd;
            if (front->PreTranslateMessage(&aimed)) return TRUE;
        }
        return CTranslucentDialog::PreTranslateMessage(msg);
    }
};

}  // namespace

BEGIN_MESSAGE_TABLE(CImgWnd, CDialog)
    On::CtlColor(&CImgWnd::OnCtlColor), On::Message(WM_DPICHANGED, &CImgWnd::OnDpiChanged),
END_MESSAGE_TABLE()

CImgWnd::CImgWnd(const wchar_t* backgroundPath, int scalePercent)
    : CDialog(IDD_LOGIN),
      m_pBackground(std::make_unique<FrameBackground>(backgroundPath, this, scalePercent)),
      m_scale(scalePercent),
      m_crKey(RGB(0, 255, 0)),
      m_brKey(::CreateSolidBrush(m_crKey)) {
    // A popup dialog's parent at creation becomes its owner: the background window owns
    // this one, keeps it above itself and hides it while minimised.
    m_pParentWnd = m_pBackground.get();
}

CImgWnd::~CImgWnd() {
    // Normally both windows are gone by now; if not, this window must not outlive its object.
    if (m_hWnd) DestroyWindow();
    m_pBackground.reset();
}

INT_PTR CImgWnd::DoModal() {
    return m_pBackground->DoModal();
}

BOOL CImgWnd::OnInitDialog() {
    CDialog::OnInitDialog();
    ModifyStyleEx(0, WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(m_hWnd, m_crKey, 0, LWA_COLORKEY);
    return TRUE;
}

void CImgWnd::OnOK() {}

void CImgWnd::OnFrameDpiChanged(int, const RECT&) {}

void CImgWnd::OnCancel() {
    if (HWND owner = GetParent()) ::SendMessageA(owner, WM_CLOSE, 0, 0);
    CDialog::OnCancel();
}

HBRUSH CImgWnd::OnCtlColor(HDC, HWND, UINT kind) {
    if (kind == CTLCOLOR_DLG) return m_brKey;
    return reinterpret_cast<HBRUSH>(Default());
}
