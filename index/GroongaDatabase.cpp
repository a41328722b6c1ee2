/*
 * Wraps one Groonga context and the database opened in it. OpenIn must come before any other call:
 * it opens or creates the database and looks up the tables and columns that the other methods then
 * use through the stored pointers. Errors are read from the context, which keeps the result of the
 * latest call, and become exceptions in Check and Command. For a bulk load, DropTextIndex and
 * BuildTextIndex take the text index away and make it again.
 */
#include "index/GroongaDatabase.h"

#include "system/PathText.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace {

// The schema. Documents are keyed by file (and line), so a file's
// documents are found by key prefix; the text index holds the normalised
// text's words of ASCII letters or digits, and the bigrams of everything
// else (kana, kanji, symbols, and blanks and line breaks as characters of
// their own, so "ls -l" is not "ls-l"), with their positions.
constexpr const char *Schema[] = {
    "table_create Files TABLE_HASH_KEY ShortText",
    "column_create Files mtime COLUMN_SCALAR Int64",
    "column_create Files size COLUMN_SCALAR Int64",
    "table_create Documents TABLE_PAT_KEY ShortText",
    "column_create Documents title COLUMN_SCALAR ShortText",
    "column_create Documents text COLUMN_SCALAR LongText",
    ("table_create Terms TABLE_PAT_KEY ShortText --default_tokenizer 'TokenNgram(\"n\", 2, \"remove_blank\", false, "
     "\"unify_symbol\", false)' --normalizer 'NormalizerNFKC150(\"remove_new_line\", false)'"),
    "table_create Characters TABLE_HASH_KEY ShortText",
    "column_create Characters documents COLUMN_SCALAR Int64",
    "column_create Characters occurrences COLUMN_SCALAR Int64",
};
// The text index's tokenizer as the index reports it, in every index made
// now; one made before is read again.
constexpr std::string_view TextTokenizer = R"(TokenNgram("n", 2, "remove_blank", false, "unify_symbol", false))";
// Serves both a new database and BuildTextIndex, so a rebuilt index is defined exactly like a
// first one.
constexpr const char *CreateTextIndex = "column_create Terms text COLUMN_INDEX|WITH_POSITION Documents text";
constexpr const char *RemoveTextIndex = "column_remove Terms text";

void InitGroonga()
{
    static std::once_flag once;
    // Runs once per process, however many databases are made. If starting throws, the flag stays
    // unset and the next constructor tries again.
    std::call_once(once, [] {
        if (grn_init() != GRN_SUCCESS)
            throw std::runtime_error("the search engine could not start");
        // Its global state goes at exit, after every index is closed.
        std::atexit([] { grn_fin(); });
    });
}

} // namespace

TGroongaDatabase::TGroongaDatabase()
{
    InitGroonga();
    grn_ctx_init(&ctx, 0);
}

TGroongaDatabase::~TGroongaDatabase()
{
    // The database is closed while its context still lives, since closing needs it. db is null
    // when nothing was opened.
    if (db)
        grn_obj_close(&ctx, db);
    grn_ctx_fin(&ctx);
}

void TGroongaDatabase::OpenIn(const std::string &folder)
{
    std::error_code error;
    std::filesystem::create_directories(PathOf(folder), error);
    const std::string path = folder + "/db";
    // The presence of the file "db" decides between opening and creating; CurrentGeneration and
    // GenerationShards look for the same name.
    if (std::filesystem::exists(PathOf(path), error)) {
        db = grn_db_open(&ctx, path.c_str());
        Check("opening the index");
    } else {
        db = grn_db_create(&ctx, path.c_str(), nullptr);
        Check("creating the index");
        // Order matters: a table must exist before its columns. The text index comes last, as it
        // joins Terms to Documents.text.
        for (const char *command : Schema)
            Command(command);
        Command(CreateTextIndex);
    }
    if (!db)
        throw std::runtime_error("the index at " + folder + " cannot be opened");
    files = Get("Files");
    fileMtime = Get("Files.mtime");
    fileSize = Get("Files.size");
    documents = Get("Documents");
    title = Get("Documents.title");
    text = Get("Documents.text");
    terms = Get("Terms");
    // Looked up without Get, because these may rightly be missing: the text index while a shard
    // loads, the character counts in an older index. They are then null, and users must test for
    // that.
    textIndex = grn_ctx_get(&ctx, "Terms.text", -1);
    characters = grn_ctx_get(&ctx, "Characters", -1);
    characterDocuments = grn_ctx_get(&ctx, "Characters.documents", -1);
    characterOccurrences = grn_ctx_get(&ctx, "Characters.occurrences", -1);
    // The character table and its document counts stand or fall together, so either pointer
    // vouches for the other. Occurrences alone may be null.
    if (!characters || !characterDocuments)
        characters = characterDocuments = characterOccurrences = nullptr;
}

