#include "winlib/Platform.h"

namespace {

// -1: ask the system; 0 or 1: the answer a test set.
int g_forcedAnswer = -1;

bool DetectWine() {
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

namespace winlib {

bool IsWine() {
    if (g_forcedAnswer >= 0) return g_forcedAnswer != 0;
    static const bool detected = DetectWine();
    return detected;
}

ScopedWineAnswer::ScopedWineAnswer(bool wine) : m_previous(g_forcedAnswer) {
    g_forcedAnswer = wine ? 1 : 0;
}

ScopedWineAnswer::~ScopedWineAnswer() {
    g_forcedAnswer = m_previous;
}

}  // namespace winlib
