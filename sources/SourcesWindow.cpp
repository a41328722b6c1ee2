/*
 * Shows the service's sources and its unfinished fetches in one table and turns clicks into HTTP
 * requests to the service on this machine. A timer calls Refresh every second; the answers are
 * kept in fetches_ and status_, and Show fills the table from the two. Buttons go through Post and
 * PostTo, whose answers update the same members, so a click shows its effect before the next poll.
 * A row is known by the path or fetch name in its first cell's user data, not by the text shown
 * there. The service's English states and reasons are put into Japanese on the way to the screen.
 */
#include "sources/SourcesWindow.h"

#include "owner/BrowserLanding.h"
#include "owner/OwnerKey.h"
#include "sources/CatalogueDialog.h"
#include "sources/SizeText.h"

#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

namespace {

// Post puts this one before the path it is given; PostTo and Request take whole paths.
constexpr const char *SourcesPath = "/hittally/sources";
constexpr const char *CataloguePath = "/hittally/catalogue";
constexpr const char *FetchPath = "/hittally/fetch";
constexpr const char *TokenPath = "/hittally/token";

// A fetch that is not yet a source: its row's text in the path column is
// its name, and this in the kind column.
const QString FetchKind = QStringLiteral("公開コーパス");

// Columns comes last and so is their number. The text lists in Show follow this order and need one
// text for each column.
enum TColumn { PathColumn, KindColumn, DocumentsColumn, SizeColumn, UpdatedColumn, StateColumn, Columns };

// Bytes on disk of a file, or of the files below a folder.
double BytesOf(const QString &path)
{
    // A path that does not exist is no folder and has size 0, so it counts as nothing.
    const QFileInfo info(path);
    if (!info.isDir())
        return static_cast<double>(info.size());
    double bytes = 0;
    // Linked folders are not entered, as FollowSymlinks is not asked for: a link back to a folder
    // above cannot make the walk endless. Hidden files are asked for expressly, since the iterator
    // leaves them out otherwise.
    for (QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        bytes += static_cast<double>(it.fileInfo().size());
    }
    return bytes;
}

// The index a source is likely to need: its bigram index takes about three
// times its text, and a compressed file holds several times its size in
// text.
double LikelyIndexBytes(const QString &path)
{
    static const QStringList compressed{u".bz2"_qs, u".gz"_qs, u".xz"_qs, u".zst"_qs, u".zip"_qs, u".zim"_qs};
    const bool packed = std::any_of(compressed.begin(), compressed.end(),
                                    [&path](const QString &suffix) { return path.endsWith(suffix); });
    // A 1 GB .bz2 file is reckoned at 12 GB of index, a plain text file of that size at 3 GB.
    return BytesOf(path) * (packed ? 12 : 3);
}

// 3725 seconds give "1:02:05" and 125 give "2:05": the hours appear only from one hour on, and the
// first number is not padded.
QString TimeLeft(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// "20261215" as "2026/12/15".
QString ReleaseDate(const QString &release)
{
    // Only the length is looked at: a release name of any other length is shown as it came.
    return release.size() == 8 ? release.left(4) + u'/' + release.mid(4, 2) + u'/' + release.mid(6) : release;
}

} // namespace

TSourcesWindow::TSourcesWindow(int port, std::function<QByteArray()> key, QWidget *parent)
    : QWidget(parent), port_(port), key_(std::move(key))
{
    setWindowTitle(QStringLiteral("HitTally の検索対象"));
    // The click handlers go through these members, not straight to the dialogs, and so use
    // whatever function is in them at the time of the click. An empty path from a chooser means
    // that the user cancelled, and Add then does nothing.
    chooseFolder = [](QWidget *parent) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("検索対象に加えるフォルダー"));
    };
    chooseFile = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("検索対象に加えるファイル"));
    };
    openInBrowser = [](const QUrl &page) { return QDesktopServices::openUrl(page); };
    // "No" is the default button, so pressing Enter declines; anything but an explicit yes counts
    // as no.
    confirm = [](QWidget *parent, const QString &question) {
        return QMessageBox::warning(parent, QStringLiteral("HitTally の検索対象"), question,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };

    table_ = new QTableWidget(0, Columns, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("場所"), QStringLiteral("種類"), QStringLiteral("文書数"),
                                       QStringLiteral("索引の大きさ"), QStringLiteral("最終更新"),
                                       QStringLiteral("状態")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    table_->horizontalHeader()->setSectionResizeMode(PathColumn, QHeaderView::Stretch);
    for (int column = KindColumn; column < Columns; ++column)
        table_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    skipped_ = new QPlainTextEdit(this);
    skipped_->setReadOnly(true);
    skipped_->setPlaceholderText(QStringLiteral("選んだ検索対象で読み飛ばしたファイルはありません"));

    auto *addFolder = new QPushButton(QStringLiteral("フォルダーを追加…"), this);
    auto *addFile = new QPushButton(QStringLiteral("ファイルを追加…"), this);
    auto *obtain = new QPushButton(QStringLiteral("入手…"), this);
    obtain->setToolTip(QStringLiteral("ウィキペディアなど公開されているコーパスを入手して検索対象に加えます"));
    // Each choice carries, beside its Japanese text, the word that Add sends to the service. The
    // texts can be reworded freely; the words are part of the request.
    split_ = new QComboBox(this);
    split_->addItem(QStringLiteral("ファイルごとに1文書"), QStringLiteral("whole"));
    split_->addItem(QStringLiteral("段落ごとに1文書"), QStringLiteral("paragraph"));
    split_->addItem(QStringLiteral("行ごとに1文書"), QStringLiteral("line"));
    split_->setToolTip(QStringLiteral("追加するテキストファイルを文書に分ける単位"));
    remove_ = new QPushButton(QStringLiteral("削除"), this);
    update_ = new QPushButton(QStringLiteral("今すぐ更新"), this);
    stop_ = new QPushButton(QStringLiteral("中止"), this);
    words_ = new QPushButton(QStringLiteral("語を読み取る"), this);
    words_->setToolTip(
        QStringLiteral("語を読み取らずに置いた検索対象の語を読み取ります。前後の語と語彙素での数え方に要ります"));
    check_ = new QPushButton(QStringLiteral("新しい版を確認"), this);
    check_->setToolTip(QStringLiteral("入手したウィキペディアなどに新しいダンプが公開されているか確かめます"));
    renew_ = new QPushButton(QStringLiteral("新しい版を入手"), this);
    renew_->setToolTip(
        QStringLiteral("選んだ検索対象の新しい版を入手します。入手して索引ができるまでは今の版で数えます"));
    auto *browse = new QPushButton(QStringLiteral("結果をブラウザで開く"), this);
    browse->setToolTip(QStringLiteral("検索結果・キーワードの比較・書き出しのページをウェブブラウザで開きます"));
    totals_ = new QLabel(this);
    credits_ = new QLabel(this);
    credits_->setWordWrap(true);
    credits_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addFolder);
    buttons->addWidget(addFile);
    buttons->addWidget(obtain);
    buttons->addWidget(check_);
    buttons->addWidget(renew_);
    buttons->addWidget(split_);
    buttons->addStretch();
    buttons->addWidget(remove_);
    buttons->addWidget(words_);
    buttons->addWidget(update_);
    buttons->addWidget(stop_);
    auto *skippedBox = new QWidget(this);
    auto *skippedLayout = new QVBoxLayout(skippedBox);
    skippedLayout->setContentsMargins(0, 0, 0, 0);
    skippedLayout->addWidget(new QLabel(QStringLiteral("読み飛ばしたファイル"), skippedBox));
    skippedLayout->addWidget(skipped_);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(skippedBox);
    // Of any extra height the table gets three parts and the list of skipped files one.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split);
    auto *foot = new QHBoxLayout;
    foot->addWidget(totals_, 1);
    foot->addWidget(browse);
    layout->addLayout(foot);
    layout->addWidget(credits_);
    layout->addWidget(message_);
    resize(820, 480);

    connect(addFolder, &QPushButton::clicked, this, [this] { Add(chooseFolder(this)); });
    connect(addFile, &QPushButton::clicked, this, [this] { Add(chooseFile(this)); });
    // A fetch's row has a non-empty key too, its name. It is the selection handler below that
    // keeps the button off for such a row, so that no name is sent here as a path.
    connect(remove_, &QPushButton::clicked, this, [this] {
        const QString path = SelectedPath();
        if (!path.isEmpty())
            Post(QStringLiteral("/remove"), {{QStringLiteral("path"), path}});
    });
    connect(words_, &QPushButton::clicked, this, [this] {
        const QString path = SelectedPath();
        if (!path.isEmpty())
            Post(QStringLiteral("/words"), {{QStringLiteral("path"), path}});
    });
    connect(update_, &QPushButton::clicked, this, [this] { Post(QStringLiteral("/update"), {}); });
    // A selected fetch is stopped by its id; with a source or nothing selected the request goes to
    // the index run instead. One button serves both, and EnableForSelection decides when it can be
    // pressed.
    connect(stop_, &QPushButton::clicked, this, [this] {
        const QJsonObject fetch = SelectedFetch();
        if (!fetch.isEmpty())
            PostTo(QString::fromLatin1(FetchPath) + u"/stop"_qs, {{u"id"_qs, fetch.value(u"id"_qs)}});
        else
            Post(QStringLiteral("/stop"), {});
    });
    connect(obtain, &QPushButton::clicked, this, &TSourcesWindow::OpenCatalogue);
    connect(browse, &QPushButton::clicked, this, &TSourcesWindow::OpenResults);
    connect(check_, &QPushButton::clicked, this, [this] {
        PostTo(QString::fromLatin1(FetchPath) + u"/check"_qs, {}, [this] {
            // A poll sent before the service accepted the check may still be answered "not
            // checking", which would look like the end of it. Only polls sent from now on count:
            // when 41 have been sent, the 42nd is the first that may end the message.
            checkSaidFrom_ = refreshesSent_ + 1;
            message_->setText(QStringLiteral("新しい版を確認しています…"));
        });
    });
    connect(renew_, &QPushButton::clicked, this, [this] {
        // Gives an empty object for a source that was not fetched, and for no selection; its
        // "newer" then reads as empty and nothing is sent.
        const QJsonObject fetch = FetchOfSource(SelectedPath());
        if (!fetch.value(u"newer"_qs).toString().isEmpty())
            PostTo(QString::fromLatin1(FetchPath), {{u"id"_qs, fetch.value(u"id"_qs)}});
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        ShowSkipped();
        // Both tests are needed: SelectedPath is not empty for a fetch's row either, and a fetch
        // that is not yet a source cannot be removed as one.
        remove_->setEnabled(!SelectedPath().isEmpty() && SelectedFetch().isEmpty());
        EnableForSelection();
    });
    connect(&poll_, &QTimer::timeout, this, &TSourcesWindow::Refresh);
    // A tick that comes while the last poll is unanswered is dropped by Refresh, so a slow service
    // does not gather a queue of them.
    poll_.start(1000);
    // Nothing is selected yet and no status is known; the first answer and the first selection set
    // these buttons.
    remove_->setEnabled(false);
    stop_->setEnabled(false);
    renew_->setEnabled(false);
    words_->setEnabled(false);
    // Asked at once, so the table does not stay empty until the first tick.
    Refresh();
}

