// Replaces one function that this program imports from a system library while alive, so that
// a test can make the system refuse a call or watch how it is called.
#pragma once

#include <windows.h>

#include <cstring>

// The constructor finds the function's slot in the program's import address table and writes the
// replacement there; the destructor writes the saved pointer back. Two patches on one function
// must therefore end in reverse order of creation. Only calls that go through this program's own
// table are diverted, not those a DLL makes.
class ImportPatch {
  public:
    ImportPatch(const char* library, const char* function, void* replacement) {
        auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleA(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
        // The descriptor array ends at an entry whose Name is 0; without an import directory the
        // first test stops the loop before any entry is read.
        for (; imports.VirtualAddress && entry->Name; ++entry) {
            if (::lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), library) != 0)
                continue;
            // Two parallel arrays: this one keeps the names, while the loader has overwritten the
            // other with addresses, so both must advance together.
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                // An import by ordinal has no name record to follow.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0)
                    continue;
                m_slot = reinterpret_cast<void**>(&slots->u1.Function);
                m_original = Swap(replacement);
                return;
            }
        }
    }
    ~ImportPatch() {
        if (m_slot) Swap(m_original);
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Active() const { return m_slot != nullptr; }
    void* Original() const { return m_original; }

  private:
    void* Swap(void* function) {
        // The table may lie in a read-only page, so it is made writable for the one store and then
        // given its former protection.
        DWORD protection = 0;
        ::VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &protection);
        void* previous = *m_slot;
        *m_slot = function;
        ::VirtualProtect(m_slot, sizeof(void*), protection, &protection);
        return previous;
    }

    void** m_slot = nullptr;
    void* m_original = nullptr;
};
