#include "app/HitTallySettings.h"

#include "app/BuildSettings.h"
#include "platform/AppServices.h"
#include "util/Sub.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace {

// The notice that the counts come from the installed manuals alone, or
// from nothing: not in the way of the window (it waits for no answer), and
// its button opens the sources window's 入手… dialog.
void SuggestFetchingCorpus(QWidget *parent, TCountedIn countedIn)
{
    const bool nothing = countedIn == TCountedIn::Nothing;
    auto *notice =
        new QMessageBox(QMessageBox::Information, QStringLiteral("ヒットタリー"),
                        nothing ? QStringLiteral("検索対象がまだないため、いまの件数はすべて 0 です。")
                                : QStringLiteral("いまの件数は、この PC に入っている Debian の日本語マニュアル"
                                                 "（man ページなど）だけを数えたものです。"),
                        QMessageBox::NoButton, parent);
    notice->setInformativeText(nothing
                                   ? QStringLiteral("日本語版ウィキペディアや青空文庫などを入手するか、\n"
                                                    "手元のフォルダーを検索対象に加えると、それらの中で数えられます。")
                                   : QStringLiteral("日本語版ウィキペディアや青空文庫などを入手すると、\n"
                                                    "それらの中で数えられます。"));
    QPushButton *obtain = notice->addButton(QStringLiteral("検索対象を入手…"), QMessageBox::ActionRole);
    notice->addButton(QStringLiteral("閉じる"), QMessageBox::RejectRole);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setModal(false);
    QObject::connect(obtain, &QPushButton::clicked, notice, [] {
        // Beside the program (with the system's ending for programs), or
        // wherever the path finds it.
        const QString beside = QStandardPaths::findExecutable(QStringLiteral("hittally-sources"),
                                                              {QCoreApplication::applicationDirPath()});
        QProcess::startDetached(beside.isEmpty() ? QStringLiteral("hittally-sources") : beside,
                                {QStringLiteral("--obtain")});
    });
    // Shown once the handler that says it has returned and restored the
    // window.
    QTimer::singleShot(0, notice, [notice] {
        notice->show();
        notice->raise();
    });
}

} // namespace

THitTallySettings THitTallySettings::FromBuild()
{
    THitTallySettings settings;
    settings.SearchEndpoint = HITTALLY_SEARCH_ENDPOINT;
    settings.PartnerClient = HITTALLY_PARTNER_CLIENT;
    settings.PartnerChannel = HITTALLY_PARTNER_CHANNEL;
    // Compares the text exactly: another spelling of the same address does not start the local
    // service.
    settings.StartLocalService = settings.SearchEndpoint == HITTALLY_LOCAL_ENDPOINT;
    settings.SuggestFetching = SuggestFetchingCorpus;
    // This folder depends on the application's name, which therefore has to be set before
    // FromBuild is called.
    settings.NoticesFile =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/notices.ini");
    // Looked up at each export, so a desktop folder that changes while the program runs is
    // noticed.
    settings.DesktopFolder = [] { return GetDesktopFolder(); };
    settings.ErrorMessageBox = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
    };
    settings.StandardErrorBox = ShowStandardErrorBox;
    return settings;
}
