/*
 * Writes one shard's words to a compact file and reads them back through a mapping. TWordsWriter
 * numbers each different pair of form and lemma in order of first appearance and streams the
 * documents as varints of those numbers; Finish appends the tables that make the stream readable,
 * then the footer saying where they are. Open has Read check the tables once, so that Document and
 * Find can follow offsets straight into the mapping. Add must be called in rising order of id,
 * with Finish after the last document.
 */
#include "words/WordsFile.h"

#include "words/Varint.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace {

constexpr char HeadMagic[8] = {'H', 'T', 'W', 'O', 'R', 'D', 'S', '1'};
constexpr char FootMagic[8] = {'H', 'T', 'W', 'O', 'R', 'D', 'S', 'E'};
constexpr std::size_t HeadBytes = 16;
// The footer: its magic, then where each part is.
struct TFooter {
    // Every field takes eight bytes, so the struct is 88 bytes without padding. It is written and
    // read as raw memory: changing a field changes the file's format.
    char magic[8];
    std::uint64_t lastId;
    std::uint64_t streamEnd;
    std::uint64_t startsAt;
    std::uint64_t entriesAt;
    std::uint64_t entryCount;
    std::uint64_t formsAt;
    std::uint64_t formCount;
    std::uint64_t lemmasAt;
    std::uint64_t lemmaCount;
    std::uint64_t totalWords;
};
constexpr std::size_t FooterBytes = sizeof(TFooter);
// More words than an id of 32 bits names do not come from one shard.
constexpr std::uint64_t MaxEntries = 1ULL << 31;

} // namespace

std::string WordsFilePath(const std::string &shardFolder)
{
    return shardFolder + "/words";
}

TWordsWriter::TWordsWriter(std::string path, long long lastId)
    : out_(std::move(path), "the words"), lastId_(std::max(0LL, lastId))
{
    // One start for each id from 0 to lastId_, and one more for the end of the last document.
    starts_.reserve(static_cast<std::size_t>(lastId_) + 2);
    char head[HeadBytes] = {};
    std::memcpy(head, HeadMagic, sizeof HeadMagic);
    out_.Write(head, sizeof head);
}

TWordsWriter::~TWordsWriter() = default;

void TWordsWriter::Add(long long id, std::string_view text, const std::vector<TCutWord> &words)
{
    // An id given twice is refused too, since nextId_ has already passed it.
    if (id < nextId_ || id > lastId_)
        throw std::logic_error("words written out of the order of their documents");
    // Skipped ids get the same start as the document now added, so they read as empty: after 1,
    // adding 4 gives 2, 3 and 4 one start.
    while (nextId_ <= id) {
        starts_.push_back(out_.Written());
        ++nextId_;
    }
    encoded_.clear();
    std::string key;
    for (const TCutWord &word : words) {
        const std::string_view form = text.substr(word.start, word.end - word.start);
        // A word the dictionary does not know is its own lemma.
        const std::string_view lemma = word.lemma.empty() ? form : std::string_view(word.lemma);
        key.assign(form);
        // The zero byte keeps pairs apart that would otherwise join to the same key, such as "ab"
        // with "c" and "a" with "bc".
        key += '\0';
        key += lemma;
        auto [at, added] = entryIds_.try_emplace(key, static_cast<std::uint32_t>(entries_.size()));
        if (added) {
            if (entries_.size() >= MaxEntries)
                throw std::runtime_error("a shard has more different words than its file holds");
            entries_.push_back(TEntry{std::string(form), std::string(lemma), 0});
        }
        ++entries_[at->second].count;
        // The lowest bit holds the gap and the rest the entry: entry 5 after a gap is 11, in one
        // byte, while entry 64 without one is 128, in two.
        AppendVarint(encoded_, (static_cast<std::uint64_t>(at->second) << 1) | (word.gap ? 1 : 0));
    }
    words_ += words.size();
    out_.Write(encoded_.data(), encoded_.size());
}

namespace {

// A table of texts, sorted, each with its count; the position each text
// was given, by text.
struct TSortedTexts {
    std::vector<std::string> texts;
    std::vector<std::uint64_t> counts;
};

// Texts are unique as map keys, so the sort is by text alone. Find's binary search depends on this
// byte order.
TSortedTexts Sorted(std::unordered_map<std::string, std::uint64_t> counted)
{
    TSortedTexts table;
    std::vector<std::pair<std::string, std::uint64_t>> all(counted.begin(), counted.end());
    std::sort(all.begin(), all.end());
    for (auto &[text, count] : all) {
        table.texts.push_back(text);
        table.counts.push_back(count);
    }
    return table;
}

// The text must be in the table, as the lower bound is taken for its place without a check. Finish
// builds both tables from the same entries it looks up.
std::uint32_t PlaceOf(const TSortedTexts &table, const std::string &text)
{
    return static_cast<std::uint32_t>(std::lower_bound(table.texts.begin(), table.texts.end(), text) -
                                      table.texts.begin());
}

} // namespace

