#pragma once
// A multi-line text box that keeps its text itself and builds the text
// layout only while it is on screen. The window's page-source box lies
// hidden under the other controls and is filled with a whole page for every
// keyword; laying that text out for nobody to see cost more than reading
// the page's hit count.

#include <QPlainTextEdit>
#include <QString>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    // The box's whole text.
    void SetText(const QString &text);
    // The text as the box holds it: line breaks (CR LF, CR, LF and the
    // Unicode line and paragraph separators) read back as LF, and
    // no-break spaces as plain spaces, the same whether or not it is shown.
    QString Text() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Text set while hidden, not yet in the document.
    QString pending_;
    bool hasPending_ = false;
};
