/*
 * Plays a movie through the native video player and shows its frames on the textures of game
 * objects. Load only records a path; Update opens it on a later frame, follows the native player's
 * state, and from there drives the frame texture, the fitting and the callbacks. The native player
 * is reached through slot, and state is what the public methods test before they act on it.
 * Download routines, advanced by repeated MoveNext calls, fetch or copy a movie to local storage
 * and then hand it to a player's Load. A separate watcher rescales its target when the screen size
 * changes. DefineVideoPlayerPlugin registers all three classes and has to run before a download is
 * started.
 */
#include "scripts/app/video/VideoPlayerPlugin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "EngineCallWrappers.h"
#include "Libraries/Plugins/CustomVideoPlayer/CustomVideoPlayerInterface.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/FileDownloader.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGraphicsApi.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineMeshes.h"
#include "scripts/engine/EngineRenderers.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "scripts/engine/EngineWeb.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "utils/RegularFile.h"

namespace Kavrim
{
namespace
{
namespace fs = std::filesystem;
using ScriptRuntime::String;
using VororEngine::GameObject;
using VororEngine::Vector3;

// The slots listed in kClasses stay null until ComponentOf has InitializeMethodMetadata fill them.
ScriptRuntime::Class* s_Plugin = nullptr;
ScriptRuntime::Class* s_MeshFilter = nullptr;
ScriptRuntime::Class* s_Renderer = nullptr;
ScriptRuntime::Class* s_RawImage = nullptr;
// Not part of kClasses: DefineVideoPlayerPlugin sets it when it registers the routine's class.
ScriptRuntime::Class* s_Download = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "VideoPlayerPlugin", &s_Plugin},
    {"VororEngine.dll", "VororEngine", "MeshFilter", &s_MeshFilter},
    {"VororEngine.dll", "VororEngine", "Renderer", &s_Renderer},
    {"VororEngine.UI.dll", "VororEngine.UI", "RawImage", &s_RawImage},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

void Note(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// The class is named by its slot: the slots are filled here, on first use in a domain.
template <class T> T* ComponentOf(GameObject* go, ScriptRuntime::Class* const& klass)
{
    // klass is a reference so that it is read after this call. Passed by value, the slot would be
    // copied while still null on the first use.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    return go ? static_cast<T*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(klass)), klass)) : nullptr;
}

// Gives an empty string for a text of nothing but white space. For "  clip.mp4" and a line break,
// first is 2 and the last kept index is 9, so 9 - 2 + 1 = 8 characters remain.
std::string Trimmed(const String* text)
{
    const std::string s = Utf8(text);
    const size_t first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Takes the pointer by reference and clears it, so that a second call on the same field does
// nothing.
void DestroyTexture(VororEngine::Texture*& texture)
{
    if (texture) VororEngine::Object::Destroy(texture, 0.0f);
    texture = nullptr;
}

// Null means that the code has no text here; ReportError then prints the number itself.
const char* ErrorCodeText(int32_t code)
{
    switch (code)
    {
    case 1: return "unspecified error";
    case 100: return "server died";
    case 200: return "not valid for progressive playback";
    default: return nullptr;
    }
}

const char* ErrorExtraText(int32_t extra)
{
    switch (extra)
    {
    case -1004: return "I/O error";
    case -1007: return "malformed";
    case -1010: return "unsupported";
    case -110: return "timed out";
    default: return nullptr;
    }
}

// ---- the downloads ----

// A movie the app downloads is a short clip (the intro is about 100 KiB); past this it is no movie of the app's.
constexpr uint64_t kMaxVideoBytes = uint64_t{64} << 20;

// Chooses where the movie comes from and whether an existing local file is used. kDownloadAlways
// fetches every time, kDownloadCached fetches only when the local file is absent, and
// kDownloadStreamingCopy copies from the app's streaming assets under that same condition.
enum DownloadKind : int32_t
{
    kDownloadAlways,
    kDownloadCached,
    kDownloadStreamingCopy,
};

// One download: the request is made on the first step and polled once a
// frame; the answer streams to a temporary file within kMaxVideoBytes, which
// becomes the local file only when the whole answer arrived without an error.
struct VideoDownloadRoutine : ScriptRuntime::IteratorObject
{
    // An address for the two download kinds, a plain file name for the streaming copy. It is
    // trimmed before use.
    String* source;
    String* localPath;
    // Set only once a temporary file has been created, so it stays unset when an existing file or
    // a streaming copy is used.
    String* temporaryPath;
    VideoPlayerPlugin* player;
    FileDownloadHandler* handler;
    VororEngine::VororWebRequest* request;
    ScriptRuntime::Object* operation;
    int32_t kind;

    // The inherited state is 0 before the first step, 1 while the request is under way and -1 once
    // the routine has ended.
    bool MoveNext();
    void LoadLocal() { player->Load(Text(kVideoFileURLPrefix + Utf8(localPath))); }
    // The answer, streamed to its temporary file, put in place; false with a note when it is not.
    bool PutInPlace(const std::string& local);
};

bool VideoDownloadRoutine::PutInPlace(const std::string& local)
{
    const std::string temporary = Utf8(temporaryPath);
    std::string why;
    // The tests run in order and the first that applies gives the reason. The size limit comes
    // first, so a movie that is too large is reported as such even when the request shows an error
    // too. The rename is the last condition, and so it is attempted only after every earlier test
    // has passed.
    if (handler->overLimit)
        why = "the movie is larger than " + BoundText(kMaxVideoBytes) + "; its download stopped there";
    else if (request->get_isError() || request->get_error())
        why = Utf8(request->get_error());
    else if (handler->writeError != 0)
        why = std::string("cannot write ") + local + ": " + std::strerror(handler->writeError);
    else if (!WritableTarget(local, why))
        why = "cannot write " + local + ": " + why;
    else if (::rename(temporary.c_str(), local.c_str()) != 0)
        why = "cannot write " + local + ": " + std::strerror(errno);
    if (why.empty()) return true;
    // The temporary file is removed after a failure, so failed downloads don't pile up beside the
    // movies.
    Note("video download error: " + why);
    ::unlink(temporary.c_str());
    return false;
}

bool VideoDownloadRoutine::MoveNext()
{
    if (state < 0) return false;
    if (state == 0)
    {
        // Marked as ended from the start, so that each early return below leaves a finished
        // routine. Only a request that was really sent sets state to 1.
        state = -1;
        const std::string name = Trimmed(source);
        const std::string persistent = Utf8(EngineCall::Application_get_persistentDataPath());
        std::string local;
        if (kind == kDownloadStreamingCopy)
        {
            // The name is joined to both the persistent and the streaming assets folder, so it
            // must not carry a path of its own.
            if (!IsPlainFileName(name))
            {
                Note("video copy: refused name " + name);
                return false;
            }
            local = persistent + "/" + name;
        }
        else
        {
            Note("video download: " + name);
            local = VideoDownloadPath(persistent, name);
            if (local.empty())
            {
                Note("video download: the address names no file: " + name);
                return false;
            }
        }
        localPath = Text(local);
        std::error_code ec;
        // An existing file is loaded as it is, without a look at its content or age. Only
        // kDownloadAlways goes on to replace it.
        if (kind != kDownloadAlways && fs::exists(local, ec))
        {
            LoadLocal();
            return false;
        }
        if (kind == kDownloadStreamingCopy)
        {
            // The app's own file, read within the bound and written whole.
            Note("video copy: " + name);
            const std::string from = Utf8(EngineCall::Application_get_streamingAssetsPath()) + "/" + name;
            std::string bytes, why;
            // The write is tried only after the read succeeded, and why holds the reason of
            // whichever step failed. The copy finishes within this one step, so this kind never
            // waits for a later frame.
            if (ReadRegularFile(from, kMaxVideoBytes, BoundText(kMaxVideoBytes).c_str(), bytes, why) &&
                ReplaceRegularFile(local, bytes.data(), bytes.size(), why))
            {
                Note("video copy to " + local);
                LoadLocal();
            }
            else
                Note("video copy: " + from + ": " + why);
            return false;
        }
        // Streamed to a temporary file beside the movie's, within the bound, and put in place whole.
        fs::create_directories(fs::path(local).parent_path(), ec);
        std::string temporary = TemporaryName(fs::path(local).parent_path().string(), fs::path(local).filename().string());
        // mkstemp rewrites the end of the template in place, which is why it gets the string's
        // writable buffer; temporary holds the real name only after the call. Lying in the movie's
        // own folder, the file can be renamed onto it without crossing file systems, which rename
        // can't do.
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0)
        {
            Note("video download: cannot write " + local + ": " + std::strerror(errno));
            return false;
        }
        ::close(fd);
        // The handler is given the name, not the descriptor, so the descriptor mkstemp opened is
        // closed before this.
        temporaryPath = Text(temporary);
        handler = static_cast<FileDownloadHandler*>(ScriptRuntime::NewObject(ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "FileDownloadHandler")));
        handler->ConstructAt(temporaryPath);
        // The limit is set before SendGet, so that it holds from the first bytes of the answer.
        handler->limit = kMaxVideoBytes;
        request = SendGet(Text(name), handler, &operation);
        state = 1;
    }
    if (!HasEnded(operation))
    {
        current = nullptr;
        return true;
    }
    state = -1;
    // The handler is closed before PutInPlace reads its writeError and renames the file it was
    // writing to.
    handler->Close();
    if (PutInPlace(Utf8(localPath))) LoadLocal();
    request->Dispose();
    // The routine object can outlive its last step, so it lets go of the finished request and its
    // handler.
    request = nullptr;
    handler = nullptr;
    VororEngine::Resources::UnloadUnusedAssets();
    return false;
}

// Only fills in a routine; no file or network work happens until its first MoveNext. The caller
// has to run the returned object.
ScriptRuntime::Object* StartDownload(String* source, VideoPlayerPlugin* player, int32_t kind)
{
    auto* routine = static_cast<VideoDownloadRoutine*>(ScriptRuntime::NewObject(s_Download));
    routine->source = source;
    routine->player = player;
    routine->kind = kind;
    return routine;
}
} // namespace

