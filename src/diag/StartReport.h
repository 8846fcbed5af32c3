#pragma once
// What the start of a run records beyond the start lines: what became of config.xml.
#include <string>

#include "diag/portable/ConfigReport.h"

namespace diag {

// Logs what the store made of config.xml. `facts` come from the store; where the skin
// checker's reader finds a fault in `refusedBytes`, the very bytes the parser refused, when
// the parser names no position, is found out here.
void ReportConfiguration(ConfigFacts facts, const std::string& refusedBytes);

}  // namespace diag
