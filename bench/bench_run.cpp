// A search run through the real window against the local results service on
// loopback: the program's time per keyword against a bare client fetching
// the same pages, and how little CPU it uses while it waits for slow answers.
#include "RatioMain.h"
#include "app/HitCount.h"
#include "app/SearchRun.h"
#include "app/TFHitTally.h"
#include "corpus/DocumentReaders.h"
#include "platform/AppServices.h"
#include "platform/QtText.h"
#include "service/http/ResultsService.h"
#include "service/pages/ResultsPage.h"
#include "text/CodePage932.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

namespace {

constexpr int Keywords = 1000;
constexpr int DelayedKeywords = 20;

// The window needs a display of some kind; a benchmark run needs none.
const bool offscreen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();
int argc = 1;
char name[] = "bench_run";
char *argv[] = {name, nullptr};
THitTallyApplication app(argc, argv);

// A results page of about 30 KB, as a real one with its ten results is.
void ServePage(const httplib::Request &request, httplib::Response &response)
{
    static const std::string filler = [] {
        std::string text;
        while (text.size() < 28 * 1024)
            text +=
                "<div class=\"r\"><a href=\"/doc\">検索結果の見出し</a><span>説明文がここに入ります。</span></div>\n";
        return text;
    }();
    std::string page = ResultsPage(request.get_param_value("q"), "12,345");
    page.insert(page.find("</body>"), filler);
    response.set_content(cp932::FromUtf8(page), "text/html; charset=Shift_JIS");
}

int Port()
{
    static const int port = [] {
        static TResultsService service(ServePage);
        return service.Start();
    }();
    return port;
}

std::string Endpoint(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

QString KeywordList(int count)
{
    QString list;
    for (int i = 0; i < count; ++i)
        list += QStringLiteral("キーワード%1\n").arg(i, 4, 10, QLatin1Char('0'));
    return list;
}

THitTallySettings Settings(int port)
{
    THitTallySettings settings = THitTallySettings::FromBuild();
    settings.SearchEndpoint = Endpoint(port);
    const auto report = [](QWidget *, const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    settings.StandardErrorBox = report;
    settings.ErrorMessageBox = [report](QWidget *w, const QString &, const QString &text) { report(w, text); };
    return settings;
}

void RunWindow(benchmark::State &state, int port, int keywords)
{
    TFHitTally window(Settings(port));
    window.show();
    window.findChild<QPlainTextEdit *>(QStringLiteral("MemoChk"))->setPlainText(KeywordList(keywords));
    auto *run = window.findChild<QPushButton *>(QStringLiteral("BRun"));
    for (auto _ : state)
        run->click();
}

void BM_RunProgram(benchmark::State &state)
{
    RunWindow(state, Port(), Keywords);
}

void BM_RunBareClient(benchmark::State &state)
{
    // The same requests the window sends, one after the other.
    const THitTallySettings settings = Settings(Port());
    std::vector<std::string> paths;
    for (const QString &keyword : KeywordLines(KeywordList(Keywords)))
        paths.push_back(BuildRequestUrl("", FromQString(keyword), settings.PartnerClient, settings.PartnerChannel));
    httplib::Client client("127.0.0.1", Port());
    client.set_keep_alive(true);
    // Compressed answers, asked for as the program's loader asks (the
    // service then compresses both the same way).
    const httplib::Headers headers{{"Accept-Encoding", "zstd, br, gzip, deflate"}};
    for (auto _ : state)
        for (const std::string &path : paths)
            benchmark::DoNotOptimize(client.Get(path.c_str(), headers));
}

// The slow service runs as a process of its own, so that the CPU time
// measured here is the program's alone.
void BM_RunSlowService(benchmark::State &state)
{
    // An index of its own, over one small document: the benchmark leaves
    // the user's index alone.
    QTemporaryDir corpus;
    QTemporaryDir db;
    QFile document(corpus.filePath(QStringLiteral("a.txt")));
    if (!document.open(QIODevice::WriteOnly) || document.write("キーワードの文書") <= 0) {
        state.SkipWithError("cannot write the corpus");
        return;
    }
    document.close();
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--delay-ms"), QStringLiteral("100"),
                   QStringLiteral("--db"), db.path(), QStringLiteral("--corpus"), corpus.path()});
    // Its first line names the address it serves on, once it listens.
    int port = 0;
    if (service.waitForStarted() && service.waitForReadyRead(60000))
        port = QUrl(QString::fromLatin1(service.readLine().trimmed())).port();
    if (port <= 0) {
        state.SkipWithError("the results service did not start");
        return;
    }
    RunWindow(state, port, DelayedKeywords);
    service.kill();
    service.waitForFinished();
}

// The program against the real service on the default corpus: keywords of
// two to four characters from the corpus's own text, end to end.
void BM_RunDefaultCorpus(benchmark::State &state)
{
    static const QString keywords = [] {
        QString list;
        std::mt19937 random(7);
        int count = 0;
        for (const char *const path : {"/usr/share/man/ja/man1", "/usr/share/man/ja/man8"}) {
            std::error_code error;
            for (std::filesystem::directory_iterator it(path, error), end; it != end && count < Keywords;
                 it.increment(error)) {
                for (const TDocument &document : ReadAllDocuments(it->path().string())) {
                    const QString text = QString::fromStdString(document.text).simplified().remove(u' ');
                    for (int k = 0; k < 3 && text.size() >= 8 && count < Keywords; ++k, ++count) {
                        const qsizetype length = 2 + static_cast<qsizetype>(random() % 3);
                        list += text.mid(static_cast<qsizetype>(random() % static_cast<unsigned>(text.size() - length)),
                                         length) +
                                u'\n';
                    }
                }
            }
        }
        return list;
    }();
    if (keywords.count(u'\n') < Keywords) {
        state.SkipWithError("the default corpus is not installed");
        return;
    }
    QTemporaryDir db;
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db.path()});
    int port = 0;
    if (service.waitForStarted() && service.waitForReadyRead(120000))
        port = QUrl(QString::fromLatin1(service.readLine().trimmed())).port();
    if (port <= 0) {
        state.SkipWithError("the results service did not start");
        return;
    }
    TFHitTally window(Settings(port));
    window.show();
    window.findChild<QPlainTextEdit *>(QStringLiteral("MemoChk"))->setPlainText(keywords);
    auto *run = window.findChild<QPushButton *>(QStringLiteral("BRun"));
    for (auto _ : state)
        run->click();
    service.kill();
    service.waitForFinished();
}

BENCHMARK(BM_RunProgram)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RunBareClient)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RunSlowService)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->MeasureProcessCPUTime();
// The program's whole lookup against the bare fetch of the same pages: both
// vary with the machine, their ratio far less.
const RatioCheck perKeyword("BM_RunProgram", "BM_RunBareClient", 4.0);
const PerItemReport programPerKeyword("BM_RunProgram", Keywords);
const PerItemReport barePerKeyword("BM_RunBareClient", Keywords);
const CpuShareCheck waiting("BM_RunSlowService", 0.05);
BENCHMARK(BM_RunDefaultCorpus)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
const PerItemReport defaultCorpus("BM_RunDefaultCorpus", Keywords);

} // namespace
