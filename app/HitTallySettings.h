#pragma once
// What the main window needs from outside: where the search service is,
// where exports go, and how messages reach the user. The program passes the
// build's values and the real dialogs; tests pass their own.

#include "platform/WebBrowser.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

// What the user's local service counts in when it counts in nothing it was
// given: the Japanese documentation the system installs, or nothing.
enum class TCountedIn { InstalledDocumentation, Nothing };

struct THitTallySettings {
    // Scheme and host[:port] of the search service, and the two partner ids.
    std::string SearchEndpoint;
    std::string PartnerClient;
    std::string PartnerChannel;
    // A page load that receives nothing for this long fails.
    int StallTimeoutMs = 60000;
    // A page larger than this is abandoned as it arrives.
    qint64 PageSizeLimit = TWebBrowser::DefaultPageSizeLimit;
    // Whether the endpoint is the local results service, to be started when
    // nothing answers there: the program's own, and how long it stays once
    // nobody asks it anything.
    bool StartLocalService = false;
    QString LocalServiceProgram; // empty: the installed one
    int LocalServiceIdleSeconds = 15 * 60;
    int LocalServiceStartTimeoutMs = 10 * 60 * 1000;
    // Said once, on the user's own local service only: its counts come from
    // the Japanese documentation installed with the system alone, or from
    // nothing (a system that installs none), with a way to fetch a corpus.
    // NoticesFile remembers that it was said (or need never be, once
    // another source is kept); empty: nowhere.
    std::function<void(QWidget *parent, TCountedIn countedIn)> SuggestFetching;
    QString NoticesFile;
    // The folder the export is written to.
    std::function<QString()> DesktopFolder;
    // A message box with an error icon and a single OK button.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> ErrorMessageBox;
    // The standard error box for an error that ended a handler.
    std::function<void(QWidget *parent, const QString &message)> StandardErrorBox;

    static THitTallySettings FromBuild();
};
