// Exporting a full results grid (65,535 rows) with events pumped ahead of
// every row, against writing the same bytes with one write.
#include "RatioMain.h"
#include "ResultsGrid.h"
#include "app/CsvFile.h"
#include "platform/AppServices.h"
#include "text/CodePage932.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

constexpr int Rows = 65535;

const TGridData &Grid()
{
    // Built on the first call and then shared, so both benchmarks work from the same rows.
    static const TGridData grid = MakeResultsGrid(Rows, 3);
    return grid;
}

QTemporaryDir &Folder()
{
    // The folder is deleted with its files when this static object is destroyed at exit.
    static QTemporaryDir dir;
    return dir;
}

std::string Path(const char *name)
{
    return (Folder().path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
}

void BM_ExportWithPumping(benchmark::State &state)
{
    const std::string path = Path("HitTally.csv");
    for (auto _ : state) {
        TMessagePump pump;
        WriteCsvFile(path, Grid(), [&pump] { pump.Pump(); });
    }
}

void BM_SingleWrite(benchmark::State &state)
{
    const std::string path = Path("HitTally.csv");
    TMessagePump pump;
    // One export ahead of the timed loop supplies the bytes, so the baseline writes exactly what
    // the export produces without paying for formatting it.
    WriteCsvFile(path, Grid(), [&pump] { pump.Pump(); });
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string content = bytes.str();
    const std::string plain = Path("plain.csv");
    for (auto _ : state) {
        // Truncating makes each pass write the file anew; opening and closing count towards the
        // baseline's time.
        const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, content.data(), content.size()));
        ::close(fd);
    }
}

BENCHMARK(BM_ExportWithPumping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleWrite)->Unit(benchmark::kMillisecond);
// Registered during static initialisation, before main runs. The names must equal the benchmark
// functions' names, or the check is skipped without a message.
const RatioCheck check("BM_ExportWithPumping", "BM_SingleWrite", 3.0);

// Event pumping needs an application object for the whole run.
int argc = 1;
// QCoreApplication keeps referring to argc and argv, so they have static lifetime and are defined
// ahead of it.
char name[] = "bench_export";
char *argv[] = {name, nullptr};
const QCoreApplication app(argc, argv);

} // namespace