// The service hands out a one-time token for a browser; the browser goes
// to its link through a page of the user's own, so that the token is on
// no command line.
void TSourcesWindow::OpenResults()
{
    QNetworkRequest request = Request(QString::fromLatin1(TokenPath));
    // Takes the place of the JSON type that Request sets, as this request has an empty body.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    QNetworkReply *reply = network_.post(request, QByteArray());
    // With the window as the context object, the handler is dropped when the window is destroyed
    // before the answer comes.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // A reply must not be deleted outright inside its own signal; this leaves it to the event
        // loop, and the rest of the handler can still read it.
        reply->deleteLater();
        // Reads as 0 when no HTTP answer came at all, which the message below tells apart from a
        // refusal by the service.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const std::string token = reply->readAll().trimmed().toStdString();
        if (status != 200 || token.empty()) {
            message_->setText(QStringLiteral("結果のページを開けませんでした: %1")
                                  .arg(status == 0 ? QStringLiteral("検索サービスが応答しません")
                                                   : ReasonText(reply->errorString())));
            return;
        }
        // An empty path back is taken as a failure to write the page, and is reported in the same
        // words as a browser that does not start.
        const std::string page = WriteBrowserLanding(BrowserLink(port_, token));
        if (page.empty() || !openInBrowser(QUrl::fromLocalFile(QString::fromStdString(page))))
            message_->setText(QStringLiteral("結果のページを開けませんでした: ブラウザーを起動できません"));
        else
            message_->clear();
    });
}

