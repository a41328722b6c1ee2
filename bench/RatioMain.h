#pragma once
#include <string>

// Declares that the benchmark named `subject` is to be compared with the one
// named `baseline`; the ratio of their mean real times is printed after the
// run, with the target it should stay under.
struct RatioCheck {
    RatioCheck(std::string subject, std::string baseline, double target);
};
