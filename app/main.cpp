/*
 * Answers --help and --version on the terminal, or builds the application object and hands control
 * to RunHitTally, whose result becomes the exit code. The option loop returns on its first pass
 * whatever it finds, so the window opens only when there are no arguments.
 */
#include "app/BuildSettings.h"
#include "app/TFHitTally.h"
#include "platform/AppServices.h"

#include <QIcon>

#include <cstdio>
#include <cstring>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterIcon()
{
    Q_INIT_RESOURCE(icon);
}

namespace {

constexpr const char *Usage = "usage: hittally [--help | --version]\n"
                              "\n"
                              "Opens the HitTally window: paste keywords, one per line, and press 実行 to count\n"
                              "the documents that contain each; 出力 writes the grid as HitTally.csv on the\n"
                              "desktop. The counts come from the local results service\n"
                              "(hittally-results-service), started when needed.\n";

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("hittally %s\n", HITTALLY_VERSION);
            return 0;
        }
        // Qt's own options, such as -platform, also end here, because the application object that
        // would take them out of argv does not exist yet.
        std::fprintf(stderr, "hittally: unknown option %s (see --help)\n", argv[i]);
        return 2;
    }
    THitTallyApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HitTally"));
    QApplication::setApplicationVersion(QStringLiteral(HITTALLY_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.hittally.HitTally"));
    // Goes ahead of the QIcon below, whose ":/" path names an entry in this resource.
    RegisterIcon();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/hittally.png")));
    return RunHitTally(THitTallySettings::FromBuild());
}
