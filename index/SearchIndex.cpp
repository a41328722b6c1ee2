#include "index/SearchIndex.h"

#include <groonga.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace {

// The schema. Documents are keyed by file (and line), so a file's
// documents are found by key prefix; the text index holds bigrams of the
// normalised text with their positions, for phrase matches.
constexpr const char *Schema[] = {
    "table_create Files TABLE_HASH_KEY ShortText",
    "column_create Files mtime COLUMN_SCALAR Int64",
    "column_create Files size COLUMN_SCALAR Int64",
    "table_create Documents TABLE_PAT_KEY ShortText",
    "column_create Documents title COLUMN_SCALAR ShortText",
    "column_create Documents text COLUMN_SCALAR LongText",
    "table_create Terms TABLE_PAT_KEY ShortText --default_tokenizer TokenBigram --normalizer NormalizerNFKC150",
    "table_create Characters TABLE_HASH_KEY ShortText",
    "column_create Characters documents COLUMN_SCALAR Int64",
};
constexpr const char *CreateTextIndex = "column_create Terms text COLUMN_INDEX|WITH_POSITION Documents text";
constexpr const char *RemoveTextIndex = "column_remove Terms text";

// Longest title kept, in bytes (a short text column holds at most 4 KB).
constexpr std::size_t MaxTitle = 1000;

// A one-character keyword's first matches are looked for by reading the
// documents in order when about this many are enough to find them; further
// on, the text index lists them.
constexpr long long MaxDocumentsRead = 200;

// The longest run of kana and kanji counted by walking its bigrams'
// posting lists side by side; a longer one goes through a search.
constexpr unsigned int MaxPhraseCharacters = 32;

void InitGroonga()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (grn_init() != GRN_SUCCESS)
            throw std::runtime_error("the search engine could not start");
        // Its global state goes at exit, after every index is closed.
        std::atexit([] { grn_fin(); });
    });
}

// A Groonga value buffer for as long as it lives.
class TBuffer {
public:
    TBuffer(grn_ctx *ctx, bool text) : ctx_(ctx)
    {
        if (text)
            GRN_TEXT_INIT(&obj_, 0);
        else
            GRN_INT64_INIT(&obj_, 0);
    }
    ~TBuffer() { GRN_OBJ_FIN(ctx_, &obj_); }
    TBuffer(const TBuffer &) = delete;
    TBuffer &operator=(const TBuffer &) = delete;
    grn_obj *operator&() { return &obj_; }
    std::string Text() const { return std::string(GRN_TEXT_VALUE(&obj_), GRN_TEXT_LEN(&obj_)); }

private:
    grn_ctx *ctx_;
    grn_obj obj_;
};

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
// normalises to it) gets a space after it: otherwise the index takes its
// last run of letters, digits or symbols as the start of a longer word
// ("tool" would count "tools").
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
    return ascii ? term + ' ' : term;
}

// The next code point of valid UTF-8 (text the normaliser wrote).
char32_t NextCodePoint(const char *&at)
{
    std::int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT_UNSAFE(at, offset, c);
    at += offset;
    return static_cast<char32_t>(c);
}

std::string Utf8(char32_t c)
{
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    return std::string(bytes, static_cast<std::size_t>(length));
}

} // namespace

struct TSearchIndex::TImpl {
    grn_ctx ctx{};
    grn_obj *db = nullptr;
    grn_obj *files = nullptr;
    grn_obj *fileMtime = nullptr;
    grn_obj *fileSize = nullptr;
    grn_obj *documents = nullptr;
    grn_obj *title = nullptr;
    grn_obj *text = nullptr;
    grn_obj *terms = nullptr;
    grn_obj *textIndex = nullptr; // none while a shard loads

    // How many documents hold each character of the normalised text: the
    // count of a one-character keyword. In the text index it is the union
    // of every bigram that starts with the character, thousands of posting
    // lists for the commonest ones. An index made before these counts were
    // kept has no table for them and counts through the text index.
    grn_obj *characters = nullptr;
    grn_obj *characterDocuments = nullptr;
    std::unordered_map<char32_t, long long> characterCounts;
    bool countsChanged = false;
    std::vector<std::uint32_t> seenIn; // per code point, the last document stamp that counted it
    std::uint32_t stamp = 0;

    TImpl() { grn_ctx_init(&ctx, 0); }
    ~TImpl()
    {
        if (db)
            grn_obj_close(&ctx, db);
        grn_ctx_fin(&ctx);
    }
    TImpl(const TImpl &) = delete;
    TImpl &operator=(const TImpl &) = delete;

