// The system room on its own: owner-only files and folders under a umask
// that would give them away, child processes started,
// waited for and stopped, and the user's folders from their variables.
#include "system/ChildProcess.h"
#include "system/File.h"
#include "system/FileStatus.h"
#include "system/OwnerOnly.h"
#include "system/UserFolders.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace {

// Sets the process's umask for the scope of a test.
class TUmask {
public:
    // umask returns the mask it replaces, so one call both sets the new one and saves the old. The
    // mask belongs to the whole process, not to a thread.
    explicit TUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~TUmask() { ::umask(saved_); }
    // A copy would put the saved mask back a second time, possibly in the middle of another scope.
    TUmask(const TUmask &) = delete;
    TUmask &operator=(const TUmask &) = delete;

private:
    mode_t saved_;
};

// Sets or unsets an environment variable for the scope of a test; "-"
// stands for unset.
class TVariable {
public:
    // The old state is read in the initialisers, before the body changes the variable. Only the
    // pointer to the name is kept, so the name must outlive the object; string literals do.
    TVariable(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name))
    {
        // An empty value is not the same as "-": it sets the variable to an empty string, a case
        // the folder tests check separately.
        if (value == "-")
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~TVariable()
    {
        // The flag is needed because qgetenv gives an empty array both for an unset variable and
        // for an empty one.
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    TVariable(const TVariable &) = delete;
    TVariable &operator=(const TVariable &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray saved_;
};

unsigned Permissions(const std::string &path)
{
    // A path without a status gives 0xFFFF, which equals none of the expected modes, so a missing
    // file fails the comparison.
    const std::optional<TFileStatus> status = LinkStatusOf(path);
    return status ? status->permissions : 0xFFFFu;
}

} // namespace

class TestSystem : public QObject {
    Q_OBJECT

private slots:
    void ownerOnly_data()
    {
        QTest::addColumn<int>("umask");
        // The masks are octal. 022 takes the write bit from the group and others, 077 takes
        // everything from them, and 0 takes nothing, so there the modes must come right without
        // the mask's help.
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 0") << 0;
        QTest::newRow("umask 077") << 077;
    }

    void ownerOnly()
    {
        QFETCH(int, umask);
        const QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const std::string root = scratch.path().toStdString();
        // Declared after the scratch folder, so the old mask is back before that folder is
        // removed.
        const TUmask hostile(static_cast<mode_t>(umask));

        // A folder made, with a parent that was missing, and one that
        // others could read made private.
        const std::string folder = root + "/made/private";
        MakeOwnerOnlyFolder(folder);
        QCOMPARE(Permissions(folder), 0700u);
        const std::string open = root + "/open";
        QCOMPARE(::mkdir(open.c_str(), 0777), 0);
        // mkdir's mode is cut by the umask, to 0700 under 077. The chmod makes the folder readable
        // to others in every row, so there is something to correct.
        QCOMPARE(::chmod(open.c_str(), 0755), 0);
        MakeOwnerOnlyFolder(open);
        QCOMPARE(Permissions(open), 0700u);
        const std::string plain = root + "/plain";
        std::ofstream(plain) << "x";
        // A plain file already has the name, so no folder can be made there, and the caller learns
        // it by an exception.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, MakeOwnerOnlyFolder(plain));

        // A file written, one opened to be made, and one that others could
        // read written over: each its owner's alone.
        const std::string page = folder + "/page.html";
        QVERIFY(WriteOwnerOnlyFile(page, "<p>1</p>"));
        QCOMPARE(Permissions(page), 0600u);
        // Opened up again so that the second write meets an existing file with a wide mode;
        // setting the mode only when a file is created would not pass.
        QCOMPARE(::chmod(page.c_str(), 0644), 0);
        QVERIFY(!IsOwnerOnly(*StatusOf(page)));
        QVERIFY(WriteOwnerOnlyFile(page, "<p>2</p>"));
        QCOMPARE(Permissions(page), 0600u);
        QVERIFY(IsOwnerOnly(*StatusOf(page)));
        const std::string made = folder + "/made";
        // No mode is passed to Open, so 0600 has to be what it uses by itself.
        QVERIFY(TFile::Open(made, TFile::WriteOnly | TFile::Create).IsOpen());
        QCOMPARE(Permissions(made), 0600u);

        // Through a link it is not written.
        const std::string link = folder + "/link";
        // The link leads to a file that exists and can be written, so only a check for the link
        // itself can make the write fail.
        QCOMPARE(::symlink(plain.c_str(), link.c_str()), 0);
        QVERIFY(!WriteOwnerOnlyFile(link, "no"));

        // A file placed whole under a name no file has; a second one does
        // not take the name from it.
        const std::string key = folder + "/key";
        // The temporary name is in the same folder as the final one, as neither a rename nor a
        // hard link can cross file systems.
        QCOMPARE(PlaceOwnerOnlyFile(folder + "/.key-XXXXXX", key, "first"), TPlaced::Placed);
        QCOMPARE(Permissions(key), 0600u);
        QCOMPARE(PlaceOwnerOnlyFile(folder + "/.key-XXXXXX", key, "second"), TPlaced::NameTaken);
        std::string text;
        std::getline(std::ifstream(key), text);
        QCOMPARE(text, std::string("first"));
        // With its folder missing, nothing can be written at all, which is told apart from a name
        // already in use.
        QCOMPARE(PlaceOwnerOnlyFile(root + "/missing/.key-XXXXXX", root + "/missing/key", "x"), TPlaced::NotWritten);
    }

    void childProcess_data()
    {
        QTest::addColumn<QStringList>("argv");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("exited");
        QTest::addColumn<int>("status"); // the exit status, or the signal
        QTest::newRow("true") << QStringList{u"true"_qs} << false << true << true << 0;
        QTest::newRow("false") << QStringList{u"false"_qs} << false << true << true << 1;
        QTest::newRow("exit 3") << QStringList{u"sh"_qs, u"-c"_qs, u"exit 3"_qs} << false << true << true << 3;
        // $$ is the shell's own process id, so the shell is ended by the signal and does not exit;
        // the status column then holds the signal's number.
        QTest::newRow("ends itself") << QStringList{u"sh"_qs, u"-c"_qs, u"kill -KILL $$"_qs} << false << true << false
                                     << int(SIGKILL);
        QTest::newRow("in the background")
            << QStringList{u"sh"_qs, u"-c"_qs, u"exit 4"_qs} << true << true << true << 4;
        QTest::newRow("no such program") << QStringList{u"hittally-no-such-program"_qs} << false << false << false << 0;
        // In the background the start itself succeeds and the missing program shows only in the
        // exit status, 127 as shells report it. In the foreground, one row up, Start returns
        // false.
        QTest::newRow("no such program, in the background")
            << QStringList{u"hittally-no-such-program"_qs} << true << true << true << 127;
    }

    void childProcess()
    {
        QFETCH(QStringList, argv);
        QFETCH(bool, background);
        QFETCH(bool, starts);
        QFETCH(bool, exited);
        QFETCH(int, status);
        TChildOptions options;
        for (const QString &argument : argv)
            options.argv.push_back(argument.toStdString());
        // Most of the rows name a program without its folder, so it must be looked up along PATH.
        options.searchPath = true;
        options.background = background;
        TChildProcess child;
        QCOMPARE(child.Start(options), starts);
        // Nothing was started, so there is no end to wait for, and the last two columns of that
        // row are not used.
        if (!starts)
            return;
        const std::optional<TChildEnd> end = child.Wait(true);
        QVERIFY(end);
        QCOMPARE(end->exited, exited);
        QCOMPARE(exited ? end->exitStatus : end->signal, status);
        QVERIFY(!child.Wait(true)); // waited for once
    }

    void childStopped_data()
    {
        QTest::addColumn<bool>("hard");
        QTest::addColumn<int>("signal");
        QTest::newRow("asked to stop") << false << int(SIGTERM);
        QTest::newRow("stopped at once") << true << int(SIGKILL);
    }

    void childStopped()
    {
        QFETCH(bool, hard);
        QFETCH(int, signal);
        TChildOptions options;
        // Sleeps far longer than the test takes, so the child can only end by the signal sent
        // below.
        options.argv = {"/bin/sleep", "30"};
        TChildProcess child;
        QVERIFY(child.Start(options));
        QVERIFY(child.Started());
        // With false, Wait returns at once, and it is empty while the child runs; with true it
        // blocks until the end.
        QVERIFY(!child.Wait(false)); // still running
        if (hard)
            child.StopNow();
        else
            child.AskToStop();
        const std::optional<TChildEnd> end = child.Wait(true);
        QVERIFY(end);
        QVERIFY(!end->exited);
        // SIGTERM and SIGKILL are told apart here, which shows that the gentle and the hard stop
        // are different requests.
        QCOMPARE(end->signal, signal);
        QVERIFY(!end->BusError());
    }

    void userFolders_data()
    {
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("runtime");
        QTest::addColumn<QString>("configFolder");
        QTest::addColumn<QString>("keyConfigFolder"); // with the home folder taken only when absolute
        QTest::addColumn<QString>("dataFolder");
        QTest::addColumn<QString>("runtimeFolder");
        QTest::newRow("all set") << QByteArray("/h") << QByteArray("/c") << QByteArray("/d") << QByteArray("/r")
                                 << u"/c"_qs << u"/c"_qs << u"/d"_qs << u"/r"_qs;
        // The defaults are built from the home folder: /h gives /h/.config and /h/.local/share.
        // The runtime folder has no default and stays empty.
        QTest::newRow("only the home folder")
            << QByteArray("/h") << QByteArray("-") << QByteArray("-") << QByteArray("-") << u"/h/.config"_qs
            << u"/h/.config"_qs << u"/h/.local/share"_qs << QString();
        QTest::newRow("relative folders are ignored")
            << QByteArray("/h") << QByteArray("c") << QByteArray("d") << QByteArray("r") << u"/h/.config"_qs
            << u"/h/.config"_qs << u"/h/.local/share"_qs << QString();
        QTest::newRow("empty folders are ignored")
            << QByteArray("/h") << QByteArray("") << QByteArray("") << QByteArray("") << u"/h/.config"_qs
            << u"/h/.config"_qs << u"/h/.local/share"_qs << QString();
        QTest::newRow("no home folder") << QByteArray("-") << QByteArray("-") << QByteArray("-") << QByteArray("-")
                                        << u"./.config"_qs << u"./.config"_qs << u"./.local/share"_qs << QString();
        // The two readings part here: the ordinary one builds on "h" as it is, the absolute-only
        // one drops it and starts from "." as if no home were set.
        QTest::newRow("a relative home folder")
            << QByteArray("h") << QByteArray("-") << QByteArray("-") << QByteArray("-") << u"h/.config"_qs
            << u"./.config"_qs << u"h/.local/share"_qs << QString();
        // An empty home is not treated as unset by the ordinary reading: "" followed by "/.config"
        // gives "/.config".
        QTest::newRow("an empty home folder") << QByteArray("") << QByteArray("-") << QByteArray("-") << QByteArray("-")
                                              << u"/.config"_qs << u"./.config"_qs << u"/.local/share"_qs << QString();
    }

    void userFolders()
    {
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, runtime);
        // The four objects put the environment back when the function returns, so no row sees the
        // values of the one before.
        const TVariable homeVariable("HOME", home);
        const TVariable configVariable("XDG_CONFIG_HOME", config);
        const TVariable dataVariable("XDG_DATA_HOME", data);
        const TVariable runtimeVariable("XDG_RUNTIME_DIR", runtime);
        QTEST(QString::fromStdString(ConfigFolder()), "configFolder");
        QTEST(QString::fromStdString(ConfigFolder(THomeValue::AbsoluteOnly)), "keyConfigFolder");
        QTEST(QString::fromStdString(DataFolder()), "dataFolder");
        QTEST(QString::fromStdString(RuntimeFolder()), "runtimeFolder");
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSystem)
#include "test_system.moc"
