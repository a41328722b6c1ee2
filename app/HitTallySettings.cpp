#include "app/HitTallySettings.h"

#include "app/BuildSettings.h"
#include "platform/AppServices.h"
#include "util/Sub.h"

#include <QMessageBox>

THitTallySettings THitTallySettings::FromBuild()
{
    THitTallySettings settings;
    settings.SearchEndpoint = HITTALLY_SEARCH_ENDPOINT;
    settings.PartnerClient = HITTALLY_PARTNER_CLIENT;
    settings.PartnerChannel = HITTALLY_PARTNER_CHANNEL;
    settings.StartLocalService = settings.SearchEndpoint == HITTALLY_LOCAL_ENDPOINT;
    settings.DesktopFolder = [] { return GetDesktopFolder(); };
    settings.ErrorMessageBox = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
    };
    settings.StandardErrorBox = ShowStandardErrorBox;
    return settings;
}
