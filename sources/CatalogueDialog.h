#pragma once
// 入手…: the public corpora the service can fetch, as its catalogue lists
// them (name, what it holds, size, licence), and the one chosen fetched.
// The dialog only shows and asks; the service does the fetching, which goes
// on when the dialog and the window close.

#include <QDialog>
#include <QJsonArray>

class QLabel;
class QPushButton;
class QTableWidget;

class TCatalogueDialog : public QDialog {
    Q_OBJECT

public:
    explicit TCatalogueDialog(QWidget *parent = nullptr);

    // The entries as the service lists them.
    void Show(const QJsonArray &entries);
    QTableWidget *Table() const { return table_; }
    QLabel *Attribution() const { return attribution_; }

signals:
    // The user asks for the entry to be fetched.
    void FetchAsked(const QString &id);

private:
    QString SelectedId() const;

    QJsonArray entries_;
    QTableWidget *table_ = nullptr;
    QLabel *attribution_ = nullptr;
    QPushButton *fetch_ = nullptr;
};
