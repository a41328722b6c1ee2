#include "RatioMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iomanip>
#include <unistd.h>
#include <iostream>
#include <map>
#include <vector>

namespace {

struct Pair {
    std::string subject;
    std::string baseline;
    double target;
};

std::vector<Pair> &Pairs()
{
    static std::vector<Pair> pairs;
    return pairs;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that logs stay plain text.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The fastest repetition: the machine's noise only ever adds time.
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.run_name.str();
            const double t = run.GetAdjustedRealTime();
            const auto it = times_.find(name);
            if (it == times_.end() || t < it->second)
                times_[name] = t;
        }
    }
    const std::map<std::string, double> &Times() const { return times_; }

private:
    std::map<std::string, double> times_;
};

} // namespace

RatioCheck::RatioCheck(std::string subject, std::string baseline, double target)
{
    Pairs().push_back({std::move(subject), std::move(baseline), target});
}

int main(int argc, char **argv)
{
    // Five repetitions unless told otherwise; the ratio uses the best of each.
    std::vector<char *> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven = repetitionsGiven || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    static char repetitions[] = "--benchmark_repetitions=5";
    if (!repetitionsGiven)
        args.insert(args.begin() + 1, repetitions);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    argc = count;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Pair &p : Pairs()) {
        const auto s = reporter.Times().find(p.subject);
        const auto b = reporter.Times().find(p.baseline);
        if (s == reporter.Times().end() || b == reporter.Times().end())
            continue;
        const double ratio = s->second / b->second;
        // Through std::cout, like the report above it, so the lines keep their order.
        std::cout << "ratio " << p.subject << " / " << p.baseline << " = " << std::fixed << std::setprecision(2)
                  << ratio << " (target at most " << std::setprecision(1) << p.target << ")"
                  << (ratio <= p.target ? "" : "  ** over target **") << std::endl;
    }
    benchmark::Shutdown();
    // Timings on a shared machine are noisy: a ratio over its target is
    // reported above, never turned into a failed run.
    return 0;
}
