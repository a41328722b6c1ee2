#include "words/DocumentWords.h"

#include "text/WordCharacters.h"

#include <algorithm>
#include <map>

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

void AppendSortable(std::string &key, std::string_view word)
{
    // 0x01 ends a word; the bytes below 0x03 are 0x02 and a byte above it,
    // so that no word's bytes hold 0x01 and each compares as it did.
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x03) {
            key += '\x02';
            key += static_cast<char>(0x10 + byte);
        } else {
            key += c;
        }
    }
    key += '\x01';
}

namespace {

// A run's key of its words, the k'th (from 0) given by word(k) until it
// gives none; cut ContextKeyBytes past the start of the ContextWords'th,
// so that a key read from any of the first ContextWords words holds that
// many bytes.
template <typename Word> void FillRun(TContextRun &run, const Word &word)
{
    std::size_t limit = std::string::npos;
    for (std::size_t k = 0;; ++k) {
        const std::optional<std::string_view> next = word(k);
        if (!next)
            break;
        if (run.key.size() >= limit) {
            run.cut = true;
            break;
        }
        if (k + 1 == ContextWords)
            limit = run.key.size() + ContextKeyBytes;
        AppendSortable(run.key, *next);
    }
    if (run.key.size() > limit) {
        run.key.resize(limit);
        run.cut = true;
    }
}

// The k'th word (from 0) of a run from word on, the first without the
// keyword's trim bytes; none past the document's ends.
template <typename FormText>
std::optional<std::string_view> WordOfRun(const FormText &form, std::size_t words, long long word, std::uint32_t trim,
                                          bool right, std::size_t k)
{
    const long long w = right ? word + static_cast<long long>(k) : word - static_cast<long long>(k);
    if (w < 0 || w >= static_cast<long long>(words))
        return std::nullopt;
    std::string_view text = form(static_cast<std::size_t>(w));
    if (k == 0) {
        const std::size_t cut = std::min<std::size_t>(trim, text.size());
        text = right ? text.substr(cut) : text.substr(0, text.size() - cut);
    }
    return text;
}

} // namespace

