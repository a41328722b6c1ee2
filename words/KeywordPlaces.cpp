/*
 * Finds a keyword by running through the kept words and comparing bytes only where MayStart lets a
 * word through; MatchesAt then follows the keyword across words, and CutsAWordAt checks its edges.
 * A keyword holding a space is sought in the rebuilt text instead. What MayStart learns is kept
 * from one Find to the next, so an object serves the entries of one shard only.
 */
#include "words/KeywordPlaces.h"

#include "text/WordCharacters.h"

// The members worked out from form_ are declared after it and read form_, not form, which has been
// moved from by then.
TKeywordPlaces::TKeywordPlaces(const TWordsFile &words, std::string form)
    : words_(words), form_(std::move(form)),
      checksEdges_(!form_.empty() && (WordClassAt(form_, 0) != TWordClass::None ||
                                      WordClassBefore(form_, form_.size()) != TWordClass::None)),
      spans_(form_.find(' ') != std::string::npos), mayStart_(words.Entries(), 0)
{
}

bool TKeywordPlaces::MayStart(std::uint32_t entry)
{
    // With the keyword "abc", a word "xxab" passes, as its last 2 bytes are the keyword's first 2.
    // Whether "c" follows is left to MatchesAt, so the answer depends on the entry alone and can
    // be kept.
    std::uint8_t &known = mayStart_[entry];
    if (known == 0) {
        const std::string_view text = FormText(entry);
        bool may = text.find(form_) != std::string_view::npos;
        // Or a word ending with the keyword's start, which the words after
        // it may go on with.
        for (std::size_t at = 0; !may && at < text.size(); ++at)
            may = text.size() - at < form_.size() &&
                  text.compare(at, std::string_view::npos, form_, 0, text.size() - at) == 0;
        known = may ? 2 : 1;
    }
    return known == 2;
}

bool TKeywordPlaces::MatchesAt(const std::vector<TKeptWord> &kept, std::size_t word, std::size_t offset,
                               TKeywordPlace &place) const
{
    std::size_t matched = 0;
    for (;;) {
        const std::string_view text = FormText(kept[word].entry);
        // Keyword "abcd" from offset 1 of "xab", "c", "def" takes 2, 1 and 1 bytes: last is the
        // third word and endInLast is 1.
        const std::size_t take = std::min(text.size() - offset, form_.size() - matched);
        if (text.compare(offset, take, form_, matched, take) != 0)
            return false;
        matched += take;
        if (matched == form_.size()) {
            place.last = word;
            place.endInLast = offset + take;
            return true;
        }
        // Whitespace between words is a space, which no keyword read here
        // holds.
        ++word;
        offset = 0;
        if (word >= kept.size() || kept[word].gap)
            return false;
    }
}

bool TKeywordPlaces::CutsAWordAt(const std::vector<TKeptWord> &kept, const TKeywordPlace &place) const
{
    // The place with the characters either side of it, as the text has
    // them.
    local_.clear();
    if (place.first > 0) {
        if (kept[place.first].gap)
            local_ += ' ';
        else
            local_ += FormText(kept[place.first - 1].entry);
    }
    // at and end are offsets in local_: for "abc" in "q", "xab", "cd" without gaps, local_ becomes
    // "qxabcd", at is 1 + 1 and end is 4 + 1.
    const std::size_t at = local_.size() + place.startInFirst;
    std::size_t end = 0;
    for (std::size_t w = place.first; w <= place.last; ++w) {
        if (w == place.last)
            end = local_.size() + place.endInLast;
        local_ += FormText(kept[w].entry);
    }
    // A keyword that ends inside its last word already has the next character in local_.
    if (end == local_.size() && place.last + 1 < kept.size()) {
        if (kept[place.last + 1].gap)
            local_ += ' ';
        else
            local_ += FormText(kept[place.last + 1].entry);
    }
    return CutsAWord(local_, at, end);
}

void TKeywordPlaces::Find(const std::vector<TKeptWord> &kept, std::vector<TKeywordPlace> &places)
{
    places.clear();
    if (form_.empty())
        return;
    if (spans_) {
        document_.Read(words_, kept);
        for (const TWordOccurrence &found : document_.Occurrences(form_))
            places.push_back(TKeywordPlace{found.first, found.last, found.at - document_.Start(found.first),
                                           found.end - document_.Start(found.last)});
        return;
    }
    // Where the last place found ends: the next starts there or after.
    std::size_t lastWord = 0;
    std::size_t lastEnd = 0;
    for (std::size_t w = 0; w < kept.size(); ++w) {
        // Words before the one the last place ends in are used up; that word itself is read again
        // from lastEnd, as its rest may start another place.
        if (!MayStart(kept[w].entry) || (!places.empty() && w < lastWord))
            continue;
        const std::string_view text = FormText(kept[w].entry);
        std::size_t from = !places.empty() && w == lastWord ? lastEnd : 0;
        // Only the first byte is sought here, which many UTF-8 characters share; MatchesAt
        // decides.
        for (std::size_t at = text.find(form_[0], from); at != std::string_view::npos;
             at = text.find(form_[0], at + 1)) {
            TKeywordPlace place{w, w, at, 0};
            if (!MatchesAt(kept, w, at, place) || (checksEdges_ && CutsAWordAt(kept, place)))
                continue;
            places.push_back(place);
            lastWord = place.last;
            lastEnd = place.endInLast;
            if (lastWord != w)
                break;
            // The loop's at + 1 then lands on lastEnd, which is at least 1 as the keyword is not
            // empty.
            at = lastEnd - 1;
        }
    }
}
