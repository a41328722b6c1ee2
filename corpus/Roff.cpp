#include "corpus/Roff.h"

#include <map>
#include <vector>

namespace {

// The few named characters manual pages use for their text.
const std::map<std::string, std::string, std::less<>> &NamedCharacters()
{
    static const std::map<std::string, std::string, std::less<>> names = {
        {"em", "\xE2\x80\x94"},
        {"en", "\xE2\x80\x93"},
        {"bu", "\xE2\x80\xA2"},
        {"co", "\xC2\xA9"},
        {"rg", "\xC2\xAE"},
        {"aq", "'"},
        {"dq", "\""},
        {"lq", "\xE2\x80\x9C"},
        {"rq", "\xE2\x80\x9D"},
        {"oq", "\xE2\x80\x98"},
        {"cq", "\xE2\x80\x99"},
        {"hy", "-"},
        {"mi", "-"},
        {"ti", "~"},
        {"ha", "^"},
        {"rs", "\\"},
        {"lB", "["},
        {"rB", "]"},
        {"sl", "/"},
        {"ul", "_"},
    };
    return names;
}

// Just past the UTF-8 character at i: a name is made of characters, and
// cutting one in half would leave broken text behind.
std::size_t CharacterEnd(std::string_view line, std::size_t i)
{
    if (i >= line.size())
        return line.size();
    ++i;
    while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

// A name after an escape: one character, "(xx", or "[name]".
std::string_view EscapeName(std::string_view line, std::size_t &i)
{
    if (i >= line.size())
        return {};
    if (line[i] == '(') {
        const std::size_t end = CharacterEnd(line, CharacterEnd(line, i + 1));
        const std::string_view name = line.substr(i + 1, end - i - 1);
        i = end;
        return name;
    }
    if (line[i] == '[') {
        const std::size_t close = line.find(']', i);
        const std::size_t end = close == std::string_view::npos ? line.size() : close;
        const std::string_view name = line.substr(i + 1, end - i - 1);
        i = std::min(line.size(), end + 1);
        return name;
    }
    const std::size_t end = CharacterEnd(line, i);
    const std::string_view name = line.substr(i, end - i);
    i = end;
    return name;
}

// The text of one line with its escapes resolved; a comment ends it.
std::string Unescape(std::string_view line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i++];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= line.size())
            break; // a line continued on the next
        const char e = line[i++];
        switch (e) {
        case '"':
        case '#':
            return out; // a comment
        case 'f':       // font change
        case '*':       // string variable
        case 'n':       // number register
        case 'k':
        case 'g':
            EscapeName(line, i);
            break;
        case '(':
        case '[': {
            --i;
            const std::string_view name = EscapeName(line, i);
            const auto &names = NamedCharacters();
            if (const auto it = names.find(name); it != names.end())
                out += it->second;
            break;
        }
        case 's': // size change: \s+2, \s-1, \s0, \s(12, \s[12]
            if (i < line.size() && (line[i] == '+' || line[i] == '-'))
                ++i;
            if (i < line.size() && (line[i] == '(' || line[i] == '['))
                EscapeName(line, i);
            else
                while (i < line.size() && line[i] >= '0' && line[i] <= '9')
                    ++i;
            break;
        case 'e':
        case '\\':
            out += '\\';
            break;
        case '-':
            out += '-';
            break;
        case ' ':
        case '~':
        case '0':
            out += ' ';
            break;
        case '&':
        case '|':
        case '^':
        case ':':
        case '%':
        case 'c':
        case ')':
        case '/':
        case ',':
            break;
        default: // an escape we do not know: its character stands
            out += e;
        }
    }
    return out;
}

// A request's arguments, as roff splits them: at spaces, "quoted" kept whole.
std::vector<std::string> Arguments(std::string_view rest)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
            ++i;
        if (i >= rest.size())
            break;
        std::string arg;
        if (rest[i] == '"') {
            ++i;
            while (i < rest.size() && rest[i] != '"')
                arg += rest[i++];
            ++i;
        } else {
            while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t')
                arg += rest[i++];
        }
        args.push_back(arg);
    }
    return args;
}

} // namespace

std::string RoffText(std::string_view roff, std::string &title)
{
    std::string out;
    std::size_t start = 0;
    while (start <= roff.size()) {
        std::size_t end = roff.find('\n', start);
        if (end == std::string_view::npos)
            end = roff.size();
        std::string_view line = roff.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || (line[0] != '.' && line[0] != '\'')) {
            out += Unescape(line);
            out += '\n';
            continue;
        }
        // A request: its name, then arguments.
        std::size_t i = 1;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t nameEnd = i;
        while (nameEnd < line.size() && line[nameEnd] != ' ' && line[nameEnd] != '\t')
            ++nameEnd;
        const std::string_view name = line.substr(i, nameEnd - i);
        const std::vector<std::string> args = Arguments(line.substr(nameEnd));
        if (name == "TH" && !args.empty()) {
            title = Unescape(args[0]);
            if (args.size() > 1) {
                title += '(';
                title += Unescape(args[1]);
                title += ')';
            }
        } else if (name == "SH" || name == "SS" || name == "B" || name == "I" || name == "SM" || name == "SB") {
            std::string text;
            for (const std::string &arg : args) {
                if (!text.empty())
                    text += ' ';
                text += Unescape(arg);
            }
            out += text + '\n';
        } else if (name.size() == 2 && std::string_view("BIR").find(name[0]) != std::string_view::npos &&
                   std::string_view("BIR").find(name[1]) != std::string_view::npos) {
            // Alternating fonts: the arguments run together.
            std::string text;
            for (const std::string &arg : args)
                text += Unescape(arg);
            out += text + '\n';
        }
        // Every other request (paragraphs, spacing, macros, comments) has no
        // text of its own.
    }
    return out;
}
