// The service's --help names the folders it keeps its key, its index and
// the user's catalogue in as the system it runs on names them: the
// desktop's conventions' names on a POSIX system, the shell's variables
// and backslashes on Windows, every other line the same.
#include "service/commands/Usage.h"

#include <QTest>

namespace {

const TUserFolderNames PosixNames{"~/.config", "~/.local/share", "$XDG_RUNTIME_DIR", true, '/'};
const TUserFolderNames WindowsNames{"%APPDATA%", "%LOCALAPPDATA%", "%LOCALAPPDATA%", false, '\\'};

QStringList Lines(const std::string &text)
{
    return QString::fromStdString(text).split(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(TUserFolderNames)

class TestUsage : public QObject {
    Q_OBJECT

private slots:
    void foldersNamed_data()
    {
        QTest::addColumn<TUserFolderNames>("names");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("index");
        QTest::newRow("POSIX")
            << PosixNames << u"in the hittally folder of\n$XDG_RUNTIME_DIR, or of ~/.config when that is not set).\n"_qs
            << u"the user's\n                   ~/.config/hittally/catalogue.json over it)\n"_qs
            << u"(default: the hittally/index folder in\n                   the user's data folder, "
               u"~/.local/share)\n"_qs;
        QTest::newRow("Windows")
            << WindowsNames << u"in the hittally folder of\n%LOCALAPPDATA%).\n"_qs
            << u"the user's\n                   %APPDATA%\\hittally\\catalogue.json over it)\n"_qs
            << u"(default: the hittally\\index folder in\n                   the user's data folder, "
               u"%LOCALAPPDATA%)\n"_qs;
    }

    void foldersNamed()
    {
        QFETCH(TUserFolderNames, names);
        QFETCH(QString, key);
        QFETCH(QString, catalogue);
        QFETCH(QString, index);
        const QString text = QString::fromStdString(UsageText(names, 18930));
        QVERIFY2(text.contains(key), qPrintable(text));
        QVERIFY2(text.contains(catalogue), qPrintable(text));
        QVERIFY2(text.contains(index), qPrintable(text));
        QVERIFY(text.contains(u"--port N         the port to serve on (default 18930; 0 picks a free one)\n"_qs));
    }

    void windowsNamesNoPosixFolder()
    {
        const QString text = QString::fromStdString(UsageText(WindowsNames, 18930));
        for (const char *posix : {"~/", "XDG", ".local", ".config", "hittally/"})
            QVERIFY2(!text.contains(QLatin1String(posix)), posix);
    }

    void onlyTheFolderLinesDiffer()
    {
        // Every line of the one text but those naming a folder is a line
        // of the other, in the same place.
        const QStringList posix = Lines(UsageText(PosixNames, 18930));
        const QStringList windows = Lines(UsageText(WindowsNames, 18930));
        QCOMPARE(windows.size(), posix.size());
        int differing = 0;
        for (qsizetype i = 0; i < posix.size(); ++i)
            differing += posix[i] != windows[i];
        QCOMPARE(differing, 4);
    }
};

QTEST_GUILESS_MAIN(TestUsage)
#include "test_usage.moc"
