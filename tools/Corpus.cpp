#include "tools/Corpus.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadGzip(const std::string &path)
{
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[64 * 1024];
    int n = 0;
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
    std::string spaced = keyword;
    for (std::size_t at; (at = spaced.find("\xE3\x80\x80")) != std::string::npos;)
        spaced.replace(at, 3, " ");
    std::vector<std::string> terms;
    std::istringstream words(spaced);
    for (std::string term; words >> term;)
        terms.push_back(term);
    return terms;
}

} // namespace

Corpus Corpus::Load(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::vector<Document> documents;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return Corpus();
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         it != end; it.increment(error)) {
        if (error || !it->is_regular_file(error))
            continue;
        const fs::path path = it->path();
        const bool gzipped = path.extension() == ".gz";
        Document document;
        document.title = gzipped ? path.stem().string() : path.filename().string();
        document.text = gzipped ? ReadGzip(path.string()) : ReadPlain(path.string());
        documents.push_back(std::move(document));
    }
    // The same order on every start, whatever order the folder lists files in.
    std::sort(documents.begin(), documents.end(),
              [](const Document &a, const Document &b) { return a.title < b.title; });
    return Corpus(std::move(documents));
}

SearchResult Corpus::Search(const std::string &keyword, std::size_t titles) const
{
    const std::vector<std::string> terms = Terms(keyword);
    SearchResult result;
    for (const Document &document : documents_) {
        const bool all = std::all_of(terms.begin(), terms.end(), [&](const std::string &term) {
            return document.text.find(term) != std::string::npos;
        });
        if (!all)
            continue;
        ++result.count;
        if (result.titles.size() < titles)
            result.titles.push_back(document.title);
    }
    return result;
}
