/*
 * Reads a request for a comparison from its URL query and its body, which may be a URL-encoded
 * form, a multipart form or JSON, into one map of fields, or into an error text. The query goes in
 * first and the body after it, so a body field replaces a query field of the same name. Form
 * values are still raw bytes after splitting and become UTF-8 only once the charset is known.
 */
#include "service/pages/CompareRequest.h"

#include "corpus/TextDecoding.h"
#include "text/Utf8.h"

#include <nlohmann/json.hpp>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

namespace {

// Takes either case, so 'f' and 'F' both give 15; -1 means not a hex digit.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // std::tolower is undefined for negative values, which a plain char above 0x7F can have.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In form encoding a plus stands for a space; a real plus arrives as %2B and is decoded
        // below.
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, "A". A percent sign without two hex digits after it is
            // kept as it stands. The result is bytes in the form's charset, not yet UTF-8.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Broken UTF-8 with U+FFFD for each broken sequence.
std::string Mended(std::string_view bytes)
{
    std::string out;
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        // U8_NEXT moves i past the sequence, so its start has to be kept to copy a good one
        // unchanged.
        const std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at)));
    }
    return out;
}

// No charset at all counts as UTF-8 too; FormText still checks the bytes.
bool IsUtf8Name(const std::string &charset)
{
    return charset.empty() || charset == "utf-8" || charset == "utf8";
}

// A keyword of a JSON list stays one line of the list.
std::string OneLine(std::string keyword)
{
    // A newline inside a keyword would otherwise split it in two when the list is cut into lines.
    std::replace_if(
        keyword.begin(), keyword.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return keyword;
}

} // namespace

std::vector<std::pair<std::string, std::string>> UrlEncodedFields(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> fields;
    // Fields past MaxFormFields are ignored. "a=1&b" gives a with "1" and b with an empty value;
    // empty pairs, as in "a=1&&b", are skipped.
    for (std::size_t from = 0; from <= text.size() && fields.size() < MaxFormFields;) {
        std::size_t end = text.find('&', from);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view pair = text.substr(from, end - from);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            // Decoded only after the split, so that an encoded %26 or %3D stays inside its value.
            fields.emplace_back(PercentDecoded(pair.substr(0, equals)), equals == std::string_view::npos
                                                                            ? std::string()
                                                                            : PercentDecoded(pair.substr(equals + 1)));
        }
        from = end + 1;
    }
    return fields;
}

std::string CharsetOf(std::string_view contentType)
{
    const std::string type = Lower(contentType);
    std::size_t at = type.find("charset=");
    if (at == std::string::npos)
        return {};
    // Steps over the 8 characters of "charset=". From "text/plain; charset="Shift_JIS"" comes
    // shift_jis, in lower case and without its quotes.
    at += 8;
    std::size_t end = type.find(';', at);
    std::string charset = type.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::erase_if(charset, [](char c) { return c == '"' || c == '\'' || c == ' ' || c == '\t'; });
    return charset;
}

std::string FormText(std::string_view bytes, const std::string &charset)
{
    // A declared or assumed UTF-8 is believed only if the bytes are valid; otherwise they go on to
    // the guess below.
    if (IsUtf8Name(charset) && IsValidUtf8(bytes))
        return std::string(bytes);
    if (!IsUtf8Name(charset)) {
        UErrorCode status = U_ZERO_ERROR;
        // An unknown charset name sets a failing status, and the guess is tried instead.
        UConverter *converter = ucnv_open(charset.c_str(), &status);
        if (U_SUCCESS(status)) {
            // Bytes the charset does not hold stop the reading: the form
            // was in some other charset.
            ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            icu::UnicodeString text(bytes.data(), static_cast<std::int32_t>(bytes.size()), converter, status);
            // Closed before the status is looked at, so that a failed conversion releases it too.
            ucnv_close(converter);
            if (U_SUCCESS(status)) {
                std::string utf8;
                return text.toUTF8String(utf8);
            }
        }
    }
    // The last resort after this guess is mending, so a form value always gives some text and
    // never an error.
    if (std::optional<std::string> guessed = DecodeText(bytes))
        return *guessed;
    return Mended(bytes);
}

TCompareAsked ReadCompareRequest(const std::multimap<std::string, std::string> &query, std::string_view contentType,
                                 std::string_view body, const std::vector<TFormPart> &parts)
{
    TCompareAsked asked;
    for (const auto &[name, value] : query) {
        // Keywords chosen one by one (the rows ticked on the page of what
        // surrounds a keyword) come as k once each: one list.
        const auto known = asked.fields.find(name);
        // k=a and k=b become "a\nb", two lines of one list. For other names a later value replaces
        // the earlier.
        if (name == "k" && known != asked.fields.end())
            known->second += "\n" + Mended(value);
        else
            asked.fields[name] = Mended(value);
    }
    const std::string type = Lower(contentType.substr(0, contentType.find(';')));
    std::string charset = CharsetOf(contentType);
    if (type == "application/x-www-form-urlencoded") {
        // Gone through twice, because _charset_ may stand after the fields it applies to. A
        // charset in the content type takes precedence over it.
        const auto fields = UrlEncodedFields(body);
        // A form may say its charset in a field of its own.
        for (const auto &[name, value] : fields)
            if (name == "_charset_" && charset.empty())
                charset = Lower(value);
        for (const auto &[name, value] : fields)
            asked.fields[name] = FormText(value, charset);
    } else if (type == "multipart/form-data") {
        for (const TFormPart &part : parts)
            if (part.name == "_charset_" && charset.empty())
                charset = Lower(part.bytes);
        for (const TFormPart &part : parts) {
            // A part that states its own charset is read by that; the others use the form's.
            const std::string own = CharsetOf(part.contentType);
            asked.fields[part.name] = FormText(part.bytes, own.empty() ? charset : own);
        }
    } else if (type == "application/json") {
        // With exceptions off, broken JSON gives a discarded value, which is not an object and so
        // meets the same error below.
        const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
        // On a const object, operator[] requires the key to exist, so contains has to be asked
        // first.
        const auto text = [&](const char *field) { return json.contains(field) && json[field].is_string(); };
        if (!json.is_object()) {
            asked.error = "JSON のオブジェクトではありません。";
            return asked;
        }
        if (json.contains("keywords") && json["keywords"].is_array()) {
            std::string list;
            for (const auto &keyword : json["keywords"]) {
                if (!keyword.is_string()) {
                    asked.error = "keywords は文字列の配列にしてください。";
                    return asked;
                }
                // ["a", "b"] becomes "a\nb\n", the same form as a typed list, so that both are
                // split alike later.
                list += OneLine(keyword.get<std::string>()) + "\n";
            }
            asked.fields["k"] = Mended(list);
        } else if (text("k")) {
            asked.fields["k"] = Mended(json["k"].get<std::string>());
        } else {
            // The body has to bring its own keywords, even when the query already held a k.
            asked.error = "keywords（文字列の配列）か k（1 行に 1 語の文字列）がありません。";
            return asked;
        }
        // Read only when they are strings; a value of another type is passed over without an
        // error.
        for (const char *field : {"sort", "sorted", "format"})
            if (text(field))
                asked.fields[field] = Mended(json[field].get<std::string>());
    } else if (!type.empty() && !body.empty()) {
        asked.error = "この形式の本文は読めません（";
        // The type comes from the request and may hold broken UTF-8, so it is mended before it
        // joins the message.
        asked.error += Mended(type);
        asked.error += "）。";
    }
    return asked;
}
