/*
 * Writes a shard's lemma index and reads it back through a mapping. WriteLemmaIndex turns the kept
 * words into one posting list per lemma, packed as varints, followed by the arrays that find the
 * lists and a footer; TFileOut holds the output under a temporary name until the whole is on disk.
 * Open maps a file, and Read checks its footer and arrays against the words file before the index
 * is handed out. Postings gives a cursor over a lemma's documents: Next steps to one, then Places
 * decodes its positions. TLemmaShelf keeps opened indexes and opens them again when their files
 * change.
 */
#include "words/LemmaIndex.h"

#include "words/Varint.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char HeadMagic[8] = {'H', 'T', 'L', 'E', 'M', 'M', 'A', '2'};
constexpr char FootMagic[8] = {'H', 'T', 'L', 'E', 'M', 'M', 'A', 'E'};
// The magic and eight zero bytes. The first posting list starts right after them, at byte 16, and
// Read requires that.
constexpr std::size_t HeadBytes = 16;
// The footer: its magic, what words it was made from, and where each part
// is.
struct TFooter {
    char magic[8];
    // The last id and the three counts after it must equal the words file's own, or Read refuses
    // the index.
    std::uint64_t lastId;
    std::uint64_t lemmaCount;
    std::uint64_t entryCount;
    std::uint64_t totalWords;
    // Where the posting lists end, before the zeros that align the arrays.
    std::uint64_t streamEnd;
    std::uint64_t postingStartsAt; // lemmaCount + 1
    std::uint64_t documentsAt;     // lemmaCount
    std::uint64_t entryStartsAt;   // lemmaCount + 1, of 4 bytes
    std::uint64_t entryIdsAt;      // entryCount, of 4 bytes
    std::uint64_t entryPlacesAt;   // entryCount
};
// 88 bytes: the magic and ten numbers of eight bytes, with no padding between them. It is written
// and read back just as it lies in memory.
constexpr std::size_t FooterBytes = sizeof(TFooter);

// Reads errno, so call it before anything else can change that.
std::runtime_error WriteFailed(const std::string &path)
{
    std::string why = "the lemma index could not be written to ";
    why += path;
    why += ": ";
    why += std::strerror(errno);
    return std::runtime_error(why);
}

// The bits that name one of count forms.
std::uint8_t BitsFor(std::uint32_t count)
{
    // One form needs no bits, two need 1, three or four need 2, five need 3. Writer and reader
    // both work this out from the lemma's entry count, so the width is not stored in the file;
    // changing it here makes existing indexes unreadable.
    std::uint8_t bits = 0;
    while (count > 1 && (1ULL << bits) < count)
        ++bits;
    return bits;
}

// Writes the file a buffer at a time; takes the part away unless finished.
class TFileOut {
public:
    explicit TFileOut(std::string path) : path_(std::move(path)), part_(path_ + ".part")
    {
        // A part left by an earlier run is emptied and written anew.
        fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw WriteFailed(part_);
    }
    ~TFileOut()
    {
        // A descriptor still open means the file was not finished: an exception or a stop between
        // parts ends here.
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(part_.c_str());
        }
    }
    TFileOut(const TFileOut &) = delete;
    TFileOut &operator=(const TFileOut &) = delete;
    void Write(const void *bytes, std::size_t size)
    {
        buffer_.append(static_cast<const char *>(bytes), size);
        // Counts the bytes still in the buffer too, so Written() is the offset the next byte will
        // have in the file.
        written_ += size;
        if (buffer_.size() >= (1 << 20))
            Flush();
    }
    void Align()
    {
        static constexpr char Zeros[8] = {};
        // With 21 bytes written, three zeros bring it to 24; at a multiple of eight nothing is
        // added.
        if (written_ % 8)
            Write(Zeros, 8 - written_ % 8);
    }
    std::uint64_t Written() const { return written_; }
    void Finish()
    {
        Flush();
        // The bytes are forced to disk before the rename, so the final name is not given to
        // contents that might still be lost.
        if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
            fd_ = -1;
            throw WriteFailed(path_);
        }
        fd_ = -1;
        // The rename replaces an older index in one step; a reader that has the old one mapped
        // goes on reading the old file.
        if (std::rename(part_.c_str(), path_.c_str()) != 0)
            throw WriteFailed(path_);
    }

private:
    void Flush()
    {
        for (std::size_t done = 0; done < buffer_.size();) {
            // One write may take fewer bytes than asked, so the loop goes on from done, and a call
            // cut short by a signal is tried again.
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw WriteFailed(path_);
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }
    std::string path_;
    std::string part_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

} // namespace

