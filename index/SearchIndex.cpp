#include "index/SearchIndex.h"

#include "index/CharacterCounts.h"
#include "index/CodePoints.h"
#include "index/FirstLists.h"
#include "index/GroongaDatabase.h"
#include "index/KeywordPattern.h"
#include "index/PatternWalk.h"
#include "index/ShardFirstLists.h"
#include "text/WordCharacters.h"

#include "system/PathText.h"

#include <groonga.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace {

// Longest title kept, in bytes (a short text column holds at most 4 KB).
constexpr std::size_t MaxTitle = 1000;

// A one-character keyword's first matches are looked for by reading the
// documents in order when about this many are enough to find them; further
// on, the text index lists them.
constexpr long long MaxDocumentsRead = 200;

// A control character other than a line break.
bool Parting(char c)
{
    return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F;
}

// Cut at a character boundary of UTF-8 text.
std::string Truncated(const std::string &text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

// A term that ends in an ASCII character (or its full-width form, which
// normalises to it) or any other word character gets a space after it:
// otherwise the index takes its last run of letters, digits or symbols as
// the start of a longer word ("tool" would count "tools", "café" "cafés").
std::string SearchForm(const std::string &term)
{
    const auto last = static_cast<unsigned char>(term.back());
    bool ascii = last < 0x80;
    if (!ascii && term.size() >= 3) {
        // U+FF01..U+FF5E, the full-width forms of ASCII: EF BC 81..EF BD 9E.
        const auto a = static_cast<unsigned char>(term[term.size() - 3]);
        const auto b = static_cast<unsigned char>(term[term.size() - 2]);
        ascii = a == 0xEF && ((b == 0xBC && last >= 0x81) || (b == 0xBD && last <= 0x9E));
    }
    return ascii || WordClassBefore(term, term.size()) != TWordClass::None ? term + ' ' : term;
}

} // namespace

struct TSearchIndex::TImpl : TGroongaDatabase {

    // The places each common symbol starts a token, one list each (see
    // FirstLists.h), written as the shard's changes are: none while it
    // changes, or for an index made before them.
    std::string folder;
    std::unique_ptr<TFirstLists> firsts;
    bool changed = false;
    bool everyCharacter = false; // the text index is made as now
    TCharacterCounts counts{*this};

    TImpl() = default;
    TImpl(const TImpl &) = delete;
    TImpl &operator=(const TImpl &) = delete;

    void Bind()
    {
        everyCharacter = KeepsEveryCharacter();
        counts.Load();
    }

    std::string FirstListsPath() const { return folder + "/firsts"; }

    void OpenFirstLists()
    {
        if (textIndex && everyCharacter)
            firsts = TFirstLists::Open(FirstListsPath(), grn_table_size(&ctx, documents));
    }

    // Before the shard's first change its lists go, until the change is
    // written: a run stopped between leaves none rather than old ones.
    void Changing()
    {
        if (changed)
            return;
        changed = true;
        firsts.reset();
        std::error_code error;
        std::filesystem::remove(PathOf(FirstListsPath()), error);
    }

    // How a keyword is counted from the text index without a search: one
    // character (kana, kanji, a symbol…) from the character counts, and
    // otherwise, where the walk can answer it exactly, as the pattern of
    // tokens its plan names in this shard; nothing when a search has to
    // count it.
    std::optional<TPattern> KeywordPattern(const std::vector<std::string> &keywordTerms)
    {
        return LookUpPattern(*this, firsts.get(), everyCharacter, keywordTerms);
    }

    // Where a text (normalised) holds a term (normalised) as a count takes
    // it, from the byte from on: words whole; npos when it does not.
    static std::size_t FormAt(std::string_view text, std::string_view form, std::size_t from)
    {
        for (std::size_t at = text.find(form, from); at != std::string_view::npos; at = text.find(form, at + 1))
            if (!CutsAWord(text, at, at + form.size()))
                return at;
        return std::string_view::npos;
    }
    static bool HoldsForm(std::string_view text, std::string_view form)
    {
        return FormAt(text, form, 0) != std::string_view::npos;
    }

