// The end of a program a test started: its exit status, or -1 (as a DWORD) when it had to be
// ended after `limitMs`. The process's handles are closed either way.
#pragma once

#include <windows.h>

namespace testproc {

inline DWORD ExitStatusOf(PROCESS_INFORMATION& process, DWORD limitMs) {
    DWORD status = static_cast<DWORD>(-1);
    if (::WaitForSingleObject(process.hProcess, limitMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &status);
    else
        ::TerminateProcess(process.hProcess, status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return status;
}

}  // namespace testproc