std::string LemmaIndexPath(const std::string &shardFolder)
{
    return shardFolder + "/lemmas";
}

bool WriteLemmaIndex(const TWordsFile &words, long long lastId, const std::string &path,
                     const std::function<bool()> &going, std::size_t budget)
{
    const std::uint32_t lemmas = words.Lemmas();
    const std::uint32_t entries = words.Entries();
    // Each lemma's entries, in the order of their ids; an entry's place
    // among its lemma's names its form in the places.
    std::vector<std::uint32_t> entryStarts(static_cast<std::size_t>(lemmas) + 1, 0);
    // Counted one slot ahead, so that the running sum below turns counts into starts: lemmas of 2,
    // 0 and 3 entries give 0, 2, 2, 5.
    for (std::uint32_t e = 0; e < entries; ++e)
        ++entryStarts[words.LemmaOf(e) + 1];
    for (std::uint32_t l = 0; l < lemmas; ++l)
        entryStarts[l + 1] += entryStarts[l];
    std::vector<std::uint32_t> entryIds(entries);
    std::vector<std::uint32_t> localOf(entries);
    {
        // Where each lemma's next entry goes. Entries are visited by rising id, which keeps them
        // in that order within a lemma, and localOf is an entry's distance from its lemma's start.
        std::vector<std::uint32_t> next(entryStarts.begin(), entryStarts.end() - 1);
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint32_t l = words.LemmaOf(e);
            localOf[e] = next[l] - entryStarts[l];
            entryIds[next[l]++] = e;
        }
    }
    std::vector<std::uint8_t> bits(lemmas);
    for (std::uint32_t l = 0; l < lemmas; ++l)
        bits[l] = BitsFor(entryStarts[l + 1] - entryStarts[l]);

    TFileOut out(path);
    char head[HeadBytes] = {};
    std::memcpy(head, HeadMagic, sizeof HeadMagic);
    out.Write(head, sizeof head);
    std::vector<std::uint64_t> postingStarts(static_cast<std::size_t>(lemmas) + 1, 0);
    std::vector<std::uint64_t> documents(lemmas, 0);
    std::vector<std::uint64_t> entryPlaces(entries, 0);

    // The lemmas a part at a time, each part as many as fit the budget (a
    // place takes two bytes or so, a document a few more), every
    // document's words read again for each.
    std::vector<TKeptWord> kept;
    std::vector<std::uint64_t> found; // lemma in the part, position
    std::string places;
    for (std::uint32_t from = 0; from < lemmas;) {
        std::uint32_t to = from;
        // The estimate is three bytes a place and 16 for the lemma. A part takes at least one
        // lemma, even one above the budget alone, or the outer loop would not advance.
        for (std::uint64_t bytes = 0; to < lemmas && (to == from || bytes < budget); ++to)
            bytes += 3 * words.LemmaCount(to) + 16;
        // Returning here lets the destructor of out remove the unfinished part.
        if (!going())
            return false;
        std::vector<std::string> postings(to - from);
        // Starting at -1 makes the first step count from id 0.
        std::vector<long long> lastDocument(to - from, -1);
        for (long long id = 0; id <= lastId; ++id) {
            if (!words.Document(id, kept))
                continue;
            // A word's position has to fit the low 32 bits of a number in found.
            if (kept.size() > std::numeric_limits<std::uint32_t>::max())
                throw std::runtime_error("a document has more words than the lemma index numbers");
            found.clear();
            for (std::size_t w = 0; w < kept.size(); ++w) {
                const std::uint32_t l = words.LemmaOf(kept[w].entry);
                if (l >= from && l < to)
                    found.push_back((static_cast<std::uint64_t>(l - from) << 32) | w);
            }
            // With the lemma in the high half and the position in the low, plain numeric order
            // groups a document's words by lemma and puts the positions of each in rising order.
            std::sort(found.begin(), found.end());
            for (std::size_t i = 0; i < found.size();) {
                const auto part = static_cast<std::uint32_t>(found[i] >> 32);
                const std::uint32_t l = from + part;
                places.clear();
                std::uint32_t previous = 0;
                std::uint32_t count = 0;
                for (; i < found.size() && (found[i] >> 32) == part; ++i, ++count) {
                    const auto w = static_cast<std::uint32_t>(found[i]);
                    const TKeptWord &word = kept[w];
                    // Uses the same slot as entryIds, so the two arrays can be read with one
                    // index.
                    ++entryPlaces[entryStarts[l] + localOf[word.entry]];
                    // From high to low: the step from the previous position, the form, the
                    // whitespace bit. With 2 form bits, step 5, form 3 and whitespace, (5 << 2 |
                    // 3) << 1 | 1 is 47. The first step is taken from 0, so it alone can be 0.
                    AppendVarint(places,
                                 ((static_cast<std::uint64_t>(w - previous) << bits[l] | localOf[word.entry]) << 1) |
                                     (word.gap ? 1 : 0));
                    previous = w;
                }
                // Most lemmas stand once in a document: then its one place
                // follows the document's step alone.
                std::string &list = postings[part];
                // Ids rise by at least one, so one is taken off: document 4 followed by 9 gives
                // step 4, and with a single place there the number written is 4 << 1 | 1 = 9.
                const auto step = static_cast<std::uint64_t>(id - lastDocument[part] - 1);
                AppendVarint(list, step << 1 | (count == 1 ? 1 : 0));
                if (count > 1) {
                    AppendVarint(list, count);
                    // The length in bytes lets Next() pass over the places without decoding them.
                    AppendVarint(list, places.size());
                }
                list += places;
                lastDocument[part] = id;
                // Once for each group of places, so a document counts once for a lemma however
                // often it holds it.
                ++documents[l];
            }
        }
        // Lists go out in lemma order within a part and from part to part, so each ends where the
        // next begins. A lemma without places gets an empty list.
        for (std::uint32_t l = from; l < to; ++l) {
            postingStarts[l] = out.Written();
            out.Write(postings[l - from].data(), postings[l - from].size());
        }
        from = to;
    }
    // One start past the last lemma, so that the last list has an end as the others do.
    postingStarts[lemmas] = out.Written();

    TFooter footer{};
    std::memcpy(footer.magic, FootMagic, sizeof FootMagic);
    footer.lastId = static_cast<std::uint64_t>(lastId);
    footer.lemmaCount = lemmas;
    footer.entryCount = entries;
    footer.totalWords = words.TotalWords();
    footer.streamEnd = out.Written();
    // The end of the lists is noted before this padding, since Read compares it with the last
    // start. The arrays need the alignment because they are read in place through typed pointers.
    out.Align();
    footer.postingStartsAt = out.Written();
    out.Write(postingStarts.data(), postingStarts.size() * sizeof(std::uint64_t));
    footer.documentsAt = out.Written();
    out.Write(documents.data(), documents.size() * sizeof(std::uint64_t));
    footer.entryStartsAt = out.Written();
    out.Write(entryStarts.data(), entryStarts.size() * sizeof(std::uint32_t));
    out.Align();
    footer.entryIdsAt = out.Written();
    out.Write(entryIds.data(), entryIds.size() * sizeof(std::uint32_t));
    // An odd number of 4-byte ids would leave the 8-byte counts that follow out of alignment.
    out.Align();
    footer.entryPlacesAt = out.Written();
    out.Write(entryPlaces.data(), entryPlaces.size() * sizeof(std::uint64_t));
    out.Write(&footer, sizeof footer);
    out.Finish();
    return true;
}

