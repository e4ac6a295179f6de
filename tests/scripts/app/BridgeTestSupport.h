// The emulator bridge as the driver makes it, on the app kit: made, set up
// and given a cartridge blob, with the real emulator behind it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "scripts/app/frontend/EmuBridge.h"
#include "tests/scripts/app/support/AppKit.h"

namespace bridgetest
{
inline ScriptRuntime::Array* Bytes(const void* data, size_t size)
{
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(size));
    if (size) std::memcpy(ScriptRuntime::ArrayData(a), data, size);
    return a;
}
inline ScriptRuntime::Array* Bytes(const std::vector<uint8_t>& bytes) { return Bytes(bytes.data(), bytes.size()); }
inline std::vector<uint8_t> Copy(ScriptRuntime::Array* a)
{
    const auto* p = a ? static_cast<const uint8_t*>(ScriptRuntime::ArrayData(a)) : nullptr;
    return p ? std::vector<uint8_t>(p, p + ScriptRuntime::GetArrayLength(a)) : std::vector<uint8_t>();
}

// A new bridge with Init run (the constructor first, as the driver does).
inline Kavrim::EmuBridge* NewBridge(ScriptRuntime::Class* bridgeClass)
{
    auto* bridge = static_cast<Kavrim::EmuBridge*>(ScriptRuntime::NewObject(bridgeClass));
    ScriptRuntime::ExceptionObject* e = nullptr;
    ScriptRuntime::Invoke(ScriptRuntime::FindMethod(bridgeClass, ".ctor", 0), bridge, nullptr, &e);
    EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
    ScriptRuntime::Invoke(ScriptRuntime::FindMethod(bridgeClass, "Init", 0), bridge, nullptr, &e);
    EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
    return bridge;
}

// The texture the bridge shows, as the kit keeps it.
inline AppKit::TextureRecord* TextureOf(Kavrim::EmuBridge* bridge)
{
    return EngineDouble::RecordOf<AppKit::TextureRecord>(reinterpret_cast<ScriptRuntime::Object*>(bridge->texture));
}
} // namespace bridgetest
