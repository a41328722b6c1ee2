/*
 * Shows exceptions that escape event handlers in a message box, and keeps the window answering
 * during long work. The pump hands waiting events to their handlers at intervals, while two guards
 * set the wait cursor or disable controls in their constructors and undo that in their
 * destructors.
 */
#include "platform/AppServices.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <new>

QString ErrorMessage(const std::exception &error)
{
    // The what() of bad_alloc is only a library-defined name, so this case gets a readable text.
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("メモリが不足しています");
    return QString::fromUtf8(error.what());
}

void ShowStandardErrorBox(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message, QMessageBox::Ok, parent);
    box.exec();
}

THitTallyApplication::THitTallyApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool THitTallyApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowStandardErrorBox(activeWindow(), ErrorMessage(error));
    }
    return false;
}

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TMessagePump::PumpIfDue()
{
    // The timer is invalid until the first pump, so the first call goes straight through.
    if (last_.isValid() && last_.elapsed() < intervalMs_)
        return;
    ProcessMessages();
    // Restarted after the handlers return, so their own running time does not use up the interval.
    last_.start();
}

TCursorGuard::TCursorGuard()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TCursorGuard::~TCursorGuard()
{
    QGuiApplication::restoreOverrideCursor();
}

TDisabledControls::TDisabledControls(std::initializer_list<QWidget *> controls)
{
    for (QWidget *control : controls) {
        // Becomes null if the widget is deleted while the guard lives.
        controls_.emplace_back(control);
        control->setEnabled(false);
    }
}

TDisabledControls::~TDisabledControls()
{
    for (const QPointer<QWidget> &control : controls_)
        if (control)
            control->setEnabled(true);
}
