/*
 * Rebuilds a document's text from its kept words, with the byte range and form id of each word
 * beside it, so that a match of a plain text search can be turned back into words. Read must come
 * first; After and Before then take an occurrence found in that same text, and the same shard's
 * words. LineContexts runs this chain for one document, and SortedByContext orders such contexts
 * by index.
 */
#include "words/DocumentWords.h"

#include "text/WordCharacters.h"

#include <algorithm>

void TDocumentWords::Read(const TWordsFile &words, const std::vector<TKeptWord> &kept)
{
    text_.clear();
    starts_.clear();
    ends_.clear();
    forms_.clear();
    // Sized once: the words' bytes are copied in place, a few at a time.
    std::size_t bytes = 0;
    forms_.resize(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        forms_[i] = words.FormOf(kept[i].entry);
        // A gap before the first word adds no byte, here as in the loop below: the two must agree,
        // since the text is sized by this sum.
        bytes += words.Form(forms_[i]).size() + (kept[i].gap && i > 0);
    }
    text_.resize(bytes);
    starts_.resize(kept.size());
    ends_.resize(kept.size());
    char *out = text_.data();
    std::size_t at = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].gap && i > 0)
            out[at++] = ' ';
        const std::string_view form = words.Form(forms_[i]);
        starts_[i] = at;
        for (const char c : form)
            out[at++] = c;
        ends_[i] = at;
    }
}

std::vector<TWordOccurrence> TDocumentWords::Occurrences(std::string_view form) const
{
    std::vector<TWordOccurrence> found;
    if (form.empty())
        return found;
    // The last word starting at or before the byte. With starts 0 and 4, byte 5 is in word 1, and
    // byte 3, the space between, goes to word 0.
    const auto wordAt = [this](std::size_t at) {
        return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
    };
    for (std::size_t at = text_.find(form); at != std::string::npos;) {
        const std::size_t end = at + form.size();
        if (CutsAWord(text_, at, end)) {
            // A match that cuts a word uses up nothing, so the search goes on one byte further; an
            // accepted one is passed whole, so places do not overlap.
            at = text_.find(form, at + 1);
            continue;
        }
        found.push_back(TWordOccurrence{at, end, wordAt(at), wordAt(end - 1)});
        at = text_.find(form, end);
    }
    return found;
}

// The rest of a cut word is a view into text_, so it holds only until the next Read.
std::vector<std::string_view> TDocumentWords::After(const TWordOccurrence &occurrence, const TWordsFile &words) const
{
    std::vector<std::string_view> after;
    const std::string_view text = text_;
    if (occurrence.end < ends_[occurrence.last])
        after.push_back(text.substr(occurrence.end, ends_[occurrence.last] - occurrence.end));
    for (std::size_t w = occurrence.last + 1; after.size() < ContextWords && w < starts_.size(); ++w)
        after.push_back(words.Form(forms_[w]));
    return after;
}

std::vector<std::string_view> TDocumentWords::Before(const TWordOccurrence &occurrence, const TWordsFile &words) const
{
    std::vector<std::string_view> before;
    const std::string_view text = text_;
    if (occurrence.at > starts_[occurrence.first])
        before.push_back(text.substr(starts_[occurrence.first], occurrence.at - starts_[occurrence.first]));
    // w is one past the word to take, so that the unsigned count can stop at 0.
    for (std::size_t w = occurrence.first; before.size() < ContextWords && w > 0; --w)
        before.push_back(words.Form(forms_[w - 1]));
    return before;
}

std::optional<std::vector<TLineContext>> LineContexts(const TWordsFile &words, long long id, std::string_view form)
{
    std::vector<TKeptWord> kept;
    // Nothing means the words did not read; a document without the keyword gives an empty list.
    if (!words.Document(id, kept))
        return std::nullopt;
    TDocumentWords document;
    document.Read(words, kept);
    std::vector<TLineContext> contexts;
    for (const TWordOccurrence &occurrence : document.Occurrences(form)) {
        TLineContext context;
        const std::vector<std::string_view> after = document.After(occurrence, words);
        const std::vector<std::string_view> before = document.Before(occurrence, words);
        // Copied into strings, as the views into the text end with document.
        for (std::size_t i = 0; i < after.size(); ++i)
            context.after[i] = after[i];
        for (std::size_t i = 0; i < before.size(); ++i)
            context.before[i] = before[i];
        contexts.push_back(std::move(context));
    }
    return contexts;
}

std::optional<TContextSort> ReadContextSort(std::string_view text)
{
    if (text.size() != 2 || text[1] < '1' || text[1] > static_cast<char>('0' + ContextWords))
        return std::nullopt;
    // Clearing this bit makes a lower-case ASCII letter upper case: "r2" reads as right, 2.
    const char side = static_cast<char>(text[0] & ~0x20);
    if (side != 'R' && side != 'L')
        return std::nullopt;
    return TContextSort{side == 'R', static_cast<std::size_t>(text[1] - '0')};
}

std::string ContextSortName(const TContextSort &sort)
{
    std::string name(1, sort.right ? 'R' : 'L');
    name += static_cast<char>('0' + sort.position);
    return name;
}

std::vector<std::size_t> SortedByContext(const std::vector<TLineContext> &contexts, const TContextSort &sort)
{
    std::vector<std::size_t> order(contexts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto words = [&sort](const TLineContext &context) -> const std::array<std::string, ContextWords> & {
        return sort.right ? context.after : context.before;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto &x = words(contexts[a]);
        const auto &y = words(contexts[b]);
        // "R2" compares index 1, then 2, and leaves the nearest word out. An empty word sorts
        // before any other, so lines that run out of words there come first.
        for (std::size_t p = sort.position - 1; p < ContextWords; ++p)
            if (x[p] != y[p])
                return x[p] < y[p];
        return false;
    });
    return order;
}
