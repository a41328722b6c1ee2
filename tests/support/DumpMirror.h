#pragma once
// A mirror of a wiki's dumps on 127.0.0.1, as the dumps are published: a
// listing of dated folders, each with its dumpstatus.json, and the dump's
// file of a few articles; the first request for the file may be cut off
// half way or slowed, and the status may give a checksum the file does not
// have. A newer dump can be published while it runs.

#include "FaultServer.h"
#include "Sha1.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct TDumpMirrorFaults {
    bool cutOnce = false;   // the first request for the file ends half way
    int stallOnceMs = 0;    // or pauses half way this long
    bool wrongSha1 = false; // the status's checksum is not the file's
};

class TDumpMirror {
public:
    static constexpr const char *Date = "20261201";

    explicit TDumpMirror(TDumpMirrorFaults faults = {})
        : faults_(faults), server_([this](const TFaultServer::TRequest &request) { return Answer(request); })
    {
    }

    // The wiki's folder, for the catalogue's url.
    std::string WikiUrl() const { return server_.Url("/jawiki/"); }
    const std::string &Xml() const { return xml_; }
    // A newer dated folder, its dump holding xml.
    void Publish(const std::string &date, const std::string &xml)
    {
        std::lock_guard<std::mutex> guard(lock_);
        newer_[date] = xml;
    }
    int FileRequests() const { return fileRequests_; }
    long long FileBytesSent() const { return fileBytes_; }

    // A catalogue of the one entry.
    std::string Catalogue() const
    {
        return "{\"entries\": [{\"id\": \"jawiki\", \"name\": \"日本語版ウィキペディア\", \"licence\": \"CC BY-SA "
               "4.0\", "
               "\"attribution\": \"ウィキペディアの執筆者（CC BY-SA 4.0）\", \"kind\": \"mediawiki-dump\", "
               "\"description\": \"全記事\", \"download_bytes\": 600, \"url\": \"" +
               WikiUrl() + "\", \"index_bytes\": 1000}]}";
    }

    static std::string Articles()
    {
        return Dump({{"東京", "'''東京'''は{{lang|en|Tokyo}}とも書く。[[日本]]の首都。"},
                     {"京都", "{{仮リンク|平安京|en|Heian-kyō}}の跡に広がる[[京都市|都]]。"},
                     {"大阪", "商いの町。{{ruby|難波|なにわ}}とも呼ばれた。"}});
    }

    // A dump of the articles (title, wikitext).
    static std::string Dump(const std::vector<std::pair<std::string, std::string>> &articles)
    {
        std::string xml = "<mediawiki xmlns=\"http://www.mediawiki.org/xml/export-0.11/\" version=\"0.11\">\n";
        int id = 0;
        for (const auto &[title, text] : articles) {
            std::string escaped;
            for (const char c : text)
                escaped += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
            xml += "<page><title>" + title + "</title><ns>0</ns><id>" + std::to_string(++id) + "</id><revision><text>" +
                   escaped + "</text></revision></page>\n";
        }
        return xml + "</mediawiki>\n";
    }

private:
    TFaultServer::TAnswer Answer(const TFaultServer::TRequest &request)
    {
        const std::string name = std::string("jawiki-") + Date + "-pages-articles-multistream.xml";
        const std::string folder = std::string("/jawiki/") + Date + "/";
        std::lock_guard<std::mutex> guard(lock_);
        if (request.path == "/jawiki/") {
            std::string listing =
                "<a href=\"20261101/\">20261101/</a> <a href=\"" + std::string(Date) + "/\">" + Date + "/</a>";
            for (const auto &[date, xml] : newer_)
                listing += " <a href=\"" + date + "/\">" + date + "/</a>";
            return TFaultServer::File(listing, request);
        }
        for (const auto &[date, xml] : newer_) {
            const std::string dated = "jawiki-" + date + "-pages-articles-multistream.xml";
            if (request.path == "/jawiki/" + date + "/dumpstatus.json")
                return TFaultServer::File(
                    "{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": {\"" + dated +
                        "\": {\"size\": " + std::to_string(xml.size()) + ", \"sha1\": \"" + Sha1Hex(xml) + "\"}}}}}",
                    request);
            if (request.path == "/jawiki/" + date + "/" + dated)
                return TFaultServer::File(xml, request);
        }
        if (request.path == folder + "dumpstatus.json") {
            const std::string sha1 = faults_.wrongSha1 ? std::string(40, '0') : Sha1Hex(xml_);
            return TFaultServer::File("{\"jobs\": {\"articlesmultistreamdump\": {\"status\": \"done\", \"files\": {\"" +
                                          name + "\": {\"size\": " + std::to_string(xml_.size()) + ", \"sha1\": \"" +
                                          sha1 + "\"}}}}}",
                                      request);
        }
        if (request.path == folder + name) {
            TFaultServer::TAnswer answer = TFaultServer::File(xml_, request);
            if (++fileRequests_ == 1 && (faults_.cutOnce || faults_.stallOnceMs > 0)) {
                answer.cutAfter = xml_.size() / 2;
                answer.stallMs = faults_.stallOnceMs;
            }
            fileBytes_ += static_cast<long long>(std::min(answer.cutAfter, answer.body.size()));
            return answer;
        }
        return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0", ""};
    }

    TDumpMirrorFaults faults_;
    std::string xml_ = Articles();
    std::mutex lock_;
    std::map<std::string, std::string> newer_;
    std::atomic<int> fileRequests_{0};
    std::atomic<long long> fileBytes_{0};
    TFaultServer server_;
};

} // namespace fixture
