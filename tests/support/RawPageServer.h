#pragma once
// An HTTP server on the test's own thread that writes its one answer byte
// for byte as the test frames it: with a length, in chunks, compressed, or
// trickling. The window pumps events while it waits for a page, so the
// server is served by the same loop. It keeps sending for as long as the
// body source gives bytes and the client stays connected.

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <functional>
#include <memory>

class TRawPageServer : public QObject {
public:
    enum class TFraming { Length, Chunked };

    // head: the status line and headers (without the blank line); body:
    // the next piece of the body, empty when there is no more.
    TRawPageServer(QByteArray head, TFraming framing, std::function<QByteArray()> body, int paceMs = 0)
        : head_(std::move(head)), framing_(framing), body_(std::move(body))
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            client_ = server_.nextPendingConnection();
            client_->write(head_ + "\r\n\r\n");
            if (pace_.interval() > 0) {
                pace_.start();
            } else {
                connect(client_, &QTcpSocket::bytesWritten, this, [this] { Feed(); });
                Feed();
            }
        });
        pace_.setInterval(paceMs);
        connect(&pace_, &QTimer::timeout, this, [this] { Send(); });
    }

    int Port() const { return server_.serverPort(); }
    // Body bytes written so far, as sent (compressed ones compressed).
    qint64 Sent() const { return sent_; }

private:
    // Keeps a little queued for the client without ever piling up more.
    void Feed()
    {
        while (client_ && client_->state() == QAbstractSocket::ConnectedState && client_->bytesToWrite() < 64 * 1024)
            if (!Send())
                return;
    }

    bool Send()
    {
        if (!client_ || client_->state() != QAbstractSocket::ConnectedState) {
            pace_.stop();
            return false;
        }
        const QByteArray piece = body_();
        if (piece.isEmpty()) {
            if (framing_ == TFraming::Chunked)
                client_->write("0\r\n\r\n");
            client_->disconnectFromHost();
            pace_.stop();
            return false;
        }
        sent_ += piece.size();
        if (framing_ == TFraming::Chunked)
            client_->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            client_->write(piece);
        return true;
    }

    QTcpServer server_;
    QByteArray head_;
    TFraming framing_;
    std::function<QByteArray()> body_;
    QTimer pace_;
    QPointer<QTcpSocket> client_;
    qint64 sent_ = 0;
};

// Endless text, gzip-compressed as it is asked for: each call gives the
// next piece of the compressed stream.
class TGzipStream {
public:
    explicit TGzipStream(QByteArray pattern) : pattern_(std::move(pattern))
    {
        stream_ = std::make_unique<z_stream>();
        deflateInit2(stream_.get(), 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
        while (input_.size() < 1024 * 1024)
            input_ += pattern_;
    }
    ~TGzipStream() { deflateEnd(stream_.get()); }
    TGzipStream(const TGzipStream &) = delete;
    TGzipStream &operator=(const TGzipStream &) = delete;

    QByteArray Next()
    {
        QByteArray out(64 * 1024, '\0');
        stream_->next_out = reinterpret_cast<Bytef *>(out.data());
        stream_->avail_out = static_cast<uInt>(out.size());
        while (stream_->avail_out == static_cast<uInt>(out.size())) {
            stream_->next_in = reinterpret_cast<Bytef *>(input_.data());
            stream_->avail_in = static_cast<uInt>(input_.size());
            deflate(stream_.get(), Z_SYNC_FLUSH);
            inflated_ += input_.size() - stream_->avail_in;
        }
        out.truncate(out.size() - static_cast<qsizetype>(stream_->avail_out));
        return out;
    }
    // How much text the pieces so far hold.
    qint64 Inflated() const { return inflated_; }

private:
    QByteArray pattern_;
    QByteArray input_;
    std::unique_ptr<z_stream> stream_;
    qint64 inflated_ = 0;
};
