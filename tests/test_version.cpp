// The title's version text, read from the program's own version block.
#include "util/Sub.h"

#include <QTest>

class TestVersion : public QObject {
    Q_OBJECT
private slots:
    void ownBlockCarriesTheProjectVersion()
    {
        // The build's version is d.d.d.d: its four digits, the first one set apart.
        const QByteArray v(HITTALLY_VERSION);
        // Guards the fixed offsets 0, 2, 4 and 6 below; a part such as 10 fails here.
        QCOMPARE(v.size(), 7);
        const QByteArray expected = v.left(1) + '.' + v.mid(2, 1) + v.mid(4, 1) + v.mid(6, 1);
        QCOMPARE(QByteArray::fromStdString(GetVersionText()), expected);
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "test_version.moc"
