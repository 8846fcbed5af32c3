#pragma once
// Dialogs from templates in the program's resources: modal with their own loop, or modeless.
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
    // destruction or a quit request (then -1, and the quit request is posted again).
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

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

  private:
    BOOL CreateFromTemplate(UINT templateId, HWND owner);
    INT_PTR RunModalLoop();
    bool ContinueModal() const { return m_bInModalLoop && !m_bEndModal && m_hWnd; }

    bool m_bInModalLoop = false;
    bool m_bEndModal = false;
    INT_PTR m_nModalResult = -1;
};
