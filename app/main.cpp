#include "app/BuildSettings.h"
#include "app/TFHitTally.h"
#include "platform/AppServices.h"

#include <QIcon>

int main(int argc, char *argv[])
{
    HitTallyApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HitTally"));
    QApplication::setApplicationVersion(QStringLiteral(HITTALLY_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.hittally.HitTally"));
    InitResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/hittally.png")));
    return RunHitTally(THitTallySettings::FromBuild());
}
