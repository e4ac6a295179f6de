/*
 * Fetches a web body in blocks, either into a temporary file that is later moved into place or
 * into a bounded array in memory. DownloadAtMost books the name in the inProgress set and starts a
 * routine on the host; the routine's MoveNext checks the input, sends the request, waits, then
 * judges the result and renames the file. The handlers' ReceiveData runs during that wait and
 * leaves its findings in received, overLimit and writeError, which the routine reads once the
 * request has ended. Init has to come before the first download, because it supplies the host. A
 * name stays booked until Finish or Dispose releases it.
 */
#include "scripts/app/framework/FileDownloader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptText.h"
#include "utils/RegularFile.h"

namespace Kavrim
{
namespace
{
namespace fs = std::filesystem;
using ScriptRuntime::String;

constexpr int32_t kReceiveBufferBytes = 4096;
// 64 << 10 is 65536 bytes: the most TextDownloadHandler allocates before any data has come.
constexpr uint64_t kFirstBodyBytes = 64 << 10;
constexpr size_t kFileBufferBytes = 8192;
constexpr const char* kErrorPrefix = "download error: ";

void Note(const std::string& line) { VelmoraDebug::Log(Text(line)); }
// A person's line: what a download could not have.
void Warn(const std::string& line) { VororEngine::DebugApi::LogWarning(Text(line)); }

ScriptRuntime::Class* TextClass() { return ScriptRuntime::FindCorlibClass("System", "String"); }
ScriptRuntime::Class* ByteClass() { return ScriptRuntime::FindCorlibClass("System", "Byte"); }

// A block the engine hands over, counted against its reader's bound: false
// (nothing counted) for a block that is no block or would pass the bound.
bool CountWithin(ScriptRuntime::Array* data, int32_t length, uint64_t limit, uint64_t& received, bool& overLimit)
{
    // A length beyond the array's own would make the later fwrite or memcpy read past its end, so
    // such a block is refused without setting overLimit.
    if (!data || length < 0 || length > int32_t(ScriptRuntime::GetArrayLength(data))) return false;
    // received never exceeds limit, so the sum cannot wrap. With limit 10 and received 8, a block
    // of 2 is taken and fills the bound exactly; a block of 3 gives 11, sets overLimit and leaves
    // received at 8.
    if (received + uint64_t(length) > limit)
    {
        overLimit = true;
        return false;
    }
    received += uint64_t(length);
    return true;
}
} // namespace

std::string BoundText(uint64_t bytes)
{
    // Only whole multiples use the larger unit, so the text is never rounded: 1048576 gives "1
    // MiB", 1572864 gives "1536 KiB" and 1500 gives "1500 bytes".
    if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool IsPlainFileName(std::string_view name)
{
    // Both separators are refused on every platform. A zero byte is refused because fopen takes a
    // C string and would cut the name there.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool IsPlainSubFolder(std::string_view folder)
{
    if (folder.empty()) return true;
    size_t start = 0;
    while (start <= folder.size())
    {
        // Without a further slash, find gives npos and min turns it into the end of the text. For
        // "a/b" the parts are [0,1) and [2,3), then start is 4 and the loop ends. The <= in the
        // loop matters: "a/" gets one more pass with an empty part and is refused, as are "/a" and
        // "a//b".
        const size_t end = std::min(folder.find('/', start), folder.size());
        if (!IsPlainFileName(folder.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

// ---- the handler ------------------------------------------------------------------------------

void FileDownloadHandler::ConstructAt(String* target)
{
    buffer = ScriptRuntime::NewArray(ByteClass(), kReceiveBufferBytes);
    Construct(buffer);
    path = target;
    // This is only the default bound; the routine sets its own right after construction, before
    // the request is sent.
    limit = kMaxDownloadBytes;
    received = 0;
    overLimit = false;
    writeError = 0;
}

bool FileDownloadHandler::ReceiveData(ScriptRuntime::Array* data, int32_t length)
{
    if (!CountWithin(data, length, limit, received, overLimit))
    {
        // Past what its reader takes: the transfer stops, and what came of it goes.
        if (overLimit)
        {
            // The stream is closed before the removal, since some systems refuse to delete an open
            // file.
            Close();
            std::error_code ec;
            fs::remove(Utf8(path), ec);
        }
        return false;
    }
    if (!stream)
    {
        std::FILE* file = std::fopen(Utf8(path).c_str(), "wb");
        if (!file) return false; // nowhere to put it: the transfer stops
        // setvbuf must come before the first write to the stream. With a null buffer the library
        // allocates the 8192 bytes itself.
        std::setvbuf(file, nullptr, _IOFBF, kFileBufferBytes);
        stream = file;
    }
    // A short write returns false and so ends the transfer. An empty block writes nothing and
    // still counts as success, but by then the file has been created.
    return std::fwrite(ScriptRuntime::ArrayData(data), 1, size_t(length), static_cast<std::FILE*>(stream)) == size_t(length);
}

void FileDownloadHandler::Close()
{
    // What was held back is written now: a refusal here leaves a file short of its body.
    if (stream && std::fclose(static_cast<std::FILE*>(stream)) != 0 && writeError == 0) writeError = errno != 0 ? errno : EIO;
    stream = nullptr;
}

void TextDownloadHandler::ConstructWithin(int32_t maxBytes)
{
    buffer = ScriptRuntime::NewArray(ByteClass(), kReceiveBufferBytes);
    Construct(buffer);
    // A negative bound becomes 0, and then the first block that is not empty is refused as over
    // the limit.
    limit = uint64_t(std::max(maxBytes, 0));
    // Most answers are small: the body grows as it comes, so a generous bound costs nothing up front.
    body = ScriptRuntime::NewArray(ByteClass(), int32_t(std::min<uint64_t>(limit, kFirstBodyBytes)));
    received = 0;
    overLimit = false;
    announced = 0;
}

bool TextDownloadHandler::ReceiveData(ScriptRuntime::Array* data, int32_t length)
{
    // Taken before CountWithin advances received: this is the offset where the new block belongs.
    const uint64_t at = received;
    if (!CountWithin(data, length, limit, received, overLimit)) return false;
    if (const uint64_t held = uint64_t(ScriptRuntime::GetArrayLength(body)); received > held)
    {
        // The array at least doubles, so a long body is not copied for every block, but it never
        // passes the bound. With 65536 held, 70000 received and a limit of 100000, doubling gives
        // 131072 and min cuts it to 100000. As received is at most limit, the cut still leaves
        // room for the block.
        auto* grown = ScriptRuntime::NewArray(ByteClass(), int32_t(std::min(limit, std::max(received, held * 2))));
        // Only the first `at` bytes of the old array hold data, so only they are carried over.
        std::memcpy(ScriptRuntime::ArrayData(grown), ScriptRuntime::ArrayData(body), size_t(at));
        body = grown;
    }
    std::memcpy(static_cast<uint8_t*>(ScriptRuntime::ArrayData(body)) + at, ScriptRuntime::ArrayData(data), size_t(length));
    return true;
}

String* TextDownloadHandler::BodyText() const
{
    // The array usually has spare room after the body, so the length comes from received and not
    // from the array.
    return ScriptRuntime::DecodeText(ScriptRuntime::Utf8Encoding(), static_cast<const uint8_t*>(ScriptRuntime::ArrayData(body)), size_t(received));
}

bool HasEnded(ScriptRuntime::Object* operation) { return static_cast<VororEngine::AsyncOperation*>(operation)->get_isDone(); }

// The pointer leads into the current array and covers Size() bytes of body. ReceiveData may
// replace that array when it grows, so take the pointer after the transfer has ended.
const void* TextDownloadHandler::Bytes() const { return ScriptRuntime::ArrayData(body); }

TextDownloadHandler* SendBoundedGet(ScriptRuntime::Object* owner, String* url, int32_t maxBytes, VororEngine::VororWebRequest** request,
                                    ScriptRuntime::Object** operation)
{
    auto* handler = static_cast<TextDownloadHandler*>(
        ScriptRuntime::NewObject(ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(owner), "TextDownloadHandler")));
    // NewObject is followed by an explicit constructor call here; without it the handler would
    // have no body array and no bound when data arrives.
    handler->ConstructWithin(maxBytes);
    *request = SendGet(url, handler, operation);
    return handler;
}

VororEngine::VororWebRequest* SendGet(String* url, VororEngine::DownloadHandler* handler, ScriptRuntime::Object** operation)
{
    auto* request = static_cast<VororEngine::VororWebRequest*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine.Networking", "VororWebRequest")));
    request->Construct(url);
    // The handler is attached before Send so that it is there for the first block. The caller
    // keeps the returned request and has to dispose it.
    request->set_downloadHandler(handler);
    *operation = request->Send();
    return request;
}

// ---- the downloader ---------------------------------------------------------------------------

void FileDownloader::Constructor() { inProgress = ScriptRuntime::NewHashSet(TextClass()); }

// A name counts from the moment DownloadAtMost accepts it, so this is already true before the
// request has been sent.
bool FileDownloader::IsBusy() { return ScriptRuntime::HashedCount(inProgress) > 0; }

String* FileDownloader::BaseFolder() { return EngineCall::Application_get_persistentDataPath(); }

void FileDownloader::Init(VororEngine::ScriptBehaviour* coroutineHost)
{
    host = coroutineHost;
    const fs::path temporary = fs::path(Utf8(BaseFolder())) / kDownloadTempFolder;
    std::error_code ec;
    // Removes partial files left by an earlier run. Calling Init while a download runs would
    // delete that download's file as well.
    fs::remove_all(temporary, ec);
    fs::create_directories(temporary, ec);
    // create_directories sets ec anew, so only a failure to make the folder is reported, not one
    // from the removal. The routine tries to make the folder again for each download.
    if (ec) Note("FileDownloader: cannot make " + temporary.string() + ": " + ec.message());
}

void FileDownloader::Download(String* name, String* subFolder, String* url, bool overwrite, ScriptRuntime::DelegateObject* completion)
{
    DownloadAtMost(name, subFolder, url, overwrite, kMaxDownloadBytes, completion);
}

void FileDownloader::DownloadAtMost(String* name, String* subFolder, String* url, bool overwrite, uint64_t maxBytes,
                                    ScriptRuntime::DelegateObject* completion)
{
    if (!name) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("name"));
    // The key is the name alone, without the sub-folder, because the temporary file is also named
    // by it: one name bound for two folders would share one temporary file. A repeated request
    // returns here and its completion is not called.
    if (ScriptRuntime::HashedContains(inProgress, &name))
    {
        Note("FileDownloader: " + Utf8(name) + " is already on its way");
        return;
    }
    // Checked before the name is booked; a throw after HashSetAdd would leave the name in the set
    // with no routine to release it.
    if (!Alive(reinterpret_cast<ScriptRuntime::Object*>(host))) ScriptRuntime::ThrowNullReference();
    // Booked before the coroutine starts, so a routine that ends in its very first step finds the
    // name there to remove.
    ScriptRuntime::HashSetAdd(inProgress, &name);
    ScriptRuntime::Class* routineClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "FileDownloader/DownloadRoutine");
    auto* routine = static_cast<FileDownloadRoutine*>(ScriptRuntime::NewObject(routineClass));
    routine->name = name;
    routine->subFolder = subFolder ? subFolder : ScriptRuntime::NewString("");
    routine->url = url;
    routine->overwrite = overwrite;
    routine->completion = completion;
    routine->owner = this;
    // A caller can lower the general bound but not raise it: 1 MiB stays 1 MiB, while 20 MiB
    // becomes 16 MiB.
    routine->maxBytes = std::min(maxBytes, kMaxDownloadBytes);
    host->StartCoroutine(routine);
}

// ---- the routine -------------------------------------------------------------------------------

bool FileDownloadRoutine::Finish(bool ok)
{
    // The one way out for a routine that ran to its end. The stream is closed before the temporary
    // file is removed, and the name is released and the request disposed before the completion
    // runs, so the completion may ask for the same name again at once. The result is false in
    // either case, so that MoveNext can return it as "no more steps"; the outcome itself is in
    // success.
    success = ok;
    state = -1;
    current = nullptr;
    if (handler) handler->Close();
    std::error_code ec;
    if (!ok && temporaryPath) fs::remove(Utf8(temporaryPath), ec);
    if (owner) ScriptRuntime::HashedRemove(owner->inProgress, &name);
    if (request) request->Dispose();
    request = nullptr;
    if (completion) ScriptRuntime::CallDelegate<void, bool>(completion, ok);
    return false;
}

bool FileDownloadRoutine::MoveNext()
{
    // state is 0 before the first step, 1 while the request is under way and -1 once finished or
    // disposed. The first step sends the request and falls through to the wait below.
    if (state < 0) return false;
    if (state == 0)
    {
        Note("FileDownloader: " + Utf8(name) + " in " + Utf8(subFolder) + " from " + Utf8(url) + (overwrite ? " (overwrite)" : ""));
        error = nullptr;
        const std::string plainName = Utf8(name), folder = Utf8(subFolder), address = Utf8(url);
        // All three are checked before any path is built or folder made, so a refused request
        // leaves nothing on disk.
        if (!IsPlainFileName(plainName) || !IsPlainSubFolder(folder) || !IsAllowedServiceBase(address))
        {
            error = Text(std::string(kErrorPrefix) + "refused name, folder or address");
            return Finish(false);
        }
        const fs::path base = Utf8(FileDownloader::BaseFolder());
        // Appending an empty path would add a trailing separator, so the base is used as it is.
        const fs::path destination = folder.empty() ? base : base / folder;
        std::error_code ec;
        fs::create_directories(destination, ec);
        destinationFolder = Text(destination.string());
        destinationPath = Text((destination / plainName).string());
        temporaryFolder = Text((base / kDownloadTempFolder).string());
        fs::create_directories(Utf8(temporaryFolder), ec);
        temporaryPath = Text((base / kDownloadTempFolder / plainName).string());
        // The handler opens its file only when data comes. If an answer had no body, a leftover
        // file here would be taken for the new download.
        fs::remove(Utf8(temporaryPath), ec);

        ScriptRuntime::Class* handlerClass = ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "FileDownloadHandler");
        handler = static_cast<FileDownloadHandler*>(ScriptRuntime::NewObject(handlerClass));
        handler->ConstructAt(temporaryPath);
        // Has to follow ConstructAt, which sets the default bound, and precede SendGet.
        handler->limit = maxBytes;
        request = SendGet(url, handler, &operation);
        state = 1;
    }
    // Returning true with current null yields; the next MoveNext comes straight back to this test.
    if (!HasEnded(operation))
    {
        current = nullptr;
        return true;
    }
    // Flushes the last buffered bytes, so that writeError, the file size and the rename below
    // refer to the complete file.
    handler->Close();
    const std::string temporary = Utf8(temporaryPath), destination = Utf8(destinationPath);
    // Tested before the request's own error: refusing a block ends the transfer, which may show up
    // there too, and the size is the reason worth reporting.
    if (handler->overLimit)
    {
        error = Text(std::string(kErrorPrefix) + Utf8(name) + " is larger than " + BoundText(maxBytes) + "; the download stopped there");
        // The log line leaves out the prefix that the stored error keeps.
        Warn("FileDownloader: " + Utf8(error).substr(std::strlen(kErrorPrefix)));
        return Finish(false);
    }
    if (request->get_isError() || request->get_error())
    {
        error = Text(std::string(kErrorPrefix) + Utf8(request->get_error()));
        Note("FileDownloader: " + Utf8(error));
        return Finish(false);
    }
    if (handler->writeError != 0)
    {
        error = Text(std::string(kErrorPrefix) + Utf8(name) + " could not be written: " + std::strerror(handler->writeError));
        Note("FileDownloader: " + Utf8(error));
        return Finish(false);
    }
    // The old file stays until the new one takes its place: a short answer keeps it.
    std::error_code ec;
    if (fs::exists(destination, ec) && !overwrite)
    {
        // The file stays as it is, and the name is free again.
        Note("FileDownloader: " + destination + " exists and is kept");
        return Finish(false);
    }
    // An error page is told by its status (the request's error above), not by its size: a small file is still a file.
    if (fs::file_size(temporary, ec) == 0 || ec)
    {
        Note("FileDownloader: " + Utf8(name) + " came without a body");
        return Finish(false);
    }
    // By the one rule of every writer: only a file or nothing at the name is replaced (a link, a pipe there stays).
    if (std::string why; !WritableTarget(destination, why))
    {
        Note("FileDownloader: cannot move to " + destination + ": " + why);
        return Finish(false);
    }
    // Both paths lie under the base folder, so this is normally a move within one file system, and
    // an existing file is replaced without a moment in which the name is missing.
    fs::rename(temporary, destination, ec);
    if (ec)
    {
        Note("FileDownloader: cannot move to " + destination + ": " + ec.message());
        return Finish(false);
    }
    return Finish(true);
}

void FileDownloadRoutine::Dispose()
{
    // After Finish there is nothing left to do. If the routine is dropped before its first step,
    // handler, temporaryPath and request are still null, and only the name is released.
    if (state < 0) return;
    state = -1;
    if (handler) handler->Close();
    // Cut short: what came so far is no file.
    std::error_code ec;
    if (temporaryPath) fs::remove(Utf8(temporaryPath), ec);
    if (request) request->Dispose();
    request = nullptr;
    if (owner) ScriptRuntime::HashedRemove(owner->inProgress, &name);
}

namespace
{
// The script handler's four methods, which the engine calls by name.
template <class H> ScriptRuntime::ClassBuilder<H>& HandlerMethods(ScriptRuntime::ClassBuilder<H>& builder)
{
    // Each Override applies to the Method named just before it, so the pairs must stay together.
    return builder.template Method<&H::ReceiveData>("ReceiveData", {"data", "dataLength"})
        .ParamType(0, "System.Byte[]")
        .Override()
        .template Method<&H::CompleteContent>("CompleteContent")
        .Override()
        .template Method<&H::ReceiveContentLength>("ReceiveContentLength", {"contentLength"})
        .Override()
        .template Method<&H::GetProgress>("GetProgress")
        .Override();
}
} // namespace

void DefineFileDownloader(ScriptRuntime::ModuleBuilder& m)
{
    using H = FileDownloadHandler;
    // limit, received, overLimit and writeError are not declared as fields: they are plain values
    // and hold no reference to a script object.
    HandlerMethods(m.DefineClass<H>(kAppNamespace, "FileDownloadHandler")
                       .Parent<VororEngine::DownloadHandlerScript>()
                       .Field("buffer", &H::buffer, "System.Byte[]", ScriptRuntime::kFieldPrivate)
                       .Field("path", &H::path, ScriptRuntime::kFieldPrivate)
                       .Field("stream", &H::stream, ScriptRuntime::kFieldPrivate)
                       .Method<&H::ConstructAt>(".ctor", {"path"}));
    using T = TextDownloadHandler;
    // body is replaced while data arrives, so it is declared as well as buffer, and the collector
    // can see the current array.
    HandlerMethods(m.DefineClass<T>(kAppNamespace, "TextDownloadHandler")
                       .Parent<VororEngine::DownloadHandlerScript>()
                       .Field("buffer", &T::buffer, "System.Byte[]", ScriptRuntime::kFieldPrivate)
                       .Field("body", &T::body, "System.Byte[]", ScriptRuntime::kFieldPrivate)
                       .Method<&T::ConstructWithin>(".ctor", {"maxBytes"}));
    using F = FileDownloader;
    // DownloadAtMost and BaseFolder are not declared, which leaves them to C++ callers. The class
    // is kept because the routine below is nested in it.
    ScriptRuntime::Class* downloader = m.DefineClass<F>(kAppNamespace, "FileDownloader")
                                           .Field("inProgress", &F::inProgress, "System.Collections.Generic.HashSet`1[System.String]")
                                           .Field("host", &F::host, "VororEngine.ScriptBehaviour")
                                           .Method<&F::Constructor>(".ctor")
                                           .Method<&F::IsBusy>("IsBusy")
                                           .Method<&F::Init>("Init", {"host"})
                                           .ParamType(0, "VororEngine.ScriptBehaviour")
                                           .Method<&F::Download>("Download", {"name", "subFolder", "url", "overwrite", "completion"})
                                           .ParamType(4, "System.Action`1[System.Boolean]")
                                           .Get();
    using R = FileDownloadRoutine;
    // The nesting gives the type name "FileDownloader/DownloadRoutine", which DownloadAtMost looks
    // up; a change to either name must be made in both places.
    m.DefineClass<R>("", "DownloadRoutine")
        .NestedIn(downloader)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("name", &R::name)
        .Field("subFolder", &R::subFolder)
        .Field("url", &R::url)
        .Field("overwrite", &R::overwrite)
        .Field("error", &R::error)
        .Field("destinationFolder", &R::destinationFolder)
        .Field("destinationPath", &R::destinationPath)
        .Field("temporaryFolder", &R::temporaryFolder)
        .Field("temporaryPath", &R::temporaryPath)
        .Field("handler", &R::handler, "FileDownloadHandler")
        .Field("request", &R::request, "VororEngine.Networking.VororWebRequest")
        .Field("operation", &R::operation, "VororEngine.AsyncOperation")
        .Field("success", &R::success)
        .Field("completion", &R::completion, "System.Action`1[System.Boolean]")
        .Field("owner", &R::owner, "FileDownloader")
        .Method<&R::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
