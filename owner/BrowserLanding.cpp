/*
 * Builds a link to the loopback address and writes it into a page that refreshes to it at once;
 * the key's folder must exist already, or the answer is empty.
 */
#include "owner/BrowserLanding.h"

#include "owner/OwnerKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const int fd = ::open(page.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const std::string html =
        "<!DOCTYPE html><meta charset=\"UTF-8\"><meta http-equiv=\"refresh\" content=\"0;url=" + link +
        "\"><a href=\"" + link + "\">HitTally 検索</a>\n";
    // The mode given to open holds only for a new file, so a page already there gets 0600 before
    // the link is written.
    const bool written =
        ::fchmod(fd, 0600) == 0 && ::write(fd, html.data(), html.size()) == static_cast<ssize_t>(html.size());
    ::close(fd);
    return written ? page : std::string();
}
