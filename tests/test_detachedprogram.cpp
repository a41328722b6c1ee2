// The project's other programs as the window finds and starts them: by
// name beside the window's own file (with whatever suffix the system gives
// programs), started to go on by themselves. The test program stands in
// for them: found beside itself, and started again as its own child,
// which leaves a file to say it ran.
#include "platform/DetachedProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The argument that makes the test program the child: it writes the file
// named after it and ends.
constexpr const char *WriteOption = "--write-and-end";

} // namespace

class TestDetachedProgram : public QObject {
    Q_OBJECT

private slots:
    void programBeside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");
        const QFileInfo self(QCoreApplication::applicationFilePath());
        QTest::newRow("this very program") << self.completeBaseName() << self.filePath();
        QTest::newRow("a program not there") << u"hittally-no-such-program"_qs << QString();
        QTest::newRow("a folder of that name") << u"home-test_detachedprogram"_qs << QString();
    }

    void programBeside()
    {
        QFETCH(QString, name);
        QTEST(ProgramBeside(name), "found");
    }

    void startedOnItsOwn()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString mark = QDir(scratch.path()).filePath(u"started with ünïcödé"_qs);
        QVERIFY(StartDetached(QCoreApplication::applicationFilePath(), {QString::fromLatin1(WriteOption), mark}));
        // Nothing waits for it: it ends in its own time.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 60000);
    }

    void aProgramThatIsNotThereIsNotStarted()
    {
        QVERIFY(!StartDetached(QCoreApplication::applicationDirPath() + u"/hittally-no-such-program"_qs, {}));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String(WriteOption)) {
        QFile mark(arguments[2]);
        return mark.open(QIODevice::WriteOnly) ? 0 : 1;
    }
    TestDetachedProgram test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_detachedprogram.moc"
