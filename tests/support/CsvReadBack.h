#pragma once
// A table the service gives to download, read back as a spreadsheet's
// import would: by Python's csv module (UTF-8 with its byte order mark).

#include "CorpusFiles.h"
#include "LinuxReferences.h"

#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <string>

namespace fixture {

// The rows of CSV bytes, each a list of cells; null when Python could not
// read them.
inline nlohmann::json CsvReadBack(const std::string &bytes)
{
    QTemporaryDir downloads;
    Write(downloads.filePath(QStringLiteral("table.csv")), bytes);
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import csv, json, sys\n"
                                                            "with open(sys.argv[1], encoding='utf-8-sig', "
                                                            "newline='') as f:\n"
                                                            "    print(json.dumps(list(csv.reader(f)), "
                                                            "ensure_ascii=False))"),
                                             downloads.filePath(QStringLiteral("table.csv"))});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return nullptr;
    return nlohmann::json::parse(python.readAllStandardOutput().toStdString(), nullptr, false);
}

} // namespace fixture
