#pragma once
// Shared pieces of the widget tests: window settings that record the
// dialogs instead of blocking on them, the window's controls by name, a
// header press, what the controls look like while the window is busy, and
// a gate that holds a service's answer until the test opens it.

#include "GridSupport.h"
#include "app/HitTallySettings.h"
#include "app/TFHitTally.h"
#include "grid/StrSortGrid.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <future>
#include <memory>
#include <string>

struct TRecordedDialogs {
    QStringList errorBoxes;    // "title|text" of each error message box
    QStringList standardBoxes; // message of each standard error box
    int fetchingSuggested = 0; // notices that the counts come from the installed manuals alone, or nothing
    TCountedIn countedIn = TCountedIn::InstalledDocumentation; // what the last of them said
    QTemporaryDir notices;                                     // where what was said is remembered
};

// The address of a service on this machine's loopback interface.
inline std::string Endpoint(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

// Port 9 (discard) has nothing listening: a window that must never load a
// page is pointed there.
inline THitTallySettings TestSettings(const std::shared_ptr<TRecordedDialogs> &dialogs,
                                      const std::string &endpoint = Endpoint(9), const QString &desktop = QString())
{
    THitTallySettings s;
    s.SearchEndpoint = endpoint;
    s.PartnerClient = "test-client";
    s.PartnerChannel = "test-channel";
    s.DesktopFolder = [desktop] { return desktop; };
    s.ErrorMessageBox = [dialogs](QWidget *, const QString &title, const QString &text) {
        dialogs->errorBoxes << title + QLatin1Char('|') + text;
    };
    s.StandardErrorBox = [dialogs](QWidget *, const QString &message) { dialogs->standardBoxes << message; };
    s.SuggestFetching = [dialogs](QWidget *, TCountedIn countedIn) {
        ++dialogs->fetchingSuggested;
        dialogs->countedIn = countedIn;
    };
    s.NoticesFile = dialogs->notices.filePath(QStringLiteral("notices.ini"));
    return s;
}

template <typename T> T *Control(QWidget *window, const char *name)
{
    T *control = window->findChild<T *>(QString::fromLatin1(name));
    if (!control)
        qFatal("no control named %s", name);
    return control;
}

// The main window, shown and on screen.
inline std::unique_ptr<TFHitTally> ShowWindow(THitTallySettings settings)
{
    auto window = std::make_unique<TFHitTally>(std::move(settings));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("the window did not appear");
    return window;
}

// What a user sees of the window's controls at one moment.
struct TControlsSnapshot {
    bool run = false;
    bool file = false;
    bool keywords = false;
    bool zeroFill = false;
    bool waitCursor = false;
    bool sortingSuspended = false;

    static TControlsSnapshot Of(QWidget *window)
    {
        TControlsSnapshot s;
        s.run = Control<QPushButton>(window, "BRun")->isEnabled();
        s.file = Control<QPushButton>(window, "BFile")->isEnabled();
        s.keywords = Control<QPlainTextEdit>(window, "MemoChk")->isEnabled();
        s.zeroFill = Control<QCheckBox>(window, "CBZero")->isEnabled();
        s.waitCursor =
            QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        s.sortingSuspended = Control<TStrSortGrid>(window, "SSG")->SortingSuspended();
        return s;
    }
};

// What is still not as it is between runs and exports; empty when the
// window is idle again: buttons and keyword list enabled, arrow cursor,
// header presses sorting.
inline QString NotIdle(QWidget *window)
{
    const TControlsSnapshot s = TControlsSnapshot::Of(window);
    QStringList problems;
    if (!s.run)
        problems << QStringLiteral("BRun disabled");
    if (!s.file)
        problems << QStringLiteral("BFile disabled");
    if (!s.keywords)
        problems << QStringLiteral("MemoChk disabled");
    if (QGuiApplication::overrideCursor())
        problems << QStringLiteral("cursor still changed");
    if (s.sortingSuspended)
        problems << QStringLiteral("sorting still suspended");
    return problems.join(QStringLiteral(", "));
}

#define QVERIFY_IDLE(window) QVERIFY2(NotIdle(window).isEmpty(), qPrintable(NotIdle(window)))

// Holds whoever waits on it (a service thread answering a request) until
// the test opens it. A failing test that never opens it still lets go when
// it ends; waiters keep the future, so they may outlive the gate.
class TGate {
public:
    TGate() = default;
    ~TGate() { Open(); }
    Q_DISABLE_COPY_MOVE(TGate)

    void Open()
    {
        if (!opened_) {
            opened_ = true;
            promise_.set_value();
        }
    }
    std::shared_future<void> Opened() const { return future_; }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
    bool opened_ = false;
};

// A shown main window with recorded dialogs, for the window tests.
class TWindowFixture {
public:
    std::shared_ptr<TRecordedDialogs> dialogs = std::make_shared<TRecordedDialogs>();
    std::unique_ptr<TFHitTally> window;

    void Open(THitTallySettings settings) { window = ShowWindow(std::move(settings)); }
    void Open(const std::string &endpoint = Endpoint(9), const QString &desktop = QString())
    {
        Open(TestSettings(dialogs, endpoint, desktop));
    }
    void Close() { window.reset(); }

    template <typename T> T *Get(const char *name) { return Control<T>(window.get(), name); }
    TStrSortGrid *Grid() { return Get<TStrSortGrid>("SSG"); }

    // Types the keywords into the list and presses 実行.
    void Run(const QString &keywords)
    {
        Get<QPlainTextEdit>("MemoChk")->setPlainText(keywords);
        QTest::mouseClick(Get<QPushButton>("BRun"), Qt::LeftButton);
    }
    // Presses 出力.
    void Export() { QTest::mouseClick(Get<QPushButton>("BFile"), Qt::LeftButton); }
};
