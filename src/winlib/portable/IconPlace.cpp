/*
 * Centres an icon: client 200, icon 32 gives 169 / 2 = 84.
 */
#include "winlib/portable/IconPlace.h"

namespace winlib {

int IconOrigin(int clientExtent, int iconExtent) {
    return (clientExtent - iconExtent + 1) / 2;
}

}  // namespace winlib
