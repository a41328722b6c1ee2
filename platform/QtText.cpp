#include "platform/QtText.h"

#include "platform/CodePage932.h"

QString ToQString(std::string_view cp932Text)
{
    const std::u16string wide = cp932::ToUtf16(cp932Text);
    return QString(reinterpret_cast<const QChar *>(wide.data()), static_cast<qsizetype>(wide.size()));
}

std::string FromQString(const QString &text)
{
    return cp932::FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::size_t>(text.size())));
}
