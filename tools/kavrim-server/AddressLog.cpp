#include "tools/kavrim-server/AddressLog.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace KavrimServer
{
namespace
{
// Addresses remembered at once; past it, the new ones share one entry (a
// peer of very many addresses gets one share for all of them).
constexpr size_t kMaxAddresses = 65536;
const std::string kManyAddresses = "(many addresses)";

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no
// surrogate, at most U+10FFFF) and its code point; 0 when there is none.
size_t Utf8At(const std::string& s, size_t at, uint32_t& code)
{
    const uint8_t c = uint8_t(s[at]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || at + n > s.size()) return 0;
    code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k)
    {
        const uint8_t d = uint8_t(s[at + k]);
        if ((d >> 6) != 2) return 0;
        code = code << 6 | (d & 0x3F);
    }
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

} // namespace

bool Control(uint32_t code)
{
    switch (u_charType(UChar32(code)))
    {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return true;
    default: return false;
    }
}

std::string LogSafe(const std::string& line)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(line.size(), kMaxLogLineBytes) + 8);
    for (size_t at = 0; at < line.size();)
    {
        std::string piece;
        uint32_t code = 0;
        const size_t n = Utf8At(line, at, code);
        if (n == 0) piece = {'\\', 'x', kHex[uint8_t(line[at]) >> 4], kHex[uint8_t(line[at]) & 15]};
        else if (code == '\n') piece = "\\n";
        else if (code == '\r') piece = "\\r";
        else if (code == '\t') piece = "\\t";
        else if (code < 0x80 && Control(code)) piece = {'\\', 'x', kHex[code >> 4], kHex[code & 15]};
        else if (Control(code))
        {
            char text[16];
            std::snprintf(text, sizeof text, "\\u{%04x}", unsigned(code));
            piece = text;
        }
        else piece = line.substr(at, n);
        if (out.size() + piece.size() > kMaxLogLineBytes)
        {
            out += "…";
            break;
        }
        out += piece;
        at += n ? n : 1;
    }
    return out;
}

bool AddressLog::WithinSecond(int lines)
{
    if (m_LinesThisSecond >= lines) return false;
    ++m_LinesThisSecond;
    return true;
}

void AddressLog::Close(Share& s, int linesThisSecond)
{
    // A summary is a line of the second like any other; past the cap the
    // lines it tells of are told of with those of all addresses.
    if (s.held)
    {
        if (WithinSecond(linesThisSecond)) m_Sink(s.first + " … " + std::to_string(s.held) + " more like this");
        else m_HeldOfAll += s.held;
    }
    s.lines = 0;
    s.held = 0;
    s.first.clear();
}

void AddressLog::SweepLocked(Clock::time_point now)
{
    m_Swept = now;
    m_LinesThisSecond = 0;
    // The summaries of the windows that ended leave one line of the second
    // for the count of all that is held back, theirs among it.
    for (auto it = m_Shares.begin(); it != m_Shares.end();)
    {
        if (now - it->second.window < kLogWindow)
        {
            ++it;
            continue;
        }
        Close(it->second, kLogLinesPerSecond - 1);
        it = m_Shares.erase(it);
    }
    if (m_HeldOfAll)
    {
        ++m_LinesThisSecond;
        m_Sink("… " + std::to_string(m_HeldOfAll) + " more lines of many addresses held back");
    }
    m_HeldOfAll = 0;
}

void AddressLog::Sweep()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // At most once a second, as Line does: each sweep begins a second of the cap.
    const Clock::time_point now = m_Clock();
    if (now - m_Swept >= std::chrono::seconds(1)) SweepLocked(now);
}

void AddressLog::Line(const std::string& address, const std::string& line) { Line(address, line, m_Sink); }

void AddressLog::Line(const std::string& address, const std::string& line, const std::function<void(const std::string&)>& sink)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const Clock::time_point now = m_Clock();
    if (now - m_Swept >= std::chrono::seconds(1)) SweepLocked(now);
    const std::string& key = m_Shares.size() < kMaxAddresses || m_Shares.count(address) ? address : kManyAddresses;
    auto [it, fresh] = m_Shares.try_emplace(key);
    Share& s = it->second;
    if (fresh) s.window = now;
    else if (now - s.window >= kLogWindow)
    {
        Close(s, kLogLinesPerSecond);
        s.window = now;
    }
    if (++s.lines > m_LinesPerWindow)
    {
        if (s.held++ == 0) s.first = line;
        return;
    }
    if (!WithinSecond(kLogLinesPerSecond))
    {
        ++m_HeldOfAll;
        return;
    }
    sink(line);
}
} // namespace KavrimServer
