// The legacy download's engine half: a script WWW owns one native download
// (Runtime/Web/WWW.h) through a holder that drops its reference; the
// object's disposal cancels the transfer without waiting.
#include <cstring>
#include <vector>

#include "EngineBindings.h"
#include "Runtime/Export/AsyncOperationRecord.h"
#include "Runtime/BaseClasses/AssetBundle.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWCached.h"

namespace
{
// Owns one reference to a download. The destructor gives it back, unless the pointer was cleared
// first, as WWW_DestroyWWW does once it has passed the download to Dispose.
struct WWWHolder
{
    WWW* www = nullptr;
    ~WWWHolder()
    {
        if (www != nullptr)
            WWW::Release(www);
    }
};

// The one table of holders, built on first use. Adopt enters a holder for a script object and
// WWW_DestroyWWW takes it out again.
Binding::OwnedRecords<WWWHolder>& Downloads()
{
    static Binding::OwnedRecords<WWWHolder> downloads;
    return downloads;
}

// Two states count as disposed: a script object with no holder, and a holder whose download has
// been cleared. Both raise the same error, so callers can use the returned reference without a
// test.
WWW& DownloadOrRaise(ScriptRuntime::Object* self)
{
    auto* holder = static_cast<WWWHolder*>(Binding::CachedPtr(self));
    if (holder == nullptr || holder->www == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "WWW class has already been disposed.");
    return *holder->www;
}

// A cached download hands out only its bundle: the data calls log and give nothing.
bool RefusedAsCached(WWW& www)
{
    if (www.GetKind() != WWW::kKindCached)
        return false;
    LogError(kWWWCachedDataMessage);
    return true;
}

bool HoldsLineBreak(const core::string& s)
{
    // Either character alone is enough, so a lone LF is caught as well as a CR LF pair.
    return s.find('\r') != core::string::npos || s.find('\n') != core::string::npos;
}

// Only the pointer is passed, not the length, so the script string ends at the first zero byte of
// the text.
ScriptRuntime::String* Text(const core::string& s) { return ScriptRuntime::NewString(s.c_str()); }

// Takes over the caller's reference to the download: from here the holder is responsible for it,
// and the caller must not release it.
void Adopt(ScriptRuntime::Object* self, WWW* www)
{
    auto* holder = new WWWHolder;
    holder->www = www;
    Downloads().Adopt(self, holder);
}

// Returns a copy of the shared pointer, so whoever waits keeps the operation alive even if the
// script object goes away. An object without a record gives an empty pointer.
std::shared_ptr<PreloadManagerOperation> OperationOf(ScriptingObjectPtr operation)
{
    const auto* record = static_cast<const Binding::AsyncOperationRecord*>(Binding::CachedPtr(operation.Get()));
    return record != nullptr ? record->operation : nullptr;
}

// False means the download is already disposed and nothing was registered, so neither the
// continuation nor the cleanup has been handed to the download.
bool WaitForDownload(ScriptingObjectPtr download, ScriptDelayedFunction continuation, Object* host, void* coroutine, ScriptDelayedCleanup cleanup)
{
    const auto* holder = static_cast<const WWWHolder*>(Binding::CachedPtr(download.Get()));
    if (holder == nullptr || holder->www == nullptr)
        return false;
    WWW::WaitFor(holder->www, continuation, host, coroutine, cleanup);
    return true;
}

// Has static storage because its address, not a copy, is installed as the hooks.
const CoroutineYieldHooks kYieldHooks = {&OperationOf, &WaitForDownload, WWW::GetWaitPoll()};
} // namespace

void InstallCoroutineYieldHooks()
{
    SetCoroutineYieldHooks(&kYieldHooks);
}

namespace EngineBinding
{
// The headers array alternates names and values. Five entries give two pairs, and the fifth is
// ignored because it has no value.
void WWW_InitWWW(ScriptRuntime::Object* self, ScriptRuntime::String* url, ScriptRuntime::Array* postData, ScriptRuntime::Array* headers)
{
    // Both required arguments are tested before the download is created, so a raise here leaves
    // nothing to free.
    Binding::RaiseIfNull(self);
    if (url == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("url"));
    std::vector<core::string> texts;
    const int32_t headerCount = headers ? ScriptRuntime::GetArrayLength(headers) : 0;
    for (int32_t i = 0; i + 1 < headerCount; i += 2)
    {
        const std::string name = ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(headers, i));
        const std::string value = ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(headers, i + 1));
        core::string n(name.data(), name.size()), v(value.data(), value.size());
        // A line break would start a header, or a body, of the caller's making.
        if (HoldsLineBreak(n) || HoldsLineBreak(v))
        {
            LogWarning("WWW: a request header whose name or value holds a line break (CR or LF) is not sent.");
            // The whole pair is skipped, so the list keeps its strict name, value order and the
            // remaining headers do not shift.
            continue;
        }
        texts.push_back(n);
        texts.push_back(v);
    }
    const std::string address = ScriptRuntime::StringToUtf8(url);
    const void* body = postData ? ScriptRuntime::ArrayData(postData) : nullptr;
    // A length of -1 means no body was given, while an empty array gives 0, so the two cases stay
    // distinct for Create.
    const int64_t length = postData ? ScriptRuntime::GetArrayLength(postData) : -1;
    Adopt(self, WWW::Create(address.c_str(), body, length, WWW::HeadersFromTexts(texts.data(), texts.size()), false, Hash128(), 0));
}

