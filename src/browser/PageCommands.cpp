#include "browser/PageCommands.h"

#include "browser/SimpleBrowser.h"

void RegisterPageCommands(SimpleBrowser* host) {
    if (!host) return;
    CDocHostUIHandler* handler = host->GetUIHandler();
    if (!handler || !handler->External()) return;
    handler->External()->SetOwner(host);
    // The command table is registered here once the commands exist.
}