std::unique_ptr<TLemmaIndex> TLemmaIndex::Open(const std::string &path, std::shared_ptr<const TWordsFile> words)
{
    if (!words)
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    std::unique_ptr<TLemmaIndex> index(new TLemmaIndex);
    // An empty file is left out, as a mapping cannot have length zero.
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
        index->size_ = static_cast<std::size_t>(status.st_size);
        void *map = ::mmap(nullptr, index->size_, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED)
            index->map_ = static_cast<const unsigned char *>(map);
    }
    ::close(fd);
    // On failure the index is destroyed here, and its destructor unmaps whatever was mapped. The
    // descriptor is closed by now; a mapping outlives it.
    if (!index->map_ || !index->Read(*words))
        return nullptr;
    index->words_ = std::move(words);
    return index;
}

TLemmaIndex::~TLemmaIndex()
{
    if (map_)
        ::munmap(const_cast<unsigned char *>(map_), size_);
}

bool TLemmaIndex::Read(const TWordsFile &words)
{
    // The size comes first: without it the footer's offset below could wrap under zero.
    if (size_ < HeadBytes + FooterBytes || std::memcmp(map_, HeadMagic, sizeof HeadMagic) != 0)
        return false;
    TFooter footer{};
    std::memcpy(&footer, map_ + size_ - FooterBytes, FooterBytes);
    const std::uint64_t end = size_ - FooterBytes;
    if (std::memcmp(footer.magic, FootMagic, sizeof FootMagic) != 0 ||
        footer.lastId != static_cast<std::uint64_t>(words.LastId()) || footer.lemmaCount != words.Lemmas() ||
        footer.entryCount != words.Entries() || footer.totalWords != words.TotalWords())
        return false;
    // Whether count items of each bytes lie at an aligned offset, not before from and not past the
    // footer. Dividing the room left, rather than multiplying count, avoids overflow. Passing the
    // end of the part before as from keeps the parts in order and apart.
    const auto within = [&](std::uint64_t at, std::uint64_t count, std::uint64_t each, std::uint64_t from) {
        return at >= from && at % each == 0 && at <= end && count <= (end - at) / each;
    };
    const std::uint64_t lemmas = footer.lemmaCount;
    const std::uint64_t entries = footer.entryCount;
    if (footer.streamEnd < HeadBytes || !within(footer.postingStartsAt, lemmas + 1, 8, footer.streamEnd) ||
        !within(footer.documentsAt, lemmas, 8, footer.postingStartsAt + (lemmas + 1) * 8) ||
        !within(footer.entryStartsAt, lemmas + 1, 4, footer.documentsAt + lemmas * 8) ||
        !within(footer.entryIdsAt, entries, 4, footer.entryStartsAt + (lemmas + 1) * 4) ||
        !within(footer.entryPlacesAt, entries, 8, footer.entryIdsAt + entries * 4))
        return false;
    postingStarts_ = reinterpret_cast<const std::uint64_t *>(map_ + footer.postingStartsAt);
    documents_ = reinterpret_cast<const std::uint64_t *>(map_ + footer.documentsAt);
    entryStarts_ = reinterpret_cast<const std::uint32_t *>(map_ + footer.entryStartsAt);
    entryIds_ = reinterpret_cast<const std::uint32_t *>(map_ + footer.entryIdsAt);
    entryPlaces_ = reinterpret_cast<const std::uint64_t *>(map_ + footer.entryPlacesAt);
    // With the ends fixed here and the starts found not to fall below, each lemma's slice stays
    // inside the lists and the entries. The bytes within the lists are not looked at here;
    // TPostings checks them as it reads.
    if (postingStarts_[0] != HeadBytes || postingStarts_[lemmas] != footer.streamEnd || entryStarts_[0] != 0 ||
        entryStarts_[lemmas] != entries)
        return false;
    bits_.resize(lemmas);
    for (std::uint64_t l = 0; l < lemmas; ++l) {
        if (postingStarts_[l] > postingStarts_[l + 1] || entryStarts_[l] > entryStarts_[l + 1])
            return false;
        bits_[l] = BitsFor(entryStarts_[l + 1] - entryStarts_[l]);
    }
    // Each lemma's entries are its own.
    for (std::uint64_t l = 0; l < lemmas; ++l)
        for (std::uint32_t i = entryStarts_[l]; i < entryStarts_[l + 1]; ++i)
            if (entryIds_[i] >= entries || words.LemmaOf(entryIds_[i]) != l)
                return false;
    lemmas_ = static_cast<std::uint32_t>(lemmas);
    lastId_ = words.LastId();
    return true;
}

