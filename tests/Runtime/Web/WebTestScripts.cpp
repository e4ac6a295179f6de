/*
 * Builds a small scripted module out of C++ classes and keeps a log of the calls its objects
 * receive. StartScripting registers the module's builder, creates the domain and opens the
 * assembly under the same name, which NewRecordingHandler later needs to find its class. A test
 * takes a record and its index from NewCalls and passes the index to NewRecordingHandler. The
 * handler's overrides then look the record up by that index, note what they were given and answer
 * as the test set it.
 */
#include "tests/Runtime/Web/WebTestScripts.h"

#include <deque>
#include <mutex>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace WebTestScripts
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::String;

// A deque because emplace_back leaves references to its elements valid: the ScriptCalls& a test
// holds from NewCalls survives later NewCalls. Nothing here removes a record, so an index stays
// good too.
std::deque<ScriptCalls>& Records()
{
    static std::deque<ScriptCalls> records;
    return records;
}

struct DownloadHandlerObject : ScriptRuntime::Object
{
    void* m_Ptr;

    bool ReceiveData(Array*, int32_t) { return true; }
    void ReceiveContentLength(int32_t) {}
    void CompleteContent() {}
    float GetProgress() { return 0.f; }
};

struct RecordingDownloadHandler : DownloadHandlerObject
{
    // Index into Records(), set by NewRecordingHandler after the object is created; no callback
    // may run before that.
    int32_t record;

    ScriptCalls& Calls() { return Records()[size_t(record)]; }

    bool ReceiveData(Array* data, int32_t length)
    {
        ScriptCalls& c = Calls();
        // Taken before the push, so the first delivery has index 0.
        const size_t index = c.deliveryLengths.size();
        c.deliveryLengths.push_back(length);
        c.deliveryArrays.push_back(data);
        // The explicit length keeps zero bytes in the data and leaves out the array's tail beyond
        // `length`, which must lie between 0 and the array's size.
        c.bytes.append(static_cast<const char*>(ScriptRuntime::ArrayData(data)), size_t(length));
        if (c.completes != 0)
            ++c.deliveriesAfterComplete;
        // Runs after the delivery is recorded, so the hook sees it, and before the answer, so the
        // hook can still change that.
        if (c.duringReceive)
            c.duringReceive();
        return c.answer ? c.answer(index) : true;
    }
    void ReceiveContentLength(int32_t length)
    {
        // Recorded before the throw, so a refused length still shows in the record.
        Calls().contentLengths.push_back(length);
        if (Calls().contentLengthThrows)
            ScriptRuntime::ThrowSystemException("InvalidOperationException", "no length wanted");
    }
    void CompleteContent() { ++Calls().completes; }
    float GetProgress()
    {
        if (Calls().progressThrows)
            ScriptRuntime::ThrowSystemException("InvalidOperationException", "no progress");
        return Calls().progress;
    }
};

struct WebRequestUtils : ScriptRuntime::Object
{
};

String* RedirectTo(String* baseUrl, String* redirect)
{
    const std::string base = ScriptRuntime::StringToUtf8(baseUrl);
    const std::string next = ScriptRuntime::StringToUtf8(redirect);
    if (next == "throw")
        ScriptRuntime::ThrowSystemException("UriFormatException", "Invalid URI");
    if (next.find("://") != std::string::npos)
        return ScriptRuntime::NewString(next.c_str());
    const size_t host = base.find("://");
    const size_t path = host == std::string::npos ? std::string::npos : base.find('/', host + 3);
    return ScriptRuntime::NewString((base.substr(0, path) + next).c_str());
}

void DefineStandIn(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<DownloadHandlerObject>("VororEngine.Networking", "DownloadHandler")
        .Field("m_Ptr", &DownloadHandlerObject::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&DownloadHandlerObject::ReceiveData>("ReceiveData", {"data", "dataLength"}).ParamType(0, "System.Byte[]").Virtual()
        .Method<&DownloadHandlerObject::ReceiveContentLength>("ReceiveContentLength", {"contentLength"}).Virtual()
        .Method<&DownloadHandlerObject::CompleteContent>("CompleteContent").Virtual()
        .Method<&DownloadHandlerObject::GetProgress>("GetProgress").Virtual();
    m.DefineClass<RecordingDownloadHandler>("Tests", "RecordingDownloadHandler")
        .Parent<DownloadHandlerObject>()
        .Field("record", &RecordingDownloadHandler::record)
        .Method<&RecordingDownloadHandler::ReceiveData>("ReceiveData", {"data", "dataLength"}).ParamType(0, "System.Byte[]").Override()
        .Method<&RecordingDownloadHandler::ReceiveContentLength>("ReceiveContentLength", {"contentLength"}).Override()
        .Method<&RecordingDownloadHandler::CompleteContent>("CompleteContent").Override()
        .Method<&RecordingDownloadHandler::GetProgress>("GetProgress").Override();
    m.DefineClass<WebRequestUtils>("VororEngineInternal", "WebRequestUtils").Method<&RedirectTo>("RedirectTo", {"baseUri", "redirectUri"});
}
} // namespace

void StartScripting()
{
    ScriptRuntime::RegisterModule("VororEngine.dll", &DefineStandIn);
    ScriptRuntime::Domain* domain = ScriptRuntime::CreateRootDomain("web tests");
    ScriptRuntime::OpenAssembly(domain, "VororEngine.dll");
}

ScriptCalls& NewCalls(int32_t& record)
{
    // The size before the append is the new record's index.
    record = int32_t(Records().size());
    return Records().emplace_back();
}

ScriptRuntime::Object* NewRecordingHandler(int32_t record)
{
    // Finds the class in the loaded image, so StartScripting must have run.
    ScriptRuntime::Class* klass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "Tests", "RecordingDownloadHandler");
    auto* handler = static_cast<RecordingDownloadHandler*>(ScriptRuntime::NewObject(klass));
    handler->record = record;
    return handler;
}

ScriptRuntime::Array* NewByteArray(int32_t length)
{
    return ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), length);
}
} // namespace WebTestScripts