    // How many times a document's text holds a term (normalised), left to
    // right, each place after the one before.
    long long FormOccurrences(grn_id id, std::string_view form)
    {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(Value(text, id), 0, normalized, bytes, count);
        const std::string_view body(normalized, bytes);
        long long occurrences = 0;
        for (std::size_t at = FormAt(body, form, 0); at != std::string_view::npos;
             at = FormAt(body, form, at + form.size()))
            ++occurrences;
        grn_obj_unlink(&ctx, string);
        return occurrences;
    }

    // The documents a search finds for the terms, each a phrase of its own
    // handed over as a value, never parsed as query syntax (a term gets
    // the space after it that SearchForm gives, unless exact); nothing
    // when none does.
    grn_obj *Select(const std::vector<std::string> &terms, bool exact)
    {
        grn_obj *expr = nullptr;
        grn_obj *record = nullptr;
        GRN_EXPR_CREATE_FOR_QUERY(&ctx, documents, expr, record);
        if (!expr)
            throw std::runtime_error("the search could not be prepared");
        // text @ "term" && text @ "term" ...
        for (std::size_t i = 0; i < terms.size(); ++i) {
            const std::string form = exact ? terms[i] : SearchForm(terms[i]);
            grn_expr_append_obj(&ctx, expr, text, GRN_OP_GET_VALUE, 1);
            grn_expr_append_const_str(&ctx, expr, form.data(), static_cast<unsigned int>(form.size()), GRN_OP_PUSH, 1);
            grn_expr_append_op(&ctx, expr, GRN_OP_MATCH, 2);
            if (i > 0)
                grn_expr_append_op(&ctx, expr, GRN_OP_AND, 2);
        }
        grn_obj *hits = grn_table_select(&ctx, documents, expr, nullptr, GRN_OP_OR);
        grn_obj_unlink(&ctx, expr);
        if (!hits)
            ctx.rc = GRN_SUCCESS; // a term that normalises to nothing matches no document
        return hits;
    }

    // Whether a document holds every term, read from its text.
    bool HoldsTerms(grn_id id, const std::vector<std::string> &forms)
    {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(Value(text, id), 0, normalized, bytes, count);
        const std::string_view body(normalized, bytes);
        const bool holds =
            std::all_of(forms.begin(), forms.end(), [&](const std::string &form) { return HoldsForm(body, form); });
        grn_obj_unlink(&ctx, string);
        return holds;
    }

    std::string NormalizedTerm(const std::string &term)
    {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(term, 0, normalized, bytes, count);
        std::string form(normalized, bytes);
        grn_obj_unlink(&ctx, string);
        return form;
    }

    bool HoldsCharacter(grn_id id, char32_t c)
    {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(Value(text, id), 0, normalized, bytes, count);
        bool holds = false;
        for (const char *at = normalized, *end = normalized + bytes; at < end && !holds;)
            holds = NextCodePoint(at) == c;
        grn_obj_unlink(&ctx, string);
        return holds;
    }

    // The documents from the start'th on that hold the character, read in
    // the order of the index.
    std::vector<grn_id> DocumentsHolding(char32_t c, long long start, std::size_t limit)
    {
        std::vector<grn_id> ids;
        grn_table_cursor *cursor = grn_table_cursor_open(&ctx, documents, nullptr, 0, nullptr, 0, 0, -1,
                                                         GRN_CURSOR_BY_ID | GRN_CURSOR_ASCENDING);
        if (!cursor)
            return ids;
        long long matched = 0;
        for (grn_id id; ids.size() < limit && (id = grn_table_cursor_next(&ctx, cursor)) != GRN_ID_NIL;)
            if (HoldsCharacter(id, c) && matched++ >= start)
                ids.push_back(id);
        grn_table_cursor_close(&ctx, cursor);
        return ids;
    }

