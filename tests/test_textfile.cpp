// The text file the export writes, on whatever system the program runs:
// written whole into a folder of any characters (outside code page 932
// too: 𠮷, Hangul), a previous file replaced in one step, and a folder
// that is not there said in the system's own error number, with nothing
// left behind.
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestTextFile : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static void Write(const QString &path, std::string_view bytes)
    {
        TTextFile file(path.toUtf8().toStdString());
        file.Rewrite();
        file.Write(bytes);
        file.Close();
    }

private slots:
    void foldersOfAnyCharacters_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("outside code page 932") << u"𠮷田/Desktop"_qs;
        QTest::newRow("Hangul") << u"김민준/바탕 화면"_qs;
        QTest::newRow("Japanese") << u"資料/青空文庫"_qs;
        QTest::newRow("Latin") << u"user/Desktop"_qs;
    }

    void foldersOfAnyCharacters()
    {
        QFETCH(QString, folder);
        const QString desktop = scratch_.filePath(folder);
        QVERIFY(QDir().mkpath(desktop));
        const QString path = desktop + u"/HitTally.csv"_qs;
        // Code page 932 bytes, as the export writes them: 東京,12
        const std::string first("\x93\x8C\x8B\x9E,12\r\n");
        Write(path, first);
        QCOMPARE(Read(path), QByteArray::fromStdString(first));
        // Written again, the file is replaced whole.
        Write(path, "ls,3\r\n");
        QCOMPARE(Read(path), QByteArray("ls,3\r\n"));
        QCOMPARE(QDir(desktop).entryList(QDir::Files | QDir::Hidden), QStringList{u"HitTally.csv"_qs});
    }

    void aFolderThatIsNotThereIsSaid()
    {
        const QString path = scratch_.filePath(u"no-such-folder/HitTally.csv"_qs);
        TTextFile file(path.toUtf8().toStdString());
        try {
            file.Rewrite();
            QFAIL("a file was made in a folder that is not there");
        } catch (const TIOError &error) {
            QVERIFY(error.Code() != 0);
            QCOMPARE(QString::fromStdString(error.what()), u"I/O エラー (%1)"_qs.arg(error.Code()));
        }
        QVERIFY(!QDir(scratch_.filePath(u"no-such-folder"_qs)).exists());
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_textfile.moc"
