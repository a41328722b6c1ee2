#pragma once
// A file server on 127.0.0.1 that answers as the test tells it, byte for
// byte: a connection cut off mid-file, a range answered with the whole
// file or from the wrong place, a body longer than it said, a stall. Each
// connection is answered on a thread of its own and closed after its
// answer; it counts the body bytes it sent.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fixture {

// The sockets of the system, as both kinds of system name them.
#ifdef _WIN32
using TSocket = SOCKET;
inline void CloseSocket(TSocket socket)
{
    ::shutdown(socket, SD_BOTH);
    ::closesocket(socket);
}
inline TSocket ListeningSocket()
{
    return ::socket(AF_INET, SOCK_STREAM, 0);
}
inline TSocket Accept(TSocket listener)
{
    const TSocket connection = ::accept(listener, nullptr, nullptr);
    return connection == INVALID_SOCKET ? -1 : connection;
}
constexpr int NoSignal = 0;
// Winsock is started once for each server and left when it is done.
struct TSockets {
    TSockets()
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~TSockets() { ::WSACleanup(); }
};
#else
using TSocket = int;
inline void CloseSocket(TSocket socket)
{
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}
inline TSocket ListeningSocket()
{
    const TSocket listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    return listener;
}
inline TSocket Accept(TSocket listener)
{
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
constexpr int NoSignal = MSG_NOSIGNAL;
struct TSockets {};
#endif

class TFaultServer {
public:
    struct TRequest {
        std::string path;
        long long rangeFrom = -1; // from "Range: bytes=N-", or -1
        std::string userAgent;
        int number = 0; // 1 for the first request the server took
    };
    struct TAnswer {
        std::string head; // status line and headers, without the blank line
        std::string body;
        std::size_t cutAfter = std::string::npos; // body bytes sent before the connection is closed
        int stallMs = 0;                          // a pause after that many bytes instead of closing
    };
    using THandler = std::function<TAnswer(const TRequest &)>;

    explicit TFaultServer(THandler handler) : handler_(std::move(handler))
    {
        listener_ = ListeningSocket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TFaultServer()
    {
        {
            std::lock_guard<std::mutex> lock(stallLock_);
            stopping_ = true;
        }
        stallWake_.notify_all();
        CloseSocket(listener_);
        thread_.join();
    }
    TFaultServer(const TFaultServer &) = delete;
    TFaultServer &operator=(const TFaultServer &) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    long long BodyBytesSent() const { return sent_; }
    int Requests() const { return requests_; }

    // The file as a server that keeps to ranges answers it.
    static TAnswer File(const std::string &bytes, const TRequest &request)
    {
        if (request.rangeFrom > 0 && request.rangeFrom < static_cast<long long>(bytes.size())) {
            const auto from = static_cast<std::size_t>(request.rangeFrom);
            return {"HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(bytes.size() - from) +
                        "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(bytes.size() - 1) +
                        "/" + std::to_string(bytes.size()),
                    bytes.substr(from)};
        }
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()), bytes};
    }

private:
    void Serve()
    {
        std::vector<std::thread> answering;
        while (!stopping_) {
            const TSocket connection = Accept(listener_);
            if (connection != TSocket(-1))
                answering.emplace_back([this, connection] { Answer(connection); });
        }
        for (std::thread &thread : answering)
            thread.join();
    }

    // One connection, on a thread of its own: a stalled answer holds up no
    // other.
    void Answer(TSocket connection)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        TRequest parsed;
        parsed.number = ++requests_;
        const std::size_t pathStart = request.find(' ');
        const std::size_t pathEnd = request.find(' ', pathStart + 1);
        if (pathStart != std::string::npos && pathEnd != std::string::npos)
            parsed.path = request.substr(pathStart + 1, pathEnd - pathStart - 1);
        if (const std::size_t range = request.find("\r\nRange: bytes="); range != std::string::npos)
            parsed.rangeFrom = std::stoll(request.substr(range + 15));
        if (const std::size_t agent = request.find("\r\nUser-Agent: "); agent != std::string::npos)
            parsed.userAgent = request.substr(agent + 14, request.find("\r\n", agent + 2) - agent - 14);
        const TAnswer answer = handler_(parsed);
        const std::string head = answer.head + "\r\nConnection: close\r\n\r\n";
        Send(connection, head.data(), head.size());
        const std::size_t first = std::min(answer.cutAfter, answer.body.size());
        if (Send(connection, answer.body.data(), first))
            sent_ += static_cast<long long>(first);
        if (answer.stallMs > 0 && first < answer.body.size()) {
            std::unique_lock<std::mutex> lock(stallLock_);
            stallWake_.wait_for(lock, std::chrono::milliseconds(answer.stallMs), [this] { return stopping_.load(); });
            lock.unlock();
            if (!stopping_ && Send(connection, answer.body.data() + first, answer.body.size() - first))
                sent_ += static_cast<long long>(answer.body.size() - first);
        }
        CloseSocket(connection);
    }

    static bool Send(TSocket connection, const char *data, std::size_t size)
    {
        while (size > 0) {
            const auto n = ::send(connection, data, static_cast<int>(size), NoSignal);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    TSockets sockets_;
    THandler handler_;
    TSocket listener_ = TSocket(-1);
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long long> sent_{0};
    std::atomic<int> requests_{0};
    std::mutex stallLock_;
    std::condition_variable stallWake_;
    std::thread thread_;
};

} // namespace fixture
