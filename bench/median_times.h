// The time that stands for each benchmark of a run, by name: the median of
// its repetitions where there are some, else its one run. The benchmarks'
// reporters read their ratios from it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>

struct MedianTimes {
    std::map<std::string, double> times;
    std::set<std::string> medians;

    void take(const benchmark::BenchmarkReporter::Run& run, const std::string& name) {
        using Run = benchmark::BenchmarkReporter::Run;
        if (run.error_occurred) return;
        if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) times[name] = run.GetAdjustedRealTime();
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
            times[name] = run.GetAdjustedRealTime();
            medians.insert(name);
        }
    }
};
