// The sources a user counts in, kept beside the index and brought up to date
// inside the running service: what cannot be a source, counts that switch
// to a new source's index the moment it is complete with every request
// answered meanwhile, a run stopped or a source gone with the previous
// counts still served, the owner alone asking or changing anything, and
// the command line editing the same list.
#include "AozoraMirror.h"
#include "Archives.h"
#include "CorpusFiles.h"
#include "Cp932Literals.h"
#include "DumpMirror.h"
#include "FaultServer.h"
#include "FirstLine.h"
#include "Sha1.h"
#include "TestUniDic.h"
#include "fetch/Catalogue.h"
#include "index/Generations.h"
#include "index/SourceList.h"
#include "owner/OwnerKey.h"
#include "service/api/FetchApi.h"
#include "service/api/SourcesApi.h"
#include "service/commands/DefaultFolders.h"
#include "service/commands/GivenCorpus.h"
#include "service/http/PageText.h"
#include "service/pages/Pages.h"
#include "system/PathText.h"
#include "words/WordCutter.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using fixture::Path;
using fixture::Write;

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Utf8Text(const httplib::Result &answer)
{
    return answer ? answer->body : std::string();
}

} // namespace

class TestSources : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QTemporaryDir runtime;
    std::string key;

    std::string In(const char *name) { return Path(scratch.filePath(QString::fromUtf8(name))); }

    static TIndexProgress Quiet()
    {
        TIndexProgress progress;
        progress.advanced = [](long long, long long) {};
        progress.skipped = [](const std::string &, const std::string &) {};
        return progress;
    }

    // Where the service finds the words' dictionary over db, the test's
    // put where it keeps a fetched one when the system installs none.
    static TUniDicPlaces ServiceUniDic(const std::string &db)
    {
        fixture::GiveServiceUniDic(FetchedUniDicFolder(CorporaFolder(db)));
        return UniDicPlaces(db);
    }

    // The service as it runs: served indexes, the runner and the API, the
    // words' dictionary where the service looks for it.
    struct TRunning {
        TUniDicPlaces dictionary;
        TServedIndex index;
        TPageContext pages;
        TResultsService service;
        TIndexRunner runner;
        int port = 0;

        TRunning(const std::string &db, const std::string &key, int rescanSeconds = 0)
            : dictionary(ServiceUniDic(db)), index(db), pages(SearchIn(index, dictionary)), service(key),
              runner(
                  HITTALLY_RESULTS_SERVICE, db, [this] { index.Reopen(); }, rescanSeconds)
        {
            ServePages(service, pages);
            ServeSources(service, runner, index, db);
            port = service.Start();
        }
    };

    // Downloads as a test makes them: named, quick to retry.
    static TDownloadOptions TestDownloads()
    {
        TDownloadOptions options;
        options.userAgent = "HitTally/test";
        options.firstPauseMs = 10;
        return options;
    }

    // What a fetch does with its files once they are whole, as the service
    // does it.
    static TFetchRunner::TAddSource KeepIn(const std::string &db, TRunning &running)
    {
        return [&db, &running](const std::string &path, const std::string &split, const std::string &replaces) {
            return KeepFetchedSource(db, running.runner, path, split, replaces);
        };
    }

    // A process of the test in a mount namespace of its own (and a user
    // namespace, for a user who is not root), where a small disk can be
    // mounted that nothing else sees.
    static QStringList MountNamespace() { return {IsRoot() ? u"-m"_qs : u"-rm"_qs}; }
    static bool IsRoot()
    {
#ifdef _WIN32
        return false;
#else
        return ::geteuid() == 0;
#endif
    }

    // Whether this system lets the test mount a small disk on the folder:
    // Linux's mount namespaces, where the service runs as a Linux program.
    static bool CanMountSmallDisk(const std::string &folder)
    {
#ifdef _WIN32
        return false;
#endif
        QProcess probe;
        probe.start(u"unshare"_qs, MountNamespace() + QStringList{u"sh"_qs, u"-c"_qs, u"mount -t tmpfs tmpfs \"$1\""_qs,
                                                                  u"sh"_qs, QString::fromStdString(folder)});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    nlohmann::json Status(httplib::Client &client)
    {
        return nlohmann::json::parse(Utf8Text(client.Get(SourcesPath, {{OwnerKeyHeader, key}})), nullptr, false);
    }

    long long Count(httplib::Client &client, const std::string &keyword, bool &answered)
    {
        const auto page =
            client.Get("/hws/search?q=" + httplib::detail::encode_query_param(keyword), {{OwnerKeyHeader, key}});
        answered = page && page->status == 200;
        if (!answered)
            return -1;
        // "約 <b>N</b> 件" in Shift_JIS (約 is 0x96 0xF1): the digits after it
        // between the bold tags.
        const std::size_t about = page->body.find("\x96\xF1");
        const std::size_t bold = about == std::string::npos ? about : page->body.find("<b>", about);
        if (bold != std::string::npos)
            return std::atoll(page->body.c_str() + bold + 3);
        // "…に一致する情報は見つかりませんでした。": 見つかりません in Shift_JIS.
        return page->body.find("\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1") != std::string::npos ? 0
                                                                                                                : -1;
    }

    // An index run's end, waited for as long as a slow, busy machine may
    // take (a run of the full-disk test takes 11 s alone, over 30 s beside
    // a build).
    bool WaitIdle(httplib::Client &client)
    {
        for (int i = 0; i < 2400; ++i) {
            const nlohmann::json status = Status(client);
            if (status.is_object() && !status["running"].get<bool>())
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // A source of one small file, and one of 120 files whose index takes
    // several times their size.
    void WriteSmallAndLargeSources()
    {
        Write(scratch.filePath(u"full/a/one.txt"_qs), "りんごの話");
        // Text that makes an index of several times its size: many
        // different characters, so many different bigrams.
        std::uint32_t seed = 1;
        for (int i = 0; i < 120; ++i) {
            std::string text = "みかんの話 ";
            for (int c = 0; c < 20000; ++c) {
                seed = seed * 1103515245 + 12345;
                const char32_t kanji = 0x4E00 + (seed >> 8) % 20000;
                text += QString::fromUcs4(&kanji, 1).toStdString();
            }
            Write(scratch.filePath(QStringLiteral("full/b/%1.txt").arg(i)), text);
        }
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        key = LoadOrMakeOwnerKey();
    }

    // What cannot be a source, said in words; a first list starts from
    // what the index holds.
    void whatCannotBeASource()
    {
        const std::string db = In("r/db");
        Write(scratch.filePath(u"r/a/one.txt"_qs), "一つ目");
        Write(scratch.filePath(u"r/b/two.txt"_qs), "二つ目");
        UpdateIndex(db, {In("r/a")}, Quiet());
        // Before any list is kept, the index's own sources are the list
        // (what the sources window shows of an index made with --corpus).
        QVERIFY(!LoadSourceList(db));
        QCOMPARE(KeptSources(db).size(), std::size_t(1));
        QCOMPARE(EditSourceList(db, [](std::vector<TCorpusSource> &) { return std::string(); }), std::string());
        const std::vector<TCorpusSource> list = LoadSourceList(db).value();
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE(list[0].path, In("r/a"));
        const std::vector<std::pair<std::string, const char *>> cases = {
            {In("r/b"), ""},
            {In("r/missing"), "no such file or folder"},
            {In("r/a"), "already a source"},
            {In("r/a") + "/", "already a source"},
            {In("r/a/one.txt"), "inside another source"},
            {In("r"), "holds the index itself"},
            {db, "holds the index itself"},
            {db + "/sources", "inside the index folder"},
        };
        for (const auto &[given, why] : cases) {
            std::vector<std::string> forms{given};
#ifdef _WIN32
            // Typed with the system's own separators, it is the same path.
            forms.push_back(given);
            std::replace(forms.back().begin(), forms.back().end(), '/', '\\');
#endif
            for (const std::string &path : forms) {
                const std::string refusal = SourceRefusal(db, list, path);
                QVERIFY2(std::string_view(why).empty() ? refusal.empty() : refusal.rfind(why, 0) == 0,
                         qPrintable(QString::fromStdString(path) + u": "_qs + QString::fromStdString(refusal)));
            }
        }
#ifdef _WIN32
        // A path so typed is kept with '/' between its names.
        std::string typed = In("r/a") + "\\";
        std::replace(typed.begin(), typed.end(), '/', '\\');
        QCOMPARE(NormalSourcePath(typed), In("r/a"));
#endif
        Write(scratch.filePath(u"r/c/three.txt"_qs), "三つ目");
        const std::vector<TCorpusSource> inner{{In("r/c/three.txt"), TTextSplit::Whole}};
        QCOMPARE(SourceRefusal(db, inner, In("r/c")), "holds another source, " + In("r/c/three.txt"));
    }

    // A source added to the running service: its counts arrive the moment
    // its index is complete; every request meanwhile is answered, with the
    // count before or after. Nobody but the owner asks or changes anything.
    void addingASourceWhileCounting()
    {
        const std::string db = In("live/db");
        Write(scratch.filePath(u"live/a/one.txt"_qs), "りんごの話");
        for (int i = 0; i < 300; ++i)
            Write(scratch.filePath(QStringLiteral("live/b/%1.txt").arg(i)),
                  "みかんの話 " + std::to_string(i) + std::string(3000, 'x'));
        UpdateIndex(db, {In("live/a")}, Quiet());
        EditSourceList(db, [](std::vector<TCorpusSource> &) { return std::string(); });
        TRunning running(db, key);
        httplib::Client client("127.0.0.1", running.port);

        QCOMPARE(client.Get(SourcesPath)->status, 403);
        QCOMPARE(client.Post(std::string(SourcesPath) + "/add", R"({"path":"/"})", "application/json")->status, 403);
        const auto bad =
            client.Post(std::string(SourcesPath) + "/add", {{OwnerKeyHeader, key}}, "not json", "application/json");
        QCOMPARE(bad->status, 400);
        const auto twice = client.Post(std::string(SourcesPath) + "/add", {{OwnerKeyHeader, key}},
                                       nlohmann::json{{"path", In("live/a")}}.dump(), "application/json");
        QCOMPARE(twice->status, 409);

        bool answered = false;
        QCOMPARE(Count(client, "みかん", answered), 0LL);
        const auto added = client.Post(std::string(SourcesPath) + "/add", {{OwnerKeyHeader, key}},
                                       nlohmann::json{{"path", In("live/b")}}.dump(), "application/json");
        QCOMPARE(added->status, 200);
        int requests = 0;
        httplib::Client counting("127.0.0.1", running.port);
        while (running.runner.Busy() && requests < 100000) {
            const long long count = Count(counting, "みかん", answered);
            QVERIFY2(answered && (count == 0 || count == 300), std::to_string(count).c_str());
            QCOMPARE(Count(counting, "りんご", answered), 1LL);
            QVERIFY(Status(client)["sources"].size() == 2);
            ++requests;
        }
        QVERIFY(WaitIdle(client));
        QCOMPARE(Count(client, "みかん", answered), 300LL);
        const nlohmann::json status = Status(client);
        QCOMPARE(status["documents"].get<long long>(), 301LL);
        QCOMPARE(status["sources"].size(), std::size_t(2));
        QCOMPARE(status["sources"][1]["state"].get<std::string>(), std::string("current"));
        QCOMPARE(status["sources"][1]["kind"].get<std::string>(), std::string("folder"));
        // The run cut the words of both sources once their index was in use.
        const auto around = client.Get("/around?q=%E3%81%BF%E3%81%8B%E3%82%93&format=json", {{OwnerKeyHeader, key}});
        QVERIFY(around && around->status == 200);
        const nlohmann::json words = nlohmann::json::parse(around->body);
        QCOMPARE(words["occurrences"].get<long long>(), 300LL);
        QVERIFY(words["without_words"].empty());
        QVERIFY(status["sources"][1]["bytes"].get<long long>() > 0 && status["free"].get<long long>() > 0);
        QVERIFY2(requests > 0, "no request was made during the run");

        // A source gone from the disk keeps serving what it had.
        std::filesystem::rename(In("live/b"), In("live/b-away"));
        client.Post(std::string(SourcesPath) + "/update", {{OwnerKeyHeader, key}}, "", "application/json");
        QVERIFY(WaitIdle(client));
        QCOMPARE(Count(client, "みかん", answered), 300LL);
        QCOMPARE(Status(client)["sources"][1]["state"].get<std::string>(), std::string("missing"));

        // Removed, its counts go.
        const auto removed = client.Post(std::string(SourcesPath) + "/remove", {{OwnerKeyHeader, key}},
                                         nlohmann::json{{"path", In("live/b")}}.dump(), "application/json");
        QCOMPARE(removed->status, 200);
        QVERIFY(WaitIdle(client));
        QCOMPARE(Count(client, "みかん", answered), 0LL);
        QCOMPARE(Count(client, "りんご", answered), 1LL);
        running.service.Stop();
    }

    // A source kept without its words is said to be so, and gets them when
    // asked: the run cuts them after its index, and the lists count it.
    void aSourceKeptWithoutWordsGetsThem()
    {
        const std::string db = In("nowords/db");
        Write(scratch.filePath(u"nowords/a/one.txt"_qs), "東京へ行った。東京は遠い。");
        TCorpusSource source{In("nowords/a")};
        source.words = false;
        QVERIFY(AddSource(db, source).empty());
        UpdateIndex(db, KeptSources(db), Quiet());
        TRunning running(db, key);
        httplib::Client client("127.0.0.1", running.port);
        QCOMPARE(Status(client)["sources"][0].value("words", true), false);
        const auto around = [&] {
            const auto page = client.Get("/around?q=%E6%9D%B1%E4%BA%AC&format=json", {{OwnerKeyHeader, key}});
            return page && page->status == 200 ? nlohmann::json::parse(page->body) : nlohmann::json();
        };
        QVERIFY(around()["without_words"] == nlohmann::json::array({source.path}));

        const auto post = [&](const std::string &path) {
            const auto answer = client.Post(std::string(SourcesPath) + "/words", {{OwnerKeyHeader, key}},
                                            nlohmann::json{{"path", path}}.dump(), "application/json");
            return answer ? answer->status : 0;
        };
        QCOMPARE(post(In("nowords/elsewhere")), 404);
        QCOMPARE(client.Post(std::string(SourcesPath) + "/words", R"({"path":"/"})", "application/json")->status, 403);
        QCOMPARE(post(source.path), 200);
        QVERIFY(WaitIdle(client));
        QVERIFY(!Status(client)["sources"][0].contains("words"));
        QCOMPARE(LoadSourceList(db)->front().words, true);
        QCOMPARE(around()["occurrences"].get<long long>(), 2LL);
        QVERIFY(around()["without_words"].empty());
        running.service.Stop();
    }

    // A run stopped part way: the source's previous index (here none)
    // serves, the others are untouched, and the state says so.
    void aStoppedRunLeavesTheCounts()
    {
        const std::string db = In("stop/db");
        Write(scratch.filePath(u"stop/a/one.txt"_qs), "りんごの話");
        for (int i = 0; i < 2000; ++i)
            Write(scratch.filePath(QStringLiteral("stop/b/%1.txt").arg(i)),
                  "ぶどうの話 " + std::to_string(i) + std::string(20000, 'y'));
        UpdateIndex(db, {In("stop/a")}, Quiet());
        EditSourceList(db, [](std::vector<TCorpusSource> &) { return std::string(); });
        TRunning running(db, key);
        httplib::Client client("127.0.0.1", running.port);
        client.Post(std::string(SourcesPath) + "/add", {{OwnerKeyHeader, key}},
                    nlohmann::json{{"path", In("stop/b")}}.dump(), "application/json");
        for (int i = 0; i < 200 && Status(client)["done"].get<long long>() == 0; ++i)
            QThread::msleep(10);
        client.Post(std::string(SourcesPath) + "/stop", {{OwnerKeyHeader, key}}, "", "application/json");
        QVERIFY(WaitIdle(client));
        const nlohmann::json status = Status(client);
        bool answered = false;
        if (status["failure"] == "stopped") {
            QCOMPARE(status["sources"][1]["state"].get<std::string>(), std::string("stopped"));
            QCOMPARE(Count(client, "ぶどう", answered), 0LL);
        } else {
            QCOMPARE(Count(client, "ぶどう", answered), 2000LL); // done before the stop came
        }
        QCOMPARE(Count(client, "りんご", answered), 1LL);
        running.service.Stop();
    }

    // A kept folder that changes is read again unasked; an index with no
    // kept list (made on a command line) is never touched by a rescan.
    void changesAreReadUnasked()
    {
        const std::string db = In("rescan/db");
        Write(scratch.filePath(u"rescan/a/one.txt"_qs), "りんごの話");
        UpdateIndex(db, {In("rescan/a")}, Quiet());
        {
            TRunning unlisted(db, key, 1);
            httplib::Client client("127.0.0.1", unlisted.port);
            QThread::msleep(2500);
            bool answered = false;
            QCOMPARE(Count(client, "りんご", answered), 1LL);
            unlisted.service.Stop();
        }
        EditSourceList(db, [](std::vector<TCorpusSource> &) { return std::string(); });
        TRunning running(db, key, 1);
        httplib::Client client("127.0.0.1", running.port);
        Write(scratch.filePath(u"rescan/a/two.txt"_qs), "りんごの続き");
        bool answered = false;
        QTRY_COMPARE_WITH_TIMEOUT(Count(client, "りんご", answered), 2LL, 20000);
        running.service.Stop();
    }

    // A disk that fills during a run, and a service killed during one:
    // each time the counts served before go on being served, and the
    // window is told why the run failed.
    void aFullDiskLeavesTheCounts()
    {
        WriteSmallAndLargeSources();
        // The index on a small disk of its own (in a mount namespace of
        // the service's, so nothing else sees it), with room for the first
        // source only.
        const std::string db = In("full/db");
        std::filesystem::create_directories(db);
        const std::string script =
            "mount -t tmpfs -o size=6m,mode=0700 tmpfs \"$1\" && \"$2\" --db \"$1\" --add \"$3\" "
            "&& exec \"$2\" --db \"$1\" --port 0";
        const QStringList namespaceOptions = MountNamespace();
        if (!CanMountSmallDisk(db))
            QSKIP("this system does not let the test mount a small disk of its own");
        QProcess small;
        small.start(u"unshare"_qs,
                    namespaceOptions + QStringList{u"sh"_qs, u"-c"_qs, QString::fromStdString(script), u"sh"_qs,
                                                   QString::fromStdString(db), QStringLiteral(HITTALLY_RESULTS_SERVICE),
                                                   QString::fromStdString(In("full/a"))});
        const int smallPort = QUrl(QString::fromLatin1(fixture::FirstLine(small, 60000))).port();
        QVERIFY(smallPort > 0);
        httplib::Client onSmall("127.0.0.1", smallPort);
        onSmall.set_read_timeout(30);
        QVERIFY(WaitIdle(onSmall));
        bool answered = false;
        QCOMPARE(Count(onSmall, "りんご", answered), 1LL);
        const long long freeBefore = Status(onSmall)["free"].get<long long>();
        const auto added = onSmall.Post(std::string(SourcesPath) + "/add", {{OwnerKeyHeader, key}},
                                        nlohmann::json{{"path", In("full/b")}}.dump(), "application/json");
        QCOMPARE(added->status, 200);
        QVERIFY(WaitIdle(onSmall));
        nlohmann::json status = Status(onSmall);
        QVERIFY2(status["failure"].get<std::string>() == TIndexRunner::DiskFull, status.dump().c_str());
        QCOMPARE(status["sources"][1]["state"].get<std::string>(), std::string("failed"));
        QCOMPARE(status["sources"][1]["reason"].get<std::string>(), std::string(TIndexRunner::DiskFull));
        QCOMPARE(Count(onSmall, "りんご", answered), 1LL);
        QCOMPARE(Count(onSmall, "みかん", answered), 0LL);
        // What the run wrote is gone again. Its space comes back as the
        // system lets go of the ended run's mapped files, which it may
        // finish a little after the run has been reaped.
        long long free = status["free"].get<long long>();
        for (int i = 0; i < 200 && free < freeBefore - 64 * 1024; ++i) {
            QThread::msleep(50);
            free = Status(onSmall)["free"].get<long long>();
        }
        QVERIFY2(free >= freeBefore - 64 * 1024,
                 qPrintable(QString::number(freeBefore) + u" before, now "_qs + QString::number(free)));
        small.kill();
        small.waitForFinished();
    }

    // Killed in the middle of a run, then started again: the counts from
    // before until the run started anew is done.
    void aKilledServiceLeavesTheCounts()
    {
        WriteSmallAndLargeSources();
        bool answered = false;
        const std::string kept = In("full/kept");
        UpdateIndex(kept, {In("full/a")}, Quiet());
        AddSource(kept, {In("full/b"), TTextSplit::Whole});
        const auto start = [&kept](QProcess &service) {
            service.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                          {u"--db"_qs, QString::fromStdString(kept), u"--port"_qs, u"0"_qs});
            const QByteArray address = fixture::FirstLine(service, 60000);
            return address.isEmpty() ? -1 : QUrl(QString::fromLatin1(address)).port();
        };
        QProcess first;
        const int firstPort = start(first);
        QVERIFY(firstPort > 0);
        httplib::Client onFirst("127.0.0.1", firstPort);
        for (int i = 0; i < 3000 && Status(onFirst)["done"].get<long long>() == 0; ++i)
            QThread::msleep(10);
        QVERIFY(Status(onFirst)["running"].get<bool>());
        first.kill();
        first.waitForFinished();
        QProcess second;
        const int secondPort = start(second);
        QVERIFY(secondPort > 0);
        httplib::Client onSecond("127.0.0.1", secondPort);
        const long long whileRunning = Count(onSecond, "みかん", answered);
        QVERIFY2(whileRunning == 0 || whileRunning == 120, std::to_string(whileRunning).c_str());
        QCOMPARE(Count(onSecond, "りんご", answered), 1LL);
        QVERIFY(WaitIdle(onSecond));
        QCOMPARE(Count(onSecond, "みかん", answered), 120LL);
        QCOMPARE(Status(onSecond)["failure"].get<std::string>(), std::string());
        // On Windows QProcess asks only a program with windows to stop.
#ifdef _WIN32
        second.kill();
#else
        second.terminate();
#endif
        second.waitForFinished();
    }

    // The command line edits the same list.
    void theCommandLineEditsTheList()
    {
        const std::string db = In("cli/db");
        Write(scratch.filePath(u"cli/a/one.txt"_qs), "一つ目");
        Write(scratch.filePath(u"cli/web.txt"_qs), "一\n\n二\n");
        QByteArray said;
        // Read as text: lines end in "\n" whatever the system ends them with.
        const auto run = [&db, &said](const QStringList &arguments, QByteArray *out = nullptr) {
            QProcess program;
            program.start(QStringLiteral(HITTALLY_RESULTS_SERVICE),
                          QStringList{u"--db"_qs, QString::fromStdString(db), u"--port"_qs, u"1"_qs} + arguments,
                          QIODevice::ReadOnly | QIODevice::Text);
            program.waitForFinished(60000);
            if (out)
                *out = program.readAllStandardOutput();
            said = program.readAllStandardError();
            return program.exitCode();
        };
        // --no-words keeps the sources added with it without their words.
        QCOMPARE(run({u"--add"_qs, QString::fromStdString(In("cli/a"))}), 0);
        QCOMPARE(run({u"--add"_qs, QString::fromStdString(In("cli/web.txt")), u"--split"_qs, u"paragraph"_qs,
                      u"--no-words"_qs}),
                 0);
        QCOMPARE(run({u"--add"_qs, QString::fromStdString(In("cli/a"))}), 1);
        QByteArray listed;
        QCOMPARE(run({u"--list"_qs}, &listed), 0);
        QCOMPARE(listed,
                 QByteArray::fromStdString(In("cli/a") + "\twhole\n" + In("cli/web.txt") + "\tparagraph\tno-words\n"));
        // Where fetched corpora go: beside the index folder.
        QCOMPARE(said, QByteArray::fromStdString("fetched corpora are kept in " + In("cli/corpora") + "\n"));
        QCOMPARE(run({u"--index-only"_qs}), 0);
        QCOMPARE(TIndexSet::Open(db)->DocumentCount(), 3LL);
        QCOMPARE(run({u"--remove"_qs, QString::fromStdString(In("cli/a"))}), 0);
        QCOMPARE(run({u"--list"_qs}, &listed), 0);
        QCOMPARE(listed, QByteArray::fromStdString(In("cli/web.txt") + "\tparagraph\tno-words\n"));
    }

    // A corpus fetched from a mirror of the dumps, as the window and
    // scripts ask the service for it: the newest complete dump found,
    // fetched (cut off once, and gone on from), checked, kept as a source
    // and indexed; it counts as the same dump read from disk does.
    void aCorpusFetchedFromTheCatalogue()
    {
        fixture::TDumpMirror mirror({true, 0, false});
        const std::string &xml = mirror.Xml();
        const std::string db = In("fetched/index");
        TRunning running(db, key);
        TFetchRunner fetcher(ParseCatalogue(mirror.Catalogue()), In("fetched/corpora"), TestDownloads(),
                             KeepIn(db, running));
        ServeFetches(running.service, fetcher);
        running.pages.SetSourceNotes([&fetcher] { return TSourceNotes{fetcher.Credits(), fetcher.SourceNames()}; });
        httplib::Client client("127.0.0.1", running.port);
        const httplib::Headers owner = {{OwnerKeyHeader, key}};
        const auto listed = nlohmann::json::parse(Utf8Text(client.Get(CataloguePath, owner)), nullptr, false);
        QCOMPARE(listed["entries"][0]["name"].get<std::string>(), std::string("日本語版ウィキペディア"));
        QCOMPARE(client.Post(FetchPath, owner, "{\"id\": \"nothing\"}", "application/json")->status, 404);
        QCOMPARE(client.Post(FetchPath, {}, "{\"id\": \"jawiki\"}", "application/json")->status, 403);
        QCOMPARE(client.Post(FetchPath, owner, "{\"id\": \"jawiki\"}", "application/json")->status, 200);
        nlohmann::json fetch;
        for (int i = 0; i < 600; ++i) {
            const auto fetches = nlohmann::json::parse(Utf8Text(client.Get(FetchPath, owner)), nullptr, false);
            fetch = fetches["fetches"][0];
            if (fetch["state"] == "done" || fetch["state"] == "failed")
                break;
            QThread::msleep(50);
        }
        QVERIFY2(fetch["state"] == "done", fetch.dump().c_str());
        QCOMPARE(fetch["release"].get<std::string>(), std::string("20261201"));
        QCOMPARE(mirror.FileRequests(), 2);
        QCOMPARE(mirror.FileBytesSent(),
                 static_cast<long long>(xml.size())); // the second request went on from the first
        QVERIFY(WaitIdle(client));
        // The same dump read from disk.
        const std::string disk = In("fetched/disk.xml");
        Write(QString::fromStdString(disk), xml);
        UpdateIndex(In("fetched/from-disk"), std::vector<std::string>{disk}, Quiet());
        auto fromDisk = TIndexSet::Open(In("fetched/from-disk"));
        for (const char *keyword : {"東京", "Tokyo", "平安京", "難波", "なにわ", "都", "Heian", "lang", "日本"}) {
            bool answered = false;
            QCOMPARE(Count(client, keyword, answered), fromDisk->Search(keyword).count);
        }
        bool answered = false;
        QCOMPARE(Count(client, "平安京", answered), 1LL);
        // The page names what the licence asks for, and the source by its
        // catalogue name with its part of the count.
        const std::string page = Utf8Text(client.Get("/hws/search?q=Tokyo", owner));
        QVERIFY(page.find(Sj(u8"出典: ウィキペディアの執筆者")) != std::string::npos);
        QVERIFY(page.find(Sj(u8"\">日本語版ウィキペディア</td><td class=\"n\">")) != std::string::npos);
        // Asked for, how many times a keyword occurs, as in the same dump
        // read from disk.
        TSearchResult occurring = fromDisk->Search("京");
        fromDisk->CountOccurrences("京", occurring);
        QVERIFY(occurring.occurrences >= occurring.count && occurring.count > 0);
        const std::string counted = Utf8Text(client.Get("/hws/search?q=%E4%BA%AC&occurrences=1", owner));
        QVERIFY2(counted.find(Sj(u8"出現 ") + WithSeparators(occurring.occurrences) + Sj(u8" 回、100 万字あたり")) !=
                     std::string::npos,
                 counted.c_str());
    }

    // The words' dictionary fetched from the catalogue: its package cut
    // off half way and resumed, checked by its SHA-256, its files taken out
    // into the folder the words pass looks in (the pass then finds it where
    // the system has none), and the package gone; no source is made of it.
    // A package whose checksum is not the one published leaves nothing.
    void theWordsDictionaryFetchedFromTheCatalogue()
    {
        const std::vector<fixture::TTarMember> layout = {
            {"./usr/share/mecab/dic/unidic/dicrc", "cost-factor = 700\n", ""},
            {"./usr/share/mecab/dic/unidic/lex_3_1.csv", std::string(300000, 'l'), ""},
            {"./var/lib/mecab/dic/unidic/char.bin", std::string(2000, 'c'), ""},
            {"./var/lib/mecab/dic/unidic/matrix.bin", std::string(500000, 'm'), ""},
            {"./var/lib/mecab/dic/unidic/sys.dic", std::string(400000, 's'), ""},
            {"./var/lib/mecab/dic/unidic/unk.dic", std::string(100, 'u'), ""},
            {"./var/lib/mecab/dic/unidic/dicrc", "", "/usr/share/mecab/dic/unidic/dicrc"}};
        const std::string deb = fixture::Deb(fixture::Tar(layout, "gzip"), "data.tar.gz");
        fixture::TFaultServer server([&deb](const fixture::TFaultServer::TRequest &request) {
            fixture::TFaultServer::TAnswer answer = fixture::TFaultServer::File(deb, request);
            if (request.number == 1)
                answer.cutAfter = deb.size() / 2;
            return answer;
        });
        const auto catalogue = [&](const std::string &sha256) {
            return ParseCatalogue(
                nlohmann::json{{"entries",
                                {{{"id", "unidic"},
                                  {"name", "UniDic（語の辞書）"},
                                  {"licence", "BSD"},
                                  {"kind", "words-dictionary"},
                                  {"url", server.Url("/pool/unidic-mecab_3.1.1-1_all.deb")},
                                  {"size", deb.size()},
                                  {"sha256", sha256},
                                  {"files",
                                   {"var/lib/mecab/dic/unidic/sys.dic", "var/lib/mecab/dic/unidic/matrix.bin",
                                    "var/lib/mecab/dic/unidic/char.bin", "var/lib/mecab/dic/unidic/unk.dic",
                                    "usr/share/mecab/dic/unidic/dicrc"}}}}}}
                    .dump());
        };
        const auto fetch = [](TFetchRunner &fetcher) {
            nlohmann::json last;
            for (int i = 0; i < 600; ++i) {
                last = fetcher.Fetches()[0];
                if (last["state"] == "done" || last["state"] == "failed")
                    break;
                QThread::msleep(50);
            }
            return last;
        };
        int sources = 0;
        const auto noSource = [&sources](const std::string &, const std::string &, const std::string &) {
            ++sources;
            return std::string("a dictionary is no source");
        };

        const std::string corpora = In("dictionary/corpora");
        TFetchRunner fetcher(catalogue(fixture::Sha256Hex(deb)), corpora, TestDownloads(), noSource);
        int kept = 0;
        fetcher.OnDictionaryKept([&kept] { ++kept; });
        QCOMPARE(fetcher.WordsDictionaryName(), std::string("UniDic（語の辞書）"));
        const std::string folder = FetchedUniDicFolder(corpora);
        QCOMPARE((TUniDicPlaces{In("dictionary/none"), folder}.Found()), std::string());
        QCOMPARE(fetcher.Start("unidic"), std::string());
        const nlohmann::json done = fetch(fetcher);
        QVERIFY2(done["state"] == "done", done.dump().c_str());
        QCOMPARE(server.Requests(), 2);
        QCOMPARE(server.BodyBytesSent(), static_cast<long long>(deb.size()));
        QCOMPARE(kept, 1);
        QCOMPARE(sources, 0);
        QVERIFY(!done.contains("source"));
        for (const auto &[name, member] : std::vector<std::pair<const char *, std::size_t>>{
                 {"dicrc", 0}, {"char.bin", 2}, {"matrix.bin", 3}, {"sys.dic", 4}, {"unk.dic", 5}})
            QVERIFY2(ReadAll(folder + "/" + name) == layout[member].bytes, name);
        QVERIFY(!std::filesystem::exists(folder + "/lex_3_1.csv"));
        QVERIFY(!std::filesystem::exists(folder + ".new"));
        QVERIFY(!std::filesystem::exists(fetcher.EntryFolder("unidic") + "/unidic-mecab_3.1.1-1_all.deb"));
        QCOMPARE((TUniDicPlaces{In("dictionary/none"), folder}.Found()), folder);

        // Not the bytes published: refused, and nothing of them kept.
        const std::string elsewhere = In("dictionary/refused");
        TFetchRunner refusing(catalogue(std::string(64, '0')), elsewhere, TestDownloads(), noSource);
        QCOMPARE(refusing.Start("unidic"), std::string());
        const nlohmann::json failed = fetch(refusing);
        QVERIFY2(failed["state"] == "failed", failed.dump().c_str());
        QVERIFY(failed["error"].get<std::string>().find("checksum") != std::string::npos);
        QVERIFY(!std::filesystem::exists(FetchedUniDicFolder(elsewhere)));
        for (const auto &entry : std::filesystem::directory_iterator(refusing.EntryFolder("unidic")))
            QVERIFY2(entry.path().filename() == "fetch.json", PathText(entry.path()).c_str());
    }

    // A first start with nothing to count in (a system that installs no
    // documentation): the index is empty and served, and the status says
    // the service counts in nothing it was given, as it does of the
    // installed documentation alone.
    void nothingToCountIn()
    {
        const std::string db = In("bare/index");
        std::vector<TCorpusSource> corpus;
        IndexGivenCorpus(db, corpus, false, {In("bare/no-manuals"), In("bare/no-reference")});
        QVERIFY(corpus.empty());
        TRunning running(db, key);
        httplib::Client client("127.0.0.1", running.port);
        const nlohmann::json status = Status(client);
        QVERIFY2(status["sources"] == nlohmann::json::array(), status.dump().c_str());
        QVERIFY(status["installed_documentation_only"] == true);
        bool answered = false;
        QCOMPARE(Count(client, "日本", answered), 0LL);
        QVERIFY(answered);
        // A folder given is counted in, and the status says so.
        Write(scratch.filePath(u"bare/notes/a.txt"_qs), "日本の話");
        QCOMPARE(client
                     .Post(std::string(SourcesPath) + "/add", {{OwnerKeyHeader, key}},
                           nlohmann::json{{"path", In("bare/notes")}}.dump(), "application/json")
                     ->status,
                 200);
        QVERIFY(WaitIdle(client));
        QCOMPARE(Count(client, "日本", answered), 1LL);
        QVERIFY(Status(client)["installed_documentation_only"] == false);
    }

    // The library fetched as it asks: its list, then each free work's zip,
    // one request at a time a second apart; a work gone from the server
    // passed over, one in copyright never asked for. The works are one
    // source, counted as the same zips read from disk; fetched again, only
    // what is not on disk yet is asked for.
    void aozoraBunkoFetchedPolitely()
    {
        fixture::TAozoraMirror mirror;
        const std::string db = In("aozora/index");
        TRunning running(db, key);
        const auto fetchAll = [&] {
            TFetchRunner fetcher(ParseCatalogue(mirror.Catalogue()), In("aozora/corpora"), TestDownloads(),
                                 KeepIn(db, running));
            fetcher.Start("aozora");
            nlohmann::json fetch = nlohmann::json::object();
            for (int i = 0; i < 400 && fetch.value("state", std::string()) != "done" &&
                            fetch.value("state", std::string()) != "failed";
                 ++i) {
                QThread::msleep(50);
                fetch = fetcher.Fetches()[0];
            }
            return fetch;
        };
        const nlohmann::json fetch = fetchAll();
        QVERIFY2(fetch["state"] == "done", fetch.dump().c_str());
        QCOMPARE(fetch["files"].get<int>(), 4);
        QCOMPARE(fetch["files_done"].get<int>(), 4);
        QCOMPARE(fetch["passed_over"].get<int>(), 1);
        QCOMPARE(fetch["release"].get<std::string>(), std::string("20260505"));
        const auto requests = mirror.Requests();
        QCOMPARE(requests.size(), std::size_t(5));
        for (std::size_t i = 1; i < requests.size(); ++i) {
            QVERIFY(requests[i].first.find("000004") == std::string::npos);
            QVERIFY2(requests[i].second - requests[i - 1].second >= std::chrono::milliseconds(1000),
                     requests[i].first.c_str());
        }
        httplib::Client client("127.0.0.1", running.port);
        QVERIFY(WaitIdle(client));
        // The same zips read from disk.
        const std::string disk = In("aozora/disk");
        for (const auto &[path, zip] : mirror.Works())
            Write(QString::fromStdString(disk + path), zip);
        UpdateIndex(In("aozora/from-disk"), std::vector<std::string>{disk}, Quiet());
        auto fromDisk = TIndexSet::Open(In("aozora/from-disk"));
        QCOMPARE(fromDisk->DocumentCount(), 3LL);
        for (const char *keyword : {"春", "花", "はな", "紅葉", "底本", "夏の海", "冬"}) {
            bool answered = false;
            QCOMPARE(Count(client, keyword, answered), fromDisk->Search(keyword).count);
        }
        const auto sources = LoadSourceList(db);
        QVERIFY(sources && sources->size() == 1 && sources->front().path == In("aozora/corpora/aozora/works"));
        // The work gone from the server left nothing half behind, and the
        // source holds a document for each work, nothing else.
        for (QDirIterator it(QString::fromStdString(sources->front().path), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            QVERIFY2(!it.next().contains(u".part"_qs), qPrintable(it.filePath()));
        QCOMPARE(Status(client)["sources"][0]["documents"].get<long long>(), 3LL);

        // Fetched again: the list, and the work still missing; no work on
        // disk asked for twice.
        QCOMPARE(fetchAll()["state"].get<std::string>(), std::string("done"));
        const auto again = mirror.Requests();
        QCOMPARE(again.size(), std::size_t(7));
        QCOMPARE(again[5].first, std::string("/index_pages/list_person_all_extended_utf8.zip"));
        QCOMPARE(again[6].first, std::string("/cards/000005/files/5_txt_5.zip"));
    }

    // A newer dump of a fetched wiki: said once looked for, fetched while
    // the older one's index serves, then in its place in one step, the
    // older one's files and index gone.
    void aNewerDumpTakesTheOldOnesPlace()
    {
        fixture::TDumpMirror mirror;
        const std::string db = In("update/index");
        TRunning running(db, key);
        TFetchRunner fetcher(ParseCatalogue(mirror.Catalogue()), In("update/corpora"), TestDownloads(),
                             KeepIn(db, running));
        fetcher.ServeAlongside(
            [&running](const std::string &path) { return running.index.DocumentsBySource().count(path) > 0; }, 0);
        ServeFetches(running.service, fetcher);
        httplib::Client client("127.0.0.1", running.port);
        const httplib::Headers owner = {{OwnerKeyHeader, key}};
        const auto fetchState = [&] {
            return nlohmann::json::parse(Utf8Text(client.Get(FetchPath, owner)), nullptr, false);
        };
        const auto waitFor = [&](const std::function<bool(const nlohmann::json &)> &done) {
            nlohmann::json state;
            for (int i = 0; i < 600; ++i) {
                state = fetchState();
                if (done(state))
                    return state;
                QThread::msleep(50);
            }
            return state;
        };
        fetcher.Start("jawiki");
        QVERIFY(waitFor([](const nlohmann::json &s) { return s["fetches"][0]["state"] == "done"; })["fetches"][0]
                    .is_object());
        QVERIFY(WaitIdle(client));
        const std::string older = In("update/corpora/jawiki/20261201");
        bool answered = false;
        QCOMPARE(Count(client, "平安京", answered), 1LL);

        // Nothing newer yet: the look says nothing.
        QCOMPARE(client.Post(std::string(FetchPath) + "/check", owner, "", "application/json")->status, 200);
        nlohmann::json state = waitFor([](const nlohmann::json &s) { return !s["checking"].get<bool>(); });
        QVERIFY2(!state["fetches"][0].contains("newer"), state.dump().c_str());

        mirror.Publish("20261215", fixture::TDumpMirror::Dump({{"奈良", "{{ruby|平城京|へいじょうきょう}}の都。"},
                                                               {"東京", "首都。{{lang|en|Tokyo}}"}}));
        QCOMPARE(client.Post(std::string(FetchPath) + "/check", owner, "", "application/json")->status, 200);
        state = waitFor([](const nlohmann::json &s) { return !s["checking"].get<bool>(); });
        QCOMPARE(state["fetches"][0].value("newer", std::string()), std::string("20261215"));

        QCOMPARE(client.Post(FetchPath, owner, "{\"id\": \"jawiki\"}", "application/json")->status, 200);
        state = waitFor([](const nlohmann::json &s) {
            return s["fetches"][0]["state"] == "done" && s["fetches"][0]["release"] == "20261215";
        });
        QVERIFY2(!state["fetches"][0].contains("newer"), state.dump().c_str());
        QVERIFY(WaitIdle(client));
        QCOMPARE(Count(client, "平城京", answered), 1LL);
        QCOMPARE(Count(client, "平安京", answered), 0LL);
        QCOMPARE(running.index.DocumentCount(), 2LL);
        const auto sources = LoadSourceList(db);
        QVERIFY(sources && sources->size() == 1 && sources->front().path == In("update/corpora/jawiki/20261215"));
        // The older release's files go once its index is out of use (looked
        // at every few seconds).
        QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::exists(older), 20000);
        QVERIFY(std::filesystem::exists(In("update/corpora/jawiki/20261215")));
    }

    // A disk that fills during a download: the fetch ends in words, the
    // bytes that fit are kept to go on from, and nothing becomes a source.
    void aDownloadOnAFullDisk()
    {
        const std::string file(3 * 1024 * 1024, 'x');
        fixture::TFaultServer server([&file](const fixture::TFaultServer::TRequest &request) {
            return fixture::TFaultServer::File(file, request);
        });
        const std::string home = In("fulldl/home");
        std::filesystem::create_directories(home + "/.config/hittally");
        std::ofstream(home + "/.config/hittally/catalogue.json")
            << "{\"entries\": [{\"id\": \"mine\", \"name\": \"自分の文書\", \"licence\": \"私用\", \"kind\": \"file\", "
               "\"url\": \"" +
                   server.Url("/notes.txt") + "\"}]}";
        const std::string disk = In("fulldl/disk");
        std::filesystem::create_directories(disk);
        const QStringList namespaceOptions = MountNamespace();
        if (!CanMountSmallDisk(disk))
            QSKIP("this system does not let the test mount a small disk of its own");
        QProcess fetch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_qs, QString::fromStdString(home));
        environment.remove(u"XDG_CONFIG_HOME"_qs);
        fetch.setProcessEnvironment(environment);
        fetch.start(u"unshare"_qs,
                    namespaceOptions + QStringList{u"sh"_qs, u"-c"_qs,
                                                   u"mount -t tmpfs -o size=1m,mode=0700 tmpfs \"$1\" && "
                                                   "\"$2\" --db \"$1/index\" --port 0 --fetch mine; echo \"rc=$?\"; "
                                                   "ls -l \"$1/corpora/mine\""_qs,
                                                   u"sh"_qs, QString::fromStdString(disk),
                                                   QStringLiteral(HITTALLY_RESULTS_SERVICE)});
        QVERIFY(fetch.waitForFinished(60000));
        const QString output = QString::fromUtf8(fetch.readAllStandardOutput() + fetch.readAllStandardError());
        QVERIFY2(output.contains(u"the disk is full: the bytes fetched are kept, to go on from"_qs),
                 qPrintable(output));
        QVERIFY2(output.contains(u"rc=1"_qs), qPrintable(output));
        QVERIFY2(output.contains(u"notes.txt.part"_qs) && !output.contains(u" notes.txt\n"_qs), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestSources)
#include "test_sources.moc"
