#pragma once
// Shared pieces of the widget tests: window settings that record the
// dialogs instead of blocking on them, and a way to find the window's controls.

#include "app/HitTallySettings.h"
#include "app/TFHitTally.h"

#include "grid/StrSortGrid.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>

struct RecordedDialogs {
    QStringList errorBoxes;    // "title|text" of each error message box
    QStringList standardBoxes; // message of each standard error box
};

inline THitTallySettings TestSettings(const std::shared_ptr<RecordedDialogs> &dialogs,
                                      const std::string &endpoint = "http://127.0.0.1:9",
                                      const QString &desktop = QString())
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

// What is still not as it is between runs and exports; empty when the
// window is idle again: buttons and keyword list enabled, arrow cursor,
// header presses sorting.
inline QString NotIdle(QWidget *window)
{
    QStringList problems;
    for (const char *name : {"BRun", "BFile", "MemoChk"})
        if (!Control<QWidget>(window, name)->isEnabled())
            problems << QString::fromLatin1(name) + QStringLiteral(" disabled");
    if (QGuiApplication::overrideCursor())
        problems << QStringLiteral("cursor still changed");
    if (Control<TStrSortGrid>(window, "SSG")->SortingSuspended())
        problems << QStringLiteral("sorting still suspended");
    return problems.join(QStringLiteral(", "));
}
