/*
 * Both directions give the cp932 converters QString's own UTF-16 buffer.
 */
#include "platform/QtText.h"

#include "text/CodePage932.h"

QString ToQString(std::string_view cp932Text)
{
    // Room for one UTF-16 unit per byte; truncate then keeps what was written.
    QString text(static_cast<qsizetype>(cp932Text.size()), Qt::Uninitialized);
    text.truncate(static_cast<qsizetype>(cp932::ToUtf16(cp932Text, reinterpret_cast<char16_t *>(text.data()))));
    return text;
}

std::string FromQString(const QString &text)
{
    return cp932::FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::size_t>(text.size())));
}
