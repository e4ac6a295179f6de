// The script side the web code calls by name, standing in for the engine
// assembly in the web tests: "VororEngine.dll" with the class
// VororEngine.Networking.DownloadHandler (its four virtual callbacks),
// Tests.RecordingDownloadHandler (overrides that report every call to a
// ScriptCalls record) and VororEngineInternal.WebRequestUtils.RedirectTo
// (a redirect "throw" throws; an absolute one is kept; a path is put after the
// base URL's host).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace WebTestScripts
{
// What a recording handler's script methods saw, and how they answer.
struct ScriptCalls
{
    std::vector<int32_t> deliveryLengths;
    std::vector<const ScriptRuntime::Array*> deliveryArrays;
    std::string bytes;
    std::vector<int32_t> contentLengths;
    int completes = 0;
    int deliveriesAfterComplete = 0;

    // ReceiveData's answer for the delivery with this index (true without one).
    std::function<bool(size_t index)> answer;
    // Run inside ReceiveData, before it answers.
    std::function<void()> duringReceive;
    float progress = 0;
    bool progressThrows = false;
    bool contentLengthThrows = false;
};

// Registers the stand-in assembly and starts the script domain (main thread).
void StartScripting();
// A fresh record and a new recording handler object reporting to it.
ScriptCalls& NewCalls(int32_t& record);
ScriptRuntime::Object* NewRecordingHandler(int32_t record);
ScriptRuntime::Array* NewByteArray(int32_t length);
} // namespace WebTestScripts