QNetworkRequest TSourcesWindow::Request(const QString &path) const
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)));
    // The key is asked for anew for each request, so one that has changed since the window opened
    // is picked up.
    request.setRawHeader(OwnerKeyHeader, key_());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

void TSourcesWindow::Refresh()
{
    // Set until the sources' answer has come, so at most one such poll is under way. The next tick
    // asks again, and nothing is lost by skipping this one.
    if (asking_)
        return;
    asking_ = true;
    // The fetches first: the sources' answer shows both.
    const unsigned long long sent = ++refreshesSent_;
    QNetworkReply *fetches = network_.get(Request(QString::fromLatin1(FetchPath)));
    connect(fetches, &QNetworkReply::finished, this, [this, fetches, sent] {
        fetches->deleteLater();
        const QJsonDocument answer = QJsonDocument::fromJson(fetches->readAll());
        // A failed or unreadable answer keeps the fetches already known. It is not reported here:
        // when the service is away, the sources' request below says so. Nor is the table redrawn
        // here; that waits for the sources' answer.
        if (fetches->error() == QNetworkReply::NoError && answer.isObject()) {
            fetches_ = answer.object().value(QStringLiteral("fetches")).toArray();
            // A look for newer releases asked for here: said when it is over.
            if (checkSaidFrom_ != 0 && sent >= checkSaidFrom_ && !answer.object().value(u"checking"_qs).toBool()) {
                // 0 means that no check is being waited for, so the end of one is told once, not
                // at every later poll.
                checkSaidFrom_ = 0;
                message_->setText(QStringLiteral("新しい版の確認が終わりました"));
            }
        }
    });
    QNetworkReply *reply = network_.get(Request(QString::fromLatin1(SourcesPath)));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Cleared before the error is looked at. The finished signal comes after failures too, and
        // without this a single failed poll would stop all later ones.
        asking_ = false;
        if (reply->error() != QNetworkReply::NoError) {
            // Kept so that the message can be recognized when the service answers again.
            unreachableSaid_ = QStringLiteral("検索サービスに接続できません（%1）").arg(reply->errorString());
            message_->setText(unreachableSaid_);
            return;
        }
        // Only this window's own connection message is cleared: if another text has taken its
        // place since, such as why a source was refused, it stays to be read.
        if (!unreachableSaid_.isEmpty() && message_->text() == unreachableSaid_)
            message_->clear();
        unreachableSaid_.clear();
        const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
        if (answer.isObject())
            Show(answer.object());
        // Emitted after any answer that came without a network error, even one that was no JSON
        // object; not emitted when the service could not be reached.
        emit Refreshed();
    });
}

void TSourcesWindow::Add(const QString &path)
{
    // The user closed the chooser without choosing.
    if (path.isEmpty())
        return;
    const double likely = LikelyIndexBytes(path);
    // -1 stands for free space not known, as before the first status has come; no question is
    // asked then.
    const double free = status_.value(QStringLiteral("free")).toDouble(-1);
    // A 4 GB .bz2 file is reckoned at 48 GB, so with 30 GB free the user is asked first. The three
    // texts go into one arg call on purpose: with chained calls a "%2" within the path would be
    // taken for a placeholder.
    if (free >= 0 && likely > free &&
        !confirm(this, QStringLiteral("%1 の索引は約 %2 になる見込みですが、索引を置くディスクの空きは %3 "
                                      "です。追加しますか？")
                           .arg(QDir::toNativeSeparators(path), SizeText(likely), SizeText(free))))
        return;
    // The split is sent with folders and single files alike, as chosen in the box at this moment.
    Post(QStringLiteral("/add"),
         {{QStringLiteral("path"), path}, {QStringLiteral("split"), split_->currentData().toString()}});
}