// Maps an address to a file in the download folder, or to an empty string when it names none. The
// query stays in the name: "media/clip.mp4?v=2" ends in "clip.mp4?v=2", so two queries give two
// cached files. The cut is at the last slash, even one inside the query, so the result can't name
// a deeper folder.
std::string VideoDownloadPath(std::string_view persistentDataPath, std::string_view url)
{
    const size_t slash = url.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? url : url.substr(slash + 1);
    // The segment up to a query names the file: "", "." and ".." name none
    // (they would write the folder or its parent).
    const std::string_view file = segment.substr(0, segment.find('?'));
    // A zero byte is refused because the C file calls would end the path there and reach another
    // file than the one named.
    if (file.empty() || file == "." || file == ".." || segment.find('\0') != std::string_view::npos) return std::string();
    return std::string(persistentDataPath) + "/" + kVideoDownloadFolder + "/" + std::string(segment);
}

// Derives one axis from another so that the picture keeps v, its height divided by its width. With
// x = 16 and v = 0.5625, mode 0 gives y = 9 and mode 6 half of that, 4.5; with y = 9, mode 2 gives
// x = 16. The axis read is never the one written, so applying the same mode and v again changes
// nothing. v must not be zero, as modes 2 and 3 divide by it; an unlisted mode leaves the scale
// alone.
Vector3 VideoScaleForMode(Vector3 scale, int32_t mode, float v)
{
    switch (mode)
    {
    case 0: scale.y = scale.x * v; break;
    case 1: scale.z = scale.x * v; break;
    case 2: scale.x = scale.y / v; break;
    case 3: scale.z = scale.y / v; break;
    case 4: scale.x = scale.z * v; break;
    case 5: scale.y = scale.z * v; break;
    case 6: scale.y = scale.x * v / 2.0f; break;
    default: break;
    }
    return scale;
}

