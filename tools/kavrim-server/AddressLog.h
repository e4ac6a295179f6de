// The log lines a peer can cause, bounded per client address: a few lines of
// one address per window go out, the rest are counted and told of in one line
// when the window ends ("… N more like this"). One of these serves the game
// wire and the web services together, so that a peer of one address has one
// share of the log, whichever port it talks to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace KavrimServer
{
inline constexpr int kLogLinesPerWindow = 16;
inline constexpr std::chrono::seconds kLogWindow{10};
// Lines of all addresses together in a second, the summaries among them;
// past it they are held back and counted as well (peers of very many
// addresses), and one line of the next second tells how many.
inline constexpr int kLogLinesPerSecond = 64;

// The longest log line; a longer one is cut, its end told ("…").
inline constexpr size_t kMaxLogLineBytes = 1024;

// A line as it may go to the log: every control character (C0, DEL, C1, the
// line and paragraph separators) and every byte that is no well-formed UTF-8
// written as an escape (\n, \r, \t, \xHH, \u{HHHH}), the line cut past
// kMaxLogLineBytes. Texts from outside (paths, names, fields, peers'
// messages) reach the log through it, so that none can write a line that
// reads as the server's own, nor steer the terminal that shows it. A line
// made safe is safe as it is (each sink may make sure of it).
std::string LogSafe(const std::string& line);
// Whether a code point is a control, a format sign (the bidi marks,
// embeddings, overrides and isolates, joiners, soft hyphens, byte order
// marks) or a line or paragraph separator: never written raw to the log, never in a name.
bool Control(uint32_t code);

class AddressLog
{
public:
    using Clock = std::chrono::steady_clock;
    // `clock` unset: the steady clock.
    explicit AddressLog(std::function<void(const std::string&)> sink, int linesPerWindow = kLogLinesPerWindow, std::function<Clock::time_point()> clock = {})
        : m_Sink(std::move(sink)), m_LinesPerWindow(linesPerWindow), m_Clock(clock ? std::move(clock) : [] { return Clock::now(); })
    {
    }
    AddressLog(const AddressLog&) = delete;
    AddressLog& operator=(const AddressLog&) = delete;

    // A line a peer of that address caused; past its address's share it is
    // held back and counted. (Any thread.)
    void Line(const std::string& address, const std::string& line);
    // The same, the line (not a summary) going to `sink`.
    void Line(const std::string& address, const std::string& line, const std::function<void(const std::string&)>& sink);
    // Tells of the lines held back in windows that have ended, and forgets
    // the addresses with nothing left to tell; at most once a second (Line
    // does it too).
    void Sweep();

private:
    struct Share
    {
        Clock::time_point window;
        int lines = 0;
        size_t held = 0;
        std::string first; // the first line held back, which the summary names
    };
    void SweepLocked(Clock::time_point now);
    // One more line of this second, while fewer than `lines` went out.
    bool WithinSecond(int lines);
    // Ends one window: its summary, if anything was held back, while fewer
    // than `linesThisSecond` lines went out this second.
    void Close(Share& s, int linesThisSecond);

    std::function<void(const std::string&)> m_Sink;
    const int m_LinesPerWindow;
    const std::function<Clock::time_point()> m_Clock;
    std::mutex m_Mutex;
    std::map<std::string, Share> m_Shares;
    Clock::time_point m_Swept;
    int m_LinesThisSecond = 0;
    size_t m_HeldOfAll = 0; // past kLogLinesPerSecond since the last sweep
};
} // namespace KavrimServer