    // Every document of the file at path: key path, or path#line.
    void RemoveDocumentsOf(const std::string &path)
    {
        std::vector<std::string> keys;
        grn_table_cursor *cursor = grn_table_cursor_open(
            &ctx, documents, path.data(), static_cast<unsigned int>(path.size()), nullptr, 0, 0, -1, GRN_CURSOR_PREFIX);
        if (!cursor)
            return;
        while (grn_table_cursor_next(&ctx, cursor) != GRN_ID_NIL) {
            void *key = nullptr;
            const int size = grn_table_cursor_get_key(&ctx, cursor, &key);
            const std::string k(static_cast<const char *>(key), static_cast<std::size_t>(size));
            if (k == path || (k.size() > path.size() && k[path.size()] == '#'))
                keys.push_back(k);
        }
        grn_table_cursor_close(&ctx, cursor);
        if (!keys.empty())
            Changing();
        for (const std::string &k : keys) {
            if (characters) {
                const grn_id id = grn_table_get(&ctx, documents, k.data(), static_cast<unsigned int>(k.size()));
                if (id != GRN_ID_NIL)
                    counts.Count(Value(text, id), -1);
            }
            grn_table_delete(&ctx, documents, k.data(), static_cast<unsigned int>(k.size()));
        }
        Check("removing documents");
    }

    TFoundDocument Found(grn_id id, const std::vector<std::string> &terms)
    {
        TFoundDocument found;
        found.id = id;
        found.title = Value(title, id);
        found.source = Key(id);
        // Most documents show their terms early: the start first, and
        // further only when it shows none.
        const std::string body = Value(text, id);
        constexpr std::size_t Start = TSearchIndex::ListedBytes / 8;
        found.lines = FindConcordance(Truncated(body, Start), terms, TSearchIndex::ListedLines).lines;
        if (found.lines.empty() && body.size() > Start)
            found.lines =
                FindConcordance(Truncated(body, TSearchIndex::ListedBytes), terms, TSearchIndex::ListedLines).lines;
        return found;
    }
};

TSearchIndex::TSearchIndex(std::unique_ptr<TImpl> impl) : impl_(std::move(impl)) {}
TSearchIndex::~TSearchIndex() = default;

std::unique_ptr<TSearchIndex> TSearchIndex::Open(const std::string &folder)
{
    auto impl = std::make_unique<TImpl>();
    impl->OpenIn(folder);
    impl->Bind();
    impl->folder = folder;
    impl->OpenFirstLists();
    return std::unique_ptr<TSearchIndex>(new TSearchIndex(std::move(impl)));
}

long long TSearchIndex::DocumentCount()
{
    return grn_table_size(&impl_->ctx, impl_->documents);
}

long long TSearchIndex::Characters()
{
    return impl_->counts.Characters();
}

TSearchResult TSearchIndex::Search(const std::string &keyword, long long start, std::size_t limit)
{
    return Find(keyword, start, limit, nullptr);
}

std::vector<long long> TSearchIndex::MatchingDocuments(const std::string &keyword)
{
    std::vector<long long> ids;
    Find(keyword, 0, static_cast<std::size_t>(DocumentCount()), &ids);
    return ids;
}

