// The server program of this build on a data folder of its own, both its
// ports read from what it prints, for tests that play strangers on many
// loopback addresses beside normal players; and two players of one token
// started and stepping on its game wire. The including test names the
// program (VR_KAVRIM_SERVER).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "online.pb.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/RawWireClient.h"

namespace servertest
{
inline constexpr double kProgramGuardSeconds = 60; // failure guards only

// 127.0.b.c: a source address of its own on loopback.
inline std::string Address(int b, int c) { return "127.0." + std::to_string(b) + "." + std::to_string(c); }

struct RunningServer
{
    explicit RunningServer(const testsupport::TempFolder& folder, std::vector<std::string> extra = {})
        : gameOnly(std::find(extra.begin(), extra.end(), "--game-only") != extra.end()),
          process(VR_KAVRIM_SERVER, Args(folder, std::move(extra)), folder.path("server.out"))
    {
        if (!process.WaitForText("listening on ", kProgramGuardSeconds)) return;
        if (!gameOnly && !process.WaitForText("web services on http://127.0.0.1:", kProgramGuardSeconds)) return;
        gamePort = std::atoi(LineAfter(process.Output(), "listening on ").c_str());
        if (!gameOnly) webPort = std::atoi(LineAfter(process.Output(), "web services on http://127.0.0.1:").c_str());
    }
    static std::vector<std::string> Args(const testsupport::TempFolder& folder, std::vector<std::string> extra)
    {
        // Strangers and players all come from loopback: the rate and the new
        // accounts of one address are lifted (their bounds have tests of their own).
        std::vector<std::string> args = {"--data", folder.path("data"), "--rate", "100000", "--accounts-per-hour", "1000000"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // How often the text is in its output so far.
    size_t Count(const std::string& text) const
    {
        const std::string out = process.Output();
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    }
    bool gameOnly;
    ChildGroup process;
    int webPort = 0, gamePort = 0;
};

// Two players of one pair's tokens (one token for both with --game-only) on
// the game wire from 127.0.7.1 and 127.0.7.2, both ready, started and stepping.
inline void StartPair(const RunningServer& server, RawWireClient& a, RawWireClient& b, const std::string& tokenA, const std::string& tokenB)
{
    ASSERT_GT(server.gamePort, 0) << server.process.Output();
    const int port = server.gamePort;
    const kavrim::online::NetReply0 inA = OpenSession(a, port, tokenA, Address(7, 1));
    ASSERT_TRUE(inA.field1()) << inA.field2();
    const kavrim::online::NetReply0 inB = OpenSession(b, port, tokenB, Address(7, 2));
    ASSERT_TRUE(inB.field1()) << inB.field2();
    ASSERT_TRUE(a.Send(0, 1));
    ASSERT_TRUE(b.Send(0, 1));
    WirePacket p;
    ASSERT_TRUE(a.NextOf(1, 5, p));
    kavrim::online::NetReq17 upload;
    upload.set_field1(0);
    ASSERT_TRUE(a.Send(1, 7, &upload));
    ASSERT_TRUE(a.NextOf(0, 2, p));
    ASSERT_TRUE(b.NextOf(0, 2, p));
}
inline void StartPair(const RunningServer& server, RawWireClient& a, RawWireClient& b, const std::string& token) { StartPair(server, a, b, token, token); }

// Steps that have come since the last call.
inline int StepsIn(RawWireClient& c)
{
    c.Pump();
    int steps = 0;
    WirePacket p;
    while (c.Next(p, 0))
        if (p.category == 0 && p.type == 0) ++steps;
    return steps;
}
} // namespace servertest
