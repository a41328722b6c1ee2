/*
 * Fetches over HTTP with libcurl: a large file to disk, with resuming, retries and checks, or a
 * small document into memory under a size bound. Download writes to a part file with a JSON note
 * beside it saying which target the bytes belong to, and renames the part to its final name once
 * size and checksum have passed. Each try has its own TAttempt, shared by the callbacks: OnHeader
 * records the answer, OnBody has Decide judge it and then stores the bytes, OnTransfer watches for
 * a stop or a stall. They leave their reason in the attempt, and Download's loop makes of it a
 * retry, a stop or an end.
 */
#include "fetch/Download.h"

#include "system/Digest.h"
#include "system/DiskSpace.h"
#include "system/File.h"
#include "system/FileStatus.h"
#include "system/PathText.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// Lets the handle be closed on whichever path a function returns by.
struct TCurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
using TCurl = std::unique_ptr<CURL, TCurlDeleter>;

struct TCurlListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// libcurl's global set-up has to come before its other calls. The local static runs it once, even
// when several threads arrive together.
void InitCurlOnce()
{
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)initialised;
}

// The options every request of ours has: who asks, what is trusted, which
// schemes a redirect may lead to, when the line counts as stalled.
TCurl NewRequest(const std::string &url, const TDownloadOptions &options)
{
    InitCurlOnce();
    TCurl curl(curl_easy_init());
    if (!curl)
        return curl;
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // From https only to https; from http to either.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, url.rfind("https://", 0) == 0 ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // A file given here takes the place of libcurl's default certificates; with none given the
    // default stands.
    if (!options.trustedCaFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, options.trustedCaFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A download tells a stall by its own clock (no byte for so long);
    // this bound, which averages over some seconds, holds small documents.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // At least 1, since libcurl takes 0 as no limit at all.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, options.stallSeconds)));
    // Keeps libcurl from using signals for its timeouts, which would not go well with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Offsets, ranges and sizes here count the file's own bytes, so the server is asked not to
    // compress them.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "identity");
    return curl;
}

// Faults of the line or of the server's moment, worth another attempt.
bool IsNetworkFault(CURLcode code)
{
    // What falls to the default, such as a refused certificate or redirect, would most likely end
    // the same way again. Errors raised by the callbacks here are judged by the attempt's own
    // failure first.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
        return true;
    default:
        return false;
    }
}

std::string Words(CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "a redirect led to another scheme, or from https to plain http: not followed";
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many redirects";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return "the server's certificate is not one this system trusts";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the server's name is not known (no network?)";
    case CURLE_COULDNT_CONNECT:
        return "the server cannot be reached (no network?)";
    case CURLE_OPERATION_TIMEDOUT:
        return "the server stopped sending";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return "the connection was cut off";
    default:
        return curl_easy_strerror(code);
    }
}

constexpr std::size_t WriteBytes = 1 << 20;

// One request for the file's bytes from those on disk on.
struct TAttempt {
    const TFile *file = nullptr;
    long long offset = 0;   // the bytes on disk when it started, asked for from there
    long long expected = 0; // the whole file's size, or 0
    long long ceiling = 0;  // with none expected, the most it may be, or 0
    // The bytes taken for the file so far, those still waiting in pending included; after a failed
    // write it can be more than the disk holds.
    long long onDisk = 0;
    // This attempt's bytes alone, without those it went on from; Download adds them up over the
    // attempts.
    long long received = 0;
    // The answer as its headers said, for the last response (redirects
    // come first).
    long status = 0;
    // In these three, -1 means the header was absent or held no number.
    long long rangeStart = -1;
    long long rangeTotal = -1;
    long long contentLength = -1;
    // Set once Decide has judged the answer, so that it is done once per attempt.
    bool decided = false;
    std::string failure;
    bool retry = false;   // the failure is worth another attempt
    bool discard = false; // the bytes on disk are not the file's: start again from none
    const std::atomic<bool> *stop = nullptr;
    const TProgressSink *progress = nullptr;
    TClock::time_point lastReport{};
    // Starts with the attempt, so the time spent connecting counts towards the stall limit too.
    TClock::time_point lastByte = TClock::now();
    std::chrono::seconds stallLimit{60};
    TClock::time_point rateStart = TClock::now();
    long long rateBytes = 0;
    double rate = 0;

