#include "RatioMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

enum class Kind { Ratio, CpuShare, PerItem };

struct Check {
    Kind kind;
    std::string subject;
    std::string baseline;
    int items;
    double target;
};

std::vector<Check> &Checks()
{
    static std::vector<Check> checks;
    return checks;
}

struct Times {
    double real;
    double cpu;
};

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
            // By function name: per-benchmark settings also show in the full name.
            const std::string name = run.run_name.function_name;
            // Seconds, whatever unit the benchmark reports in.
            const double scale = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const Times t{run.GetAdjustedRealTime() / scale, run.GetAdjustedCPUTime() / scale};
            const auto it = times_.find(name);
            if (it == times_.end() || t.real < it->second.real)
                times_[name] = t;
        }
    }
    const Times *Find(const std::string &name) const
    {
        const auto it = times_.find(name);
        return it == times_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Times> times_;
};

} // namespace

RatioCheck::RatioCheck(std::string subject, std::string baseline, double target)
{
    Checks().push_back({Kind::Ratio, std::move(subject), std::move(baseline), 1, target});
}

CpuShareCheck::CpuShareCheck(std::string subject, double target)
{
    Checks().push_back({Kind::CpuShare, std::move(subject), std::string(), 1, target});
}

PerItemReport::PerItemReport(std::string subject, int items)
{
    Checks().push_back({Kind::PerItem, std::move(subject), std::string(), items, 0});
}

int main(int argc, char **argv)
{
    // Five repetitions unless told otherwise; the ratio uses the best of each.
    // The repetitions of the benchmarks run interleaved in random order, so
    // that a machine that gets faster or slower during the run does not
    // favour whichever side ran first.
    std::vector<char *> args(argv, argv + argc);
    const auto given = [&](const char *flag) {
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]).rfind(flag, 0) == 0)
                return true;
        return false;
    };
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions"))
        args.insert(args.begin() + 1, repetitions);
    if (!given("--benchmark_enable_random_interleaving"))
        args.insert(args.begin() + 1, interleaving);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    argc = count;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Check &c : Checks()) {
        const Times *s = reporter.Find(c.subject);
        const Times *b = c.kind == Kind::CpuShare || c.kind == Kind::PerItem ? s : reporter.Find(c.baseline);
        if (!s || !b)
            continue;
        double value = 0;
        std::string what;
        switch (c.kind) {
        case Kind::Ratio:
            value = s->real / b->real;
            what = "ratio " + c.subject + " / " + c.baseline;
            break;
        case Kind::CpuShare:
            value = s->cpu / s->real;
            what = "cpu share " + c.subject;
            break;
        case Kind::PerItem:
            if (s->real <= 0)
                continue;
            std::cout << "ms per item " << c.subject << " = " << std::fixed << std::setprecision(2)
                      << s->real / c.items * 1000.0 << " (recorded, no target)" << std::endl;
            continue;
        }
        // Through std::cout, like the report above it, so the lines keep their order.
        std::cout << what << " = " << std::fixed << std::setprecision(c.kind == Kind::CpuShare ? 3 : 2) << value
                  << " (target at most " << std::setprecision(c.kind == Kind::CpuShare ? 2 : 1) << c.target << ")"
                  << (value <= c.target ? "" : "  ** over target **") << std::endl;
    }
    benchmark::Shutdown();
    // Timings on a shared machine are noisy: a ratio over its target is
    // reported above, never turned into a failed run.
    return 0;
}
