#pragma once
// What a brute-force reference in Python (tests/support/*_reference.py)
// makes of keywords over source folders, cutting the same text with the
// `mecab` command and the same dictionary as the words pass.

#include "CorpusFiles.h"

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

} // namespace fixture
