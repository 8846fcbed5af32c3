#pragma once
// The methods page script calls on window.external, and the routines behind them. What a
// command asks of the window holding the page goes through that window's PageHost.

#include <vector>

#include "browser/DispatchImplHooker.h"

class SimpleBrowser;

// The window whose page a command is meant for; from the other window's page it does nothing.
enum class PageWindow { Either, Login, Game };

struct PageCommand {
    const char* name;
    int arguments;  // exactly this many
    PageWindow window;
    ExternalMethod run;
};

// Every page command in the order of their dispatch ids, the first being
// CDispatchImpl_Hooker::kFirstDispId: the one list that the page-callable object registers and
// that the page kit's stand-in and the operator guide's table follow (a test compares them).
std::vector<PageCommand> PageCommandList();

// Makes `host` the owner of its page-callable object and registers the page
// commands in it; names already registered are left as they are. Run at every
// top-level NavigateComplete2 of the host. With a list of trusted hosts, a command
// runs only while the page shown in the host's top level has a trusted address.
void RegisterPageCommands(SimpleBrowser* host);

// Deletes every entry of the URL cache, however much room an entry's
// information needs.
void PurgeUrlCache();
