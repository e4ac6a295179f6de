// The host's web transfers over libcurl: one easy handle per transfer, driven
// through a multi handle of its own so that a cancel wakes it at once, on one
// of two worker pools. The transfer watches the header blocks itself to tell
// the response it reports (the final one) from the ones libcurl answers on its
// own (redirects it follows, the one authentication challenge it answers) and
// from the ones handed back to the engine (redirects in manual mode).
#include "Classes/Voror/WWWConnection.h"

#include <curl/curl.h>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "Classes/Voror/DeviceInfo.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Threads started on demand up to a limit; an idle one waits for the next job.
// Transfers block on the network for long, so they get threads of their own
// rather than the engine's job workers.
class TransferPool
{
public:
    TransferPool(const char* threadName, unsigned maxThreads)
        : m_ThreadName(threadName)
        , m_MaxThreads(std::max(maxThreads, 1u))
    {
    }

    void Post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Jobs.push_back(std::move(job));
        if (m_Jobs.size() > m_Idle && m_Threads < m_MaxThreads)
        {
            ++m_Threads;
            std::thread(&TransferPool::Loop, this).detach();
        }
        else
            m_Wake.notify_one();
    }

private:
    void Loop()
    {
        pthread_setname_np(pthread_self(), m_ThreadName);
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            ++m_Idle;
            m_Wake.wait(lock, [this] { return !m_Jobs.empty(); });
            --m_Idle;
            std::function<void()> job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    const char* m_ThreadName;
    const unsigned m_MaxThreads;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Jobs;
    size_t m_Idle = 0;
    unsigned m_Threads = 0;
};

// Both pools live as long as the process: their threads may still be inside a
// transfer when it ends.
TransferPool& WebPool()
{
    static TransferPool* pool = new TransferPool("WebOperations", 5u * unsigned(HostGetProcessorCount()));
    return *pool;
}

TransferPool& FilePool()
{
    static TransferPool* pool = new TransferPool("FileOperations", unsigned(HostGetProcessorCount()));
    return *pool;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The characters of an HTTP token (method and header names).
bool IsToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (c <= 32 || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr)
            return false;
    return true;
}

struct HeaderLine
{
    std::string name, value;
};

// One response's status line and header lines as libcurl hands them over.
struct HeaderBlock
{
    bool open = false;
    int status = 0;
    std::vector<HeaderLine> lines;

    const std::string* Find(std::string_view name) const
    {
        for (const HeaderLine& l : lines)
            if (EqualsIgnoringCase(l.name, name))
                return &l.value;
        return nullptr;
    }
};

struct Transfer
{
    HostWWWCallbacks callbacks{};
    void* udata = nullptr;
    std::string method;
    HostWWWHeaders headers;
    std::string url; // without user name and password
    std::string user, password;
    bool urlValid = false;
    bool isFile = false;

    // Set by the send, read by the worker.
    std::vector<uint8_t> bodyCopy;
    const uint8_t* body = nullptr;
    uint64_t bodyLength = 0;
    bool manualRedirect = false;
    uint64_t timeoutSeconds = 0;

    std::atomic<bool> cancelled{false};
    // The multi handle while the transfer runs, for a cancel to wake.
    std::mutex multiLock;
    CURLM* multi = nullptr;

    // Callbacks (and reads of the caller's body) run under this lock and only
    // while open; closing it waits for the one running. Recursive: a callback
    // may cancel its own transfer.
    std::recursive_mutex callbackLock;
    bool callbacksOpen = true;

    // Over: ended, failed, handed over or cancelled.
    std::mutex overLock;
    std::condition_variable overSignal;
    bool sent = false;
    bool over = false;

    // The worker's own state.
    uint64_t bodyOffset = 0;
    int64_t lastSent = 0; // as reported
    curl_off_t seenReceived = 0, seenSent = 0;
    std::chrono::steady_clock::time_point lastActivity;
    bool timedOut = false;
    HeaderBlock block;
    bool deliverBody = true;
    bool responseReported = false;
    int32_t expectedLength = 0;
    int retryCount = 0;
    bool authCancelled = false;
    bool handedOver = false;
};