void WWW_INTERNAL_CALL_WWW(ScriptRuntime::Object* self, ScriptRuntime::String* url, Hash128* version, uint32_t crc)
{
    Binding::RaiseIfNull(self);
    if (url == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("url"));
    const std::string address = ScriptRuntime::StringToUtf8(url);
    // A missing version is replaced by a default-constructed Hash128, so the cached download
    // receives a value in either case.
    Adopt(self, VR_NEW(WWWCached, kMemWebRequest)(address.c_str(), version != nullptr ? *version : Hash128(), crc));
}

// Safe to call on an object that has no holder: it returns without doing anything.
void WWW_DestroyWWW(ScriptRuntime::Object* self, bool cancel)
{
    if (self == nullptr || Binding::CachedPtr(self) == nullptr)
        return;
    auto* holder = static_cast<WWWHolder*>(Binding::CachedPtr(self));
    if (holder->www != nullptr)
        WWW::Dispose(holder->www, cancel);
    // Cleared before the record is released. Otherwise the holder's destructor would pass to
    // WWW::Release a download that Dispose has already dealt with.
    holder->www = nullptr;
    Downloads().Release(self);
}

// Gives null for a cached download, an empty array while the transfer runs, and a copy of the
// bytes once it is done. The copy belongs to the script and outlives the download.
ScriptRuntime::Array* WWW_get_bytes(ScriptRuntime::Object* self)
{
    WWW& www = DownloadOrRaise(self);
    if (RefusedAsCached(www))
        return nullptr;
    ScriptRuntime::Class* byteClass = ScriptRuntime::FindCorlibClass("System", "Byte");
    // The buffer grows on the transfer thread until the download is done.
    if (!www.IsDone())
        return ScriptRuntime::NewArray(byteClass, 0);
    const uint8_t* data = www.GetData();
    // Missing data counts as size 0 whatever the download reports, so the copy below is skipped
    // rather than reading from null.
    const uint64_t size = data != nullptr ? www.GetSize() : 0;
    ScriptRuntime::Array* bytes = ScriptRuntime::NewArray(byteClass, intptr_t(size));
    if (size != 0)
        std::memcpy(ScriptRuntime::ArrayData(bytes), data, size_t(size));
    return bytes;
}

// Null covers both a transfer still running and one that ended without an error; a script tells
// them apart by isDone.
ScriptRuntime::String* WWW_get_error(ScriptRuntime::Object* self)
{
    WWW& www = DownloadOrRaise(self);
    if (!www.IsDone())
        return nullptr;
    const core::string error = www.GetError();
    return error.empty() ? nullptr : Text(error);
}

ScriptRuntime::Object* WWW_GetTexture(ScriptRuntime::Object* self, bool markNonReadable)
{
    WWW& www = DownloadOrRaise(self);
    if (RefusedAsCached(www))
        return nullptr;
    Texture2D* texture = NewTexture2D();
    if (texture == nullptr)
        return nullptr;
    const bool ready = www.IsDone();
    // Data is read only once the transfer is done. Before that, the loader is called with null and
    // a size of 0, and the script still receives a new texture object.
    const uint8_t* data = ready ? www.GetData() : nullptr;
    LoadImageIntoTextureAndApply(*texture, data, data != nullptr ? size_t(www.GetSize()) : 0, 0, markNonReadable);
    return Scripting::GetOrCreateScriptObject(texture).Get();
}

void WWW_LoadImageIntoTexture(ScriptRuntime::Object* self, ScriptRuntime::Object* textureObject)
{
    WWW& www = DownloadOrRaise(self);
    // Unlike the byte and texture getters, an unfinished download leaves the script's texture
    // untouched.
    if (RefusedAsCached(www) || !www.IsDone())
        return;
    const uint8_t* data = www.GetData();
    if (data == nullptr)
        return;
    // Resolved only now, so a bad texture argument raises only when there are bytes to load into
    // it.
    Texture2D& texture = Binding::EngineObjectOrRaise<Texture2D>(textureObject);
    const int format = texture.GetCurrentFormat();
    // The current format decides how the image is loaded: formats 10, 11 and 12 pass 2 to the
    // loader, while 9 or 13 pass 0.
    const bool compress = format >= 10 && format <= 12;
    LoadImageIntoTextureAndApply(texture, data, size_t(www.GetSize()), compress ? 2 : 0, false);
}

bool WWW_get_isDone(ScriptRuntime::Object* self) { return DownloadOrRaise(self).IsDone(); }

float WWW_get_progress(ScriptRuntime::Object* self) { return DownloadOrRaise(self).GetProgress(); }

// Zero and negative limits both become 0. Without the test, -1 would convert to
// 18446744073709551615.
void WWW_SetMaxBytes(ScriptRuntime::Object* self, int64_t bytes) { DownloadOrRaise(self).SetMaxBytes(bytes > 0 ? uint64_t(bytes) : 0); }

// There is no RefusedAsCached test here, because the bundle is the one thing a cached download
// does hand out. A result that is not an AssetBundle comes back as null.
ScriptRuntime::Object* WWW_get_assetBundle(ScriptRuntime::Object* self)
{
    WWW& www = DownloadOrRaise(self);
    AssetBundle* bundle = dynamic_object_cast<AssetBundle>(GetAssetBundleFromWWW(&www));
    return bundle != nullptr ? Scripting::GetOrCreateScriptObject(bundle).Get() : nullptr;
}

ScriptRuntime::String* WWW_get_responseHeadersString(ScriptRuntime::Object* self) { return Text(DownloadOrRaise(self).GetResponseHeaders()); }
} // namespace EngineBinding
