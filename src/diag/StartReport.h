#pragma once
// What the start of a run records beyond the start lines: what became of config.xml.
#include "diag/portable/ConfigReport.h"

namespace diag {

// Logs what the store made of config.xml. `facts` come from the store; whether the file is
// there, and where the skin checker's reader finds a fault when the parser names no
// position, are found out here.
void ReportConfiguration(ConfigFacts facts);

}  // namespace diag
