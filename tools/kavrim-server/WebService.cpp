#include "tools/kavrim-server/WebService.h"

#include "tools/kavrim-server/HttpFront.h"
#include "tools/kavrim-server/WebPages.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace KavrimServer
{
namespace
{
using Json = rapidjson::Writer<rapidjson::StringBuffer>;
// Members written after the envelope's status, code and message.
using Members = std::function<void(Json&)>;

constexpr const char* kJsonType = "application/json";
// What the app's save record reads as "not yet stored": it tries again.
constexpr const char* kNotStoredStatus = "saved";
constexpr const char* kStoredStatus = "stored";
constexpr const char* kTimeFormat = "%Y-%m-%dT%H:%M:%SZ";
constexpr const char* kProfileKey = "kavrim-save";

void Text(Json& w, const std::string& text) { w.String(text.data(), rapidjson::SizeType(text.size())); }
void Member(Json& w, const char* name, const std::string& text)
{
    w.Key(name);
    Text(w, text);
}
void Member(Json& w, const char* name, int64_t number)
{
    w.Key(name);
    w.Int64(number);
}

std::string EnvelopeText(int status, int code, const std::string& message, const Members& members)
{
    rapidjson::StringBuffer buffer;
    Json w(buffer);
    w.StartObject();
    Member(w, "status", status);
    Member(w, "code", code);
    Member(w, "message", message);
    if (members) members(w);
    else
    {
        w.Key("data");
        w.Null();
    }
    w.EndObject();
    return buffer.GetString();
}

// The data member (last, so that an array in it ends the answer).
Members Data(std::function<void(Json&)> data)
{
    return [data = std::move(data)](Json& w) {
        w.Key("data");
        data(w);
    };
}

// The owner-record answers: a null data member, then the array under "records".
Members Records(std::function<void(Json&)> rows)
{
    return [rows = std::move(rows)](Json& w) {
        w.Key("data");
        w.Null();
        w.Key("records");
        w.StartArray();
        rows(w);
        w.EndArray();
    };
}

void OwnerObject(Json& w, const OwnerRecord& r)
{
    w.StartObject();
    Member(w, "id", r.id);
    Member(w, "owner", r.owner);
    w.EndObject();
}

std::string TimeText(int64_t ms)
{
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, kTimeFormat, &utc);
    return text;
}

bool ValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const uint8_t c = uint8_t(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || c == 0 || i + n > s.size()) return false;
        uint32_t code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n; ++k)
        {
            const uint8_t d = uint8_t(s[i + k]);
            if ((d >> 6) != 2) return false;
            code = code << 6 | (d & 0x3F);
        }
        static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool PercentDecode(const std::string& in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (in[i] == '+') out += ' ';
        else if (in[i] != '%') out += in[i];
        else
        {
            const int high = i + 2 < in.size() ? HexValue(in[i + 1]) : -1, low = i + 2 < in.size() ? HexValue(in[i + 2]) : -1;
            if (high < 0 || low < 0) return false;
            out += char(high << 4 | low);
            i += 2;
        }
    }
    return true;
}

