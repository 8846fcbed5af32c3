// Arguments as a script engine hands them over; the caller clears them.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace testvar {

// A null text gives a null BSTR, which a script's null can arrive as.
inline VARIANT Text(const wchar_t* text) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = text ? ::SysAllocString(text) : nullptr;
    return v;
}

inline VARIANT Number(LONG value) {
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

}  // namespace testvar
