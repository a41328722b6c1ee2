#pragma once
// The local results service, there when a run needs it. With the built-in
// endpoint the program counts against the service on this machine; when
// nothing answers there, it starts the installed service itself (which
// stops again once nobody has asked it anything for a while), and shows
// what is happening while the service prepares its index.

#include "app/HitTallySettings.h"

#include <QWidget>

// Returns once the local service answers at the settings' endpoint, or at
// once when the settings do not ask for a local service. Throws a
// std::runtime_error with the user's words when something else answers
// there or the service cannot be started; TRunAbandoned when the user
// gives up waiting.
void EnsureLocalService(QWidget *parent, const THitTallySettings &settings);
