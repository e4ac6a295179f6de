// FileDownloader: fetches files over the engine's web request into a
// temporary folder through a script download handler that streams the body
// straight into a file, then moves each finished file into place under the
// persistent data folder. Downloads of one name never overlap; every
// accepted download ends with one callback saying whether the file arrived.
//
// Safety: a name must be a plain file name and a sub-folder a relative path
// without "." or ".." parts; the address must be https (plain http only to a
// loopback host). Anything else ends with false at once.
//
// A short text its reader keeps in memory comes through TextDownloadHandler,
// which holds at most its reader's bound and ends the transfer past it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineWeb.h"

namespace Kavrim
{
// The most a download takes unless its reader takes less: the largest file a
// reader of downloads reads (a promotion's picture). A body past its bound is
// stopped there, said once, and leaves no file.
inline constexpr uint64_t kMaxDownloadBytes = uint64_t{16} << 20;
inline constexpr const char* kDownloadTempFolder = "downloads.tmp";

struct FileDownloadHandler : VororEngine::DownloadHandlerScript
{
    ScriptRuntime::Array* buffer;
    ScriptRuntime::String* path;
    void* stream; // FILE*, opened at the first data block
    // The bound on the body, what came of it so far, and whether it went past the bound.
    uint64_t limit;
    uint64_t received;
    bool overLimit;
    // The system's reason when the file's last bytes could not be written (a full disk); 0: none.
    int writeError;

    void ConstructAt(ScriptRuntime::String* target);
    bool ReceiveData(ScriptRuntime::Array* data, int32_t length);
    void CompleteContent() { Close(); }
    void ReceiveContentLength(int32_t) {}
    float GetProgress() { return 0.f; }
    void Close();
};

// A body kept in memory for a reader that takes at most `limit` bytes (a
// text, a page, a small file): past its bound the handler refuses the data,
// which ends the transfer there, so no more than the bound is ever held.
struct TextDownloadHandler : VororEngine::DownloadHandlerScript
{
    ScriptRuntime::Array* buffer;
    ScriptRuntime::Array* body; // System.Byte[], grown as the body comes, never past `limit`
    uint64_t limit;
    uint64_t received;
    bool overLimit;
    uint64_t announced; // the length the answer announced; 0: none

    void ConstructWithin(int32_t maxBytes);
    bool ReceiveData(ScriptRuntime::Array* data, int32_t length);
    void CompleteContent() {}
    void ReceiveContentLength(int32_t length) { announced = length > 0 ? uint64_t(length) : 0; }
    float GetProgress() { return 0.f; }
    // Fewer bytes came than the answer announced: the service answered, and its body was cut short on the way.
    bool CameShort() const { return !overLimit && received < announced; }
    // What came, decoded as UTF-8 (what our service sends its texts in).
    ScriptRuntime::String* BodyText() const;
    const void* Bytes() const;
    size_t Size() const { return size_t(received); }
};

// A GET of `url` into a new TextDownloadHandler of `owner`'s module that
// takes at most `maxBytes`, sent; `operation` is what a coroutine waits on.
TextDownloadHandler* SendBoundedGet(ScriptRuntime::Object* owner, ScriptRuntime::String* url, int32_t maxBytes,
                                    VororEngine::VororWebRequest** request, ScriptRuntime::Object** operation);
// The members of a routine's bounded GET (handler, request, operation), for the collector.
template <class T, class B> B& BoundedGetFields(B& builder)
{
    return builder.Field("handler", &T::handler, "TextDownloadHandler")
        .Field("request", &T::request, "VororEngine.Networking.VororWebRequest")
        .Field("operation", &T::operation, "VororEngine.AsyncOperation");
}
// A routine's bounded GET let go: the request disposed, its members cleared.
template <class T> void EndBoundedGet(T& routine)
{
    if (routine.request) routine.request->Dispose();
    routine.request = nullptr;
    routine.handler = nullptr;
}
// Whether the request that `operation` (of SendGet) waits on has ended.
bool HasEnded(ScriptRuntime::Object* operation);
// A bound as a person reads it: "1 MiB", "512 KiB", or bytes.
std::string BoundText(uint64_t bytes);

// A GET of `url` whose body goes to `handler`, sent; `operation` is what a coroutine waits on.
VororEngine::VororWebRequest* SendGet(ScriptRuntime::String* url, VororEngine::DownloadHandler* handler, ScriptRuntime::Object** operation);

struct FileDownloader : ScriptRuntime::Object
{
    ScriptRuntime::HashSetObject* inProgress; // HashSet<string>
    VororEngine::ScriptBehaviour* host;

    void Constructor();
    bool IsBusy();
    // Keeps the host; empties the temporary folder.
    void Init(VororEngine::ScriptBehaviour* coroutineHost);
    void Download(ScriptRuntime::String* name, ScriptRuntime::String* subFolder, ScriptRuntime::String* url, bool overwrite,
                  ScriptRuntime::DelegateObject* completion);
    // The same, for a file whose reader takes at most `maxBytes`.
    void DownloadAtMost(ScriptRuntime::String* name, ScriptRuntime::String* subFolder, ScriptRuntime::String* url, bool overwrite,
                        uint64_t maxBytes, ScriptRuntime::DelegateObject* completion);
    static ScriptRuntime::String* BaseFolder();
};

struct FileDownloadRoutine : ScriptRuntime::IteratorObject
{
    ScriptRuntime::String* name;
    ScriptRuntime::String* subFolder;
    ScriptRuntime::String* url;
    bool overwrite;
    ScriptRuntime::String* error;
    ScriptRuntime::String* destinationFolder;
    ScriptRuntime::String* destinationPath;
    ScriptRuntime::String* temporaryFolder;
    ScriptRuntime::String* temporaryPath;
    FileDownloadHandler* handler;
    VororEngine::VororWebRequest* request;
    ScriptRuntime::Object* operation;
    bool success;
    ScriptRuntime::DelegateObject* completion; // Action<bool>
    FileDownloader* owner;
    uint64_t maxBytes;

    bool MoveNext();
    void Dispose();

private:
    bool Finish(bool ok);
};

// A plain file name: not empty, no separator, not "." or "..".
bool IsPlainFileName(std::string_view name);
// A relative folder path whose parts are plain names (empty: the base folder itself).
bool IsPlainSubFolder(std::string_view folder);

void DefineFileDownloader(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
