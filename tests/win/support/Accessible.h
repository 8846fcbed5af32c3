// What a screen reader reads of a window: the name and role of the system's accessible object
// for it (its client object, OBJID_CLIENT), through the accessibility interface.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>

namespace accessible {

struct Read {
    bool found = false;  // the system gave an object for the window
    std::wstring name;   // empty when the object has none
    long role = 0;
};

inline Read Of(HWND window) {
    Read read;
    IAccessible* object = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                            IID_IAccessible, reinterpret_cast<void**>(&object))) ||
        !object)
        return read;
    read.found = true;
    VARIANT self;
    ::VariantInit(&self);
    V_VT(&self) = VT_I4;
    V_I4(&self) = CHILDID_SELF;
    BSTR name = nullptr;
    if (object->get_accName(self, &name) == S_OK && name) read.name = name;
    ::SysFreeString(name);
    VARIANT role;
    ::VariantInit(&role);
    if (SUCCEEDED(object->get_accRole(self, &role)) && V_VT(&role) == VT_I4)
        read.role = V_I4(&role);
    ::VariantClear(&role);
    object->Release();
    return read;
}

inline std::wstring NameOf(HWND window) {
    return Of(window).name;
}

// Text of the ANSI code page, as the accessibility interface gives it back.
inline std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    std::wstring wide(text.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                             &wide[0], static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return wide;
}

}  // namespace accessible
