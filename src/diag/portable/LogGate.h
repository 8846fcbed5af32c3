#pragma once
// Which lines reach the file when a page, a key or a retry repeats itself: a line that follows
// itself is counted instead of written, and each area may write only so many lines a second.
// Kept free of windows.h so that it is tested natively.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diag/portable/LogLine.h"

namespace diag {

// A line on its way to the file.
struct GateLine {
    Level level = Level::Info;
    std::string area;
    std::string message;
    LocalTime time;       // when it was logged, as the line shows it
    uint64_t tick = 0;    // the same moment on a clock that only grows, in milliseconds
    bool exempt = false;  // never folded, never dropped: start, crash and ending lines
    bool run = false;     // also kept in the file of the runs (exempt too)
    // Where the message goes on with a folder or file path, which is shown with the player's
    // folders masked; the masking waits until the line is written, away from the caller.
    size_t pathFrom = std::string::npos;
};

// The areas whose lines tell of a run as a whole: kept whatever else the run writes.
bool IsRunArea(const std::string& area);

// An area may write `burst` lines at once and `perSecond` lines a second after that (a token
// bucket). A start writes under a dozen lines in its busiest area, at the debug level too; a
// page that loops or a key held down writes hundreds a second. 100 at once keeps every start
// and page load whole with room to spare; 5 a second keeps a sample of a flood that goes on
// for hours, at lines of about 100 bytes less than 2 MB an hour, so that an hour of it still
// leaves older files to read.
struct Budget {
    unsigned burst = 100;
    unsigned perSecond = 5;
};

// A pending count is reported at least this often while its cause goes on, and once the
// cause has paused for kQuietMs.
const uint64_t kReportEveryMs = 10000;
const uint64_t kQuietMs = 1000;

// "244,398"
std::string GroupedNumber(uint64_t n);

// The gate between the callers and the file, one per log; not thread-safe (the log's queue
// lock guards it). Offer and Settle append what is to be written, in order, to `out`.
class LineGate {
  public:
    explicit LineGate(Budget budget = Budget()) : m_budget(budget) {}

    void SetBudget(Budget budget) { m_budget = budget; }

    // A line comes. An identical one (level, area, message) right after it is counted; a
    // different one first gets the count written as "the previous line repeated N times in T
    // s". A line beyond its area's budget is dropped and counted, and the count is written as
    // "N lines of [area] dropped ..." once the flood pauses or every kReportEveryMs. Exempt
    // lines are written as they come, after every pending count.
    void Offer(const GateLine& line, std::vector<GateLine>& out);

    // Every pending count now, stamped with `time` and `tick`: before the process ends, when
    // the log is flushed, before a crash line.
    void Settle(const LocalTime& time, uint64_t tick, std::vector<GateLine>& out);

    // Forgets everything: a new log.
    void Reset();

  private:
    struct Area {
        uint64_t milliTokens = 0;
        uint64_t refilled = 0;
        bool started = false;
        uint64_t dropped = 0;
        uint64_t firstDrop = 0, lastDrop = 0;
        Level worst = Level::Debug;  // the most severe level among the dropped lines
    };

    bool Take(Area& area, uint64_t tick);
    void Drop(const std::string& name, Level level, uint64_t tick);
    // The held line's count, if any; the held line is let go either way.
    void EndRepeats(const LocalTime& time, uint64_t tick, std::vector<GateLine>& out);
    void ReportDrops(const LocalTime& time, uint64_t tick, bool all, std::vector<GateLine>& out);
    bool Repeats(const GateLine& line) const;

    Budget m_budget;
    std::map<std::string, Area> m_areas;
    size_t m_areasWithDrops = 0;
    // The last line offered, and how often it came again since.
    bool m_holding = false;
    GateLine m_held;
    bool m_heldWritten = false;
    uint64_t m_repeats = 0;
    uint64_t m_lastRepeat = 0;
};

}  // namespace diag
