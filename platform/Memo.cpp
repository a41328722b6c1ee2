#include "platform/Memo.h"

#include "platform/QtText.h"
#include "text/CodePage932.h"
#include "text/LineBreaks.h"

#include <algorithm>

namespace {

// What the text document makes of a text put into it and read back out.
QString AsDocumentText(const QString &text)
{
    const auto changes = [](QChar c) {
        switch (c.unicode()) {
        case u'\r':
        case 0x00A0: // no-break space
        case 0x2028: // line separator
        case 0x2029: // paragraph separator
        case 0xFDD0: // the document's frame marks
        case 0xFDD1:
            return true;
        default:
            return false;
        }
    };
    // A page's text usually has none of these: then it reads back as it is.
    const auto first = std::find_if(text.cbegin(), text.cend(), changes);
    if (first == text.cend())
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text.cbegin(), first));
    for (auto it = first; it != text.cend(); ++it) {
        const QChar c = *it;
        if (!changes(c))
            out.append(c);
        else if (c == u'\r' && it + 1 != text.cend() && it[1] == u'\n')
            continue; // CR LF is one line break: the LF that follows writes it
        else
            out.append(c == QChar(0x00A0) ? QChar(u' ') : QChar(u'\n'));
    }
    return out;
}

} // namespace

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    // Whatever changes the document itself (typing, setPlainText) is the
    // box's text from then on.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        hasPending_ = false;
        pending_.clear();
        pendingBytes_.clear();
    });
}

void TMemo::SetText(const QString &text)
{
    if (isVisible()) {
        setPlainText(text);
        return;
    }
    pending_ = text;
    pendingBytes_.clear();
    hasPending_ = true;
    pendingIsCodePage_ = false;
}

void TMemo::SetCodePageText(std::string text)
{
    if (isVisible()) {
        setPlainText(ToQString(text));
        return;
    }
    pending_.clear();
    pendingBytes_ = std::move(text);
    hasPending_ = true;
    pendingIsCodePage_ = true;
}

QString TMemo::Pending() const
{
    return pendingIsCodePage_ ? ToQString(pendingBytes_) : pending_;
}

QString TMemo::Text() const
{
    return hasPending_ ? AsDocumentText(Pending()) : toPlainText();
}

std::string TMemo::CodePageText() const
{
    // Text whose every character converts back to its own bytes, with no
    // character the document changes but the carriage return (no no-break
    // space, no separator or noncharacter, none of which the code page has
    // as plain text), reads back as its bytes with the line breaks as LF.
    if (hasPending_ && pendingIsCodePage_ && cp932::IsPlainMarkupText(pendingBytes_)) {
        std::string normalized;
        return std::string(WithLineFeeds(pendingBytes_, normalized));
    }
    return FromQString(Text());
}

void TMemo::showEvent(QShowEvent *event)
{
    if (hasPending_) {
        const QString text = Pending();
        hasPending_ = false;
        pending_.clear();
        pendingBytes_.clear();
        setPlainText(text);
    }
    QPlainTextEdit::showEvent(event);
}