// A name the server keeps: letters, digits, '.', '_' and '-', not "." or "..".
bool SafeName(const std::string& s)
{
    if (s.empty() || s.size() > 128 || s == "." || s == "..") return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

bool HexId(const std::string& s)
{
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool ParseInt(const std::string& s, int64_t low, int64_t high, int64_t& out)
{
    if (s.empty() || s.size() > 20) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    // Summed towards its sign, so that a number past the range is refused, never wrapped.
    const bool negative = s[0] == '-';
    int64_t v = 0;
    for (; i < s.size(); ++i)
    {
        if (s[i] < '0' || s[i] > '9') return false;
        const int digit = s[i] - '0';
        if (__builtin_mul_overflow(v, int64_t(10), &v) || (negative ? __builtin_sub_overflow(v, int64_t(digit), &v) : __builtin_add_overflow(v, int64_t(digit), &v)))
            return false;
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
}

// A path for the log: the service and request names, never an identifier.
std::string LoggedPath(const std::string& path)
{
    size_t cut = 0;
    for (int segment = 0; segment < 2 && cut != std::string::npos; ++segment) cut = path.find('/', cut + 1);
    if (cut == std::string::npos) return path.size() > 64 ? path.substr(0, 64) + "..." : path;
    return path.substr(0, cut) + "/*";
}
} // namespace

constexpr const char* kPromoManifestName = "manifest.json";
constexpr const char* kPromoBaseMark = "{base}";
constexpr size_t kPromoFileLimit = size_t(8) << 20;

// A plain file name of the folder (no separator, no leading dot, so never
// "." or ".."), and a regular file that resolves inside it: nothing outside
// the folder is served, through a link neither.
bool ReadPromoFile(const std::string& folder, const std::string& name, std::string& body, std::string& type)
{
    namespace fs = std::filesystem;
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (const char c : name)
        if (!std::isalnum(uint8_t(c)) && c != '.' && c != '-' && c != '_') return false;
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return false;
    const fs::path file = fs::canonical(root / name, ec);
    if (ec || file.parent_path() != root || !fs::is_regular_file(file, ec)) return false;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kPromoFileLimit) return false;
    std::ifstream in(file, std::ios::binary);
    body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return false;
    const std::string extension = file.extension().string();
    type = extension == ".json" ? kJsonType : extension == ".png" ? "image/png" : extension == ".jpg" || extension == ".jpeg" ? "image/jpeg" : "application/octet-stream";
    return true;
}

namespace
{
// How often a piece of a download under way asks again for a store that is
// away (the store's own backoff paces its tries to connect).
constexpr std::chrono::milliseconds kStoreAwayRetry{50};
// A cloud slot's picture is the app's PNG of the game's screen (320 x 224,
// some 100 KiB, and never much past its 210 KiB of pixels); far more is no such picture.
constexpr size_t kMaxSlotPictureBytes = size_t(512) << 10;
constexpr uint32_t kMaxSlotPictureSide = 1024;

// The PNG signature and the header chunk that must follow it, with a width
// and height of a screen's picture. The rest is the app's to decode.
bool SlotPictureHeader(const std::string& bytes)
{
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    constexpr size_t kHeaderEnd = 8 + 8 + 13;
    if (bytes.size() < kHeaderEnd || bytes.compare(0, 8, kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0) return false;
    const auto word = [&bytes](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(bytes[at + i]);
        return v;
    };
    const uint32_t length = word(8), width = word(16), height = word(20);
    return length == 13 && width >= 1 && width <= kMaxSlotPictureSide && height >= 1 && height <= kMaxSlotPictureSide;
}
} // namespace

// One request on its way: the handler's view of it.
struct Exchange
{
    const httplib::Request& req;
    httplib::Response& res;
    const char* label;
    WebService& service;
    std::function<void(const std::string&)> log;

    std::string account;
    std::map<std::string, std::string> fields;
    const httplib::MultipartFormData* file = nullptr;
    const httplib::MultipartFormData* picture = nullptr; // a cloud slot's, beside its file

    bool refused = false; // answered with a refusal (whatever its HTTP status)

    void Answer(const Outcome& o, const Members& members = {}, int http = 200)
    {
        refused = !o.Ok();
        res.status = http;
        res.set_content(EnvelopeText(o.status, o.code, o.message, o.Ok() ? members : Members{}), kJsonType);
        // The store's being away is told once, by the store.
        if (!o.Ok() && o.status != 503) log(std::string("refused ") + std::to_string(o.status) + " " + label + ": " + o.message + (o.detail.empty() ? "" : " (" + o.detail + ")"));
    }
    // A refusal of the request itself, with that HTTP status.
    void Refuse(int http, const std::string& reason)
    {
        refused = true;
        res.status = http;
        res.set_content(EnvelopeText(http, http, reason, {}), kJsonType);
        if (http != 503) log(std::string("refused ") + std::to_string(http) + " " + label + ": " + reason);
    }
    // An outcome whose refusal is the request's own (sign-in, store).
    void AnswerHttp(const Outcome& o, const Members& members = {})
    {
        const bool own = o.status == 400 || o.status == 401 || o.status == 500 || o.status == 503;
        Answer(o, members, own ? o.status : 200);
    }
    const std::string& Field(const char* name) const
    {
        static const std::string kEmpty;
        const auto it = fields.find(name);
        return it == fields.end() ? kEmpty : it->second;
    }
    std::string Match(size_t i) const { return i < req.matches.size() ? std::string(req.matches[i]) : std::string(); }
};

namespace
{
bool ReadUrlEncoded(Exchange& x, size_t maxField)
{
    const std::string& body = x.req.body;
    size_t start = 0;
    while (start < body.size())
    {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        std::string name, value;
        if (!PercentDecode(pair.substr(0, eq), name) || !PercentDecode(eq == std::string::npos ? "" : pair.substr(eq + 1), value))
        {
            x.Refuse(400, "a form field is not percent-encoded");
            return false;
        }
        if (name.empty() || name.size() > 64 || value.size() > maxField || !ValidUtf8(name) || !ValidUtf8(value))
        {
            x.Refuse(400, "a form field is empty, too long or not UTF-8");
            return false;
        }
        if (!x.fields.emplace(name, value).second)
        {
            x.Refuse(400, "a form field is given twice");
            return false;
        }
    }
    return true;
}

bool ReadMultipart(Exchange& x, size_t maxField)
{
    for (const auto& [name, part] : x.req.files)
    {
        if (x.req.files.count(name) > 1 || name.empty() || name.size() > 64)
        {
            x.Refuse(400, "a form part is unnamed or given twice");
            return false;
        }
        if (!part.filename.empty())
        {
            // The name is never used as a path; one that tries to be one is refused.
            const httplib::MultipartFormData** slot = name == "file" ? &x.file : name == "picture" ? &x.picture : nullptr;
            // Each part at most once: a second one is not what the first said.
            if (!slot || *slot || !SafeName(part.filename))
            {
                x.Refuse(400, "a file part is misnamed");
                return false;
            }
            *slot = &part;
            continue;
        }
        if (part.content.size() > maxField || !ValidUtf8(part.content))
        {
            x.Refuse(400, "a form field is too long or not UTF-8");
            return false;
        }
        x.fields.emplace(name, part.content);
    }
    return true;
}
} // namespace

// ---- connections: deadlines and a bound per address -------------------------------------------

ConnectionGuard::Admission::Admission(ConnectionGuard& guard, std::string address) : m_Guard(guard), m_Address(std::move(address))
{
    std::lock_guard<std::mutex> lock(m_Guard.m_Mutex);
    int& count = m_Guard.m_PerAddress[m_Address];
    m_Admitted = count < m_Guard.m_Limit;
    if (!m_Admitted)
    {
        if (count == 0) m_Guard.m_PerAddress.erase(m_Address);
        return;
    }
    ++count;
    ++m_Guard.m_Open;
    m_Guard.m_Changed.notify_all();
}

ConnectionGuard::Admission::~Admission()
{
    if (!m_Admitted) return;
    std::lock_guard<std::mutex> lock(m_Guard.m_Mutex);
    if (--m_Guard.m_PerAddress[m_Address] == 0) m_Guard.m_PerAddress.erase(m_Address);
    --m_Guard.m_Open;
    m_Guard.m_Changed.notify_all();
}

bool ConnectionGuard::Free(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_PerAddress.find(address);
    return it == m_PerAddress.end() || it->second < m_Limit;
}

int ConnectionGuard::Open() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Open;
}

bool ConnectionGuard::WaitFor(const std::function<bool(int)>& holds, double seconds) const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return holds(m_Open); });
}

