#include "service/commands/OpenCommand.h"

#include "owner/BrowserLanding.h"
#include "owner/OwnerKey.h"
#include "service/http/ResultsService.h"
#include "system/PortListener.h"

#include "system/CurrentUser.h"
#include "system/DesktopSession.h"
#include "system/OpenInDesktop.h"

#include <httplib.h>

#include <cstdio>

void OpenInBrowser(const std::string &link)
{
    if (!DesktopSessionRuns())
        return;
    const std::string page = WriteBrowserLanding(link);
    if (page.empty())
        return;
    OpenInDesktop(page);
}

namespace {

// With --open and the user's own service already on the port: asks it for
// a one-time link. False when none of the user's answers there.
bool LinkFromRunningService(int port, const std::string &key, std::string &link)
{
    if (PortListenerOwner(port) != CurrentUserId())
        return false;
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Post(TResultsService::TokenPath, {{OwnerKeyHeader, key}}, std::string(), "text/plain");
    if (!answer || answer->status != 200)
        return false;
    std::string token = answer->body;
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r'))
        token.pop_back();
    link = BrowserLink(port, token);
    return true;
}

} // namespace

bool OpenFromRunningService(int port, const std::string &key)
{
    std::string link;
    if (!LinkFromRunningService(port, key, link))
        return false;
    std::printf("%s\n", link.c_str());
    std::fflush(stdout);
    // This process ends here: the browser is sent on before it does (a
    // thread of its own would end with it, unstarted).
    OpenInBrowser(link);
    return true;
}
