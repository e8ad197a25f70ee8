#include "ratio_reporter.h"

#include <cstdio>

namespace bench {

bool RatioReporter::ReportContext(const Context& context) {
    std::printf("%d CPUs at %.0f MHz; median of repetitions, ns per operation (running...)\n",
                context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6);
    std::fflush(stdout);
    return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) {
            std::printf("%-40s error: %s\n", run.run_name.str().c_str(), run.error_message.c_str());
            met_ = false;
            continue;
        }
        if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
        // Real time per iteration in ns, whatever unit the benchmark reports in.
        const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        median_ns_[run.run_name.str()] = ns;
        char line[160];
        std::snprintf(line, sizeof line, "%-40s %14.1f ns", run.run_name.str().c_str(), ns);
        lines_[run.family_index] = line;
    }
}

void RatioReporter::Finalize() {
    for (const auto& [order, line] : lines_) std::printf("%s\n", line.c_str());
    std::printf("\nratios\n");
    for (const Ratio& r : ratios_) {
        auto a = median_ns_.find(r.numerator), b = median_ns_.find(r.denominator);
        if (a == median_ns_.end() || b == median_ns_.end() || b->second <= 0) continue;
        const double ratio = a->second / b->second;
        if (r.goal > 0) {
            const bool ok = ratio <= r.goal;
            met_ = met_ && ok;
            std::printf("%-48s %7.3f  (goal at most %.2f) %s\n", r.what, ratio, r.goal, ok ? "ok" : "MISSED");
        } else {
            std::printf("%-48s %7.3f\n", r.what, ratio);
        }
    }
}

}  // namespace bench
