/*
 * Recognises a ZIM archive by its first bytes and turns its HTML entries into documents for the
 * sink, one at a time. Failure has two levels: an exception while an entry is converted becomes a
 * Skipped message and the loop goes on, while one from opening or walking the archive ends the
 * reading and comes back as the returned text. An empty return therefore still allows for skipped
 * entries.
 */
#include "corpus/FormatZim.h"

#include "html/DocumentText.h"
#include "html/PageCharset.h"

#include "system/File.h"

#include <zim/archive.h>
#include <zim/error.h>
#include <zim/item.h>

#include <algorithm>
#include <exception>

bool IsZimFile(const std::string &path)
{
    const TFile file = TFile::Open(path, TFile::ReadOnly);
    unsigned char magic[4] = {};
    // The bytes spell "ZIM" and then 0x04; a read of fewer than four fails the test.
    return file.IsOpen() && file.ReadAt(magic, sizeof magic, 0) == 4 && magic[0] == 0x5A && magic[1] == 0x49 &&
           magic[2] == 0x4D && magic[3] == 0x04;
}

std::string ReadZimFile(const std::string &path, TDocumentSink &sink)
{
    try {
        const zim::Archive archive(path);
        long long entries = 0;
        for (const zim::Entry &entry : archive.iterByTitle()) {
            ++entries;
            try {
                if (entry.isRedirect())
                    continue;
                const zim::Item item = entry.getItem();
                // Compared as a prefix, so that "text/html; charset=utf-8" passes too.
                if (item.getMimetype().rfind("text/html", 0) != 0)
                    continue;
                const std::string key = path + "#" + entry.getPath();
                // Checked before getData(), so an oversized page is never loaded.
                if (item.getSize() > MaxDocumentBytes) {
                    sink.Skipped(key, "larger than " + std::to_string(MaxDocumentBytes / (1024 * 1024)) + " MB");
                    continue;
                }
                const std::string html = item.getData();
                TDocument document;
                document.key = key;
                std::string pageTitle;
                document.text = html::DocumentText(html::DecodeToUtf8(html, "text/html"), pageTitle);
                document.title = entry.getTitle();
                if (document.title.empty())
                    document.title = pageTitle;
                sink.Document(std::move(document));
            } catch (const std::exception &error) {
                sink.Skipped(path + "#" + entry.getPath(), error.what());
            }
            // Progress is scaled to file bytes: 128 entries of 1280 in a 1000000-byte file report
            // 100000. The max keeps a zero count from dividing.
            if (entries % 64 == 0)
                sink.Progress(static_cast<long long>(static_cast<double>(entries) /
                                                     std::max<double>(1, archive.getArticleCount()) *
                                                     static_cast<double>(archive.getFilesize())));
        }
        return {};
    } catch (const std::exception &error) {
        return std::string("not a readable ZIM file: ") + error.what();
    }
}