void TWordsWriter::Finish()
{
    // Ids after the last document added get empty ranges, and the start past lastId_ closes the
    // final one.
    while (nextId_ <= lastId_ + 1) {
        starts_.push_back(out_.Written());
        ++nextId_;
    }
    TFooter footer{};
    std::memcpy(footer.magic, FootMagic, sizeof FootMagic);
    footer.lastId = static_cast<std::uint64_t>(lastId_);
    footer.streamEnd = out_.Written();
    out_.Align();
    footer.startsAt = out_.Written();
    out_.Write(starts_.data(), starts_.size() * sizeof(std::uint64_t));

    std::unordered_map<std::string, std::uint64_t> formCounts;
    std::unordered_map<std::string, std::uint64_t> lemmaCounts;
    for (const TEntry &entry : entries_) {
        formCounts[entry.form] += entry.count;
        lemmaCounts[entry.lemma] += entry.count;
    }
    const TSortedTexts forms = Sorted(std::move(formCounts));
    const TSortedTexts lemmas = Sorted(std::move(lemmaCounts));
    // No alignment is needed here: the starts before it are eight bytes each, as is each pair that
    // follows.
    footer.entriesAt = out_.Written();
    footer.entryCount = entries_.size();
    for (const TEntry &entry : entries_) {
        const std::uint32_t pair[2] = {PlaceOf(forms, entry.form), PlaceOf(lemmas, entry.lemma)};
        out_.Write(pair, sizeof pair);
    }
    // A table is one offset more than it has texts, then the counts, then the texts' bytes end to
    // end. For "ab" and "c" the offsets are 0, 2, 3 and the bytes "abc"; the last offset gives the
    // end of the last text.
    const auto table = [&](const TSortedTexts &texts, std::uint64_t &at, std::uint64_t &count) {
        out_.Align();
        at = out_.Written();
        count = texts.texts.size();
        std::uint64_t offset = 0;
        for (const std::string &text : texts.texts) {
            out_.Write(&offset, sizeof offset);
            offset += text.size();
        }
        out_.Write(&offset, sizeof offset);
        out_.Write(texts.counts.data(), texts.counts.size() * sizeof(std::uint64_t));
        for (const std::string &text : texts.texts)
            out_.Write(text.data(), text.size());
    };
    table(forms, footer.formsAt, footer.formCount);
    table(lemmas, footer.lemmasAt, footer.lemmaCount);
    footer.totalWords = words_;
    out_.Align();
    out_.Write(&footer, sizeof footer);
    out_.Finish();
}

// Narrows to the first text not less than the one sought, then compares. The test against count
// covers an empty table and a text beyond the last.
std::optional<std::uint32_t> TWordsFile::TTable::Find(std::string_view text) const
{
    std::uint32_t low = 0;
    std::uint32_t high = count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (Text(middle) < text)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < count && Text(low) == text)
        return low;
    return std::nullopt;
}

// Gives null both when the file cannot be mapped and when Read refuses it, for instance because it
// was written for another lastId.
std::unique_ptr<TWordsFile> TWordsFile::Open(const std::string &path, long long lastId)
{
    std::unique_ptr<TWordsFile> file(new TWordsFile);
    if (!file->file_.Open(path))
        return nullptr;
    if (!file->Read(lastId))
        return nullptr;
    return file;
}

TWordsFile::~TWordsFile() = default;

