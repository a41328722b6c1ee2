#pragma once
// A multi-line text box that keeps its text itself and builds the text
// layout only while it is on screen. The window's page-source box lies
// hidden under the other controls and is filled with a whole page for every
// keyword; laying that text out for nobody to see cost more than reading
// the page's hit count.

#include <QPlainTextEdit>
#include <QString>

#include <string>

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

    // The same with the text in code page 932: given as it is, converted
    // only when the box is shown or its text is asked for as Unicode, and
    // read back without a conversion when it converts back to its own bytes.
    void SetCodePageText(std::string text);
    std::string CodePageText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString Pending() const;

    // Text set while hidden, not yet in the document, as Unicode or (when
    // pendingIsCodePage_) in the code page.
    QString pending_;
    std::string pendingBytes_;
    bool hasPending_ = false;
    bool pendingIsCodePage_ = false;
};
