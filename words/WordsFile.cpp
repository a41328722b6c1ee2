/*
 * Writes a shard's words to one binary file and reads them back through a memory mapping. The file
 * holds a 16-byte head, the documents' words as varints, the offset where each document starts,
 * the form and lemma of each entry, the sorted tables of forms and lemmas, and a footer saying
 * where the parts are. Add must be called with rising ids and Finish once at the end; until then
 * the data sits in a .part file. Read checks offsets and indexes once on opening, and the lookups
 * rely on that. TWordsShelf shares opened files between callers.
 */
#include "words/WordsFile.h"

#include "words/Varint.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char HeadMagic[8] = {'H', 'T', 'W', 'O', 'R', 'D', 'S', '1'};
constexpr char FootMagic[8] = {'H', 'T', 'W', 'O', 'R', 'D', 'S', 'E'};
constexpr std::size_t HeadBytes = 16;
// The footer: its magic, then where each part is.
struct TFooter {
    // Eleven fields of eight bytes leave no padding, so the struct is written and read as its 88
    // raw bytes, in the machine's own byte order.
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

std::runtime_error WriteFailed(const std::string &path)
{
    std::string why = "the words could not be written to ";
    why += path;
    why += ": ";
    why += std::strerror(errno);
    return std::runtime_error(why);
}

} // namespace

std::string WordsFilePath(const std::string &shardFolder)
{
    return shardFolder + "/words";
}

TWordsWriter::TWordsWriter(std::string path, long long lastId) : path_(std::move(path)), lastId_(std::max(0LL, lastId))
{
    const std::string part = path_ + ".part";
    fd_ = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw WriteFailed(part);
    // One start for each id from 0 to lastId and one more for the end of the last: three
    // documents, 0 to 2, have four starts.
    starts_.reserve(static_cast<std::size_t>(lastId_) + 2);
    char head[HeadBytes] = {};
    std::memcpy(head, HeadMagic, sizeof HeadMagic);
    Write(head, sizeof head);
}

TWordsWriter::~TWordsWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink((path_ + ".part").c_str());
    }
}

void TWordsWriter::Write(const void *bytes, std::size_t size)
{
    // written_ counts bytes still in the buffer too, so it is the file offset of the next byte and
    // can be stored as a part's position before any flush.
    buffer_.append(static_cast<const char *>(bytes), size);
    written_ += size;
    if (buffer_.size() >= (1 << 20))
        Flush();
}

