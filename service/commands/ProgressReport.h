#pragma once
// The command line's commands: an index run's progress on standard error,
// a bar on a terminal that follows the bytes read with the time left, each
// file passed over on a line of its own, and the run's summary.

#include "index/IndexUpdate.h"

#include <chrono>

class TReport {
public:
    TReport();

    TIndexProgress Progress();
    void Finished(const TIndexSummary &summary);

private:
    // The bar follows the bytes read (as stored: compressed bytes for a
    // compressed file), with the time left at the pace so far.
    void Advanced(long long done, long long total);
    void ClearBar();

    bool terminal_;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_{};
};
