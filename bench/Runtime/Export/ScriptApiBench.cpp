// Script -> engine calls through a resolved wrapper against direct C++ calls,
// and the script API's vector and quaternion arithmetic against the math
// module's own.
#include <benchmark/benchmark.h>

#include "EngineBindings.h"
#include "EngineCallWrappers.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "scripts/engine/EngineMath.h"

namespace
{
// Sets up matching pairs of loops: a plain call against a resolved wrapper, then script vectors
// and quaternions against the math module's types. Within a pair the inputs, the count and the
// expressions must stay identical, or the two times can't be compared. Results go to DoNotOptimize
// so that the compiler keeps the work.
void DirectBindingCall(benchmark::State& state)
{
    int32_t v = 1;
    for (auto _ : state)
    {
        // Makes the compiler treat v as possibly changed, so the call can't be folded to a
        // constant or moved out of the loop.
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(EngineBinding::Mathf_NextPowerOfTwo(v));
    }
}
BENCHMARK(DirectBindingCall);

void WrapperCall(benchmark::State& state)
{
    RegisterScriptInternalCalls();
    int32_t v = 1;
    EngineCall::Mathf_NextPowerOfTwo(v); // resolves the slot
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(EngineCall::Mathf_NextPowerOfTwo(v));
    }
}
BENCHMARK(WrapperCall);

constexpr int kCount = 1024;

void ScriptVector3Arithmetic(benchmark::State& state)
{
    VororEngine::Vector3 a[kCount], b[kCount];
    for (int i = 0; i < kCount; ++i)
    {
        a[i] = {float(i), 1.5f, -2.0f};
        b[i] = {0.5f, float(i) * 0.25f, 3.0f};
    }
    for (auto _ : state)
    {
        float sum = 0;
        for (int i = 0; i < kCount; ++i)
        {
            const VororEngine::Vector3 c = VororEngine::Vector3::Cross(a[i], b[i]) + a[i] * 0.5f - b[i];
            // The sum depends on each element, so none can be skipped. For i = 2, c is (6, -6.75,
            // -3.75) and its dot product with a is 9.375.
            sum += VororEngine::Vector3::Dot(c, a[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(ScriptVector3Arithmetic);

void MathModuleVector3Arithmetic(benchmark::State& state)
{
    Vector3f a[kCount], b[kCount];
    for (int i = 0; i < kCount; ++i)
    {
        a[i] = Vector3f(float(i), 1.5f, -2.0f);
        b[i] = Vector3f(0.5f, float(i) * 0.25f, 3.0f);
    }
    for (auto _ : state)
    {
        float sum = 0;
        for (int i = 0; i < kCount; ++i)
        {
            const Vector3f c = Cross(a[i], b[i]) + a[i] * 0.5f - b[i];
            sum += Dot(c, a[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(MathModuleVector3Arithmetic);

void ScriptQuaternionProducts(benchmark::State& state)
{
    VororEngine::Quaternion q[kCount];
    for (int i = 0; i < kCount; ++i)
        q[i] = {0.1f * float(i % 7), 0.2f, 0.3f, 0.9f};
    for (auto _ : state)
    {
        // Each product needs the one before it, so the loop times a dependent chain. The inputs
        // aren't unit length: their squared lengths run from 0.94 to 1.30, and a plain product
        // grows along the chain. Starting again from identity keeps that growth from building up
        // over iterations.
        VororEngine::Quaternion acc = VororEngine::Quaternion::get_identity();
        for (int i = 0; i < kCount; ++i)
            acc = acc * q[i];
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(ScriptQuaternionProducts);

void MathModuleQuaternionProducts(benchmark::State& state)
{
    Quaternionf q[kCount];
    for (int i = 0; i < kCount; ++i)
        q[i] = Quaternionf(0.1f * float(i % 7), 0.2f, 0.3f, 0.9f);
    for (auto _ : state)
    {
        Quaternionf acc = Quaternionf::identity();
        for (int i = 0; i < kCount; ++i)
            acc = acc * q[i];
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(MathModuleQuaternionProducts);

} // namespace
