#pragma once
#include <string>

// Declares that the benchmark named `subject` is to be compared with the one
// named `baseline`; the ratio of their best real times is printed after the
// run, with the target it should stay under.
struct RatioCheck {
    RatioCheck(std::string subject, std::string baseline, double target);
};

// The share of a benchmark's real time that its thread spent on the CPU.
struct CpuShareCheck {
    CpuShareCheck(std::string subject, double target);
};

// The subject's best real time per item, in milliseconds, recorded without
// a target.
struct PerItemReport {
    PerItemReport(std::string subject, int items);
};
