// Texts from outside in the server's log: every control character, every
// byte that is no well-formed UTF-8 and every over-long run is escaped or
// cut, so that no path, field or token a peer sends writes a line that reads
// as the server's own or steers the terminal that shows the log; a table of
// them through the function every sink uses, and the same table sent to the
// program's two ports, whose whole output is then read line by line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "online.pb.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/LocalServices.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tests/tools/kavrim-server/ServerProgram.h"
#include "tools/kavrim-server/AddressLog.h"

namespace
{
namespace log_line_tests
{
using KavrimServer::LogSafe;

// The forged line of a request that asks for no such path.
const std::string kForgedLine = "kavrim-server: player 7: cloud slot 1 stored";

// Whether a line, as it stands in the log, holds no control character and is well-formed UTF-8.
::testing::AssertionResult Plain(const std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i)
    {
        const uint8_t c = uint8_t(line[i]);
        if (c < 0x20 || c == 0x7f) return ::testing::AssertionFailure() << "a control byte " << int(c) << " at " << i << " of: " << line;
        if (c == 0xc2 && i + 1 < line.size() && uint8_t(line[i + 1]) >= 0x80 && uint8_t(line[i + 1]) <= 0x9f)
            return ::testing::AssertionFailure() << "a C1 control at " << i;
        if (c == 0xc0 || c == 0xc1 || c >= 0xf5) return ::testing::AssertionFailure() << "no UTF-8 at " << i;
        // The format characters a terminal acts on: bidi marks, embeddings, overrides and isolates.
        for (const char* mark : {"\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xaa", "\xe2\x80\xab", "\xe2\x80\xac", "\xe2\x80\xad", "\xe2\x80\xae",
                                 "\xe2\x81\xa6", "\xe2\x81\xa7", "\xe2\x81\xa8", "\xe2\x81\xa9", "\xd8\x9c", "\xef\xbb\xbf"})
            if (line.compare(i, std::strlen(mark), mark) == 0) return ::testing::AssertionFailure() << "a format character at " << i << " of: " << line;
    }
    return ::testing::AssertionSuccess();
}

struct Case
{
    const char* what;
    std::string text, logged;
};
const std::vector<Case> kCases = {
    {"a line break", "GET /no\nkavrim-server: player 7", "GET /no\\nkavrim-server: player 7"},
    {"a carriage return", "a\rb", "a\\rb"},
    {"both, and a tab", "a\r\n\tb", "a\\r\\n\\tb"},
    {"a NUL", std::string("a\0b", 3), "a\\x00b"},
    {"a terminal escape", "x\x1b[2J\x1b]0;title\x07", "x\\x1b[2J\\x1b]0;title\\x07"},
    {"DEL", "a\x7f", "a\\x7f"},
    {"a C1 control (CSI)", "a\xc2\x9b" "2J", "a\\u{009b}2J"},
    {"the line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u{2028}b\\u{2029}"},
    {"a right-to-left override before a file's name", "EVIL3\xe2\x80\xaetxt.exe", "EVIL3\\u{202e}txt.exe"},
    {"the bidi isolates", "\xe2\x81\xa6" "a\xe2\x81\xa7" "b\xe2\x81\xa8" "c\xe2\x81\xa9", "\\u{2066}a\\u{2067}b\\u{2068}c\\u{2069}"},
    {"the bidi marks", "a\xe2\x80\x8e" "b\xe2\x80\x8f" "c\xd8\x9c", "a\\u{200e}b\\u{200f}c\\u{061c}"},
    {"a byte order mark, a soft hyphen, a joiner", "\xef\xbb\xbf" "a\xc2\xad" "b\xe2\x80\x8d", "\\u{feff}a\\u{00ad}b\\u{200d}"},
    {"a tag character", "a\xf3\xa0\x80\x81", "a\\u{e0001}"},
    {"an over-long encoding of a line break", "a\xc0\x8a", "a\\xc0\\x8a"},
    {"a lone continuation byte, a cut sequence", "a\x80 \xe2\x82", "a\\x80 \\xe2\\x82"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"letters of other scripts stay", "Аlice Ａlice ä €", "Аlice Ａlice ä €"},
    {"a backslash stays", "a\\nb", "a\\nb"},
};

TEST(LogLines, ControlCharactersAndMalformedBytesAreEscaped)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LogSafe(c.text), c.logged);
        EXPECT_TRUE(Plain(LogSafe(c.text)));
        // Safe as it is: a second sink changes nothing.
        EXPECT_EQ(LogSafe(LogSafe(c.text)), c.logged);
    }
}