// Both arguments are a height divided by a width: s for the screen, v for the video.
Vector3 VideoFullScreenScale(float s, float v)
{
    Vector3 scale{kVideoFullScreenWidth / s, kVideoFullScreenWidth / s, 1.0f};
    // Filling the width would make a picture that is relatively taller than the screen overflow
    // it, so it is shrunk by s / v. With s = 0.5 and v = 0.75, x starts at 2 times
    // kVideoFullScreenWidth, k is 0.667, x becomes 1.333 times and y = x * v comes to exactly 1
    // times. With v = 0.25 no shrinking is needed: x stays at 2 times and y is 0.5 times.
    if ((v < 1.0f && s < 1.0f && v > s) || (v >= 1.0f && s > 1.0f && v >= s))
    {
        const float k = s / v;
        scale = Vector3{scale.x * k, scale.y * k, scale.z * k};
    }
    return VideoScaleForMode(scale, 0, v);
}

// ---- VideoPlayerPlugin ----

void VideoPlayerPlugin::Constructor()
{
    state = kVideoNotReady;
    volume = 1.0f;
    autoPlay = true;
    // -1 stands for no native player; Open creates one when it finds this value.
    slot = -1;
}

void VideoPlayerPlugin::Awake()
{
    slot = VideoPlayerCreate();
    created = true;
}

void VideoPlayerPlugin::Start()
{
    PrepareTargets();
}

// Doesn't open anything itself: clearing openDone makes the next Update open the new path.
// Clearing sizeKnown and firstFrameDone makes the size, the fitting and the first-frame callback
// start over for the new movie.
void VideoPlayerPlugin::Load(String* newPath)
{
    if (state != kVideoNotReady)
    {
        sizeKnown = false;
        NativeUnloadAndFree();
        state = kVideoNotReady;
    }
    firstFrameDone = false;
    openDone = false;
    sizeKnown = false;
    path = newPath;
    if (created) state = kVideoNotReady;
}

void VideoPlayerPlugin::NativeUnloadAndFree()
{
    VideoPlayerUnload(slot);
    VideoPlayerFree(slot);
}

void VideoPlayerPlugin::Play()
{
    if (restartOnPlay)
    {
        // After Stop, PlayFrom turns kVideoStopped into kVideoPlaying, so the test that follows
        // doesn't start the movie a second time.
        PlayFrom(0);
        restartOnPlay = false;
    }
    // From ready or ended, PlayFrom leaves state as it is; Update moves it to playing once
    // QueryState reports that.
    if (state == kVideoReady || state == kVideoEnd || state == kVideoStopped)
        PlayFrom(0);
    else if (state == kVideoPaused)
    {
        VideoPlayerResume(slot);
        state = kVideoPlaying;
    }
}

void VideoPlayerPlugin::Pause()
{
    if (state == kVideoPlaying) VideoPlayerPause(slot);
    state = kVideoPaused;
}

void VideoPlayerPlugin::Stop()
{
    if (state == kVideoPlaying)
    {
        state = kVideoPaused;
        VideoPlayerPause(slot);
    }
    // The native player is only paused and keeps its place. This flag makes the next Play seek
    // back to the start.
    restartOnPlay = true;
    state = kVideoStopped;
    positionMs = 0;
}

