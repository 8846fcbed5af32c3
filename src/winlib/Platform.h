#pragma once
// Which system the program runs on: Windows, or Wine, the test bench. Windows behaviour is
// what the code does without Wine; a workaround for a Wine quirk runs only where IsWine()
// says so. Every such path is listed here with the reason it exists.
//
// Wine-only paths:
// - frame/TranslucentDialog.cpp, OnWindowPosChanged: when the background window is shown or
//   raised, the front window makes a round trip through the topmost band without activation.
//   Wine's X windows can stack the owner above the window it owns although the Win32 order is
//   right, and only a change of band restacks them (hiding and showing did too, but each hide
//   waited two seconds for a window manager). On Windows an owned window always stays above
//   its owner.
// - frame/TranslucentDialog.cpp, PaintLayered: after UpdateLayeredWindow the new size is
//   passed on to the front window by hand. Wine resizes the window without a WM_SIZE; Windows
//   sends one, whose handler already passes the size on.
// - diag/CrashReport.cpp, InstallCrashHandler: a dump is given up after five minutes instead
//   of one. Wine's debug-help library also reads the process's Linux libraries; on a busy
//   machine a dump took more than a minute there.
//
// Choices made while testing under Wine that are the same on every system (not behind the
// check, and harmless on Windows):
// - winlib/Dialog.cpp: a dialog whose position (not its whole rectangle) is unchanged by
//   WM_INITDIALOG is centred. That is the frame's own rule: the background window takes its
//   image's size while it initialises and must still be centred, on Windows as on Wine.
// - game/GameCommands.cpp: the game window's pre-translation acts only on messages for the
//   game window and its children. That is the window's own scope, not a Wine quirk: other
//   windows of the thread (the hidden login frame, message boxes, the tray menu) keep their
//   keys.
#include <windows.h>

namespace winlib {

// True when the program runs under Wine; detected once, from ntdll's Wine-only export.
bool IsWine();

// Tests only: IsWine() answers `wine` while this object lives, so that both the Windows and
// the Wine paths can be run on the test bench.
class ScopedWineAnswer {
  public:
    explicit ScopedWineAnswer(bool wine);
    ~ScopedWineAnswer();
    ScopedWineAnswer(const ScopedWineAnswer&) = delete;
    ScopedWineAnswer& operator=(const ScopedWineAnswer&) = delete;

  private:
    int m_previous;
};

}  // namespace winlib
