#pragma once
// The methods page script calls on window.external, and the routines behind them. What a
// command asks of the window holding the page goes through that window's PageHost.

class SimpleBrowser;

// Makes `host` the owner of its page-callable object and registers the page
// commands in it; names already registered are left as they are. Run at every
// top-level NavigateComplete2 of the host. With a list of trusted hosts, a command
// runs only while the page shown in the host's top level has a trusted address.
void RegisterPageCommands(SimpleBrowser* host);

// Deletes every entry of the URL cache, however much room an entry's
// information needs.
void PurgeUrlCache();
