/*
 * Draws an index run's progress on standard error. Progress hands out callbacks that lead back
 * into the report: an advance redraws one bar in place, and a skipped file clears the bar before
 * its message so that the two do not share a line. Finished does the same before the summary.
 */
#include "service/commands/ProgressReport.h"

#include "system/Terminal.h"

#include <algorithm>
#include <cstdio>

TReport::TReport() : terminal_(ErrorsGoToTerminal()) {}

// The callbacks hold this, so the report must outlive the TIndexProgress and must not be moved
// meanwhile.
TIndexProgress TReport::Progress()
{
    TIndexProgress progress;
    progress.advanced = [this](long long done, long long total) { Advanced(done, total); };
    progress.skipped = [this](const std::string &what, const std::string &why) {
        ClearBar();
        std::fprintf(stderr, "skipped %s: %s\n", what.c_str(), why.c_str());
    };
    return progress;
}

void TReport::Finished(const TIndexSummary &summary)
{
    ClearBar();
    std::fprintf(stderr, "%s\n", SummaryLine(summary).c_str());
}

void TReport::Advanced(long long done, long long total)
{
    if (!terminal_ || total == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // At most ten redraws a second, but the end of the run is drawn however soon it comes.
    if (now - lastDrawn_ < std::chrono::milliseconds(100) && done < total)
        return;
    lastDrawn_ = now;
    constexpr int Width = 40;
    // Multiplied before dividing, as whole numbers would otherwise give 0: 25 of 100 fills 10 of
    // the 40 places. min keeps a done beyond total inside the bar.
    const int filled = static_cast<int>(std::min(done, total) * Width / total);
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    char left[32] = "";
    // The pace so far is carried on: 10 seconds for 25 of 100 leaves 10 * 75 / 25 = 30 seconds,
    // shown as 0:30.
    if (done > 0 && done < total && elapsed > 1) {
        const auto seconds =
            static_cast<long long>(elapsed * static_cast<double>(total - done) / static_cast<double>(done));
        std::snprintf(left, sizeof left, ", %lld:%02lld left", seconds / 60, seconds % 60);
    }
    std::fprintf(stderr, "\r[%.*s%*s] %.1f/%.1f MB%s\033[K", filled, "########################################",
                 Width - filled, "", static_cast<double>(done) / 1e6, static_cast<double>(total) / 1e6, left);
    std::fflush(stderr);
    barShown_ = true;
}

void TReport::ClearBar()
{
    if (barShown_)
        std::fputs("\r\033[K", stderr);
    barShown_ = false;
}