bool TWordsFile::Read(long long lastId)
{
    // The size is checked first, as the subtractions below would wrap around on a shorter file.
    if (file_.Size() < HeadBytes + FooterBytes || std::memcmp(file_.Data(), HeadMagic, sizeof HeadMagic) != 0)
        return false;
    TFooter footer{};
    std::memcpy(&footer, file_.Data() + file_.Size() - FooterBytes, FooterBytes);
    const std::uint64_t end = file_.Size() - FooterBytes;
    if (std::memcmp(footer.magic, FootMagic, sizeof FootMagic) != 0 ||
        footer.lastId != static_cast<std::uint64_t>(lastId))
        return false;
    // Every part lies in order within the file, aligned.
    const auto within = [&](std::uint64_t at, std::uint64_t count, std::uint64_t each) {
        // Dividing the room left, rather than multiplying the count, keeps a huge count from
        // overflowing and passing.
        return at % 8 == 0 && at <= end && count <= (end - at) / each;
    };
    const std::uint64_t starts = footer.lastId + 2;
    if (footer.streamEnd < HeadBytes || footer.streamEnd > footer.startsAt || !within(footer.startsAt, starts, 8) ||
        footer.entryCount > MaxEntries || !within(footer.entriesAt, footer.entryCount, 8) ||
        footer.entriesAt < footer.startsAt + starts * 8 || footer.formCount > MaxEntries ||
        footer.lemmaCount > MaxEntries)
        return false;
    starts_ = reinterpret_cast<const std::uint64_t *>(file_.Data() + footer.startsAt);
    // Starts that never fall and stay within the stream let Document take any id's range without
    // checking it again.
    for (std::uint64_t i = 0; i < starts; ++i)
        if (starts_[i] < HeadBytes || starts_[i] > footer.streamEnd || (i > 0 && starts_[i] < starts_[i - 1]))
            return false;
    const auto table = [&](std::uint64_t at, std::uint64_t count, std::uint64_t from, TTable &t) {
        if (at < from || !within(at, 2 * count + 1, 8))
            return false;
        t.offsets = reinterpret_cast<const std::uint64_t *>(file_.Data() + at);
        t.counts = t.offsets + count + 1;
        t.texts = reinterpret_cast<const char *>(t.counts + count);
        t.count = static_cast<std::uint32_t>(count);
        // The bytes left for the texts after the offsets and counts. With rising offsets and the
        // last one within this room, every text lies before the footer.
        const std::uint64_t room = end - (at + (2 * count + 1) * 8);
        for (std::uint64_t i = 0; i < count; ++i)
            if (t.offsets[i] > t.offsets[i + 1])
                return false;
        return t.offsets[0] == 0 && t.offsets[count] <= room;
    };
    if (!table(footer.formsAt, footer.formCount, footer.entriesAt + footer.entryCount * 8, forms_) ||
        !table(footer.lemmasAt, footer.lemmaCount, footer.formsAt, lemmas_))
        return false;
    entries_ = reinterpret_cast<const std::uint32_t *>(file_.Data() + footer.entriesAt);
    entryCount_ = static_cast<std::uint32_t>(footer.entryCount);
    // Both places of each pair are checked here, so an entry's form and lemma can be looked up by
    // index later.
    for (std::uint32_t i = 0; i < entryCount_; ++i)
        if (entries_[2 * i] >= forms_.count || entries_[2 * i + 1] >= lemmas_.count)
            return false;
    lastId_ = lastId;
    streamEnd_ = footer.streamEnd;
    totalWords_ = footer.totalWords;
    return true;
}

// False means an id out of range or a stream that cannot be read, with words left empty; a
// document without words gives true and an empty list.
bool TWordsFile::Document(long long id, std::vector<TKeptWord> &words) const
{
    words.clear();
    if (id < 0 || id > lastId_)
        return false;
    const unsigned char *at = file_.Data() + starts_[id];
    const unsigned char *end = file_.Data() + starts_[id + 1];
    // A word takes at least one byte, so the byte count is an upper bound on the words.
    words.reserve(static_cast<std::size_t>(end - at));
    while (at < end) {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            // A number must end within its own document and within six bytes; an entry below
            // MaxEntries with its gap bit needs five at most.
            if (at == end || shift > 35) {
                words.clear();
                return false;
            }
            const unsigned char byte = *at++;
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        const std::uint64_t entry = value >> 1;
        if (entry >= entryCount_) {
            words.clear();
            return false;
        }
        words.push_back(TKeptWord{static_cast<std::uint32_t>(entry), (value & 1) != 0});
    }
    return true;
}

// A kept file made for another lastId does not fit and is opened again. Where Open gives null,
// null is returned, and the next call tries again.
std::shared_ptr<const TWordsFile> TWordsShelf::Get(const std::string &folder, long long lastId)
{
    const std::string path = WordsFilePath(folder);
    return files_.Get(
        path, [&](const TWordsFile &file) { return file.LastId() == lastId; },
        [&] { return std::shared_ptr<const TWordsFile>(TWordsFile::Open(path, lastId)); });
}
