// hittally-sources: the window that chooses and watches what HitTally
// counts in. It speaks to the user's local results service on its port,
// starting the service when none runs there (as HitTally does).
#include "owner/OwnerKey.h"
#include "sources/SourcesWindow.h"
#include "system/CurrentUser.h"
#include "system/PortListener.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterIcon()
{
    Q_INIT_RESOURCE(icon);
}

namespace {

constexpr const char *Usage = "usage: hittally-sources [--port N] [--obtain] [--help | --version]\n"
                              "\n"
                              "Opens the window that lists what HitTally counts in (the sources of the local\n"
                              "results service, hittally-results-service), adds and removes folders and files,\n"
                              "fetches public corpora such as Japanese Wikipedia from the service's catalogue\n"
                              "(入手…), and shows their fetching and indexing as they go. --port N speaks to\n"
                              "the service on port N (default %d); --obtain opens the window with its 入手…\n"
                              "dialog.\n";

// How long a service the window started waits for a request before it
// stops, once the window is closed.
constexpr int ServiceIdleSeconds = 600;

QString ServiceProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/hittally-results-service");
    return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("hittally-results-service");
}

} // namespace

int main(int argc, char *argv[])
{
    int port = HITTALLY_SERVICE_PORT;
    bool obtain = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--obtain") {
            obtain = true;
            continue;
        }
        if (option == "--help") {
            std::printf(Usage, HITTALLY_SERVICE_PORT);
            return 0;
        }
        if (option == "--version") {
            std::printf("hittally-sources %s\n", HITTALLY_VERSION);
            return 0;
        }
        if (option == "--port" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (error == std::errc() && end == value.data() + value.size() && port > 0 && port <= 65535)
                continue;
        }
        std::fprintf(stderr, "hittally-sources: bad option %s (see --help)\n", argv[i]);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HitTally"));
    RegisterIcon();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/hittally.png")));

    const std::optional<TUserId> listener = PortListenerOwner(port);
    if (listener && *listener != CurrentUserId()) {
        QMessageBox::critical(nullptr, QStringLiteral("HitTally の検索対象"),
                              QStringLiteral("127.0.0.1:%1 では別のユーザーのプログラムが応答しています。").arg(port));
        return 1;
    }
    if (!listener)
        QProcess::startDetached(ServiceProgram(), {QStringLiteral("--port"), QString::number(port),
                                                   QStringLiteral("--idle-exit"), QString::number(ServiceIdleSeconds)});
    // The key goes only to the user's own program on the port.
    TSourcesWindow window(port, [port] {
        const std::optional<TUserId> owner = PortListenerOwner(port);
        return owner && *owner == CurrentUserId() ? QByteArray::fromStdString(ReadOwnerKey()) : QByteArray();
    });
    window.show();
    if (obtain)
        QTimer::singleShot(0, &window, &TSourcesWindow::OpenCatalogue);
    return QApplication::exec();
}
