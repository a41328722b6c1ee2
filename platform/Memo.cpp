#include "platform/Memo.h"

namespace {

// What the text document makes of a text put into it and read back out.
QString AsDocumentText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : text) {
        switch (c.unicode()) {
        case u'\r':
        case 0x2028: // line separator
        case 0x2029: // paragraph separator
        case 0xFDD0: // the document's frame marks
        case 0xFDD1:
            c = u'\n';
            break;
        case 0x00A0:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    // Whatever changes the document itself (typing, setPlainText) is the
    // box's text from then on.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        hasPending_ = false;
        pending_.clear();
    });
}

void TMemo::SetText(const QString &text)
{
    if (isVisible()) {
        setPlainText(text);
        return;
    }
    pending_ = text;
    hasPending_ = true;
}

QString TMemo::Text() const
{
    return hasPending_ ? AsDocumentText(pending_) : toPlainText();
}

void TMemo::showEvent(QShowEvent *event)
{
    if (hasPending_) {
        const QString text = std::move(pending_);
        hasPending_ = false;
        setPlainText(text);
    }
    QPlainTextEdit::showEvent(event);
}