    void Check(const char *what)
    {
        if (ctx.rc != GRN_SUCCESS)
            throw std::runtime_error(std::string(what) + ": " + ctx.errbuf);
    }

    void Command(const char *command)
    {
        grn_ctx_send(&ctx, command, static_cast<unsigned int>(std::char_traits<char>::length(command)), 0);
        char *reply = nullptr;
        unsigned int length = 0;
        int flags = 0;
        grn_ctx_recv(&ctx, &reply, &length, &flags);
        Check(command);
    }

    grn_obj *Get(const char *name)
    {
        grn_obj *object = grn_ctx_get(&ctx, name, -1);
        if (!object)
            throw std::runtime_error(std::string("the index has no ") + name);
        return object;
    }

    void Bind()
    {
        files = Get("Files");
        fileMtime = Get("Files.mtime");
        fileSize = Get("Files.size");
        documents = Get("Documents");
        title = Get("Documents.title");
        text = Get("Documents.text");
        terms = Get("Terms");
        textIndex = grn_ctx_get(&ctx, "Terms.text", -1);
        characters = grn_ctx_get(&ctx, "Characters", -1);
        characterDocuments = grn_ctx_get(&ctx, "Characters.documents", -1);
        if (!characters || !characterDocuments)
            characters = characterDocuments = nullptr;
        else
            LoadCharacterCounts();
    }

    // Text as the index normalises it, to be released with grn_obj_unlink.
    grn_obj *Normalized(const std::string &value, int flags, const char *&normalized, unsigned int &bytes,
                        unsigned int &characters)
    {
        grn_obj *string = grn_string_open(&ctx, value.data(), static_cast<unsigned int>(value.size()), terms, flags);
        if (!string)
            throw std::runtime_error(std::string("normalising a text: ") + ctx.errbuf);
        grn_string_get_normalized(&ctx, string, &normalized, &bytes, &characters);
        return string;
    }

    // Counts the document's characters in (delta 1) or out (delta -1).
    void CountCharacters(const std::string &value, long long delta)
    {
        if (!characters)
            return;
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(value, 0, normalized, bytes, count);
        if (seenIn.empty())
            seenIn.assign(0x110000, 0);
        if (++stamp == 0) {
            std::fill(seenIn.begin(), seenIn.end(), 0);
            stamp = 1;
        }
        for (const char *at = normalized, *end = normalized + bytes; at < end;) {
            const char32_t c = NextCodePoint(at);
            if (c < seenIn.size() && seenIn[c] != stamp) {
                seenIn[c] = stamp;
                characterCounts[c] += delta;
            }
        }
        grn_obj_unlink(&ctx, string);
        countsChanged = true;
    }

    void LoadCharacterCounts()
    {
        grn_table_cursor *cursor = grn_table_cursor_open(&ctx, characters, nullptr, 0, nullptr, 0, 0, -1, 0);
        if (!cursor)
            return;
        for (grn_id id; (id = grn_table_cursor_next(&ctx, cursor)) != GRN_ID_NIL;) {
            void *key = nullptr;
            const int size = grn_table_cursor_get_key(&ctx, cursor, &key);
            if (size <= 0)
                continue;
            const char *at = static_cast<const char *>(key);
            const char32_t c = NextCodePoint(at);
            TBuffer value(&ctx, false);
            grn_obj_get_value(&ctx, characterDocuments, id, &value);
            characterCounts[c] = GRN_INT64_VALUE(&value);
        }
        grn_table_cursor_close(&ctx, cursor);
    }

    void StoreCharacterCounts()
    {
        if (!characters || !countsChanged)
            return;
        for (const auto &[c, count] : characterCounts) {
            const std::string key = Utf8(c);
            const grn_id id =
                grn_table_add(&ctx, characters, key.data(), static_cast<unsigned int>(key.size()), nullptr);
            Check("storing character counts");
            SetInt(characterDocuments, id, count);
        }
        countsChanged = false;
    }

