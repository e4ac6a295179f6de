// The online wire against bare baselines on the same bytes:
// - framing 1 MiB of 16-byte packets within 2x of a bare varint scan of it;
// - the capped gzip inflate within 1.1x of zlib's uncompress of the same
//   content (zlib's own wrapper, which uncompress reads).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "scripts/app/online/wire/Framing.h"
#include "scripts/app/online/wire/GzipInflate.h"
#include "tests/scripts/app/online/support/WireBytes.h"

namespace
{
using namespace OnlineWire;
using onlinetest::Bytes;

// Two pairs of benchmarks each run over shared input that is built once on first use and then kept
// in a function's static. The framing pair walks a stream of small packets, once with a
// hand-written length scan and once through PacketReader. The inflate pair unpacks the same
// content from a zlib wrapper and from a gzip one. Each benchmark reports bytes per second over
// the unpacked or framed size, so the rates within a pair compare directly.
Bytes SixteenBytePackets()
{
    Bytes stream;
    Bytes body(14);
    for (size_t i = 0; stream.size() < kReceiveBufferSize; ++i)
    {
        for (size_t j = 0; j < body.size(); ++j) body[j] = uint8_t(i + j);
        AppendPacket(stream, 0, 0, body.data(), body.size());
    }
    return stream;
}

const Bytes& Stream()
{
    static const Bytes s = SixteenBytePackets();
    return s;
}

// The least work that framing can do: read a length, skip that many bytes, count. It has no bounds
// check inside a packet, so it relies on the stream holding whole packets only.
void BM_BareVarintScan(benchmark::State& state)
{
    const Bytes& s = Stream();
    for (auto _ : state)
    {
        size_t packets = 0, at = 0, payload = 0;
        while (at < s.size())
        {
            uint32_t length = 0;
            int shift = 0;
            uint8_t b;
            do
            {
                b = s[at++];
                // Seven bits per byte, lowest group first. The byte 0x0F gives 15 at once; 0x90
                // 0x01 would give 0x10 + (1 << 7) = 144.
                length |= uint32_t(b & 0x7F) << shift;
                shift += 7;
            } while (b & 0x80);
            // The length counts one byte besides the payload: a 16-byte packet has one length byte
            // holding 15, so 14 are added. The test for zero keeps the unsigned subtraction from
            // wrapping.
            payload += length ? length - 1 : 0;
            at += length;
            ++packets;
        }
        benchmark::DoNotOptimize(packets);
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(BM_BareVarintScan)->Iterations(2000);

// The bytes land in the buffer as a read would put them; only the cut is timed.
void BM_PacketReaderFraming(benchmark::State& state)
{
    const Bytes& s = Stream();
    PacketReader reader;
    for (auto _ : state)
    {
        // The whole stream has to fit in the reader's free space. 16-byte packets fill 1 MiB
        // exactly, as 65,536 of them; a size that does not divide the buffer would overshoot it.
        std::memcpy(reader.FreeData(), s.data(), s.size());
        size_t packets = 0, payload = 0;
        const auto start = std::chrono::steady_clock::now();
        const FrameError e = reader.Receive(s.size(), [&](const Packet& p) {
            ++packets;
            payload += p.payloadSize;
        });
        const auto end = std::chrono::steady_clock::now();
        // Bytes left in the reader would mean a packet was cut short, and the next copy would no
        // longer start on an empty buffer.
        if (e != FrameError::kNone || reader.Filled()) state.SkipWithError("framing failed");
        benchmark::DoNotOptimize(packets);
        benchmark::DoNotOptimize(payload);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(BM_PacketReaderFraming)->UseManualTime()->Iterations(2000);

const Bytes& Content()
{
    static const Bytes c = onlinetest::SamplePayload(kMaxInflatedSize, 77);
    return c;
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const Bytes packed = onlinetest::Zlib(Content());
    Bytes out(Content().size());
    for (auto _ : state)
    {
        // uncompress reads the capacity from size and writes the produced length back, so it is
        // set anew each round.
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, packed.data(), uLong(packed.size())) != Z_OK) state.SkipWithError("uncompress");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Content().size()));
}
BENCHMARK(BM_ZlibUncompress)->MinTime(1.0);

void BM_CappedGzipInflate(benchmark::State& state)
{
    const Bytes packed = onlinetest::Gzip(Content());
    Bytes out;
    for (auto _ : state)
    {
        if (InflateGzip(packed.data(), packed.size(), out) != InflateStatus::kOk) state.SkipWithError("inflate");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Content().size()));
}
BENCHMARK(BM_CappedGzipInflate)->MinTime(1.0);
} // namespace
