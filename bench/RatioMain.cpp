#include "RatioMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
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
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int status = 0;
    for (const Pair &p : Pairs()) {
        const auto s = reporter.Times().find(p.subject);
        const auto b = reporter.Times().find(p.baseline);
        if (s == reporter.Times().end() || b == reporter.Times().end())
            continue;
        const double ratio = s->second / b->second;
        std::printf("ratio %s / %s = %.2f (target at most %.1f)%s\n", p.subject.c_str(), p.baseline.c_str(), ratio,
                    p.target, ratio <= p.target ? "" : "  ** over target **");
        if (ratio > p.target)
            status = 1;
    }
    benchmark::Shutdown();
    return status;
}