    std::string pending; // received, not yet written
    // Tells a fault of the disk from a refusal by the server: Download keeps the part file for the
    // first, and does not try the last write again.
    bool writeFailed = false;

    // Writes what was received; false (with the failure) when the disk
    // refuses it.
    bool Flush()
    {
        const bool written = file->WriteAll(pending.data(), pending.size());
        // Taken at once, before another call can change errno.
        const int error = written ? 0 : errno;
        pending.clear();
        writeFailed = !written;
        if (!written)
            Fail(error == ENOSPC ? std::string("the disk is full: the bytes fetched are kept, to go on from")
                                 : std::string("the file cannot be written: ") + std::strerror(error),
                 false);
        return written;
    }

    // The last reason given stands. startAgain is for bytes that cannot be the beginning of this
    // file, so that going on from them would spoil it.
    void Fail(const std::string &why, bool retryable, bool startAgain = false)
    {
        failure = why;
        retry = retryable;
        discard = startAgain;
    }

    void Report(bool force)
    {
        const auto now = TClock::now();
        const double seconds = std::chrono::duration<double>(now - rateStart).count();
        if (seconds >= 1.0) {
            // The rate is renewed after a second or more, and the new figure counts for three
            // tenths: 10 MB/s followed by a second at 20 shows 0.7 * 10 + 0.3 * 20 = 13. The first
            // figure is taken whole.
            const double recent = static_cast<double>(onDisk - rateBytes) / seconds;
            rate = rate == 0 ? recent : 0.7 * rate + 0.3 * recent;
            rateStart = now;
            rateBytes = onDisk;
        }
        // At most about four reports a second, unless forced at the start and end of an attempt.
        if (!force && now - lastReport < std::chrono::milliseconds(250))
            return;
        lastReport = now;
        if (*progress)
            (*progress)({onDisk, expected, rate, false});
    }
};

// Reads the leading digits and stops at the first other character: "100-199/200" gives 100, "*"
// gives -1.
long long ParseNumber(std::string_view text)
{
    long long value = 0;
    bool any = false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        // Checked before multiplying: 2^56 * 10 + 9 still fits in a long long, so the value cannot
        // overflow.
        if (value > (1LL << 56))
            return -1;
        value = value * 10 + (c - '0');
        any = true;
    }
    return any ? value : -1;
}

// libcurl hands header lines over with their line ending, which goes here as well.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// name must be given in lower case, as only the line's letters are lowered. The length check comes
// first so that the colon is looked for inside the line.
bool HeaderIs(std::string_view line, std::string_view name, std::string_view &value)
{
    if (line.size() <= name.size() || line[name.size()] != ':')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return false;
    value = Trimmed(line.substr(name.size() + 1));
    return true;
}

// libcurl calls this with one whole header line at a time, not ended by a null. Returning anything
// but its length would end the transfer.
size_t OnHeader(char *data, size_t size, size_t count, void *user)
{
    auto &attempt = *static_cast<TAttempt *>(user);
    const std::string_view line(data, size * count);
    std::string_view value;
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect, or a 100): what came before is
        // another's.
        const std::size_t space = line.find(' ');
        // "HTTP/1.1 206 Partial Content" gives 206: the number after the first space.
        attempt.status = space == std::string_view::npos ? 0 : ParseNumber(line.substr(space + 1));
        attempt.rangeStart = attempt.rangeTotal = attempt.contentLength = -1;
    } else if (HeaderIs(line, "content-length", value)) {
        attempt.contentLength = ParseNumber(value);
    } else if (HeaderIs(line, "content-range", value) && value.rfind("bytes ", 0) == 0) {
        value.remove_prefix(6);
        // From "100-199/200" the start is 100 and the total 200. A total of "*", which means the
        // server does not know it, stays -1.
        attempt.rangeStart = ParseNumber(value);
        const std::size_t slash = value.find('/');
        attempt.rangeTotal = slash == std::string_view::npos ? -1 : ParseNumber(value.substr(slash + 1));
    }
    return size * count;
}

