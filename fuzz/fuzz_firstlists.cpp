// The lists of places a symbol starts a token, as a shard keeps them in a
// file of their own: lists written from the input read back exactly, also
// when asked for documents further on; a file cut short or with bytes
// changed, or any bytes at all, is read without a crash, its documents
// ascending and each list coming to an end.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "index/FirstLists.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct TRecord {
    std::uint32_t document;
    std::vector<std::uint32_t> places;
};

// Walks every list, targets taken from the input: false when a document
// or place goes back.
bool WalkAll(const TFirstLists &lists, const uint8_t *data, size_t size)
{
    std::size_t at = 0;
    for (const char32_t c : lists.Characters()) {
        const TFirstLists::TList *list = lists.Find(c);
        FUZZ_CHECK(list != nullptr);
        TFirstCursor cursor(*list);
        std::uint32_t target = 1;
        for (int steps = 0; cursor.SkipTo(target); ++steps) {
            if (cursor.Document() < target)
                return false;
            std::uint32_t last = 0;
            std::uint32_t place = 0;
            for (bool first = true; cursor.NextPlace(place); first = false) {
                if (!first && place < last)
                    return false;
                last = place;
            }
            const std::uint32_t jump = size > 0 ? data[at++ % size] : 1;
            if (cursor.Document() > UINT32_MAX - 1 - jump)
                break;
            target = cursor.Document() + 1 + jump;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    if ((data[0] & 1) == 0) {
        // Any bytes, read as a file of lists for the documents it names.
        std::uint64_t documents = 0;
        if (size >= 16)
            std::memcpy(&documents, data + 8, sizeof documents);
        const std::string path = WriteFuzzFile("firsts", data, size);
        if (const auto lists = TFirstLists::Open(path, documents))
            FUZZ_CHECK(WalkAll(*lists, data, size));
        return 0;
    }

    // Lists made from the input: up to eight, of up to about 600
    // documents, most long enough to have skip entries.
    const std::size_t count = 1 + data[1] % 8;
    std::vector<std::vector<TRecord>> lists(count);
    std::size_t at = 4;
    const auto next = [&] { return at < size ? data[at++] : static_cast<uint8_t>(at++ * 131); };
    for (auto &records : lists) {
        const std::size_t length = next() % 4 == 0 ? next() % 8 : 64 + next() * 2;
        std::uint32_t document = 0;
        for (std::size_t r = 0; r < length; ++r) {
            document += 1 + next() % 9;
            std::vector<std::uint32_t> places;
            std::uint32_t place = next() % 3 == 0 ? 70000 : 0;
            for (std::size_t p = 0, n = 1 + next() % 4; p < n; ++p)
                places.push_back(place += next() % 200);
            records.push_back(TRecord{document, places});
        }
    }
    const std::string path = WriteFuzzFile("firsts", data, 0);
    {
        TFirstListsWriter writer(path);
        for (std::size_t l = 0; l < count; ++l) {
            writer.Begin(static_cast<char32_t>(U'!' + l));
            for (const TRecord &record : lists[l])
                writer.Add(record.document, record.places);
            writer.End();
        }
        writer.Finish(count * 1000);
    }
    FUZZ_CHECK(TFirstLists::Open(path, count * 1000 + 1) == nullptr);

    // As written: every list reads back, wherever the walk starts.
    const auto lists2 = TFirstLists::Open(path, count * 1000);
    FUZZ_CHECK(lists2 != nullptr);
    FUZZ_CHECK(lists2->Characters().size() == count);
    for (std::size_t l = 0; l < count; ++l) {
        const TFirstLists::TList *list = lists2->Find(static_cast<char32_t>(U'!' + l));
        FUZZ_CHECK(list != nullptr && list->documents == lists[l].size());
        TFirstCursor cursor(*list);
        std::uint32_t target = 1;
        std::size_t r = 0;
        while (true) {
            while (r < lists[l].size() && lists[l][r].document < target)
                ++r;
            const bool found = cursor.SkipTo(target);
            FUZZ_CHECK(found == (r < lists[l].size()));
            if (!found)
                break;
            FUZZ_CHECK(cursor.Document() == lists[l][r].document);
            if (next() % 2 == 0) {
                std::vector<std::uint32_t> places;
                for (std::uint32_t place = 0; cursor.NextPlace(place);)
                    places.push_back(place);
                FUZZ_CHECK(places == lists[l][r].places);
            }
            // Now and then far ahead, past a skip entry or more.
            target = cursor.Document() + 1 + (r % 3 == 0 ? 64 * (next() % 16) : 0);
        }
    }

    // Cut short or with a byte changed: read as far as it goes.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return 0;
    const std::size_t where = (static_cast<std::size_t>(data[2]) << 8 | data[3]) % bytes.size();
    if (data[0] & 2)
        bytes.resize(where);
    else
        bytes[where] ^= static_cast<uint8_t>(1 + next());
    const std::string damaged = WriteFuzzFile("damaged", bytes.data(), bytes.size());
    if (const auto lists3 = TFirstLists::Open(damaged, count * 1000))
        FUZZ_CHECK(WalkAll(*lists3, data, size));
    return 0;
}