void VideoPlayerPlugin::Unload()
{
    sizeKnown = false;
    NativeUnloadAndFree();
    state = kVideoNotReady;
}

void VideoPlayerPlugin::SetVolume(float v)
{
    if (!IsLoaded()) return;
    // Kept as well as sent, because Update applies the stored volume again whenever a movie
    // becomes ready.
    volume = v;
    VideoPlayerSetVolume(slot, v);
}

void VideoPlayerPlugin::SeekTo(int32_t ms)
{
    // Callers count in milliseconds, the native player in seconds: 1500 becomes 1.5.
    if (IsLoaded()) VideoPlayerSeekTo(slot, float(ms) / 1000.0f);
}

void VideoPlayerPlugin::SetSpeed(float speed)
{
    if (IsLoaded()) VideoPlayerSetSpeed(slot, speed);
}

int32_t VideoPlayerPlugin::GetPosition()
{
    // Update refreshes positionMs only while playing or paused, so in states such as ready or
    // stopped the answer is 0 rather than an old value.
    return state == kVideoEnd || state == kVideoPlaying || state == kVideoPaused ? positionMs : 0;
}

int32_t VideoPlayerPlugin::GetDuration()
{
    // Seconds become whole milliseconds, with the rest cut off: 12.5 gives 12500. The 0 for a
    // movie that isn't loaded is what the two seek fraction methods test for.
    return IsLoaded() ? int32_t(VideoPlayerDuration(slot) * 1000.0f) : 0;
}

float VideoPlayerPlugin::GetSeekFraction()
{
    const int32_t duration = GetDuration();
    // Avoids a division by zero while no duration is known. Otherwise 3000 ms of 12000 ms gives
    // 0.25.
    if (duration == 0) return 0.0f;
    return float(GetPosition()) / float(duration);
}

void VideoPlayerPlugin::SetSeekFraction(float fraction)
{
    const int32_t duration = GetDuration();
    // The reverse of GetSeekFraction: 0.25 of 12000 ms seeks to 3000 ms.
    if (duration != 0) SeekTo(int32_t(float(duration) * fraction));
}

int32_t VideoPlayerPlugin::GetBufferingPercent()
{
    // A range test, so it depends on the numeric order of the state constants from kVideoReady to
    // kVideoPaused.
    return state >= kVideoReady && state <= kVideoPaused ? -1 : 0;
}

int32_t VideoPlayerPlugin::GetVideoWidth()
{
    // Asks the native player directly, so the answer can differ from videoWidth, which Update
    // refreshes only while playing or paused.
    int32_t w = 0, h = 0;
    VideoPlayerVideoSize(slot, &w, &h);
    return w;
}

int32_t VideoPlayerPlugin::GetVideoHeight()
{
    int32_t w = 0, h = 0;
    VideoPlayerVideoSize(slot, &w, &h);
    return h;
}

void VideoPlayerPlugin::DeleteDownloads()
{
    // Covers only the folder VideoDownloadPath writes to. Movies made by CopyStreamingVideo lie
    // directly in the persistent data folder and stay. The error codes passed below keep a failed
    // removal from throwing.
    const fs::path folder = fs::path(Utf8(EngineCall::Application_get_persistentDataPath())) / kVideoDownloadFolder;
    std::error_code ec;
    if (fs::exists(folder, ec)) fs::remove_all(folder, ec);
}

// If the native player is already running, this is only a seek; otherwise it seeks and starts it.
void VideoPlayerPlugin::PlayFrom(int32_t ms)
{
    const float t = float(ms) / 1000.0f;
    if (VideoPlayerIsPlaying(slot))
        VideoPlayerSeekTo(slot, t);
    else
    {
        // A movie that has just become ready is started without a seek. From other states the
        // native player may stand elsewhere, for example at the end when looping, so the seek
        // comes first.
        if (state != kVideoReady) VideoPlayerSeekTo(slot, t);
        VideoPlayerPlay(slot);
    }
    // QueryState keeps returning kVideoStopped while state holds it, so without this line Update
    // would never see that the movie plays again.
    if (state == kVideoStopped) state = kVideoPlaying;
}

// Derives the state from the native player without storing it; Update compares the result with
// state to find a change. The end and an error are tested first and so override a pause or a stop.
int32_t VideoPlayerPlugin::QueryState()
{
    if (VideoPlayerFinished(slot)) return kVideoEnd;
    if (VideoPlayerError(slot)) return kVideoError;
    // A pause or stop was asked for on this side and is held until a method changes it. Otherwise
    // a paused movie could be reported as ready, and Update would start it again under autoPlay.
    if (state == kVideoPaused || state == kVideoStopped) return state;
    if (VideoPlayerIsPlaying(slot)) return kVideoPlaying;
    if (VideoPlayerReadyToPlay(slot)) return kVideoReady;
    return state;
}