namespace
{
// Whether this thread's request is answered with a refusal after which the
// connection ends (what follows on it is no request of its own).
thread_local bool t_CloseAfter = false;

// A large body this thread's answer sends in pieces: its handler names how
// a piece is read and how much of it there is, the router writes the head,
// and the front takes the body from there, never holding it whole.
struct PieceBody
{
    std::function<bool(uint64_t offset, size_t size, std::string& out)> read;
    bool asked = false;
    uint64_t offset = 0, size = 0;
};
thread_local PieceBody t_Pieces;

// A whole request as httplib's request reader sees it (its head in memory,
// a large body from its temporary file), and the answer it writes, in
// memory: the front reads and writes the connection itself.
class MemoryStream final : public httplib::Stream
{
public:
    MemoryStream(const FrontRequest& request, const std::string& peer, std::string& answer) : m_In(request), m_Peer(peer), m_Out(answer) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* data, size_t size) override
    {
        if (m_At < m_In.bytes.size())
        {
            const size_t n = std::min(size, m_In.bytes.size() - m_At);
            std::memcpy(data, m_In.bytes.data() + m_At, n);
            m_At += n;
            return ssize_t(n);
        }
        if (m_In.body < 0 || m_BodyAt >= m_In.bodySize) return 0;
        const ssize_t n = pread(m_In.body, data, size_t(std::min<uint64_t>(size, m_In.bodySize - m_BodyAt)), off_t(m_BodyAt));
        if (n > 0) m_BodyAt += uint64_t(n);
        return n < 0 ? -1 : n;
    }
    ssize_t write(const char* data, size_t size) override
    {
        m_Out.append(data, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_Peer;
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip.clear();
        port = 0;
    }
    int socket() const override { return -1; }

private:
    const FrontRequest& m_In;
    size_t m_At = 0;
    uint64_t m_BodyAt = 0;
    const std::string& m_Peer;
    std::string& m_Out;
};

// The answer goes whole, whatever range the request asked for: its ranges
// are taken back (the router's own request, read for this answer alone,
// which it hands its handlers as const).
void WholeAnswer(const httplib::Request& req) { const_cast<httplib::Request&>(req).ranges.clear(); }

// httplib's server as a router only: it parses, routes and answers one whole request the front hands it.
template <class Base> class RoutedServer final : public Base
{
public:
    using Base::Base;
    FrontAnswer Answer(const FrontRequest& request, const std::string& peer, bool last)
    {
        FrontAnswer answer;
        MemoryStream stream(request, peer, answer.bytes);
        bool closed = false;
        t_CloseAfter = false;
        t_Pieces = {};
        bool ok = this->process_request(stream, last, closed, {});
        if (t_Pieces.asked)
        {
            // The router wrote the head: the body follows in pieces.
            ok = true;
            answer.rest = [read = std::move(t_Pieces.read), base = t_Pieces.offset](uint64_t offset, size_t size, std::string& out) {
                return read(base + offset, size, out);
            };
            answer.restSize = t_Pieces.size;
        }
        t_Pieces = {};
        answer.close = !ok || closed || last || t_CloseAfter;
        return answer;
    }
};

const char* StatusText(int status)
{
    switch (status)
    {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

const char* RefusalReason(int status)
{
    switch (status)
    {
    case 404: return "There is no such request.";
    case 408: return "The request did not come in time.";
    case 411: return "A request body needs its Content-Length.";
    case 413: return "The request is too large.";
    case 414: return "The request's address is too long.";
    case 431: return "The request's header is too large.";
    case 503: return "Too many connections from one address; try again.";
    default: return "The request could not be read.";
    }
}
} // namespace

WebService::WebService(ServiceData& data, WebOptions options)
    : m_Data(data), m_Options(std::move(options)), m_Guard(m_Options.connectionsPerAddress),
      m_PeerLog(m_Options.peerLog ? m_Options.peerLog : std::make_shared<AddressLog>([this](const std::string& line) { Log(line); }))
{
    // The rooms made through this server are played on its game wire.
    m_Data.SetGameWire(m_Options.gameHost, m_Options.gamePort);
}

WebService::~WebService() { Stop(); }

void WebService::Log(const std::string& line) const
{
    if (m_Options.log) m_Options.log(LogSafe(line));
}

void WebService::PeerLog(const std::string& address, const std::string& line) const
{
    m_PeerLog->Line(address, line, [this](const std::string& l) { Log(l); });
}

bool WebService::TakeNewAccount(const std::string& address)
{
    constexpr double kHour = 3600;
    std::lock_guard<std::mutex> lock(m_RateMutex);
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Bounded: past this many addresses those with nothing in the last hour are forgotten.
    if (m_NewAccounts.size() > 10000)
        std::erase_if(m_NewAccounts, [&](const auto& entry) { return entry.second.empty() || now - entry.second.back() >= kHour; });
    std::deque<double>& times = m_NewAccounts[address];
    while (!times.empty() && now - times.front() >= kHour) times.pop_front();
    if (times.size() >= size_t(std::max(0, m_Options.accountsPerAddressPerHour))) return false;
    times.push_back(now);
    return true;
}

void WebService::GiveBackNewAccount(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_RateMutex);
    const auto it = m_NewAccounts.find(address);
    if (it != m_NewAccounts.end() && !it->second.empty()) it->second.pop_back();
}

std::string WebService::Base() const
{
    if (!m_Options.publicBase.empty()) return m_Options.publicBase;
    const bool tls = !m_Options.certificateFile.empty();
    const bool v6 = m_Options.host.find(':') != std::string::npos;
    return std::string(tls ? "https://" : "http://") + (v6 ? "[" + m_Options.host + "]" : m_Options.host) + ":" + std::to_string(m_Port);
}

namespace
{
// Takes one from the address's bucket (rate per second, up to burst); false when it is empty.
bool TakeFrom(std::map<std::string, WebService::Bucket>& buckets, const std::string& address, double rate, double burst)
{
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Bounded: past this many addresses the full ones are forgotten.
    if (buckets.size() > 10000)
        std::erase_if(buckets, [&](const auto& entry) { return entry.second.tokens + (now - entry.second.last) * rate >= burst; });
    auto [it, fresh] = buckets.try_emplace(address, WebService::Bucket{burst, now});
    WebService::Bucket& b = it->second;
    if (!fresh) b.tokens = std::min(burst, b.tokens + (now - b.last) * rate);
    b.last = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}
} // namespace

bool WebService::Admit(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_RateMutex);
    return TakeFrom(m_Buckets, address, m_Options.ratePerSecond, m_Options.rateBurst);
}

bool WebService::AdmitRoom(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_RateMutex);
    return TakeFrom(m_RoomBuckets, address, kRoomsWithoutAccountPerSecond, kRoomsWithoutAccountBurst);
}

bool CheckCertificatePair(const std::string& certificateFile, const std::string& keyFile, std::string& error)
{
    if (certificateFile.empty() && keyFile.empty()) return true;
    if (certificateFile.empty() || keyFile.empty())
    {
        error = "https needs both a certificate and its key (--certificate and --certificate-key)";
        return false;
    }
    const auto open = [&](const std::string& file, const char* option) {
        BIO* in = BIO_new_file(file.c_str(), "r");
        if (!in) error = std::string("bad value for ") + option + ": " + file + " cannot be read: " + std::strerror(errno);
        return in;
    };
    BIO* in = open(certificateFile, "--certificate");
    if (!in) return false;
    X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    if (!certificate)
    {
        error = "bad value for --certificate: " + certificateFile + " holds no PEM certificate";
        return false;
    }
    in = open(keyFile, "--certificate-key");
    // (No passphrase is asked for: one that needs one is no key the server can use unattended.)
    EVP_PKEY* key = in ? PEM_read_bio_PrivateKey(in, nullptr, [](char*, int, int, void*) { return 0; }, nullptr) : nullptr;
    if (in) BIO_free(in);
    if (in && !key) error = "bad value for --certificate-key: " + keyFile + " holds no PEM private key without a passphrase";
    const bool pair = key && X509_check_private_key(certificate, key) == 1;
    if (key && !pair) error = "bad value for --certificate-key: " + keyFile + " is not the key of the certificate " + certificateFile + " (they are of different pairs)";
    ERR_clear_error();
    EVP_PKEY_free(key);
    X509_free(certificate);
    return pair;
}

