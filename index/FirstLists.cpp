/*
 * Stores, for each of a set of characters, a compact list of documents and the places in them, and
 * reads it back from a mapped file. The writer goes through Begin, Add for each document and End
 * for each list in turn, then Finish, which adds the directory, fills in the header and renames
 * the file into place. Open checks the header and directory before it hands out lists that point
 * straight into the mapping. A cursor then decodes one list forwards only, using the skip entries
 * to pass over blocks of records.
 */
#include "index/FirstLists.h"

#include "system/File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The file: a header (Magic, documents, where the directory starts, how
// many lists), the lists (records, then skip entries), and the directory
// (DirectoryEntry bytes per list, by character).
constexpr char Magic[8] = {'H', 'T', 'F', 'I', 'R', 'S', 'T', '1'};
constexpr std::size_t HeaderBytes = 32;
// The character takes 4 bytes, 4 more stay zero, and five 64-bit numbers follow: 8 + 40 = 48.
constexpr std::size_t DirectoryEntry = 48;

std::uint64_t Read64(const std::uint8_t *at)
{
    // Copied rather than read through a cast pointer, since lists of any length come before these
    // numbers and leave them unaligned.
    std::uint64_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::uint32_t Read32(const std::uint8_t *at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A variable-length number from [at, end): false when it does not fit.
bool ReadNumber(const std::uint8_t *data, std::size_t &at, std::size_t end, std::uint64_t &value)
{
    value = 0;
    // Seven bits a byte, lowest first, the top bit set while more follow: AC 02 gives 0x2C + (2 <<
    // 7) = 300.
    for (unsigned shift = 0; shift < 64 && at < end; shift += 7) {
        const std::uint8_t byte = data[at++];
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

// Whether [offset, offset + count * each) lies within size bytes.
bool Within(std::uint64_t offset, std::uint64_t count, std::uint64_t each, std::uint64_t size)
{
    // Dividing keeps a damaged count from overflowing a product. With size 100, offset 40 and each
    // 8, 60 / 8 allows up to 7 entries.
    return offset <= size && count <= (size - offset) / each;
}

} // namespace

std::unique_ptr<TFirstLists> TFirstLists::Open(const std::string &path, std::uint64_t documents)
{
    std::unique_ptr<TFirstLists> lists(new TFirstLists);
    if (!lists->map_.Open(path) || lists->map_.Size() < HeaderBytes)
        return nullptr;
    const std::uint8_t *file = lists->map_.Data();
    const std::uint64_t size = lists->map_.Size();
    const std::uint64_t directory = Read64(file + 16);
    const std::uint64_t count = Read64(file + 24);
    if (std::memcmp(file, Magic, sizeof Magic) != 0 || Read64(file + 8) != documents ||
        !Within(directory, count, DirectoryEntry, size))
        return nullptr;
    // The count is already known to fit the file, so a damaged one cannot ask for an absurd amount
    // of memory.
    lists->lists_.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t *entry = file + directory + i * DirectoryEntry;
        const auto c = static_cast<char32_t>(Read32(entry));
        const std::uint64_t offset = Read64(entry + 8);
        const std::uint64_t bytes = Read64(entry + 16);
        const std::uint64_t skipsOffset = Read64(entry + 24);
        const std::uint64_t skipCount = Read64(entry + 32);
        // Characters must rise strictly, because Find searches by halves; one bad entry refuses
        // the whole file.
        if (!Within(offset, bytes, 1, size) || !Within(skipsOffset, skipCount, SkipEntry, size) ||
            (!lists->lists_.empty() && lists->lists_.back().first >= c))
            return nullptr;
        TList list;
        // These pointers lead into the mapping, so a list or a cursor on it must not outlive this
        // object.
        list.data = file + offset;
        list.bytes = static_cast<std::size_t>(bytes);
        list.skips = file + skipsOffset;
        list.skipCount = static_cast<std::size_t>(skipCount);
        list.documents = Read64(entry + 40);
        lists->lists_.emplace_back(c, list);
    }
    return lists;
}

TFirstLists::~TFirstLists() = default;

const TFirstLists::TList *TFirstLists::Find(char32_t c) const
{
    const auto found =
        std::lower_bound(lists_.begin(), lists_.end(), c,
                         [](const std::pair<char32_t, TList> &entry, char32_t key) { return entry.first < key; });
    return found != lists_.end() && found->first == c ? &found->second : nullptr;
}

std::vector<char32_t> TFirstLists::Characters() const
{
    std::vector<char32_t> characters;
    characters.reserve(lists_.size());
    for (const auto &entry : lists_)
        characters.push_back(entry.first);
    return characters;
}

bool TFirstCursor::Next()
{
    std::uint64_t delta = 0;
    std::uint64_t places = 0;
    std::uint64_t bytes = 0;
    // A delta of 0 ends the list, so document numbers start at 1 and never repeat. The
    // subtractions keep the sums from wrapping round.
    if (ended_ || !ReadNumber(list_.data, at_, list_.bytes, delta) ||
        !ReadNumber(list_.data, at_, list_.bytes, places) || !ReadNumber(list_.data, at_, list_.bytes, bytes) ||
        delta == 0 || delta > UINT32_MAX - document_ || places == 0 || places > UINT32_MAX ||
        bytes > list_.bytes - at_) {
        ended_ = true;
        return false;
    }
    document_ += static_cast<std::uint32_t>(delta);
    placesAt_ = at_;
    placesEnd_ = at_ + static_cast<std::size_t>(bytes);
    placesLeft_ = static_cast<std::uint32_t>(places);
    started_ = false;
    // The next record starts after the places whether or not NextPlace reads them, so passing over
    // a document does not decode its places.
    at_ = placesEnd_;
    return true;
}

bool TFirstCursor::SkipTo(std::uint32_t target)
{
    if (ended_)
        return false;
    // placesEnd_ is 0 until a record has been read; without that test a target of 0 would match
    // before the first one.
    if (placesEnd_ > 0 && document_ >= target)
        return true;
    // The last block whose documents before it are all before target: its
    // records are read from its start when that is further on.
    std::size_t low = nextSkip_;
    std::size_t high = list_.skipCount;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (Read32(list_.skips + middle * TFirstLists::SkipEntry) < target)
            low = middle + 1;
        else
            high = middle;
    }
    // With entries for documents 90, 200 and 310 and target 250, low ends at 2, so entry 1 is
    // used: reading resumes at the block after document 200.
    if (low > nextSkip_) {
        const std::uint8_t *entry = list_.skips + (low - 1) * TFirstLists::SkipEntry;
        const std::uint32_t offset = Read32(entry + 4);
        // Only ever forwards: the cursor may already be inside that block. document_ takes the
        // entry's value because the block's first delta counts from it.
        if (offset > at_ && offset < list_.bytes) {
            at_ = offset;
            document_ = Read32(entry);
        }
        nextSkip_ = low;
    }
    while (Next())
        if (document_ >= target)
            return true;
    return false;
}

bool TFirstCursor::NextPlace(std::uint32_t &place)
{
    std::uint64_t value = 0;
    // The first place is stored whole and the rest as differences, so 5, 9, 12 is read from 5, 4,
    // 3.
    if (placesLeft_ == 0 || !ReadNumber(list_.data, placesAt_, placesEnd_, value) ||
        value > UINT32_MAX - (started_ ? place_ : 0)) {
        placesLeft_ = 0;
        return false;
    }
    place_ = started_ ? place_ + static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    started_ = true;
    --placesLeft_;
    place = place_;
    return true;
}

TFirstListsWriter::TFirstListsWriter(std::string path) : path_(std::move(path)), temporary_(path_ + ".new")
{
    file_ = OpenStream(temporary_, "wb");
    if (!file_)
        throw std::runtime_error("cannot write " + temporary_);
    // Room for the header, which Finish writes last; until then the file has no Magic and Open
    // would refuse it.
    buffer_.assign(HeaderBytes, 0);
    written_ = HeaderBytes;
}

TFirstListsWriter::~TFirstListsWriter()
{
    // Still open means Finish did not get as far as closing it, so the partial file goes and the
    // one at path stays as it was.
    if (file_) {
        std::fclose(file_);
        RemoveFile(temporary_);
    }
}

void TFirstListsWriter::Put(std::uint64_t value)
{
    // The body runs at least once, so 0 still takes a byte.
    do {
        const auto byte = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        buffer_.push_back(value ? (byte | 0x80) : byte);
        ++written_;
    } while (value);
}

void TFirstListsWriter::Flush()
{
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        throw std::runtime_error("cannot write " + temporary_);
    buffer_.clear();
}

void TFirstListsWriter::Begin(char32_t c)
{
    current_ = TEntry{c, written_, 0, 0, 0, 0};
    skips_.clear();
    last_ = 0;
}

void TFirstListsWriter::Add(std::uint32_t document, const std::vector<std::uint32_t> &places)
{
    // Before the 65th record, the 129th and so on, the entry notes the last document and where the
    // coming record starts, counted from the list's start.
    if (current_.documents > 0 && current_.documents % TFirstLists::SkipEvery == 0) {
        const auto offset = static_cast<std::uint32_t>(written_ - current_.offset);
        for (const std::uint32_t value : {last_, offset})
            for (unsigned shift = 0; shift < 32; shift += 8)
                skips_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    Put(document - last_);
    Put(places.size());
    std::size_t bytes = 0;
    // The length goes ahead of the places, so it is worked out first, in the same steps as Put: 5,
    // 300, 301 become 5, 295, 1 and take 1 + 2 + 1 = 4 bytes.
    for (std::size_t i = 0; i < places.size(); ++i)
        for (std::uint32_t value = i == 0 ? places[i] : places[i] - places[i - 1];; value >>= 7) {
            ++bytes;
            if (value < 0x80)
                break;
        }
    Put(bytes);
    for (std::size_t i = 0; i < places.size(); ++i)
        Put(i == 0 ? places[i] : places[i] - places[i - 1]);
    last_ = document;
    ++current_.documents;
    if (buffer_.size() >= (1U << 20))
        Flush();
}

void TFirstListsWriter::End()
{
    // Taken before the skip entries are appended, so that a cursor's reading stops at the last
    // record.
    current_.bytes = written_ - current_.offset;
    current_.skipsOffset = written_;
    current_.skipCount = skips_.size() / TFirstLists::SkipEntry;
    buffer_.insert(buffer_.end(), skips_.begin(), skips_.end());
    written_ += skips_.size();
    entries_.push_back(current_);
    Flush();
}

void TFirstListsWriter::Finish(std::uint64_t documents)
{
    const std::uint64_t directory = written_;
    for (const TEntry &entry : entries_) {
        std::uint8_t bytes[DirectoryEntry] = {};
        const std::uint32_t c = entry.c;
        std::memcpy(bytes, &c, sizeof c);
        const std::uint64_t values[] = {entry.offset, entry.bytes, entry.skipsOffset, entry.skipCount, entry.documents};
        std::memcpy(bytes + 8, values, sizeof values);
        buffer_.insert(buffer_.end(), bytes, bytes + DirectoryEntry);
    }
    Flush();
    std::uint8_t header[HeaderBytes] = {};
    std::memcpy(header, Magic, sizeof Magic);
    const std::uint64_t values[] = {documents, directory, entries_.size()};
    std::memcpy(header + 8, values, sizeof values);
    // The rename waits until the header is written and the stream flushed, synced and closed
    // without error, so a failure leaves the old file in place.
    const bool written = std::fseek(file_, 0, SEEK_SET) == 0 &&
                         std::fwrite(header, 1, HeaderBytes, file_) == HeaderBytes && std::fflush(file_) == 0 &&
                         SyncStream(file_);
    const bool closed = std::fclose(file_) == 0;
    // Cleared before the throw, or the destructor would close the stream a second time.
    file_ = nullptr;
    if (!written || !closed || !RenameOver(temporary_, path_)) {
        RemoveFile(temporary_);
        throw std::runtime_error("cannot write " + path_);
    }
}
