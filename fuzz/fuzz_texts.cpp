// Literature and web text on whatever a downloaded file may hold: the
// notation of a work, a work as a whole, and plain text made a document
// whole, per block of lines or per line. Whatever the bytes: no crash, the
// notation never makes text longer, valid UTF-8 stays valid, every document
// is valid UTF-8 within its limit.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "corpus/Aozora.h"
#include "corpus/DocumentReaders.h"
#include "text/Utf8.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Input: one byte choosing what the rest is read as, then the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    const bool utf8 = IsValidUtf8(bytes);
    switch (data[0] % 5) {
    case 0: {
        long long unknown = 0;
        const std::string text = AozoraNotationToText(bytes, unknown);
        FUZZ_CHECK(text.size() <= bytes.size());
        if (utf8)
            FUZZ_CHECK(IsValidUtf8(text));
        return 0;
    }
    case 1: {
        const std::optional<TAozoraWork> work = ReadAozoraWork(bytes);
        if (work) {
            FUZZ_CHECK(work->text.size() <= bytes.size());
            FUZZ_CHECK(work->title.size() <= 1024);
            if (utf8)
                FUZZ_CHECK(IsValidUtf8(work->text) && IsValidUtf8(work->title));
        }
        return 0;
    }
    default:
        break;
    }
    const TTextSplit splits[] = {TTextSplit::Whole, TTextSplit::Paragraph, TTextSplit::Line};
    const std::string path = WriteFuzzFile("text.txt", data + 1, size - 1);
    TDocumentCollector sink;
    long long documents = 0;
    sink.document = [&documents](TDocument &&document) {
        ++documents;
        FUZZ_CHECK(document.text.size() <= MaxDocumentBytes);
        FUZZ_CHECK(IsValidUtf8(document.text) && IsValidUtf8(document.title));
        FUZZ_CHECK(!document.key.empty());
    };
    const TFileRead read = ReadDocuments(path, sink, splits[data[0] % 5 - 2]);
    FUZZ_CHECK(read.documents == documents);
    ::unlink(path.c_str());
    return 0;
}