    // A term the text index holds as one token, or one character that
    // starts tokens: one or two characters of kana or kanji (the index
    // splits them into bigrams, so every document holding one such
    // character holds a bigram that starts with it, and two are one
    // bigram), or a run of ASCII letters or of digits (a word of its own).
    enum class TTokenKind { Character, Bigram, Word, Phrase };
    struct TToken {
        std::string form; // normalised
        TTokenKind kind;
    };
    std::optional<TToken> SingleToken(const std::string &term)
    {
        const char *normalized = nullptr;
        unsigned int bytes = 0;
        unsigned int count = 0;
        grn_obj *string = Normalized(term, GRN_STRING_WITH_TYPES, normalized, bytes, count);
        std::optional<TToken> found;
        const std::string_view form(normalized, bytes);
        const auto all = [&form](bool (*test)(char)) { return std::all_of(form.begin(), form.end(), test); };
        if (count >= 1 && count <= MaxPhraseCharacters) {
            const unsigned char *types = grn_string_get_types(&ctx, string);
            const bool bigrams = std::all_of(types, types + count, [](unsigned char type) {
                type = GRN_CHAR_TYPE(type);
                return type == GRN_CHAR_HIRAGANA || type == GRN_CHAR_KATAKANA || type == GRN_CHAR_KANJI;
            });
            if (bigrams)
                found = TToken{std::string(form), count == 1   ? TTokenKind::Character
                                                  : count == 2 ? TTokenKind::Bigram
                                                               : TTokenKind::Phrase};
        }
        if (!found && count > 0 && bytes < GRN_TABLE_MAX_KEY_SIZE &&
            (all([](char c) { return c >= 'a' && c <= 'z'; }) || all([](char c) { return c >= '0' && c <= '9'; })))
            found = TToken{std::string(form), TTokenKind::Word};
        grn_obj_unlink(&ctx, string);
        return found;
    }

    // The documents holding a run of kana and kanji: its bigrams at
    // consecutive positions. The posting lists are walked side by side in
    // document order, and only documents holding every bigram have their
    // positions compared.
    long long PhraseDocuments(const std::string &phrase, long long start, std::size_t limit, std::vector<grn_id> &ids)
    {
        std::vector<std::string> bigrams;
        for (const char *at = phrase.data(), *end = at + phrase.size(); at < end;) {
            const char *first = at;
            NextCodePoint(at);
            if (at >= end)
                break;
            const char *second = at;
            NextCodePoint(second);
            bigrams.emplace_back(first, static_cast<std::size_t>(second - first));
        }
        auto *ii = reinterpret_cast<grn_ii *>(textIndex);
        const int elements = static_cast<int>(grn_ii_get_n_elements(&ctx, ii));
        std::vector<grn_ii_cursor *> cursors;
        const auto close = [&] {
            for (grn_ii_cursor *cursor : cursors)
                grn_ii_cursor_close(&ctx, cursor);
        };
        for (const std::string &bigram : bigrams) {
            const grn_id term = grn_table_get(&ctx, terms, bigram.data(), static_cast<unsigned int>(bigram.size()));
            grn_ii_cursor *cursor =
                term == GRN_ID_NIL ? nullptr : grn_ii_cursor_open(&ctx, ii, term, GRN_ID_NIL, GRN_ID_MAX, elements, 0);
            if (!cursor) {
                close();
                return 0; // a bigram no document holds
            }
            cursors.push_back(cursor);
        }
        const std::size_t k = cursors.size();
        std::vector<grn_id> at(k, GRN_ID_NIL);
        const auto next = [&](std::size_t i) {
            const grn_posting *posting = grn_ii_cursor_next(&ctx, cursors[i]);
            at[i] = posting ? posting->rid : GRN_ID_NIL;
            return posting != nullptr;
        };
        std::vector<std::vector<std::uint32_t>> positions(k);
        long long count = 0;
        bool more = true;
        for (std::size_t i = 0; i < k && more; ++i)
            more = next(i);
        while (more) {
            const grn_id target = *std::max_element(at.begin(), at.end());
            bool aligned = true;
            for (std::size_t i = 0; i < k && more; ++i) {
                while (more && at[i] < target)
                    more = next(i);
                aligned = aligned && more && at[i] == target;
            }
            if (!more)
                break;
            if (!aligned)
                continue;
            for (std::size_t i = 0; i < k; ++i) {
                positions[i].clear();
                while (const grn_posting *posting = grn_ii_cursor_next_pos(&ctx, cursors[i]))
                    positions[i].push_back(posting->pos);
            }
            // Positions come in order: a start p of the first bigram
            // matches when bigram i is at p + i.
            const bool holds = std::any_of(positions[0].begin(), positions[0].end(), [&](std::uint32_t p) {
                for (std::size_t i = 1; i < k; ++i)
                    if (!std::binary_search(positions[i].begin(), positions[i].end(), p + i))
                        return false;
                return true;
            });
            if (holds) {
                if (count >= start && ids.size() < limit)
                    ids.push_back(target);
                ++count;
            }
            for (std::size_t i = 0; i < k && more; ++i)
                more = next(i);
        }
        close();
        return count;
    }

