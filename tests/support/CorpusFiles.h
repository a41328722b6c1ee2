#pragma once
// Corpus fixtures on disk and what the readers make of them: the
// documents a file gives and the messages it leaves.

#include "corpus/DocumentReaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <string>
#include <vector>

namespace fixture {

inline void Write(const QString &path, const std::string &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

inline std::string Path(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

struct TRead {
    std::vector<TDocument> documents;
    std::vector<std::string> messages; // what: why
    TFileRead file;
};

inline TRead Read(const QString &path, TTextSplit split = TTextSplit::Whole)
{
    TRead read;
    TDocumentCollector collector;
    collector.document = [&read](TDocument &&document) { read.documents.push_back(std::move(document)); };
    collector.skipped = [&read](const std::string &what, const std::string &why) {
        read.messages.push_back(what + ": " + why);
    };
    read.file = ReadDocuments(Path(path), collector, split);
    return read;
}

} // namespace fixture
