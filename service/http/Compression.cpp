/*
 * Replaces a response's body with a content provider over bytes prepared once, gzip-compressed if
 * the client accepts that. SendAsPrepared takes the body out, asks AcceptsGzip about the request
 * and falls back to the plain bytes when Gzip returns nothing. It must run after the body and
 * Content-Type are set, since it reads both.
 */
#include "service/http/Compression.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace {

// Whether the Accept-Encoding header lists gzip with a weight above zero.
bool AcceptsGzip(const httplib::Request &request)
{
    const std::string header = request.get_header_value("Accept-Encoding");
    std::size_t from = 0;
    while (from <= header.size()) {
        std::size_t end = header.find(',', from);
        if (end == std::string::npos)
            end = header.size();
        std::string item = header.substr(from, end - from);
        std::string coding = item.substr(0, item.find(';'));
        coding.erase(0, coding.find_first_not_of(" \t"));
        coding.erase(coding.find_last_not_of(" \t") + 1);
        for (char &c : coding)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (coding == "gzip") {
            // The first gzip item decides: "gzip" alone and "gzip;q=0.5" are accepted, "gzip;q=0"
            // is refused. A lone "*" does not count as gzip.
            const auto q = item.find("q=");
            return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
        }
        from = end + 1;
    }
    return false;
}

std::string Gzip(const std::string &data)
{
    z_stream stream{};
    // 15 window bits + 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can end the
    // stream. Any other result returns an empty string, which the caller takes as not compressed.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

} // namespace

// Compressed at zlib's default level and handed over with the length, so
// that the HTTP library sends the page as it is.
void SendAsPrepared(const httplib::Request &request, httplib::Response &response)
{
    // A body that already has an encoding would otherwise be compressed a second time.
    if (response.body.empty() || response.has_header("Content-Encoding"))
        return;
    std::string body = std::move(response.body);
    response.body.clear();
    if (AcceptsGzip(request)) {
        if (std::string compressed = Gzip(body); !compressed.empty()) {
            body = std::move(compressed);
            response.set_header("Content-Encoding", "gzip");
        }
    }
    // Set for plain answers too, so that a cache keeps the two forms apart.
    response.set_header("Vary", "Accept-Encoding");
    const std::string type = response.get_header_value("Content-Type");
    // set_content_provider adds the type again, and the headers can hold a name more than once, so
    // the old entry goes first.
    response.headers.erase("Content-Type");
    // The provider is called after this function has returned, so the lambda must own the bytes;
    // they are shared so that copying the lambda does not copy the page.
    auto content = std::make_shared<const std::string>(std::move(body));
    response.set_content_provider(content->size(), type,
                                  [content](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                      return sink.write(content->data() + offset, length);
                                  });
}
