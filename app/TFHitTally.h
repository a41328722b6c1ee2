#pragma once
// The program's one window: the keyword list, the results grid, and the
// buttons that run the search and write the export.

#include "app/HitTallySettings.h"
#include "platform/StringGrid.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

// Thrown out of a run whose window was closed in the middle of it.
struct TRunAbandoned {};

namespace Ui {
class TFHitTally;
}
class QLabel;

class TFHitTally : public QWidget {
    Q_OBJECT
public:
    explicit TFHitTally(THitTallySettings settings = THitTallySettings::FromBuild(), QWidget *parent = nullptr);
    ~TFHitTally() override;
    Q_DISABLE_COPY_MOVE(TFHitTally)

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void SSGDrawCell(int ACol, int ARow, const QRect &Rect, TGridDrawState State);
    void BRunClick();
    void BFileClick();
    std::string FetchHitCount(const std::string &Keyword);
    void WaitUntilReady();

    // Runs an event handler; an error that ends it goes to the standard
    // error box and the program carries on.
    void Handle(const std::function<void()> &handler);

    std::unique_ptr<Ui::TFHitTally> ui;
    THitTallySettings settings_;
    bool shownOnce_ = false;
    bool running_ = false;         // a search run is under way
    bool abandonRun_ = false;      // the window was closed in the middle of it
    bool sourcesLookedAt_ = false; // what the local service counts in, once a window
};

// Shows the main window and runs the application's event loop until the
// window closes; returns the loop's exit code.
int RunHitTally(THitTallySettings settings);

// Sets a label's text and sizes the label to it: a left-aligned label keeps
// its left edge, a right-aligned one its right edge.
void SetCaption(QLabel *label, const QString &text);
