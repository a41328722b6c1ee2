#pragma once
// The sources window: what HitTally counts in, chosen and watched without a
// terminal. It lists the local results service's kept sources (kind,
// documents, index size, last update, state with the run's progress), the
// files each one passed over, and the totals; it adds a folder or a file,
// removes one, brings them up to date now and stops a run; it fetches a
// public corpus from the service's catalogue (入手…), each fetch a row of
// its own until it is a source, says when a newer release of a fetched one
// is out and fetches it, and names what the sources' licences ask to be
// named. It only speaks HTTP to the service, with the owner's key,
// and asks for the state every second.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QWidget>

#include <functional>

class QComboBox;
class QUrl;
class TCatalogueDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class TSourcesWindow : public QWidget {
    Q_OBJECT

public:
    // The service on 127.0.0.1:port; key is read again whenever the
    // service refuses it (the service makes it at its first start).
    TSourcesWindow(int port, std::function<QByteArray()> key, QWidget *parent = nullptr);

    // What would block a test: the desktop's dialogs, and the question
    // before adding a source that may not fit on the disk.
    std::function<QString(QWidget *)> chooseFolder;
    std::function<QString(QWidget *)> chooseFile;
    std::function<bool(QWidget *, const QString &)> confirm;
    // Opens a page in the user's web browser.
    std::function<bool(const QUrl &)> openInBrowser;

    // Asks the service for the state now.
    void Refresh();
    // The dialog of 入手…: the catalogue's corpora to fetch.
    void OpenCatalogue();
    QTableWidget *Table() const { return table_; }
    QLabel *Totals() const { return totals_; }
    QLabel *Message() const { return message_; }
    QPlainTextEdit *Skipped() const { return skipped_; }

    // Column texts, in the user's words.
    static QString KindText(const QString &kind);
    // A state with how far it has come and how long it has left.
    static QString WithProgress(QString text, const QJsonObject &status);
    static QString StateText(const QJsonObject &source, const QJsonObject &status);
    static QString FetchStateText(const QJsonObject &fetch);
    QLabel *Credits() const { return credits_; }
    // The dialog of 入手…, while it is open.
    TCatalogueDialog *CatalogueDialog() const { return catalogue_; }
    // A reason the service gives (a refusal, a skipped file, a failed run).
    static QString ReasonText(const QString &why);

signals:
    // A state from the service has been shown.
    void Refreshed();
    // A change was answered (added, removed, …), or refused with the reason
    // now in the message line.
    void Answered(bool accepted);

private:
    void Add(const QString &path);
    void Post(const QString &what, const QJsonObject &body);
    // `accepted` runs once the service has taken the change, before the
    // window shows what it answered.
    void PostTo(const QString &path, const QJsonObject &body, const std::function<void()> &accepted = {});
    // The results pages in the user's browser, through a one-time link.
    void OpenResults();
    QJsonObject SelectedFetch() const;
    // The fetch that made a source, if one did.
    QJsonObject FetchOfSource(const QString &path) const;
    void EnableForSelection();
    void Show(const QJsonObject &status);
    void ShowSkipped();
    QString SelectedPath() const;
    // The selected source's status, or none.
    QJsonObject SelectedSource() const;
    QNetworkRequest Request(const QString &path) const;

    int port_;
    std::function<QByteArray()> key_;
    QNetworkAccessManager network_;
    QTimer poll_;
    bool asking_ = false;
    QJsonObject status_;
    QJsonArray fetches_;
    TCatalogueDialog *catalogue_ = nullptr;
    QLabel *credits_ = nullptr;
    QTableWidget *table_ = nullptr;
    QPlainTextEdit *skipped_ = nullptr;
    QLabel *totals_ = nullptr;
    QLabel *message_ = nullptr;
    QComboBox *split_ = nullptr;
    QPushButton *remove_ = nullptr;
    QPushButton *update_ = nullptr;
    QPushButton *stop_ = nullptr;
    QPushButton *check_ = nullptr;
    QPushButton *renew_ = nullptr;
    QPushButton *words_ = nullptr;
    // A look for newer releases asked for here is over when the service
    // says it no longer looks, in answer to a request sent after it took
    // the look: an answer to one sent before may come later and knows
    // nothing of it. 0 while none is asked for.
    unsigned long long refreshesSent_ = 0;
    unsigned long long checkSaidFrom_ = 0;
    // What the window said when the service did not answer: taken back
    // once it does (the window is often opened while the service it
    // started is still building its first index), unless something else
    // has been said since.
    QString unreachableSaid_;
};
