#pragma once
// The methods page script calls on window.external.

class SimpleBrowser;

// Makes `host` the owner of its page-callable object and registers the page
// commands in it; names already registered are left as they are. Run at every
// top-level NavigateComplete2 of the host.
void RegisterPageCommands(SimpleBrowser* host);