template <class Call>
void Report(Transfer& t, Call&& call)
{
    std::lock_guard<std::recursive_mutex> lock(t.callbackLock);
    if (t.callbacksOpen)
        call(t.callbacks, t.udata);
}

void CloseCallbacks(Transfer& t)
{
    std::lock_guard<std::recursive_mutex> lock(t.callbackLock);
    t.callbacksOpen = false;
}

void MarkOver(Transfer& t)
{
    {
        std::lock_guard<std::mutex> lock(t.overLock);
        t.over = true;
    }
    t.overSignal.notify_all();
}

void WaitUntilOver(Transfer& t)
{
    std::unique_lock<std::mutex> lock(t.overLock);
    t.overSignal.wait(lock, [&] { return t.over; });
}

void Cancel(Transfer& t)
{
    t.cancelled.store(true);
    {
        std::lock_guard<std::mutex> lock(t.multiLock);
        if (t.multi != nullptr)
            curl_multi_wakeup(t.multi);
    }
    CloseCallbacks(t);
    MarkOver(t);
}

void Finish(Transfer& t)
{
    Report(t, [](const HostWWWCallbacks& c, void* u) { c.onFinished(u); });
    CloseCallbacks(t);
    MarkOver(t);
}

void Fail(Transfer& t, int32_t code, const char* message)
{
    Report(t, [&](const HostWWWCallbacks& c, void* u) { c.onError(u, code, message); });
    Finish(t);
}

bool IsRedirect(int status)
{
    return status >= 300 && status < 400;
}

