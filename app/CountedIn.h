#pragma once
// What the user's local service counts in when it counts in nothing it was
// given, for the notice that says so once: the documentation the system
// installs, or nothing at all (a system that installs none, Windows among
// them), each said in its own words.

#include "app/HitTallySettings.h"

#include <QByteArray>

// Asks the service at the settings' endpoint with the owner's key; a
// service that does not answer is taken to count in the documentation.
TCountedIn AskCountedIn(const THitTallySettings &settings, const QByteArray &key);
