// What the system room gives alike on every system: a file mapped whole
// (missing, empty, a few bytes, more than a page), the room left on a
// disk, a SHA-1, the null device and a link switched from one name to the
// next.
#include "system/DiskSpace.h"
#include "system/File.h"
#include "system/MappedFile.h"
#include "system/Sha1.h"
#include "system/SwitchLink.h"

#include <QFileInfo>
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

    // Known digests (FIPS 180's own examples among them), given whole and
    // in pieces of every size.
    void sha1_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("nothing") << QByteArray() << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
        QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                    << QByteArray("84983e441c3bd26ebaae4aa1f95129e5e54670f1");
        QTest::newRow("a million a") << QByteArray(1000000, 'a')
                                     << QByteArray("34aa973cd4c4daa4f61eeb2bdbad27316534016f");
        QTest::newRow("UTF-8") << QByteArray("東京タワー") << QByteArray("ed6c04aee955062e970e494cca4f3283def48c2b");
    }

    void sha1()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, hex);
        TSha1 whole;
        QVERIFY(whole.Add(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        QCOMPARE(QByteArray::fromStdString(whole.Hex()), hex);
        for (const qsizetype piece : {1, 63, 64, 65, 4096}) {
            TSha1 pieces;
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                QVERIFY(pieces.Add(bytes.constData() + at, static_cast<std::size_t>(qMin(piece, bytes.size() - at))));
            QCOMPARE(QByteArray::fromStdString(pieces.Hex()), hex);
        }
    }

    void nullDevice()
    {
        TFile file = TFile::Open(NullDevicePath(), TFile::ReadWrite);
        QVERIFY(file.IsOpen());
        QVERIFY(file.WriteAll("gone", 4));
        char byte = 0;
        QCOMPARE(file.Read(&byte, 1), 0LL);
    }

    // A link points at the last target it was switched to; no link, no
    // target; what a switch leaves on its way is gone once it is done.
    void switchLink()
    {
        const QTemporaryDir scratch;
        const std::string link = scratch.path().toStdString() + "/current";
        QCOMPARE(LinkTarget(link), std::string());
        for (const std::string target : {"gen-001", "gen-002", "gen-00003"}) {
            QCOMPARE(SwitchLink(link, target), std::error_code());
            QCOMPARE(LinkTarget(link), target);
            QVERIFY(!QFileInfo::exists(QString::fromStdString(link + ".new")));
        }
        QVERIFY(SwitchLink(scratch.path().toStdString() + "/no-such-folder/current", "gen-001"));
    }
};

QTEST_GUILESS_MAIN(TestSystemFiles)
#include "test_systemfiles.moc"
