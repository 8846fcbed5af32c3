#pragma once
// Crash reports: an unhandled exception on any thread, a fault of the processor in the
// launcher's own code (also where a handler of the system's would swallow it, as around a
// window callback), an uncaught C++ exception or abort() writes a log line with the exception
// code and address and a marker for the next start, then a minidump into
// %LOCALAPPDATA%\<program>\crashes\ (the five newest are kept), and then says what became of
// the dump; then the process ends with kCrashExitStatus. The next start logs that the previous
// run crashed. With log_level off a crash leaves nothing; before the level is known it is
// reported as at info.
#include "diag/portable/CrashFiles.h"

namespace diag {

// Installs the handlers for the whole process. Call it on the interface thread: the log tells
// that thread from the others.
void InstallCrashHandler();

// Logs that the previous run crashed, if it did, once. Start calls it.
void ReportPreviousCrash();

// Tests only, after InstallCrashHandler: the dumps of this process stall (as on a machine too
// busy to finish one) or go to a file that takes no bytes (as on a full disk), and are given
// up after `limitSeconds`.
enum class DumpTrouble { None, Stall, Unwritable };
void SetDumpTroubleForTests(DumpTrouble trouble, unsigned limitSeconds);

}  // namespace diag