void TSourcesWindow::OpenCatalogue()
{
    // A dialog still open is used again, so there is one at a time and its signals are connected
    // once.
    if (!catalogue_) {
        catalogue_ = new TCatalogueDialog(this);
        // Closing deletes the dialog, and the next line then resets the pointer. Both belong
        // together: without the reset, the next click on the button would use a deleted dialog.
        catalogue_->setAttribute(Qt::WA_DeleteOnClose);
        connect(catalogue_, &QObject::destroyed, this, [this] { catalogue_ = nullptr; });
        connect(catalogue_, &TCatalogueDialog::FetchAsked, this, [this](const QString &id) {
            // The request belongs to this window, not to the dialog, so closing the dialog right
            // after does not cancel it.
            PostTo(QString::fromLatin1(FetchPath), {{QStringLiteral("id"), id}});
            catalogue_->close();
        });
    }
    // The list is asked for at every opening, also for a dialog already open, which keeps its old
    // entries until the new ones arrive.
    QNetworkReply *reply = network_.get(Request(QString::fromLatin1(CataloguePath)));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
        if (reply->error() != QNetworkReply::NoError || !answer.isObject()) {
            message_->setText(QStringLiteral("公開コーパスの一覧を得られません（%1）").arg(reply->errorString()));
            return;
        }
        // The user may have closed the dialog before the list came.
        if (catalogue_)
            catalogue_->Show(answer.object().value(QStringLiteral("entries")).toArray());
    });
    // Shown without waiting for the answer, so it starts with an empty table; raise brings forward
    // one that was open behind the window.
    catalogue_->show();
    catalogue_->raise();
}

void TSourcesWindow::Post(const QString &what, const QJsonObject &body)
{
    // The path given starts with its own slash, or is empty for the sources' path itself.
    PostTo(QString::fromLatin1(SourcesPath) + what, body);
}

// Sends body as JSON and takes the answer as the new state to show. Each request ends in one
// Answered signal, true only for status 200 with a JSON object. accepted is copied into the
// handler, since it runs long after this method has returned, and is not called on a refusal.
void TSourcesWindow::PostTo(const QString &path, const QJsonObject &body, const std::function<void()> &accepted)
{
    QNetworkReply *reply = network_.post(Request(path), QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, accepted] {
        reply->deleteLater();
        const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200 && answer.isObject()) {
            // Comes before accepted is called, so that a message set there, such as the one for a
            // check, is not wiped at once.
            message_->clear();
            if (accepted)
                accepted();
            // What the answer holds tells which half of the state it renews: one with "fetches" is
            // about the fetches, and the table is drawn again with the sources last known; any
            // other is taken as a whole sources status.
            if (answer.object().contains(QStringLiteral("fetches"))) {
                fetches_ = answer.object().value(QStringLiteral("fetches")).toArray();
                // Show assigns its argument to status_, which is the same object here, so the
                // assignment changes nothing.
                Show(status_);
            } else {
                Show(answer.object());
            }
            emit Answered(true);
            return;
        }
        // The service's own reason comes first; without one, as when no answer came, Qt's text for
        // the network error is used.
        const QString why = answer.object().value(QStringLiteral("error")).toString(reply->errorString());
        message_->setText(QStringLiteral("できませんでした: %1").arg(ReasonText(why)));
        emit Answered(false);
    });
}

