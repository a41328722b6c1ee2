#include "corpus/Aozora.h"

#include "corpus/JisX0213.h"
#include "text/Utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// The notation's marks (each three bytes in UTF-8).
constexpr std::string_view ReadingOpen = "《";
constexpr std::string_view ReadingClose = "》";
constexpr std::string_view BaseMark = "｜";
constexpr std::string_view NoteOpen = "［";
constexpr std::string_view NoteMark = "＃";
constexpr std::string_view NoteClose = "］";
constexpr std::string_view CharacterMark = "※";
constexpr std::string_view RepeatTop = "／";
constexpr std::string_view RepeatBottom = "＼";
constexpr std::string_view RepeatVoiced = "″";
constexpr std::string_view LongRepeat = "〳〵";
constexpr std::string_view LongRepeatVoiced = "〴〵";
constexpr std::size_t MarkBytes = 3;

constexpr std::string_view LegendHeading = "【テキスト中に現れる記号について】";
constexpr std::string_view ColophonStart = "底本：";
constexpr std::string_view LibraryName = "青空文庫";

// Brackets open on a line at once that are remembered; deeper ones are
// only counted (a line nested deeper than this is no book's).
constexpr std::size_t MaxOpenBrackets = 1024;

bool At(std::string_view text, std::size_t at, std::string_view mark)
{
    return text.size() - at >= mark.size() && text.compare(at, mark.size(), mark) == 0;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A code point written as U+ and four to six hexadecimal digits, or -1.
long CodePoint(std::string_view note)
{
    for (std::size_t at = 0; at + 2 < note.size(); ++at) {
        if ((note[at] != 'U' && note[at] != 'u') || note[at + 1] != '+')
            continue;
        long value = 0;
        std::size_t digits = 0;
        for (std::size_t i = at + 2; i < note.size() && HexValue(note[i]) >= 0 && digits <= 6; ++i, ++digits)
            value = value * 16 + HexValue(note[i]);
        if (digits >= 4 && digits <= 6)
            return value;
    }
    return -1;
}

// A JIS X 0213 plane-row-cell (1-84-77) written after 水準 (第3水準1-84-77),
// after a comma of the note or at its start; false when there is none.
bool PlaneRowCell(std::string_view note, std::array<int, 3> &position)
{
    for (std::size_t at = 0; at < note.size(); ++at) {
        if (!IsDigit(note[at]))
            continue;
        const bool placed = at == 0 || EndsWith(note.substr(0, at), "水準") || EndsWith(note.substr(0, at), "、");
        if (!placed)
            continue;
        std::size_t i = at;
        bool whole = true;
        for (std::size_t part = 0; part < 3 && whole; ++part) {
            int value = 0;
            std::size_t digits = 0;
            for (; i < note.size() && IsDigit(note[i]) && digits < 3; ++i, ++digits)
                value = value * 10 + (note[i] - '0');
            position[part] = value;
            whole = digits > 0 && digits < 3;
            if (whole && part < 2)
                whole = i < note.size() && note[i++] == '-';
        }
        if (whole && (i == note.size() || (!IsDigit(note[i]) && note[i] != '-')))
            return true;
    }
    return false;
}

// The character a note for one (after ※) names, or empty when it names
// none; a position or code point with no character there is counted.
std::string NotedCharacter(std::string_view note, TJisX0213 &jis, long long &unknown)
{
    const long code = CodePoint(note);
    if (code >= 0) {
        const bool character = code >= 0x20 && code <= 0x10FFFF && !(code >= 0x7F && code < 0xA0) &&
                               !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
        if (!character) {
            ++unknown;
            return {};
        }
        std::array<uint8_t, U8_MAX_LENGTH> bytes{};
        std::size_t length = 0;
        U8_APPEND_UNSAFE(bytes.data(), length, static_cast<UChar32>(code));
        return std::string(reinterpret_cast<const char *>(bytes.data()), length);
    }
    std::array<int, 3> position{};
    if (!PlaneRowCell(note, position))
        return {};
    const auto [plane, row, cell] = position;
    std::string character;
    if ((plane == 1 || plane == 2) && row >= 1 && row <= 94 && cell >= 1 && cell <= 94)
        character = jis.Character(plane, row, cell);
    if (character.empty())
        ++unknown;
    return character;
}

// One line's notation taken out, appended to out.
class TLineReader {
public:
    TLineReader(std::string &out, TJisX0213 &jis, long long &unknown) : out_(out), jis_(jis), unknown_(unknown) {}

    void Read(std::string_view line)
    {
        lineStart_ = out_.size();
        brackets_.clear();
        uncounted_ = 0;
        reading_ = None;
        base_ = None;
        for (std::size_t at = 0; at < line.size();) {
            const unsigned char lead = static_cast<unsigned char>(line[at]);
            if ((lead == 0xE2 || lead == 0xE3 || lead == 0xEF) && line.size() - at >= MarkBytes) {
                const std::string_view mark = line.substr(at, MarkBytes);
                at += MarkBytes;
                if (mark == NoteOpen)
                    OpenBracket(At(line, at, NoteMark));
                else if (mark == NoteClose)
                    CloseBracket();
                else if (mark == ReadingOpen)
                    OpenReading();
                else if (mark == ReadingClose)
                    CloseReading();
                else if (mark == BaseMark)
                    base_ = out_.size(), out_ += mark;
                else if (mark == RepeatBottom)
                    RepeatMark();
                else
                    out_ += mark;
            } else {
                out_ += line[at++];
            }
        }
    }

private:
    static constexpr std::size_t None = std::string::npos;

    struct TBracket {
        std::size_t at; // in out_
        bool note;      // ［＃, not a bracket of the text
    };

    void OpenBracket(bool note)
    {
        if (brackets_.size() < MaxOpenBrackets) {
            brackets_.push_back({out_.size(), note});
        } else {
            ++uncounted_;
        }
        out_ += NoteOpen;
    }

    // A note is taken out as soon as it closes, one inside another too, so
    // that a note left open keeps only its own characters as text.
    void CloseBracket()
    {
        out_ += NoteClose;
        if (uncounted_ > 0) {
            --uncounted_;
            return;
        }
        if (brackets_.empty())
            return;
        const TBracket open = brackets_.back();
        brackets_.pop_back();
        if (!open.note)
            return;
        const std::size_t textAt = open.at + NoteOpen.size() + NoteMark.size();
        const bool forCharacter =
            open.at >= lineStart_ + MarkBytes && out_.compare(open.at - MarkBytes, MarkBytes, CharacterMark) == 0;
        std::string character;
        if (forCharacter)
            character = NotedCharacter(std::string_view(out_).substr(textAt, out_.size() - NoteClose.size() - textAt),
                                       jis_, unknown_);
        CutTo(forCharacter ? open.at - MarkBytes : open.at);
        out_ += character;
    }

    void OpenReading()
    {
        if (reading_ == None)
            reading_ = out_.size();
        out_ += ReadingOpen;
    }

    // A reading goes with its ｜, which stays where no reading follows it.
    void CloseReading()
    {
        if (reading_ == None) {
            out_ += ReadingClose;
            return;
        }
        CutTo(reading_); // forgets a ｜ inside the reading
        const std::size_t base = base_;
        if (base != None) {
            out_.erase(base, BaseMark.size());
            for (auto bracket = brackets_.rbegin(); bracket != brackets_.rend() && bracket->at > base; ++bracket)
                bracket->at -= BaseMark.size();
            base_ = None;
        }
    }

    void RepeatMark()
    {
        const std::string_view line = std::string_view(out_).substr(lineStart_);
        const std::string voiced = std::string(RepeatTop) + std::string(RepeatVoiced);
        if (EndsWith(line, voiced)) {
            out_.resize(out_.size() - voiced.size());
            out_ += LongRepeatVoiced;
        } else if (EndsWith(line, RepeatTop)) {
            out_.resize(out_.size() - RepeatTop.size());
            out_ += LongRepeat;
        } else {
            out_ += RepeatBottom;
        }
    }

    // Takes out what follows at, and forgets the marks that were in it.
    void CutTo(std::size_t at)
    {
        out_.resize(at);
        while (!brackets_.empty() && brackets_.back().at >= at)
            brackets_.pop_back();
        uncounted_ = 0;
        if (reading_ != None && reading_ >= at)
            reading_ = None;
        if (base_ != None && base_ >= at)
            base_ = None;
    }

    std::string &out_;
    TJisX0213 &jis_;
    long long &unknown_;
    std::size_t lineStart_ = 0;
    std::vector<TBracket> brackets_;
    std::size_t uncounted_ = 0;
    std::size_t reading_ = None; // the first 《 not closed yet
    std::size_t base_ = None;    // the last ｜ since the last reading
};

struct TLine {
    std::size_t begin;
    std::size_t end; // without the line break
};

std::vector<TLine> Lines(std::string_view text)
{
    std::vector<TLine> lines;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::size_t content = end;
        if (content > at && text[content - 1] == '\r')
            --content;
        lines.push_back({at, content});
        at = end + 1;
    }
    return lines;
}

