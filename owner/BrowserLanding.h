#pragma once
// The page a browser is sent to the results service's one-time link
// through. The link carries a token that lets a browser in once: handed to
// the desktop's browser on a command line, it would be in every local
// account's view of the process list, so it goes in a page of the user's
// own (mode 0600, in the key's folder) that sends the browser on, and the
// page's path is what the command line shows.

#include <string>

// The query field of the link that carries the token.
inline constexpr const char *BrowserTokenParameter = "token";

// The link on the service at port for a token.
std::string BrowserLink(int port, const std::string &token);

// Writes the page that sends a browser to link; its path, or empty when
// it cannot be written.
std::string WriteBrowserLanding(const std::string &link);