// Puts a reason of the service into Japanese. The counted patterns are tried first, then the table
// of reasons from top to bottom, where the first match wins. A reason in neither is returned as it
// came, so one newly added to the service is shown in English until it gets a line here.
QString TSourcesWindow::ReasonText(const QString &why)
{
    // The service's reasons (why a source is refused, a file skipped, a run
    // failed); one ending in a space or a colon is followed by what it
    // names, which takes the place of %1. The longer of two that start
    // alike comes first.
    static const std::pair<const char16_t *, const char16_t *> reasons[] = {
        {u"no such file or folder (its index is kept)", u"見つかりません（前の索引を使っています）"},
        {u"no such file or folder", u"そのファイルもフォルダーもありません"},
        {u"neither a file nor a folder", u"ファイルでもフォルダーでもありません"},
        {u"not readable", u"読み取る権限がありません"},
        {u"holds the index itself", u"索引そのものを含んでいます"},
        {u"inside the index folder", u"索引のフォルダーの中にあります"},
        {u"already a source", u"すでに検索対象です"},
        {u"inside another source, ", u"別の検索対象の中にあります: %1"},
        {u"holds another source, ", u"別の検索対象を含んでいます: %1"},
        {u"not a source", u"検索対象ではありません"},
        {u"a link that leads nowhere", u"リンク先がありません"},
        {u"path too long", u"パスが長すぎます"},
        {u"changed while it was read", u"読み取り中に変更されました"},
        {u"empty", u"空です"},
        {u"not text in a Japanese or Unicode encoding", u"日本語または Unicode の文字コードのテキストではありません"},
        {u"not text", u"テキストではありません"},
        {u"not a text document", u"テキスト文書ではありません"},
        {u"larger than ", u"大きすぎます（上限 %1）"},
        {u"broken at byte ", u"壊れています（%1 バイト目）"},
        {u"broken: ", u"壊れています: %1"},
        {u"cut off: ", u"途中で切れています: %1"},
        {u"cut off", u"途中で切れています"},
        {u"cannot be opened", u"開けません"},
        {u"cannot be read: ", u"読み取れません: %1"},
        {u"cannot be read", u"読み取れません"},
        {u"out of memory", u"メモリが足りません"},
        {u"declares entities, which a dump does not", u"ダンプにはない実体宣言があります"},
        {u"not a readable ZIM file: ", u"読み取れる ZIM ファイルではありません: %1"},
        {u"no space left on the disk where the index is kept", u"索引を置くディスクに空きがありません"},
        {u"the index run ended unexpectedly ", u"索引の作成が異常終了しました %1"},
        {u"cannot start the index run: ", u"索引の作成を始められません: %1"},
        {u"cannot copy the index: ", u"索引を複製できません: %1"},
        {u"cannot write ", u"書き込めません: %1"},
        {u"the server answered ", u"サーバーの応答が %1 でした"},
        {u"the connection was cut off", u"接続が途中で切れました"},
        {u"the server stopped sending", u"サーバーからの送信が止まりました"},
        {u"the server cannot be reached (no network?)", u"サーバーに接続できません（ネットワークがありませんか？）"},
        {u"the server's name is not known (no network?)",
         u"サーバーの名前が見つかりません（ネットワークがありませんか？）"},
        {u"the server's certificate is not one this system trusts", u"サーバーの証明書を信頼できません"},
        {u"a redirect led to another scheme, or from https to plain http: not followed",
         u"別の方式（または https から http）への転送なので従いませんでした"},
        {u"too many redirects", u"転送が多すぎます"},
        {u"the file's checksum is not the one published: it was discarded",
         u"チェックサムが公開値と一致しないため、ファイルを破棄しました"},
        {u"the server sent more than the file's ", u"サーバーが予告より多く送ってきました（%1）"},
        {u"the server sent more than ", u"サーバーが上限より多く送ってきました（%1 バイト）"},
        {u"the server sent another part of the file than was asked for", u"サーバーが別の部分を送ってきました"},
        {u"the server's file has ", u"サーバーのファイルの大きさが違います（%1）"},
        {u"the disk is full: the bytes fetched are kept, to go on from",
         u"ディスクがいっぱいです（取得済みの分は残してあり、続きから再開できます）"},
        {u"not enough room on the disk: ", u"ディスクの空きが足りません: %1"},
        {u"no complete dump found ", u"完成したダンプが見つかりません %1"},
        {u"the list of dumps cannot be read: ", u"ダンプの一覧を読めません: %1"},
        {u"the list of dumps names no dated dump", u"ダンプの一覧に日付のダンプがありません"},
        {u"the fetched files cannot be counted in: ", u"入手したファイルを検索対象にできません: %1"},
        {u"this kind of corpus cannot be fetched", u"この種類のコーパスは入手できません"},
        {u"the package cannot be read: ", u"パッケージを読み取れません: %1"},
        {u"the package holds no dictionary the words can be cut with", u"パッケージに語を読み取る辞書がありません"},
        {u"the package holds no ", u"パッケージに %1 がありません"},
        {u"the list of works cannot be read: ", u"作品の一覧を読めません: %1"},
        {u"the list of works names no work free to copy", u"作品の一覧に著作権の消滅した作品がありません"},
        {u"the list of works is empty", u"作品の一覧が空です"},
        {u"the list of works has no column ", u"作品の一覧に %1 の列がありません"},
        {u"the list of works is not a zip file", u"作品の一覧が zip ファイルではありません"},
        {u"the list of works is larger than ", u"作品の一覧が大きすぎます（上限 %1）"},
        {u"the list's zip holds no .csv file", u"作品の一覧の zip に CSV ファイルがありません"},
        {u"the list's zip cannot be read: ", u"作品の一覧の zip を読めません: %1"},
    };
    // Counts of lines, blocks or notes a file had that could not be read:
    // %1 the count, %2 what follows in parentheses.
    static const std::pair<const char16_t *, const char16_t *> counted[] = {
        {u"lines? without a \"text\" string \\(fields found: (.*)\\)",
         u"\"text\" の文字列がない行 %1 行（見つかった項目: %2）"},
        {u"lines? without a \"text\" string \\(no fields\\)", u"\"text\" の文字列がない行 %1 行（項目なし）"},
        {u"lines? that are no page", u"ページでない行 %1 行"},
        {u"lines? that are no JSON object", u"JSON オブジェクトでない行 %1 行"},
        {u"lines? not in a Japanese or Unicode encoding", u"日本語または Unicode の文字コードでない行 %1 行"},
        {u"blocks? of lines not in a Japanese or Unicode encoding",
         u"日本語または Unicode の文字コードでない段落 %1 個"},
        {u"notes for a character that name no character \\(left out\\)",
         u"どの文字も指さない外字の注記 %1 個（除きました）"},
    };
    // Compiled once, at the first call: the table calls this for every skipped file, and building
    // the expressions each time would be wasteful.
    static const std::vector<std::pair<QRegularExpression, QString>> patterns = [] {
        std::vector<std::pair<QRegularExpression, QString>> compiled;
        // The count in front and the anchors at both ends are added here, so the table holds only
        // what lies between. "3 lines that are no page" becomes "ページでない行 3 行"; the same words with
        // more text after them do not match.
        for (const auto &[english, japanese] : counted)
            compiled.emplace_back(QRegularExpression(QStringLiteral("^(\\d+) ") + QString::fromUtf16(english) + u'$'),
                                  QString::fromUtf16(japanese));
        return compiled;
    }();
    for (const auto &[pattern, japanese] : patterns) {
        const QRegularExpressionMatch match = pattern.match(why);
        if (match.hasMatch())
            return japanese.arg(match.captured(1), match.captured(2));
    }
    for (const auto &[english, japanese] : reasons) {
        const QString prefix = QString::fromUtf16(english);
        // In this table it is the space at the end that marks a reason as followed by something;
        // an entry ending in a bare colon would have to match as a whole.
        const bool followed = prefix.endsWith(u' ');
        // An entry without that space must be the whole reason: "empty" does not match a longer
        // text that starts with it. With the space, the rest goes into %1: "larger than 2 GB"
        // becomes "大きすぎます（上限 2 GB）".
        if (why.startsWith(prefix) && (why.size() == prefix.size() || followed)) {
            const QString words = QString::fromUtf16(japanese);
            return followed ? words.arg(why.mid(prefix.size())) : words;
        }
    }
    return why;
}

