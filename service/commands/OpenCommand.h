#pragma once
// The command line's commands: --open, a one-time link that lets the
// user's web browser in, opened there through a page of the user's own
// (see BrowserLanding.h).

#include <string>

// Opens the link in the desktop's browser, when there is a desktop.
void OpenInBrowser(const std::string &link);

// With the user's own service already on the port: asks it for a
// one-time link, prints it and opens it. False when none of the user's
// answers there.
bool OpenFromRunningService(int port, const std::string &key);
