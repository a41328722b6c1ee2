// The export driven through the real window, checked byte for byte.
#include "Cp932Literals.h"
#include "TestSupport.h"
#include "platform/AppServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Lowers the largest file this process may write, for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // get EFBIG instead of being killed
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit goes down. The hard one stays as it was, which lets an ordinary
        // process raise the soft limit again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

} // namespace

// QObject has to be the first base for moc. Each test gets its own folder and window from init.
class TestExport : public QObject, TWindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> desktop;
    // Not always desktop->path(): the refusal tests point it elsewhere, and FilePath and LeftOvers
    // follow it.
    QString folder; // what the window is told the desktop is

    void OpenWindow(const QString &desktopFolder)
    {
        folder = desktopFolder;
        Open(Endpoint(9), folder);
    }

    // The grid as a run leaves it: keyword and count text per row.
    void Fill(const std::vector<std::pair<std::string, std::string>> &rows)
    {
        // Row 0 is the header, so rows[i] goes to grid row i + 1 and three rows need a count of
        // four.
        Grid()->SetRowCount(static_cast<int>(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Grid()->SetCells(0, static_cast<int>(i) + 1, rows[i].first);
            Grid()->SetCells(1, static_cast<int>(i) + 1, rows[i].second);
        }
    }

    QString FilePath() const { return folder + u"/HitTally.csv"_qs; }

    // The marker text keeps a file that cannot be opened apart from one that was written empty.
    QByteArray Written() const
    {
        QFile file(FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Names that begin with a dot are listed only with QDir::Hidden. HitTally.csv itself has no
    // dot before its name and does not match.
    QStringList LeftOvers() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(u".HitTally"_qs); }

private slots:
    void init()
    {
        // A new recorder for each test, so standardBoxes holds that test's messages alone.
        dialogs = std::make_shared<TRecordedDialogs>();
        desktop = std::make_unique<QTemporaryDir>();
        QVERIFY(desktop->isValid());
        OpenWindow(desktop->path());
    }

    void cleanup()
    {
        // The window goes before the folder it was told to write to, which QTemporaryDir deletes
        // when reset.
        Close();
        desktop.reset();
    }

    void beforeAnyRunTheBlankRowIsWritten()
    {
        Export();
        QCOMPARE(Written(), QByteArray(",\r\n"));
        QVERIFY(dialogs->standardBoxes.isEmpty());
        QVERIFY_IDLE(window.get());
    }

    void rowsAsTheGridShowsThem()
    {
        // Counts are text here: leading zeros must survive, and the empty row in the middle must
        // still give a line.
        Fill({{Sj(u8"東京"), "00001234"}, {"", ""}, {"a,b", "00000987"}, {"say \"hi\"", "5"}, {"plain", ""}});
        Export();
        QCOMPARE(Written(), Q(Sj(u8"東京") + ",00001234\r\n" + ",\r\n" + "\"a,b\",00000987\r\n" +
                              "\"say \"\"hi\"\"\",5\r\n" + "plain,\r\n"));
        // Japanese keywords are written as their code page 932 bytes.
        QVERIFY(Written().startsWith(QByteArray("\x93\x8C\x8B\x9E,")));
    }

    void rowsAfterAHeaderSort()
    {
        Fill({{"b", "00000002"}, {"c", "00000030"}, {"a", "00000100"}});
        // One press on the count header puts the largest first (100, 30, 2), and the file must
        // follow the grid's order, not the order of filling.
        PressHeader(Grid(), 1);
        Export();
        QCOMPARE(Written(), QByteArray("a,00000100\r\nc,00000030\r\nb,00000002\r\n"));
    }

    void aHugeCellIsWrittenWhole()
    {
        // The comma is the very last byte, after 614400 others, so the opening quote depends on
        // the whole cell having been looked at.
        const std::string huge = std::string(600 * 1024, 'k') + ",";
        Fill({{"before", "1"}, {huge, "2"}, {"after", "3"}});
        Export();
        QCOMPARE(Written(), Q("before,1\r\n\"" + huge + "\",2\r\nafter,3\r\n"));
    }

    void aSecondExportReplacesTheFirst()
    {
        Fill({{"long keyword one", "1"}, {"long keyword two", "2"}, {"long keyword three", "3"}});
        Export();
        // Shorter than the first export, so any tail left of the old file would show.
        Fill({{"x", "9"}});
        Export();
        QCOMPARE(Written(), QByteArray("x,9\r\n"));
        QVERIFY(LeftOvers().isEmpty());
    }

    void theWindowStaysUsableDuringAnExport()
    {
        Fill({{"b", "2"}, {"a", "1"}});
        TControlsSnapshot during;
        // A zero timer fires when events are next processed, so the snapshot shows the window in
        // the middle of Export.
        QTimer::singleShot(0, this, [&] {
            during = TControlsSnapshot::Of(window.get());
            // A header press must not re-order rows while they are written.
            PressHeader(Grid(), 0);
        });
        Export();
        QVERIFY(!during.run && !during.file && during.keywords);
        QVERIFY(during.waitCursor);
        QCOMPARE(Written(), QByteArray("b,2\r\na,1\r\n"));
        // The press was dropped, not put off until the export ended.
        QVERIFY(!Grid()->SortShown());
        QVERIFY_IDLE(window.get());
    }

    void aReadOnlyFolderIsRefused()
    {
        // Root writes through permission bits, so it gets a kernel folder instead.
        QString readOnly = desktop->path();
        // The folder can still be entered and listed, but making a file in it needs write
        // permission.
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (::geteuid() == 0)
            readOnly = u"/sys"_qs;
        OpenWindow(readOnly);
        Export();
        QCOMPARE(dialogs->standardBoxes, QStringList{u"ファイルへのアクセスが拒否されました"_qs});
        QVERIFY(!QFile::exists(FilePath()));
        QVERIFY_IDLE(window.get());
        QFile::setPermissions(desktop->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void aFullDiskLeavesTheEarlierExport()
    {
        Fill({{"first", "1"}});
        Export();
        std::vector<std::pair<std::string, std::string>> rows;
        rows.reserve(20000);
        // A line with a five-digit number takes 28 bytes, so the last 10000 rows alone come to
        // 280000 bytes, far past the 65536 allowed below.
        for (int i = 0; i < 20000; ++i)
            rows.emplace_back("keyword number " + std::to_string(i), std::to_string(i));
        Fill(rows);
        {
            // The block ends the limit right after the export, before anything is checked.
            const FileSizeLimit limit(64 * 1024);
            Export();
        }
        QCOMPARE(dialogs->standardBoxes, QStringList{u"ディスクがいっぱいです"_qs});
        QCOMPARE(Written(), QByteArray("first,1\r\n"));
        QVERIFY(LeftOvers().isEmpty());
        QVERIFY_IDLE(window.get());
    }

    void aMissingFolderIsNotCreated()
    {
        OpenWindow(desktop->path() + u"/no-such-folder"_qs);
        Export();
        QCOMPARE(dialogs->standardBoxes,
                 QStringList{u"デスクトップのフォルダーがありません: "_qs + desktop->path() + u"/no-such-folder"_qs});
        QVERIFY(!QDir(folder).exists());
        QVERIFY_IDLE(window.get());
    }
};

int main(int argc, char *argv[])
{
    // Written out in place of a QTest main macro because the window needs the program's own
    // application class, which must exist before the test runs.
    THitTallyApplication app(argc, argv);
    TestExport test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_export.moc"
