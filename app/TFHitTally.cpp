#include "app/TFHitTally.h"

#include "platform/AppServices.h"
#include "platform/QtText.h"
#include "ui_TFHitTally.h"
#include "util/Sub.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace {

QFont WindowFont()
{
    // The face the window was designed with, then a proportional Mincho
    // that every Debian desktop with the Japanese fonts has.
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho"), QStringLiteral("IPA P明朝"),
                      QStringLiteral("IPAMincho")});
    font.setPixelSize(16);
    font.setStyleHint(QFont::Serif);
    return font;
}

} // namespace

void SetCaption(QLabel *label, const QString &text)
{
    const QRect old = label->geometry();
    label->setText(text);
    const QFontMetrics metrics(label->font());
    // An empty caption still measures as one space, so the label keeps a size.
    const int width = metrics.horizontalAdvance(text.isEmpty() ? QStringLiteral(" ") : text);
    const int height = metrics.height();
    if (label->alignment() & Qt::AlignRight)
        label->setGeometry(old.right() + 1 - width, old.top(), width, height);
    else
        label->setGeometry(old.left(), old.top(), width, height);
}

TFHitTally::TFHitTally(THitTallySettings settings, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFHitTally>()), settings_(std::move(settings))
{
    setFont(WindowFont());
    ui->setupUi(this);
    for (QLabel *label : {ui->Label1, ui->LCnt, ui->LNow})
        SetCaption(label, label->text());
    ui->WebBrowser->SetStallTimeout(settings_.StallTimeoutMs);
    ui->WebBrowser->SetPageSizeLimit(settings_.PageSizeLimit);
    // The page-source box lies under the keyword list and the grid, out of
    // sight; left shown, every page put into it would repaint the parts of
    // both that cover it (half the CPU time of a lookup).
    ui->Memo1->hide();
    // Key preview: the window sees every key before the focused control.
    qApp->installEventFilter(this);
    connect(ui->BRun, &QPushButton::clicked, this, [this] { Handle([this] { BRunClick(); }); });
    connect(ui->BFile, &QPushButton::clicked, this, [this] { Handle([this] { BFileClick(); }); });
    ui->SSG->OnDrawCell = [this](int ACol, int ARow, const QRect &Rect, TGridDrawState State) {
        SSGDrawCell(ACol, ARow, Rect, State);
    };
}

TFHitTally::~TFHitTally() = default;

int RunHitTally(THitTallySettings settings)
{
    TFHitTally FHitTally(std::move(settings));
    FHitTally.show();
    return QApplication::exec();
}

void TFHitTally::Handle(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const TRunAbandoned &) {
        // The user closed the window; there is nobody left to tell.
    } catch (const std::exception &error) {
        settings_.StandardErrorBox(this, ErrorMessage(error));
    }
}

void TFHitTally::closeEvent(QCloseEvent *event)
{
    if (running_) {
        // The run is still waiting for a page inside its handler: let it
        // stop at its next look at the browser instead of loading on.
        abandonRun_ = true;
        ui->WebBrowser->Navigate(QStringLiteral("about:blank"));
    }
    QWidget::closeEvent(event);
}

void TFHitTally::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!shownOnce_) {
        shownOnce_ = true;
        if (const QScreen *where = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(where->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    Handle([this] { FormShow(); });
}

void TFHitTally::FormShow()
{
    setWindowTitle(windowTitle() + QStringLiteral("\u3000Ver ") + ToQString(GetVersionText()));
    SetCaption(ui->LCnt, QString());
    SetCaption(ui->LNow, QString());
    ui->SSG->SetCells(0, 0, FromQString(QStringLiteral("項目")));
    ui->SSG->SetColWidths(0, 200);
    ui->SSG->SetCells(1, 0, FromQString(QStringLiteral("検索件数")));
    ui->SSG->SetColWidths(1, 100);
}

bool TFHitTally::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *target = qobject_cast<QWidget *>(watched);
        // Each key is seen once, at the widget it is first delivered to.
        if (target && target->window() == this && (target == QApplication::focusWidget() || target == this)) {
            auto *press = static_cast<QKeyEvent *>(event);
            int key = press->key() == Qt::Key_Escape ? 27 : press->key();
            const int before = key;
            FormKeyDown(key, press->modifiers());
            if (key != before)
                return true; // the handler took the key
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFHitTally::FormKeyDown(int &Key, Qt::KeyboardModifiers)
{
    if (Key == 27) {
        Key = 0;
        close();
    }
}

void TFHitTally::SSGDrawCell(int ACol, int ARow, const QRect &Rect, TGridDrawState)
{
    TGridCanvas &canvas = ui->SSG->Canvas();
    canvas.FillRect(Rect);
    const QRect textRect = Rect.adjusted(2, 2, -2, -2);
    canvas.DrawText(ui->SSG->Cells(ACol, ARow), textRect, ACol == 0 ? Qt::AlignLeft : Qt::AlignRight);
}
