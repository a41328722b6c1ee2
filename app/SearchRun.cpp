// The search run: every keyword of the list looked up in turn, its hit
// count written beside it in the results grid.
#include "app/SearchRun.h"

#include "app/HitCount.h"
#include "app/LocalService.h"
#include "app/TFHitTally.h"
#include "grid/StrSortGrid.h"
#include "owner/OwnerKey.h"
#include "platform/AppServices.h"
#include "platform/QtText.h"
#include "ui_TFHitTally.h"

namespace {

// Marks the window as running for as long as it lives.
class TRunning {
public:
    explicit TRunning(bool &flag) : flag_(flag) { flag_ = true; }
    ~TRunning() { flag_ = false; }
    Q_DISABLE_COPY_MOVE(TRunning)

private:
    bool &flag_;
};

} // namespace

std::vector<QString> KeywordLines(const QString &text)
{
    std::vector<QString> lines;
    if (text.isEmpty())
        return lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator ||
            c == QChar::LineSeparator) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines.push_back(current);
    return lines;
}

void TFHitTally::BRunClick()
{
    SetCaption(ui->LCnt, QString());
    SetCaption(ui->LNow, QString());
    const std::vector<QString> lines = KeywordLines(ui->MemoChk->toPlainText());
    const int n = static_cast<int>(lines.size());
    if (n == 0) {
        settings_.ErrorMessageBox(this, QStringLiteral("エラー"), QStringLiteral("項目がひとつもありません"));
        return;
    }
    // The local service answers its owner only: its key goes with every
    // request to it, and to nowhere else.
    const QByteArray key = EnsureLocalService(this, settings_);
    ui->WebBrowser->SetOriginHeader(QUrl(QString::fromStdString(settings_.SearchEndpoint)), OwnerKeyHeader, key);
    // What the local service counts in is looked at once a window, before
    // the run; what it says is said once the run is over.
    std::optional<TCountedIn> suggest;
    if (!sourcesLookedAt_ && !key.isEmpty()) {
        sourcesLookedAt_ = true;
        suggest = ShouldSuggestFetching(settings_, key);
    }

    const TDisabledControls disabled{ui->BRun, ui->BFile, ui->MemoChk};
    const TCursorGuard hourglass;
    // Rows are filled by position: a sort now would pair counts with the
    // wrong keywords.
    const TSortSuspension noSorting(*ui->SSG);
    abandonRun_ = false;
    const TRunning running(running_);

    TStrSortGrid &grid = *ui->SSG;
    TGridData &cells = grid.Data();
    for (int r = 1; r < cells.RowCount(); ++r)
        for (int c = 0; c < cells.ColCount(); ++c)
            cells.SetCell(c, r, std::string());
    grid.DataChanged();
    grid.SetRowCount(n + 1);
    SetCaption(ui->LCnt, QString::number(n) + QStringLiteral("件"));

    for (int i = 0; i < n; ++i) {
        SetCaption(ui->LNow, QString::number(i + 1) + QStringLiteral("件目"));
        if (lines[static_cast<std::size_t>(i)].isEmpty())
            continue;
        const std::string keyword = FromQString(lines[static_cast<std::size_t>(i)]);
        grid.SetCells(0, i + 1, keyword);
        // Read for every keyword, so a change during the run applies from the next one.
        if (ui->CBZero->isChecked())
            grid.SetCells(1, i + 1, ZeroFill(FetchHitCount(keyword)));
        else
            grid.SetCells(1, i + 1, FetchHitCount(keyword));
    }
    if (suggest && !abandonRun_) {
        RememberSuggested(settings_);
        settings_.SuggestFetching(this, *suggest);
    }
}

std::string TFHitTally::FetchHitCount(const std::string &Keyword)
{
    ui->WebBrowser->Navigate(QStringLiteral("about:blank"));
    WaitUntilReady();
    const std::string url =
        BuildRequestUrl(settings_.SearchEndpoint, Keyword, settings_.PartnerClient, settings_.PartnerChannel);
    ui->WebBrowser->Navigate(ToQString(url));
    WaitUntilReady();
    ui->Memo1->SetCodePageText(ui->WebBrowser->DocumentElementInnerHtml());
    return CutHitCount(ui->Memo1->CodePageText());
}

void TFHitTally::WaitUntilReady()
{
    for (;;) {
        if (abandonRun_)
            throw TRunAbandoned();
        if (ui->WebBrowser->ReadyState() == TWebBrowser::READYSTATE_COMPLETE)
            return;
        WaitForMessages();
    }
}
