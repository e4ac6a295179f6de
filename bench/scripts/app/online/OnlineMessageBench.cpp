// Encoding and decoding a NetData with two 12-byte pad records through the
// script classes' serializer against protoc's generated class of the same
// schema: each within 2x. The script side decodes into a new message (three
// objects on the script heap), as Deserialize does; a safe point every 4,096
// messages stands for the engine's once-a-frame collection.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "online.pb.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/app/online/ProtoSerializer.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/ScriptDomainScope.h"

namespace
{
// Four benchmarks pair up, one encode and one decode per side, and work on the same two pads, so
// their times can be compared directly. MessageScriptSide opens a script domain and holds the
// serializer, a filled message and the class to decode into. Generated builds the protobuf twin.
// Encoded turns that twin into the wire bytes that both decoders read, so neither decoder depends
// on the script encoder.
const uint8_t kPadA[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const uint8_t kPadB[12] = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// domain is the first member, so it exists before the constructor body opens the assembly in it.
// The raw pointers below it are of use only while this object lives.
struct MessageScriptSide
{
    testsupport::ScriptDomainScope domain{"online-bench"};
    Kavrim::ProtoSerializer* serializer = nullptr;
    Kavrim::NetData* message = nullptr;
    ScriptRuntime::Class* dataClass = nullptr;

    MessageScriptSide()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        ScriptRuntime::Image* app = domain.Open(Kavrim::kAppAssembly);
        ScriptRuntime::Class* s = ScriptRuntime::FindClass(app, Kavrim::kAppNamespace, "ProtoSerializer");
        serializer = static_cast<Kavrim::ProtoSerializer*>(ScriptRuntime::NewObject(s));
        // The strong handle keeps the serializer alive through the safe points of the decode loop,
        // since a pointer in this struct is not a handle.
        ScriptRuntime::NewGCHandle(serializer, ScriptRuntime::kHandleStrong);
        dataClass = Kavrim::NetClassForKey(Kavrim::NetData::kKey);
        message = Kavrim::NewNetMessage<Kavrim::NetData>();
        ScriptRuntime::NewGCHandle(message, ScriptRuntime::kHandleStrong);
        // The message already has its handle here, and each new array is stored in it at once.
        message->field2 = Bytes(kPadA);
        message->field3 = Bytes(kPadB);
    }

    // The parameter is a reference to an array of exactly 12 bytes, so a pad of another length
    // does not compile and the fixed copy size stays right.
    static ScriptRuntime::Array* Bytes(const uint8_t (&pad)[12])
    {
        ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), 12);
        std::memcpy(ScriptRuntime::ArrayData(a), pad, 12);
        return a;
    }
};

kavrim::online::NetData Generated()
{
    kavrim::online::NetData m;
    m.set_field2(kPadA, 12);
    m.set_field3(kPadB, 12);
    return m;
}

void BM_EncodeNetData_Generated(benchmark::State& state)
{
    const kavrim::online::NetData m = Generated();
    std::string out;
    for (auto _ : state)
    {
        out.clear();
        m.SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodeNetData_Generated);

void BM_EncodeNetData_Script(benchmark::State& state)
{
    const MessageScriptSide s;
    std::string out;
    for (auto _ : state)
    {
        // Emptying the string outside the encoder keeps its storage, so later rounds need not grow
        // it again. The generated side does the same.
        out.clear();
        s.serializer->SerializeTo(out, s.message);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodeNetData_Script);

std::string Encoded()
{
    std::string wire;
    Generated().SerializeToString(&wire);
    return wire;
}

void BM_DecodeNetData_Generated(benchmark::State& state)
{
    const std::string wire = Encoded();
    for (auto _ : state)
    {
        // The message is built and destroyed inside the loop, to match the script side, which
        // makes a new one per decode.
        kavrim::online::NetData m;
        if (!m.ParseFromArray(wire.data(), int(wire.size()))) state.SkipWithError("parse");
        benchmark::DoNotOptimize(&m);
    }
}
BENCHMARK(BM_DecodeNetData_Generated);

void BM_DecodeNetData_Script(benchmark::State& state)
{
    const MessageScriptSide s;
    const std::string wire = Encoded();
    const auto* data = reinterpret_cast<const uint8_t*>(wire.data());
    uint32_t n = 0;
    for (auto _ : state)
    {
        ScriptRuntime::Object* m = s.serializer->DeserializeBytes(data, wire.size(), s.dataClass);
        benchmark::DoNotOptimize(m);
        // The mask is zero at n = 4096, 8192 and so on. Wrapping n to 0 keeps the spacing, because
        // 2^32 is a multiple of 4096.
        if ((++n & 4095) == 0) ScriptRuntime::SafePoint();
    }
}
BENCHMARK(BM_DecodeNetData_Script);
} // namespace
