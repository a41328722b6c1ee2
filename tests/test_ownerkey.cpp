// The owner's key on whatever system the program runs: made once in the
// user's own folder and read back the same, its file and folder the user's
// alone as the system says it (mode bits, or an access list of the user's
// SID), a file that is no key replaced by a new one; and the listener on a
// port named as the user's when it is theirs, the check before the key is
// sent to it.
#include "owner/OwnerKey.h"
#include "system/CurrentUser.h"
#include "system/FileStatus.h"
#include "system/OwnerOnly.h"
#include "system/PortListener.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

class TestOwnerKey : public QObject {
    Q_OBJECT

private slots:
    void madeOnceAndReadBack()
    {
        const std::string made = LoadOrMakeOwnerKey();
        QCOMPARE(made.size(), std::size_t(64));
        QVERIFY(made.find_first_not_of("0123456789abcdef") == std::string::npos);
        QCOMPARE(LoadOrMakeOwnerKey(), made);
        QCOMPARE(ReadOwnerKey(), made);
        const std::optional<TFileStatus> file = StatusOf(OwnerKeyFile());
        const std::optional<TFileStatus> folder = StatusOf(OwnerKeyFolder());
        QVERIFY(file && file->regular && IsOwnerOnly(*file));
        QVERIFY(folder && folder->folder && IsOwnerOnly(*folder));
    }

    void aFileThatIsNoKeyIsReplaced()
    {
        const std::string made = LoadOrMakeOwnerKey();
        {
            QFile file(QString::fromStdString(OwnerKeyFile()));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a key");
        }
        QCOMPARE(ReadOwnerKey(), std::string());
        const std::string remade = LoadOrMakeOwnerKey();
        QCOMPARE(remade.size(), std::size_t(64));
        QVERIFY(remade != made);
        QCOMPARE(ReadOwnerKey(), remade);
        const std::optional<TFileStatus> file = StatusOf(OwnerKeyFile());
        QVERIFY(file && IsOwnerOnly(*file));
    }

    // A listener of this user's on a loopback port is named as theirs (so
    // that the key may go to it), and once it is closed nobody is.
    void theUsersOwnListenerIsNamedSo_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("127.0.0.1") << u"127.0.0.1"_qs;
        QTest::newRow("any address") << u"0.0.0.0"_qs;
    }

    void theUsersOwnListenerIsNamedSo()
    {
        QFETCH(QString, address);
        int port = 0;
        {
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress(address), 0));
            port = server.serverPort();
            const std::optional<TUserId> owner = PortListenerOwner(port);
            QVERIFY(owner.has_value());
            QCOMPARE(UserIdText(*owner), UserIdText(CurrentUserId()));
        }
        QVERIFY(!PortListenerOwner(port).has_value());
    }
};

QTEST_GUILESS_MAIN(TestOwnerKey)
#include "test_ownerkey.moc"
