#pragma once
// A mirror of the library of Aozora Bunko on 127.0.0.1, as it publishes
// itself: the zipped list of works (index_pages/…csv in a zip) and a zip of
// each work's text on the cards. Of the works the list names, one is still
// in copyright and one has no zip on the server; when each request came is
// kept, to tell how far apart they were.

#include "Archives.h"
#include "FaultServer.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

class TAozoraMirror {
public:
    using TClock = std::chrono::steady_clock;

    TAozoraMirror() : server_([this](const TFaultServer::TRequest &request) { return Answer(request); })
    {
        const std::vector<std::pair<std::string, std::string>> free = {
            {"000001/files/1_ruby_1.zip", Work("春の野", "野の花《はな》が咲いた。春の宵。")},
            {"000002/files/2_txt_2.zip", Work("夏の海", "海辺の宿で夏を過ごした。春は遠い。")},
            {"000003/files/3_ruby_3.zip", Work("秋の山", "山の紅葉《もみじ》を見た。")}};
        for (const auto &[path, text] : free)
            works_["/cards/" + path] =
                Zip({{path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 5) + ".txt", text}});
        const std::string cards = server_.Url("/cards/");
        const std::string csv =
            "\xEF\xBB\xBF作品ID,作品名,作品著作権フラグ,人物ID,人物著作権フラグ,テキストファイルURL,"
            "テキストファイル最終更新日\r\n"
            "1,春の野,なし,1,なし," +
            cards + "000001/files/1_ruby_1.zip,2026-01-05\r\n" + "2,夏の海,なし,2,なし," + cards +
            "000002/files/2_txt_2.zip,2026-02-05\r\n" + "3,秋の山,なし,3,なし," + cards +
            "000003/files/3_ruby_3.zip,2026-03-05\r\n" +
            // Still in copyright: never asked for.
            "4,冬の街,あり,4,あり," + cards + "000004/files/4_ruby_4.zip,2026-04-05\r\n" +
            // Named in the list, gone from the server.
            "5,消えた本,なし,5,なし," + cards + "000005/files/5_txt_5.zip,2026-05-05\r\n";
        list_ = Zip({{"list_person_all_extended_utf8.csv", csv}});
    }

    std::string ListUrl() const { return server_.Url("/index_pages/list_person_all_extended_utf8.zip"); }

    // A catalogue of the one entry.
    std::string Catalogue() const
    {
        return "{\"entries\": [{\"id\": \"aozora\", \"name\": \"青空文庫\", \"licence\": \"パブリックドメイン\", "
               "\"attribution\": \"青空文庫\", \"kind\": \"aozora-bunko\", \"url\": \"" +
               ListUrl() + "\"}]}";
    }

    // The zip of each free work that is on the server, by its path below /cards/.
    const std::map<std::string, std::string> &Works() const { return works_; }

    // The requests taken, in order: path and when it came.
    std::vector<std::pair<std::string, TClock::time_point>> Requests()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

    // A work as the library writes it: title, author, text, colophon.
    static std::string Work(const std::string &title, const std::string &text)
    {
        return title + "\n作者\n\n" + text + "\n\n底本：「" + title + "」架空書房\n青空文庫作成ファイル：\n";
    }

private:
    TFaultServer::TAnswer Answer(const TFaultServer::TRequest &request)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            requests_.emplace_back(request.path, TClock::now());
        }
        if (request.path == "/index_pages/list_person_all_extended_utf8.zip")
            return TFaultServer::File(list_, request);
        if (const auto work = works_.find(request.path); work != works_.end())
            return TFaultServer::File(work->second, request);
        return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0", ""};
    }

    std::map<std::string, std::string> works_;
    std::string list_;
    std::mutex lock_;
    std::vector<std::pair<std::string, TClock::time_point>> requests_;
    TFaultServer server_;
};

} // namespace fixture