void VideoPlayerPlugin::Open(String* openPath)
{
    if (slot == -1) slot = VideoPlayerCreate();
    // The old wrapper belongs to the previous movie's size and native texture. Clearing it makes
    // GetFrameTexture build a new one for the movie opened here.
    if (externalTexture)
    {
        VororEngine::Object::Destroy(externalTexture, 0.0f);
        externalTexture = nullptr;
    }
    const std::string text = Utf8(openPath);
    if (VideoPlayerCanPlayToTexture(text.c_str())) VideoPlayerLoad(slot, text.c_str());
}

void VideoPlayerPlugin::ReportError(int32_t code, int32_t extra)
{
    const char* codeText = ErrorCodeText(code);
    const char* extraText = ErrorExtraText(extra);
    // Codes 100 and -110 give "video error: server died / timed out". Update passes 0 and 0, which
    // have no text, and so gives "video error: unknown error 0 / unknown error 0".
    const std::string line = std::string("video error: ") +
                             (codeText ? codeText : "unknown error " + std::to_string(code)) + " / " +
                             (extraText ? extraText : "unknown error " + std::to_string(extra));
    VororEngine::DebugApi::LogWarning(Text(line));
    if (onError) ScriptRuntime::CallDelegate<void>(onError, code, extra);
}

void VideoPlayerPlugin::Update()
{
    if (ScriptRuntime::GetStringLength(path) == 0) return;
    // One opening per Load: openDone stays set until Load clears it.
    if (!openDone)
    {
        Open(Text(Trimmed(path)));
        VideoPlayerSetLoop(slot, loop ? 1 : 0);
        openDone = true;
    }
    // This tests the state left by the previous frame. A movie found ready in one Update and
    // started by autoPlay is seen as playing at the end of a later one, and its size and texture
    // are handled from the frame after that.
    if (state == kVideoPlaying || state == kVideoPaused)
    {
        int32_t w = 0, h = 0;
        VideoPlayerVideoSize(slot, &w, &h);
        if (sizeKnown)
        {
            if (w != videoWidth || h != videoHeight)
            {
                videoWidth = w;
                videoHeight = h;
                OnSizeChanged(w, h);
            }
        }
        else
        {
            // The frame texture is created with the video's size, so the frame ends here until the
            // native player gives a real one.
            if (w < 1 || h < 1) return;
            // Stored before FitTargets, which works out the picture's shape from these two fields.
            videoWidth = w;
            videoHeight = h;
            FitTargets();
            RetireCurrentTexture();
            sizeKnown = true;
            // Called for the first size after a load. A later change goes through OnSizeChanged,
            // which doesn't call it.
            if (onResize) ScriptRuntime::CallDelegate<void>(onResize);
        }
        // Comes after the size handling, because a new frame texture takes its size from
        // videoWidth and videoHeight.
        UpdateFrameTexture();
        positionMs = int32_t(VideoPlayerCurrentTime(slot) * 1000.0f);
    }
    const int32_t implied = QueryState();
    if (implied != state)
    {
        // Stored before the callbacks run, so that a callback which calls Play or Pause acts on
        // the new state. As only a change gets here, each callback runs once per change and not
        // once per frame.
        state = implied;
        if (implied == kVideoError)
            ReportError(0, 0);
        else if (implied == kVideoEnd)
        {
            if (onEnd) ScriptRuntime::CallDelegate<void>(onEnd);
            // The state is kVideoEnd here unless onEnd changed it, so PlayFrom seeks back to the
            // start before it plays.
            if (loop) PlayFrom(0);
        }
        else if (implied == kVideoReady)
        {
            if (onReady) ScriptRuntime::CallDelegate<void>(onReady);
            if (autoPlay) PlayFrom(0);
            // The volume is sent on each change to ready, so a movie loaded later gets the stored
            // one too.
            if (IsLoaded()) VideoPlayerSetVolume(slot, volume);
        }
    }
    // The native video calls can change graphics state behind the engine's back, so the engine is
    // told to drop what it has cached.
    VororEngine::GL::InvalidateState();
}

void VideoPlayerPlugin::OnApplicationPause(bool paused)
{
    Note(std::string("video player: application ") + (paused ? "paused" : "resumed"));
    if (paused)
    {
        // The two flags remember whether the movie was playing or paused, since state is
        // overwritten with kVideoStopped below. The position is saved for the same reason:
        // positionMs is set to 0.
        if (state == kVideoPlaying)
        {
            wasPlayingInBackground = true;
            resumePositionMs = positionMs;
            state = kVideoPaused;
            VideoPlayerPause(slot);
        }
        else if (state == kVideoPaused)
        {
            wasPausedInBackground = true;
            resumePositionMs = positionMs;
        }
        restartOnPlay = true;
        state = kVideoStopped;
        positionMs = 0;
        return;
    }
    if (wasPlayingInBackground)
    {
        wasPlayingInBackground = false;
        // Cleared so that a later Play doesn't jump back to the start. With 4200 ms saved,
        // PlayFrom seeks to 4.2 s and, as state is kVideoStopped, sets it to playing.
        restartOnPlay = false;
        PlayFrom(resumePositionMs);
    }
    else if (wasPausedInBackground)
    {
        state = kVideoPaused;
        VideoPlayerPause(slot);
        wasPausedInBackground = false;
    }
}