    // The documents holding one token are its posting list: counted, and
    // the first listed, without the result set a search builds.
    long long TokenDocuments(const std::string &token, long long start, std::size_t limit, std::vector<grn_id> &ids)
    {
        const grn_id term = grn_table_get(&ctx, terms, token.data(), static_cast<unsigned int>(token.size()));
        if (term == GRN_ID_NIL)
            return 0;
        auto *ii = reinterpret_cast<grn_ii *>(textIndex);
        grn_ii_cursor *cursor = grn_ii_cursor_open(&ctx, ii, term, GRN_ID_NIL, GRN_ID_MAX,
                                                   static_cast<int>(grn_ii_get_n_elements(&ctx, ii)), 0);
        if (!cursor)
            return 0;
        long long count = 0;
        grn_id last = GRN_ID_NIL;
        while (const grn_posting *posting = grn_ii_cursor_next(&ctx, cursor)) {
            if (posting->rid == last)
                continue; // another section of the same document
            last = posting->rid;
            if (count >= start && ids.size() < limit)
                ids.push_back(posting->rid);
            ++count;
        }
        grn_ii_cursor_close(&ctx, cursor);
        return count;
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

    std::string Value(grn_obj *column, grn_id id)
    {
        TBuffer value(&ctx, true);
        grn_obj_get_value(&ctx, column, id, &value);
        return value.Text();
    }

    void SetText(grn_obj *column, grn_id id, const std::string &value)
    {
        TBuffer buffer(&ctx, true);
        GRN_TEXT_SET(&ctx, &buffer, value.data(), value.size());
        grn_obj_set_value(&ctx, column, id, &buffer, GRN_OBJ_SET);
        Check("storing a document");
    }

    void SetInt(grn_obj *column, grn_id id, std::int64_t value)
    {
        TBuffer buffer(&ctx, false);
        GRN_INT64_SET(&ctx, &buffer, value);
        grn_obj_set_value(&ctx, column, id, &buffer, GRN_OBJ_SET);
        Check("storing a file");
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
        for (const std::string &k : keys) {
            if (characters) {
                const grn_id id = grn_table_get(&ctx, documents, k.data(), static_cast<unsigned int>(k.size()));
                if (id != GRN_ID_NIL)
                    CountCharacters(Value(text, id), -1);
            }
            grn_table_delete(&ctx, documents, k.data(), static_cast<unsigned int>(k.size()));
        }
        Check("removing documents");
    }

    std::string Key(grn_id id)
    {
        char key[GRN_TABLE_MAX_KEY_SIZE];
        const int size = grn_table_get_key(&ctx, documents, id, key, sizeof key);
        return std::string(key, static_cast<std::size_t>(std::max(size, 0)));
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
    InitGroonga();
    auto impl = std::make_unique<TImpl>();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/db";
    if (std::filesystem::exists(path, error)) {
        impl->db = grn_db_open(&impl->ctx, path.c_str());
        impl->Check("opening the index");
    } else {
        impl->db = grn_db_create(&impl->ctx, path.c_str(), nullptr);
        impl->Check("creating the index");
        for (const char *command : Schema)
            impl->Command(command);
        impl->Command(CreateTextIndex);
    }
    if (!impl->db)
        throw std::runtime_error("the index at " + folder + " cannot be opened");
    impl->Bind();
    return std::unique_ptr<TSearchIndex>(new TSearchIndex(std::move(impl)));
}

long long TSearchIndex::DocumentCount()
{
    return grn_table_size(&impl_->ctx, impl_->documents);
}

TSearchResult TSearchIndex::Search(const std::string &keyword, long long start, std::size_t limit)
{
    grn_ctx *ctx = &impl_->ctx;
    const std::vector<std::string> terms = KeywordTerms(keyword);
    TSearchResult result;
    result.documents = DocumentCount();
    result.start = std::max(0LL, start);
    const auto listed = [&](const std::vector<grn_id> &ids) {
        for (const grn_id id : ids)
            result.first.push_back(impl_->Found(id, terms));
        return result;
    };

    // One token of the text index: one character of kana or kanji, counted
    // as the index was loaded, its first matches read from the documents
    // when it is common enough for a few of them to hold them; two of them,
    // or a word, counted from the token's posting list.
    const std::optional<TSearchIndex::TImpl::TToken> token =
        terms.size() == 1 ? impl_->SingleToken(terms[0]) : std::nullopt;
    using TKind = TSearchIndex::TImpl::TTokenKind;
    std::optional<char32_t> one;
    if (token && token->kind == TKind::Character && impl_->characters) {
        const char *at = token->form.data();
        one = NextCodePoint(at);
    }
    if (one) {
        const auto known = impl_->characterCounts.find(*one);
        result.count = known == impl_->characterCounts.end() ? 0 : known->second;
        if (result.start >= result.count || limit == 0)
            return result;
        const long long wanted = result.start + static_cast<long long>(limit);
        if (wanted * result.documents / result.count <= MaxDocumentsRead)
            return listed(impl_->DocumentsHolding(*one, result.start, limit));
    } else if (token && token->kind == TKind::Phrase && impl_->textIndex) {
        std::vector<grn_id> ids;
        result.count = impl_->PhraseDocuments(token->form, result.start, limit, ids);
        return listed(ids);
    } else if (token && token->kind != TKind::Character && impl_->textIndex) {
        std::vector<grn_id> ids;
        result.count = impl_->TokenDocuments(token->form, result.start, limit, ids);
        return listed(ids);
    }

    grn_obj *hits = nullptr;
    grn_obj *records = impl_->documents;
    if (!terms.empty()) {
        grn_obj *expr = nullptr;
        grn_obj *record = nullptr;
        GRN_EXPR_CREATE_FOR_QUERY(ctx, impl_->documents, expr, record);
        if (!expr)
            throw std::runtime_error("the search could not be prepared");
        // text @ "term" && text @ "term" ...: each term a phrase of its own,
        // handed over as a value, never parsed as query syntax.
        for (std::size_t i = 0; i < terms.size(); ++i) {
            const std::string form = SearchForm(terms[i]);
            grn_expr_append_obj(ctx, expr, impl_->text, GRN_OP_GET_VALUE, 1);
            grn_expr_append_const_str(ctx, expr, form.data(), static_cast<unsigned int>(form.size()), GRN_OP_PUSH, 1);
            grn_expr_append_op(ctx, expr, GRN_OP_MATCH, 2);
            if (i > 0)
                grn_expr_append_op(ctx, expr, GRN_OP_AND, 2);
        }
        hits = grn_table_select(ctx, impl_->documents, expr, nullptr, GRN_OP_OR);
        grn_obj_unlink(ctx, expr);
        if (!hits) {
            // A term that normalises to nothing matches no document.
            ctx->rc = GRN_SUCCESS;
            return result;
        }
        records = hits;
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

std::optional<TDocumentView> TSearchIndex::Document(long long id, const std::string &keyword)
{
    if (id <= 0 || id > GRN_ID_MAX ||
        grn_table_at(&impl_->ctx, impl_->documents, static_cast<grn_id>(id)) == GRN_ID_NIL)
        return std::nullopt;
    const auto record = static_cast<grn_id>(id);
    TDocumentView view;
    view.id = id;
    view.title = impl_->Value(impl_->title, record);
    view.source = impl_->Key(record);
    const std::string text = impl_->Value(impl_->text, record);
    view.partly = text.size() > ViewBytes;
    view.concordance = FindConcordance(Truncated(text, ViewBytes), KeywordTerms(keyword), ViewLines);
    return view;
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
    const std::string key = Truncated(document.key, GRN_TABLE_MAX_KEY_SIZE - 1);
    int added = 0;
    const grn_id id = grn_table_add(ctx, impl_->documents, key.data(), static_cast<unsigned int>(key.size()), &added);
    impl_->Check("adding a document");
    if (!added) // a second document under the same key takes the first's place
        impl_->CountCharacters(impl_->Value(impl_->text, id), -1);
    impl_->CountCharacters(document.text, 1);
    impl_->SetText(impl_->title, id, Truncated(document.title, MaxTitle));
    impl_->SetText(impl_->text, id, document.text);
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

void TSearchIndex::DropTextIndex()
{
    impl_->Command(RemoveTextIndex);
    impl_->textIndex = nullptr;
}

void TSearchIndex::BuildTextIndex()
{
    impl_->Command(CreateTextIndex);
    impl_->textIndex = impl_->Get("Terms.text");
}

void TSearchIndex::Flush()
{
    impl_->StoreCharacterCounts();
    grn_obj_flush_recursive(&impl_->ctx, impl_->db);
    impl_->Check("writing the index");
}
