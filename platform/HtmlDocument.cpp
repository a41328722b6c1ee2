/*
 * Turns the bytes of a web page into UTF-8 and then into the markup inside its root element,
 * written out afresh from a parsed tree. The charset comes from the content type, a byte order
 * mark, a meta tag or the bytes themselves, in that order. DocumentInnerHtml takes UTF-8, so a
 * page in another charset must go through DecodeToUtf8 first. Gumbo builds the tree in a
 * per-thread arena, WriteChildren and Write walk it recursively, and the arena is rewound when the
 * call ends, so no node may outlive the call.
 */
#include "platform/HtmlDocument.h"

#include "platform/CodePage932.h"

#include <gumbo.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace html {
namespace {

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string Trim(std::string_view text)
{
    // Quotes count as white space here, so a quoted charset label comes out bare. A text of
    // nothing else gives an empty string.
    const auto begin = text.find_first_not_of(" \t\r\n\f\"'");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n\f\"'");
    return std::string(text.substr(begin, end - begin + 1));
}

// The value after "charset=" in a header or attribute text, up to ';',
// a quote or white space.
std::string CharsetParameter(std::string_view text)
{
    // Lowering keeps the length, so a position found in this copy is valid in the original text
    // too.
    const std::string lower = Lower(text);
    const auto at = lower.find("charset");
    if (at == std::string::npos)
        return {};
    // Seven is the length of "charset". In text/html; charset="Shift_JIS" the word is at 11 and
    // the equals sign at 18; the opening quote at 19 is skipped and the value runs from 20 up to
    // the closing quote at 29.
    std::size_t i = at + 7;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i >= text.size() || text[i] != '=')
        return {};
    ++i;
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '"' || text[i] == '\''))
        ++i;
    std::size_t end = i;
    while (end < text.size() && text[end] != ';' && text[end] != '"' && text[end] != '\'' && text[end] != '>' &&
           !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    return std::string(text.substr(i, end - i));
}

// Browsers read these labels as windows-1252, and every Shift_JIS label as
// the Windows code page.
std::string BrowserCharset(const std::string &label)
{
    // Other labels are returned in lower case, which the comparisons with "utf-8" and
    // "windows-31j" in DecodeToUtf8 depend on.
    std::string l = Lower(Trim(label));
    if (l == "iso-8859-1" || l == "latin1" || l == "us-ascii" || l == "ascii")
        return "windows-1252";
    if (l == "shift_jis" || l == "shift-jis" || l == "sjis" || l == "x-sjis" || l == "ms_kanji" || l == "cp932" ||
        l == "windows-31j")
        return "windows-31j";
    return l;
}

bool Known(const std::string &charset)
{
    // No label was given, so detection moves on to its next source.
    if (charset.empty())
        return false;
    // Pages of one site name the same few charsets over and over.
    thread_local std::map<std::string, bool, std::less<>> known;
    // Failures are remembered as well, so a misspelt charset is looked up in ICU once while its
    // entry lasts.
    if (const auto it = known.find(charset); it != known.end())
        return it->second;
    // Labels come from the pages, so the cache is emptied at 64 entries to keep it from growing
    // without bound.
    if (known.size() >= 64)
        known.clear();
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(charset.c_str(), &status);
    if (conv)
        ucnv_close(conv);
    return known[charset] = U_SUCCESS(status);
}

std::string MetaCharset(std::string_view body)
{
    // Only the first 1024 bytes are searched; a shorter body is taken whole.
    const std::string head = Lower(body.substr(0, 1024));
    std::size_t from = 0;
    for (;;) {
        const auto meta = head.find("<meta", from);
        if (meta == std::string::npos)
            return {};
        // A tag without its closing bracket within those bytes is searched up to their end.
        const auto close = head.find('>', meta);
        const std::string_view tag =
            std::string_view(head).substr(meta, close == std::string::npos ? std::string::npos : close - meta);
        // The whole tag is searched, so both a charset attribute and a charset inside a content
        // attribute are found.
        std::string charset = CharsetParameter(tag);
        if (!charset.empty())
            return charset;
        // Steps over the five characters of "<meta", so the next search cannot find the same tag
        // again.
        from = meta + 5;
    }
}

bool IsValidUtf8(std::string_view text)
{
    // U8_NEXT moves i past one sequence and sets c negative when it is ill-formed, including one
    // cut off at the end. Empty and plain ASCII texts pass, so DetectCharset calls an unlabelled
    // ASCII page UTF-8.
    const auto *s = reinterpret_cast<const uint8_t *>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string_view Bom(std::string_view body, std::string &charset)
{
    // The result is a view into body without the mark. When there is no mark, charset is left as
    // it was, which DetectCharset reads as none found.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        charset = "utf-8";
        return body.substr(3);
    }
    if (body.substr(0, 2) == "\xFF\xFE") {
        charset = "utf-16le";
        return body.substr(2);
    }
    if (body.substr(0, 2) == "\xFE\xFF") {
        charset = "utf-16be";
        return body.substr(2);
    }
    return body;
}

