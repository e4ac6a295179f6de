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

void AddressLog::Close(Share& s)
{
    if (s.held) m_Sink(s.first + " … " + std::to_string(s.held) + " more like this");
    s.lines = 0;
    s.held = 0;
    s.first.clear();
}

void AddressLog::SweepLocked(Clock::time_point now)
{
    m_Swept = now;
    m_LinesThisSecond = 0;
    if (m_HeldOfAll) m_Sink("… " + std::to_string(m_HeldOfAll) + " more lines of many addresses held back");
    m_HeldOfAll = 0;
    for (auto it = m_Shares.begin(); it != m_Shares.end();)
    {
        if (now - it->second.window < kLogWindow)
        {
            ++it;
            continue;
        }
        Close(it->second);
        it = m_Shares.erase(it);
    }
}

void AddressLog::Sweep()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    SweepLocked(m_Clock());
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
        Close(s);
        s.window = now;
    }
    if (++s.lines > m_LinesPerWindow)
    {
        if (s.held++ == 0) s.first = line;
        return;
    }
    if (++m_LinesThisSecond > kLogLinesPerSecond)
    {
        ++m_HeldOfAll;
        return;
    }
    sink(line);
}
} // namespace KavrimServer
