#pragma once
#include "winlib/App.h"

// Prepares the process-wide services and runs the login frame; the launcher never runs a
// message loop of its own.
class CMainApp : public CWinApp {
  public:
    ~CMainApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The exit status, and the reason the log gives, when config.xml cannot be used: the
    // player has been told and no window was made.
    static constexpr int kConfigUnusableStatus = 2;
    static constexpr const char* kConfigUnusable = "config.xml cannot be used";

    // Why the run ends, for the log's last line.
    const char* EndReason() const { return m_endReason; }

  private:
    const char* m_endReason = "the last window closed";
};
