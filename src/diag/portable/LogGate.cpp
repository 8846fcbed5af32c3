/*
 * Thins out a stream of log lines on its way to the file: identical lines in a row are counted,
 * and each area spends from a token bucket of its own. A line given to Offer first lets the
 * pending counts that are due go out, then is charged by Take and either appended to `out` or
 * booked by Drop. EndRepeats and ReportDrops turn the counts into lines of their own, marked
 * exempt. No timer runs here, so a count waits until another line is offered or Settle is called.
 */
#include "diag/portable/LogGate.h"

#include <algorithm>

#include "winlib/portable/Format.h"

namespace diag {

namespace {

// "82 ms", "9.9 s", "20 s"
std::string Seconds(uint64_t ms) {
    // Digits are cut, not rounded: 9999 ms gives "9.9 s", never "10.0 s".
    char text[32];
    if (ms < 1000)
        text::Format(text, sizeof(text), "%llu ms", static_cast<unsigned long long>(ms));
    else if (ms < 10000)
        text::Format(text, sizeof(text), "%llu.%llu s", static_cast<unsigned long long>(ms / 1000),
                     static_cast<unsigned long long>(ms % 1000 / 100));
    else
        text::Format(text, sizeof(text), "%llu s", static_cast<unsigned long long>(ms / 1000));
    return text;
}

std::string Counted(uint64_t n, const char* one, const char* many) {
    return GroupedNumber(n) + " " + (n == 1 ? one : many);
}

// Lines of two threads may reach the gate in the other order than their clock readings.
uint64_t Elapsed(uint64_t from, uint64_t to) {
    // Without the clamp the unsigned difference would wrap to a huge span, which would fill a
    // bucket or make a report due at once.
    return to > from ? to - from : 0;
}

bool MoreSevere(Level a, Level b) {
    // Relies on the order of Level's values, where a smaller number is more severe.
    return static_cast<int>(a) < static_cast<int>(b);
}

}  // namespace

bool IsRunArea(const std::string& area) {
    return area == "start" || area == "crash";
}

std::string GroupedNumber(uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so a comma put in does not shift the places still to come: 1234567
    // becomes "1234,567", then "1,234,567".
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

void LineGate::Offer(const GateLine& line, std::vector<GateLine>& out) {
    if (line.exempt || line.run) {
        // Settling first also lets go of the held line, so a line that equals it after this one is
        // not folded across it.
        Settle(line.time, line.tick, out);
        out.push_back(line);
        return;
    }
    // Repeats fold only onto a line that was written, and cost no tokens. After a dropped line
    // they go on to Take, so each is charged or counted as dropped.
    if (m_holding && m_heldWritten && Repeats(line)) {
        ++m_repeats;
        m_lastRepeat = line.tick;
        if (Elapsed(m_held.tick, line.tick) >= kReportEveryMs) {
            // This also ends the hold: the next identical line goes through Take again and, if
            // written, starts a new count.
            EndRepeats(line.time, line.tick, out);
            ReportDrops(line.time, line.tick, false, out);
        }
        return;
    }
    // Must precede anything else appended here, since its text speaks of "the previous line".
    EndRepeats(line.time, line.tick, out);
    ReportDrops(line.time, line.tick, false, out);
    Area& area = m_areas[line.area];
    m_holding = true;
    m_held = line;
    m_repeats = 0;
    m_heldWritten = Take(area, line.tick);
    if (m_heldWritten)
        out.push_back(line);
    else
        Drop(line.area, line.level, line.tick);
}

void LineGate::Settle(const LocalTime& time, uint64_t tick, std::vector<GateLine>& out) {
    EndRepeats(time, tick, out);
    ReportDrops(time, tick, true, out);
}

void LineGate::Reset() {
    m_areas.clear();
    m_areasWithDrops = 0;
    m_holding = false;
    m_heldWritten = false;
    m_repeats = 0;
}

bool LineGate::Repeats(const GateLine& line) const {
    return line.level == m_held.level && line.area == m_held.area && line.message == m_held.message;
}

bool LineGate::Take(Area& area, uint64_t tick) {
    // A burst of 0 turns the limit off.
    if (m_budget.burst == 0) return true;
    const uint64_t full = static_cast<uint64_t>(m_budget.burst) * 1000;
    if (!area.started) {
        area.started = true;
        area.milliTokens = full;
    } else {
        // Counted in thousandths of a line, so milliseconds times lines a second needs no
        // division: at 5 a second, 200 ms earn 1000, one line.
        const uint64_t gained = Elapsed(area.refilled, tick) * m_budget.perSecond;
        area.milliTokens = std::min(full, area.milliTokens + gained);
    }
    // Never moves back, or a late line with an older tick would have the same span credited twice.
    area.refilled = std::max(area.refilled, tick);
    if (area.milliTokens < 1000) return false;
    area.milliTokens -= 1000;
    return true;
}

void LineGate::Drop(const std::string& name, Level level, uint64_t tick) {
    Area& area = m_areas[name];
    // m_areasWithDrops counts the areas whose `dropped` is not 0; ReportDrops relies on it to
    // return early.
    if (area.dropped++ == 0) {
        ++m_areasWithDrops;
        area.firstDrop = tick;
        area.worst = level;
    } else if (MoreSevere(level, area.worst)) {
        area.worst = level;
    }
    area.lastDrop = tick;
}

void LineGate::EndRepeats(const LocalTime& time, uint64_t tick, std::vector<GateLine>& out) {
    if (m_holding && m_heldWritten && m_repeats > 0) {
        GateLine count;
        count.level = m_held.level;
        count.area = m_held.area;
        count.message = "the previous line repeated " + Counted(m_repeats, "time", "times") +
                        " in " + Seconds(Elapsed(m_held.tick, m_lastRepeat));
        count.time = time;
        count.tick = tick;
        count.exempt = true;
        out.push_back(std::move(count));
    }
    m_holding = false;
    m_repeats = 0;
}

void LineGate::ReportDrops(const LocalTime& time, uint64_t tick, bool all,
                           std::vector<GateLine>& out) {
    if (m_areasWithDrops == 0) return;
    for (auto& [name, area] : m_areas) {
        if (area.dropped == 0) continue;
        // Holds the notice back while the flood is both young and still running: drops from 0 to
        // 3000 ms are reported by a line at 4000 ms.
        if (!all && Elapsed(area.firstDrop, tick) < kReportEveryMs &&
            Elapsed(area.lastDrop, tick) < kQuietMs)
            continue;
        GateLine notice;
        notice.level = area.worst;
        notice.area = "log";
        notice.message = Counted(area.dropped, "line", "lines") + " of [" + name + "] dropped in " +
                         Seconds(Elapsed(area.firstDrop, area.lastDrop)) + ": more than " +
                         std::to_string(m_budget.burst) + " at once or " +
                         std::to_string(m_budget.perSecond) + " a second";
        notice.time = time;
        notice.tick = tick;
        notice.exempt = true;
        out.push_back(std::move(notice));
        // The entry stays in the map, so the area keeps its token level and gets no fresh burst.
        area.dropped = 0;
        --m_areasWithDrops;
    }
}

}  // namespace diag
