#pragma once
// Marks of the start-up steps, for the start-up profile of the benchmarks. They exist only
// in a build configured with LAUNCHER_STARTUP_PROFILE=ON; in every other build, the shipped
// one included, a mark is nothing at all.
//
// A profile build writes one line per mark, "<performance counter> <step>", to the file that
// the environment variable LAUNCHER_STARTUP_PROFILE names (nothing without it).
#if defined(LAUNCHER_STARTUP_PROFILE)
namespace startup_profile {
void Mark(const char* step);
}
#define STARTUP_MARK(step) ::startup_profile::Mark(step)
#else
#define STARTUP_MARK(step) static_cast<void>(0)
#endif
