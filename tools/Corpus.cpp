/*
 * Loads a folder of files into memory and answers keyword searches by scanning every document's
 * text. Load picks a reader by extension and sorts by title; Search splits the keyword with Terms
 * and goes through the documents in that order. Matching compares bytes, so case and character
 * width must agree exactly.
 */
#include "tools/Corpus.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

std::string ReadGzip(const std::string &path)
{
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[64 * 1024];
    int n = 0;
    // The loop ends alike at the end of the file and on an error (-1), so the text unpacked before
    // an error is kept.
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    gzclose(file);
    return text;
}

std::string ReadPlain(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Terms(const std::string &keyword)
{
    // Full-width spaces separate terms as ASCII ones do.
    static constexpr std::string_view FullWidthSpace = "\xE3\x80\x80";
    std::vector<std::string> terms;
    std::string term;
    // Runs of separators, or one at either end, add no empty term. The clear gives term a known
    // state after the move.
    const auto endTerm = [&] {
        if (!term.empty())
            terms.push_back(std::move(term));
        term.clear();
    };
    for (std::size_t i = 0; i < keyword.size();) {
        // Compared at each position before the single-byte test, since this space takes three
        // bytes; near the end substr comes out shorter and simply does not match.
        if (std::string_view(keyword).substr(i, FullWidthSpace.size()) == FullWidthSpace) {
            endTerm();
            i += FullWidthSpace.size();
        } else if (std::isspace(static_cast<unsigned char>(keyword[i]))) {
            endTerm();
            ++i;
        } else {
            term += keyword[i++];
        }
    }
    endTerm();
    return terms;
}

} // namespace

TCorpus TCorpus::Load(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::vector<TDocument> documents;
    // Passing an error code makes these filesystem calls report failure through it instead of
    // throwing.
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return TCorpus();
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         it != end; it.increment(error)) {
        if (error || !it->is_regular_file(error))
            continue;
        const fs::path path = it->path();
        const bool gzipped = path.extension() == ".gz";
        TDocument document;
        // "notes.txt.gz" gets the title "notes.txt".
        document.title = gzipped ? path.stem().string() : path.filename().string();
        document.text = gzipped ? ReadGzip(path.string()) : ReadPlain(path.string());
        documents.push_back(std::move(document));
    }
    // The same order on every start, whatever order the folder lists files in.
    std::sort(documents.begin(), documents.end(),
              [](const TDocument &a, const TDocument &b) { return a.title < b.title; });
    return TCorpus(std::move(documents));
}

TSearchResult TCorpus::Search(const std::string &keyword, std::size_t titles) const
{
    const std::vector<std::string> terms = Terms(keyword);
    TSearchResult result;
    for (const TDocument &document : documents_) {
        // all_of is true for an empty list, which is how a keyword without terms matches
        // everything.
        const bool all = std::all_of(terms.begin(), terms.end(), [&](const std::string &term) {
            return document.text.find(term) != std::string::npos;
        });
        if (!all)
            continue;
        ++result.count;
        // Only the titles stop at the limit; the count goes on to the last document.
        if (result.titles.size() < titles)
            result.titles.push_back(document.title);
    }
    return result;
}