// Whether the first bytes of the answer may go on the file, and from where.
bool Decide(TAttempt &attempt)
{
    // Set before the judging, so a refused answer counts as decided and Download does not judge it
    // again.
    attempt.decided = true;
    if (attempt.status == 206) {
        // Bytes from another place would be put after those on disk and spoil the file. A 206
        // without a readable range has -1 here and is refused too, even when the start asked for
        // was 0.
        if (attempt.rangeStart != attempt.offset) {
            attempt.Fail("the server sent another part of the file than was asked for", true, true);
            return false;
        }
        // Another total means another file than the catalogue describes, and asking again would
        // not change that. An unknown total passes; the count in OnBody guards the size then.
        if (attempt.expected > 0 && attempt.rangeTotal >= 0 && attempt.rangeTotal != attempt.expected) {
            attempt.Fail("the server's file has " + std::to_string(attempt.rangeTotal) + " bytes, not the " +
                             std::to_string(attempt.expected) + " expected",
                         false, true);
            return false;
        }
        return true;
    }
    if (attempt.status == 200) {
        // -1 when the server does not state a length, which passes here and is left to the count
        // in OnBody.
        const long long whole = attempt.contentLength;
        if (attempt.expected > 0 && whole >= 0 && whole != attempt.expected) {
            attempt.Fail("the server's file has " + std::to_string(whole) + " bytes, not the " +
                             std::to_string(attempt.expected) + " expected",
                         false, true);
            return false;
        }
        if (attempt.offset > 0) {
            // The whole file came where its rest was asked for: it is
            // written again from its start.
            if (!attempt.file->Resize(0) || !attempt.file->SeekTo(0)) {
                attempt.Fail(std::string("the file cannot be written: ") + std::strerror(errno), false);
                return false;
            }
            // Both go back together: what follows is counted from the file's first byte.
            attempt.offset = attempt.onDisk = 0;
        }
        return true;
    }
    // A 5xx or a 429 (too many requests) may pass with time; others, such as 404, are taken as
    // final.
    attempt.Fail("the server answered " + std::to_string(attempt.status),
                 attempt.status >= 500 || attempt.status == 429);
    return false;
}

// Returning less than n makes libcurl give up with a write error, so the real reason is put in the
// attempt before each such return.
size_t OnBody(char *data, size_t size, size_t count, void *user)
{
    auto &attempt = *static_cast<TAttempt *>(user);
    const std::size_t n = size * count;
    if (!attempt.decided && !Decide(attempt))
        return 0;
    // Looked at before the bytes are kept, so none beyond the size reaches the disk. With 900 of
    // 1000 on disk, a piece of 101 is refused and one of 100 is taken.
    if (attempt.expected > 0 && attempt.onDisk + static_cast<long long>(n) > attempt.expected) {
        attempt.Fail("the server sent more than the file's " + std::to_string(attempt.expected) + " bytes", false,
                     true);
        return 0;
    }
    if (attempt.ceiling > 0 && attempt.onDisk + static_cast<long long>(n) > attempt.ceiling) {
        attempt.Fail("the server sent more than " + std::to_string(attempt.ceiling) + " bytes", false, true);
        return 0;
    }
    // Gathered into writes of a megabyte: a write per packet of the line
    // costs more than the copy.
    attempt.pending.append(data, n);
    if (attempt.pending.size() >= WriteBytes && !attempt.Flush())
        return 0;
    attempt.onDisk += static_cast<long long>(n);
    attempt.received += static_cast<long long>(n);
    // Starts the stall clock again.
    attempt.lastByte = TClock::now();
    attempt.Report(false);
    return n;
}

// libcurl calls this now and then even while nothing arrives, which is what lets a dead line be
// noticed. A return other than 0 ends the transfer as aborted by a callback.
int OnTransfer(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto &attempt = *static_cast<TAttempt *>(user);
    // No failure is set here: an abort without one is how Download knows a stop from a stall.
    if (attempt.stop->load())
        return 1;
    // No byte for so long: the line is taken for dead, and tried again.
    if (TClock::now() - attempt.lastByte > attempt.stallLimit) {
        attempt.Fail("the server stopped sending", true);
        return 1;
    }
    return 0;
}

// -1 when the file's status cannot be had, as when there is no file yet.
long long FileSize(const std::string &path)
{
    const std::optional<TFileStatus> st = StatusOf(path);
    return st ? st->size : -1;
}

