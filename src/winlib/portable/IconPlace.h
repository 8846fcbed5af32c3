// Where a minimised dialog draws its icon, kept free of windows.h so that it is tested natively.
#pragma once

namespace winlib {

// Centred along one axis: (client - icon + 1) / 2, truncated towards zero.
int IconOrigin(int clientExtent, int iconExtent);

}  // namespace winlib