// ---- writing the document back out ----------------------------------------

bool IsVoid(GumboTag tag)
{
    // For these Write stops after the start tag, with no children and no end tag.
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

bool IsRawText(GumboTag tag)
{
    // Text directly inside these is written as it stands: escaping would turn a<b in a script into
    // a&lt;b and change its meaning.
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_NOSCRIPT:
        return true;
    default:
        return false;
    }
}

std::string TagName(const GumboElement &element)
{
    std::string name;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(element.tag);
    } else {
        // Gumbo has no name for an unknown tag, so it is cut from the source text: <my-tag
        // class=x> is narrowed to my-tag and ends up as MY-TAG. The piece is a copy because the
        // call changes it in place.
        GumboStringPiece piece = element.original_tag;
        gumbo_tag_from_original_text(&piece);
        name.assign(piece.data, piece.length);
    }
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

void Escape(std::string &out, std::string_view text, bool attribute)
{
    // Text is copied in runs between the characters that need escaping.
    std::size_t run = 0;
    // Everything before run is already in out. For a<b as text, i = 1 appends "a" and "&lt;" and
    // sets run to 2; the append after the loop adds "b".
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        std::string_view entity;
        std::size_t length = 1;
        if (c == '&')
            entity = "&amp;";
        else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            // A no-break space is the two bytes C2 A0 in UTF-8, so both are replaced together.
            entity = "&nbsp;";
            length = 2;
        } else if (attribute && c == '"')
            entity = "&quot;";
        else if (!attribute && c == '<')
            entity = "&lt;";
        else if (!attribute && c == '>')
            entity = "&gt;";
        if (entity.empty()) {
            ++i;
            continue;
        }
        out.append(text.substr(run, i - run));
        out.append(entity);
        i += length;
        run = i;
    }
    out.append(text.substr(run));
}

// Declared ahead because Write and WriteChildren call each other.
void Write(std::string &out, const GumboNode &node, bool rawParent);

void WriteChildren(std::string &out, const GumboElement &element)
{
    const bool raw = IsRawText(element.tag);
    for (unsigned int i = 0; i < element.children.length; ++i)
        Write(out, *static_cast<const GumboNode *>(element.children.data[i]), raw);
}

void Write(std::string &out, const GumboNode &node, bool rawParent)
{
    switch (node.type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement &element = node.v.element;
        const std::string name = TagName(element);
        out += '<';
        out += name;
        for (unsigned int i = 0; i < element.attributes.length; ++i) {
            const auto *attr = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            out += ' ';
            out += attr->name;
            out += "=\"";
            // The parser has decoded entities in the value, so they must be escaped again or a
            // quote would end the attribute early.
            Escape(out, attr->value, true);
            out += '"';
        }
        out += '>';
        if (IsVoid(element.tag))
            return;
        WriteChildren(out, element);
        out += "</";
        out += name;
        out += '>';
        return;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
        if (rawParent)
            out += node.v.text.text;
        else
            Escape(out, node.v.text.text, false);
        return;
    case GUMBO_NODE_CDATA:
        out += "<![CDATA[";
        out += node.v.text.text;
        out += "]]>";
        return;
    case GUMBO_NODE_COMMENT:
        out += "<!--";
        out += node.v.text.text;
        out += "-->";
        return;
    case GUMBO_NODE_DOCUMENT:
        return;
    }
}

// The parser makes a great many small allocations (every token, node and
// growing buffer) and frees them all again when the tree is dropped. Taking
// them from blocks that are kept from one page to the next makes them a
// pointer bump, the tree is dropped by rewinding, and the heap does not hand
// its pages back to the system after every page only to fault them in again.
class TParseArena {
public:
    TParseArena() = default;
    TParseArena(const TParseArena &) = delete;
    TParseArena &operator=(const TParseArena &) = delete;

    void *Allocate(std::size_t size)
    {
        // Rounds up to a multiple of the alignment, a power of two: with 16, a size of 1 becomes
        // 16 and 17 becomes 32. This keeps used_ aligned for the next request.
        size = (size + Alignment - 1) & ~(Alignment - 1);
        while (current_ < blocks_.size()) {
            Block &block = blocks_[current_];
            // used_ never exceeds the block's size, so the subtraction cannot wrap.
            if (size <= block.size - used_) {
                void *p = block.data.get() + used_;
                used_ += size;
                return p;
            }
            // The rest of this block stays unused until the next rewind.
            ++current_;
            used_ = 0;
        }
        // Blocks double in size, so a page of any length needs few of them.
        const std::size_t last = blocks_.empty() ? FirstBlock / 2 : blocks_.back().size;
        // The first block is 256 KiB, then 512 KiB, 1 MiB and so on; a request larger than the
        // doubled size gets a block of its own size.
        const std::size_t blockSize = std::max(size, last * 2);
        // Growing the vector moves only the owning pointers, so addresses already handed out stay
        // valid.
        blocks_.push_back(Block{std::unique_ptr<std::byte[]>(new std::byte[blockSize]), blockSize});
        current_ = blocks_.size() - 1;
        used_ = size;
        return blocks_.back().data.get();
    }

