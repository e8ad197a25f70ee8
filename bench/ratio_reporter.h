// Prints the median and the fastest real time of each benchmark's repetitions, in the order
// the benchmarks were registered, then the ratios of chosen pairs, the medians' against their
// goals.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <span>
#include <string>

namespace bench {

struct Ratio {
    const char* what;
    const char* numerator;  // benchmark names
    const char* denominator;
    double goal;  // at most this; 0 when the ratio is only reported
};

class RatioReporter : public benchmark::BenchmarkReporter {
public:
    explicit RatioReporter(std::span<const Ratio> ratios) : ratios_(ratios) {}
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;
    bool all_goals_met() const { return met_; }

private:
    std::span<const Ratio> ratios_;
    double fastest(const std::string& name) const;

    std::map<std::string, double> median_ns_, fastest_ns_;
    std::map<int64_t, std::string> family_;  // names by the order the benchmarks were registered in
    bool met_ = true;
};

}  // namespace bench
