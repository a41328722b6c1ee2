// The sources window against a running service: a folder added through it
// is indexed while the window shows the state, then counted with no
// restart; a source that cannot be added says why in Japanese; a removed
// one goes; the skipped files of a source are listed; nothing is sent
// without the owner's key.
#include "CorpusFiles.h"
#include "DumpMirror.h"
#include "TestUniDic.h"
#include "fetch/Catalogue.h"
#include "index/SourceList.h"
#include "owner/OwnerKey.h"
#include "service/api/FetchApi.h"
#include "service/api/SourcesApi.h"
#include "service/pages/Pages.h"
#include "sources/CatalogueDialog.h"
#include "sources/SourcesWindow.h"
#include "system/FileStatus.h"
#include "words/WordCutter.h"
#include "words/WordsPass.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

using fixture::Path;
using fixture::Write;

// Searches all descendants of the window and takes the first button whose label equals the text
// exactly, so 入手… with its ellipsis and 入手 without it are different buttons. A label that is not
// found ends the whole test program through qFatal; callers therefore never get a null pointer.
QPushButton *Button(QWidget &window, const QString &text)
{
    for (QPushButton *button : window.findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    qFatal("no button %s", qPrintable(text));
}

// A path as the window shows it: with the system's separators.
QString Shown(const std::string &path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

// The rows of the window's table as "path|kind|documents|state".
QStringList Rows(TSourcesWindow &window)
{
    // Only columns 0, 1, 2 and 5 are read. Each row needs an item in those four cells, as item()
    // returns null for a cell without one. A folder with one document that is up to date reads
    // "/tmp/x/first|フォルダー|1|最新".
    QStringList rows;
    QTableWidget *table = window.Table();
    for (int row = 0; row < table->rowCount(); ++row)
        rows << QStringList{table->item(row, 0)->text(), table->item(row, 1)->text(), table->item(row, 2)->text(),
                            table->item(row, 5)->text()}
                    .join(u'|');
    return rows;
}

} // namespace

// Qt runs the private slots in the order they are declared, and a slot ending in _data only
// supplies rows to the slot of the same name. The tests share one scratch folder, so each keeps
// its index and documents under names of its own there; reusing a name would let one test's
// sources show up in another's table.
class TestSourcesWindow : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QTemporaryDir runtime;

private slots:
    void initTestCase()
    {
        // initTestCase runs once, before the other slots, so both settings hold before a key is
        // loaded or a service is started. Test mode makes QStandardPaths return test locations
        // instead of the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // Child processes started later inherit this variable as well.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

    void addRemoveAndWatch()
    {
        const std::string key = LoadOrMakeOwnerKey();
        const std::string db = Path(scratch.filePath(u"db"_qs));
        const QString first = scratch.filePath(u"first"_qs);
        const QString firstPath = Shown(Path(first));
        const QString added = scratch.filePath(u"added"_qs);
        const QString addedPath = Shown(Path(added));
        Write(first + u"/one.txt"_qs, "りんごの話");
        // The number in each text keeps the 200 documents different from one another, while みかん
        // stands once in each, which gives the count of 200 searched for below.
        for (int i = 0; i < 200; ++i)
            Write(added + QStringLiteral("/%1.txt").arg(i), "みかんの話 " + std::to_string(i));
        // The length is passed because the content ends in two zero bytes, at which a plain C
        // string would stop: 1 byte for \x7F, 3 for ELF, 3 more and the 2 zeros make 9. The
        // literal is split after \x7F since the E would otherwise be read as another hex digit.
        Write(added + u"/program.bin"_qs, std::string("\x7F"
                                                      "ELF\x02\x01\x01\0\0",
                                                      9));
        TIndexProgress quiet;
        quiet.advanced = [](long long, long long) {};
        quiet.skipped = [](const std::string &, const std::string &) {};
        // Only the first folder is indexed here, in the test's own process. The second one is on
        // disk already but reaches the index only through the window.
        UpdateIndex(db, {Path(first)}, quiet);
        EditSourceList(db, [](std::vector<TCorpusSource> &) { return std::string(); });

        // The runner's callback and the pages work on this one index object, so it is declared
        // before them and outlives them. Reopening it in the callback is what lets searches see a
        // new index without a restart.
        TServedIndex index(db);
        TPageContext pages(SearchIn(index));
        TResultsService service(key);
        ServePages(service, pages);
        TIndexRunner runner(HITTALLY_RESULTS_SERVICE, db, [&index] { index.Reopen(); });
        // The pages and the sources are registered before Start, so no request can arrive at a
        // service that lacks them.
        ServeSources(service, runner, index, db);
        const int port = service.Start();

        // Without the key the service tells the window nothing.
        TSourcesWindow refused(port, [] { return QByteArray("0000"); });
        // The message is awaited first, as it shows that the attempt has ended. Checking the empty
        // table alone would also pass before any answer had come.
        QTRY_VERIFY(!refused.Message()->text().isEmpty());
        QCOMPARE(refused.Table()->rowCount(), 0);

        // The window is given a function that returns the key, not the key itself. It captures the
        // string by reference, so the string has to outlive the window.
        TSourcesWindow window(port, [&key] { return QByteArray::fromStdString(key); });
        window.show();
        // The rows come from the service over HTTP, so the check is repeated while the event loop
        // runs; a plain QCOMPARE would look before the first answer.
        QTRY_COMPARE(Rows(window), QStringList{firstPath + u"|フォルダー|1|最新"_qs});
        // What the row names to the service is the path as the service
        // keeps it, '/' between its names.
        QCOMPARE(window.Table()->item(0, 0)->data(Qt::UserRole).toString(), QString::fromStdString(Path(first)));
        // Only the beginning is compared, because the size of the index that follows is not a
        // fixed number.
        QVERIFY(window.Totals()->text().startsWith(u"合計 1 文書、索引 "_qs));

        // Stands in for the folder dialog, which would otherwise wait for a user. It returns the
        // same folder at every press, and that is how the second press below offers a folder that
        // is already listed.
        window.chooseFolder = [&added](QWidget *) { return QString(added); };
        // Set up before the first press so that no signal is missed. The spy keeps counting
        // through the test: answers 1, 2 and 3 belong to the adding, the refused adding and the
        // removal, and the first argument of each says whether it succeeded.
        QSignalSpy answered(&window, &TSourcesWindow::Answered);
        QTest::mouseClick(Button(window, u"フォルダーを追加…"_qs), Qt::LeftButton);
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).toBool(), true);
        // value(1) gives an empty string while there is no second row, so the retry can begin
        // before the row exists. The count is 200 and not 201 because program.bin is skipped. The
        // longer limit leaves time for a whole index run.
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window).value(1), addedPath + u"|フォルダー|200|最新"_qs, 30000);
        // Asks the index object opened before the folder was added, so a count of 200 shows that
        // the runner's callback has reopened it.
        QCOMPARE(index.Search("みかん", 0).count, 200LL);
        QTRY_VERIFY(window.Totals()->text().startsWith(u"合計 201 文書"_qs));

        // The skipped files of the selected source, to copy.
        window.Table()->selectRow(1);
        // The list is filled some time after the row is selected, hence the retry. A tab separates
        // the file's name from the reason, which is the Japanese for "not a text document".
        QTRY_VERIFY2(window.Skipped()->toPlainText().contains(u"program.bin\tテキスト文書ではありません"_qs),
                     qPrintable(window.Skipped()->toPlainText()));

        // Added twice: refused, in Japanese.
        QTest::mouseClick(Button(window, u"フォルダーを追加…"_qs), Qt::LeftButton);
        QTRY_COMPARE(answered.size(), 2);
        // The refusal is the second answer of the spy, at index 1. The message is a fixed
        // beginning followed by the reason in Japanese.
        QCOMPARE(answered.at(1).at(0).toBool(), false);
        QCOMPARE(window.Message()->text(), u"できませんでした: すでに検索対象です"_qs);

        // Removed: its counts go.
        window.Table()->selectRow(1);
        QTest::mouseClick(Button(window, u"削除"_qs), Qt::LeftButton);
        QTRY_COMPARE(answered.size(), 3);
        // The first source must remain with its count of 1; comparing the whole list also shows
        // that no trace of the removed row is left.
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window), QStringList{firstPath + u"|フォルダー|1|最新"_qs}, 30000);
        QTRY_COMPARE(index.Search("みかん", 0).count, 0LL);

        // The results in the browser: a page of the user's own that sends
        // the browser to a one-time link, which the service takes once.
        QUrl opened;
        // Takes the page's address instead of starting a browser, and returns true as if one had
        // opened.
        window.openInBrowser = [&opened](const QUrl &page) {
            opened = page;
            return true;
        };
        QTest::mouseClick(Button(window, u"結果をブラウザで開く"_qs), Qt::LeftButton);
        QTRY_VERIFY(opened.isLocalFile());
        QFile page(opened.toLocalFile());
        // Only its owner may read it, as the system has it (Qt reads no
        // access list on Windows, where every file is readable to it).
        const std::optional<TFileStatus> pageStatus = StatusOf(Path(opened.toLocalFile()));
        QVERIFY(pageStatus);
        // The mask 0044 picks the read bits of the group and of others. A mode of 0600 gives 0,
        // while 0644 would give 0044 and fail.
        QCOMPARE(pageStatus->permissions & 0044u, 0u);
        QVERIFY(page.open(QIODevice::ReadOnly));
        // Group 1 is the whole link, group 2 the port and group 3 the path with its token. The
        // port is compared with the service's own, and the path is what the client below asks for.
        static const QRegularExpression link(u"url=(http://127\\.0\\.0\\.1:(\\d+)(/\\?token=[0-9a-f]+))\""_qs);
        const QRegularExpressionMatch found = link.match(QString::fromUtf8(page.readAll()));
        QVERIFY(found.hasMatch());
        QCOMPARE(found.captured(2).toInt(), port);
        httplib::Client browser("127.0.0.1", port);
        // The client does not follow redirects unless told to, so the 303 and its cookie can be
        // seen here. The result is tested before it is used, as it is empty when the request
        // itself failed.
        const auto landed = browser.Get(found.captured(3).toStdString());
        QVERIFY(landed && landed->status == 303 && landed->has_header("Set-Cookie"));
        const std::string cookie = landed->get_header_value("Set-Cookie");
        // Only the part before the first semicolon goes back to the service: from "name=value;
        // Path=/" that is "name=value". The rest are attributes meant for the browser.
        QVERIFY(browser.Get("/", {{"Cookie", cookie.substr(0, cookie.find(';'))}})->status == 200);
        // The client keeps no cookies, so this request has only the token to show, and the token
        // was used up by the first visit.
        QCOMPARE(browser.Get(found.captured(3).toStdString())->status, 403);
        // The runner is declared after the service and so is destroyed before it. Stopping here
        // ends the serving while everything the requests use still exists.
        service.Stop();
    }

    // A source kept without its words says so, and 語を読み取る, for it
    // alone, has them cut.
    void aSourceKeptWithoutWords()
    {
        const std::string key = LoadOrMakeOwnerKey();
        const std::string db = Path(scratch.filePath(u"nowords/db"_qs));
        Write(scratch.filePath(u"nowords/with/a.txt"_qs), "りんごを食べた。");
        Write(scratch.filePath(u"nowords/without/b.txt"_qs), "パンを食べた。");
        TCorpusSource with{Path(scratch.filePath(u"nowords/with"_qs))};
        TCorpusSource without{Path(scratch.filePath(u"nowords/without"_qs))};
        // This flag is the only setting in which the two sources differ; it has to be cleared
        // before AddSource is given the source.
        without.words = false;
        // AddSource returns an empty string on success and a reason otherwise.
        QVERIFY(AddSource(db, with).empty() && AddSource(db, without).empty());
        // The service's dictionary where it keeps a fetched one, on a system
        // that installs none.
        fixture::GiveServiceUniDic(
            FetchedUniDicFolder(QFileInfo(QString::fromStdString(db)).path().toStdString() + "/corpora"));
        TServedIndex index(db);
        TPageContext pages(SearchIn(index));
        TResultsService service(key);
        ServePages(service, pages);
        TIndexRunner runner(HITTALLY_RESULTS_SERVICE, db, [&index] { index.Reopen(); });
        ServeSources(service, runner, index, db);
        const int port = service.Start();
        // The sources were added to the list directly and not through the service, so the run that
        // indexes them is started by hand.
        runner.Update();

        TSourcesWindow window(port, [&key] { return QByteArray::fromStdString(key); });
        window.show();
        const QStringList kept{Shown(with.path) + u"|フォルダー|1|最新"_qs,
                               Shown(without.path) + u"|フォルダー|1|最新（語は読み取っていません）"_qs};
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window), kept, 30000);
        QPushButton *words = Button(window, u"語を読み取る"_qs);
        // The button follows the selection: off for the source that has its words, on for the one
        // kept without them.
        window.Table()->selectRow(0);
        QVERIFY(!words->isEnabled());
        window.Table()->selectRow(1);
        QVERIFY(words->isEnabled());
        QSignalSpy answered(&window, &TSourcesWindow::Answered);
        QTest::mouseClick(words, Qt::LeftButton);
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window).value(1), Shown(without.path) + u"|フォルダー|1|最新"_qs, 30000);
        // The row can change before the run has ended. The button, the saved list and the kept
        // words are looked at only once the runner is idle.
        QTRY_VERIFY(!runner.Busy());
        QVERIFY(!words->isEnabled());
        // The list is read again from where it is kept, so the choice has to be saved and not only
        // shown. The source without words was added second, which makes it the last entry.
        QCOMPARE(LoadSourceList(db)->back().words, true);
        QVERIFY(WordsKept(db));
        service.Stop();
    }

    // Opened before the service answers (as when the window has just
    // started it): it says it cannot reach it, then, once it answers,
    // shows the sources and no longer says so.
    void theServiceAnsweringLate()
    {
        const std::string key = LoadOrMakeOwnerKey();
        const std::string db = Path(scratch.filePath(u"late/db"_qs));
        const std::string folder = Path(scratch.filePath(u"late/docs"_qs));
        Write(scratch.filePath(u"late/docs/a.txt"_qs), "りんごの話");
        QVERIFY(AddSource(db, TCorpusSource{folder}).empty());
        TServedIndex index(db);
        int port = -1;
        {
            // A port nothing listens on any more.
            TPageContext gonePages(SearchIn(index));
            TResultsService gone(key);
            ServePages(gone, gonePages);
            // Start returns the port it listens on. Stopping the service at once frees a port
            // number that was usable a moment ago, and the real service takes it further down.
            port = gone.Start();
            gone.Stop();
        }
        TPageContext pages(SearchIn(index));
        TResultsService service(key);
        ServePages(service, pages);
        TIndexRunner runner(HITTALLY_RESULTS_SERVICE, db, [&index] { index.Reopen(); });
        ServeSources(service, runner, index, db);

        // The window is not shown in this test, so neither its first attempt nor the later ones
        // may depend on its being visible.
        TSourcesWindow window(port, [&key] { return QByteArray::fromStdString(key); });
        QTRY_VERIFY2(window.Message()->text().startsWith(u"検索サービスに接続できません"_qs),
                     qPrintable(window.Message()->text()));
        // The port is asked for by number this time, because the window already holds it. The
        // comparison fails if the service cannot have that port.
        QCOMPARE(service.Start(port), port);
        runner.Update();
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window), QStringList{Shown(folder) + u"|フォルダー|1|最新"_qs}, 30000);
        // Read without a retry: once the rows are there, the complaint about the connection must
        // already be gone.
        QCOMPARE(window.Message()->text(), QString());
        QTRY_VERIFY(!runner.Busy());
        service.Stop();
    }

    void wordsForTheState_data()
    {
        // The source column is the service's JSON for one source, the status column its JSON for
        // the index run. The column names and types must match the QFETCH lines of
        // wordsForTheState.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        // 25 of 100 gives 25%, and 125 seconds are 2 minutes and 5 seconds, written 2:05 with the
        // seconds padded to two digits.
        QTest::newRow("indexing") << u"{\"state\":\"indexing\"}"_qs
                                  << u"{\"done\":25,\"total\":100,\"secondsLeft\":125}"_qs
                                  << u"索引を作成中 25%（残り 2:05）"_qs;
        QTest::newRow("words") << u"{\"state\":\"words\"}"_qs << u"{\"done\":40,\"total\":160,\"secondsLeft\":61}"_qs
                               << u"語を読み取り中 25%（残り 1:01）"_qs;
        // Once done has reached total, the text changes to finishing the index instead of showing
        // 100%, and it needs no secondsLeft.
        QTest::newRow("everything read") << u"{\"state\":\"indexing\"}"_qs << u"{\"done\":100,\"total\":100}"_qs
                                         << u"索引を仕上げ中"_qs;
        // This source has an "updated" value and its text ends by saying that the previous index
        // is in use. The two failed rows after it have neither.
        QTest::newRow("disk full") << u"{\"state\":\"failed\",\"updated\":1797458979,\"reason\":\"no space left on the "
                                      u"disk where the index is kept\"}"_qs
                                   << u"{}"_qs
                                   << u"失敗: 索引を置くディスクに空きがありません（前の索引を使っています）"_qs;
        // The reason is translated but the bracketed signal is carried over as it stands, so the
        // number is not lost.
        QTest::newRow("crashed") << u"{\"state\":\"failed\",\"reason\":\"the index run ended unexpectedly "
                                    u"(signal 11)\"}"_qs
                                 << u"{}"_qs << u"失敗: 索引の作成が異常終了しました (signal 11)"_qs;
        // A reason without a translation is shown in its own words, not dropped.
        QTest::newRow("a reason not known")
            << u"{\"state\":\"failed\",\"reason\":\"something new\"}"_qs << u"{}"_qs << u"失敗: something new"_qs;
        QTest::newRow("missing") << u"{\"state\":\"missing\"}"_qs << u"{}"_qs
                                 << u"見つかりません（前の索引を使っています）"_qs;
        QTest::newRow("current") << u"{\"state\":\"current\"}"_qs << u"{}"_qs << u"最新"_qs;
        // Only an explicit false adds the remark about words; the row above has no "words" value
        // and gets none.
        QTest::newRow("kept without words")
            << u"{\"state\":\"current\",\"words\":false}"_qs << u"{}"_qs << u"最新（語は読み取っていません）"_qs;
    }

    void wordsForAReason_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("a reason alone") << u"not a text document"_qs << u"テキスト文書ではありません"_qs;
        // The size is taken out of the English reason and put inside the Japanese brackets.
        QTest::newRow("followed by what it names") << u"larger than 64 MB"_qs << u"大きすぎます（上限 64 MB）"_qs;
        // The reason has to be matched as a whole. Stopping at "no such file or folder" would
        // leave the bracketed part over in English.
        QTest::newRow("a prefix of a longer one")
            << u"no such file or folder (its index is kept)"_qs << u"見つかりません（前の索引を使っています）"_qs;
        // The count moves from the front to behind the noun, and the field names are copied
        // unchanged.
        QTest::newRow("lines without text") << u"3 lines without a \"text\" string (fields found: body, id)"_qs
                                            << u"\"text\" の文字列がない行 3 行（見つかった項目: body, id）"_qs;
        // The singular "line" has to be recognised as well as "lines", and "no fields" is
        // translated where a list of names would be copied.
        QTest::newRow("a line without fields")
            << u"1 line without a \"text\" string (no fields)"_qs << u"\"text\" の文字列がない行 1 行（項目なし）"_qs;
        QTest::newRow("notes") << u"12 notes for a character that name no character (left out)"_qs
                               << u"どの文字も指さない外字の注記 12 個（除きました）"_qs;
        // Begins with a count and "lines of" as a known reason might, yet has no translation, so
        // the whole text must come back unchanged, number included.
        QTest::newRow("not known") << u"2 lines of something new"_qs << u"2 lines of something new"_qs;
    }

    void wordsForAReason()
    {
        QFETCH(QString, reason);
        QFETCH(QString, text);
        // A static function is called, so these rows need neither a window nor a service.
        QCOMPARE(TSourcesWindow::ReasonText(reason), text);
    }

    void wordsForTheState()
    {
        QFETCH(QString, source);
        QFETCH(QString, status);
        QFETCH(QString, text);
        // JSON that cannot be parsed becomes an empty object without an error, so a slip in a row
        // shows only as a wrong text.
        QCOMPARE(TSourcesWindow::StateText(QJsonDocument::fromJson(source.toUtf8()).object(),
                                           QJsonDocument::fromJson(status.toUtf8()).object()),
                 text);
    }

    // 入手…: the catalogue listed, an entry fetched by the service with its
    // row showing how far it has come, then a source counted in with its
    // licence named; a fetch that fails says why in Japanese.
    void fetchFromTheCatalogue()
    {
        const std::string key = LoadOrMakeOwnerKey();
        const std::string db = Path(scratch.filePath(u"fetch/index"_qs));
        fixture::TDumpMirror mirror({false, 4000, false});
        TServedIndex index(db);
        TPageContext pages(SearchIn(index));
        TResultsService service(key);
        ServePages(service, pages);
        TIndexRunner runner(HITTALLY_RESULTS_SERVICE, db, [&index] { index.Reopen(); });
        ServeSources(service, runner, index, db);
        TDownloadOptions options;
        options.userAgent = "HitTally/test";
        // The callback runs when a fetch has produced a folder and enters it in the source list.
        // It holds the database path and the runner by reference, so both are declared before the
        // fetcher and outlive it.
        TFetchRunner fetcher(ParseCatalogue(mirror.Catalogue()), Path(scratch.filePath(u"fetch/corpora"_qs)), options,
                             [&](const std::string &path, const std::string &split, const std::string &replaces) {
                                 return KeepFetchedSource(db, runner, path, split, replaces);
                             });
        // Registered in addition to the pages and the sources, and before Start like them; the
        // catalogue dialog gets its entries through it.
        ServeFetches(service, fetcher);
        const int port = service.Start();

        TSourcesWindow window(port, [&key] { return QByteArray::fromStdString(key); });
        window.show();
        QTest::mouseClick(Button(window, u"入手…"_qs), Qt::LeftButton);
        // The dialog does not exist until the press has been handled, so the pointer is tested
        // before the table. Its one row arrives later still.
        QTRY_VERIFY(window.CatalogueDialog() && window.CatalogueDialog()->Table()->rowCount() == 1);
        TCatalogueDialog *dialog = window.CatalogueDialog();
        QCOMPARE(dialog->Table()->item(0, 0)->text(), u"日本語版ウィキペディア"_qs);
        QCOMPARE(dialog->Table()->item(0, 3)->text(), u"CC BY-SA 4.0"_qs);
        dialog->Table()->selectRow(0);
        QCOMPARE(dialog->Attribution()->text(), u"表示: ウィキペディアの執筆者（CC BY-SA 4.0）"_qs);
        // The button is looked for in the dialog, where the label has no ellipsis.
        QTest::mouseClick(Button(*dialog, u"入手"_qs), Qt::LeftButton);
        // Half the file, then a pause: the row says how far it has come.
        QTRY_VERIFY_WITH_TIMEOUT(
            Rows(window).join(u'\n').contains(u"日本語版ウィキペディア|公開コーパス|—|ダウンロード中"_qs), 10000);
        // The source has to take the place of the download's row, not stand beside it.
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window).size(), 1, 30000);
        // Only the end of the row is compared here; the name in front is awaited separately, as it
        // may arrive later than the count.
        QTRY_VERIFY2_WITH_TIMEOUT(Rows(window).value(0).endsWith(u"|フォルダー|3|最新"_qs),
                                  qPrintable(Rows(window).join(u"; "_qs)), 30000);
        // Named as the catalogue names it, with its release; its folder in
        // the tooltip.
        QTRY_COMPARE(Rows(window).value(0), u"日本語版ウィキペディア (2026/12/01)|フォルダー|3|最新"_qs);
        QCOMPARE(window.Table()->item(0, 0)->toolTip(),
                 Shown(Path(scratch.filePath(u"fetch/corpora/jawiki/20261201"_qs))));
        QTRY_COMPARE(window.Credits()->text(), u"出典: ウィキペディアの執筆者（CC BY-SA 4.0）"_qs);
        QCOMPARE(index.Search("平安京", 0).count, 1LL);

        // A newer dump published: looked for on request, said on the
        // source's row, and fetched in its place.
        QVERIFY(!Button(window, u"新しい版を入手"_qs)->isEnabled());
        // The new dump has two articles, 平城京 in one and 平安京 in neither. The count going from 3 to
        // 2 and the two searches below therefore tell which dump is indexed.
        mirror.Publish("20261215", fixture::TDumpMirror::Dump(
                                       {{"奈良", "{{ruby|平城京|へいじょうきょう}}の都。"}, {"東京", "首都。"}}));
        QTest::mouseClick(Button(window, u"新しい版を確認"_qs), Qt::LeftButton);
        // The count is still 3: looking for a release only reports it, and the indexed source
        // stays as it was.
        QTRY_VERIFY_WITH_TIMEOUT(Rows(window).value(0).endsWith(u"|3|新しい版 2026/12/15 があります"_qs), 10000);
        QTRY_COMPARE(window.Message()->text(), u"新しい版の確認が終わりました"_qs);
        window.Table()->selectRow(0);
        QVERIFY(Button(window, u"新しい版を入手"_qs)->isEnabled());
        QTest::mouseClick(Button(window, u"新しい版を入手"_qs), Qt::LeftButton);
        // A single row shows that the new release replaced the old source instead of joining it.
        QTRY_VERIFY2_WITH_TIMEOUT(Rows(window).size() == 1 && Rows(window).value(0).endsWith(u"|2|最新"_qs),
                                  qPrintable(Rows(window).join(u"; "_qs)), 30000);
        QCOMPARE(index.Search("平城京", 0).count, 1LL);
        QCOMPARE(index.Search("平安京", 0).count, 0LL);

        // A checksum that does not match: the row says so, and nothing is
        // counted in from it.
        fixture::TDumpMirror corrupt({false, 0, true});
        // A checksum mismatch must end the fetch before this callback, which would be the point of
        // counting the folder in.
        TFetchRunner failing(
            ParseCatalogue(corrupt.Catalogue()), Path(scratch.filePath(u"fetch/other"_qs)), options,
            [](const std::string &, const std::string &, const std::string &) { return std::string("not expected"); });
        TPageContext otherPages(SearchIn(index));
        TResultsService other(key);
        ServePages(other, otherPages);
        // This second service shares the index and the runner with the first, so its window also
        // lists the source fetched above. That is why the failed row is looked for among the rows
        // and the list is not compared whole.
        ServeSources(other, runner, index, db);
        ServeFetches(other, failing);
        TSourcesWindow second(other.Start(), [&key] { return QByteArray::fromStdString(key); });
        // Started on the fetcher by the entry's id and not through the dialog, so the window has
        // to learn of the fetch from the service.
        failing.Start("jawiki");
        QTRY_VERIFY_WITH_TIMEOUT(
            Rows(second).contains(
                u"日本語版ウィキペディア|公開コーパス|—|失敗: チェックサムが公開値と一致しないため、ファイルを破棄しました"_qs),
            10000);
    }
};

// Creates the QApplication that widgets need. The moc file is included because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestSourcesWindow)
#include "test_sourceswindow.moc"
