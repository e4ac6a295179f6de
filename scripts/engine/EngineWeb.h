// The script side of web requests and the legacy download: VororWebRequest
// with its download and upload handlers (namespace "VororEngine.Networking"),
// the legacy network helpers Network, NetworkPlayer and Ping, the WWW
// download with WWWForm bodies and WWWTranscoder escaping, and the URL
// helpers of VororEngineInternal.WebRequestUtils, whose RedirectTo the
// native web code calls by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scripts/engine/EngineMath.h"

namespace ScriptRuntime
{
struct EncodingObject;
}

namespace VororEngine
{
struct DownloadHandler;
struct UploadHandler;
struct WWWForm;

struct VororWebRequest : ScriptRuntime::Object
{
    void* m_Ptr;
    bool m_DisposeDownloadHandlerOnDispose;
    bool m_DisposeUploadHandlerOnDispose;

    void Construct(ScriptRuntime::String* url);
    void InternalSetDefaults();
    void set_url(ScriptRuntime::String* value);
    bool get_disposeDownloadHandlerOnDispose() const { return m_DisposeDownloadHandlerOnDispose; }
    void set_disposeDownloadHandlerOnDispose(bool value) { m_DisposeDownloadHandlerOnDispose = value; }
    bool get_disposeUploadHandlerOnDispose() const { return m_DisposeUploadHandlerOnDispose; }
    void set_disposeUploadHandlerOnDispose(bool value) { m_DisposeUploadHandlerOnDispose = value; }
    ScriptRuntime::Object* Send();
    ScriptRuntime::String* get_error();
    bool get_isError();
    DownloadHandler* get_downloadHandler();
    void set_downloadHandler(DownloadHandler* value);
    UploadHandler* get_uploadHandler();
    // Handlers first (download, then upload, as their flags say), then the request.
    void Dispose();
    void Finalize();

private:
    void DisposeHandlers();
};

// The callbacks are virtual: the native script handler calls a subclass's
// overrides by these names.
struct DownloadHandler : ScriptRuntime::Object
{
    void* m_Ptr;

    void Construct() {}
    void Dispose();
    void Finalize();
    bool ReceiveData(ScriptRuntime::Array*, int32_t) { return true; }
    void ReceiveContentLength(int32_t) {}
    void CompleteContent() {}
    float GetProgress() { return 0.f; }
};

struct DownloadHandlerScript : DownloadHandler
{
    // A null or empty buffer raises ArgumentException before anything native is made.
    void Construct(ScriptRuntime::Array* preallocatedBuffer);
};

struct UploadHandler : ScriptRuntime::Object
{
    void* m_Ptr;

    void Dispose();
    void Finalize();
};

struct NetworkPlayer
{
    int32_t index;

    ScriptRuntime::String* get_ipAddress() const;
    // Only a boxed NetworkPlayer with the same index is equal.
    bool Equals(ScriptRuntime::Object* other) const;
    int32_t GetHashCode() const { return index; }
    ScriptRuntime::String* ToString() const;
};

struct Network
{
    static NetworkPlayer get_player();
};

struct Ping : ScriptRuntime::Object
{
    void* m_Ptr;

    void Construct(ScriptRuntime::String* address);
    void DestroyPing();
    bool get_isDone();
    int32_t get_time();
    void Finalize();
};

// The stream of a state message while a script's "OnSerializeNetworkView"
// runs: bound to the engine's packer for that call only.
struct BitStream : ScriptRuntime::Object
{
    void* m_Ptr;

    bool get_isReading();
    bool get_isWriting();
    void Serialize(bool* value);
    void Serialize(int32_t* value);
    void Serialize(float* value, float maxDelta);
    void Serialize(Vector3* value, float maxDelta);
    void Serialize(Quaternion* value, float maxDelta);
};

// What the engine tells a script's serialiser: timestamp -1 and sender -1 while sending.
struct NetworkViewID
{
    uint32_t levelPrefix;
    uint32_t id;
    int32_t isSceneID;
};

struct NetworkMessageInfo
{
    double timestamp;
    NetworkPlayer sender;
    NetworkViewID viewID;
};

// ---- URL helpers ------------------------------------------------------------------

struct WebRequestUtils
{
    static ScriptRuntime::Object* s_DomainPattern; // Regex, made by the class constructor

    static void ClassConstructor();
    // The redirect target, absolute. An empty location, or a target whose
    // scheme is not http or https, raises ArgumentException.
    static ScriptRuntime::String* RedirectTo(ScriptRuntime::String* baseUri, ScriptRuntime::String* redirectUri);
    // Completes a script's URL against the local base (scheme, host).
    static ScriptRuntime::String* MakeInitialUrl(ScriptRuntime::String* targetUrl, ScriptRuntime::String* localUrl);
};

// ---- WWW ----------------------------------------------------------------------------

struct WWW : ScriptRuntime::Object
{
    void* nativeWWW;

