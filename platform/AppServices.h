#pragma once
// Application-wide services the window's handlers rely on: the standard
// error box, the wait cursor, disabled controls, and pumping events.

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <initializer_list>
#include <vector>

// Shows an error's message with an OK button; the program keeps running.
void ShowStandardErrorBox(QWidget *parent, const QString &message);
QString ErrorMessage(const std::exception &error);

// The last line of defence: an exception that escapes an event handler is
// shown in the standard error box instead of ending the program.
class THitTallyApplication : public QApplication {
public:
    THitTallyApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Handles every waiting event and returns.
void ProcessMessages();
// Waits for at least one event and handles what is waiting; the CPU stays
// idle while nothing happens.
void WaitForMessages();

// Lets waiting events reach their handlers from inside a long loop. Asking
// the event queue costs microseconds, more than writing a row of a file,
// so it is asked at most once per interval: the window still answers within
// a few milliseconds while the loop runs at full speed.
class TMessagePump {
public:
    explicit TMessagePump(int intervalMs = 5) : intervalMs_(intervalMs) {}
    void Pump()
    {
        // Even the clock is read only every few calls.
        if (calls_++ % 16 == 0)
            PumpIfDue();
    }

private:
    void PumpIfDue();

    int intervalMs_;
    unsigned calls_ = 0;
    QElapsedTimer last_;
};

// The hourglass for as long as the guard lives.
class TCursorGuard {
public:
    TCursorGuard();
    ~TCursorGuard();
    Q_DISABLE_COPY_MOVE(TCursorGuard)
};

// Controls disabled for as long as the guard lives, enabled again however
// the guarded work ends.
class TDisabledControls {
public:
    TDisabledControls(std::initializer_list<QWidget *> controls);
    ~TDisabledControls();
    Q_DISABLE_COPY_MOVE(TDisabledControls)

private:
    std::vector<QPointer<QWidget>> controls_;
};
