/*
 * Writes and reads a shard's lemma index: a list of documents and places for each lemma and for
 * each pair of common lemmas found side by side, then tables, then a footer that locates them.
 * WriteLemmaIndex numbers the entries within their lemmas, counts the pairs, and builds the lists
 * part by part, with runs of documents read on several threads and joined in order.
 * TLemmaIndex::Open accepts a file only when it fits the given words; TPostings then steps through
 * a list with Next and decodes a document's places with Places. Writer and reader must agree on
 * the bit layout of the numbers.
 */
#include "words/LemmaIndex.h"

#include "words/Varint.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

constexpr char HeadMagic[8] = {'H', 'T', 'L', 'E', 'M', 'M', 'A', '3'};
constexpr char FootMagic[8] = {'H', 'T', 'L', 'E', 'M', 'M', 'A', 'E'};
// The magic and eight zero bytes; the first list starts right after, which Read checks.
constexpr std::size_t HeadBytes = 16;
// The footer: its magic, what words it was made from, and where each part
// is.
struct TFooter {
    char magic[8];
    std::uint64_t lastId;
    std::uint64_t lemmaCount;
    std::uint64_t entryCount;
    std::uint64_t totalWords;
    std::uint64_t pairCount;
    // Where the last list ends, before the padding that aligns the tables.
    std::uint64_t streamEnd;
    std::uint64_t postingStartsAt; // lemmaCount + pairCount + 1
    std::uint64_t documentsAt;     // lemmaCount + pairCount
    std::uint64_t pairKeysAt;      // pairCount
    std::uint64_t pairPlacesAt;    // pairCount
    std::uint64_t entryStartsAt;   // lemmaCount + 1, of 4 bytes
    std::uint64_t entryIdsAt;      // entryCount, of 4 bytes
    std::uint64_t entryPlacesAt;   // entryCount
};
// Every field takes eight bytes, so the struct has no padding, and it is written and read as raw
// memory. A changed field changes the file's format.
constexpr std::size_t FooterBytes = sizeof(TFooter);
// A pair's two forms share a place's number with its step (below 2^32).
constexpr unsigned MaxPairFormBits = 12;
// Above any cell, since the table has at most MaxCommonLemmas squared of them.
constexpr std::uint64_t NoPair = ~0ULL;
// At most this many lemmas of a shard are common, so that the table of
// their pairs stays small.
constexpr std::size_t MaxCommonLemmas = 1024;
constexpr std::uint32_t NotCommon = ~0U;

// The bits that name one of count forms.
std::uint8_t BitsFor(std::uint32_t count)
{
    // Counts of 0 and 1 need no bits, 2 needs one, 3 and 4 need two, 5 needs three. The shift is
    // made in 64 bits because bits can reach 32. Read works the widths out again with this
    // function, as they are not in the file.
    std::uint8_t bits = 0;
    while (count > 1 && (1ULL << bits) < count)
        ++bits;
    return bits;
}

// The runs of documents read on threads of their own: the first id of
// each, then the end. As many as threads, fewer where there are fewer
// documents.
std::vector<long long> RunStarts(long long lastId, unsigned threads)
{
    // Ten documents on four threads give 0, 2, 5, 7, 10. With no documents there is still one run,
    // from 0 to 0, so callers can count on at least one.
    const long long documents = lastId + 1;
    const long long count = std::max(1LL, std::min<long long>(std::max(1U, threads), documents));
    std::vector<long long> starts;
    for (long long run = 0; run <= count; ++run)
        starts.push_back(documents * run / count);
    return starts;
}

// Reads each run's documents, read(run, id) on a thread of its own, the
// first on the calling thread, which alone asks going() (every 4,096
// documents): false when it said to stop. Throws what a run threw.
bool ReadInRuns(const std::vector<long long> &starts, const std::function<bool()> &going,
                const std::function<void(std::size_t run, long long id)> &read)
{
    const std::size_t count = starts.size() - 1;
    std::atomic<bool> stopped{false};
    std::vector<std::exception_ptr> failed(count);
    const auto readRun = [&](std::size_t run) {
        try {
            for (long long id = starts[run]; id < starts[run + 1]; ++id) {
                // Counted from the run's own start, so each run that has documents looks at the
                // flag before its first one and then at every 4,096th.
                if ((id - starts[run]) % 4096 == 0) {
                    if (run == 0 && !going())
                        stopped = true;
                    if (stopped)
                        return;
                }
                read(run, id);
            }
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is kept for
            // the calling thread, and the flag makes the other runs stop early.
            failed[run] = std::current_exception();
            stopped = true;
        }
    };
    std::vector<std::thread> others;
    for (std::size_t run = 1; run < count; ++run)
        others.emplace_back(readRun, run);
    readRun(0);
    // All threads are joined before anything is rethrown: they use this function's locals, and
    // destroying a joinable thread ends the process. readRun catches what it throws, so run 0
    // cannot skip the joins.
    for (std::thread &other : others)
        other.join();
    for (const std::exception_ptr &failure : failed)
        if (failure)
            std::rethrow_exception(failure);
    return !stopped;
}

