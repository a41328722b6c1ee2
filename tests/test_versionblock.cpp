// The version text as the title shows it, read from version blocks of
// every shape: the four fields, a short version, a block without its
// translation or its file version, another table, a broken block.
#include "platform/VersionInfo.h"
#include "util/Sub.h"

#include <QTest>

namespace {
const std::string JapaneseTranslation("\x11\x04\xA4\x03", 4);
const std::string FileVersionPath = "\\StringFileInfo\\041103A4\\FileVersion";
} // namespace

class TestVersionBlock : public QObject {
    Q_OBJECT
private slots:
    void versionText_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("expected");
        auto block = [](const VersionEntries &entries) {
            const std::string b = MakeVersionBlock(entries);
            return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
        };
        const std::pair<std::string, std::string> translation{"\\VarFileInfo\\Translation", JapaneseTranslation};
        QTest::newRow("0.9.0.0") << block({translation, {FileVersionPath, "0.9.0.0"}}) << QByteArray("0.900");
        QTest::newRow("1.2.3.4") << block({translation, {FileVersionPath, "1.2.3.4"}}) << QByteArray("1.234");
        QTest::newRow("short 1.0") << block({translation, {FileVersionPath, "1.0"}}) << QByteArray("1.0");
        QTest::newRow("no block") << QByteArray() << QByteArray();
        QTest::newRow("no translation") << block({{FileVersionPath, "1.2.3.4"}}) << QByteArray();
        QTest::newRow("no file version") << block({translation}) << QByteArray();
        // The translation names English / code page 1252: that table is looked up instead.
        QTest::newRow("other translation") << block({{"\\VarFileInfo\\Translation", std::string("\x09\x04\xE4\x04", 4)},
                                                     {"\\StringFileInfo\\040904E4\\FileVersion", "2.0.1.0"},
                                                     {FileVersionPath, "9.9.9.9"}})
                                           << QByteArray("2.010");
        QTest::newRow("truncated block") << QByteArray("\x05\x00\x00\x00\x20", 5) << QByteArray();
    }

    void versionText()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, expected);
        const std::string text =
            GetVersionText(std::string_view(block.constData(), static_cast<std::size_t>(block.size())));
        QCOMPARE(QByteArray::fromStdString(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestVersionBlock)
#include "test_versionblock.moc"