void TWordsWriter::Flush()
{
    for (std::size_t done = 0; done < buffer_.size();) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw WriteFailed(path_);
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void TWordsWriter::Add(long long id, std::string_view text, const std::vector<TCutWord> &words)
{
    if (id < nextId_ || id > lastId_)
        throw std::logic_error("words written out of the order of their documents");
    // Ids passed over get the same start as the next one and so read as empty: after ids 0 and 3
    // are added, 1 and 2 both start where 3 does. The start is noted before the document's own
    // bytes are written.
    while (nextId_ <= id) {
        starts_.push_back(written_);
        ++nextId_;
    }
    encoded_.clear();
    std::string key;
    for (const TCutWord &word : words) {
        const std::string_view form = text.substr(word.start, word.end - word.start);
        // A word the dictionary does not know is its own lemma.
        const std::string_view lemma = word.lemma.empty() ? form : std::string_view(word.lemma);
        // The zero byte keeps pairs apart that would join to the same text, such as "ab" with "c"
        // and "a" with "bc".
        key.assign(form);
        key += '\0';
        key += lemma;
        auto [at, added] = entryIds_.try_emplace(key, static_cast<std::uint32_t>(entries_.size()));
        if (added) {
            if (entries_.size() >= MaxEntries)
                throw std::runtime_error("a shard has more different words than its file holds");
            entries_.push_back(TEntry{std::string(form), std::string(lemma), 0});
        }
        ++entries_[at->second].count;
        // The lowest bit is the gap and the rest the entry: entry 100 after a space becomes 201,
        // stored as the bytes C9 01. Entries stay below 2^31, so the shifted value fits 32 bits
        // and takes at most five bytes.
        AppendVarint(encoded_, (static_cast<std::uint64_t>(at->second) << 1) | (word.gap ? 1 : 0));
    }
    words_ += words.size();
    Write(encoded_.data(), encoded_.size());
}

namespace {

// A table of texts, sorted, each with its count; the position each text
// was given, by text.
struct TSortedTexts {
    std::vector<std::string> texts;
    std::vector<std::uint64_t> counts;
};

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

std::uint32_t PlaceOf(const TSortedTexts &table, const std::string &text)
{
    return static_cast<std::uint32_t>(std::lower_bound(table.texts.begin(), table.texts.end(), text) -
                                      table.texts.begin());
}

} // namespace

void TWordsWriter::Finish()
{
    // Also fills the ids after the last one added, plus the closing start at lastId + 1, so
    // Document can read starts_[id + 1] for every valid id.
    while (nextId_ <= lastId_ + 1) {
        starts_.push_back(written_);
        ++nextId_;
    }
    TFooter footer{};
    std::memcpy(footer.magic, FootMagic, sizeof FootMagic);
    footer.lastId = static_cast<std::uint64_t>(lastId_);
    footer.streamEnd = written_;
    // Pads with zeros to a multiple of eight, since the reader uses the numbers in place through
    // pointers to 64-bit values: 21 bytes written get 3 more.
    const auto align = [this] {
        static constexpr char Zeros[8] = {};
        if (written_ % 8)
            Write(Zeros, 8 - written_ % 8);
    };
    align();
    footer.startsAt = written_;
    Write(starts_.data(), starts_.size() * sizeof(std::uint64_t));

    std::unordered_map<std::string, std::uint64_t> formCounts;
    std::unordered_map<std::string, std::uint64_t> lemmaCounts;
    for (const TEntry &entry : entries_) {
        formCounts[entry.form] += entry.count;
        lemmaCounts[entry.lemma] += entry.count;
    }
    const TSortedTexts forms = Sorted(std::move(formCounts));
    const TSortedTexts lemmas = Sorted(std::move(lemmaCounts));
    footer.entriesAt = written_;
    footer.entryCount = entries_.size();
    for (const TEntry &entry : entries_) {
        const std::uint32_t pair[2] = {PlaceOf(forms, entry.form), PlaceOf(lemmas, entry.lemma)};
        Write(pair, sizeof pair);
    }
    // Lays a table out as count + 1 offsets, then the counts, then the texts with nothing between
    // them. For "a" and "bcd" the offsets are 0, 1 and 4, so a text's length is the next offset
    // less its own, for the last one too.
    const auto table = [&](const TSortedTexts &texts, std::uint64_t &at, std::uint64_t &count) {
        align();
        at = written_;
        count = texts.texts.size();
        std::uint64_t offset = 0;
        for (const std::string &text : texts.texts) {
            Write(&offset, sizeof offset);
            offset += text.size();
        }
        Write(&offset, sizeof offset);
        Write(texts.counts.data(), texts.counts.size() * sizeof(std::uint64_t));
        for (const std::string &text : texts.texts)
            Write(text.data(), text.size());
    };
    table(forms, footer.formsAt, footer.formCount);
    table(lemmas, footer.lemmasAt, footer.lemmaCount);
    footer.totalWords = words_;
    align();
    Write(&footer, sizeof footer);
    Flush();
    // The data is forced to disk before the rename, so the final name is never given to a file
    // whose contents are still unwritten. Setting fd_ to -1 tells the destructor there is nothing
    // left to close or remove.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        fd_ = -1;
        throw WriteFailed(path_);
    }
    fd_ = -1;
    if (std::rename((path_ + ".part").c_str(), path_.c_str()) != 0)
        throw WriteFailed(path_);
}

// Narrows to the first text not less than the one sought, which relies on the byte order Sorted
// wrote. That row is a match only if it is equal; an empty table gives nothing.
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

std::unique_ptr<TWordsFile> TWordsFile::Open(const std::string &path, long long lastId)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    std::unique_ptr<TWordsFile> file(new TWordsFile);
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
        file->size_ = static_cast<std::size_t>(status.st_size);
        void *map = ::mmap(nullptr, file->size_, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED)
            file->map_ = static_cast<const unsigned char *>(map);
    }
    ::close(fd);
    if (!file->map_ || !file->Read(lastId))
        return nullptr;
    return file;
}

TWordsFile::~TWordsFile()
{
    if (map_)
        ::munmap(const_cast<unsigned char *>(map_), size_);
}