std::uint64_t TLemmaIndex::Places(std::uint32_t lemma) const
{
    std::uint64_t places = 0;
    // A lemma number past the last has no entries, so its sum is 0.
    for (std::uint32_t i = 0; i < EntryCount(lemma); ++i)
        places += EntryPlaces(lemma, i);
    return places;
}

TLemmaIndex::TPostings TLemmaIndex::Postings(std::uint32_t lemma) const
{
    // The cursor points into this index's mapping, so the index must outlive it. For a lemma
    // number past the last both ends stay null, and Next() returns false without being broken.
    TPostings postings;
    postings.index_ = this;
    postings.lemma_ = lemma;
    if (lemma < lemmas_) {
        postings.at_ = map_ + postingStarts_[lemma];
        postings.end_ = map_ + postingStarts_[lemma + 1];
    }
    return postings;
}

bool TLemmaIndex::TPostings::Next()
{
    if (broken_ || at_ == end_)
        return false;
    std::uint64_t head = 0;
    std::uint64_t count = 1;
    std::uint64_t bytes = 0;
    bool read = ReadVarint(at_, end_, head) && (head >> 1) <= static_cast<std::uint64_t>(index_->lastId_ - id_ - 1);
    if (read && (head & 1)) {
        // One place: its bytes end where its number does.
        const unsigned char *place = at_;
        std::uint64_t code = 0;
        read = ReadVarint(place, end_, code);
        bytes = static_cast<std::uint64_t>(place - at_);
    } else if (read) {
        // A place takes at least one byte, so there cannot be more places than bytes; and a single
        // place has the short form, so a count of 1 here is refused.
        read = ReadVarint(at_, end_, count) && ReadVarint(at_, end_, bytes) &&
               bytes <= static_cast<std::uint64_t>(end_ - at_) && count <= bytes && count > 1;
    }
    if (!read) {
        broken_ = true;
        return false;
    }
    // Undoes the writer's step: after document 4, a head of 9 gives 4 + (9 >> 1) + 1 = 9.
    id_ += static_cast<long long>(head >> 1) + 1;
    count_ = static_cast<std::uint32_t>(count);
    places_ = at_;
    placesEnd_ = at_ + bytes;
    // Already past the places, so Places() may be skipped, or called more than once for the same
    // document.
    at_ = placesEnd_;
    return true;
}

