#pragma once
// The local results service, there when a run needs it. With the built-in
// endpoint the program counts against the service on this machine; when
// nothing answers there, it starts the installed service itself (which
// stops again once nobody has asked it anything for a while), and shows
// what is happening while the service prepares its index.

#include "app/HitTallySettings.h"

#include <QWidget>

#include <optional>

// Returns the owner's key once the user's own local service answers at the
// settings' endpoint and has accepted it, or an empty key at once when the
// settings do not ask for a local service. Throws a std::runtime_error with
// the user's words when something else answers there (another program,
// another user's service, a service that refuses the key) or the service
// cannot be started; TRunAbandoned when the user gives up waiting. The key
// is never sent to a port another account listens on.
QByteArray EnsureLocalService(QWidget *parent, const THitTallySettings &settings);

// Whether the notice that the counts come from the installed documentation
// alone (or from nothing at all) is to be said now, and which of the two:
// not said before, and the user's service (key) says it counts in nothing
// else. A service that counts in anything else is remembered, and the
// notice is never said after it.
std::optional<TCountedIn> ShouldSuggestFetching(const THitTallySettings &settings, const QByteArray &key);
// Remembers that the notice was said.
void RememberSuggested(const THitTallySettings &settings);
