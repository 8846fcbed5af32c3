#pragma once
// The launcher's version as the log names it. The one place it is written until the build
// makes it from the version resource.
namespace diag {
constexpr char kLauncherVersion[] = "1.0.0.0";
}
