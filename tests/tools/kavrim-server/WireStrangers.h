// What the tests of strangers on the game wire share: compressed packets made
// with zlib (and ones of empty blocks, which inflate to nothing), strangers on
// threads of their own, signed-in players' tokens from the web services, and
// a normal pair's steps counted against those due while strangers go on (a
// ratio, never a time limit).
#pragma once

#include <zlib.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scripts/app/online/wire/Framing.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/EmptyBlocks.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tests/tools/kavrim-server/ServerProgram.h"

namespace servertest
{
inline constexpr double kStrangerGuardSeconds = 60; // failure guards only
// Steps that must arrive of those due while a flood goes on: a game that froze
// for seconds gets a third of them.
inline constexpr double kLeastStepShare = 0.8;

inline std::string Gzip(const std::string& content)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(content.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = uInt(content.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A packet whose payload goes compressed (the type byte's bit 7) as it is given.
inline std::vector<uint8_t> PacketOfGzip(int category, int type, const std::string& body)
{
    std::vector<uint8_t> out;
    OnlineWire::AppendPacket(out, category, type, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    out[OnlineWire::VarintSize(body.size() + 1)] |= OnlineWire::kCompressedBit;
    return out;
}

// A packet whose payload goes compressed.
inline std::vector<uint8_t> CompressedPacket(int category, int type, const std::string& content) { return PacketOfGzip(category, type, Gzip(content)); }

// Counts one player's steps while `flooding` runs, until `steps` came; the
// share of the steps due meanwhile (60 a second) that came.
inline double StepShareDuring(RawWireClient& player, RawWireClient& other, int steps, const std::function<bool()>& flooding)
{
    StepsIn(player);
    const auto start = std::chrono::steady_clock::now();
    int came = 0;
    WirePacket p;
    while (came < steps && flooding())
    {
        if (player.Next(p, kStrangerGuardSeconds) && p.category == 0 && p.type == 0) ++came;
        StepsIn(other); // the other player keeps reading too
    }
    const double due = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 60;
    return came / std::max(due, 1.0);
}

// Strangers on their own threads, each told to stop at the end.
struct Strangers
{
    ~Strangers() { Stop(); }
    void Stop()
    {
        stop = true;
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// A web services' answer's body at 127.0.0.1.
inline std::string Post(int port, const std::string& path, const std::string& body, const std::string& token = {})
{
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto r = client.Post(path.c_str(), headers, body, "application/x-www-form-urlencoded");
    return r ? r->body : std::string();
}

inline std::string SignedIn(int port, const std::string& name)
{
    return DataMember(Post(port, "/account/signin", "first=" + name + "&second=pw-" + name), "token");
}

// A room of two signed-in players: the host's and the guest's session tokens.
inline std::pair<std::string, std::string> LobbyPair(int port, const std::string& name)
{
    const std::string host = SignedIn(port, name + "-host"), guest = SignedIn(port, name + "-guest");
    const std::string made = Post(port, "/lobby/create", "first=kavrim&second=7", host);
    const std::string joined = Post(port, "/lobby/join", "first=kavrim&second=7&third=" + DataMember(made, "code"), guest);
    return {DataMember(made, "room"), DataMember(joined, "room")};
}
} // namespace servertest
