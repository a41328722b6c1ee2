// What the system room gives alike on every system: a file mapped whole
// (missing, empty, a few bytes, more than a page) and the room left on a
// disk.
#include "system/DiskSpace.h"
#include "system/MappedFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>

class TestSystemFiles : public QObject {
    Q_OBJECT

private slots:
    void mappedFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("there");
        QTest::addColumn<bool>("maps");
        QTest::newRow("missing") << QByteArray() << false << false;
        QTest::newRow("0 bytes") << QByteArray() << true << false;
        QTest::newRow("3 bytes") << QByteArray("abc") << true << true;
        QTest::newRow("a page and more") << QByteArray(5000, 'z') << true << true;
    }

    void mappedFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, there);
        QFETCH(bool, maps);
        const QTemporaryDir scratch;
        const std::string path = scratch.path().toStdString() + "/file";
        if (there)
            std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        TMappedFile file;
        QCOMPARE(file.Open(path), maps);
        QCOMPARE(file.Size(), static_cast<std::size_t>(maps ? bytes.size() : 0));
        if (maps)
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(file.Data()), bytes.size()), bytes);
        else
            QVERIFY(!file.Data());
    }

    void roomLeftOnADisk()
    {
        const QTemporaryDir scratch;
        QVERIFY(FreeBytes(scratch.path().toStdString()) > 0);
        QCOMPARE(FreeBytes(scratch.path().toStdString() + "/no-such-folder/below"), -1LL);
    }
};

QTEST_GUILESS_MAIN(TestSystemFiles)
#include "test_systemfiles.moc"
