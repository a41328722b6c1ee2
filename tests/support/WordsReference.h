#pragma once
// What a brute-force reference in Python (tests/support/*_reference.py)
// makes of keywords over source folders, cutting the same text with the
// `mecab` command and the same dictionary as the words pass.

#include "CorpusFiles.h"
#include "LinuxReferences.h"

#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace fixture {

// The reference's JSON; null, with what it said in error, when it failed.
inline nlohmann::json WordsReference(const QString &script, const std::vector<std::string> &keywords,
                                     const std::vector<std::string> &sources, QString &error)
{
    QTemporaryDir scratch;
    const QString list = scratch.filePath(QStringLiteral("keywords.json"));
    Write(list, nlohmann::json(keywords).dump());
    QStringList arguments{script, list};
    for (const std::string &source : sources)
        arguments << QString::fromStdString(source);
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        error = QString::fromUtf8(python.readAllStandardError());
        return nullptr;
    }
    return nlohmann::json::parse(python.readAllStandardOutput().toStdString(), nullptr, false);
}

// A line of text as the `mecab` command cuts it with UniDic: its words
// parted by single spaces.
inline QString MecabWords(const QString &text)
{
    QProcess mecab;
    mecab.start(QStringLiteral("mecab"),
                {QStringLiteral("-d"), QStringLiteral("/var/lib/mecab/dic/unidic"), QStringLiteral("-r"),
                 QStringLiteral("/dev/null"), QStringLiteral("-Owakati")});
    mecab.write(text.toUtf8() + '\n');
    mecab.closeWriteChannel();
    if (!mecab.waitForFinished(60000) || mecab.exitCode() != 0)
        return {};
    return QString::fromUtf8(mecab.readAllStandardOutput()).simplified();
}

} // namespace fixture