// The note is compared as a whole, so a changed address, size or checksum makes the bytes on disk
// count as another file's.
nlohmann::json About(const TDownloadTarget &target)
{
    nlohmann::json about = {{"url", target.url}, {"size", target.size}, {"sha1", target.sha1}};
    // Said only where there is one, so that the bytes of a file fetched
    // before there were two kinds of checksum are still its own.
    if (!target.sha256.empty())
        about["sha256"] = target.sha256;
    return about;
}

// Whether the bytes in the part file are of this target: the file beside
// it says so.
bool PartIsOf(const TDownloadTarget &target)
{
    // A note that is absent, cut short or about something else gives false, and the fetch starts
    // from nothing.
    std::ifstream in(PathOf(PartAboutPath(target.path)), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json about = nlohmann::json::parse(text.str(), nullptr, false);
    return !about.is_discarded() && about == About(target);
}

bool WriteAbout(const TDownloadTarget &target)
{
    const std::string path = PartAboutPath(target.path);
    const std::string temporary = path + ".new";
    {
        // Written under another name and then renamed, so that a half-written note does not take
        // the place of the old one. The block closes the file before the rename.
        std::ofstream out(PathOf(temporary), std::ios::binary | std::ios::trunc);
        out << About(target).dump() << '\n';
        if (!out.flush())
            return false;
    }
    return RenameOver(temporary, path);
}

// Sleeps, waking early for a stop.
void Pause(int ms, const std::atomic<bool> &stop)
{
    // The end is fixed once and the sleep cut into pieces of at most 50 ms, so a stop is noticed
    // soon and the pieces do not add up to more than about the time asked for.
    const auto until = TClock::now() + std::chrono::milliseconds(ms);
    while (!stop.load() && TClock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, ms)));
}

} // namespace

std::string PartPath(const std::string &path)
{
    return path + ".part";
}

std::string PartAboutPath(const std::string &path)
{
    return path + ".part.json";
}

namespace {

// The bytes of a file that will never be whole, and what was said of them.
void Discard(const std::string &path)
{
    RemoveFile(PartPath(path));
    RemoveFile(PartAboutPath(path));
}

} // namespace

