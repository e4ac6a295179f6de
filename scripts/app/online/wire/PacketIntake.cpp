/*
 * Turns received bytes into owned packets, copying or inflating each payload while the reader's
 * buffer still holds it.
 */
#include "scripts/app/online/wire/PacketIntake.h"

#include "scripts/app/online/wire/GzipInflate.h"

namespace OnlineWire
{
bool PacketIntake::Receive(size_t count, std::vector<ReceivedPacket>& out, std::string& error)
{
    bool inflated = true;
    const FrameError e = m_Reader.Receive(count, [&](const Packet& p) {
        // The reader keeps calling after a failed inflation, so later packets are dropped here and
        // the first error stays.
        if (!inflated) return;
        ReceivedPacket r{p.typeByte, p.hasPayload, {}};
        if (p.hasPayload && SplitTypeByte(p.typeByte).compressed)
        {
            const InflateStatus s = InflateGzip(p.payload, p.payloadSize, r.payload);
            if (s != InflateStatus::kOk)
            {
                error = DescribeInflateStatus(s);
                inflated = false;
                return;
            }
        }
        else if (p.hasPayload)
            r.payload.assign(p.payload, p.payload + p.payloadSize);
        out.push_back(std::move(r));
    });
    // Checked before the framing result, since a framing fault found in the same call lies further
    // on in the stream. Packets completed before either fault remain in out.
    if (!inflated) return false;
    if (e != FrameError::kNone)
    {
        error = DescribeFrameError(e);
        return false;
    }
    return true;
}
} // namespace OnlineWire
