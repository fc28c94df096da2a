// The registry of benchmark pairs and the reporter that prints their table.
#include "pair_table.h"

#include <algorithm>
#include <cstdio>

namespace rk::bench {
namespace {

std::vector<Pair>& pairList() {
    static std::vector<Pair> list;
    return list;
}

// Converts a time in its benchmark's unit to seconds, so benchmarks registered with different
// units share one table.
double toSeconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return value * 1e-9;
        case benchmark::kMicrosecond:
            return value * 1e-6;
        case benchmark::kMillisecond:
            return value * 1e-3;
        case benchmark::kSecond:
            return value;
    }
    return value;
}

// Picks the largest unit that keeps the number at least 1. For example, 0.0042 becomes 4.20 ms,
// and anything under a microsecond prints as whole nanoseconds.
std::string formatTime(double seconds) {
    char text[32];
    if (seconds >= 1.0)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    return text;
}

}  // namespace

void addPair(std::string workload, std::string ours, std::string other, std::string baseline) {
    pairList().push_back({std::move(workload), std::move(ours), std::move(other), std::move(baseline)});
}

const std::vector<Pair>& pairs() {
    return pairList();
}

void PairReporter::ReportRuns(const std::vector<Run>& runs) {
    // The usual console lines are printed first; this method only records timings.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        const std::string& name = run.run_name.function_name;
        // The per-iteration real time, converted to seconds.
        const double seconds = toSeconds(run.GetAdjustedRealTime(), run.time_unit);
        // A median replaces anything stored and is marked, so no later plain run of that name can
        // replace it. Without repetitions, the single run's time is kept.
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median")
                m_times[name] = {seconds, true};
        } else if (!m_times[name].fromMedian) {
            m_times[name] = {seconds, false};
        }
    }
}

void PairReporter::printPairs(std::ostream& out) const {
    auto timeOf = [&](const std::string& name) -> const Seconds* {
        auto it = m_times.find(name);
        return it == m_times.end() ? nullptr : &it->second;
    };
    // Baseline names in order of first appearance, which sets the order of the tables.
    std::vector<std::string> baselines;
    for (const Pair& pair : pairs()) {
        if (std::find(baselines.begin(), baselines.end(), pair.baseline) == baselines.end())
            baselines.push_back(pair.baseline);
    }
    for (const std::string& baseline : baselines) {
        bool started = false;
        for (const Pair& pair : pairs()) {
            const Seconds* ours = timeOf(pair.ours);
            const Seconds* other = timeOf(pair.other);
            // Rows where neither side ran are dropped, and a baseline whose rows all drop gets no
            // table header.
            if (pair.baseline != baseline || (!ours && !other))
                continue;
            if (!started) {
                out << "\n| Workload | Reelkeep | " << baseline << " | Ratio |\n|---|---:|---:|---:|\n";
                started = true;
            }
            char ratio[32] = "-";
            // The ratio stays a dash unless both sides ran and the other time is positive. For
            // example, 2 ms against 4 ms prints 0.50.
            if (ours && other && other->value > 0)
                std::snprintf(ratio, sizeof ratio, "%.2f", ours->value / other->value);
            out << "| " << pair.workload << " | " << (ours ? formatTime(ours->value) : "-") << " | "
                << (other ? formatTime(other->value) : "-") << " | " << ratio << " |\n";
        }
    }
    out << "\nRatio = Reelkeep time / the other side's time per iteration; below 1 means Reelkeep is faster.\n";
}

}  // namespace rk::bench