    void Construct(ScriptRuntime::String* url);
    void Construct(ScriptRuntime::String* url, WWWForm* form);
    void Construct(ScriptRuntime::String* url, ScriptRuntime::Array* postData);
    void Construct(ScriptRuntime::String* url, ScriptRuntime::Array* postData, ScriptRuntime::DictionaryObject* headers);
    void Construct(ScriptRuntime::String* url, Hash128 hash, uint32_t crc);
    // The most of the answer its reader takes, decoded (see the engine's WWW::SetMaxBytes).
    void SetMaxBytes(int64_t bytes);
    static WWW* LoadFromCacheOrDownload(ScriptRuntime::String* url, int32_t version) { return LoadFromCacheOrDownload(url, version, 0u); }
    static WWW* LoadFromCacheOrDownload(ScriptRuntime::String* url, int32_t version, uint32_t crc);
    static WWW* LoadFromCacheOrDownload(ScriptRuntime::String* url, Hash128 hash) { return LoadFromCacheOrDownload(url, hash, 0u); }
    static WWW* LoadFromCacheOrDownload(ScriptRuntime::String* url, Hash128 hash, uint32_t crc);
    void Dispose();
    void Finalize();

    ScriptRuntime::DictionaryObject* get_responseHeaders();
    ScriptRuntime::String* get_text();
    ScriptRuntime::EncodingObject* GetTextEncoder();
    static ScriptRuntime::EncodingObject* get_DefaultEncoding();
    ScriptRuntime::Array* get_bytes();
    ScriptRuntime::String* get_error();
    bool get_isDone();
    float get_progress();
    ScriptRuntime::Object* get_assetBundle();
    ScriptRuntime::String* get_responseHeadersString();
    ScriptRuntime::Object* GetTexture(bool markNonReadable);
    ScriptRuntime::Object* get_texture() { return GetTexture(false); }
    void LoadImageIntoTexture(ScriptRuntime::Object* texture);

    static ScriptRuntime::String* UnEscapeURL(ScriptRuntime::String* s);
    static ScriptRuntime::String* UnEscapeURL(ScriptRuntime::String* s, ScriptRuntime::EncodingObject* encoding);
    // key, value, key, value...; a name or value holding CR or LF raises ArgumentException.
    static ScriptRuntime::Array* FlattenedHeadersFrom(ScriptRuntime::DictionaryObject* headers);
    // Keys upper case (the status line under "STATUS"); repeated keys joined with a comma.
    static ScriptRuntime::DictionaryObject* ParseResponseHeaderString(ScriptRuntime::String* input);
};

struct WWWForm : ScriptRuntime::Object
{
    ScriptRuntime::ListObject* formData;  // List<byte[]>
    ScriptRuntime::ListObject* fieldNames; // List<string>
    ScriptRuntime::ListObject* fileNames;  // List<string>, null entries for plain fields
    ScriptRuntime::ListObject* types;      // List<string>
    ScriptRuntime::Array* boundary;        // 40 bytes of [0-9A-Za-z]
    bool containsFiles;

    void Construct();
    void AddField(ScriptRuntime::String* fieldName, ScriptRuntime::String* value);
    void AddField(ScriptRuntime::String* fieldName, ScriptRuntime::String* value, ScriptRuntime::EncodingObject* e);
    void AddField(ScriptRuntime::String* fieldName, int32_t i);
    void AddBinaryData(ScriptRuntime::String* fieldName, ScriptRuntime::Array* contents, ScriptRuntime::String* fileName)
    {
        AddBinaryData(fieldName, contents, fileName, nullptr);
    }
    void AddBinaryData(ScriptRuntime::String* fieldName, ScriptRuntime::Array* contents, ScriptRuntime::String* fileName, ScriptRuntime::String* mimeType);
    ScriptRuntime::DictionaryObject* get_headers();
    ScriptRuntime::Array* get_data();

    // The boundary character for a draw r in [48, 110): digits, upper case, lower case.
    static uint8_t BoundaryCharacter(int32_t r);

private:
    void Append(ScriptRuntime::String* name, ScriptRuntime::String* fileName, ScriptRuntime::Array* data, ScriptRuntime::String* type);
};

struct WWWTranscoder
{
    static ScriptRuntime::Array* URLEncode(ScriptRuntime::Array* toEncode);
    static ScriptRuntime::String* QPEncode(ScriptRuntime::String* toEncode, ScriptRuntime::EncodingObject* e);
    static ScriptRuntime::Array* Encode(ScriptRuntime::Array* input, uint8_t escapeChar, uint8_t space, ScriptRuntime::Array* forbidden, bool uppercase);
    static ScriptRuntime::String* URLDecode(ScriptRuntime::String* toEncode, ScriptRuntime::EncodingObject* e);
    static ScriptRuntime::Array* Decode(ScriptRuntime::Array* input, uint8_t escapeChar, uint8_t space);
    static uint8_t Hex2Byte(ScriptRuntime::Array* b, int32_t offset);
    static ScriptRuntime::Array* Byte2Hex(uint8_t b, ScriptRuntime::Array* hexChars);
    static bool ByteArrayContains(ScriptRuntime::Array* array, uint8_t b);
    static bool SevenBitClean(ScriptRuntime::Array* input);
    static bool SevenBitClean(ScriptRuntime::String* s, ScriptRuntime::EncodingObject* e);

    // The byte-level work, shared with the form and the benchmarks.
    static void EncodeBytes(std::string_view input, char escapeChar, char space, std::string_view forbidden, bool uppercase, std::string& out);
    static void DecodeBytes(std::string_view input, char escapeChar, char space, std::string& out);
    static uint8_t Hex2Byte(const uint8_t* bytes, size_t length, int64_t offset);
    static const std::string_view kUrlForbidden;
    static const std::string_view kQForbidden;
};
} // namespace VororEngine
