#include "tools/kavrim-server/AddressLog.h"

namespace KavrimServer
{
namespace
{
// Addresses remembered at once; past it, the new ones share one entry (a
// peer of very many addresses gets one share for all of them).
constexpr size_t kMaxAddresses = 65536;
const std::string kManyAddresses = "(many addresses)";
} // namespace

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
