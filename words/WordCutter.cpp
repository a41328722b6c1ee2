#include "words/WordCutter.h"

#include "system/File.h"
#include "system/PathText.h"

#include <mecab.h>

#include <filesystem>
#include <stdexcept>

namespace {

// The lemma's place among UniDic's features.
constexpr std::size_t LemmaField = 7;

// The pieces a line is read in: whole when short enough, else cut after
// the last full stop within the limit, or at a character's start.
std::size_t PieceEnd(std::string_view line, std::size_t from)
{
    if (line.size() - from <= TWordCutter::MaxLineBytes)
        return line.size();
    const std::size_t limit = from + TWordCutter::MaxLineBytes;
    // The full stop takes three bytes in UTF-8, so the search begins at limit - 3: with a limit of
    // 65536 the last one accepted starts at 65533 and the piece ends at 65536 exactly.
    const std::size_t stop = line.rfind("。", limit - 3);
    if (stop != std::string_view::npos && stop >= from)
        return stop + 3;
    // UTF-8 continuation bytes look like 10xxxxxx, so stepping back over them keeps a character
    // whole. Bytes that are all continuations would lead back to from; the limit is returned then,
    // so that Cut's loop still advances.
    std::size_t at = limit;
    while (at > from && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80)
        --at;
    return at > from ? at : limit;
}

} // namespace

bool HasUniDic(const std::string &folder)
{
    if (folder.empty())
        return false; // a system with no such package
    std::error_code error;
    return std::filesystem::is_regular_file(PathOf(folder + "/sys.dic"), error) &&
           std::filesystem::exists(PathOf(folder + "/dicrc"), error);
}

std::string TUniDicPlaces::Found() const
{
    for (const std::string *folder : {&installed, &fetched})
        if (!folder->empty() && HasUniDic(*folder))
            return *folder;
    return {};
}

std::string FetchedUniDicFolder(const std::string &corporaFolder)
{
    return corporaFolder + "/unidic/dictionary";
}

std::string LemmaOfFeatures(std::string_view features)
{
    // Features are comma-separated, a field with a comma in quotes.
    std::size_t field = 0;
    std::string value;
    bool quoted = false;
    for (std::size_t i = 0; i < features.size(); ++i) {
        const char c = features[i];
        if (quoted) {
            if (c == '"' && i + 1 < features.size() && features[i + 1] == '"')
                value += features[++i];
            else if (c == '"')
                quoted = false;
            else
                value += c;
        } else if (c == '"' && value.empty()) {
            quoted = true;
        } else if (c == ',') {
            if (field == LemmaField)
                return value;
            ++field;
            value.clear();
        } else {
            value += c;
        }
    }
    // The last field has no comma after it, so it is taken here; fewer than eight fields give an
    // empty lemma.
    return field == LemmaField ? value : std::string();
}

struct TWordModel::TImpl {
    std::unique_ptr<MeCab::Model> model;
};

TWordModel::TWordModel(const std::string &folder) : impl_(std::make_unique<TImpl>())
{
    if (!HasUniDic(folder))
        throw std::runtime_error("no UniDic in " + folder);
    // The dictionary named, never the system's default one, and no user's
    // settings file: the words are the same on every machine. Each path an
    // argument of its own, which MeCab does not cut at a blank as it cuts
    // one line of them ("C:\Users\山田 太郎\…"); it reads them as UTF-8.
    std::string program = "hittally";
    std::string settingsOption = "-r";
    std::string settings = NullDevicePath();
    std::string dictionaryOption = "-d";
    std::string dictionary = folder;
    char *arguments[] = {program.data(), settingsOption.data(), settings.data(), dictionaryOption.data(),
                         dictionary.data()};
    impl_->model.reset(MeCab::createModel(5, arguments));
    if (!impl_->model) {
        std::string why = "the word analyser could not load ";
        why += folder;
        throw std::runtime_error(why);
    }
}

TWordModel::~TWordModel() = default;

struct TWordCutter::TImpl {
    std::unique_ptr<MeCab::Tagger> tagger;
    std::unique_ptr<MeCab::Lattice> lattice;
};

TWordCutter::TWordCutter(const TWordModel &model) : impl_(std::make_unique<TImpl>())
{
    impl_->tagger.reset(model.impl_->model->createTagger());
    impl_->lattice.reset(model.impl_->model->createLattice());
    if (!impl_->tagger || !impl_->lattice)
        throw std::runtime_error("the word analyser could not start");
}

TWordCutter::~TWordCutter() = default;

void TWordCutter::Cut(std::string_view text, std::vector<TCutWord> &words)
{
    words.clear();
    bool gap = true;
    for (std::size_t lineStart = 0; lineStart < text.size();) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        for (std::size_t from = lineStart; from < lineEnd;) {
            const std::string_view line = text.substr(from, lineEnd - from);
            const std::size_t end = PieceEnd(line, 0);
            impl_->lattice->set_sentence(line.data(), end);
            if (!impl_->tagger->parse(impl_->lattice.get()))
                throw std::runtime_error("the word analyser failed on a text");
            for (const MeCab::Node *node = impl_->lattice->bos_node(); node; node = node->next) {
                if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE)
                    continue;
                TCutWord word;
                // The surface points into the text handed to set_sentence, so subtracting
                // text.data() gives an offset in the whole text, not in the piece.
                word.start = static_cast<std::size_t>(node->surface - text.data());
                word.end = word.start + node->length;
                // MeCab's rlength counts the whitespace before a word and length does not, so they
                // differ where a space came first. A cut between pieces of one long line does not
                // set gap, since it is no whitespace.
                word.gap = gap || node->rlength != node->length;
                word.lemma = LemmaOfFeatures(node->feature);
                words.push_back(std::move(word));
                gap = false;
            }
            from += end;
        }
        // A line break parts the words either side, as a space does.
        gap = true;
        lineStart = lineEnd + 1;
    }
}