bool TGroongaDatabase::KeepsEveryCharacter()
{
    // An exact text comparison, so a change to the tokenizer in Schema needs the same change in
    // TextTokenizer, or every new index would look outdated.
    return TokenizerString() == TextTokenizer;
}

void TGroongaDatabase::DropTextIndex()
{
    Command(RemoveTextIndex);
    // The column is gone, so the old pointer must not be used. Were the command refused, the
    // exception would leave the pointer as it was.
    textIndex = nullptr;
}

void TGroongaDatabase::BuildTextIndex()
{
    // Made over documents already stored, the index is built from all of them in one pass, which
    // is cheaper than updating it for each document added.
    Command(CreateTextIndex);
    textIndex = Get("Terms.text");
}

void TGroongaDatabase::Check(const char *what)
{
    // Must follow the call it judges directly, as another engine call in between can overwrite the
    // result.
    if (ctx.rc != GRN_SUCCESS)
        throw std::runtime_error(std::string(what) + ": " + ctx.errbuf);
}

void TGroongaDatabase::Command(const char *command)
{
    grn_ctx_send(&ctx, command, static_cast<unsigned int>(std::char_traits<char>::length(command)), 0);
    // The engine tells a refused command only until its reply is taken:
    // receiving clears the error and leaves the message behind.
    const grn_rc refused = ctx.rc;
    const std::string message = refused != GRN_SUCCESS ? std::string(ctx.errbuf) : std::string();
    char *reply = nullptr;
    unsigned int length = 0;
    int flags = 0;
    grn_ctx_recv(&ctx, &reply, &length, &flags);
    if (refused != GRN_SUCCESS)
        throw std::runtime_error(std::string(command) + ": " + message);
    // The command was accepted, so this catches a failure in taking the reply.
    Check(command);
}

grn_obj *TGroongaDatabase::Get(const char *name)
{
    // A length of -1 lets the engine measure the name, which must end in a zero.
    grn_obj *object = grn_ctx_get(&ctx, name, -1);
    if (!object)
        throw std::runtime_error(std::string("the index has no ") + name);
    return object;
}

std::string TGroongaDatabase::TokenizerString()
{
    TBuffer definition(&ctx, true);
    // Asks the Terms table, not the index column, so it also answers while the text index is
    // dropped.
    grn_table_get_default_tokenizer_string(&ctx, terms, &definition);
    return definition.Text();
}

grn_obj *TGroongaDatabase::Normalized(const std::string &value, int flags, const char *&normalized, unsigned int &bytes,
                                      unsigned int &characterCount)
{
    // Passing terms selects that table's own normaliser, so the result matches the terms stored in
    // it. The normalized pointer leads into the returned object and is valid only until that is
    // unlinked.
    grn_obj *string = grn_string_open(&ctx, value.data(), static_cast<unsigned int>(value.size()), terms, flags);
    if (!string)
        throw std::runtime_error(std::string("normalising a text: ") + ctx.errbuf);
    grn_string_get_normalized(&ctx, string, &normalized, &bytes, &characterCount);
    return string;
}

std::string TGroongaDatabase::Value(grn_obj *column, grn_id id)
{
    TBuffer value(&ctx, true);
    grn_obj_get_value(&ctx, column, id, &value);
    // Copies the bytes out before the buffer is released on return.
    return value.Text();
}

void TGroongaDatabase::SetText(grn_obj *column, grn_id id, const std::string &value)
{
    TBuffer buffer(&ctx, true);
    // The length is passed along, so a text with zero bytes in it is stored whole. GRN_OBJ_SET
    // replaces what the column held for that id.
    GRN_TEXT_SET(&ctx, &buffer, value.data(), value.size());
    grn_obj_set_value(&ctx, column, id, &buffer, GRN_OBJ_SET);
    Check("storing a document");
}

void TGroongaDatabase::SetInt(grn_obj *column, grn_id id, std::int64_t value)
{
    // The buffer is made as Int64, the type of the mtime and size columns.
    TBuffer buffer(&ctx, false);
    GRN_INT64_SET(&ctx, &buffer, value);
    grn_obj_set_value(&ctx, column, id, &buffer, GRN_OBJ_SET);
    Check("storing a file");
}

std::string TGroongaDatabase::Key(grn_id id)
{
    // Holds the longest key the engine allows, so no key is cut short.
    char key[GRN_TABLE_MAX_KEY_SIZE];
    const int size = grn_table_get_key(&ctx, documents, id, key, sizeof key);
    // The key has no closing zero, so its length bounds the copy. An id without a document reports
    // size 0 and gives an empty string.
    return std::string(key, static_cast<std::size_t>(std::max(size, 0)));
}
