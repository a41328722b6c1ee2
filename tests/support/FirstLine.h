#pragma once
// The first line a program writes, once the whole of it has come: a pipe
// may hand it over in pieces (on Windows the end of a line, "\r\n", comes
// apart from the rest at times), and a piece is no address.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

namespace fixture {

// Empty when no whole line came within ms milliseconds.
inline QByteArray FirstLine(QProcess &program, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!program.canReadLine())
        if (!program.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return {};
    return program.readLine().trimmed();
}

} // namespace fixture