TSearchResult TSearchIndex::Find(const std::string &keyword, long long start, std::size_t limit,
                                 std::vector<long long> *idsOnly)
{
    grn_ctx *ctx = &impl_->ctx;
    const std::vector<std::string> terms = KeywordTerms(keyword);
    TSearchResult result;
    result.documents = DocumentCount();
    result.start = std::max(0LL, start);
    // The matches as the results list them, or their ids alone.
    const auto listed = [&](const std::vector<grn_id> &ids) {
        for (const grn_id id : ids)
            if (idsOnly)
                idsOnly->push_back(id);
            else
                result.first.push_back(impl_->Found(id, terms));
        return result;
    };

    // One character (not an ASCII letter or digit), counted as the index
    // was loaded, its first matches read from the documents when it is
    // common enough for a few of them to hold them; any other keyword the
    // walk can answer from the tokens' posting lists.
    const std::optional<TPattern> pattern = terms.empty() ? std::nullopt : impl_->KeywordPattern(terms);
    std::optional<char32_t> one;
    if (pattern && pattern->character && impl_->characters)
        one = pattern->character;
    if (one) {
        result.count = impl_->counts.Of(*one);
        if (result.start >= result.count || limit == 0)
            return result;
        const long long wanted = result.start + static_cast<long long>(limit);
        if (wanted * result.documents / result.count <= MaxDocumentsRead)
            return listed(impl_->DocumentsHolding(*one, result.start, limit));
        if (pattern->walkable && impl_->textIndex) {
            // Its matches, from the tokens that start with it.
            std::vector<grn_id> ids;
            PatternDocuments(*impl_, *pattern, result.start, limit, ids);
            return listed(ids);
        }
    } else if (pattern && pattern->walkable && impl_->textIndex) {
        std::vector<grn_id> ids;
        result.count = PatternDocuments(*impl_, *pattern, result.start, limit, ids);
        return listed(ids);
    }
    // What else a search finds, in an index that keeps blanks, is read
    // again to be sure: it cannot tell a word from its start.
    const bool checked = !one && impl_->everyCharacter && impl_->textIndex;

    grn_obj *hits = nullptr;
    grn_obj *records = impl_->documents;
    if (!terms.empty()) {
        hits = impl_->Select(terms, checked);
        if (!hits)
            return result;
        records = hits;
    }
    if (checked && hits) {
        std::vector<std::string> forms;
        forms.reserve(terms.size());
        for (const std::string &term : terms)
            forms.push_back(impl_->NormalizedTerm(term));
        std::vector<grn_id> ids;
        grn_table_cursor *all = grn_table_cursor_open(ctx, hits, nullptr, 0, nullptr, 0, 0, -1, GRN_CURSOR_ASCENDING);
        for (grn_id id; all && (id = grn_table_cursor_next(ctx, all)) != GRN_ID_NIL;) {
            void *key = nullptr;
            grn_table_cursor_get_key(ctx, all, &key);
            if (impl_->HoldsTerms(*static_cast<grn_id *>(key), forms)) {
                if (result.count >= result.start && ids.size() < limit)
                    ids.push_back(*static_cast<grn_id *>(key));
                ++result.count;
            }
        }
        if (all)
            grn_table_cursor_close(ctx, all);
        grn_obj_unlink(ctx, hits);
        return listed(ids);
    }
    if (!one)
        result.count = grn_table_size(ctx, records);
    grn_table_cursor *cursor =
        result.start >= result.count || limit == 0
            ? nullptr
            : grn_table_cursor_open(ctx, records, nullptr, 0, nullptr, 0, static_cast<int>(result.start),
                                    static_cast<int>(limit), GRN_CURSOR_ASCENDING);
    std::vector<grn_id> ids;
    if (cursor) {
        for (grn_id id; (id = grn_table_cursor_next(ctx, cursor)) != GRN_ID_NIL;) {
            if (hits) {
                void *key = nullptr;
                grn_table_cursor_get_key(ctx, cursor, &key);
                id = *static_cast<grn_id *>(key);
            }
            ids.push_back(id);
        }
        grn_table_cursor_close(ctx, cursor);
    }
    if (hits)
        grn_obj_unlink(ctx, hits);
    return listed(ids);
}

