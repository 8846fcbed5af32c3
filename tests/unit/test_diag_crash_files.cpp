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

    std::vector<DumpFile> four = {{"a", 4, 10}, {"b", 3, 10}, {"c", 2, 10}, {"d", 1, 10}};
    EXPECT_TRUE(diag::DumpsToRemove(four).empty());

    std::vector<DumpFile> five = {
        {"new", 50, 10}, {"old", 10, 10}, {"mid", 30, 10}, {"x", 40, 10}, {"y", 20, 10}};
    EXPECT_EQ(std::vector<std::string>{"old"}, diag::DumpsToRemove(five));

    std::vector<DumpFile> eight;
    for (int i = 0; i < 8; ++i) eight.push_back({"d" + std::to_string(i), uint64_t(100 - i), 10});
    std::vector<std::string> removed = diag::DumpsToRemove(eight);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ((std::vector<std::string>{"d4", "d5", "d6", "d7"}), removed);

    // The same time: the name decides, so the choice does not depend on the listing's order.
    std::vector<DumpFile> tied = {{"b", 7, 1}, {"a", 7, 1}, {"c", 7, 1}, {"d", 7, 1}, {"e", 7, 1}};
    EXPECT_EQ(std::vector<std::string>{"a"}, diag::DumpsToRemove(tied));
}

// An empty file is what a dump cut short leaves: it goes, and the real dumps it would have
// pushed out stay.
TEST(DiagDumps, EmptyFilesGoAndAreNotCounted) {
    struct Case {
        const char* what;
        std::vector<DumpFile> files;
        std::vector<std::string> removed;  // sorted
    };
    const Case cases[] = {
        {"four real and four empty, the empty ones the newest: only the empty go",
         {{"r1", 1, 9},
          {"r2", 2, 9},
          {"r3", 3, 9},
          {"r4", 4, 9},
          {"e5", 5, 0},
          {"e6", 6, 0},
          {"e7", 7, 0},
          {"e8", 8, 0}},
         {"e5", "e6", "e7", "e8"}},
        {"five real and an older empty one: the empty one and the oldest real one",
         {{"e0", 0, 0}, {"r1", 1, 9}, {"r2", 2, 9}, {"r3", 3, 9}, {"r4", 4, 9}, {"r5", 5, 9}},
         {"e0", "r1"}},
        {"only empty files", {{"e1", 1, 0}, {"e2", 2, 0}}, {"e1", "e2"}},
        {"one byte is a file to keep", {{"r1", 1, 1}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> removed = diag::DumpsToRemove(c.files);
        std::sort(removed.begin(), removed.end());
        EXPECT_EQ(c.removed, removed) << c.what;
    }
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

TEST(DiagCrash, TheLineNamesCodeAddressModuleAndThread) {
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
    EXPECT_EQ(
        "exception 0xC0000005 (access violation writing 0x0) at 0x401234 "
        "(launcher.exe+0x1234) on the interface thread 77",
        diag::DescribeCrash(facts));

    diag::CrashFacts bare;
    bare.code = 0xC000001D;
    bare.address = 0x10;
    bare.threadId = 5;
    EXPECT_EQ("exception 0xC000001D (illegal instruction) at 0x10 on the worker thread 5",
              diag::DescribeCrash(bare));

    bare.code = diag::kGccException;
    EXPECT_EQ(0u,
              diag::DescribeCrash(bare).find("exception 0x20474343 (uncaught C++ exception) at"));

    bare.code = 0xE0001234;
    EXPECT_EQ(0u, diag::DescribeCrash(bare).find("exception 0xE0001234 at 0x10"));
}

// The crash line goes out before the dump is begun, the outcome after it; the marker says the
// outcome, and before it is known, what the next start must say if the run ends meanwhile.
TEST(DiagCrash, TheLinesAndTheMarkerSayWhatBecameOfTheDump) {
    diag::CrashFacts facts;
    facts.code = 0xC000001D;
    facts.address = 0x10;
    facts.threadId = 5;
    const std::string crash =
        "exception 0xC000001D (illegal instruction) at 0x10 on the worker thread 5";
    diag::LocalTime when;
    when.year = 2026;
    when.month = 5;
    when.day = 1;
    when.hour = 12;
    when.minute = 30;
    when.second = 2;
    const std::string at = "at 2026-05-01 12:30:02: ";

    using R = diag::DumpResult;
    struct Case {
        R dump;
        const char* line;    // the crash line's end, or the line after the dump
        const char* marker;  // the marker's end
    };
    const Case cases[] = {
        {{R::NoFolder, "", 0, "", 0},
         "; no dump: the crashes folder could not be made",
         "; no dump: the crashes folder could not be made"},
        {{R::Pending, "l-1.dmp", 0, "", 0},
         "; writing dump l-1.dmp",
         "; no dump: the run ended before l-1.dmp was finished"},
        {{R::Written, "l-1.dmp", 4096, "", 0},
         "dump l-1.dmp written, 4096 bytes",
         "; dump l-1.dmp"},
        {{R::Failed, "l-1.dmp", 0, "0x80070070 (There is not enough space on the disk.)", 0},
         "no dump: l-1.dmp could not be written: 0x80070070 (There is not enough space on the "
         "disk.); the file is deleted",
         "; no dump: l-1.dmp could not be written: 0x80070070 (There is not enough space on the "
         "disk.)"},
        {{R::TimedOut, "l-1.dmp", 0, "", 60},
         "no dump: l-1.dmp was not finished within 60 s; "
         "the file is deleted",
         "; no dump: l-1.dmp was not finished within 60 s"},
        {{R::Empty, "l-1.dmp", 0, "", 0},
         "no dump: l-1.dmp came out empty; the file is deleted",
         "; no dump: l-1.dmp came out empty"},
    };
    for (const Case& c : cases) {
        const bool before = c.dump.kind == R::NoFolder || c.dump.kind == R::Pending;
        if (before)
            EXPECT_EQ(crash + c.line, diag::CrashLine(facts, c.dump));
        else
            EXPECT_EQ(c.line, diag::DumpLine(c.dump));
        EXPECT_EQ(at + crash + c.marker, diag::MarkerText(when, facts, c.dump));
    }
}

// The codes that are crashes wherever a handler would take them; the exceptions that code
// raises and handles on purpose are not.
TEST(DiagCrash, FatalExceptionsAreTheFaultsOfTheProcessor) {
    for (uint32_t fatal :
         {0xC0000005u, 0xC0000006u, 0xC000001Du, 0xC0000096u, 0xC0000094u, 0xC00000FDu})
        EXPECT_TRUE(diag::IsFatalException(fatal)) << std::hex << fatal;
    for (uint32_t handled : {0x80000003u,  // breakpoint
                             0x80000001u,  // guard page
                             0x406D1388u,  // a thread's name given to a debugger
                             0xE06D7363u,  // a C++ exception of another compiler
                             0x40010006u,  // debug output
                             diag::kGccException, diag::kFatalAppExit})
        EXPECT_FALSE(diag::IsFatalException(handled)) << std::hex << handled;
}

TEST(DiagCrash, ExitStatusIsNoneTheLauncherOrTheRuntimeUses) {
    for (int used : {0, 1, 3, -1}) EXPECT_NE(used, diag::kCrashExitStatus);
}

}  // namespace
