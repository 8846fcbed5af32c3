#pragma once
// A tool-tip window that the owning control feeds with its own mouse messages.
#include <windows.h>
#include <commctrl.h>

#include "winlib/Wnd.h"

class CToolTipCtrl : public CWnd {
  public:
    // Creates the tip as a popup owned by the top-level window of `parent`.
    BOOL Create(CWnd* parent, DWORD style = 0);

    // Tool id 0 names the whole window `tool`; any other id a rectangle of `tool`.
    BOOL AddTool(CWnd* tool, const char* text, const RECT* rect = nullptr, UINT_PTR toolId = 0);
    void UpdateTipText(const char* text, CWnd* tool, UINT_PTR toolId = 0);
    // The text in UTF-16: it shows the characters the ANSI code page lacks.
    void UpdateTipText(const wchar_t* text, CWnd* tool, UINT_PTR toolId = 0);
    void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
    // Hands the tip a mouse message of one of its tools (the tip does not subclass them).
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }

    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    // The text of a tool; empty if the tool is unknown.
    CString GetText(CWnd* tool, UINT_PTR toolId = 0) const;

  private:
    static TTTOOLINFOA ToolInfo(CWnd* tool, UINT_PTR toolId);
};
