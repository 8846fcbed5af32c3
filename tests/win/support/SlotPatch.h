// Replaces one code pointer in a table while alive: a slot of this program's import address
// table, or a method of an interface table that all objects of a class share. Tests use it to
// watch or refuse what the launcher's code calls.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace testhook {

// Writes `value` into `slot` (tables are often read-only) and answers what it held.
inline void* SwapSlot(void** slot, void* value) {
    DWORD protection = 0;
    ::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection);
    void* previous = *slot;
    *slot = value;
    ::VirtualProtect(slot, sizeof(void*), protection, &protection);
    return previous;
}

// The slot of method `index` (counting IUnknown's three) in `object`'s interface table.
inline void** MethodSlot(IUnknown* object, int index) {
    return &(*reinterpret_cast<void***>(object))[index];
}

class SlotPatch {
  public:
    // A null slot patches nothing.
    SlotPatch(void** slot, void* replacement)
        : m_slot(slot), m_original(slot ? SwapSlot(slot, replacement) : nullptr) {}
    ~SlotPatch() {
        if (m_slot) SwapSlot(m_slot, m_original);
    }
    SlotPatch(const SlotPatch&) = delete;
    SlotPatch& operator=(const SlotPatch&) = delete;

    bool Active() const { return m_slot != nullptr; }
    void* Original() const { return m_original; }

  private:
    void** m_slot;
    void* m_original;
};

}  // namespace testhook
