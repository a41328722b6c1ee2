#pragma once
// The SHA-1 of bytes in lower-case hex, as dumps publish it (and the
// SHA-256, as Debian publishes its packages'): what a test server
// announces, worked out apart from the code under test (Qt's own digests,
// on every system).

#include <QByteArray>
#include <QCryptographicHash>

#include <string>

namespace fixture {

inline std::string DigestHex(const std::string &bytes, QCryptographicHash::Algorithm kind)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), kind).toHex().toStdString();
}

inline std::string Sha1Hex(const std::string &bytes)
{
    return DigestHex(bytes, QCryptographicHash::Sha1);
}

inline std::string Sha256Hex(const std::string &bytes)
{
    return DigestHex(bytes, QCryptographicHash::Sha256);
}

} // namespace fixture
