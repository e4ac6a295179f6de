// VororWebRequest and its handlers, the legacy network helpers and the URL
// helpers of VororEngineInternal.WebRequestUtils.
#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptText.h"

namespace VororEngine
{
namespace
{
// What a script's relative URL is completed against.
const char kLocalBaseUrl[] = "http://localhost/";

// A host name with an optional port, then a path, query, fragment or the end;
// a text with a scheme never matches (its colon is not followed by digits).
const char kDomainPattern[] = "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*(:[0-9]+)?([/?#]|$)";
// Only the text up to its first '/', '?' or '#' decides a match; a longer one is no host name.
constexpr size_t kLongestDomainText = 1024;

void DisposeDownload(DownloadHandler* handler)
{
    EngineCall::Networking_DownloadHandler_InternalDestroy(handler);
    ScriptRuntime::SuppressFinalize(handler);
}

void DisposeUpload(UploadHandler* handler)
{
    EngineCall::Networking_UploadHandler_InternalDestroy(handler);
    ScriptRuntime::SuppressFinalize(handler);
}

bool StartsWith16(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

ScriptRuntime::String* Concat(const std::string& a, ScriptRuntime::String* b)
{
    return ScriptRuntime::NewString((a + ScriptRuntime::StringToUtf8(b)).c_str());
}

bool IsUriFormatError(const ScriptRuntime::ExceptionObject* e)
{
    return ScriptRuntime::IsInstance(e, ScriptRuntime::FindCorlibClass("System", "UriFormatException"));
}

bool DomainPatternMatches(ScriptRuntime::String* target)
{
    const std::u16string_view text = ScriptRuntime::StringView(target);
    size_t end = text.find_first_of(u"/?#");
    end = end == std::u16string_view::npos ? text.size() : end + 1;
    if (end > kLongestDomainText)
        return false;
    ScriptRuntime::RunClassConstructor(EngineApiClass("VororEngineInternal", "WebRequestUtils"));
    auto* pattern = static_cast<ScriptRuntime::RegexObject*>(WebRequestUtils::s_DomainPattern);
    return pattern->IsMatch(end == text.size() ? target : ScriptRuntime::NewStringUtf16(text.data(), end));
}
} // namespace

// ---- VororWebRequest ----------------------------------------------------------------

void VororWebRequest::Construct(ScriptRuntime::String* url)
{
    EngineCall::Networking_VororWebRequest_InternalCreate(this);
    InternalSetDefaults();
    set_url(url);
}

void VororWebRequest::InternalSetDefaults()
{
    m_DisposeDownloadHandlerOnDispose = true;
    m_DisposeUploadHandlerOnDispose = true;
}

void VororWebRequest::set_url(ScriptRuntime::String* value)
{
    ScriptRuntime::String* url = WebRequestUtils::MakeInitialUrl(value, ScriptRuntime::NewString(kLocalBaseUrl));
    EngineCall::Networking_VororWebRequest_InternalSetUrl(this, url);
}

ScriptRuntime::Object* VororWebRequest::Send() { return EngineCall::Networking_VororWebRequest_InternalBegin(this); }
ScriptRuntime::String* VororWebRequest::get_error() { return EngineCall::Networking_VororWebRequest_get_error(this); }
bool VororWebRequest::get_isError() { return EngineCall::Networking_VororWebRequest_get_isError(this); }

DownloadHandler* VororWebRequest::get_downloadHandler()
{
    return static_cast<DownloadHandler*>(EngineCall::Networking_VororWebRequest_GetDownloadHandler(this));
}

void VororWebRequest::set_downloadHandler(DownloadHandler* value) { EngineCall::Networking_VororWebRequest_set_downloadHandler(this, value); }

UploadHandler* VororWebRequest::get_uploadHandler()
{
    return static_cast<UploadHandler*>(EngineCall::Networking_VororWebRequest_GetUploadHandler(this));
}

void VororWebRequest::DisposeHandlers()
{
    // Disposed before: the handlers went with the request, and asking for them would raise.
    if (m_Ptr == nullptr)
        return;
    if (m_DisposeDownloadHandlerOnDispose)
        if (DownloadHandler* handler = get_downloadHandler())
            DisposeDownload(handler);
    if (m_DisposeUploadHandlerOnDispose)
        if (UploadHandler* handler = get_uploadHandler())
            DisposeUpload(handler);
}

void VororWebRequest::Dispose()
{
    DisposeHandlers();
    EngineCall::Networking_VororWebRequest_InternalDestroy(this);
    ScriptRuntime::SuppressFinalize(this);
}

void VororWebRequest::Finalize()
{
    DisposeHandlers();
    EngineCall::Networking_VororWebRequest_InternalDestroy(this);
}

// ---- handlers --------------------------------------------------------------------------

void DownloadHandler::Dispose() { DisposeDownload(this); }
void DownloadHandler::Finalize() { EngineCall::Networking_DownloadHandler_InternalDestroy(this); }

void DownloadHandlerScript::Construct(ScriptRuntime::Array* preallocatedBuffer)
{
    if (preallocatedBuffer == nullptr || ScriptRuntime::GetArrayLength(preallocatedBuffer) < 1)
        ThrowArgumentException("preallocatedBuffer", "Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
    EngineCall::Networking_DownloadHandler_InternalCreateScript(this);
    EngineCall::Networking_DownloadHandlerScript_InternalSetPreallocatedBuffer(this, preallocatedBuffer);
}

void UploadHandler::Dispose() { DisposeUpload(this); }
void UploadHandler::Finalize() { EngineCall::Networking_UploadHandler_InternalDestroy(this); }

// ---- legacy network helpers --------------------------------------------------------------

ScriptRuntime::String* NetworkPlayer::get_ipAddress() const
{
    if (index == EngineCall::NetworkPlayer_Internal_GetPlayerIndex())
        return EngineCall::NetworkPlayer_Internal_GetLocalIP();
    return EngineCall::NetworkPlayer_Internal_GetIPAddress(index);
}

bool NetworkPlayer::Equals(ScriptRuntime::Object* other) const
{
    if (other == nullptr || ScriptRuntime::GetObjectClass(other) != EngineApiClass("VororEngine", "NetworkPlayer"))
        return false;
    return static_cast<const NetworkPlayer*>(ScriptRuntime::Unbox(other))->index == index;
}

ScriptRuntime::String* NetworkPlayer::ToString() const { return ScriptRuntime::NewString(std::to_string(index).c_str()); }

NetworkPlayer Network::get_player() { return NetworkPlayer{EngineCall::Network_Internal_GetPlayer()}; }

void Ping::Construct(ScriptRuntime::String* address) { EngineCall::Ping__ctor(this, address); }
void Ping::DestroyPing() { EngineCall::Ping_DestroyPing(this); }
bool Ping::get_isDone() { return EngineCall::Ping_get_isDone(this); }
int32_t Ping::get_time() { return EngineCall::Ping_get_time(this); }
void Ping::Finalize() { DestroyPing(); }

bool BitStream::get_isReading() { return EngineCall::BitStream_get_isReading(this); }
bool BitStream::get_isWriting() { return EngineCall::BitStream_get_isWriting(this); }
void BitStream::Serialize(bool* value) { EngineCall::BitStream_Serializeb(this, value); }
void BitStream::Serialize(int32_t* value) { EngineCall::BitStream_Serializei(this, value); }
void BitStream::Serialize(float* value, float maxDelta) { EngineCall::BitStream_Serializef(this, value, maxDelta); }
void BitStream::Serialize(Vector3* value, float maxDelta) { EngineCall::BitStream_INTERNAL_CALL_Serializev(this, value, maxDelta); }
void BitStream::Serialize(Quaternion* value, float maxDelta) { EngineCall::BitStream_INTERNAL_CALL_Serializeq(this, value, maxDelta); }

// ---- WebRequestUtils ----------------------------------------------------------------------

ScriptRuntime::Object* WebRequestUtils::s_DomainPattern = nullptr;

void WebRequestUtils::ClassConstructor() { s_DomainPattern = ScriptRuntime::NewRegex(kDomainPattern, 0); }

ScriptRuntime::String* WebRequestUtils::RedirectTo(ScriptRuntime::String* baseUri, ScriptRuntime::String* redirectUri)
{
    // A server's Location header: an empty one has no target, and only web
    // schemes may be followed.
    if (ScriptRuntime::GetStringLength(redirectUri) == 0)
        ThrowArgumentException("redirectUri", "The redirect location is empty");
    const int32_t kind = ScriptRuntime::StringView(redirectUri)[0] == u'/' ? ScriptRuntime::kUriRelative : ScriptRuntime::kUriRelativeOrAbsolute;
    ScriptRuntime::UriObject* location = ScriptRuntime::NewUri(redirectUri, kind);
    ScriptRuntime::UriObject* target =
        location->isAbsolute ? location : ScriptRuntime::NewUri(ScriptRuntime::NewUri(baseUri, ScriptRuntime::kUriAbsolute), location);
    const std::string scheme = ScriptRuntime::StringToUtf8(target->get_Scheme());
    if (scheme != "http" && scheme != "https")
    {
        const std::string message = "Redirect refused: the scheme '" + scheme + "' is not http or https";
        ThrowArgumentException("redirectUri", message.c_str());
    }
    return target->get_AbsoluteUri();
}

ScriptRuntime::String* WebRequestUtils::MakeInitialUrl(ScriptRuntime::String* targetUrl, ScriptRuntime::String* localUrl)
{
    ScriptRuntime::UriObject* local = ScriptRuntime::NewUri(localUrl, ScriptRuntime::kUriAbsolute);
    if (targetUrl == nullptr)
        ScriptRuntime::ThrowNullReference();
    const std::string scheme = ScriptRuntime::StringToUtf8(local->get_Scheme());
    ScriptRuntime::String* target = targetUrl;
    if (StartsWith16(ScriptRuntime::StringView(target), u"//"))
        target = Concat(scheme + ":", target);
    if (StartsWith16(ScriptRuntime::StringView(target), u"/"))
        target = Concat(scheme + "://" + ScriptRuntime::StringToUtf8(local->get_Host()), target);
    if (DomainPatternMatches(target))
        target = Concat(scheme + "://", target);

    ScriptRuntime::UriObject* parsed = nullptr;
    try
    {
        parsed = ScriptRuntime::NewUri(target, ScriptRuntime::kUriAbsolute);
    }
    catch (const ScriptRuntime::ScriptThrow& first)
    {
        if (!IsUriFormatError(first.exception))
            throw;
        try
        {
            ScriptRuntime::UriObject* relative = ScriptRuntime::NewUri(target, ScriptRuntime::kUriRelativeOrAbsolute);
            parsed = ScriptRuntime::NewUri(local, relative);
        }
        catch (const ScriptRuntime::ScriptThrow& second)
        {
            if (!IsUriFormatError(second.exception))
                throw;
            ScriptRuntime::Throw(first.exception);
        }
    }
    if (ScriptRuntime::StringView(target).find(u'%') != std::u16string_view::npos)
        return parsed->ToString();
    return parsed->get_AbsoluteUri();
}

void DefineWebRequests(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine.Networking";
    m.DefineClass<VororWebRequest>(ns, "VororWebRequest")
        .Implements("System.IDisposable")
        .Field("m_Ptr", &VororWebRequest::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Field("<disposeDownloadHandlerOnDispose>k__BackingField", &VororWebRequest::m_DisposeDownloadHandlerOnDispose, ScriptRuntime::kFieldPrivate)
        .Field("<disposeUploadHandlerOnDispose>k__BackingField", &VororWebRequest::m_DisposeUploadHandlerOnDispose, ScriptRuntime::kFieldPrivate)
        .Method<&VororWebRequest::Construct>(".ctor", {"url"})
        .Method<&VororWebRequest::InternalSetDefaults>("InternalSetDefaults")
        .Method<&VororWebRequest::set_url>("set_url", {"value"})
        .Method<&VororWebRequest::get_disposeDownloadHandlerOnDispose>("get_disposeDownloadHandlerOnDispose")
        .Method<&VororWebRequest::set_disposeDownloadHandlerOnDispose>("set_disposeDownloadHandlerOnDispose", {"value"})
        .Method<&VororWebRequest::get_disposeUploadHandlerOnDispose>("get_disposeUploadHandlerOnDispose")
        .Method<&VororWebRequest::set_disposeUploadHandlerOnDispose>("set_disposeUploadHandlerOnDispose", {"value"})
        .Method<&VororWebRequest::Send>("Send").ReturnType("VororEngine.AsyncOperation")
        .Method<&VororWebRequest::get_error>("get_error")
        .Method<&VororWebRequest::get_isError>("get_isError")
        .Method<&VororWebRequest::get_downloadHandler>("get_downloadHandler")
        .Method<&VororWebRequest::set_downloadHandler>("set_downloadHandler", {"value"})
        .Method<&VororWebRequest::get_uploadHandler>("get_uploadHandler")
        .Method<&VororWebRequest::Dispose>("Dispose")
        .Method<&VororWebRequest::Finalize>("Finalize");
    m.DefineClass<DownloadHandler>(ns, "DownloadHandler")
        .Implements("System.IDisposable")
        .Field("m_Ptr", &DownloadHandler::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&DownloadHandler::Construct>(".ctor")
        .Method<&DownloadHandler::Dispose>("Dispose")
        .Method<&DownloadHandler::Finalize>("Finalize")
        .Method<&DownloadHandler::ReceiveData>("ReceiveData", {"data", "dataLength"}).ParamType(0, "System.Byte[]").Virtual()
        .Method<&DownloadHandler::ReceiveContentLength>("ReceiveContentLength", {"contentLength"}).Virtual()
        .Method<&DownloadHandler::CompleteContent>("CompleteContent").Virtual()
        .Method<&DownloadHandler::GetProgress>("GetProgress").Virtual();
    m.DefineClass<DownloadHandlerScript>(ns, "DownloadHandlerScript")
        .Parent<DownloadHandler>()
        .Method<&DownloadHandlerScript::Construct>(".ctor", {"preallocatedBuffer"}).ParamType(0, "System.Byte[]");
    m.DefineClass<UploadHandler>(ns, "UploadHandler")
        .Implements("System.IDisposable")
        .Field("m_Ptr", &UploadHandler::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&UploadHandler::Dispose>("Dispose")
        .Method<&UploadHandler::Finalize>("Finalize");

    m.DefineValueType<NetworkPlayer>("VororEngine", "NetworkPlayer")
        .Field("index", &NetworkPlayer::index, ScriptRuntime::kFieldPrivate)
        .Method<&NetworkPlayer::get_ipAddress>("get_ipAddress")
        .Method<&NetworkPlayer::Equals>("Equals", {"other"})
        .Method<&NetworkPlayer::GetHashCode>("GetHashCode")
        .Method<&NetworkPlayer::ToString>("ToString");
    m.DefineClass<ScriptRuntime::Object>("VororEngine", "Network").Flags(ScriptRuntime::kTypeSealed).Method<&Network::get_player>("get_player");
    m.DefineClass<Ping>("VororEngine", "Ping")
        .Flags(ScriptRuntime::kTypeSealed)
        .Field("m_Ptr", &Ping::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&Ping::Construct>(".ctor", {"address"})
        .Method<&Ping::DestroyPing>("DestroyPing")
        .Method<&Ping::get_isDone>("get_isDone")
        .Method<&Ping::get_time>("get_time")
        .Method<&Ping::Finalize>("Finalize");
    // One name a parameter kind: the runtime finds methods by name and count.
    m.DefineClass<BitStream>("VororEngine", "BitStream")
        .Flags(ScriptRuntime::kTypeSealed)
        .Field("m_Ptr", &BitStream::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&BitStream::get_isReading>("get_isReading")
        .Method<&BitStream::get_isWriting>("get_isWriting")
        .Method<static_cast<void (BitStream::*)(bool*)>(&BitStream::Serialize)>("Serialize", {"value"}).ParamType(0, "System.Boolean&")
        .Method<static_cast<void (BitStream::*)(int32_t*)>(&BitStream::Serialize)>("SerializeInt", {"value"}).ParamType(0, "System.Int32&")
        .Method<static_cast<void (BitStream::*)(float*, float)>(&BitStream::Serialize)>("Serialize", {"value", "maxDelta"})
        .ParamType(0, "System.Single&")
        .Method<static_cast<void (BitStream::*)(Vector3*, float)>(&BitStream::Serialize)>("SerializeVector3", {"value", "maxDelta"})
        .ParamType(0, "VororEngine.Vector3&")
        .Method<static_cast<void (BitStream::*)(Quaternion*, float)>(&BitStream::Serialize)>("SerializeQuaternion", {"value", "maxDelta"})
        .ParamType(0, "VororEngine.Quaternion&");
    m.DefineValueType<NetworkViewID>("VororEngine", "NetworkViewID")
        .Field("levelPrefix", &NetworkViewID::levelPrefix, ScriptRuntime::kFieldPrivate)
        .Field("id", &NetworkViewID::id, ScriptRuntime::kFieldPrivate)
        .Field("isSceneID", &NetworkViewID::isSceneID, ScriptRuntime::kFieldPrivate);
    m.DefineValueType<NetworkMessageInfo>("VororEngine", "NetworkMessageInfo")
        .Field("m_TimeStamp", &NetworkMessageInfo::timestamp, ScriptRuntime::kFieldPrivate)
        .Field("m_Sender", &NetworkMessageInfo::sender, ScriptRuntime::kFieldPrivate)
        .Field("m_ViewID", &NetworkMessageInfo::viewID, ScriptRuntime::kFieldPrivate);

    m.DefineClass<ScriptRuntime::Object>("VororEngineInternal", "WebRequestUtils")
        .StaticField("domainPattern", &WebRequestUtils::s_DomainPattern, "System.Text.RegularExpressions.Regex", ScriptRuntime::kFieldPrivate)
        .ClassConstructor(&WebRequestUtils::ClassConstructor)
        .Method<&WebRequestUtils::RedirectTo>("RedirectTo", {"baseUri", "redirectUri"})
        .Method<&WebRequestUtils::MakeInitialUrl>("MakeInitialUrl", {"targetUrl", "localUrl"});
}
} // namespace VororEngine
