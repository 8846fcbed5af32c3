#pragma once
// What the player is told when the game client cannot be started: a text naming the client's
// path and the system's reason, in a message box with the message caption. The skin's
// client_notice texts, or the built-in Chinese ones.
#include <windows.h>

#include <string>

// The message for a client at `clientPath` (8-bit text in the ANSI code page) that could not
// be started for the system error `error`.
std::wstring ClientStartFailureText(const char* clientPath, DWORD error);

// Shows that message, owned by `owner`, and returns when the player has closed it.
void ShowClientStartFailure(HWND owner, const char* clientPath, DWORD error);
