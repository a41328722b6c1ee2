#include "app/BuildSettings.h"
#include "app/TFHitTally.h"
#include "platform/AppServices.h"

#include <QIcon>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterIcon()
{
    Q_INIT_RESOURCE(icon);
}

int main(int argc, char *argv[])
{
    THitTallyApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HitTally"));
    QApplication::setApplicationVersion(QStringLiteral(HITTALLY_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.hittally.HitTally"));
    RegisterIcon();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/hittally.png")));
    return RunHitTally(THitTallySettings::FromBuild());
}
