#pragma once
// The project's other programs, started from the window to outlive it:
// found beside the window's own program file, and started on their own,
// with no window of theirs (a console program shows no console).

#include <QString>
#include <QStringList>

// The program of that name (without the system's suffix for programs)
// beside this one; empty when there is none there that can be run.
QString ProgramBeside(const QString &name);

// Starts the program (a path, or a name the system looks for) with the
// arguments, as a process that goes on after this one ends and is never
// waited for; false when it could not be started.
bool StartDetached(const QString &program, const QStringList &arguments);
