// The corpus readers on whatever a downloaded file may hold: wikitext, a
// MediaWiki dump, CirrusSearch and JSON Lines, in any container. Whatever
// the bytes: no crash, the stripped text at most a bounded factor longer
// than the wikitext,
// valid UTF-8 in, valid UTF-8 out, and every document within its limit.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "corpus/DocumentReaders.h"
#include "corpus/WikiText.h"
#include "text/Utf8.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Input: one byte choosing what the rest is, then the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    static const char *const names[] = {"pages-articles.xml", "cirrussearch-content.json",
                                        "docs.jsonl",         "dump.xml.bz2",
                                        "dump.xml.gz",        "archive.zip",
                                        "text.txt.xz",        "wikipedia.zim"};
    const unsigned choice = data[0] % 9;
    if (choice == 8) {
        const std::string text = WikiTextToText(bytes);
        FUZZ_CHECK(text.size() <= MaxTextGrowth * bytes.size());
        if (IsValidUtf8(bytes))
            FUZZ_CHECK(IsValidUtf8(text));
        return 0;
    }
    const std::string path = WriteFuzzFile(names[choice], data + 1, size - 1);
    TDocumentCollector sink;
    long long documents = 0;
    sink.document = [&documents, &bytes](TDocument &&document) {
        ++documents;
        FUZZ_CHECK(document.text.size() <= MaxDocumentBytes);
        FUZZ_CHECK(!document.key.empty());
        (void)bytes;
    };
    const TFileRead read = ReadDocuments(path, sink);
    FUZZ_CHECK(read.documents == documents);
    ::unlink(path.c_str());
    return 0;
}