bool TLemmaIndex::TPostings::Places(std::vector<std::uint32_t> &positions, std::vector<std::uint32_t> &forms)
{
    positions.clear();
    forms.clear();
    const std::uint8_t bits = index_->bits_[lemma_];
    const std::uint32_t count = index_->EntryCount(lemma_);
    const std::uint64_t mask = (1ULL << bits) - 1;
    const unsigned char *at = places_;
    std::uint64_t position = 0;
    positions.reserve(count_);
    forms.reserve(count_);
    for (std::uint32_t i = 0; i < count_; ++i) {
        // Most places are a byte: the step to the next is short.
        std::uint64_t code = 0;
        if (at < placesEnd_ && *at < 0x80) {
            code = *at++;
        } else if (!ReadVarint(at, placesEnd_, code)) {
            broken_ = true;
            return false;
        }
        // The code 47 with 2 form bits gives form 23 & 3 = 3 and step 47 >> 3 = 5. Three forms
        // also take 2 bits, so the value 3 can be read but names none of them; the check below
        // refuses it.
        const std::uint64_t local = (code >> 1) & mask;
        const std::uint64_t step = code >> (bits + 1);
        position += step;
        // Positions rise, and fit beside the whitespace's bit.
        if (local >= count || position >= (1ULL << 31) || (i > 0 && step == 0)) {
            broken_ = true;
            return false;
        }
        positions.push_back(static_cast<std::uint32_t>(position << 1 | (code & 1)));
        forms.push_back(static_cast<std::uint32_t>(local));
    }
    // The places must use up exactly the bytes stated for them.
    if (at != placesEnd_) {
        broken_ = true;
        return false;
    }
    return true;
}

bool TLemmaIndex::TPostings::Places(std::vector<TLemmaPlace> &places)
{
    places.clear();
    if (!Places(positions_, forms_))
        return false;
    // Unpacks the position and whitespace bit, and turns the form's number within the lemma into
    // the words file's entry number.
    for (std::size_t i = 0; i < positions_.size(); ++i)
        places.push_back(TLemmaPlace{positions_[i] >> 1, index_->Entry(lemma_, forms_[i]), (positions_[i] & 1) != 0});
    return true;
}

std::shared_ptr<const TLemmaIndex> TLemmaShelf::Get(const std::string &folder, long long lastId)
{
    // The words come first, as an index counts only together with the words it was made from.
    const std::shared_ptr<const TWordsFile> words = words_.Get(folder, lastId);
    if (!words)
        return nullptr;
    const std::string path = LemmaIndexPath(folder);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return nullptr;
    const long long mtimeNs = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    const std::lock_guard<std::mutex> one(lock_);
    TKept &kept = kept_[path];
    // A replaced file shows by its inode or its time of change. The words are compared by address,
    // so words opened anew also make the index open anew. A failed opening is kept as null and
    // tried again at the next call.
    if (!kept.index || &kept.index->Words() != words.get() || kept.inode != status.st_ino || kept.mtimeNs != mtimeNs) {
        // Callers that still hold the old index keep it alive through their shared pointer.
        kept = TKept{status.st_ino, mtimeNs, TLemmaIndex::Open(path, words)};
        // Shards no longer in use go with their files.
        for (auto it = kept_.begin(); it != kept_.end();)
            it = ::access(it->first.c_str(), F_OK) != 0 ? kept_.erase(it) : std::next(it);
    }
    // Looked up again because the loop above may have erased this very entry, if the file went
    // away meanwhile; kept would then refer to nothing.
    const auto it = kept_.find(path);
    return it == kept_.end() ? nullptr : it->second.index;
}