// What one run of documents makes of a part's lists.
struct TPiece {
    std::vector<std::string> postings;      // of each list of the part
    // The next document's step is counted from here. It starts at the document before the run, as
    // a run cannot know what earlier runs found.
    std::vector<long long> lastDocument;    // of each list: the run's last holding it
    std::vector<std::uint64_t> documents;   // of each list
    std::vector<std::uint64_t> entryPlaces; // of each entry of the part's lemmas
    // A document's places of each list, and the lists it holds.
    std::vector<std::vector<std::uint32_t>> placesOf;
    // Lets a document's end visit just the lists it holds, not all lists of the part.
    std::vector<std::uint32_t> touched;
    std::vector<TKeptWord> kept;
    std::string places;

    // Called for each part. The lists in placesOf must be empty when a document begins, as an
    // empty one is how a list's first place is noticed.
    void Start(std::uint64_t lists, std::uint32_t entries, long long before)
    {
        postings.assign(lists, {});
        lastDocument.assign(lists, before);
        documents.assign(lists, 0);
        entryPlaces.assign(entries, 0);
        placesOf.assign(lists, {});
    }
};

} // namespace

std::string LemmaIndexPath(const std::string &shardFolder)
{
    return shardFolder + "/lemmas";
}

// Returns false when going() says to stop, and throws when the numbering would not fit 32 bits or
// a run threw. Finish is reached only once everything has been written. Memory for the lists is
// bounded by budget, at the price of reading the documents again for each part.
bool WriteLemmaIndex(const TWordsFile &words, long long lastId, const std::string &path,
                     const std::function<bool()> &going, std::size_t budget, std::uint64_t commonShare,
                     unsigned threads)
{
    const std::uint32_t lemmas = words.Lemmas();
    const std::uint32_t entries = words.Entries();
    // Each lemma's entries, in the order of their ids; an entry's place
    // among its lemma's names its form in the places.
    std::vector<std::uint32_t> entryStarts(static_cast<std::size_t>(lemmas) + 1, 0);
    // Counted one slot up, so that the running sum gives starts: lemmas of 2 and 3 entries make 0,
    // 2, 3, then 0, 2, 5. The last slot ends up holding the number of entries.
    for (std::uint32_t e = 0; e < entries; ++e)
        ++entryStarts[words.LemmaOf(e) + 1];
    for (std::uint32_t l = 0; l < lemmas; ++l)
        entryStarts[l + 1] += entryStarts[l];
    std::vector<std::uint32_t> entryIds(entries);
    std::vector<std::uint32_t> localOf(entries);
    {
        // A cursor per lemma. Entries are met in rising id, so with lemma 1 starting at 2, its
        // second entry gets slot 3 and the local number 1.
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

    // The common lemmas (whose pair's forms fit a place's number beside
    // any step), the commonest MaxCommonLemmas at most, numbered in the
    // order of their ids; each pair of them a cell of a table, which holds
    // the pair's places, then its number (one more; none where it is
    // not in the documents).
    std::vector<std::uint32_t> commonNumber(lemmas, NotCommon);
    std::vector<std::uint32_t> commonLemmas;
    // A commonShare of 0 turns pairs off: the table stays empty and only the lemmas' lists are
    // written.
    if (commonShare > 0) {
        // With 1,000,000 words and a share of 1000, a lemma is common from 1000 places on. In a
        // shard with fewer words than the share the quotient is 0, so the test for a count above 0
        // keeps out lemmas that never occur.
        for (std::uint32_t l = 0; l < lemmas; ++l)
            if (words.LemmaCount(l) > 0 && words.LemmaCount(l) >= words.TotalWords() / commonShare &&
                bits[l] <= MaxPairFormBits)
                commonLemmas.push_back(l);
        if (commonLemmas.size() > MaxCommonLemmas) {
            std::nth_element(commonLemmas.begin(), commonLemmas.begin() + MaxCommonLemmas, commonLemmas.end(),
                             [&](std::uint32_t x, std::uint32_t y) {
                                 // Equal counts are settled by id, so the same words choose the
                                 // same lemmas.
                                 return words.LemmaCount(x) > words.LemmaCount(y) ||
                                        (words.LemmaCount(x) == words.LemmaCount(y) && x < y);
                             });
            commonLemmas.resize(MaxCommonLemmas);
            // Back in the order of ids, which makes the pairs' keys rise as the cells are walked.
            std::sort(commonLemmas.begin(), commonLemmas.end());
        }
        for (std::uint32_t c = 0; c < commonLemmas.size(); ++c)
            commonNumber[commonLemmas[c]] = c;
    }
    const std::size_t common = commonLemmas.size();
    // The cell of the pair that starts at word w of a document, if any.
    const auto pairAt = [&](const std::vector<TKeptWord> &kept, std::size_t w) -> std::uint64_t {
        // The last word starts no pair, nor does a word with whitespace after it, which the next
        // word's gap tells.
        if (w + 1 >= kept.size() || kept[w + 1].gap)
            return NoPair;
        const std::uint32_t first = commonNumber[words.LemmaOf(kept[w].entry)];
        const std::uint32_t second = commonNumber[words.LemmaOf(kept[w + 1].entry)];
        // The first lemma picks the row, the second the column: with 3 common lemmas, numbers 2
        // and 1 give cell 7, and 7 / 3 and 7 % 3 give them back.
        return first == NotCommon || second == NotCommon ? NoPair : std::uint64_t{first} * common + second;
    };
    const std::vector<long long> runs = RunStarts(lastId, threads);
    const std::size_t runCount = runs.size() - 1;
    std::vector<std::uint64_t> cells(common * common, 0);
    if (common > 0) {
        // A table for each run, so that threads count without locks; the tables are summed once
        // the runs have been joined.
        std::vector<std::vector<std::uint64_t>> counted(runCount, std::vector<std::uint64_t>(cells.size(), 0));
        std::vector<std::vector<TKeptWord>> kept(runCount);
        const bool whole = ReadInRuns(runs, going, [&](std::size_t run, long long id) {
            std::vector<std::uint64_t> &cellsOfRun = counted[run];
            if (words.Document(id, kept[run]))
                for (std::size_t w = 0; w + 1 < kept[run].size(); ++w)
                    if (const std::uint64_t cell = pairAt(kept[run], w); cell != NoPair)
                        ++cellsOfRun[cell];
        });
        if (!whole)
            return false;
        for (const std::vector<std::uint64_t> &cellsOfRun : counted)
            for (std::size_t cell = 0; cell < cellsOfRun.size(); ++cell)
                cells[cell] += cellsOfRun[cell];
    }
    std::vector<std::uint64_t> pairKeys;
    std::vector<std::uint64_t> pairPlaces;
    for (std::uint64_t cell = 0; cell < cells.size(); ++cell)
        if (cells[cell] > 0) {
            // The first lemma is in the high half. Walking the cells in order makes the keys rise
            // strictly, as Read demands and FindPair's binary search needs.
            pairKeys.push_back(std::uint64_t{commonLemmas[cell / common]} << 32 | commonLemmas[cell % common]);
            pairPlaces.push_back(cells[cell]);
            // The cell changes its meaning here, from the pair's count to its number plus one. A
            // cell of 0 is a pair that was never met, so the filling pass, which reads the same
            // documents, does not come to it.
            cells[cell] = pairKeys.size();
        }
    // The lists, numbered: each lemma's, then each pair's.
    const std::uint64_t lists = static_cast<std::uint64_t>(lemmas) + pairKeys.size();
    // Lists are numbered in 32 bits by the pieces here and by the reader, which refuses a file
    // beyond this bound.
    if (lists > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("the shard has more lemmas and pairs than the lemma index numbers");
    const auto listPlaces = [&](std::uint64_t list) {
        return list < lemmas ? words.LemmaCount(static_cast<std::uint32_t>(list)) : pairPlaces[list - lemmas];
    };

    TWholeFileOut out(path, "the lemma index");
    char head[HeadBytes] = {};
    std::memcpy(head, HeadMagic, sizeof HeadMagic);
    out.Write(head, sizeof head);
    // One more than the lists: a list ends where the next starts, and the extra slot ends the
    // last.
    std::vector<std::uint64_t> postingStarts(lists + 1, 0);
    std::vector<std::uint64_t> documents(lists, 0);
    std::vector<std::uint64_t> entryPlaces(entries, 0);

    // The lists a part at a time, each part as many as fit the budget (a
    // place takes two bytes or so, a document a few more), every
    // document's words read again for each: each run of documents on a
    // thread makes its piece of every list of the part, and the pieces are
    // written one after the other.
    std::vector<TPiece> pieces(runCount);
    for (std::uint64_t from = 0; from < lists;) {
        // Takes lists until the estimate reaches the budget, and always at least one, so a list
        // larger than the budget still gets written. The last list taken may go over: with a
        // budget of 1000, lists of 100 and 300 places are estimated at 316 and 916 bytes and share
        // a part.
        std::uint64_t to = from;
        for (std::uint64_t bytes = 0; to < lists && (to == from || bytes < budget); ++to)
            bytes += 3 * listPlaces(to) + 16;
        if (!going())
            return false;
        // The entries of the part's lemmas, counted in its pieces.
        const std::uint32_t firstEntry = entryStarts[std::min<std::uint64_t>(from, lemmas)];
        const std::uint32_t endEntry = entryStarts[std::min<std::uint64_t>(to, lemmas)];
        // Steps in a piece are counted from the document before its run; the joining below
        // corrects them where needed.
        for (std::size_t run = 0; run < runCount; ++run)
            pieces[run].Start(to - from, endEntry - firstEntry, runs[run] - 1);
        const bool whole = ReadInRuns(runs, going, [&](std::size_t run, long long id) {
            TPiece &piece = pieces[run];
            std::vector<TKeptWord> &kept = piece.kept;
            // A document that does not read adds nothing; the next one's step passes over its id.
            if (!words.Document(id, kept))
                return;
            if (kept.size() > std::numeric_limits<std::uint32_t>::max())
                throw std::runtime_error("a document has more words than the lemma index numbers");
            const auto add = [&](std::uint64_t list, std::size_t w) {
                // Places of lists outside this part are dropped here and gathered when their own
                // part reads the document again.
                if (list < from || list >= to)
                    return;
                std::vector<std::uint32_t> &at = piece.placesOf[list - from];
                if (at.empty())
                    piece.touched.push_back(static_cast<std::uint32_t>(list - from));
                at.push_back(static_cast<std::uint32_t>(w));
            };
            piece.touched.clear();
            for (std::size_t w = 0; w < kept.size(); ++w) {
                add(words.LemmaOf(kept[w].entry), w);
                // Pairs are looked up only when the part reaches their lists; the minus one undoes
                // the one added to the cell.
                if (to > lemmas)
                    if (const std::uint64_t cell = pairAt(kept, w); cell != NoPair)
                        add(lemmas + cells[cell] - 1, w);
            }
            for (const std::uint32_t part : piece.touched) {
                const std::uint64_t list = from + part;
                std::vector<std::uint32_t> &at = piece.placesOf[part];
                std::string &places = piece.places;
                places.clear();
                // The first place is thus a step from 0, its position itself; later ones are steps
                // from the place before.
                std::uint32_t previous = 0;
                for (const std::uint32_t w : at) {
                    const TKeptWord &word = kept[w];
                    // The form is the entry's place among its lemma's, not its id, which keeps the
                    // number short.
                    std::uint64_t form = localOf[word.entry];
                    unsigned width = bits[words.LemmaOf(word.entry)];
                    if (list < lemmas) {
                        // Indexed in the order of entryIds, not by entry id. Pairs are left out,
                        // since their words are already counted in their lemmas' lists.
                        ++piece.entryPlaces[entryStarts[list] + form - firstEntry];
                    } else {
                        // The second word's form in the low bits.
                        const std::uint32_t next = kept[w + 1].entry;
                        width += bits[words.LemmaOf(next)];
                        // With two bits for the second word, local forms 3 and 1 make 3 << 2 | 1 =
                        // 13; PairEntries takes them apart again.
                        form = form << bits[words.LemmaOf(next)] | localOf[next];
                    }
                    // From the top: step, form, whitespace bit. Position 7 after 4, form 1 of two
                    // bits and no whitespace give (3 << 2 | 1) << 1 = 26, a single byte. For a
                    // pair the step needs at most 32 bits, the forms 24 and the whitespace one, 57
                    // in all.
                    AppendVarint(places, ((static_cast<std::uint64_t>(w - previous) << width | form) << 1) |
                                             (word.gap ? 1 : 0));
                    previous = w;
                }
                // Most lemmas stand once in a document: then its one place
                // follows the document's step alone.
                std::string &posting = piece.postings[part];
                // The number of documents skipped, with a low bit that says whether there is one
                // place: document 7 after 4, held once, gives 2 << 1 | 1 = 5.
                const auto step = static_cast<std::uint64_t>(id - piece.lastDocument[part] - 1);
                AppendVarint(posting, step << 1 | (at.size() == 1 ? 1 : 0));
                // The length in bytes lets Next pass over the places without decoding them.
                if (at.size() > 1) {
                    AppendVarint(posting, at.size());
                    AppendVarint(posting, places.size());
                }
                posting += places;
                piece.lastDocument[part] = id;
                ++piece.documents[part];
                // Emptied for the next document, which tells a list's first place by this; the
                // memory is kept for reuse.
                at.clear();
            }
        });
        if (!whole)
            return false;
        for (std::uint64_t list = from; list < to; ++list) {
            // Taken before any piece is written, so a list without documents starts and ends at
            // the same byte.
            postingStarts[list] = out.Written();
            // A run's first document of the list stepped from the document
            // before the run: written on from the list's last one before.
            long long last = -1;
            for (std::size_t run = 0; run < runCount; ++run) {
                const TPiece &piece = pieces[run];
                const std::string &posting = piece.postings[list - from];
                if (posting.empty())
                    continue;
                // What the piece took as the document before its first one. For the first run it
                // is -1, as last is, so that piece is copied as it stands.
                const long long steppedFrom = runs[run] - 1;
                if (steppedFrom == last) {
                    out.Write(posting.data(), posting.size());
                } else {
                    // Only the first number is wrong, as later steps are between documents of the
                    // same run. If the run starts at 100 and first holds the list in 105, its step
                    // is 5; when the list's last document before was 90, it becomes 5 + (99 - 90)
                    // = 14, which is 105 - 90 - 1. The low bit is carried over and the rest
                    // copied.
                    const auto *at = reinterpret_cast<const unsigned char *>(posting.data());
                    const unsigned char *end = at + posting.size();
                    std::uint64_t first = 0;
                    ReadVarint(at, end, first);
                    std::string step;
                    AppendVarint(step,
                                 ((first >> 1) + static_cast<std::uint64_t>(steppedFrom - last)) << 1 | (first & 1));
                    out.Write(step.data(), step.size());
                    out.Write(at, static_cast<std::size_t>(end - at));
                }
                // A run without the list was skipped above, so last stays at the latest document
                // that does hold it.
                last = piece.lastDocument[list - from];
                documents[list] += piece.documents[list - from];
            }
        }
        for (const TPiece &piece : pieces)
            for (std::uint32_t e = firstEntry; e < endEntry; ++e)
                entryPlaces[e] += piece.entryPlaces[e - firstEntry];
        from = to;
    }
    // The end of the last list; Read requires it to equal streamEnd.
    postingStarts[lists] = out.Written();

    TFooter footer{};
    std::memcpy(footer.magic, FootMagic, sizeof FootMagic);
    footer.lastId = static_cast<std::uint64_t>(lastId);
    footer.lemmaCount = lemmas;
    footer.entryCount = entries;
    footer.totalWords = words.TotalWords();
    footer.pairCount = pairKeys.size();
    footer.streamEnd = out.Written();
    // The tables are read in place as arrays of 64-bit numbers, so Read refuses one that does not
    // start at a multiple of eight.
    out.Align();
    footer.postingStartsAt = out.Written();
    out.Write(postingStarts.data(), postingStarts.size() * sizeof(std::uint64_t));
    footer.documentsAt = out.Written();
    out.Write(documents.data(), documents.size() * sizeof(std::uint64_t));
    footer.pairKeysAt = out.Written();
    out.Write(pairKeys.data(), pairKeys.size() * sizeof(std::uint64_t));
    footer.pairPlacesAt = out.Written();
    out.Write(pairPlaces.data(), pairPlaces.size() * sizeof(std::uint64_t));
    footer.entryStartsAt = out.Written();
    out.Write(entryStarts.data(), entryStarts.size() * sizeof(std::uint32_t));
    // The table before is of four-byte numbers and may end halfway through eight bytes.
    out.Align();
    footer.entryIdsAt = out.Written();
    out.Write(entryIds.data(), entryIds.size() * sizeof(std::uint32_t));
    out.Align();
    footer.entryPlacesAt = out.Written();
    out.Write(entryPlaces.data(), entryPlaces.size() * sizeof(std::uint64_t));
    // Last in the file, so that a reader finds it by counting back from the end.
    out.Write(&footer, sizeof footer);
    out.Finish();
    return true;
}

// Gives null when there are no words, the file does not open, or Read refuses it. The words are
// kept with the index because its lemma and entry numbers mean something only together with them.
std::unique_ptr<TLemmaIndex> TLemmaIndex::Open(const std::string &path, std::shared_ptr<const TWordsFile> words)
{
    if (!words)
        return nullptr;
    std::unique_ptr<TLemmaIndex> index(new TLemmaIndex);
    if (!index->file_.Open(path))
        return nullptr;
    if (!index->Read(*words))
        return nullptr;
    index->words_ = std::move(words);
    return index;
}

TLemmaIndex::~TLemmaIndex() = default;

// Checks the footer and tables before the index is used, since later lookups go through them
// without checking again. The bytes of the lists are not decoded here; TPostings checks those as
// it goes.
bool TLemmaIndex::Read(const TWordsFile &words)
{
    if (file_.Size() < HeadBytes + FooterBytes || std::memcmp(file_.Data(), HeadMagic, sizeof HeadMagic) != 0)
        return false;
    TFooter footer{};
    // Copied out, as the footer's place in the file need not be aligned for a struct.
    std::memcpy(&footer, file_.Data() + file_.Size() - FooterBytes, FooterBytes);
    const std::uint64_t end = file_.Size() - FooterBytes;
    // An index made from other words would give numbers that point at the wrong lemmas and
    // entries. The bound on pairs keeps the number of lists within 32 bits.
    if (std::memcmp(footer.magic, FootMagic, sizeof FootMagic) != 0 ||
        footer.lastId != static_cast<std::uint64_t>(words.LastId()) || footer.lemmaCount != words.Lemmas() ||
        footer.entryCount != words.Entries() || footer.totalWords != words.TotalWords() ||
        footer.pairCount > std::numeric_limits<std::uint32_t>::max() - footer.lemmaCount)
        return false;
    // Whether a table of count items lies after from and before the footer, aligned to its item
    // size. Dividing the room left, rather than multiplying count, keeps a huge count from
    // overflowing.
    const auto within = [&](std::uint64_t at, std::uint64_t count, std::uint64_t each, std::uint64_t from) {
        return at >= from && at % each == 0 && at <= end && count <= (end - at) / each;
    };
    const std::uint64_t lemmas = footer.lemmaCount;
    const std::uint64_t pairs = footer.pairCount;
    const std::uint64_t lists = lemmas + pairs;
    const std::uint64_t entries = footer.entryCount;
    // Each table must start at or after the end of the one before. The tests run in order, so a
    // table's end is computed only once that table is known to fit.
    if (footer.streamEnd < HeadBytes || !within(footer.postingStartsAt, lists + 1, 8, footer.streamEnd) ||
        !within(footer.documentsAt, lists, 8, footer.postingStartsAt + (lists + 1) * 8) ||
        !within(footer.pairKeysAt, pairs, 8, footer.documentsAt + lists * 8) ||
        !within(footer.pairPlacesAt, pairs, 8, footer.pairKeysAt + pairs * 8) ||
        !within(footer.entryStartsAt, lemmas + 1, 4, footer.pairPlacesAt + pairs * 8) ||
        !within(footer.entryIdsAt, entries, 4, footer.entryStartsAt + (lemmas + 1) * 4) ||
        !within(footer.entryPlacesAt, entries, 8, footer.entryIdsAt + entries * 4))
        return false;
    // These point into the file's own bytes, so they are good only while file_ stays open.
    postingStarts_ = reinterpret_cast<const std::uint64_t *>(file_.Data() + footer.postingStartsAt);
    documents_ = reinterpret_cast<const std::uint64_t *>(file_.Data() + footer.documentsAt);
    pairKeys_ = reinterpret_cast<const std::uint64_t *>(file_.Data() + footer.pairKeysAt);
    pairPlaces_ = reinterpret_cast<const std::uint64_t *>(file_.Data() + footer.pairPlacesAt);
    entryStarts_ = reinterpret_cast<const std::uint32_t *>(file_.Data() + footer.entryStartsAt);
    entryIds_ = reinterpret_cast<const std::uint32_t *>(file_.Data() + footer.entryIdsAt);
    entryPlaces_ = reinterpret_cast<const std::uint64_t *>(file_.Data() + footer.entryPlacesAt);
    // With both ends fixed here and the starts shown below never to fall, all lists lie inside the
    // stream and all ranges of entries inside their table.
    if (postingStarts_[0] != HeadBytes || postingStarts_[lists] != footer.streamEnd || entryStarts_[0] != 0 ||
        entryStarts_[lemmas] != entries)
        return false;
    for (std::uint64_t list = 0; list < lists; ++list)
        if (postingStarts_[list] > postingStarts_[list + 1])
            return false;
    bits_.resize(lemmas);
    for (std::uint64_t l = 0; l < lemmas; ++l) {
        if (entryStarts_[l] > entryStarts_[l + 1])
            return false;
        bits_[l] = BitsFor(entryStarts_[l + 1] - entryStarts_[l]);
    }
    // Each lemma's entries are its own.
    for (std::uint64_t l = 0; l < lemmas; ++l)
        for (std::uint32_t i = entryStarts_[l]; i < entryStarts_[l + 1]; ++i)
            if (entryIds_[i] >= entries || words.LemmaOf(entryIds_[i]) != l)
                return false;
    // The pairs rise, and are of lemmas whose forms fit beside a step.
    paired_.assign(lemmas, false);
    for (std::uint64_t p = 0; p < pairs; ++p) {
        const std::uint64_t first = pairKeys_[p] >> 32;
        const std::uint64_t second = pairKeys_[p] & 0xFFFFFFFFULL;
        if ((p > 0 && pairKeys_[p] <= pairKeys_[p - 1]) || first >= lemmas || second >= lemmas ||
            bits_[first] > MaxPairFormBits || bits_[second] > MaxPairFormBits)
            return false;
        paired_[first] = true;
        paired_[second] = true;
    }
    lemmas_ = static_cast<std::uint32_t>(lemmas);
    pairs_ = static_cast<std::uint32_t>(pairs);
    lastId_ = words.LastId();
    return true;
}

// The lemma's places in the whole shard, summed from its entries' figures without touching its
// list.
std::uint64_t TLemmaIndex::Places(std::uint32_t lemma) const
{
    std::uint64_t places = 0;
    for (std::uint32_t i = 0; i < EntryCount(lemma); ++i)
        places += EntryPlaces(lemma, i);
    return places;
}

// The order matters: the key of (a, b) is not that of (b, a), and each is found only if those
// lemmas stood side by side in that order.
std::optional<std::uint32_t> TLemmaIndex::FindPair(std::uint32_t first, std::uint32_t second) const
{
    const std::uint64_t key = static_cast<std::uint64_t>(first) << 32 | second;
    const std::uint64_t *at = std::lower_bound(pairKeys_, pairKeys_ + pairs_, key);
    if (at == pairKeys_ + pairs_ || *at != key)
        return std::nullopt;
    return static_cast<std::uint32_t>(at - pairKeys_);
}

std::pair<std::uint32_t, std::uint32_t> TLemmaIndex::PairEntries(std::uint32_t pair, std::uint32_t form) const
{
    // The second word's form is in the low bits: with two of them, 13 gives 13 >> 2 = 3 for the
    // first word and 13 & 3 = 1 for the second.
    const std::uint8_t low = bits_[PairSecond(pair)];
    return {Entry(PairFirst(pair), form >> low), Entry(PairSecond(pair), form & ((1U << low) - 1))};
}

// Sets up a walk over a lemma's or a pair's list alike. For a pair, first is its first lemma, and
// lowBits and lowForms describe the forms of its second. A number out of range gets no bytes of a
// list.
TLemmaIndex::TPostings TLemmaIndex::ListAt(std::uint32_t list, std::uint32_t first, std::uint8_t lowBits,
                                           std::uint32_t lowForms) const
{
    TPostings postings;
    postings.index_ = this;
    postings.lemma_ = first;
    postings.lowBits_ = lowBits;
    postings.lowForms_ = lowForms;
    if (first < lemmas_ && list < lemmas_ + pairs_) {
        postings.bits_ = static_cast<std::uint8_t>(bits_[first] + lowBits);
        postings.forms_ = EntryCount(first);
        postings.at_ = file_.Data() + postingStarts_[list];
        postings.end_ = file_.Data() + postingStarts_[list + 1];
    }
    return postings;
}

TLemmaIndex::TPostings TLemmaIndex::Postings(std::uint32_t lemma) const
{
    // No low bits and one low form: the low part is then 0 for any place and passes the check in
    // Places.
    return ListAt(lemma, lemma, 0, 1);
}

TLemmaIndex::TPostings TLemmaIndex::PairPostings(std::uint32_t pair) const
{
    // lemmas_ is no lemma's number, so ListAt gives this pair no list.
    if (pair >= pairs_)
        return ListAt(0, lemmas_, 0, 1);
    return ListAt(lemmas_ + pair, PairFirst(pair), bits_[PairSecond(pair)], EntryCount(PairSecond(pair)));
}

// Moves to the list's next document and notes where its places are, leaving them undecoded, so a
// document that is passed over costs little. False means the end or a list that does not read;
// broken_ tells them apart and makes later calls fail as well.
bool TLemmaIndex::TPostings::Next()
{
    if (broken_ || at_ == end_)
        return false;
    // The step is compared with the ids left before it is used. The test of id_ against the last
    // id comes first, so the subtraction cannot go below zero.
    std::uint64_t head = 0;
    std::uint64_t count = 1;
    std::uint64_t bytes = 0;
    // No document comes after the last id.
    bool read = id_ < index_->lastId_ && ReadVarint(at_, end_, head) &&
                (head >> 1) <= static_cast<std::uint64_t>(index_->lastId_ - id_ - 1);
    if (read && (head & 1)) {
        // One place: its bytes end where its number does.
        const unsigned char *place = at_;
        // Decoded just to learn its length; Places reads the number again.
        std::uint64_t code = 0;
        read = ReadVarint(place, end_, code);
        bytes = static_cast<std::uint64_t>(place - at_);
    } else if (read) {
        // A place takes at least one byte, so a count above bytes is wrong, and this also bounds
        // what Places reserves. A count of one would have been written in the short form.
        read = ReadVarint(at_, end_, count) && ReadVarint(at_, end_, bytes) &&
               bytes <= static_cast<std::uint64_t>(end_ - at_) && count <= bytes && count > 1;
    }
    if (!read) {
        broken_ = true;
        return false;
    }
    // The writer stored the documents skipped, so one is added: from 4, a stored 2 leads to 7.
    id_ += static_cast<long long>(head >> 1) + 1;
    count_ = static_cast<std::uint32_t>(count);
    places_ = at_;
    placesEnd_ = at_ + bytes;
    at_ = placesEnd_;
    return true;
}

// Decodes the current document's places, each position shifted left by one with the whitespace bit
// below it. On false the vectors may hold the places read so far and must not be used.
bool TLemmaIndex::TPostings::Places(std::vector<std::uint32_t> &positions, std::vector<std::uint32_t> &forms)
{
    positions.clear();
    forms.clear();
    const std::uint64_t mask = (1ULL << bits_) - 1;
    const std::uint64_t lowMask = (1ULL << lowBits_) - 1;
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
        // The writer's packing undone: with two bits, 26 gives form (26 >> 1) & 3 = 1 and step 26
        // >> 3 = 3, so position 4 becomes 7 and is stored as 14.
        const std::uint64_t local = (code >> 1) & mask;
        const std::uint64_t step = code >> (bits_ + 1);
        position += step;
        // Positions rise, and fit beside the whitespace's bit.
        if ((local >> lowBits_) >= forms_ || (local & lowMask) >= lowForms_ || position >= (1ULL << 31) ||
            (i > 0 && step == 0)) {
            broken_ = true;
            return false;
        }
        positions.push_back(static_cast<std::uint32_t>(position << 1 | (code & 1)));
        forms.push_back(static_cast<std::uint32_t>(local));
    }
    // The count and the length in bytes must agree; bytes left over mean that the list does not
    // read.
    if (at != placesEnd_) {
        broken_ = true;
        return false;
    }
    return true;
}

// The same places with entry ids in place of local forms. For a pair the entry is the first
// word's, the second's form being shifted away. positions_ and found_ are members so that their
// memory is reused from one document to the next.
bool TLemmaIndex::TPostings::Places(std::vector<TLemmaPlace> &places)
{
    places.clear();
    if (!Places(positions_, found_))
        return false;
    for (std::size_t i = 0; i < positions_.size(); ++i)
        places.push_back(
            TLemmaPlace{positions_[i] >> 1, index_->Entry(lemma_, found_[i] >> lowBits_), (positions_[i] & 1) != 0});
    return true;
}

// Gives null when the shard's words are not to be had, before its index is looked at.
std::shared_ptr<const TLemmaIndex> TLemmaShelf::Get(const std::string &folder, long long lastId)
{
    const std::shared_ptr<const TWordsFile> words = words_.Get(folder, lastId);
    if (!words)
        return nullptr;
    const std::string path = LemmaIndexPath(folder);
    // A kept index is taken only if it was opened with this very words object, compared by
    // address; an index over an earlier one would number its lemmas and entries by words the
    // caller no longer uses.
    return indexes_.Get(
        path, [&](const TLemmaIndex &index) { return &index.Words() == words.get(); },
        [&] { return std::shared_ptr<const TLemmaIndex>(TLemmaIndex::Open(path, words)); });
}