TOccurrences TSearchIndex::Occurrences(const std::string &keyword)
{
    TOccurrences found;
    found.characters = impl_->counts.Characters();
    const std::vector<std::string> terms = KeywordTerms(keyword);
    if (terms.size() != 1)
        return found;
    // One character from its counts, where they are kept; a pattern by
    // walking it, each place after the one before; anything else by
    // reading the text of each document a search finds.
    const std::optional<TPattern> pattern = impl_->KeywordPattern(terms);
    if (pattern && pattern->character && impl_->characters) {
        found.occurrences = impl_->counts.OccurrencesOf(*pattern->character);
        found.documents = impl_->counts.Of(*pattern->character);
        return found;
    }
    if (pattern && pattern->walkable && impl_->textIndex) {
        found.documents = 0;
        found.occurrences = PatternOccurrences(*impl_, *pattern, found.documents);
        return found;
    }
    grn_ctx *ctx = &impl_->ctx;
    grn_obj *hits = impl_->Select(terms, impl_->everyCharacter && impl_->textIndex);
    found.occurrences = found.documents = 0;
    if (!hits)
        return found;
    const std::string form = impl_->NormalizedTerm(terms[0]);
    grn_table_cursor *all = grn_table_cursor_open(ctx, hits, nullptr, 0, nullptr, 0, 0, -1, GRN_CURSOR_ASCENDING);
    for (grn_id id; !form.empty() && all && (id = grn_table_cursor_next(ctx, all)) != GRN_ID_NIL;) {
        void *key = nullptr;
        grn_table_cursor_get_key(ctx, all, &key);
        const long long times = impl_->FormOccurrences(*static_cast<grn_id *>(key), form);
        found.occurrences += times;
        found.documents += times > 0 ? 1 : 0;
    }
    if (all)
        grn_table_cursor_close(ctx, all);
    grn_obj_unlink(ctx, hits);
    return found;
}

std::optional<TDocumentView> TSearchIndex::Document(long long id, const std::string &keyword)
{
    std::optional<TDocumentText> text = Text(id);
    if (!text)
        return std::nullopt;
    TDocumentView view;
    view.id = id;
    view.title = std::move(text->title);
    view.source = std::move(text->source);
    view.partly = text->text.size() > ViewBytes;
    view.concordance = FindConcordance(Truncated(text->text, ViewBytes), KeywordTerms(keyword), ViewLines);
    return view;
}

std::string TSearchIndex::Folder() const
{
    return impl_->folder;
}

void TSearchIndex::EachText(const std::function<bool(long long id, const std::string &text)> &each)
{
    grn_ctx *ctx = &impl_->ctx;
    grn_table_cursor *cursor = grn_table_cursor_open(ctx, impl_->documents, nullptr, 0, nullptr, 0, 0, -1,
                                                     GRN_CURSOR_BY_ID | GRN_CURSOR_ASCENDING);
    if (!cursor)
        return;
    for (grn_id id; (id = grn_table_cursor_next(ctx, cursor)) != GRN_ID_NIL;)
        if (!each(id, impl_->Value(impl_->text, id)))
            break;
    grn_table_cursor_close(ctx, cursor);
}

long long TSearchIndex::LastDocumentId()
{
    grn_ctx *ctx = &impl_->ctx;
    grn_table_cursor *cursor = grn_table_cursor_open(ctx, impl_->documents, nullptr, 0, nullptr, 0, 0, 1,
                                                     GRN_CURSOR_BY_ID | GRN_CURSOR_DESCENDING);
    if (!cursor)
        return 0;
    const grn_id last = grn_table_cursor_next(ctx, cursor);
    grn_table_cursor_close(ctx, cursor);
    return last;
}

std::optional<TDocumentText> TSearchIndex::Text(long long id)
{
    if (id <= 0 || id > GRN_ID_MAX ||
        grn_table_at(&impl_->ctx, impl_->documents, static_cast<grn_id>(id)) == GRN_ID_NIL)
        return std::nullopt;
    const auto record = static_cast<grn_id>(id);
    return TDocumentText{id, impl_->Value(impl_->title, record), impl_->Key(record), impl_->Value(impl_->text, record)};
}

