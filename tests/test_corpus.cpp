#include "tools/Corpus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

class TestCorpus : public QObject {
    Q_OBJECT

    QTemporaryDir folder;

    void Write(const QString &name, const QByteArray &text, bool gzipped)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        if (gzipped) {
            gzFile file = gzopen(QFile::encodeName(path).constData(), "wb");
            QVERIFY(file);
            gzwrite(file, text.constData(), static_cast<unsigned>(text.size()));
            gzclose(file);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
    }

private slots:
    void initTestCase()
    {
        Write(u"man1/ls.1.gz"_qs, "ls - ディレクトリの内容をリスト表示する", true);
        Write(u"man1/cp.1.gz"_qs, "cp - ファイルやディレクトリをコピーする", true);
        Write(u"notes/readme.txt"_qs, "日本語の説明書です。コピー禁止。", false);
    }

    void searches_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<long long>("count");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("one term") << u"ディレクトリ"_qs << 2LL << QStringList{u"cp.1"_qs, u"ls.1"_qs};
        QTest::newRow("every term must occur") << u"ディレクトリ コピー"_qs << 1LL << QStringList{u"cp.1"_qs};
        QTest::newRow("full-width space separates") << u"コピー　日本語"_qs << 1LL << QStringList{u"readme.txt"_qs};
        QTest::newRow("plain files too") << u"説明書"_qs << 1LL << QStringList{u"readme.txt"_qs};
        QTest::newRow("no match") << u"存在しない"_qs << 0LL << QStringList();
        QTest::newRow("no terms matches all")
            << u"   "_qs << 3LL << QStringList{u"cp.1"_qs, u"ls.1"_qs, u"readme.txt"_qs};
    }

    void searches()
    {
        QFETCH(QString, keyword);
        QFETCH(long long, count);
        QFETCH(QStringList, titles);
        const TCorpus corpus = TCorpus::Load(QFile::encodeName(folder.path()).toStdString());
        QCOMPARE(corpus.Size(), std::size_t(3));
        const TSearchResult found = corpus.Search(keyword.toStdString());
        QCOMPARE(found.count, count);
        QStringList got;
        for (const std::string &t : found.titles)
            got << QString::fromStdString(t);
        QCOMPARE(got, titles);
    }

    void titlesAreCapped()
    {
        std::vector<TDocument> documents(25, TDocument{"t", "same text"});
        const TSearchResult found = TCorpus(documents).Search("same", 10);
        QCOMPARE(found.count, 25LL);
        QCOMPARE(found.titles.size(), std::size_t(10));
    }

    void aMissingFolderHasNoDocuments() { QCOMPARE(TCorpus::Load("/no/such/folder").Size(), std::size_t(0)); }
};

QTEST_GUILESS_MAIN(TestCorpus)
#include "test_corpus.moc"
