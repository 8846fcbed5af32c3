// Puts a recorder in front of one system function that this program imports, so that a test
// sees exactly what the launcher's code passed to the system (the tray record it gave the
// shell, the icon it drew, the cache calls it made). The program is linked statically, so
// the launcher's calls go through the program's own import address table, which is all that
// is changed; the recorder usually calls the original on.
#pragma once

#include <windows.h>

#include <cstring>

#include "SlotPatch.h"

namespace testhook {

// The import address table slot of `function` imported by name from `dll` by this program;
// null when the program does not import it.
inline void** ImportSlot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name; ++entry) {
        if (::lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        const DWORD namesAt =
            entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// While it lives, calls of `function` go to `recorder`. `Function` is the pointer type of the
// system function (decltype(&::DrawIcon)), so a recorder of another calling convention or
// signature does not compile: on i686 the conventions differ.
template <class Function>
class ImportHook {
  public:
    ImportHook(const char* dll, const char* function, Function recorder)
        : m_patch(ImportSlot(dll, function), reinterpret_cast<void*>(recorder)) {}

    // False when the program does not import the function: nothing is watched.
    bool Installed() const { return m_patch.Active(); }
    Function Original() const { return reinterpret_cast<Function>(m_patch.Original()); }

  private:
    SlotPatch m_patch;
};

}  // namespace testhook