std::vector<std::pair<std::string, TIndexedFile>> TSearchIndex::Files()
{
    std::vector<std::pair<std::string, TIndexedFile>> files;
    grn_ctx *ctx = &impl_->ctx;
    grn_table_cursor *cursor = grn_table_cursor_open(ctx, impl_->files, nullptr, 0, nullptr, 0, 0, -1, 0);
    if (!cursor)
        return files;
    for (grn_id id; (id = grn_table_cursor_next(ctx, cursor)) != GRN_ID_NIL;) {
        void *key = nullptr;
        const int size = grn_table_cursor_get_key(ctx, cursor, &key);
        TIndexedFile file;
        TBuffer value(ctx, false);
        grn_obj_get_value(ctx, impl_->fileMtime, id, &value);
        file.mtimeNs = GRN_INT64_VALUE(&value);
        GRN_BULK_REWIND(&value);
        grn_obj_get_value(ctx, impl_->fileSize, id, &value);
        file.size = GRN_INT64_VALUE(&value);
        files.emplace_back(std::string(static_cast<const char *>(key), static_cast<std::size_t>(size)), file);
    }
    grn_table_cursor_close(ctx, cursor);
    return files;
}

void TSearchIndex::AddDocument(const TDocument &document)
{
    grn_ctx *ctx = &impl_->ctx;
    impl_->Changing();
    const std::string key = Truncated(document.key, GRN_TABLE_MAX_KEY_SIZE - 1);
    int added = 0;
    const grn_id id = grn_table_add(ctx, impl_->documents, key.data(), static_cast<unsigned int>(key.size()), &added);
    impl_->Check("adding a document");
    if (!added) // a second document under the same key takes the first's place
        impl_->counts.Count(impl_->Value(impl_->text, id), -1);
    impl_->SetText(impl_->title, id, Truncated(document.title, MaxTitle));
    // The normaliser drops other control characters, tabs among them,
    // which would join what they part: they are kept as blanks. The
    // characters are counted as kept, as they are counted out.
    if (std::any_of(document.text.begin(), document.text.end(), Parting)) {
        std::string text = document.text;
        std::replace_if(text.begin(), text.end(), Parting, ' ');
        impl_->counts.Count(text, 1);
        impl_->SetText(impl_->text, id, text);
    } else {
        impl_->counts.Count(document.text, 1);
        impl_->SetText(impl_->text, id, document.text);
    }
}

void TSearchIndex::SetFile(const std::string &path, const TIndexedFile &file)
{
    grn_ctx *ctx = &impl_->ctx;
    const grn_id fileId =
        grn_table_add(ctx, impl_->files, path.data(), static_cast<unsigned int>(path.size()), nullptr);
    impl_->Check("adding a file");
    impl_->SetInt(impl_->fileMtime, fileId, file.mtimeNs);
    impl_->SetInt(impl_->fileSize, fileId, file.size);
}

void TSearchIndex::RemoveFile(const std::string &path)
{
    impl_->RemoveDocumentsOf(path);
    grn_table_delete(&impl_->ctx, impl_->files, path.data(), static_cast<unsigned int>(path.size()));
    impl_->ctx.rc = GRN_SUCCESS;
}

bool TSearchIndex::KeepsEveryCharacter() const
{
    return impl_->everyCharacter;
}

void TSearchIndex::DropTextIndex()
{
    impl_->Changing();
    impl_->TGroongaDatabase::DropTextIndex();
}

void TSearchIndex::BuildTextIndex()
{
    // A shard is built once loaded: what told its characters apart is let
    // go while several shards are built side by side.
    impl_->counts.ForgetScratch();
    impl_->Changing();
    impl_->TGroongaDatabase::BuildTextIndex();
}

void TSearchIndex::Flush()
{
    impl_->counts.Store();
    grn_obj_flush_recursive(&impl_->ctx, impl_->db);
    impl_->Check("writing the index");
    if (impl_->changed && impl_->textIndex && impl_->everyCharacter) {
        WriteShardFirstLists(*impl_, impl_->FirstListsPath());
        impl_->changed = false;
        impl_->OpenFirstLists();
    }
}