void VideoPlayerPlugin::OnDisable()
{
    // A playing movie is left as paused, which is the state OnEnable looks for to resume it.
    if (state == kVideoPlaying)
    {
        state = kVideoPaused;
        VideoPlayerPause(slot);
    }
}

void VideoPlayerPlugin::OnEnable()
{
    // Resumes a paused movie whether OnDisable or a caller paused it. When no movie has been
    // loaded yet, state is kVideoNotReady and nothing happens.
    if (state == kVideoPaused) Play();
}

void VideoPlayerPlugin::OnDestroy()
{
    NativeUnloadAndFree();
    DestroyTexture(retiredTexture);
    DestroyTexture(currentTexture);
    ReleaseNative();
}

void VideoPlayerPlugin::ReleaseNative()
{
    VideoPlayerFree(slot);
    if (externalTexture) VororEngine::Object::Destroy(externalTexture, 0.0f);
    externalTexture = nullptr;
    // Back to the value for no native player, which makes a later Open create a new one.
    slot = -1;
}

// Sets the shown texture aside instead of destroying it at once; the next UpdateFrameTexture
// destroys it. There is room for one, so an earlier retired texture goes first.
void VideoPlayerPlugin::RetireCurrentTexture()
{
    DestroyTexture(retiredTexture);
    retiredTexture = currentTexture;
    currentTexture = nullptr;
}

// ---- the frame texture and the fitting ----

void VideoPlayerPlugin::PrepareTargets()
{
    // Runs from Start only. A second run would turn the mesh coordinates back again.
    if (!textureTargets) return;
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(textureTargets); ++i)
    {
        GameObject* go = ScriptRuntime::ArrayAt<GameObject*>(textureTargets, i);
        if (!Alive(go)) continue;
        // The plug-in's pictures are upside down for the engine: turned once here.
        if (auto* filter = ComponentOf<VororEngine::MeshFilter>(go, s_MeshFilter))
        {
            VororEngine::Mesh* mesh = filter->get_mesh();
            ScriptRuntime::Array* uv = mesh ? mesh->get_uv() : nullptr;
            if (uv)
            {
                for (int32_t k = 0; k < ScriptRuntime::GetArrayLength(uv); ++k)
                {
                    VororEngine::Vector2& p = ScriptRuntime::ArrayAt<VororEngine::Vector2>(uv, k);
                    // Mirrors the vertical coordinate: 0.25 becomes 0.75. The change is made in
                    // the array, which set_uv then hands back to the mesh.
                    p.y = 1.0f - p.y;
                }
                mesh->set_uv(uv);
            }
        }
        // A raw image is turned through its region instead: it starts at 1 with height -1, so it
        // is read from 1 down to 0.
        if (auto* image = ComponentOf<VororEngine::UI::RawImage>(go, s_RawImage))
            image->set_uvRegion(VororEngine::Rect{0.0f, 1.0f, 1.0f, -1.0f});
    }
}

VororEngine::Texture2D* VideoPlayerPlugin::GetFrameTexture()
{
    const intptr_t handle = VideoPlayerReadyToPlay(slot) ? VideoPlayerCurFrameTexture(slot) : 0;
    // Without a new native frame the last texture stays in use, if there is one; null means that
    // there is nothing to show yet.
    if (handle == 0) return Alive(externalTexture) ? externalTexture : nullptr;
    if (!Alive(externalTexture))
    {
        externalTexture = VororEngine::Texture2D::CreateExternalTexture(videoWidth, videoHeight, kVideoTextureFormat, false,
                                                                       false, reinterpret_cast<void*>(handle));
        externalTexture->set_filterMode(kVideoFilterBilinear);
        externalTexture->set_wrapMode(kVideoWrapClamp);
    }
    // Later frames only point the same texture object at the current native handle, so it need not
    // be created anew for each frame.
    externalTexture->UpdateExternalTexture(reinterpret_cast<void*>(handle));
    return externalTexture;
}

void VideoPlayerPlugin::UpdateFrameTexture()
{
    DestroyTexture(retiredTexture);
    if (state != kVideoPlaying && state != kVideoPaused) return;
    if (!GetFrameTexture()) return;
    if (textureTargets)
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(textureTargets); ++i)
        {
            GameObject* go = ScriptRuntime::ArrayAt<GameObject*>(textureTargets, i);
            if (!Alive(go)) continue;
            // A target may have a renderer, a raw image, both or neither; each one found gets the
            // texture.
            if (auto* renderer = ComponentOf<VororEngine::Renderer>(go, s_Renderer))
                if (VororEngine::Material* material = renderer->get_material()) material->set_mainTexture(externalTexture);
            if (auto* image = ComponentOf<VororEngine::UI::RawImage>(go, s_RawImage)) image->set_texture(externalTexture);
        }
    currentTexture = externalTexture;
    if (!firstFrameDone)
    {
        firstFrameDone = true;
        // The callback is taken out of its field before the call, so it runs once, and a new one
        // that it sets for the next movie isn't wiped out afterwards.
        ScriptRuntime::DelegateObject* first = onFirstFrame;
        onFirstFrame = nullptr;
        if (first) ScriptRuntime::CallDelegate<void>(first);
    }
}

