// The entry point of every Windows test program.
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    // The verdict is in. Under Wine, the teardown of a process that hosted the browser
    // control can now and then hang in a library's detach; the launcher's own exit is
    // exercised by the end-to-end runs, so a test program ends here without it.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
