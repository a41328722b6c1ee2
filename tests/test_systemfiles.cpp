// What the system room gives alike on every system: a file mapped whole
// (missing, empty, a few bytes, more than a page), a read at an offset,
// the room left on a disk, a SHA-1, the null device, a link switched from
// one name to the next, and paths of any name made from the program's
// text and told back.
#include "system/Digest.h"
#include "system/DiskSpace.h"
#include "system/File.h"
#include "system/FileStatus.h"
#include "system/MappedFile.h"
#include "system/PathText.h"
#include "system/RemoveTree.h"
#include "system/SwitchLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

Q_DECLARE_METATYPE(TDigestKind)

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

    // A read at an offset leaves the file's position where it was, for the
    // reader that goes on from it.
    void readAtAnOffset()
    {
        const QTemporaryDir scratch;
        const std::string path = scratch.path().toStdString() + "/file";
        std::ofstream(path, std::ios::binary) << "abcdef";
        const TFile file = TFile::Open(path, TFile::ReadOnly);
        QVERIFY(file.IsOpen());
        char bytes[4] = {};
        QCOMPARE(file.Read(bytes, 2), 2LL);
        QCOMPARE(QByteArray(bytes, 2), QByteArray("ab"));
        QCOMPARE(file.ReadAt(bytes, 3, 1), 3LL);
        QCOMPARE(QByteArray(bytes, 3), QByteArray("bcd"));
        QCOMPARE(file.Read(bytes, 2), 2LL);
        QCOMPARE(QByteArray(bytes, 2), QByteArray("cd"));
    }

    // A folder of any name made through the program's text of it is the
    // folder the system (and Qt, which asks it in its own way) knows by that
    // name; a file put there is listed, found, opened and named back as
    // it was named.
    void pathsOfAnyName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("last");
        QTest::newRow("kanji") << QByteArray("山田太郎") << QByteArray("山田太郎");
        QTest::newRow("outside code page 932") << QByteArray("𠮷田") << QByteArray("𠮷田");
        QTest::newRow("two folders") << QByteArray("資料/青空文庫") << QByteArray("青空文庫");
        QTest::newRow("a blank") << QByteArray("短編 集") << QByteArray("短編 集");
        QTest::newRow("ASCII") << QByteArray("corpus") << QByteArray("corpus");
    }

    void pathsOfAnyName()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, last);
        namespace fs = std::filesystem;
        const std::string text = name.toStdString();
        QCOMPARE(PathText(PathOf(text)), text);
        QCOMPARE(PathText(PathOf(text).filename()), last.toStdString());

        const QTemporaryDir scratch;
        const std::string folder = scratch.path().toStdString() + "/" + text;
        std::error_code error;
        QVERIFY(fs::create_directories(PathOf(folder), error));
        QVERIFY(QFileInfo(QString::fromStdString(folder)).isDir());
        QFile file(QString::fromStdString(folder) + u"/桜 の木.txt"_qs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("sakura");
        file.close();

        std::vector<std::string> listed;
        for (const fs::directory_entry &entry : fs::directory_iterator(PathOf(folder), error))
            listed.push_back(PathText(entry.path().filename()));
        QCOMPARE(listed, std::vector<std::string>{"桜 の木.txt"});
        const std::string path = folder + "/桜 の木.txt";
        QVERIFY(fs::is_regular_file(PathOf(path), error));
        QCOMPARE(QDir::fromNativeSeparators(QString::fromStdString(PathText(fs::absolute(PathOf(path))))),
                 QString::fromStdString(path));
        std::FILE *stream = OpenStream(path, "rb");
        QVERIFY(stream);
        char bytes[8] = {};
        const std::size_t read = std::fread(bytes, 1, sizeof bytes, stream);
        std::fclose(stream);
        QCOMPARE(QByteArray(bytes, static_cast<qsizetype>(read)), QByteArray("sakura"));
    }

    // Files whose names Windows otherwise reads as its devices (a folder
    // copied from another system may hold them) are files like any other:
    // written, seen, mapped and read back as what they hold.
    void namesOfDevicesAreFiles_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("CON") << QByteArray("CON");
        QTest::newRow("aux.txt") << QByteArray("aux.txt");
        QTest::newRow("nul.txt") << QByteArray("nul.txt");
        QTest::newRow("COM1.log") << QByteArray("COM1.log");
        QTest::newRow("lpt9") << QByteArray("lpt9");
    }

    void namesOfDevicesAreFiles()
    {
        QFETCH(QByteArray, name);
        const QTemporaryDir scratch;
        const std::string path = scratch.path().toStdString() + "/資料/" + name.toStdString();
        std::error_code error;
        std::filesystem::create_directories(PathOf(scratch.path().toStdString() + "/資料"), error);
        const std::string bytes = "桜の花 " + name.toStdString();
        {
            const TFile file = TFile::Open(path, TFile::WriteOnly | TFile::Create | TFile::Truncate);
            QVERIFY(file.IsOpen());
            QVERIFY(file.WriteAll(bytes.data(), bytes.size()));
        }
        const std::optional<TFileStatus> status = StatusOf(path);
        QVERIFY(status && status->regular);
        QCOMPARE(status->size, static_cast<long long>(bytes.size()));
        TMappedFile mapped;
        QVERIFY(mapped.Open(path));
        QCOMPARE(std::string(reinterpret_cast<const char *>(mapped.Data()), mapped.Size()), bytes);
        std::FILE *stream = OpenStream(path, "rb");
        QVERIFY(stream);
        char read[64] = {};
        const std::size_t got = std::fread(read, 1, sizeof read, stream);
        std::fclose(stream);
        QCOMPARE(std::string(read, got), bytes);
    }

    // A tree removed whole, a link in it removed and not followed; one whose
    // file is still mapped (which Windows will not remove yet) is removed
    // as far as it can be without waiting, and whole once the mapping goes.
    void removeTree()
    {
        namespace fs = std::filesystem;
        const QTemporaryDir scratch;
        const std::string root = scratch.path().toStdString();
        const auto write = [](const std::string &path) {
            const TFile file = TFile::Open(path, TFile::WriteOnly | TFile::Create);
            return file.IsOpen() && file.WriteAll("words", 5);
        };
        std::error_code error;
        fs::create_directories(PathOf(root + "/tree/資料/深い"), error);
        fs::create_directories(PathOf(root + "/kept"), error);
        QVERIFY(write(root + "/tree/a.txt") && write(root + "/tree/資料/深い/b.txt") && write(root + "/kept/c.txt"));
        fs::create_directory_symlink(PathOf(root + "/kept"), PathOf(root + "/tree/link"), error);
        QVERIFY(RemoveTree(PathOf(root + "/tree")));
        QVERIFY(!Exists(root + "/tree"));
        QVERIFY(Exists(root + "/kept/c.txt"));
        QVERIFY(RemoveTree(PathOf(root + "/no such folder")));

        fs::create_directories(PathOf(root + "/mapped/sub"), error);
        QVERIFY(write(root + "/mapped/sub/d.bin"));
        {
            TMappedFile mapped;
            QVERIFY(mapped.Open(root + "/mapped/sub/d.bin"));
            RemoveTree(PathOf(root + "/mapped"));
        }
        QVERIFY(RemoveTree(PathOf(root + "/mapped")));
        QVERIFY(!Exists(root + "/mapped"));
    }