bool WebService::Start(std::string& error)
{
    FrontHandler answer;
    SSL_CTX* tls = nullptr;
    if (!CheckCertificatePair(m_Options.certificateFile, m_Options.keyFile, error)) return false;
    if (!m_Options.certificateFile.empty())
    {
        auto server = std::make_unique<RoutedServer<httplib::SSLServer>>(m_Options.certificateFile.c_str(), m_Options.keyFile.c_str());
        if (!server->is_valid())
        {
            error = "the certificate or its key cannot be read";
            return false;
        }
        tls = server->ssl_context();
        answer = [s = server.get()](const FrontRequest& request, const std::string& peer, bool last) { return s->Answer(request, peer, last); };
        m_Server = std::move(server);
    }
    else
    {
        auto server = std::make_unique<RoutedServer<httplib::Server>>();
        answer = [s = server.get()](const FrontRequest& request, const std::string& peer, bool last) { return s->Answer(request, peer, last); };
        m_Server = std::move(server);
    }
    m_Server->set_payload_max_length(m_Options.maxBodyBytes);
    // What the answers' Keep-Alive header tells (the front keeps to it).
    m_Server->set_keep_alive_timeout(std::max<time_t>(1, time_t(m_Options.keepAliveSeconds)));
    m_Server->set_keep_alive_max_count(size_t(std::max(1, m_Options.keepAliveRequests)));
    m_Server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (Admit(req.remote_addr)) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 429;
        res.set_content(EnvelopeText(429, 429, "Too many requests; slow down.", {}), kJsonType);
        WholeAnswer(req);
        PeerLog(req.remote_addr, "refused 429 " + req.method + " " + LoggedPath(req.path) + ": over the rate");
        return httplib::Server::HandlerResponse::Handled;
    });
    m_Server->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Errors the library found itself (unknown path, a body too large or unreadable).
        if (!res.body.empty()) return;
        const std::string reason = RefusalReason(res.status);
        res.set_content(EnvelopeText(res.status, res.status, reason, {}), kJsonType);
        WholeAnswer(req);
        // A request the library could not read leaves the stream where no request begins.
        if (res.status != 404)
        {
            t_CloseAfter = true;
            res.set_header("Connection", "close");
        }
        PeerLog(req.remote_addr, "refused " + std::to_string(res.status) + " " + req.method + " " + LoggedPath(req.path) + ": " + reason);
    });
    m_Server->set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(EnvelopeText(500, 500, "The server failed.", {}), kJsonType);
        WholeAnswer(req);
        PeerLog(req.remote_addr, "failed 500 " + req.method + " " + LoggedPath(req.path));
    });
    AddRoutes();
    FrontBounds bounds;
    bounds.requestSeconds = m_Options.requestSeconds;
    bounds.minimumRate = m_Options.minimumRate;
    bounds.keepAliveSeconds = m_Options.keepAliveSeconds;
    bounds.keepAliveRequests = std::max(1, m_Options.keepAliveRequests);
    bounds.maxBodyBytes = m_Options.maxBodyBytes;
    bounds.workers = std::max(1, m_Options.threads);
    // Refusals the front makes before any worker sees the request: closed after.
    auto refusal = [this](int status, const std::string& peer) {
        const std::string reason = RefusalReason(status);
        const std::string body = EnvelopeText(status, status, reason, {});
        PeerLog(peer, "refused " + std::to_string(status) + ": " + reason);
        return "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    m_Front = std::make_unique<HttpFront>(bounds, m_Guard, std::move(answer), refusal, [this](const std::string& line) { Log(line); });
    if (!m_Front->Listen(m_Options.host, m_Options.port, error))
    {
        error = "cannot listen on " + m_Options.host + " port " + std::to_string(m_Options.port) + ": " + error;
        m_Front.reset();
        return false;
    }
    m_Port = m_Front->Port();
    m_Front->Start(tls);
    return true;
}

void WebService::Stop()
{
    if (m_Front) m_Front->Stop();
}

