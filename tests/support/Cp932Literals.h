#pragma once
// Test texts are written in UTF-8 source and turned into the program's
// code page 932 bytes here, so that fixtures read naturally.

#include "text/CodePage932.h"

#include <QByteArray>

#include <string>

inline std::string Sj(const char8_t *utf8)
{
    return cp932::FromUtf8(reinterpret_cast<const char *>(utf8));
}

inline std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Byte strings both ways, NUL bytes and all.
inline QByteArray Q(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string S(const QByteArray &b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}
