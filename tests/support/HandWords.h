#pragma once
// A shard's words file made of documents cut by hand, without the
// analyser: each document's words parted by '|' ("猫|は|、"), whitespace
// before a word written as a space before it ("猫| 山"). Each word is its
// own lemma; documents have ids 1, 2, …. And the words a line of a
// keyword sorts by, every one of them, worked out plainly.

#include "words/DocumentWords.h"
#include "words/WordsFile.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixture {

inline std::shared_ptr<const TWordsFile> HandWords(const std::string &path, const std::vector<std::string> &documents)
{
    const auto lastId = static_cast<long long>(documents.size());
    {
        TWordsWriter writer(path, lastId);
        for (std::size_t d = 0; d < documents.size(); ++d) {
            std::string text;
            std::vector<TCutWord> words;
            const std::string &cut = documents[d];
            for (std::size_t at = 0; at <= cut.size();) {
                std::size_t end = cut.find('|', at);
                if (end == std::string::npos)
                    end = cut.size();
                std::string word = cut.substr(at, end - at);
                bool gap = words.empty();
                if (!word.empty() && word.front() == ' ') {
                    word.erase(0, 1);
                    gap = true;
                    if (!words.empty())
                        text += ' ';
                }
                words.push_back(TCutWord{text.size(), text.size() + word.size(), gap, word});
                text += word;
                at = end + 1;
            }
            writer.Add(static_cast<long long>(d) + 1, text, words);
        }
        writer.Finish();
    }
    std::shared_ptr<const TWordsFile> words = TWordsFile::Open(path, lastId);
    if (!words)
        throw std::runtime_error("the words written do not read");
    return words;
}

// Every word from an occurrence on to the document's end (or start),
// nearest first: the rest of a word it cuts into, then whole words.
inline std::vector<std::string> WholeRun(const TDocumentWords &document, const TWordOccurrence &occurrence, bool right,
                                         const TWordsFile &words)
{
    std::vector<std::string> run;
    const std::string_view text = document.Text();
    if (right) {
        if (occurrence.end < document.End(occurrence.last))
            run.emplace_back(text.substr(occurrence.end, document.End(occurrence.last) - occurrence.end));
        for (std::size_t w = occurrence.last + 1; w < document.Words(); ++w)
            run.emplace_back(words.Form(document.Form(w)));
    } else {
        if (occurrence.at > document.Start(occurrence.first))
            run.emplace_back(
                text.substr(document.Start(occurrence.first), occurrence.at - document.Start(occurrence.first)));
        for (std::size_t w = occurrence.first; w > 0; --w)
            run.emplace_back(words.Form(document.Form(w - 1)));
    }
    return run;
}

} // namespace fixture