QString TSourcesWindow::KindText(const QString &kind)
{
    static const QHash<QString, QString> names{{u"folder"_qs, u"フォルダー"_qs},
                                               {u"wikipedia"_qs, u"Wikipedia ダンプ"_qs},
                                               {u"cirrussearch"_qs, u"CirrusSearch ダンプ"_qs},
                                               {u"zim"_qs, u"ZIM ファイル"_qs},
                                               {u"jsonl"_qs, u"JSON Lines"_qs},
                                               {u"archive"_qs, u"zip 書庫"_qs},
                                               {u"file"_qs, u"ファイル"_qs}};
    // A kind that has no name here is shown by the service's own word.
    return names.value(kind, kind);
}

// Adds the percentage and the time left of a run. Both come from the status as a whole and not
// from a source, so they tell how far the run is, not how much of this one source is read.
QString TSourcesWindow::WithProgress(QString text, const QJsonObject &status)
{
    const double total = status.value(QStringLiteral("total")).toDouble();
    const double done = status.value(QStringLiteral("done")).toDouble();
    // No percentage while the total is unknown or 0, which also keeps the division sound. The cast
    // cuts off the fraction: 999 of 1000 reads 99%, and 100% appears only when all is done.
    if (total > 0)
        text += QStringLiteral(" %1%").arg(static_cast<int>(done * 100 / total));
    // Tested for presence and not for its value, so that 0 seconds left is still shown, as "0:00".
    if (status.contains(QStringLiteral("secondsLeft")))
        text += QStringLiteral("（残り %1）")
                    .arg(TimeLeft(static_cast<qint64>(status.value(QStringLiteral("secondsLeft")).toDouble())));
    return text;
}

// Turns a source's state into the text of its row. The source tells which state it is in, the
// status how far the run has come; the status matters only for a source being indexed or having
// its words read.
QString TSourcesWindow::StateText(const QJsonObject &source, const QJsonObject &status)
{
    const QString state = source.value(QStringLiteral("state")).toString();
    if (state == u"indexing"_qs) {
        const double total = status.value(QStringLiteral("total")).toDouble();
        const double done = status.value(QStringLiteral("done")).toDouble();
        // The total has to be above 0: before the run has told its size both numbers are 0, and
        // the source would seem to be at its last step already.
        if (total > 0 && done >= total)
            return QStringLiteral("索引を仕上げ中"); // everything read, the text index being built
        return WithProgress(QStringLiteral("索引を作成中"), status);
    }
    if (state == u"words"_qs) {
        // The string index is in use; the words follow, for the lists of
        // what surrounds a keyword.
        return WithProgress(QStringLiteral("語を読み取り中"), status);
    }
    if (state == u"waiting"_qs)
        return QStringLiteral("待機中");
    // A source with an index of its own goes on being counted in with it.
    const QString kept = source.value(QStringLiteral("updated")).toDouble() > 0
                             ? QStringLiteral("（前の索引を使っています）")
                             : QString();
    if (state == u"failed"_qs)
        return QStringLiteral("失敗: %1").arg(ReasonText(source.value(QStringLiteral("reason")).toString())) + kept;
    if (state == u"stopped"_qs)
        return QStringLiteral("中止しました") + kept;
    if (state == u"missing"_qs)
        return QStringLiteral("見つかりません（前の索引を使っています）");
    if (state == u"not indexed"_qs)
        return QStringLiteral("未作成");
    // Kept so by the user's choice: counted as strings only.
    if (source.value(QStringLiteral("words")) == QJsonValue(false))
        return QStringLiteral("最新（語は読み取っていません）");
    // Any state not named above ends here too. Show compares the row's text with exactly this word
    // to put the notice of a newer release in its place, so the two must be changed together.
    return QStringLiteral("最新");
}

QString TSourcesWindow::FetchStateText(const QJsonObject &fetch)
{
    const QString state = fetch.value(QStringLiteral("state")).toString();
    if (state == u"downloading"_qs) {
        const double total = fetch.value(QStringLiteral("total")).toDouble();
        const double bytes = fetch.value(QStringLiteral("bytes")).toDouble();
        const double files = fetch.value(QStringLiteral("files")).toDouble();
        QString text = QStringLiteral("ダウンロード中");
        // By bytes where the whole size is known, otherwise by files: 30 of 120 files done gives
        // 25%. With neither known, the text stands without a number.
        if (total > 0)
            text += QStringLiteral(" %1%").arg(static_cast<int>(bytes * 100 / total));
        else if (files > 0) // many small files, their sizes not known before
            text += QStringLiteral(" %1%").arg(
                static_cast<int>(fetch.value(QStringLiteral("files_done")).toDouble() * 100 / files));
        if (fetch.contains(QStringLiteral("seconds_left")))
            text += QStringLiteral("（残り %1）")
                        .arg(TimeLeft(static_cast<qint64>(fetch.value(QStringLiteral("seconds_left")).toDouble())));
        return text;
    }
    if (state == u"verifying"_qs)
        return QStringLiteral("検証中");
    if (state == u"unpacking"_qs)
        return QStringLiteral("展開中");
    if (state == u"planning"_qs)
        return QStringLiteral("最新版を確認中");
    if (state == u"queued"_qs)
        return QStringLiteral("待機中");
    if (state == u"failed"_qs)
        return QStringLiteral("失敗: %1").arg(ReasonText(fetch.value(QStringLiteral("error")).toString()));
    // Worded differently from a stopped index run, since a fetch can go on from what it has.
    if (state == u"stopped"_qs)
        return QStringLiteral("中止しました（続きから再開できます）");
    // Show gives a fetch that is "done" no row of its own, so this is the text for any state not
    // named above.
    return QStringLiteral("入手済み");
}