    // Everything handed out so far is released at once; the blocks stay for
    // the next page, except what an unusually large page made the arena grow
    // beyond.
    void Rewind()
    {
        std::size_t kept = 0;
        std::size_t n = 0;
        // The first block is kept whatever its size. Blocks of 256 KiB, 512 KiB, 1 MiB and 2 MiB
        // add up to 3.75 MiB and stay; a following one of 4 MiB would pass the limit and is freed.
        while (n < blocks_.size() && (n == 0 || kept + blocks_[n].size <= KeepAtMost)) {
            kept += blocks_[n].size;
            ++n;
        }
        blocks_.resize(n);
        current_ = 0;
        used_ = 0;
    }

private:
    static constexpr std::size_t Alignment = alignof(std::max_align_t);
    static constexpr std::size_t FirstBlock = 256 * 1024;
    static constexpr std::size_t KeepAtMost = 4 * 1024 * 1024;

    struct Block {
        std::unique_ptr<std::byte[]> data;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    // Blocks after this one hold nothing yet, and used_ counts bytes in this one alone.
    std::size_t current_ = 0;
    std::size_t used_ = 0;
};

} // namespace

std::string DetectCharset(std::string_view body, std::string_view contentType)
{
    // A header charset that ICU can open outranks everything in the page; an unknown one is passed
    // over.
    std::string fromHeader = BrowserCharset(CharsetParameter(contentType));
    if (Known(fromHeader))
        return fromHeader;
    std::string fromBom;
    Bom(body, fromBom);
    if (!fromBom.empty())
        return fromBom;
    std::string fromMeta = BrowserCharset(MetaCharset(body));
    // A page that is already decoded cannot say it is UTF-16 from inside.
    if (Known(fromMeta) && fromMeta.rfind("utf-16", 0) != 0)
        return fromMeta;
    if (IsValidUtf8(body))
        return "utf-8";
    // Bytes with no usable label that are not valid UTF-8 are taken as Japanese text in the
    // Windows code page.
    return "windows-31j";
}

std::string DecodeToUtf8(std::string_view body, std::string_view contentType)
{
    const std::string charset = DetectCharset(body, contentType);
    std::string ignored;
    // The mark is dropped whichever source named the charset, so it does not end up in the text.
    const std::string_view bytes = Bom(body, ignored);
    if (charset == "utf-8" && IsValidUtf8(bytes))
        return std::string(bytes);
    // The program's own code page, with undecodable bytes as U+FFFD the way
    // a browser shows them.
    if (charset == "windows-31j")
        return cp932::ToUtf8(bytes);
    // Also takes pages labelled UTF-8 that contain ill-formed sequences, which ICU replaces with
    // U+FFFD.
    const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), charset.c_str());
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool IsDocumentType(std::string_view contentType)
{
    // Without a semicolon find gives npos and the whole text is taken. Text/HTML; charset=utf-8
    // becomes text/html, and a missing type counts as a document.
    std::string type = Lower(contentType.substr(0, contentType.find(';')));
    type = Trim(type);
    return type.empty() || type == "text/html" || type == "application/xhtml+xml";
}

std::string DocumentInnerHtml(std::string_view utf8Page)
{
    // One arena per thread lets calls reuse its blocks without locking.
    thread_local TParseArena arena;
    // The destructor rewinds on every way out, including an exception while out grows. The
    // returned string has its own memory and is not affected.
    struct TRewind {
        TParseArena &arena;
        ~TRewind() { arena.Rewind(); }
    } rewind{arena};

    GumboOptions options = kGumboDefaultOptions;
    options.userdata = &arena;
    // A lambda without captures converts to the C function pointer Gumbo wants, so the arena has
    // to arrive through userdata.
    options.allocator = [](void *userdata, std::size_t size) {
        return static_cast<TParseArena *>(userdata)->Allocate(size);
    };
    // Freed memory comes back with the rewind, all at once.
    options.deallocator = [](void *, void *) {};
    // Parse errors are never looked at; recording them only costs memory.
    options.max_errors = 0;
    // The tree lies in the arena and its original_tag pieces point into utf8Page, so both must
    // stay in place until writing is done.
    const GumboOutput *output = gumbo_parse_with_options(&options, utf8Page.data(), utf8Page.size());
    std::string out;
    // An eighth extra leaves room for end tags and entities the page did not spell out: 80,000
    // bytes reserve 90,000. Longer output still grows as needed.
    out.reserve(utf8Page.size() + utf8Page.size() / 8);
    if (output && output->root && output->root->type == GUMBO_NODE_ELEMENT)
        WriteChildren(out, output->root->v.element);
    return out;
}

} // namespace html
