#pragma once
// The methods page script calls on window.external, and the routines behind them.

class SimpleBrowser;
class CMainDlg;

// Makes `host` the owner of its page-callable object and registers the page
// commands in it; names already registered are left as they are. Run at every
// top-level NavigateComplete2 of the host. With a list of trusted hosts, a command
// runs only while the page shown in the host's top level has a trusted address.
void RegisterPageCommands(SimpleBrowser* host);

// Hides the login frame and runs the game window on `url` as the application's
// main window; returns once the game window has closed. Does nothing without a
// URL, for a URL the operator does not trust, or while a game window is open.
void ShowGameWindow(const char* url, CMainDlg* loginWindow);

// Deletes every entry of the URL cache, however much room an entry's
// information needs.
void PurgeUrlCache();