#ifndef Q_OS_WIN
    // POSIX systems name files in bytes, UTF-8 or not: kept as they are.
    void namesThatAreNoUtf8()
    {
        const std::string name = "\x8e\x91\x97\xbf"; // 資料 in code page 932
        QCOMPARE(PathText(PathOf(name)), name);
        const QTemporaryDir scratch;
        const std::string path = scratch.path().toStdString() + "/" + name;
        std::ofstream(PathOf(path)) << "bytes";
        std::error_code error;
        std::vector<std::string> listed;
        for (const auto &entry : std::filesystem::directory_iterator(PathOf(scratch.path().toStdString()), error))
            listed.push_back(PathText(entry.path().filename()));
        QCOMPARE(listed, std::vector<std::string>{name});
        QVERIFY(TFile::Open(path, TFile::ReadOnly).IsOpen());
        // Gone by this name, which Qt cannot give back to remove it.
        QVERIFY(std::filesystem::remove(PathOf(path), error));
    }
#endif

    void roomLeftOnADisk()
    {
        const QTemporaryDir scratch;
        QVERIFY(FreeBytes(scratch.path().toStdString()) > 0);
        QCOMPARE(FreeBytes(scratch.path().toStdString() + "/no-such-folder/below"), -1LL);
    }

    // Known digests (FIPS 180's own examples among them), given whole and
    // in pieces of every size.
    void digest_data()
    {
        QTest::addColumn<TDigestKind>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("hex");
        const TDigestKind sha1 = TDigestKind::Sha1;
        const TDigestKind sha256 = TDigestKind::Sha256;
        const QByteArray twoBlocks("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
        QTest::newRow("SHA-1 nothing") << sha1 << QByteArray()
                                       << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        QTest::newRow("SHA-1 abc") << sha1 << QByteArray("abc")
                                   << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
        QTest::newRow("SHA-1 two blocks")
            << sha1 << twoBlocks << QByteArray("84983e441c3bd26ebaae4aa1f95129e5e54670f1");
        QTest::newRow("SHA-1 a million a")
            << sha1 << QByteArray(1000000, 'a') << QByteArray("34aa973cd4c4daa4f61eeb2bdbad27316534016f");
        QTest::newRow("SHA-1 UTF-8") << sha1 << QByteArray("東京タワー")
                                     << QByteArray("ed6c04aee955062e970e494cca4f3283def48c2b");
        QTest::newRow("SHA-256 nothing") << sha256 << QByteArray()
                                         << QByteArray(
                                                "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("SHA-256 abc") << sha256 << QByteArray("abc")
                                     << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("SHA-256 two blocks")
            << sha256 << twoBlocks << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        QTest::newRow("SHA-256 a million a")
            << sha256 << QByteArray(1000000, 'a')
            << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
        QTest::newRow("SHA-256 UTF-8") << sha256 << QByteArray("東京タワー")
                                       << QByteArray(
                                              "3d8ae54a9fde61fa549a64f526504d77f493611a45075036285ac14c97617189");
    }

    void digest()
    {
        QFETCH(TDigestKind, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, hex);
        TDigest whole(kind);
        QVERIFY(whole.Add(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        QCOMPARE(QByteArray::fromStdString(whole.Hex()), hex);
        for (const qsizetype piece : {1, 63, 64, 65, 4096}) {
            TDigest pieces(kind);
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
