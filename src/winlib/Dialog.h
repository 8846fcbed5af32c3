#pragma once
// Dialogs from templates in the program's resources: modal with their own loop, or modeless.
//
// The design, which differs from a dialog procedure: the system's dialog manager creates the
// window from the template with a dialog procedure that handles nothing, and the creation
// hook at once puts the object's window procedure over the dialog class's own (the
// system's default dialog procedure). Every message therefore goes through the object's
// message table first. A handler's return value is the message's result itself, not a
// TRUE/FALSE with the result set aside as in a dialog procedure. Default() hands the message
// being handled, saved as it arrived (and restored after any message nested in the
// handler), to that default dialog procedure: Enter and Escape, the default button, focus,
// WM_CLOSE as Cancel and the rest of the dialog manager's work happen there.
#include "winlib/Wnd.h"

class CDialog;

// Passed to DoDataExchange: which way the data goes.
class CDataExchange {
  public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Attaches a template control to its member object (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
  public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr)
        : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
    ~CDialog() override = default;

    // Creates the dialog and runs its modal loop until EndDialog, the window's
    // destruction or a quit request (then -1, and the quit request is posted again). The
    // owner is disabled meanwhile, and enabled again before the dialog is hidden, whichever
    // way the loop ends, so that activation goes back to it.
    virtual INT_PTR DoModal();
    // Modeless creation; the parent becomes the owner of a popup dialog.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Modeless creation with the template and parent given to the constructor.
    BOOL Create() { return Create(m_nIDTemplate, m_pParentWnd); }
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Centres the window over its owner, or on the work area of the main window's monitor
    // when there is no visible owner; kept inside that work area.
    void CenterWindow();

    // Input for the dialog or its descendants: a hosted control's look at the keys aimed at
    // it first, then the dialog's keyboard navigation.
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // While the dialog is minimised, paints `icon` centred on the erased client area and
    // answers true; otherwise paints nothing and answers false.
    bool PaintIconWhileMinimized(HICON icon);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    DECLARE_MESSAGE_TABLE()

  protected:
    virtual void DoDataExchange(CDataExchange*) {}
    // Gives the hosted ActiveX control that a key message is aimed at (the message's window
    // is the control's or inside it) the first look; TRUE if the control took it.
    BOOL PreTranslateControlKey(MSG* msg);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

  private:
    friend struct ModalLoops;
    BOOL CreateFromTemplate(UINT templateId, HWND owner);
    INT_PTR RunModalLoop();
    bool ContinueModal() const { return m_bInModalLoop && !m_bEndModal && m_hWnd; }
    // Enables the owner that the modal loop disabled, once.
    void GiveOwnerBack();

    HWND m_hDisabledOwner = nullptr;
    bool m_bInModalLoop = false;
    bool m_bEndModal = false;
    INT_PTR m_nModalResult = -1;
};