// The standard reason phrase of an HTTP status ("Not Found"), or the text of
// its class for one without ("Client Error").
const char* ReasonPhrase(int status)
{
    struct Phrase
    {
        int status;
        const char* text;
    };
    static const Phrase kPhrases[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"}, {204, "No Content"},
        {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
        {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"},
        {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Content Too Large"},
        {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
        {421, "Misdirected Request"}, {422, "Unprocessable Content"}, {423, "Locked"}, {424, "Failed Dependency"},
        {425, "Too Early"}, {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
        {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"}, {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
    };
    for (const Phrase& p : kPhrases)
        if (p.status == status)
            return p.text;
    static const char* const kClasses[] = {"Informational", "Success", "Redirection", "Client Error", "Server Error"};
    return status >= 100 && status < 600 ? kClasses[status / 100 - 1] : "Unknown";
}

// An announced length as the 32-bit callbacks carry it: 0 when unknown, for
// redirects, or when it does not fit. The body arrives decoded: the length of
// an encoded one is not that of what arrives, which is unknown.
int32_t ExpectedLength(const HeaderBlock& b)
{
    const std::string* text = b.Find("Content-Length");
    const std::string* encoding = b.Find("Content-Encoding");
    if (text == nullptr || IsRedirect(b.status) || (encoding != nullptr && !encoding->empty() && !EqualsIgnoringCase(*encoding, "identity")))
        return 0;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || end == text->c_str() || n <= 0 || n > INT32_MAX)
        return 0;
    return int32_t(n);
}

// "Status: HTTP/1.1 <status> <reason>\n", then a line per header name, the
// values of a repeated name joined as one.
std::string HeaderText(const HeaderBlock& b)
{
    std::vector<HeaderLine> merged;
    for (const HeaderLine& l : b.lines)
    {
        auto same = std::find_if(merged.begin(), merged.end(), [&](const HeaderLine& m) { return EqualsIgnoringCase(m.name, l.name); });
        if (same == merged.end())
            merged.push_back(l);
        else
            same->value += ", " + l.value;
    }
    std::string text;
    text.reserve(1024);
    char status[64];
    std::snprintf(status, sizeof(status), "Status: HTTP/1.1 %d ", b.status);
    text += status;
    text += ReasonPhrase(b.status);
    text += '\n';
    for (const HeaderLine& l : merged)
        text += l.name + ": " + l.value + "\n";
    return text;
}

void ReportResponse(Transfer& t, const HeaderBlock& b)
{
    t.expectedLength = ExpectedLength(b);
    const std::string text = HeaderText(b);
    const int32_t status = b.status;
    if (status >= 400)
        Report(t, [&](const HostWWWCallbacks& c, void* u) { c.onError(u, status, ReasonPhrase(status)); });
    Report(t, [&](const HostWWWCallbacks& c, void* u) { c.onResponse(u, status, t.expectedLength, text.c_str()); });
    t.responseReported = true;
}

// A file has no response of its own: status 200, no header text.
void ReportFileResponse(Transfer& t)
{
    Report(t, [&](const HostWWWCallbacks& c, void* u) { c.onResponse(u, 200, t.expectedLength, nullptr); });
    t.responseReported = true;
}

// The target of a Location value, made absolute against the transfer's URL.
std::string AbsoluteTarget(const std::string& base, const std::string& location)
{
    std::string target = location;
    CURLU* u = curl_url();
    char* text = nullptr;
    if (u != nullptr && curl_url_set(u, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
        target = text;
    curl_free(text);
    curl_url_cleanup(u);
    return target;
}

// A challenge libcurl can answer with a user name and password.
bool HasChallenge(const HeaderBlock& b)
{
    for (const HeaderLine& l : b.lines)
    {
        if (!EqualsIgnoringCase(l.name, "WWW-Authenticate"))
            continue;
        const std::string_view v(l.value);
        const std::string_view scheme = v.substr(0, v.find(' '));
        for (const char* known : {"Basic", "Digest", "NTLM", "Negotiate"})
            if (EqualsIgnoringCase(scheme, known))
                return true;
    }
    return false;
}

// The end of a header block; false stops the transfer.
bool EndOfHeaderBlock(Transfer& t)
{
    HeaderBlock& b = t.block;
    b.open = false;
    if (b.status >= 100 && b.status < 200)
        return true; // informational: the real response follows
    const std::string* location = b.Find("Location");
    if (IsRedirect(b.status) && location != nullptr)
    {
        if (!t.manualRedirect)
        {
            t.deliverBody = false; // libcurl follows it
            return true;
        }
        HeaderBlock handed = b;
        for (HeaderLine& l : handed.lines)
            if (EqualsIgnoringCase(l.name, "Location"))
                l.value = AbsoluteTarget(t.url, *location);
        ReportResponse(t, handed);
        t.handedOver = true;
        CloseCallbacks(t);
        MarkOver(t);
        return false;
    }
    if (b.status == 401 && HasChallenge(b))
    {
        // The URL's credentials answer the first challenge; libcurl sends them
        // then and only then. Any other challenge is refused.
        if (++t.retryCount <= 1 && !t.user.empty() && !t.password.empty())
        {
            t.deliverBody = false;
            return true;
        }
        t.authCancelled = true;
        return false;
    }
    t.deliverBody = true;
    ReportResponse(t, b);
    return true;
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.cancelled.load())
        return 0;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    HeaderBlock& b = t.block;
    if (line.substr(0, 5) == "HTTP/")
    {
        b = HeaderBlock();
        b.open = true;
        const size_t space = line.find(' ');
        if (space != std::string_view::npos)
            b.status = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        return length;
    }
    if (!b.open)
        return length;
    if (line.empty())
        return EndOfHeaderBlock(t) ? length : 0;
    if ((line[0] == ' ' || line[0] == '\t') && !b.lines.empty())
    {
        // A folded line continues the previous value.
        const size_t start = line.find_first_not_of(" \t");
        b.lines.back().value += " ";
        b.lines.back().value += line.substr(start);
        return length;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return length;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    b.lines.push_back(HeaderLine{std::string(line.substr(0, colon)), std::string(value)});
    return length;
}

size_t OnBodyData(char* data, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.cancelled.load())
        return 0;
    if (!t.deliverBody)
        return length;
    if (!t.responseReported)
        ReportFileResponse(t);
    // libcurl's chunks are far below 2 GiB.
    Report(t, [&](const HostWWWCallbacks& c, void* u) { c.onData(u, data, int32_t(length), t.expectedLength); });
    return t.cancelled.load() ? 0 : length;
}

size_t ReadBody(char* buffer, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    std::lock_guard<std::recursive_mutex> lock(t.callbackLock);
    // The caller's body may be gone once the transfer is over.
    if (!t.callbacksOpen)
        return CURL_READFUNC_ABORT;
    const size_t n = size_t(std::min<uint64_t>(size * count, t.bodyLength - t.bodyOffset));
    std::memcpy(buffer, t.body + t.bodyOffset, n);
    t.bodyOffset += n;
    return n;
}

// Redirects and challenges may send the body again.
int SeekBody(void* user, curl_off_t offset, int origin)
{
    Transfer& t = *static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 || uint64_t(offset) > t.bodyLength)
        return CURL_SEEKFUNC_FAIL;
    t.bodyOffset = uint64_t(offset);
    return CURL_SEEKFUNC_OK;
}

// Called at least once a second while the transfer runs.
int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    Transfer& t = *static_cast<Transfer*>(user);
    if (t.cancelled.load())
        return 1;
    // The time-out is a wait for data, as long as data keeps coming.
    const auto now = std::chrono::steady_clock::now();
    if (received != t.seenReceived || sent != t.seenSent)
        t.lastActivity = now;
    else if (t.timeoutSeconds != 0 && t.timeoutSeconds <= uint64_t(INT32_MAX) &&
             now - t.lastActivity >= std::chrono::seconds(t.timeoutSeconds))
    {
        t.timedOut = true;
        return 1;
    }
    t.seenReceived = received;
    t.seenSent = sent;
    if (sent > t.lastSent)
    {
        t.lastSent = sent;
        const int64_t total = int64_t(t.bodyLength);
        Report(t, [&](const HostWWWCallbacks& c, void* u) { c.onSendProgress(u, sent, total); });
    }
    return 0;
}

// The platform error a failed transfer reports.
struct PlatformError
{
    int32_t code;
    const char* message;
};

PlatformError ErrorFor(CURLcode result, const Transfer& t)
{
    switch (result)
    {
    case CURLE_UNSUPPORTED_PROTOCOL: return {kHostWWWUnsupportedURL, "unsupported URL"};
    case CURLE_URL_MALFORMAT: return {kHostWWWBadURL, "bad URL"};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return {kHostWWWCannotFindHost, "A server with the specified hostname could not be found."};
    case CURLE_COULDNT_CONNECT: return {kHostWWWCannotConnect, "Could not connect to the server."};
    case CURLE_OPERATION_TIMEDOUT: return {kHostWWWTimedOut, "The request timed out."};
    case CURLE_TOO_MANY_REDIRECTS: return {kHostWWWTooManyRedirects, "too many HTTP redirects"};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return {kHostWWWConnectionLost, "The network connection was lost."};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return {kHostWWWBadServerResponse, "bad server response"};
    case CURLE_BAD_CONTENT_ENCODING: return {kHostWWWCannotDecodeContent, "cannot decode content data"};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return {kHostWWWServerCertificateUntrusted, "The certificate for this server is invalid."};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return {kHostWWWSecureConnectionFailed, "An SSL error has occurred and a secure connection to the server cannot be made."};
    case CURLE_FILE_COULDNT_READ_FILE:
    {
        // A file that is there but cannot be read says so.
        CURLU* u = curl_url();
        char* path = nullptr;
        bool exists = false;
        if (u != nullptr && curl_url_set(u, CURLUPART_URL, t.url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK)
            exists = access(path, F_OK) == 0;
        curl_free(path);
        curl_url_cleanup(u);
        if (exists)
            return {kHostWWWNoPermissionToReadFile, "You do not have permission to access the requested resource."};
        return {kHostWWWFileDoesNotExist, "The requested URL was not found on this server."};
    }
    case CURLE_LOGIN_DENIED: return {kHostWWWAuthenticationCancelled, "The user canceled authentication."};
    default: return {kHostWWWUnknown, curl_easy_strerror(result)};
    }
}

curl_slist* RequestHeaders(const HostWWWHeaders& headers)
{
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers)
    {
        // A line fold becomes a space; any other line break would start a
        // header of its own, so such a header is not sent.
        std::string v;
        bool clean = IsToken(name);
        for (size_t i = 0; clean && i < value.size(); ++i)
        {
            const char c = value[i];
            if (c == '\r' && i + 2 < value.size() && value[i + 1] == '\n' && (value[i + 2] == ' ' || value[i + 2] == '\t'))
            {
                v += ' ';
                i += 2;
            }
            else if (c == '\r' || c == '\n' || c == '\0')
                clean = false;
            else
                v += c;
        }
        if (!clean)
        {
            ConsolePrintf("WWW: request header '%s' not sent: it holds a line break or a character not allowed in a name\n",
                          IsToken(name) ? name.c_str() : "");
            continue;
        }
        // "Name;" is how libcurl sends a header with an empty value.
        const std::string line = v.empty() ? name + ";" : name + ": " + v;
        list = curl_slist_append(list, line.c_str());
    }
    return list;
}

void SetMethodAndBody(CURL* easy, Transfer& t)
{
    // A file URL is only ever read.
    if (t.isFile)
        return;
    if (t.method == "HEAD")
    {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (t.method == "GET" && t.bodyLength == 0)
    {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    // POST without a custom method lets libcurl turn it into a GET after a
    // 301, 302 or 303, as browsers do.
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.bodyLength));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &t);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &SeekBody);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
    if (t.method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
}

CURLcode Perform(CURL* easy, Transfer& t)
{
    CURLM* multi = curl_multi_init();
    if (multi == nullptr)
        return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard<std::mutex> lock(t.multiLock);
        t.multi = multi;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (running != 0 && !t.cancelled.load())
    {
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (running != 0)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    {
        std::lock_guard<std::mutex> lock(t.multiLock);
        t.multi = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

void Run(Transfer& t)
{
    if (t.cancelled.load())
        return;
    if (!t.urlValid)
    {
        Fail(t, kHostWWWBadURL, "bad URL");
        return;
    }
    if (!IsToken(t.method))
    {
        Fail(t, kHostWWWUnknown, "The request's method is not a valid HTTP method.");
        return;
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr)
    {
        Fail(t, kHostWWWUnknown, "Out of memory");
        return;
    }
    curl_slist* headers = RequestHeaders(t.headers);
    // libcurl announces "Content-Length: 0" for any bodiless request it sends
    // as a POST. A method whose requests carry content (POST, PUT, PATCH) keeps
    // it, as servers expect (some answer 411 without); any other sends no
    // length at all, as no body.
    const bool carriesContent = t.method == "POST" || t.method == "PUT" || t.method == "PATCH";
    if (!t.isFile && t.bodyLength == 0 && !carriesContent && t.method != "GET" && t.method != "HEAD")
        headers = curl_slist_append(headers, "Content-Length:");
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, t.manualRedirect ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (!t.user.empty())
    {
        // More than one method allowed: libcurl asks first, sending nothing ahead.
        curl_easy_setopt(easy, CURLOPT_USERNAME, t.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, t.password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    }
    t.lastActivity = std::chrono::steady_clock::now();
    if (t.timeoutSeconds != 0 && t.timeoutSeconds <= uint64_t(INT32_MAX))
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(t.timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBodyData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    SetMethodAndBody(easy, t);

    const CURLcode result = Perform(easy, t);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);

    if (t.cancelled.load() || t.handedOver)
        return;
    if (t.timedOut)
        Fail(t, kHostWWWTimedOut, "The request timed out.");
    else if (t.authCancelled)
        Fail(t, kHostWWWAuthenticationCancelled, "The user canceled authentication.");
    else if (result != CURLE_OK)
    {
        const PlatformError e = ErrorFor(result, t);
        Fail(t, e.code, e.message);
    }
    else
    {
        if (!t.responseReported)
            ReportFileResponse(t);
        Finish(t);
    }
}
} // namespace

struct HostWWWConnection
{
    std::shared_ptr<Transfer> transfer;
};

HostWWWConnection* HostWWWCreateRequest(const HostWWWCallbacks& callbacks, void* udata, const char* method,
                                        const HostWWWHeaders& headers, const char* url)
{
    InitCurlOnce();
    auto t = std::make_shared<Transfer>();
    t->callbacks = callbacks;
    t->udata = udata;
    t->method = method != nullptr ? method : "";
    t->headers = headers;

    CURLU* u = curl_url();
    char* scheme = nullptr;
    if (u != nullptr && url != nullptr && curl_url_set(u, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK)
    {
        char* user = nullptr;
        char* password = nullptr;
        if (curl_url_get(u, CURLUPART_USER, &user, CURLU_URLDECODE) == CURLUE_OK)
        {
            t->user = user;
            if (curl_url_get(u, CURLUPART_PASSWORD, &password, CURLU_URLDECODE) == CURLUE_OK)
                t->password = password;
            // Taken out of the URL; the query and fragment stay.
            curl_url_set(u, CURLUPART_USER, nullptr, 0);
            curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
        }
        curl_free(user);
        curl_free(password);
        char* rebuilt = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &rebuilt, 0) == CURLUE_OK)
        {
            t->url = rebuilt;
            t->urlValid = true;
        }
        curl_free(rebuilt);
        t->isFile = EqualsIgnoringCase(scheme, "file");
    }
    curl_free(scheme);
    curl_url_cleanup(u);
    return new HostWWWConnection{std::move(t)};
}

void HostWWWSendRequest(HostWWWConnection* connection, const void* body, uint32_t length, bool manualRedirectAndWait,
                        uint64_t timeoutSeconds)
{
    std::shared_ptr<Transfer> t = connection->transfer;
    {
        std::lock_guard<std::mutex> lock(t->overLock);
        if (t->sent || t->over)
            return;
        t->sent = true;
    }
    if (body != nullptr && length != 0)
    {
        // A caller that waits keeps its body until the transfer is over;
        // reads stop then (under the callback lock).
        if (manualRedirectAndWait)
            t->body = static_cast<const uint8_t*>(body);
        else
        {
            t->bodyCopy.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + length);
            t->body = t->bodyCopy.data();
        }
        t->bodyLength = length;
    }
    t->manualRedirect = manualRedirectAndWait;
    t->timeoutSeconds = timeoutSeconds;
    (t->isFile ? FilePool() : WebPool()).Post([t] { Run(*t); });
    if (manualRedirectAndWait)
        WaitUntilOver(*t);
}

bool HostWWWGetRequest(HostWWWConnection* connection)
{
    Transfer& t = *connection->transfer;
    std::lock_guard<std::mutex> lock(t.overLock);
    return t.over;
}

void HostWWWWaitForCompletion(HostWWWConnection* connection)
{
    std::shared_ptr<Transfer> t = connection->transfer;
    WaitUntilOver(*t);
}

void HostWWWCancel(HostWWWConnection* connection)
{
    Cancel(*connection->transfer);
}

void HostWWWDestroy(HostWWWConnection* connection)
{
    if (connection == nullptr)
        return;
    // The worker keeps the transfer until libcurl has let go of it.
    Cancel(*connection->transfer);
    delete connection;
}