// Ends in one of three ways: done, stopped, or with an error in words. A stop leaves the part file
// and its note in place, so a later call with the same target goes on from there.
TDownloadResult Download(const TDownloadTarget &target, const TDownloadOptions &options, const TProgressSink &progress,
                         const std::atomic<bool> &stop)
{
    TDownloadResult result;
    const std::string part = PartPath(target.path);
    // Bytes on disk are gone on from only when they are of this very file.
    if (!PartIsOf(target)) {
        // The old bytes go before the new note is written: the other way round, an interruption
        // between the two would leave another file's bytes under a note that says they are this
        // one's.
        RemoveFile(part);
        if (!WriteAbout(target)) {
            result.error = "the folder for the download cannot be written";
            return result;
        }
    }
    // Opened without asking for it to be emptied, since the bytes already there are to be gone on
    // from; one handle serves all the attempts.
    const TFile file = TFile::Open(part, TFile::WriteOnly | TFile::Create);
    if (!file.IsOpen()) {
        result.error = std::string("the file cannot be written: ") + std::strerror(errno);
        return result;
    }
    int pause = std::max(1, options.firstPauseMs);
    for (int attempt = 1;; ++attempt) {
        // Asked of the disk anew for each attempt, because the count kept in the last one may
        // include bytes that were not written.
        long long onDisk = FileSize(part);
        // More bytes than the file has cannot be its beginning, so they are dropped.
        if (onDisk < 0 || (target.size > 0 && onDisk > target.size)) {
            if (!file.Resize(0)) {
                result.error = std::string("the file cannot be written: ") + std::strerror(errno);
                return result;
            }
            onDisk = 0;
        }
        // Reached, for example, when an earlier call was stopped during the checksum. Asking for a
        // range that starts at the file's end would be refused by the server.
        if (target.size > 0 && onDisk == target.size)
            break; // whole already: only the check is left
        TAttempt state;
        state.file = &file;
        state.offset = state.onDisk = onDisk;
        state.rateBytes = onDisk;
        state.expected = target.size;
        // A known size is the stricter bound, so the ceiling counts where there is none.
        state.ceiling = target.size > 0 ? 0 : target.maxSize;
        state.stop = &stop;
        state.progress = &progress;
        state.stallLimit = std::chrono::seconds(std::max(1, options.stallSeconds));
        // The last attempt, or the emptying above, may have left the handle's position elsewhere.
        file.SeekTo(onDisk);
        TCurl curl = NewRequest(target.url, options);
        if (!curl) {
            result.error = "no connection library";
            return result;
        }
        const std::string range = std::to_string(onDisk) + "-";
        // With 1000 bytes on disk (0 to 999) the range is "1000-", everything from there on. A
        // fresh fetch sends no range and can expect a plain 200.
        if (onDisk > 0)
            curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &state);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &state);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, OnTransfer);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &state);
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, 512L * 1024L);
        state.Report(true);
        const CURLcode code = curl_easy_perform(curl.get());
        // What came is kept, however the transfer ended.
        if (!state.pending.empty() && !state.writeFailed)
            state.Flush();
        state.pending.clear();
        result.received += state.received;
        result.httpStatus = state.status;
        state.Report(true);
        // Looked at before any error, so a stop is not reported as a fault.
        if (stop.load() || (code == CURLE_ABORTED_BY_CALLBACK && state.failure.empty())) {
            result.stopped = true;
            return result;
        }
        // OnBody is not called for an empty body, so a 404 without one would otherwise pass for a
        // finished file when no size is known.
        if (code == CURLE_OK && !state.decided)
            Decide(state); // an answer with no body
        bool retry = false;
        if (!state.failure.empty()) {
            // The attempt's own reason comes before libcurl's code, which would say no more than
            // that a callback ended the transfer.
            result.error = state.failure;
            retry = state.retry;
            // The next attempt takes its start from the file's length, so wrong bytes have to be
            // gone before it.
            if (state.discard && !file.Resize(0))
                retry = false;
        } else if (code != CURLE_OK) {
            result.error = Words(code);
            retry = IsNetworkFault(code);
        } else if (target.size > 0 && state.onDisk != target.size) {
            result.error = "the connection was cut off";
            retry = true;
        } else {
            // Removes the words an earlier, failed attempt left.
            result.error.clear();
            break;
        }
        // A fetch that cannot go on (the server refuses the file, sends
        // another, or leads elsewhere) leaves nothing of it behind; a
        // network fault keeps the bytes for the next try to go on from,
        // and so does a disk that is full.
        if (!retry && !state.writeFailed) {
            Discard(target.path);
            return result;
        }
        // Attempts count from 1: with 5 allowed there are at most 5 requests and 4 pauses. The
        // part file and its note stay for a later call.
        if (!retry || attempt >= options.attempts)
            return result;
        Pause(pause, stop);
        if (stop.load()) {
            result.stopped = true;
            return result;
        }
        // Doubles up to a minute: from 1000 ms it goes 2000, 4000, 8000, 16000, 32000, then 60000.
        pause = std::min(pause * 2, 60000);
    }
    // Whole: checked, then named.
    file.Sync();
    const long long size = FileSize(part);
    if (target.size > 0 && size != target.size) {
        Discard(target.path);
        result.error =
            "the file has " + std::to_string(size) + " bytes, not the " + std::to_string(target.size) + " expected";
        return result;
    }
    if (!target.sha1.empty() || !target.sha256.empty()) {
        if (progress)
            progress({size, target.size, 0, true});
        // Where both sums are given, SHA-256 alone is compared.
        const bool sha256 = !target.sha256.empty();
        const std::string digest = sha256 ? FileSha256(part, stop) : FileSha1(part, stop);
        // Must come before the comparison: a digest cut off by a stop is empty, would look like a
        // wrong sum, and the whole file would be thrown away.
        if (stop.load()) {
            result.stopped = true;
            return result;
        }
        if (digest != (sha256 ? target.sha256 : target.sha1)) {
            Discard(target.path);
            result.error = "the file's checksum is not the one published: it was discarded";
            return result;
        }
    }
    // The last step, so the final name is given to a file that has passed the checks. If it fails,
    // the part file stays.
    if (!RenameOver(part, target.path)) {
        result.error = std::string("the file cannot be named: ") + std::strerror(errno);
        return result;
    }
    RemoveFile(PartAboutPath(target.path));
    result.done = true;
    return result;
}