// 中止 stops the selected fetch, or else the index run; 新しい版を入手
// fetches the selected source's newer release; 語を読み取る is for a source
// kept without its words.
void TSourcesWindow::EnableForSelection()
{
    // Empty when the selected row is a source or nothing is selected; then only a run going on
    // enables 中止.
    const QString fetch = SelectedFetch().value(QStringLiteral("state")).toString();
    stop_->setEnabled(status_.value(QStringLiteral("running")).toBool() || fetch == u"queued"_qs ||
                      fetch == u"planning"_qs || fetch == u"downloading"_qs || fetch == u"verifying"_qs ||
                      fetch == u"unpacking"_qs);
    renew_->setEnabled(!FetchOfSource(SelectedPath()).value(u"newer"_qs).toString().isEmpty());
    // Compared with a JSON false and not read with toBool, which also gives false for a missing
    // value: a source that says nothing of its words must not offer to have them read.
    words_->setEnabled(SelectedSource().value(QStringLiteral("words")) == QJsonValue(false));
}

// The fetch whose row is selected, or an empty object for a source's row and for no selection. It
// is looked up in fetches_ at each call, so it has the state last heard of, and one gone from the
// service's list since gives an empty object.
QJsonObject TSourcesWindow::SelectedFetch() const
{
    const QList<QTableWidgetItem *> items = table_->selectedItems();
    // A fetch's row is told from a source's by the text in its kind column. Show puts an item in
    // every cell, which is why the items can be used here without a test for null.
    if (items.isEmpty() || table_->item(items.first()->row(), KindColumn)->text() != FetchKind)
        return {};
    const QString name = table_->item(items.first()->row(), PathColumn)->data(Qt::UserRole).toString();
    for (const QJsonValue value : fetches_)
        if (value.toObject().value(QStringLiteral("name")).toString() == name)
            return value.toObject();
    return {};
}

