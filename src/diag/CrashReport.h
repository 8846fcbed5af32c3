#pragma once
// Crash reports: an unhandled exception on any thread, an uncaught C++ exception or abort()
// writes a minidump into %LOCALAPPDATA%\<program>\crashes\ (the five newest are kept) and a
// log line with the exception code and address, then ends the process with
// kCrashExitStatus. The next start logs that the previous run crashed.
#include "diag/portable/CrashFiles.h"

namespace diag {

// Installs the handlers for the whole process. Call it on the interface thread: the log tells
// that thread from the others.
void InstallCrashHandler();

// Logs that the previous run crashed, if it did, once. Start calls it.
void ReportPreviousCrash();

}  // namespace diag
