#pragma once
// Crossing between the program's code page 932 bytes and Qt's UTF-16.

#include <QString>

#include <string>
#include <string_view>

QString ToQString(std::string_view cp932Text);
std::string FromQString(const QString &text);
