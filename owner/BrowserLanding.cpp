/*
 * Joins a port and token into a loopback link, and wraps a link in an owner-only HTML page.
 */
#include "owner/BrowserLanding.h"

#include "owner/OwnerKey.h"

#include "system/OwnerOnly.h"

std::string BrowserLink(int port, const std::string &token)
{
    std::string link = "http://127.0.0.1:";
    link += std::to_string(port);
    link += "/?";
    link += BrowserTokenParameter;
    link += '=';
    return link + token;
}

std::string WriteBrowserLanding(const std::string &link)
{
    const std::string page = OwnerKeyFolder() + "/open.html";
    // The zero-second refresh sends the browser on at once; the anchor serves one that ignores
    // refreshes.
    const std::string html =
        "<!DOCTYPE html><meta charset=\"UTF-8\"><meta http-equiv=\"refresh\" content=\"0;url=" + link +
        "\"><a href=\"" + link + "\">HitTally 検索</a>\n";
    return WriteOwnerOnlyFile(page, html) ? page : std::string();
}