std::optional<std::vector<TLineContext>> LineContexts(const std::shared_ptr<const TWordsFile> &words, long long id,
                                                      std::string_view form)
{
    std::vector<TKeptWord> kept;
    if (!words || !words->Document(id, kept))
        return std::nullopt;
    TDocumentWords document;
    document.Read(*words, kept);
    const auto formText = [&](std::size_t w) { return words->Form(document.Form(w)); };
    std::vector<TLineContext> contexts;
    for (const TWordOccurrence &occurrence : document.Occurrences(form)) {
        TLineContext context;
        const std::vector<std::string_view> after = document.After(occurrence, *words);
        const std::vector<std::string_view> before = document.Before(occurrence, *words);
        for (std::size_t i = 0; i < after.size(); ++i)
            context.after[i] = after[i];
        for (std::size_t i = 0; i < before.size(); ++i)
            context.before[i] = before[i];
        // Every word beyond, as After and Before start them: the rest of a
        // word the keyword cuts into, then whole words.
        TContextRun &right = context.afterRun;
        if (occurrence.end < document.End(occurrence.last)) {
            right.word = static_cast<long long>(occurrence.last);
            right.trim = static_cast<std::uint32_t>(occurrence.end - document.Start(occurrence.last));
        } else {
            right.word = static_cast<long long>(occurrence.last) + 1;
        }
        TContextRun &left = context.beforeRun;
        if (occurrence.at > document.Start(occurrence.first)) {
            left.word = static_cast<long long>(occurrence.first);
            left.trim = static_cast<std::uint32_t>(document.End(occurrence.first) - occurrence.at);
        } else {
            left.word = static_cast<long long>(occurrence.first) - 1;
        }
        for (const bool toTheRight : {true, false}) {
            TContextRun &run = toTheRight ? right : left;
            FillRun(run, [&](std::size_t k) {
                return WordOfRun(formText, document.Words(), run.word, run.trim, toTheRight, k);
            });
        }
        context.words = words;
        context.id = id;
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

TContextKey ContextKeyOf(const TLineContext &context, const TContextSort &sort)
{
    TContextKey key;
    key.right = sort.right;
    const TContextRun &run = sort.right ? context.afterRun : context.beforeRun;
    const std::size_t skip = std::clamp<std::size_t>(sort.position, 1, ContextWords) - 1;
    if (run.key.empty() && !run.cut) {
        // A context made with its shown words alone sorts by them.
        const std::array<std::string, ContextWords> &shown = sort.right ? context.after : context.before;
        std::size_t words = ContextWords;
        while (words > 0 && shown[words - 1].empty())
            --words;
        for (std::size_t p = skip; p < words; ++p)
            AppendSortable(key.key, shown[p]);
        return key;
    }
    std::size_t start = 0;
    for (std::size_t p = 0; p < skip; ++p) {
        const std::size_t end = run.key.find('\x01', start);
        if (end == std::string::npos)
            return key; // the document ends before that word
        start = end + 1;
    }
    const std::string_view rest = std::string_view(run.key).substr(start);
    key.key = rest.substr(0, ContextKeyBytes);
    key.cut = run.cut || rest.size() > ContextKeyBytes;
    key.words = context.words;
    key.id = context.id;
    key.word = sort.right ? run.word + static_cast<long long>(skip) : run.word - static_cast<long long>(skip);
    key.trim = skip == 0 ? run.trim : 0;
    return key;
}

namespace {

// The words of keys cut short, read again from their documents, each
// document once while the memory they take stays within a bound.
class TRunReader {
public:
    // -1, 0 or 1 as a's words from its first on come before, with or
    // after b's.
    int Compare(const TContextKey &a, const TContextKey &b)
    {
        if (held_ > MaxHeldWords) {
            forms_.clear();
            held_ = 0;
        }
        const std::vector<std::uint32_t> *x = Forms(a);
        const std::vector<std::uint32_t> *y = Forms(b);
        if (!x || !y) // not read again: as far as the keys go
            return a.key.compare(b.key) < 0 ? -1 : a.key == b.key ? 0 : 1;
        const auto word = [](const TContextKey &key, const std::vector<std::uint32_t> &forms, std::size_t k) {
            return WordOfRun([&](std::size_t w) { return key.words->Form(forms[w]); }, forms.size(), key.word, key.trim,
                             key.right, k);
        };
        for (std::size_t k = 0;; ++k) {
            const std::optional<std::string_view> u = word(a, *x, k);
            const std::optional<std::string_view> v = word(b, *y, k);
            if (!u || !v)
                return u ? 1 : v ? -1 : 0;
            if (const int c = u->compare(*v); c != 0)
                return c < 0 ? -1 : 1;
        }
    }

private:
    static constexpr std::size_t MaxHeldWords = std::size_t{1} << 24;
    const std::vector<std::uint32_t> *Forms(const TContextKey &key)
    {
        if (!key.words)
            return nullptr;
        const auto at = forms_.find({key.words.get(), key.id});
        if (at != forms_.end())
            return &at->second;
        if (!key.words->Document(key.id, kept_))
            return nullptr;
        std::vector<std::uint32_t> forms(kept_.size());
        for (std::size_t w = 0; w < kept_.size(); ++w)
            forms[w] = key.words->FormOf(kept_[w].entry);
        held_ += forms.size();
        return &forms_.emplace(std::make_pair(key.words.get(), key.id), std::move(forms)).first->second;
    }
    std::map<std::pair<const TWordsFile *, long long>, std::vector<std::uint32_t>> forms_;
    std::size_t held_ = 0;
    std::vector<TKeptWord> kept_;
};

// -1, 0 or 1 as a line sorts before, with or after another: by their
// keys, read on where both hold the same bytes and one was cut.
int CompareKeys(const TContextKey &a, const TContextKey &b, TRunReader &reader)
{
    const std::size_t common = std::min(a.key.size(), b.key.size());
    if (const int c = std::string_view(a.key).substr(0, common).compare(std::string_view(b.key).substr(0, common));
        c != 0)
        return c < 0 ? -1 : 1;
    // One key is the start of the other: a whole key that is the shorter
    // comes first, two whole keys alike tie.
    if (!a.cut && a.key.size() <= b.key.size() && (b.cut || a.key.size() < b.key.size()))
        return -1;
    if (!b.cut && b.key.size() <= a.key.size() && (a.cut || b.key.size() < a.key.size()))
        return 1;
    if (!a.cut && !b.cut)
        return 0;
    return reader.Compare(a, b);
}

} // namespace

std::vector<std::size_t> SortedByKeys(const std::vector<TContextKey> &keys)
{
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    TRunReader reader;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return CompareKeys(keys[a], keys[b], reader) < 0; });
    return order;
}

std::vector<std::size_t> SortedByContext(const std::vector<TLineContext> &contexts, const TContextSort &sort)
{
    std::vector<TContextKey> keys;
    keys.reserve(contexts.size());
    for (const TLineContext &context : contexts)
        keys.push_back(ContextKeyOf(context, sort));
    return SortedByKeys(keys);
}