void VideoPlayerPlugin::OnSizeChanged(int32_t width, int32_t height)
{
    Note("video size " + std::to_string(width) + " x " + std::to_string(height));
    // A size with a zero side is noted, but the current texture is kept.
    if (width == 0 || height == 0) return;
    // The retired texture is the external one: the next frame makes a new one of the new size.
    if (currentTexture) RetireCurrentTexture();
}

void VideoPlayerPlugin::FitTargets()
{
    // Does nothing unless a movie is playing with a known size. The size test also keeps v above
    // zero, which the scale modes that divide by it need.
    if (state != kVideoPlaying || videoWidth < 1 || videoHeight < 1 || !scaleTargets) return;
    const float s = float(EngineCall::Screen_get_height()) / float(EngineCall::Screen_get_width());
    const float v = float(videoHeight) / float(videoWidth);
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(scaleTargets); ++i)
    {
        GameObject* go = ScriptRuntime::ArrayAt<GameObject*>(scaleTargets, i);
        if (!Alive(go)) continue;
        auto* transform = static_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(go));
        if (fullScreenFit)
        {
            // Full screen fitting works by mode 0, and the field keeps that value if fullScreenFit
            // is switched off later.
            scaleMode = 0;
            transform->set_localScale(VideoFullScreenScale(s, v));
        }
        else
            transform->set_localScale(VideoScaleForMode(transform->get_localScale(), scaleMode, v));
    }
}

ScriptRuntime::Object* VideoPlayerPlugin::DownloadVideo(String* url, VideoPlayerPlugin* player)
{
    return StartDownload(url, player, kDownloadAlways);
}

ScriptRuntime::Object* VideoPlayerPlugin::DownloadVideoCached(String* url, VideoPlayerPlugin* player)
{
    return StartDownload(url, player, kDownloadCached);
}

ScriptRuntime::Object* VideoPlayerPlugin::CopyStreamingVideo(String* name, VideoPlayerPlugin* player)
{
    return StartDownload(name, player, kDownloadStreamingCopy);
}

// ---- ScreenSizeWatcher ----

void ScreenSizeWatcher::Resize()
{
    // Both sizes are stored before the target is checked, so a missing target throws once per size
    // change and not on every frame.
    lastWidth = EngineCall::Screen_get_width();
    lastHeight = EngineCall::Screen_get_height();
    if (!Alive(target)) ScriptRuntime::ThrowNullReference();
    const float s = float(lastHeight) / float(lastWidth);
    // A first scale from the screen's shape alone: with s = 0.5, x and y are both 2 times
    // kVideoFullScreenWidth. If the target's own player is playing, FitTargets then fits its scale
    // targets to the movie.
    static_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(target))->set_localScale(Vector3{kVideoFullScreenWidth / s, kVideoFullScreenWidth / s, 1.0f});
    if (auto* player = ComponentOf<VideoPlayerPlugin>(target, s_Plugin)) player->FitTargets();
}

void ScreenSizeWatcher::Update()
{
    if (EngineCall::Screen_get_width() != lastWidth) Resize();
    // Resize has stored both sizes by now, so a rotation that changes width and height together
    // resizes once.
    if (EngineCall::Screen_get_height() != lastHeight) Resize();
}

