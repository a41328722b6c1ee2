#pragma once
// Whether the program runs in a desktop session, where a browser can be
// shown to the user.

bool DesktopSessionRuns();
