// The legacy download's engine half: a script WWW owns one native download
// (Runtime/Web/WWW.h) through a holder that drops its reference; the
// object's disposal cancels the transfer without waiting.
#include <cstring>
#include <vector>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/Web/WWW.h"

namespace
{
struct WWWHolder
{
    WWW* www = nullptr;
    ~WWWHolder()
    {
        if (www != nullptr)
            WWW::Release(www);
    }
};

Binding::OwnedRecords<WWWHolder>& Downloads()
{
    static Binding::OwnedRecords<WWWHolder> downloads;
    return downloads;
}

WWW& DownloadOrRaise(ScriptRuntime::Object* self)
{
    WWWHolder& holder = Binding::RecordOrRaise<WWWHolder>(self);
    if (holder.www == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "GetRef");
    return *holder.www;
}

ScriptRuntime::String* Text(const core::string& s) { return ScriptRuntime::NewString(s.c_str()); }
} // namespace

namespace EngineBinding
{
void WWW_InitWWW(ScriptRuntime::Object* self, ScriptRuntime::String* url, ScriptRuntime::Array* postData, ScriptRuntime::Array* headers)
{
    Binding::RaiseIfNull(self);
    if (url == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("url"));
    std::vector<core::string> texts;
    const int32_t headerCount = headers ? ScriptRuntime::GetArrayLength(headers) : 0;
    for (int32_t i = 0; i < headerCount; ++i)
    {
        const std::string t = ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(headers, i));
        texts.emplace_back(t.data(), t.size());
    }
    const std::string address = ScriptRuntime::StringToUtf8(url);
    const void* body = postData ? ScriptRuntime::ArrayData(postData) : nullptr;
    const int64_t length = postData ? ScriptRuntime::GetArrayLength(postData) : -1;
    auto* holder = new WWWHolder;
    holder->www = WWW::Create(address.c_str(), body, length, WWW::HeadersFromTexts(texts.data(), texts.size()), false, Hash128(), 0);
    Downloads().Adopt(self, holder);
}

void WWW_DestroyWWW(ScriptRuntime::Object* self, bool cancel)
{
    if (self == nullptr || Binding::CachedPtr(self) == nullptr)
        return;
    auto* holder = static_cast<WWWHolder*>(Binding::CachedPtr(self));
    if (holder->www != nullptr)
        WWW::Dispose(holder->www, cancel);
    holder->www = nullptr;
    Downloads().Release(self);
}

ScriptRuntime::Array* WWW_get_bytes(ScriptRuntime::Object* self)
{
    WWW& www = DownloadOrRaise(self);
    ScriptRuntime::Class* byteClass = ScriptRuntime::FindCorlibClass("System", "Byte");
    if (!www.IsDone())
        return ScriptRuntime::NewArray(byteClass, 0);
    const uint64_t size = www.GetSize();
    ScriptRuntime::Array* bytes = ScriptRuntime::NewArray(byteClass, intptr_t(size));
    if (size != 0 && www.GetData() != nullptr)
        std::memcpy(ScriptRuntime::ArrayData(bytes), www.GetData(), size_t(size));
    return bytes;
}

ScriptRuntime::String* WWW_get_error(ScriptRuntime::Object* self)
{
    WWW& www = DownloadOrRaise(self);
    if (!www.IsDone())
        return nullptr;
    const core::string error = www.GetError();
    return error.empty() ? nullptr : Text(error);
}

bool WWW_get_isDone(ScriptRuntime::Object* self) { return DownloadOrRaise(self).IsDone(); }

float WWW_get_progress(ScriptRuntime::Object* self) { return DownloadOrRaise(self).GetProgress(); }

ScriptRuntime::String* WWW_get_responseHeadersString(ScriptRuntime::Object* self) { return Text(DownloadOrRaise(self).GetResponseHeaders()); }
} // namespace EngineBinding
