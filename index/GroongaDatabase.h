#pragma once
// One Groonga database of the index as the rest of the index speaks to it:
// its context, the schema it is made with, its tables and columns by name,
// commands, value buffers, and text normalised as its terms are.

#include <groonga.h>

#include <cstdint>
#include <string>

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

struct TGroongaDatabase {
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
    // Per character, how many documents hold it; none in an index made
    // before they were kept.
    grn_obj *characters = nullptr;
    grn_obj *characterDocuments = nullptr;
    // And how many times it occurs in them; none in an index made before
    // they were kept.
    grn_obj *characterOccurrences = nullptr;

    TGroongaDatabase();
    ~TGroongaDatabase();
    TGroongaDatabase(const TGroongaDatabase &) = delete;
    TGroongaDatabase &operator=(const TGroongaDatabase &) = delete;

    // Opens the database in folder, made with the schema when there is
    // none yet, and finds its tables and columns; throws
    // std::runtime_error when it cannot.
    void OpenIn(const std::string &folder);
    // Whether its text index is made as now: blanks and symbols characters
    // of the bigrams, not words of their own.
    bool KeepsEveryCharacter();
    void DropTextIndex();
    void BuildTextIndex();

    // Throws std::runtime_error naming what failed when the last call did.
    void Check(const char *what);
    void Command(const char *command);
    grn_obj *Get(const char *name);
    std::string TokenizerString();
    // Text as the index normalises it, to be released with grn_obj_unlink.
    grn_obj *Normalized(const std::string &value, int flags, const char *&normalized, unsigned int &bytes,
                        unsigned int &characterCount);
    std::string Value(grn_obj *column, grn_id id);
    void SetText(grn_obj *column, grn_id id, const std::string &value);
    void SetInt(grn_obj *column, grn_id id, std::int64_t value);
    // A document's key: its file, or file#line.
    std::string Key(grn_id id);
};
