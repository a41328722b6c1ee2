#include "words/DocumentWords.h"

#include "text/WordCharacters.h"

#include <algorithm>

void TDocumentWords::Read(const TWordsFile &words, const std::vector<TKeptWord> &kept)
{
    text_.clear();
    starts_.clear();
    ends_.clear();
    forms_.clear();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::uint32_t form = words.FormOf(kept[i].entry);
        if (kept[i].gap && i > 0)
            text_ += ' ';
        starts_.push_back(text_.size());
        text_ += words.Form(form);
        ends_.push_back(text_.size());
        forms_.push_back(form);
    }
}

std::vector<TWordOccurrence> TDocumentWords::Occurrences(std::string_view form) const
{
    std::vector<TWordOccurrence> found;
    if (form.empty())
        return found;
    const auto wordAt = [this](std::size_t at) {
        return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
    };
    for (std::size_t at = text_.find(form); at != std::string::npos;) {
        const std::size_t end = at + form.size();
        if (CutsAWord(text_, at, end)) {
            at = text_.find(form, at + 1);
            continue;
        }
        found.push_back(TWordOccurrence{at, end, wordAt(at), wordAt(end - 1)});
        at = text_.find(form, end);
    }
    return found;
}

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
    for (std::size_t w = occurrence.first; before.size() < ContextWords && w > 0; --w)
        before.push_back(words.Form(forms_[w - 1]));
    return before;
}