// Fills the table from the given status and from fetches_. It runs at every poll, so it reuses the
// cells and finds the selected row again by its key. Rows are the sources in the service's order,
// then the fetches not yet done.
void TSourcesWindow::Show(const QJsonObject &status)
{
    // Read before the table changes: shrinking it can remove the selected row, and its key would
    // be lost with it.
    const QString selected = SelectedPath();
    // Replaced before any row is touched, because selectRow below can set off the selection
    // handler, which looks up the source in this member.
    status_ = status;
    const QJsonArray sources = status.value(QStringLiteral("sources")).toArray();
    // Fetches not yet sources follow the sources, a row each; a fetched
    // source's licence is named below the totals.
    std::vector<QJsonObject> fetching;
    QStringList credits;
    // A fetch that is done has become a source and is shown as such; only its attribution, when it
    // has one, is still taken from here.
    for (const QJsonValue value : fetches_) {
        const QJsonObject fetch = value.toObject();
        if (fetch.value(QStringLiteral("state")).toString() != u"done"_qs)
            fetching.push_back(fetch);
        else if (!fetch.value(QStringLiteral("attribution")).toString().isEmpty())
            credits << fetch.value(QStringLiteral("attribution")).toString();
    }
    const QString creditText = credits.isEmpty() ? QString() : QStringLiteral("出典: ") + credits.join(u"、"_qs);
    // Left alone when nothing changed, so that text the user has marked in the label stays marked
    // from poll to poll.
    if (credits_->text() != creditText)
        credits_->setText(creditText);
    // Rows too many are removed with their items; new ones start with empty cells, which are
    // filled below.
    table_->setRowCount(static_cast<int>(sources.size() + static_cast<qsizetype>(fetching.size())));
    QStringList paths(table_->rowCount()); // what each row is: a source's path, a fetch's name
    for (int row = 0; row < table_->rowCount(); ++row) {
        QStringList texts;
        if (row < sources.size()) {
            const QJsonObject source = sources.at(row).toObject();
            // Seconds since 1970; 0 or missing means that the source has no index yet, and the
            // date is shown as a dash.
            const qint64 updated = static_cast<qint64>(source.value(QStringLiteral("updated")).toDouble());
            const QString path = source.value(QStringLiteral("path")).toString();
            paths[row] = path;
            // A fetched corpus by its catalogue name and release; the path
            // is the row's tooltip. A path is shown with the system's
            // separators; the row keeps it as the service does.
            const QJsonObject fetched = FetchOfSource(path);
            // FetchOfSource gives an empty object for a source the user added by hand, so the name
            // is empty and the path is shown.
            const QString name = fetched.value(QStringLiteral("name")).toString();
            const QString release = fetched.value(QStringLiteral("release")).toString();
            texts = QStringList{
                name.isEmpty()      ? QDir::toNativeSeparators(path)
                : release.isEmpty() ? name
                                    : QStringLiteral("%1 (%2)").arg(name, ReleaseDate(release)),
                KindText(source.value(QStringLiteral("kind")).toString()),
                QLocale(QLocale::Japanese).toString(static_cast<qint64>(source.value(u"documents"_qs).toDouble())),
                SizeText(source.value(QStringLiteral("bytes")).toDouble()),
                updated > 0 ? QDateTime::fromSecsSinceEpoch(updated).toString(QStringLiteral("yyyy/MM/dd HH:mm"))
                            : QStringLiteral("—"),
                StateText(source, status)};
            const QString newer =
                FetchOfSource(source.value(QStringLiteral("path")).toString()).value(u"newer"_qs).toString();
            // "最新" says the index is up to date with the files; with a
            // newer release out, that is what the user needs to know.
            if (!newer.isEmpty()) {
                const QString out = QStringLiteral("新しい版 %1 があります").arg(ReleaseDate(newer));
                // The plain "up to date" gives way to the notice; any other state keeps its text
                // with the notice in brackets after it, as in "待機中（新しい版 2026/12/15 があります）", so a
                // failure or a run going on is not hidden.
                texts[StateColumn] = texts[StateColumn] == u"最新"_qs ? out : texts[StateColumn] + u'（' + out + u'）';
            }
        } else {
            // The fetches start where the sources end: with 3 sources, row 4 is fetching[1].
            const QJsonObject &fetch = fetching[static_cast<std::size_t>(row - sources.size())];
            const double total = fetch.value(QStringLiteral("total")).toDouble();
            paths[row] = fetch.value(QStringLiteral("name")).toString();
            texts = QStringList{
                fetch.value(QStringLiteral("name")).toString(),    FetchKind,           QStringLiteral("—"),
                total > 0 ? SizeText(total) : QStringLiteral("—"), QStringLiteral("—"), FetchStateText(fetch)};
        }
        for (int column = 0; column < Columns; ++column) {
            // An item is made only for a cell that has none; the table owns it from then on.
            QTableWidgetItem *item = table_->item(row, column);
            if (!item)
                table_->setItem(row, column, item = new QTableWidgetItem);
            item->setText(texts[column]);
            if (column == DocumentsColumn || column == SizeColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        QTableWidgetItem *first = table_->item(row, PathColumn);
        // The key by which SelectedPath and SelectedFetch know the row. It is kept apart from the
        // text because that may be a catalogue name, or a path with other separators than the
        // service uses.
        first->setData(Qt::UserRole, paths[row]);
        // A fetch's name is no path, so any slash in it is left as it is.
        const QString shownPath = row < sources.size() ? QDir::toNativeSeparators(paths[row]) : paths[row];
        // Only where it tells more than the cell does; setting an empty text removes the tooltip
        // of what the row showed before.
        first->setToolTip(shownPath != texts[PathColumn] ? shownPath : QString());
        // By key and not by number, since a source added or removed moves the rows below it.
        if (paths[row] == selected)
            table_->selectRow(row);
    }
    // Called here as well as on a change of selection: a run or a fetch can end while the same row
    // stays selected.
    EnableForSelection();
    // -1 when the status does not say, which is shown as unknown and not as a full disk.
    const double free = status.value(QStringLiteral("free")).toDouble(-1);
    totals_->setText(
        QStringLiteral("合計 %1 文書、索引 %2、空き容量 %3")
            .arg(QLocale(QLocale::Japanese).toString(static_cast<qint64>(status.value(u"documents"_qs).toDouble())),
                 SizeText(status.value(QStringLiteral("bytes")).toDouble()),
                 free >= 0 ? SizeText(free) : QStringLiteral("不明")));
    // The files skipped in the selected source may have changed though the selection has not.
    ShowSkipped();
}

QJsonObject TSourcesWindow::FetchOfSource(const QString &path) const
{
    // A fetch that has no source yet reads as an empty path, so without this an empty path would
    // match it.
    if (path.isEmpty())
        return {};
    for (const QJsonValue value : fetches_)
        if (value.toObject().value(QStringLiteral("source")).toString() == path)
            return value.toObject();
    return {};
}

// The key of the selected row: a source's path as the service writes it, or a fetch's name in a
// fetch's row. A caller that needs a source has to tell the two apart, as with SelectedFetch.
// Empty when nothing is selected.
QString TSourcesWindow::SelectedPath() const
{
    const QList<QTableWidgetItem *> items = table_->selectedItems();
    return items.isEmpty() ? QString() : table_->item(items.first()->row(), PathColumn)->data(Qt::UserRole).toString();
}

// The selected source as the last status has it. A fetch's name is looked for among the paths like
// any other key and, matching none, gives an empty object.
QJsonObject TSourcesWindow::SelectedSource() const
{
    const QString path = SelectedPath();
    for (const QJsonValue value : status_.value(QStringLiteral("sources")).toArray())
        if (!path.isEmpty() && value.toObject().value(QStringLiteral("path")).toString() == path)
            return value.toObject();
    return {};
}

void TSourcesWindow::ShowSkipped()
{
    QStringList lines;
    // With no source selected there is nothing to go through, so the text is empty and the box
    // shows its placeholder.
    for (const QJsonValue skipped : SelectedSource().value(QStringLiteral("skipped")).toArray())
        lines << skipped.toObject().value(QStringLiteral("file")).toString() + QStringLiteral("\t") +
                     ReasonText(skipped.toObject().value(QStringLiteral("reason")).toString());
    const QString text = lines.join(u'\n');
    // Setting the text moves the cursor and the view back to the top; done at every poll, it would
    // make a long list impossible to scroll through.
    if (skipped_->toPlainText() != text)
        skipped_->setPlainText(text);
}