void WebService::AddRoutes()
{
    ServiceData& data = m_Data;
    const WebOptions& options = m_Options;
    enum Needs
    {
        kNothing = 0,
        kToken = 1,
        kForm = 2,
        kTokenAndForm = 3
    };
    // Every route: its label for the log, what it needs before its handler runs.
    auto add = [&](const char* method, const char* pattern, const char* label, int needs, std::function<void(Exchange&)> handler) {
        // What the route does before and with its handler; it returns once it answered.
        auto handle = [this, needs, handler = std::move(handler)](Exchange& x) {
            const httplib::Request& req = x.req;
            if (needs & kToken)
            {
                const std::string header = req.get_header_value("Authorization");
                constexpr const char* kBearer = "Bearer ";
                const Outcome o = header.rfind(kBearer, 0) == 0 ? m_Data.AccountOfToken(header.substr(7), x.account) : Outcome{401, 401, ""};
                // While the store is away a token is not known to be bad: 503, not 401.
                if (o.status == 503) return x.Refuse(503, o.message);
                if (!o.Ok()) return x.Refuse(401, "The access token is unknown or has expired.");
            }
            if (needs & kForm)
            {
                const std::string type = req.get_header_value("Content-Type");
                if (req.is_multipart_form_data())
                {
                    if (!ReadMultipart(x, m_Options.maxFieldBytes)) return;
                }
                else if (type.rfind("application/x-www-form-urlencoded", 0) == 0)
                {
                    if (!ReadUrlEncoded(x, m_Options.maxFieldBytes)) return;
                }
                else
                    return x.Refuse(400, "The body is no form.");
            }
            handler(x);
        };
        auto route = [this, label, handle = std::move(handle)](const httplib::Request& req, httplib::Response& res) {
            Exchange x{req, res, label, *this, [this, &req](const std::string& line) { PeerLog(req.remote_addr, line); }, {}, {}, nullptr};
            handle(x);
            // A refusal goes whole, whatever range was asked for: a piece of it is no answer.
            if (x.refused) WholeAnswer(req);
        };
        if (std::string(method) == "GET") m_Server->Get(pattern, route);
        else m_Server->Post(pattern, route);
    };

    auto signInAnswer = [](const SignedIn& s) {
        return Data([s](Json& w) {
            w.StartObject();
            Member(w, "token", s.token);
            Member(w, "refresh", s.refresh);
            Member(w, "expires", TimeText(s.expires));
            w.EndObject();
        });
    };
    auto dataRecord = [](std::string id, std::string value) {
        return Data([id, value](Json& w) {
            w.StartObject();
            Member(w, "id", id);
            Member(w, "value", value);
            w.EndObject();
        });
    };
    auto fileUrl = [this](const std::string& file) { return file.empty() ? std::string() : Base() + "/data/files/" + file; };

    // ---- account service ------------------------------------------------------------------------
    // A home signing in again names the session it held before (`previous`,
    // `previousRefresh`): that one ends, so that a home holds one session of
    // its player and its sign-out ends them all.
    // Only the signing-in account's own earlier tokens end: a `previous`
    // naming another's ends nothing.
    auto endEarlier = [&data](const Exchange& x, const Outcome& o, const SignedIn& s) {
        if (o.Ok() && (!x.Field("previous").empty() || !x.Field("previousRefresh").empty()))
            data.EndSession(s.account, x.Field("previous"), x.Field("previousRefresh"));
        return o;
    };
    // A sign-in that may make its account, within its address's new accounts
    // of the hour. The slot is taken only once the sign-in finds no account
    // to sign in to, so that sign-ins to existing accounts never take one;
    // it is taken once however often the store runs the work, and given back
    // when no account was made after all (another request made it first).
    auto signIn = [this, signInAnswer, endEarlier](Exchange& x, const std::function<Outcome(SignedIn&, const MayMake&)>& run) {
        SignedIn s;
        bool taken = false;
        const MayMake mayMake = [&] { return taken = taken || TakeNewAccount(x.req.remote_addr); };
        const Outcome o = endEarlier(x, run(s, mayMake), s);
        if (taken && !s.made) GiveBackNewAccount(x.req.remote_addr);
        if (o.status == 429) return x.Answer(o, {}, 429);
        x.AnswerHttp(o, signInAnswer(s));
    };
    add("POST", "/account/signin", "POST /account/signin", kForm, [&data, signIn](Exchange& x) {
        signIn(x, [&](SignedIn& s, const MayMake& mayMake) { return data.SignInWithPassword(x.Field("first"), x.Field("second"), x.Field("third"), s, mayMake); });
    });
    add("POST", "/account/signin/key", "POST /account/signin/key", kForm, [&data, signIn](Exchange& x) {
        signIn(x, [&](SignedIn& s, const MayMake& mayMake) { return data.SignInWithKey(x.Field("appId"), x.Field("key"), s, mayMake); });
    });
    add("POST", "/account/signin/details", "POST /account/signin/details", kForm, [&data, signIn](Exchange& x) {
        const IdentityForm form{x.Field("url"), x.Field("timestamp"), x.Field("signature"), x.Field("salt"), x.Field("player"), x.Field("bundle"), x.Field("name")};
        signIn(x, [&](SignedIn& s, const MayMake& mayMake) { return data.SignInWithIdentity(form, s, mayMake); });
    });
    add("POST", "/account/signin/refresh", "POST /account/signin/refresh", kForm, [&data, signInAnswer, endEarlier](Exchange& x) {
        SignedIn s;
        const Outcome o = endEarlier(x, data.SignInWithRefresh(x.Field("refresh"), s), s);
        x.AnswerHttp(o, signInAnswer(s));
    });
    // Ends the session: the token (and the refresh token given with it, when
    // named) no longer signs anything in.
    add("POST", "/account/signout", "POST /account/signout", kTokenAndForm, [&data](Exchange& x) {
        const std::string header = x.req.get_header_value("Authorization");
        const Outcome o = data.SignOut(x.account, header.substr(std::strlen("Bearer ")), x.Field("refresh"));
        x.AnswerHttp(o);
    });
    add("GET", "/account/me", "GET /account/me", kToken, [&data, dataRecord](Exchange& x) {
        Account a;
        const Outcome o = data.GetAccount(x.account, a);
        x.AnswerHttp(o, dataRecord(a.id, a.name));
    });
    // A room's ticket and the game server that pairs it: the room's own,
    // which another server on the same store may have made it on.
    auto lobbyAnswer = [](const RoomTicket& t) {
        return Data([t](Json& w) {
            w.StartObject();
            Member(w, "room", t.token);
            Member(w, "code", t.code);
            Member(w, "host", t.gameHost);
            Member(w, "port", t.gamePort);
            w.EndObject();
        });
    };
    // The code popup's request for a match code: a room of no account. The
    // popup connects to the game server with it, so the answer is the lobby's.
    add("POST", "/account/code", "POST /account/code", kForm, [this, &data, lobbyAnswer](Exchange& x) {
        if (!AdmitRoom(x.req.remote_addr)) return x.Answer({429, 429, "Too many games at once; try again later."});
        RoomTicket t;
        const Outcome o = data.CreateRoom("", x.Field("key") + ":" + x.Field("platform"), t);
        x.AnswerHttp(o, lobbyAnswer(t));
    });

    // ---- data service: owner records and items ------------------------------------------------------
    auto ownerAnswer = [](const OwnerRecord& r) { return Data([r](Json& w) { OwnerObject(w, r); }); };
    auto ownerFor = [&data, ownerAnswer](Exchange& x, const char* field) {
        const std::string& owner = x.Field(field);
        if (owner.empty() || owner.size() > 128) return x.Refuse(400, "An owner key of 1 to 128 characters is needed.");
        OwnerRecord r;
        const Outcome o = data.OwnerFor(x.account, owner, r);
        x.AnswerHttp(o, ownerAnswer(r));
    };
    add("POST", "/data/keyed", "POST /data/keyed", kTokenAndForm, [ownerFor](Exchange& x) { ownerFor(x, "key"); });
    add("POST", "/data/owners", "POST /data/owners", kTokenAndForm, [ownerFor](Exchange& x) { ownerFor(x, "owner"); });
    add("POST", "/data/owners/find", "POST /data/owners/find", kTokenAndForm, [&data](Exchange& x) {
        std::vector<OwnerRecord> found;
        const Outcome o = data.FindOwners(x.account, x.Field("owner"), found);
        x.AnswerHttp(o, Records([found](Json& w) {
                         for (const OwnerRecord& r : found) OwnerObject(w, r);
                     }));
    });
    add("GET", R"(/data/records/([^/]+))", "GET /data/records/*", kToken, [&data, fileUrl](Exchange& x) {
        const std::string id = x.Match(1);
        if (!HexId(id)) return x.Answer({404, kCodeNotFound, "No such record."});
        std::vector<Item> items;
        const Outcome o = data.ItemsOfOwner(x.account, id, items);
        x.AnswerHttp(o, Records([items, fileUrl](Json& w) {
                         for (const Item& i : items)
                         {
                             w.StartObject();
                             Member(w, "key", i.key);
                             Member(w, "slot", i.slot);
                             Member(w, "kind", i.kind);
                             Member(w, "url", fileUrl(i.file));
                             w.EndObject();
                         }
                     }));
    });
    auto itemAnswer = [fileUrl](const Item& i) {
        return Data([i, fileUrl](Json& w) {
            w.StartObject();
            Member(w, "key", i.key);
            Member(w, "name", i.kind);
            Member(w, "owner", i.owner);
            Member(w, "url", fileUrl(i.file));
            Member(w, "slot", i.slot);
            w.EndObject();
        });
    };
    add("GET", R"(/data/items/([^/]+))", "GET /data/items/*", kToken, [&data, itemAnswer](Exchange& x) {
        Item i;
        const std::string key = x.Match(1);
        const Outcome o = SafeName(key) ? data.GetItem(x.account, key, i) : Outcome{404, kCodeNotFound, "No such item."};
        x.AnswerHttp(o, itemAnswer(i));
    });
    add("GET", R"(/data/profiles/([^/]+))", "GET /data/profiles/*", kToken, [&data, itemAnswer](Exchange& x) {
        Item i;
        const std::string key = x.Match(1);
        Outcome o = SafeName(key) ? data.GetItem(x.account, key, i) : Outcome{404, kCodeNotFound, ""};
        // The app reads this code as "no profile kept yet" and uploads its own.
        if (o.status == 404) o = {404, kCodeNoProfile, "No profile is kept for this account."};
        x.AnswerHttp(o, itemAnswer(i));
    });
    auto freshKey = [&data](Exchange& x, bool profile) {
        const std::string& record = x.Field("record");
        std::vector<Item> items;
        if (!HexId(record)) return x.Answer({404, kCodeNotFound, "No such record."});
        const Outcome o = data.ItemsOfOwner(x.account, record, items);
        const std::string key = (profile ? "profile-" : "item-") + RandomHex(8);
        x.AnswerHttp(o, Data([key, record, profile](Json& w) {
                         w.StartObject();
                         Member(w, "key", key);
                         if (profile)
                         {
                             Member(w, "name", "");
                             Member(w, "owner", record);
                             Member(w, "url", "");
                         }
                         w.EndObject();
                     }));
    };
    add("POST", "/data/uploads/key", "POST /data/uploads/key", kTokenAndForm, [freshKey](Exchange& x) { freshKey(x, false); });
    add("POST", "/data/profiles/key", "POST /data/profiles/key", kTokenAndForm, [freshKey](Exchange& x) { freshKey(x, true); });
    auto upload = [&data, dataRecord, fileUrl](Exchange& x, bool withSlot) {
        Item item;
        item.key = x.Field("key");
        item.kind = withSlot ? x.Field("kind") : std::string(item.key == kProfileKey ? "Profile" : "File");
        if (!x.file) return x.Refuse(400, "The upload has no file part.");
        if (!SafeName(item.key)) return x.Refuse(400, "An item key is letters, digits, '.', '_' and '-'.");
        if (withSlot && (!ParseInt(x.Field("slot"), -1, 1000, item.slot) || item.kind.size() > 32))
            return x.Refuse(400, "A slot upload needs a slot number and a kind.");
        const Outcome o = data.PutItem(x.account, item, x.file->content);
        x.AnswerHttp(o, dataRecord(item.key, fileUrl(item.file)));
    };
    add("POST", "/data/uploads/slot", "POST /data/uploads/slot", kTokenAndForm, [upload](Exchange& x) { upload(x, true); });
    add("POST", "/data/uploads", "POST /data/uploads", kTokenAndForm, [upload](Exchange& x) { upload(x, false); });

    // ---- data service: profile, age, page ------------------------------------------------------------
    add("GET", "/data/profile", "GET /data/profile", kToken, [&data](Exchange& x) {
        Account a;
        const Outcome o = data.GetAccount(x.account, a);
        x.AnswerHttp(o, Data([a](Json& w) {
                         w.StartObject();
                         Member(w, "profile", a.name);
                         Member(w, "level", a.level);
                         w.EndObject();
                     }));
    });
    auto ageAnswer = [&data](Exchange& x) {
        Account a;
        const Outcome o = data.GetAccount(x.account, a);
        x.AnswerHttp(o, Data([a](Json& w) { w.Int64(a.age); }));
    };
    add("GET", "/data/age", "GET /data/age", kToken, ageAnswer);
    add("POST", "/data/age", "POST /data/age", kTokenAndForm, [&data, ageAnswer](Exchange& x) {
        int64_t age = 0;
        if (!ParseInt(x.Field("number"), -1, 150, age)) return x.Refuse(400, "An age is -1 or 0 to 150.");
        const Outcome o = data.SetAge(x.account, age);
        if (!o.Ok()) return x.AnswerHttp(o);
        ageAnswer(x);
    });
    add("GET", R"(/data/version/([^/]+)/([^/]+))", "GET /data/version/*", kNothing, [&options](Exchange& x) {
        int64_t version = 0;
        const bool current = !ParseInt(x.Match(2), 0, INT32_MAX, version) || version >= options.latestVersion;
        const std::string link = current ? "" : options.updateLink;
        x.Answer({}, Data([current, link](Json& w) {
                     w.StartObject();
                     w.Key("current");
                     w.Bool(current);
                     Member(w, "link", link);
                     w.EndObject();
                 }));
    });

    // ---- data service: cloud slots ------------------------------------------------------------------
    auto saveObject = [fileUrl](Json& w, const Save& s, bool list) {
        w.StartObject();
        Member(w, "id", s.id);
        Member(w, "slot", s.position);
        Member(w, "time", TimeText(s.modified));
        Member(w, "label", s.language);
        Member(w, "digest", s.digest);
        if (list)
        {
            Member(w, "url", fileUrl(s.file));
            Member(w, "picture", fileUrl(s.picture));
            Member(w, "marker", s.marked);
        }
        else
        {
            Member(w, "platform", s.platform);
            Member(w, "language", s.language);
            Member(w, "marked", s.marked);
            Member(w, "status", s.file.empty() ? kNotStoredStatus : kStoredStatus);
        }
        w.EndObject();
    };
    add("GET", "/data/saves", "GET /data/saves", kToken, [&data, saveObject](Exchange& x) {
        std::vector<Save> saves;
        const Outcome o = data.ListSaves(x.account, saves);
        x.AnswerHttp(o, Data([saves, saveObject](Json& w) {
                         w.StartArray();
                         for (const Save& s : saves) saveObject(w, s, true);
                         w.EndArray();
                     }));
    });
    auto saveFields = [](Exchange& x, int64_t& platform) {
        if (!ParseInt(x.Field("platform"), 0, 1000, platform) || x.Field("language").size() > 16 || x.Field("marked").size() > 8)
        {
            x.Refuse(400, "A cloud slot needs a platform number, a language and a marked text.");
            return false;
        }
        return true;
    };
    add("POST", "/data/saves", "POST /data/saves", kTokenAndForm, [&data, saveObject, saveFields](Exchange& x) {
        int64_t platform = 0;
        if (!saveFields(x, platform)) return;
        int64_t wanted = -1;
        if (x.fields.count("slot") && !ParseInt(x.Field("slot"), 0, 2, wanted)) return x.Refuse(400, "A cloud slot is one of the positions 0 to 2.");
        Save s;
        const Outcome o = data.CreateSave(x.account, platform, x.Field("language"), x.Field("marked"), s, wanted);
        x.AnswerHttp(o, Data([s, saveObject](Json& w) { saveObject(w, s, false); }));
    });
    add("GET", R"(/data/saves/([^/]+))", "GET /data/saves/*", kToken, [this, &data](Exchange& x) {
        const std::string id = x.Match(1);
        std::string key;
        const Outcome o = HexId(id) ? data.NewStorageKey(x.account, id, key) : Outcome{404, kCodeNotFound, "No such cloud slot."};
        // The app posts every member but the address back to the address, with the file.
        const std::string storage = Base() + "/data/storage";
        x.AnswerHttp(o, Data([storage, id, key](Json& w) {
                         w.StartObject();
                         Member(w, "uploadUrl", storage);
                         Member(w, "id", id);
                         Member(w, "key", key);
                         w.EndObject();
                     }));
    });
    add("POST", R"(/data/saves/([^/]+))", "POST /data/saves/*", kTokenAndForm, [&data, saveObject, saveFields](Exchange& x) {
        const std::string id = x.Match(1);
        const std::string method = x.req.get_header_value("X-Http-Method");
        Save s;
        if (!HexId(id)) return x.Answer({404, kCodeNotFound, "No such cloud slot."});
        if (method == "PATCH")
        {
            // The app's "this slot changed" note: the record as it is.
            const Outcome o = x.Field("key") == id ? data.GetSave(x.account, id, s) : Outcome{400, 400, "The key names another cloud slot."};
            return x.AnswerHttp(o, Data([s, saveObject](Json& w) { saveObject(w, s, false); }));
        }
        if (method != "PUT") return x.Refuse(400, "A cloud slot is changed with PUT or PATCH.");
        SaveUpdate u;
        if (!saveFields(x, u.platform)) return;
        int64_t value = 0;
        if (x.Field("id") != id || x.Field("digest").size() > 128 || x.Field("time").size() > 32 || !ParseInt(x.Field("slot"), INT32_MIN, INT32_MAX, value))
            return x.Refuse(400, "A cloud slot's update needs its id, digest, slot and time.");
        u.digest = x.Field("digest");
        u.value = value;
        u.time = x.Field("time");
        u.language = x.Field("language");
        u.marked = x.Field("marked");
        const Outcome o = data.UpdateSave(x.account, id, u, s);
        if (o.Ok() && !s.file.empty()) x.log("player " + x.account + ": cloud slot " + std::to_string(s.position) + " stored");
        x.AnswerHttp(o, Data([s, saveObject](Json& w) { saveObject(w, s, false); }));
    });
    // The storage address: no token, the one-use key of the lookup instead.
    add("POST", "/data/storage", "POST /data/storage", kForm, [&data](Exchange& x) {
        const std::string& id = x.Field("id");
        if (!x.file || !HexId(id) || x.file->filename != id) return x.Refuse(400, "A storage upload names its cloud slot and carries its file.");
        if (x.picture && x.picture->content.size() > kMaxSlotPictureBytes) return x.Refuse(413, "A cloud slot's picture is at most 512 KiB.");
        if (x.picture && !SlotPictureHeader(x.picture->content))
            return x.Refuse(400, "A cloud slot's picture is a PNG of at most 1024 x 1024 pixels.");
        const Outcome o = data.StoreSaveBytes(id, x.Field("key"), x.file->content, x.picture ? &x.picture->content : nullptr);
        if (!o.Ok()) return x.AnswerHttp(o.status == 401 ? Outcome{401, 401, o.message} : o);
        x.res.set_content("stored", "text/plain");
    });
    add("GET", R"(/data/files/([^/]+))", "GET /data/files/*", kNothing, [&data, patience = m_Options.requestSeconds](Exchange& x) {
        const std::string id = x.Match(1);
        int64_t size = 0;
        std::string bytes;
        // A large file goes from the store in pieces as its peer takes them
        // (a range of it, which no app asks for, whole).
        Outcome o = HexId(id) ? data.FileSize(id, size) : Outcome{404, kCodeNotFound, ""};
        const bool large = o.Ok() && size > int64_t(kAnswerPieceBytes) && !x.req.has_header("Range");
        if (o.Ok() && !large) o = data.FileBytes(id, bytes);
        if (o.status == 503) return x.Refuse(503, o.message);
        if (!o.Ok()) return x.Refuse(404, "There is no such file.");
        if (!large) return x.res.set_content(std::move(bytes), "application/octet-stream");
        // The router writes the head of a body of that size (and, serving no
        // socket of its own, never asks the provider for it).
        x.res.set_content_provider(size_t(size), "application/octet-stream", [](size_t, size_t, httplib::DataSink&) { return false; });
        // Its head has gone: a piece that finds the store away (restarting)
        // is read again once it is back, within the time the peer may go
        // without bytes, rather than cutting the answer short.
        const auto piece = [&data, id, patience](uint64_t offset, size_t length, std::string& out) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
            for (;;)
            {
                const Outcome o = data.FilePiece(id, int64_t(offset), int64_t(length), out);
                if (o.status != 503 || std::chrono::steady_clock::now() >= end) return o.Ok();
                std::this_thread::sleep_for(kStoreAwayRetry);
            }
        };
        if (x.req.method != "HEAD") t_Pieces = {piece, true, 0, uint64_t(size)};
    });

    // ---- data service: scores --------------------------------------------------------------------
    add("POST", "/data/scores", "POST /data/scores", kTokenAndForm, [&data](Exchange& x) {
        int64_t value = 0;
        if (!SafeName(x.Field("leaderboard")) || !ParseInt(x.Field("score"), INT64_MIN + 1, INT64_MAX, value))
            return x.Refuse(400, "A score needs a leaderboard and a number.");
        Account a;
        Outcome o = data.GetAccount(x.account, a);
        if (o.Ok()) o = data.ReportScore(x.Field("leaderboard"), a.id, a.name, value);
        x.AnswerHttp(o, Data([value](Json& w) { w.Int64(value); }));
    });
    add("GET", "/data/scores", "GET /data/scores", kToken, [&data](Exchange& x) {
        int64_t from = 1, count = 10, total = 0, within = 0;
        const std::string leaderboard = x.req.get_param_value("leaderboard");
        if (!SafeName(leaderboard) || (x.req.has_param("from") && !ParseInt(x.req.get_param_value("from"), 1, INT32_MAX, from)) ||
            (x.req.has_param("count") && !ParseInt(x.req.get_param_value("count"), 1, 100, count)) ||
            (x.req.has_param("within") && !ParseInt(x.req.get_param_value("within"), 1, INT32_MAX, within)))
            return x.Refuse(400, "A leaderboard range is a name, a first rank, a count of 1 to 100 and the seconds back it reaches.");
        // Without `within` every score of all time.
        const int64_t since = within ? data.Now() - within * 1000 : INT64_MIN;
        std::vector<ScoreRow> rows;
        ScoreRow mine;
        bool ranked = false;
        Outcome o = data.LoadScores(leaderboard, from, count, rows, total, since);
        if (o.Ok()) o = data.ScoreOf(leaderboard, x.account, mine, ranked, since);
        auto row = [](Json& w, const ScoreRow& r) {
            w.StartObject();
            Member(w, "playerID", r.player);
            Member(w, "playerName", r.name);
            Member(w, "rank", r.rank);
            Member(w, "score", r.value);
            w.EndObject();
        };
        // The caller's own row (null without a score) ahead of the data array, which ends the answer.
        x.AnswerHttp(o, [rows, total, mine, ranked, row](Json& w) {
            Member(w, "total", total);
            w.Key("mine");
            if (ranked) row(w, mine);
            else w.Null();
            w.Key("data");
            w.StartArray();
            for (const ScoreRow& r : rows) row(w, r);
            w.EndArray();
        });
    });

    // ---- lobby service ----------------------------------------------------------------------------
    auto app = [](Exchange& x, std::string& out) {
        if (x.Field("first").empty() || x.Field("first").size() > 128 || x.Field("second").size() > 32)
        {
            x.Refuse(400, "A lobby request names the app and its version.");
            return false;
        }
        out = x.Field("first") + ":" + x.Field("second");
        return true;
    };
    // The game wire hears what a lobby answer changed: the rooms the new one
    // ended, and the signed-in player's token.
    auto tellWire = [this](const Outcome& o, const RoomTicket& t) {
        if (!o.Ok()) return;
        if (m_Options.roomEnded)
            for (const std::string& room : t.ended) m_Options.roomEnded(room);
        if (m_Options.playerToken) m_Options.playerToken(t.token);
    };
    add("POST", "/lobby/create", "POST /lobby/create", kTokenAndForm, [&data, lobbyAnswer, app, tellWire](Exchange& x) {
        std::string name;
        RoomTicket t;
        if (!app(x, name)) return;
        const Outcome o = data.CreateRoom(x.account, name, t);
        tellWire(o, t);
        x.AnswerHttp(o, lobbyAnswer(t));
    });
    auto roomCode = [](Exchange& x) {
        const std::string& code = x.Field("third");
        if (code.empty() || code.size() > 16)
        {
            x.Answer({404, kCodeNotFound, "No game has that code."});
            return false;
        }
        return true;
    };
    add("POST", "/lobby/join", "POST /lobby/join", kTokenAndForm, [&data, lobbyAnswer, app, roomCode, tellWire](Exchange& x) {
        std::string name;
        RoomTicket t;
        if (!app(x, name) || !roomCode(x)) return;
        // `takeover` 1: the player asked to play here the place it holds on another machine.
        const Outcome o = data.JoinRoom(x.account, name, x.Field("third"), t, x.Field("takeover") == "1");
        tellWire(o, t);
        x.AnswerHttp(o, lobbyAnswer(t));
    });
    // Whether a room still lives, asked before its Join is offered: it takes no place.
    add("POST", "/lobby/status", "POST /lobby/status", kTokenAndForm, [&data, app, roomCode](Exchange& x) {
        std::string name, code;
        if (!app(x, name) || !roomCode(x)) return;
        const Outcome o = data.RoomStatus(name, x.Field("third"), code);
        x.AnswerHttp(o, Data([code](Json& w) {
            w.StartObject();
            Member(w, "code", code);
            w.EndObject();
        }));
    });
    add("POST", "/lobby/match", "POST /lobby/match", kTokenAndForm, [&data, lobbyAnswer, app, tellWire](Exchange& x) {
        std::string name;
        RoomTicket t;
        if (!app(x, name)) return;
        const Outcome o = data.MatchRoom(x.account, name, t);
        tellWire(o, t);
        x.AnswerHttp(o, lobbyAnswer(t));
    });

    // ---- promotions: the folder's files, no envelope ----------------------------------------------------
    add("GET", R"(/promo/([^/]+))", "GET /promo/*", kNothing, [this](Exchange& x) {
        std::string body, type;
        const std::string name = x.Match(1);
        if (m_Options.promoFolder.empty()) return x.Refuse(404, "There are no promotions.");
        if (!ReadPromoFile(m_Options.promoFolder, name, body, type)) return x.Refuse(404, "There is no such promotion file.");
        if (name == kPromoManifestName)
            for (size_t at = body.find(kPromoBaseMark); at != std::string::npos; at = body.find(kPromoBaseMark, at + Base().size()))
                body.replace(at, std::strlen(kPromoBaseMark), Base());
        x.res.set_content(body, type);
        x.log("promo: served " + name);
    });

    // ---- content service: no envelope ---------------------------------------------------------------
    add("GET", "/content/list", "GET /content/list", kNothing, [](Exchange& x) {
        x.res.set_content(R"({"items":[],"app":{"mode":"product","name":""}})", kJsonType);
    });
    add("GET", "/content/file", "GET /content/file", kNothing, [](Exchange& x) { x.res.set_content("{}", kJsonType); });

    // ---- the app's web pages (WebPages.cpp) ---------------------------------------------------------
    // The list names the service's own address, known once it listens.
    for (const WebPage& page : WebPages(""))
        m_Server->Get(page.path, [this, path = page.path](const httplib::Request&, httplib::Response& res) {
            for (const WebPage& p : WebPages(Base(), m_Options.notice))
                if (p.path == path) res.set_content(p.body, p.type);
        });
}
} // namespace KavrimServer