bool IsBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos || line == "　";
}

// The dashed lines around the legend.
bool IsDashed(std::string_view line)
{
    const auto end = line.find_last_not_of(" \t");
    return end != std::string_view::npos && end >= 9 &&
           line.substr(0, end + 1).find_first_not_of('-') == std::string_view::npos;
}

// Lines the header and the legend are looked for in.
constexpr std::size_t HeadLines = 60;
constexpr std::size_t MaxHeaderLines = 8;
constexpr std::size_t MaxTitleBytes = 1024;

} // namespace

std::string AozoraNotationToText(std::string_view lines, long long &unknownCharacters)
{
    std::string out;
    out.reserve(lines.size());
    TJisX0213 jis;
    TLineReader reader(out, jis, unknownCharacters);
    bool first = true;
    for (const TLine &line : Lines(lines)) {
        if (!first)
            out += '\n';
        first = false;
        reader.Read(lines.substr(line.begin, line.end - line.begin));
    }
    return out;
}

std::optional<TAozoraWork> ReadAozoraWork(std::string_view text)
{
    const std::vector<TLine> lines = Lines(text);
    const auto line = [&](std::size_t i) { return text.substr(lines[i].begin, lines[i].end - lines[i].begin); };

    // The legend: a dashed line, its heading, and the dashed line that ends it.
    std::size_t legend = lines.size();
    std::size_t legendEnd = lines.size();
    for (std::size_t i = 0; i < std::min(lines.size(), HeadLines) && legend == lines.size(); ++i) {
        if (!IsDashed(line(i)))
            continue;
        std::size_t heading = i + 1;
        while (heading < lines.size() && heading <= i + 3 && IsBlank(line(heading)))
            ++heading;
        if (heading >= lines.size() || line(heading).find(LegendHeading) == std::string_view::npos)
            continue;
        for (std::size_t end = heading + 1; end < lines.size(); ++end)
            if (IsDashed(line(end))) {
                legend = i;
                legendEnd = end;
                break;
            }
    }
    const bool hasLegend = legend < lines.size();

    // The colophon: from the last line that starts with 底本：, which the
    // library's name follows where there is no legend to tell the work by.
    std::size_t colophon = lines.size();
    for (std::size_t i = lines.size(); i-- > (hasLegend ? legendEnd + 1 : 0);)
        if (line(i).substr(0, ColophonStart.size()) == ColophonStart) {
            colophon = i;
            break;
        }
    if (!hasLegend && colophon < lines.size()) {
        const bool named = text.substr(lines[colophon].begin).find(LibraryName) != std::string_view::npos;
        if (!named)
            colophon = lines.size();
    }
    if (!hasLegend && colophon == lines.size())
        return std::nullopt;

    TAozoraWork work;
    for (std::size_t i = 0; i < std::min({lines.size(), legend, colophon, MaxHeaderLines}); ++i) {
        const std::string_view header = line(i);
        if (IsBlank(header) || IsDashed(header))
            break;
        if (!work.title.empty())
            work.title += ' ';
        work.title += header;
    }
    long long ignored = 0;
    work.title = AozoraNotationToText(work.title, ignored);
    if (work.title.size() > MaxTitleBytes) {
        std::size_t cut = MaxTitleBytes;
        while (cut > 0 && (static_cast<unsigned char>(work.title[cut]) & 0xC0) == 0x80)
            --cut;
        work.title.resize(cut);
    }

    // The text before the legend (the header) and after it, up to the colophon.
    const auto region = [&](std::size_t from, std::size_t to) {
        if (from >= to)
            return;
        if (!work.text.empty())
            work.text += '\n';
        work.text += AozoraNotationToText(text.substr(lines[from].begin, lines[to - 1].end - lines[from].begin),
                                          work.unknownCharacters);
    };
    if (hasLegend) {
        region(0, legend);
        region(legendEnd + 1, colophon);
    } else {
        region(0, colophon);
    }
    return work;
}