bool TWordsFile::Read(long long lastId)
{
    if (size_ < HeadBytes + FooterBytes || std::memcmp(map_, HeadMagic, sizeof HeadMagic) != 0)
        return false;
    TFooter footer{};
    std::memcpy(&footer, map_ + size_ - FooterBytes, FooterBytes);
    const std::uint64_t end = size_ - FooterBytes;
    if (std::memcmp(footer.magic, FootMagic, sizeof FootMagic) != 0 ||
        footer.lastId != static_cast<std::uint64_t>(lastId))
        return false;
    // Every part lies in order within the file, aligned.
    const auto within = [&](std::uint64_t at, std::uint64_t count, std::uint64_t each) {
        // Dividing the room left instead of multiplying the count keeps a huge count in a damaged
        // footer from overflowing: 100 bytes left hold at most 12 numbers of 8.
        return at % 8 == 0 && at <= end && count <= (end - at) / each;
    };
    const std::uint64_t starts = footer.lastId + 2;
    if (footer.streamEnd < HeadBytes || footer.streamEnd > footer.startsAt || !within(footer.startsAt, starts, 8) ||
        footer.entryCount > MaxEntries || !within(footer.entriesAt, footer.entryCount, 8) ||
        footer.entriesAt < footer.startsAt + starts * 8 || footer.formCount > MaxEntries ||
        footer.lemmaCount > MaxEntries)
        return false;
    starts_ = reinterpret_cast<const std::uint64_t *>(map_ + footer.startsAt);
    // Document takes its range from two neighbouring starts, so they must not fall and must stay
    // within the stream.
    for (std::uint64_t i = 0; i < starts; ++i)
        if (starts_[i] < HeadBytes || starts_[i] > footer.streamEnd || (i > 0 && starts_[i] < starts_[i - 1]))
            return false;
    const auto table = [&](std::uint64_t at, std::uint64_t count, std::uint64_t from, TTable &t) {
        if (at < from || !within(at, 2 * count + 1, 8))
            return false;
        t.offsets = reinterpret_cast<const std::uint64_t *>(map_ + at);
        t.counts = t.offsets + count + 1;
        t.texts = reinterpret_cast<const char *>(t.counts + count);
        t.count = static_cast<std::uint32_t>(count);
        const std::uint64_t room = end - (at + (2 * count + 1) * 8);
        // Offsets that never fall, from 0 to no more than the bytes left, mean Text can build a
        // view without checking again.
        for (std::uint64_t i = 0; i < count; ++i)
            if (t.offsets[i] > t.offsets[i + 1])
                return false;
        return t.offsets[0] == 0 && t.offsets[count] <= room;
    };
    if (!table(footer.formsAt, footer.formCount, footer.entriesAt + footer.entryCount * 8, forms_) ||
        !table(footer.lemmasAt, footer.lemmaCount, footer.formsAt, lemmas_))
        return false;
    entries_ = reinterpret_cast<const std::uint32_t *>(map_ + footer.entriesAt);
    entryCount_ = static_cast<std::uint32_t>(footer.entryCount);
    for (std::uint32_t i = 0; i < entryCount_; ++i)
        if (entries_[2 * i] >= forms_.count || entries_[2 * i + 1] >= lemmas_.count)
            return false;
    lastId_ = lastId;
    streamEnd_ = footer.streamEnd;
    totalWords_ = footer.totalWords;
    return true;
}

bool TWordsFile::Document(long long id, std::vector<TKeptWord> &words) const
{
    words.clear();
    if (id < 0 || id > lastId_)
        return false;
    const unsigned char *at = map_ + starts_[id];
    const unsigned char *end = map_ + starts_[id + 1];
    words.reserve(static_cast<std::size_t>(end - at));
    while (at < end) {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            // Six bytes at most are read for a number; the entry is compared with entryCount_
            // before it is narrowed to 32 bits.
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

std::shared_ptr<const TWordsFile> TWordsShelf::Get(const std::string &folder, long long lastId)
{
    const std::string path = WordsFilePath(folder);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return nullptr;
    const long long mtimeNs = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    const std::lock_guard<std::mutex> one(lock_);
    TKept &kept = kept_[path];
    // A new file renamed into place shows as another inode or time and is opened again; so is one
    // that failed to open earlier. Callers holding the old shared pointer keep its mapping.
    if (!kept.file || kept.lastId != lastId || kept.inode != status.st_ino || kept.mtimeNs != mtimeNs) {
        kept = TKept{lastId, status.st_ino, mtimeNs, TWordsFile::Open(path, lastId)};
        // Shards no longer in use go with their files.
        for (auto it = kept_.begin(); it != kept_.end();)
            it = ::access(it->first.c_str(), F_OK) != 0 ? kept_.erase(it) : std::next(it);
    }
    // The sweep may have erased this very path, if the file went away meanwhile, which leaves the
    // reference kept dangling; hence the fresh lookup.
    return kept_.count(path) ? kept_[path].file : nullptr;
}