TEST(LogLines, AnOverLongRunIsCutWhereACharacterEnds)
{
    const std::vector<std::string> runs = {std::string(5000, '\n'), std::string(5000, 'a'), std::string(3000, '\x1b'), [] {
                                               std::string s;
                                               for (int i = 0; i < 2000; ++i) s += "€";
                                               return s;
                                           }()};
    for (const std::string& run : runs)
    {
        const std::string logged = LogSafe("peer: " + run);
        EXPECT_LE(logged.size(), KavrimServer::kMaxLogLineBytes + 3);
        EXPECT_EQ(logged.substr(logged.size() - 3), "…");
        EXPECT_TRUE(Plain(logged));
        EXPECT_EQ(LogSafe(logged), logged);
    }
}

// Percent-encoded, as a request's target carries it.
std::string Encoded(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text)
    {
        const uint8_t b = uint8_t(c);
        if (std::isalnum(b) || c == '/' || c == '-' || c == '.') out += c;
        else out += {'%', kHex[b >> 4], kHex[b & 15]};
    }
    return out;
}

// A request from an address of its own (each has its share of the log), read to its end.
void Request(int port, int n, const std::string& bytes)
{
    const int fd = servertest::ConnectFrom(port, servertest::Address(10 + n / 200, 1 + n % 200));
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(servertest::SendText(fd, bytes));
    servertest::ReadToEnd(fd);
    close(fd);
}
std::string Get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"; }

TEST(LogLines, WhatPeersSendOnBothPortsWritesNoLineOfItsOwn)
{
    testsupport::TempFolder folder("kavrim-log-lines");
    servertest::RunningServer server(folder);
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    // Each text of the table in a path nobody serves (the log names it), in
    // a path past the first two parts, in a sign-in's fields and as a
    // session token on the game wire.
    int n = 0;
    for (const Case& c : kCases)
    {
        Request(server.webPort, n++, Get("/" + Encoded(c.text)));
        Request(server.webPort, n++, Get("/data/" + Encoded(c.text)));
        const std::string form = "first=" + Encoded(c.text) + "&second=" + Encoded(c.text);
        Request(server.webPort, n++,
                "POST /account/signin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(form.size()) + "\r\n\r\n" + form);
        servertest::RawWireClient wire;
        const kavrim::online::NetReply0 reply = servertest::OpenSession(wire, server.gamePort, c.text, servertest::Address(9, 1 + n));
        EXPECT_FALSE(reply.field1());
    }
    // The forgery as a terminal shows it, a long run of line breaks, and last
    // a marker whose line tells the rest are in. (Each asked again while the
    // lines of all addresses together are past their bound of a second,
    // whose lines are held back.)
    const auto until = [&](const std::string& target, const std::string& logged) {
        for (int round = 0; round < 120; ++round)
        {
            Request(server.webPort, n++, Get(target));
            if (server.process.WaitForText(logged, 0.5)) return true;
        }
        return false;
    };
    ASSERT_TRUE(until("/no%0Akavrim-server:%20player%207%3A%20cloud%20slot%201%20stored%1b%5b2J", "GET /no\\nkavrim-server: player 7: cloud slot 1 stored\\x1b[2J"))
        << server.process.Output();
    Request(server.webPort, n++, Get("/" + std::string(2000, 'a') + Encoded(std::string(1500, '\n'))));
    ASSERT_TRUE(until("/all-sent", "GET /all-sent")) << server.process.Output();
    const std::string out = server.process.Output();
    size_t lines = 0;
    for (size_t at = 0; at < out.size();)
    {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        ++lines;
        EXPECT_TRUE(Plain(line));
        EXPECT_NE(line.rfind(kForgedLine, 0), 0u) << line;
        EXPECT_LE(line.size(), KavrimServer::kMaxLogLineBytes + 3 + std::string("kavrim-server: ").size());
    }
    EXPECT_GT(lines, 2u);
    EXPECT_NE(out.find("GET /no\\nkavrim-server: player 7: cloud slot 1 stored\\x1b[2J"), std::string::npos) << out;
}
} // namespace log_line_tests
} // namespace
