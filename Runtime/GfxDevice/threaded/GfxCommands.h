#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#include "Runtime/Streams/ThreadedStreamBuffer.h"

// The command stream between the threaded client and the render-thread
// worker: a 32-bit id, then the payload. Every value takes whole 4-byte units;
// pointers and 64-bit values start on a multiple of 8 (the hole is left
// unwritten). Nothing in the stream describes itself: the writer and the
// reader share the field lists below.
namespace gfxcmd
{
// Field kinds of the fixed part of a payload.
struct I32 { using type = int32_t; static constexpr uint32_t size = 4, align = 4; };
struct U32 { using type = uint32_t; static constexpr uint32_t size = 4, align = 4; };
struct F32 { using type = float; static constexpr uint32_t size = 4, align = 4; };
// One byte read from a 4-byte unit.
struct Flag { using type = uint8_t; static constexpr uint32_t size = 4, align = 4; };
struct Ptr { using type = const void*; static constexpr uint32_t size = 8, align = 8; };
struct I64 { using type = int64_t; static constexpr uint32_t size = 8, align = 8; };
template<uint32_t N, uint32_t A>
struct Rec { using type = std::array<uint8_t, N>; static constexpr uint32_t size = N, align = A; };
using Mat = Rec<64, 4>;
using Rec96 = Rec<96, 8>;
using Chunk = Rec<24, 8>;      // a dynamic-buffer chunk handle
using Targets = Rec<112, 8>;   // a render-target setup

enum Gate : uint8_t { S, T, X, N };
enum After : uint8_t { None, Publish, Wait, Data };

enum : int32_t
{
    kFirstId = 10001,
    kLastId = 10182,
    kTableSize = kLastId - kFirstId + 1,
    kStreamStep = 4096,
    kQueueSize = 0x800000,
};

template<class... F>
struct Fields
{
    using Values = std::tuple<typename F::type...>;
};

template<class F>
inline void WriteField(ThreadedStreamBuffer& stream, const typename F::type& value)
{
    void* p = stream.GetWritePointer(F::size, F::align);
    if (!p)
        return;
    if constexpr (sizeof(value) < F::size)
        std::memset(p, 0, F::size);
    std::memcpy(p, &value, sizeof(value));
}

template<class F>
inline typename F::type ReadField(ThreadedStreamBuffer& stream)
{
    typename F::type value{};
    if (const void* p = stream.GetReadPointer(F::size, F::align))
        std::memcpy(&value, p, sizeof(value));
    return value;
}

template<int Id> struct Command;

#define GFX_COMMAND(id, name, gate, after, ...)                  \
    template<> struct Command<id>                                \
    {                                                            \
        static constexpr int32_t kId = id;                       \
        static constexpr const char* kName = #name;              \
        static constexpr Gate kGate = gate;                      \
        static constexpr After kAfter = after;                   \
        using Payload = Fields<__VA_ARGS__>;                     \
    };                                                           \
    using name = Command<id>;
#include "Runtime/GfxDevice/threaded/GfxCommands.inc"
#undef GFX_COMMAND

// Every id of the table, in order.
#define GFX_COMMAND(id, ...) id,
using AllIds = std::integer_sequence<int, 
#include "Runtime/GfxDevice/threaded/GfxCommands.inc"
    0>;
#undef GFX_COMMAND

// Offsets of a payload's fields from its first field, and its size, for a
// first field that starts `phase` bytes past a multiple of 8. The payload is
// reserved in one piece; its bytes sit where field-by-field writes would put
// them.
template<class... F>
struct Layout
{
    uint32_t offsets[sizeof...(F) + 1] = {};
    uint32_t size = 0;
    constexpr explicit Layout(uint32_t phase)
    {
        const uint32_t sizes[] = { F::size..., 0 };
        const uint32_t aligns[] = { F::align..., 4 };
        uint32_t at = phase;
        for (size_t i = 0; i < sizeof...(F); ++i)
        {
            at = (at + aligns[i] - 1) & ~(aligns[i] - 1);
            offsets[i] = at - phase;
            at += sizes[i];
        }
        size = at - phase;
    }
};

template<class First, class... F>
constexpr uint32_t kFirstAlign = First::align;

// Which of the two layouts applies at `position`: both sides reserve at the
// same positions, so they agree even when the payload wraps to the start.
template<class... F>
inline const Layout<F...>& LayoutAt(uint32_t position)
{
    static constexpr Layout<F...> kPhase0{ 0 }, kPhase4{ 4 };
    const uint32_t a = kFirstAlign<F...>;
    return ((position + a - 1) & ~(a - 1)) % 8 == 0 ? kPhase0 : kPhase4;
}

template<class F>
inline void PutField(char* p, const typename F::type& value)
{
    if constexpr (sizeof(value) < F::size)
        std::memset(p, 0, F::size);
    std::memcpy(p, &value, sizeof(value));
}

template<class F>
inline typename F::type GetField(const char* p)
{
    typename F::type value{};
    std::memcpy(&value, p, sizeof(value));
    return value;
}

template<class C, class... F>
inline void WritePayload(ThreadedStreamBuffer& stream, Fields<F...>*, const typename F::type&... values)
{
    if constexpr (sizeof...(F) == 0)
        return;
    else
    {
        const Layout<F...>& layout = LayoutAt<F...>(stream.GetWriteOffset());
        char* p = static_cast<char*>(stream.GetWritePointer(layout.size, kFirstAlign<F...>));
        if (!p)
            return;
        size_t i = 0;
        (PutField<F>(p + layout.offsets[i++], values), ...);
    }
}

// Writes the id and the fixed payload of command C.
template<class C, class... V>
inline void Write(ThreadedStreamBuffer& stream, const V&... values)
{
    WriteField<I32>(stream, C::kId);
    WritePayload<C>(stream, static_cast<typename C::Payload*>(nullptr), values...);
}

template<class... F, size_t... I>
inline std::tuple<typename F::type...> GetFields(const char* p, const Layout<F...>& layout, std::index_sequence<I...>)
{
    return std::tuple<typename F::type...>{ GetField<F>(p + layout.offsets[I])... };
}

template<class... F>
inline std::tuple<typename F::type...> ReadPayloadOf(ThreadedStreamBuffer& stream, Fields<F...>*)
{
    if constexpr (sizeof...(F) == 0)
        return {};
    else
    {
        const Layout<F...>& layout = LayoutAt<F...>(stream.GetReadOffset());
        const char* p = static_cast<const char*>(stream.GetReadPointer(layout.size, kFirstAlign<F...>));
        if (!p)
            return {};
        return GetFields<F...>(p, layout, std::index_sequence_for<F...>());
    }
}

// Reads the fixed payload of command C (the id has been read).
template<class C>
inline typename C::Payload::Values Read(ThreadedStreamBuffer& stream)
{
    return ReadPayloadOf(stream, static_cast<typename C::Payload*>(nullptr));
}

template<class C, class Tuple, size_t... I>
inline void WriteTuple(ThreadedStreamBuffer& stream, const Tuple& t, std::index_sequence<I...>)
{
    Write<C>(stream, std::get<I>(t)...);
}
template<class C>
inline void WriteValues(ThreadedStreamBuffer& stream, const typename C::Payload::Values& t)
{
    WriteTuple<C>(stream, t, std::make_index_sequence<std::tuple_size_v<typename C::Payload::Values>>());
}

// A command with variable parts after its fixed payload (arrays copied by
// the caller), reserved in one piece. The bytes sit where the reader's
// piece-by-piece reads look for them: the id, the fixed payload, then each
// non-empty part at its alignment. Where one piece could land differently
// from several (a ring wraps an item that does not fit before its end, and
// refuses one larger than itself), the command is reserved piece by piece,
// exactly as it is read.
template<size_t K>
struct Parts
{
    uint32_t sizes[K];
    uint32_t aligns[K];
    char* at[K];
};

inline uint32_t AlignedStart(uint32_t position, uint32_t alignment)
{
    return alignment > 4 ? (position + alignment - 1) & ~(alignment - 1) : position;
}

// Where the payload and each part of a command at `position` start, and
// where it ends, when it is reserved in one piece.
template<size_t K, uint32_t Phase, class... F>
struct PartsPlan
{
    static constexpr Layout<F...> layout{ Phase };
    uint32_t payload;
    uint32_t offsets[K];
    uint32_t end;
    PartsPlan(const Parts<K>& parts, uint32_t position)
    {
        payload = AlignedStart(position + 4, kFirstAlign<F...>) - position;
        end = payload + layout.size;
        for (size_t k = 0; k < K; ++k)
        {
            // An empty part is not written, so it takes no alignment step either.
            offsets[k] = parts.sizes[k] ? AlignedStart(position + end, parts.aligns[k]) - position : end;
            end = offsets[k] + ((parts.sizes[k] + 3) & ~3u);
        }
    }
    // The layout is a constant of each phase, so the field stores go to
    // fixed offsets.
    template<class C>
    void Fill(char* base, Parts<K>& parts, const typename F::type&... values) const
    {
        PutField<I32>(base, C::kId);
        for (size_t k = 0; k < K; ++k)
            parts.at[k] = parts.sizes[k] ? base + offsets[k] : nullptr;
        size_t i = 0;
        (PutField<F>(base + payload + layout.offsets[i++], values), ...);
    }
};

template<class C, size_t K, uint32_t Phase, class... F>
inline bool TryWriteWithPartsAt(ThreadedStreamBuffer& stream, Parts<K>& parts, uint32_t position, const typename F::type&... values)
{
    const PartsPlan<K, Phase, F...> plan(parts, position);
    char* base = static_cast<char*>(stream.TryWritePointer(plan.end));
    if (!base)
        return false;
    plan.template Fill<C>(base, parts, values...);
    return true;
}

template<class C, size_t K, uint32_t Phase, class... F>
inline bool WriteWithPartsAt(ThreadedStreamBuffer& stream, Parts<K>& parts, uint32_t position, const typename F::type&... values)
{
    if (TryWriteWithPartsAt<C, K, Phase, F...>(stream, parts, position, values...))
        return true;
    if (stream.GetMode() == ThreadedStreamBuffer::kModeGrowable)
    {
        // Growth keeps the write position, so the plan stands.
        const PartsPlan<K, Phase, F...> plan(parts, position);
        char* base = static_cast<char*>(stream.GetWritePointer(plan.end, 4));
        if (!base)
            return false;
        plan.template Fill<C>(base, parts, values...);
        return true;
    }
    constexpr uint32_t a = kFirstAlign<F...>;
    WriteField<I32>(stream, C::kId);
    // Field by field the payload may wrap to the ring's start, where the
    // other phase applies.
    const Layout<F...>& wrapped = LayoutAt<F...>(stream.GetWriteOffset());
    char* p = static_cast<char*>(stream.GetWritePointer(wrapped.size, a));
    for (size_t k = 0; k < K; ++k)
        parts.at[k] = parts.sizes[k] ? static_cast<char*>(stream.GetWritePointer(parts.sizes[k], parts.aligns[k])) : nullptr;
    if (!p)
        return false;
    size_t i = 0;
    (PutField<F>(p + wrapped.offsets[i++], values), ...);
    return true;
}

// Picks the layout of the phase at the write position; with `OnePieceOnly`
// nothing is written unless the command fits before the writable limit as it
// is (no wait, no wrap, no growth).
template<bool OnePieceOnly, class C, size_t K, class... F>
inline bool WriteWithPartsOf(ThreadedStreamBuffer& stream, Parts<K>& parts, Fields<F...>*, const typename F::type&... values)
{
    static_assert(sizeof...(F) > 0, "a fixed payload comes first");
    constexpr uint32_t a = kFirstAlign<F...>;
    const uint32_t position = stream.GetWriteOffset();
    if (AlignedStart(position + 4, a) % 8 == 0)
        return OnePieceOnly ? TryWriteWithPartsAt<C, K, 0, F...>(stream, parts, position, values...)
                            : WriteWithPartsAt<C, K, 0, F...>(stream, parts, position, values...);
    return OnePieceOnly ? TryWriteWithPartsAt<C, K, 4, F...>(stream, parts, position, values...)
                        : WriteWithPartsAt<C, K, 4, F...>(stream, parts, position, values...);
}

// Writes the id and fixed payload of C and reserves `parts` after them; the
// caller fills each non-null part.
template<class C, size_t K, class... V>
inline bool WriteWithParts(ThreadedStreamBuffer& stream, Parts<K>& parts, const V&... values)
{
    return WriteWithPartsOf<false, C>(stream, parts, static_cast<typename C::Payload*>(nullptr), values...);
}

// The same when the command fits before the writable limit as it is; else
// nothing is written and the result is false.
template<class C, size_t K, class... V>
inline bool TryWriteWithParts(ThreadedStreamBuffer& stream, Parts<K>& parts, const V&... values)
{
    return WriteWithPartsOf<true, C>(stream, parts, static_cast<typename C::Payload*>(nullptr), values...);
}

struct CommandInfo
{
    int32_t id;
    const char* name;
    Gate gate;
    After after;
};

// The entry of an id, or null for a reserved id or one outside the table.
const CommandInfo* FindCommand(int32_t id);

// Variable byte runs (names, inline data): the bytes rounded up to 4.
inline void WriteBytes(ThreadedStreamBuffer& stream, const void* data, uint32_t size)
{
    if (size == 0)
        return;
    if (void* p = stream.GetWritePointer(size, 4))
        std::memcpy(p, data, size);
}
inline const void* ReadBytes(ThreadedStreamBuffer& stream, uint32_t size)
{
    return size ? stream.GetReadPointer(size, 4) : nullptr;
}
// `count` 32-bit values into `out`; what the stream does not hold stays zero.
inline void ReadWords(ThreadedStreamBuffer& stream, uint32_t* out, uint32_t count)
{
    if (const void* p = ReadBytes(stream, count * 4))
        std::memcpy(out, p, size_t(count) * 4);
}
} // namespace gfxcmd
