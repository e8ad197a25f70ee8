/*
 * Gathers benchmark results as the library delivers them and prints them once all have run.
 * ReportRuns fills maps keyed by benchmark name, and Finalize turns these into a table and then
 * into ratios. The verdict in met_ starts true and can only fall, through an error or a missed
 * goal.
 */
#include "ratio_reporter.h"

#include <cstdio>

namespace bench {

bool RatioReporter::ReportContext(const Context& context) {
    std::printf("%d CPUs at %.0f MHz; ns per operation, median and fastest of the repetitions (running...)\n",
                context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6);
    std::fflush(stdout);
    // True lets the library go on to run the benchmarks.
    return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) {
            std::printf("%-40s error: %s\n", run.run_name.str().c_str(), run.error_message.c_str());
            met_ = false;
            continue;
        }
        // Real time per iteration in ns, whatever unit the benchmark reports in.
        const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const std::string name = run.run_name.str();
        // Single repetitions only lower the minimum: 120, 100 and 110 ns leave 100.
        if (run.run_type == Run::RT_Iteration) {
            auto [at, fresh] = fastest_ns_.emplace(name, ns);
            if (!fresh && ns < at->second) at->second = ns;
            continue;
        }
        if (run.aggregate_name == "median") {
            median_ns_[name] = ns;
            // The map sorts by family index, which gives Finalize its printing order.
            family_[run.family_index] = name;
        }
    }
}

// Gives 0 for a name without repetitions, which Finalize tests before dividing.
double RatioReporter::fastest(const std::string& name) const {
    auto at = fastest_ns_.find(name);
    return at == fastest_ns_.end() ? 0 : at->second;
}

void RatioReporter::Finalize() {
    std::printf("%-40s %14s %14s\n", "", "median", "fastest");
    for (const auto& [order, name] : family_)
        std::printf("%-40s %11.1f ns %11.1f ns\n", name.c_str(), median_ns_[name], fastest(name));
    // The goals hold for the medians. On a machine shared with other work the fastest
    // repetitions of a pair are the steadier comparison of the code itself.
    std::printf("\nratios %42s %8s\n", "median", "fastest");
    for (const Ratio& r : ratios_) {
        auto a = median_ns_.find(r.numerator), b = median_ns_.find(r.denominator);
        // A pair lacking either median, as when a filter leaves one benchmark out, is not printed
        // and does not touch met_.
        if (a == median_ns_.end() || b == median_ns_.end() || b->second <= 0) continue;
        const double ratio = a->second / b->second;
        const double fastest_b = fastest(r.denominator);
        const double fastest_ratio = fastest_b > 0 ? fastest(r.numerator) / fastest_b : 0;
        if (r.goal > 0) {
            // Medians of 80 and 100 ns give 0.8, which still meets a goal of 0.8.
            const bool ok = ratio <= r.goal;
            met_ = met_ && ok;
            std::printf("%-48s %7.3f  %7.3f  (goal at most %.2f) %s\n", r.what, ratio, fastest_ratio, r.goal,
                        ok ? "ok" : "MISSED");
        } else {
            std::printf("%-48s %7.3f  %7.3f\n", r.what, ratio, fastest_ratio);
        }
    }
}

}  // namespace bench