void DefineVideoPlayerPlugin(ScriptRuntime::ModuleBuilder& m)
{
    using V = VideoPlayerPlugin;
    constexpr const char* kGameObjects = "VororEngine.GameObject[]";
    constexpr const char* kAction = "System.Action";
    // The runtime's notation for a delegate with two type arguments, matching the code and extra
    // that ReportError passes.
    constexpr const char* kErrorAction = "System.Action`2[System.Int32,System.Int32]";
    // Kept because the download routine below is registered as nested in this class.
    ScriptRuntime::Class* plugin =
        m.DefineClass<V>(kAppNamespace, "VideoPlayerPlugin")
            .Parent<VororEngine::ScriptBehaviour>()
            .Field("path", &V::path)
            .Field("textureTargets", &V::textureTargets, kGameObjects)
            .Field("currentTexture", &V::currentTexture, "VororEngine.Texture", ScriptRuntime::kFieldPrivate)
            .Field("retiredTexture", &V::retiredTexture, "VororEngine.Texture", ScriptRuntime::kFieldPrivate)
            .Field("state", &V::state, ScriptRuntime::kFieldPrivate)
            .Field("positionMs", &V::positionMs, ScriptRuntime::kFieldPrivate)
            .Field("volume", &V::volume)
            .Field("videoWidth", &V::videoWidth, ScriptRuntime::kFieldPrivate)
            .Field("videoHeight", &V::videoHeight, ScriptRuntime::kFieldPrivate)
            .Field("fullScreenFit", &V::fullScreenFit)
            .Field("onResize", &V::onResize, kAction, ScriptRuntime::kFieldNotSerialized)
            .Field("onReady", &V::onReady, kAction, ScriptRuntime::kFieldNotSerialized)
            .Field("onEnd", &V::onEnd, kAction, ScriptRuntime::kFieldNotSerialized)
            .Field("onError", &V::onError, kErrorAction, ScriptRuntime::kFieldNotSerialized)
            .Field("onFirstFrame", &V::onFirstFrame, kAction, ScriptRuntime::kFieldNotSerialized)
            .Field("resumePositionMs", &V::resumePositionMs, ScriptRuntime::kFieldPrivate)
            .Field("firstFrameDone", &V::firstFrameDone, ScriptRuntime::kFieldPrivate)
            .Field("openDone", &V::openDone, ScriptRuntime::kFieldPrivate)
            .Field("scaleMode", &V::scaleMode)
            .Field("scaleTargets", &V::scaleTargets, kGameObjects)
            .Field("loop", &V::loop)
            .Field("autoPlay", &V::autoPlay)
            .Field("restartOnPlay", &V::restartOnPlay, ScriptRuntime::kFieldPrivate)
            .Field("created", &V::created, ScriptRuntime::kFieldPrivate)
            .Field("sizeKnown", &V::sizeKnown, ScriptRuntime::kFieldPrivate)
            .Field("wasPausedInBackground", &V::wasPausedInBackground, ScriptRuntime::kFieldPrivate)
            .Field("wasPlayingInBackground", &V::wasPlayingInBackground, ScriptRuntime::kFieldPrivate)
            .Field("slot", &V::slot, ScriptRuntime::kFieldPrivate)
            .Field("externalTexture", &V::externalTexture, "VororEngine.Texture2D", ScriptRuntime::kFieldPrivate)
            .Method<&V::Constructor>(".ctor")
            .Method<&V::Awake>("Awake")
            .Method<&V::Start>("Start")
            .Method<&V::Update>("Update")
            .Method<&V::OnEnable>("OnEnable")
            .Method<&V::OnDisable>("OnDisable")
            .Method<&V::OnDestroy>("OnDestroy")
            .Method<&V::OnApplicationPause>("OnApplicationPause", {"paused"})
            .Method<&V::Load>("Load", {"path"})
            .Method<&V::Play>("Play")
            .Method<&V::Pause>("Pause")
            .Method<&V::Stop>("Stop")
            .Method<&V::Unload>("Unload")
            .Method<&V::SetVolume>("SetVolume", {"volume"})
            .Method<&V::SeekTo>("SeekTo", {"ms"})
            .Method<&V::SetSpeed>("SetSpeed", {"speed"})
            .Method<&V::GetState>("GetState")
            .Method<&V::GetTexture>("GetTexture")
            .Method<&V::GetPosition>("GetPosition")
            .Method<&V::GetDuration>("GetDuration")
            .Method<&V::GetSeekFraction>("GetSeekFraction")
            .Method<&V::SetSeekFraction>("SetSeekFraction", {"fraction"})
            .Method<&V::GetBufferingPercent>("GetBufferingPercent")
            .Method<&V::GetVideoWidth>("GetVideoWidth")
            .Method<&V::GetVideoHeight>("GetVideoHeight")
            .Method<&V::DeleteDownloads>("DeleteDownloads")
            .Method<&V::FitTargets>("FitTargets")
            .Method<&V::DownloadVideo>("DownloadVideo", {"url", "player"})
            .Method<&V::DownloadVideoCached>("DownloadVideoCached", {"url", "player"})
            .Method<&V::CopyStreamingVideo>("CopyStreamingVideo", {"name", "player"})
            .Get();
    using D = VideoDownloadRoutine;
    // StartDownload creates its routines from this class, so it must be stored before the first
    // download. MoveNext is registered as an override, so that a caller which knows only the
    // iterator base reaches it.
    s_Download = m.DefineClass<D>("", "VideoDownloadRoutine")
                     .NestedIn(plugin)
                     .Parent<ScriptRuntime::IteratorObject>()
                     .Field("source", &D::source)
                     .Field("localPath", &D::localPath)
                     .Field("player", &D::player, "VideoPlayerPlugin")
                     .Field("temporaryPath", &D::temporaryPath)
                     .Field("handler", &D::handler, "FileDownloadHandler")
                     .Field("request", &D::request, "VororEngine.Networking.VororWebRequest")
                     .Field("operation", &D::operation, "VororEngine.AsyncOperation")
                     .Field("kind", &D::kind)
                     .Method<&D::MoveNext>("MoveNext")
                     .Override()
                     .Get();
    using W = ScreenSizeWatcher;
    m.DefineClass<W>(kAppNamespace, "ScreenSizeWatcher")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("target", &W::target)
        .Field("lastWidth", &W::lastWidth, ScriptRuntime::kFieldPrivate)
        .Field("lastHeight", &W::lastHeight, ScriptRuntime::kFieldPrivate)
        .Method<&W::Start>("Start")
        .Method<&W::Update>("Update")
        .Method<&W::Resize>("Resize");
}
} // namespace Kavrim
