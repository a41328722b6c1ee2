// A child process and its channel on whatever system the program runs,
// the child being this very test program started again with what to do:
// exit with a status, stop when asked (the stop the index runs are sent),
// echo what comes over a channel passed on to it, or run until stopped
// hard. The same as the index runner asks of its runs.
#include "system/Channel.h"
#include "system/ChildProcess.h"
#include "system/OwnProgram.h"
#include "system/StopSignal.h"

#include <QTest>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// What the program does when started as a child (argv[1] names it);
// -1 when it was started as the test.
int AsChild(int argc, char *argv[])
{
    if (argc < 2)
        return -1;
    const std::string what = argv[1];
    if (what == "--exit-with" && argc > 2)
        return std::atoi(argv[2]);
    if (what == "--stop-when-asked" && argc > 2) {
        CatchStopSignals();
        // Ready to hear a stop: the starter asks only now.
        TChannel::Adopt(std::atoi(argv[2])).WriteOnce("r", 1);
        for (int i = 0; i < 3000 && !StopSignalled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return StopSignalled() ? 0 : 2;
    }
    if (what == "--echo" && argc > 2) {
        const TChannel channel = TChannel::Adopt(std::atoi(argv[2]));
        char bytes[64];
        for (long long got; (got = channel.Read(bytes, sizeof bytes)) > 0;)
            if (!channel.WriteAll(bytes, static_cast<std::size_t>(got)))
                return 3;
        return 0;
    }
    if (what == "--run") {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 4;
    }
    return -1;
}

TChildOptions Child(std::initializer_list<std::string> arguments, bool background = false, int passOn = -1)
{
    TChildOptions options;
    options.argv = {OwnProgram()};
    options.argv.insert(options.argv.end(), arguments);
    options.background = background;
    options.passOn = passOn;
    return options;
}

} // namespace

class TestChildProcess : public QObject {
    Q_OBJECT

private slots:
    void exitStatus_data()
    {
        QTest::addColumn<bool>("background");
        QTest::addColumn<int>("status");
        QTest::newRow("0") << false << 0;
        QTest::newRow("3") << false << 3;
        QTest::newRow("in the background, 7") << true << 7;
    }

    void exitStatus()
    {
        QFETCH(bool, background);
        QFETCH(int, status);
        TChildProcess child;
        QVERIFY(child.Start(Child({"--exit-with", std::to_string(status)}, background)));
        QVERIFY(child.Started() && child.Id() > 0);
        const std::optional<TChildEnd> end = child.Wait(true);
        QVERIFY(end && end->exited);
        QCOMPARE(end->exitStatus, status);
        QVERIFY(!end->BusError());
        QVERIFY(!child.Wait(false)); // waited for already
    }

    void aProgramThatIsNotThere()
    {
        TChildOptions options;
        options.argv = {OwnProgram() + "-not-there"};
        TChildProcess child;
        if (child.Start(options)) {
            // Made, the process ends at once as a program that cannot run.
            const std::optional<TChildEnd> end = child.Wait(true);
            QVERIFY(end && end->exited && end->exitStatus == 127);
        } else {
            QVERIFY(!child.Started());
        }
    }

    void stoppedWhenAskedOrHard()
    {
        TChannel here;
        TChannel there;
        QVERIFY(TChannel::Pair(here, there));
        TChildProcess polite;
        QVERIFY(polite.Start(Child({"--stop-when-asked", std::to_string(there.Number())}, true, there.Number())));
        there.Close();
        char ready = 0;
        QCOMPARE(here.ReadWithin(&ready, 1, 30000), 1LL);
        polite.AskToStop();
        std::optional<TChildEnd> end = polite.Wait(true);
        QVERIFY(end && end->exited);
        QCOMPARE(end->exitStatus, 0);

        TChildProcess hard;
        QVERIFY(hard.Start(Child({"--run"}, true)));
        QVERIFY(!hard.Wait(false));
        hard.StopNow();
        end = hard.Wait(true);
        QVERIFY(end && !end->exited && end->signal != 0);
    }

    void aChannelPassedOn()
    {
        TChannel here;
        TChannel there;
        QVERIFY(TChannel::Pair(here, there));
        char bytes[16] = {};
        QCOMPARE(here.ReadWithin(bytes, sizeof bytes, 50), TChannel::NothingYet);
        TChildProcess child;
        QVERIFY(child.Start(Child({"--echo", std::to_string(there.Number())}, true, there.Number())));
        there.Close(); // the child holds its end now
        QVERIFY(here.WriteAll("東京\n", std::strlen("東京\n")));
        std::string echoed;
        while (echoed.size() < std::strlen("東京\n")) {
            const long long got = here.ReadWithin(bytes, sizeof bytes, 10000);
            QVERIFY(got > 0);
            echoed.append(bytes, static_cast<std::size_t>(got));
        }
        QCOMPARE(echoed, std::string("東京\n"));
        here.Close(); // the child's reading ends, and so does the child
        const std::optional<TChildEnd> end = child.Wait(true);
        QVERIFY(end && end->exited);
        QCOMPARE(end->exitStatus, 0);
    }
};

int main(int argc, char *argv[])
{
    if (const int status = AsChild(argc, argv); status >= 0)
        return status;
    TestChildProcess test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_childprocess.moc"