// One try without retries. On return either error is empty and body holds the whole document, or
// error says why and body is empty.
TSmallFetch FetchSmall(const std::string &url, const TDownloadOptions &options, long long maxBytes)
{
    TSmallFetch fetched;
    TCurl curl = NewRequest(url, options);
    if (!curl) {
        fetched.error = "no connection library";
        return fetched;
    }
    struct TSink {
        std::string *body;
        long long max;
        bool tooLong = false;
    } sink{&fetched.body, maxBytes};
    curl_easy_setopt(
        curl.get(), CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *user) {
            auto &s = *static_cast<TSink *>(user);
            // Checked before the piece is added, so the body does not grow past max even when the
            // server states no length.
            if (static_cast<long long>(s.body->size() + size * count) > s.max) {
                s.tooLong = true;
                return size_t{0};
            }
            s.body->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    // Lets libcurl refuse at once a document whose stated length is too large; the sink holds the
    // bound for the others.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 120L);
    const CURLcode code = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // The size comes first, because a sink that refuses bytes also shows up as a libcurl error,
    // whose words would hide the reason.
    if (sink.tooLong || code == CURLE_FILESIZE_EXCEEDED)
        fetched.error = "larger than " + std::to_string(maxBytes) + " bytes";
    else if (code != CURLE_OK)
        fetched.error = Words(code);
    else if (status != 200)
        fetched.error = "the server answered " + std::to_string(status);
    if (!fetched.error.empty())
        fetched.body.clear();
    return fetched;
}

namespace {

// Reads a megabyte at a time, so memory use does not grow with the file. Gives an empty string
// when the file cannot be read or a stop came; the caller tells the two apart by looking at stop.
std::string FileDigest(const std::string &path, TDigestKind kind, const std::atomic<bool> &stop)
{
    const TFile file = TFile::Open(path, TFile::ReadOnly);
    if (!file.IsOpen())
        return {};
    TDigest digest(kind);
    std::vector<char> buffer(1 << 20);
    bool good = true;
    while (good && !stop.load()) {
        const long long n = file.Read(buffer.data(), buffer.size());
        if (n <= 0) {
            // 0 is the end of the file, less than 0 a failed read.
            good = n == 0;
            break;
        }
        good = digest.Add(buffer.data(), static_cast<std::size_t>(n));
    }
    if (!good || stop.load())
        return {};
    return digest.Hex();
}

} // namespace

std::string FileSha1(const std::string &path, const std::atomic<bool> &stop)
{
    return FileDigest(path, TDigestKind::Sha1, stop);
}

std::string FileSha256(const std::string &path, const std::atomic<bool> &stop)
{
    return FileDigest(path, TDigestKind::Sha256, stop);
}

// Empty means there is room. A negative count of free bytes means it could not be found out, which
// is reported and not taken for a full disk.
std::string NoRoomFor(const std::string &folder, long long bytes)
{
    const long long free = FreeBytes(folder);
    if (free < 0)
        return "the folder " + folder + " cannot be looked at";
    if (free >= bytes)
        return {};
    return "not enough room on the disk: " + SizeInWords(bytes) + " needed, " + SizeInWords(free) + " free";
}

// Units are decimal and chosen before rounding: 1500000 gives "1.5 MB", 25000000 gives "25 MB",
// and 999999, still below the step to MB, gives "1000 KB".
std::string SizeInWords(long long bytes)
{
    char text[32];
    const auto b = static_cast<double>(bytes);
    if (bytes >= 1000000000)
        std::snprintf(text, sizeof text, "%.1f GB", b / 1e9);
    else if (bytes >= 10000000)
        std::snprintf(text, sizeof text, "%.0f MB", b / 1e6);
    else if (bytes >= 1000000)
        std::snprintf(text, sizeof text, "%.1f MB", b / 1e6);
    else if (bytes >= 1000)
        std::snprintf(text, sizeof text, "%.0f KB", b / 1e3);
    else
        std::snprintf(text, sizeof text, "%lld bytes", bytes);
    return text;
}
