/*
 * Checks the pure parts of crash reporting: which old dumps to delete, how a dump file is named
 * and how a crash is put into one line. Nothing here touches the disk or raises an exception; the
 * tests pass plain structs and compare the results. DumpsToRemove is meant to be asked before the
 * new dump is written, so it leaves room for one more file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diag/portable/CrashFiles.h"

namespace {

using diag::DumpFile;

TEST(DiagDumps, TheOldestGoSoThatFiveRemainWithTheNewOne) {
    const std::vector<DumpFile> none;
    EXPECT_TRUE(diag::DumpsToRemove(none).empty());

    // Four dumps and the coming one make five, so nothing is removed.
    std::vector<DumpFile> four = {{"a", 4}, {"b", 3}, {"c", 2}, {"d", 1}};
    EXPECT_TRUE(diag::DumpsToRemove(four).empty());

    std::vector<DumpFile> five = {{"new", 50}, {"old", 10}, {"mid", 30}, {"x", 40}, {"y", 20}};
    EXPECT_EQ(std::vector<std::string>{"old"}, diag::DumpsToRemove(five));

    std::vector<DumpFile> eight;
    // The times fall from 100 for d0 to 93 for d7. The newest four, d0 to d3, stay and the rest
    // go.
    for (int i = 0; i < 8; ++i) eight.push_back({"d" + std::to_string(i), uint64_t(100 - i)});
    std::vector<std::string> removed = diag::DumpsToRemove(eight);
    // Sorted because the test fixes which files are removed, not the order in which they are
    // returned.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ((std::vector<std::string>{"d4", "d5", "d6", "d7"}), removed);

    // The same time: the name decides, so the choice does not depend on the listing's order.
    std::vector<DumpFile> tied = {{"b", 7}, {"a", 7}, {"c", 7}, {"d", 7}, {"e", 7}};
    EXPECT_EQ(std::vector<std::string>{"a"}, diag::DumpsToRemove(tied));
}

TEST(DiagDumps, NamesSortByTime) {
    diag::LocalTime t;
    t.year = 2024;
    t.month = 5;
    t.day = 1;
    t.hour = 9;
    t.minute = 4;
    t.second = 7;
    t.millisecond = 8;
    // Every date and time field is padded to a fixed width, so sorting the names as text also
    // sorts them by time.
    EXPECT_EQ("launcher-20240501-090407-008-1234.dmp", diag::DumpFileName("launcher", t, 1234));
}

TEST(DiagCrash, TheLineNamesCodeAddressModuleThreadAndDump) {
    diag::CrashFacts facts;
    facts.code = 0xC0000005;
    facts.address = 0x401234;
    facts.module = "launcher.exe";
    facts.moduleOffset = 0x1234;
    facts.accessKnown = true;
    facts.accessKind = 1;
    facts.accessAddress = 0;
    facts.interfaceThread = true;
    facts.threadId = 77;
    facts.dump = "launcher-1.dmp";
    EXPECT_EQ(
        "exception 0xC0000005 (access violation writing 0x0) at 0x401234 "
        "(launcher.exe+0x1234) on the interface thread 77; dump launcher-1.dmp",
        diag::DescribeCrash(facts));

    // Only code, address and thread are set. The parts about module and memory access must then
    // vanish, and the missing dump is stated outright.
    diag::CrashFacts bare;
    bare.code = 0xC000001D;
    bare.address = 0x10;
    bare.threadId = 5;
    EXPECT_EQ(
        "exception 0xC000001D (illegal instruction) at 0x10 on the worker thread 5; no dump "
        "could be written",
        diag::DescribeCrash(bare));

    bare.code = diag::kGccException;
    EXPECT_EQ(0u,
              diag::DescribeCrash(bare).find("exception 0x20474343 (uncaught C++ exception) at"));

    // A code without a known description gets no brackets after it.
    bare.code = 0xE0001234;
    EXPECT_EQ(0u, diag::DescribeCrash(bare).find("exception 0xE0001234 at 0x10"));
}

TEST(DiagCrash, ExitStatusIsNoneTheLauncherOrTheRuntimeUses) {
    for (int used : {0, 1, 3, -1}) EXPECT_NE(used, diag::kCrashExitStatus);
}

}  // namespace
