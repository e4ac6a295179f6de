/*
 * Runs promotions in rounds. Initialize builds a hidden runner, a downloader and a store, then
 * RequestManifest starts a round: the manifest is fetched and parsed, SyncImages makes the folder
 * match it, and when the downloader is idle TryShowBanner hands the items to the registered
 * banner. Views then ask for sprites, which GetSprite loads from disk into a counted cache, or
 * requests and returns null for the moment. The state sits in the PromoService statics; s_Busy
 * marks a running round. Listener and views are reached by method name, so their classes stay
 * unknown here.
 */
#include "scripts/app/menus/PromoService.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "EngineCallWrappers.h"
#include "scripts/app/platform/AppFileLimits.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/FileDownloader.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/FrameworkListener.h"
#include "scripts/app/menus/PromoManifest.h"
#include "scripts/app/menus/PromoViews.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
namespace fs = std::filesystem;
using ScriptRuntime::Object;
using ScriptRuntime::String;

constexpr const char* kRunnerName = "PromoRunner";
constexpr const char* kPromoAddressRefusedText =
    "promo: the manifest address is neither https nor http to 127.0.0.1, ::1 or localhost; no promotions";
constexpr int32_t kRunnerHideFlags = 61;
// The load sets the real size and format; the placeholder only has to be one the player makes.
constexpr int32_t kPlaceholderFormat = 4;

// PNG or JPEG by their signatures: anything else is not handed to the decoder.
bool LooksLikePicture(const std::string& bytes)
{
    // The array also holds the literal's closing zero, so the comparison below is limited to the 8
    // signature bytes.
    static const char kPng[] = "\x89PNG\r\n\x1a\n";
    // The casts matter where char is signed: a raw 0xFF byte would read as -1 and never equal 255.
    // The size tests come first, so bytes[0] and bytes[1] exist when they are read.
    return (bytes.size() > 8 && bytes.compare(0, 8, kPng, 8) == 0) || (bytes.size() > 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8);
}

ScriptRuntime::Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }

// What the service fetched, kept and removed: a developer's line, with --verbose.
void Note(const std::string& line)
{
    // Detail lines and the Refused lines below both depend on debugLog; with it off neither is
    // written.
    if (PromoService::s_Config && PromoService::s_Config->debugLog) VororEngine::DebugApi::LogDetail(Text(line));
}
// What it refused or could not have (a manifest, a picture): a person's line.
void Refused(const std::string& line) { PromoService::Log(Text(line)); }

// The listener's hook by name; false (nothing called) when its class has none.
template <class R, class... A> bool Hook(R& result, const char* name, A... args)
{
    // No configuration counts the same as no listener, so hooks may be called before Initialize.
    Object* listener = PromoService::s_Config ? PromoService::s_Config->listener : nullptr;
    if (!listener) return false;
    // The lookup uses the name and the number of arguments, not their types. The C++ types in A
    // and R must therefore match the script method's signature, since CallDirect calls it with
    // exactly those.
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(listener), name, int(sizeof...(A)));
    if (!m) return false;
    if constexpr (std::is_void_v<R>)
        ScriptRuntime::CallDirect<void, A...>(m, listener, args...);
    else
        result = ScriptRuntime::CallDirect<R, A...>(m, listener, args...);
    return true;
}
template <class... A> void Tell(const char* name, A... args)
{
    // Same lookup as Hook, for notifications where it makes no difference to the caller whether
    // anyone listened.
    Object* listener = PromoService::s_Config ? PromoService::s_Config->listener : nullptr;
    if (!listener) return;
    if (const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(listener), name, int(sizeof...(A))))
        ScriptRuntime::CallDirect<void, A...>(m, listener, args...);
}

// A view's member by name, when its class has it.
template <class R, class... A> R ViewCall(Object* view, const char* name, R fallback, A... args)
{
    // An unregistered view takes this path too, so ViewShowing answers false for it and callers
    // need no null check of their own.
    if (!Alive(view)) return fallback;
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(view), name, int(sizeof...(A)));
    return m ? ScriptRuntime::CallDirect<R, A...>(m, view, args...) : fallback;
}
template <class... A> void ViewTell(Object* view, const char* name, A... args)
{
    if (!Alive(view)) return;
    if (const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(view), name, int(sizeof...(A))))
        ScriptRuntime::CallDirect<void, A...>(m, view, args...);
}

// A view shows by its own account (the banner's root, the carousel's page
// view), not by the object its component sits on.
bool ViewShowing(Object* view) { return ViewCall<bool>(view, "IsShowing", false); }

// Wraps a PromoCallbacks method as a delegate taking one bool. The bool does not say which
// download ended, so each picture gets its own target object carrying its file name; the
// manifest's target leaves the name null.
ScriptRuntime::DelegateObject* Completion(const char* method, String* fileName = nullptr)
{
    auto* target = static_cast<PromoCallbacks*>(ScriptRuntime::NewObject(AppClassNamed("PromoCallbacks")));
    target->fileName = fileName;
    return BoundCallback("System.Action`1[System.Boolean]", target, method, 1);
}

// Pictures that failed to arrive or to decode since the manifest was last
// asked for: a view asking for one again gets none and starts no download,
// else a server that keeps failing would be asked again at every answer.
bool Unusable(String* fileName) { return fileName && PromoService::s_Unusable && ScriptRuntime::HashedContains(PromoService::s_Unusable, &fileName); }
// The set is made at the first failure and emptied by RequestManifest, so until then a null set
// means that nothing has failed.
void MarkUnusable(String* fileName)
{
    if (!fileName) return;
    if (!PromoService::s_Unusable) PromoService::s_Unusable = ScriptRuntime::NewHashSet(Corlib("String"));
    ScriptRuntime::HashSetAdd(PromoService::s_Unusable, &fileName);
}

// Null for a missing manifest, a manifest without items or an index out of range, so a click's
// index can be passed in unchecked.
Object* ItemAt(int32_t index)
{
    PromoManifest* manifest = PromoService::s_Manifest;
    if (!manifest || !manifest->items || index < 0 || index >= int32_t(ScriptRuntime::GetArrayLength(manifest->items))) return nullptr;
    return ScriptRuntime::ArrayGetRef(manifest->items, index);
}
} // namespace

// ---- the sprite cache --------------------------------------------------------------------------

void SpriteCache::Construct(int32_t size)
{
    // The two dictionaries mirror each other: entries leads from file name to sprite and count,
    // names leads from sprite back to file name so that Release can work from the sprite alone.
    // Add and Remove must keep both in step.
    capacity = size;
    entries = ScriptRuntime::NewDictionary(Corlib("String"), AppClassNamed("SpriteCacheEntry"));
    names = ScriptRuntime::NewDictionary(Corlib("Object"), Corlib("String"));
}

bool SpriteCache::Contains(String* fileName) { return fileName && ScriptRuntime::DictionaryFind(entries, &fileName); }
// With a capacity of 3, two entries leave room and three do not. Entries with a count of zero
// still take up space until they are removed.
bool SpriteCache::HasRoom() { return ScriptRuntime::HashedCount(entries) < capacity; }

// Collects the names nobody holds into a separate list, so the caller can remove one without
// changing the dictionary during the walk. The walk starts at -1 and ends when the next slot is
// negative.
ScriptRuntime::ListObject* SpriteCache::UnusedKeys()
{
    ScriptRuntime::ListObject* out = ScriptRuntime::NewList(Corlib("String"));
    for (int32_t slot = ScriptRuntime::HashedNextSlot(entries, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(entries, slot))
    {
        auto* entry = static_cast<SpriteCacheEntry*>(ScriptRuntime::ArrayGetRef(entries->values, slot));
        if (entry && entry->refCount == 0)
        {
            Object* key = ScriptRuntime::ArrayGetRef(entries->keys, slot);
            ScriptRuntime::ListAdd(out, &key);
        }
    }
    return out;
}

// Takes the picture out of both dictionaries; false for a null or unknown name. The count is not
// looked at, so the caller must pick a name from UnusedKeys: a sprite removed while held could no
// longer be matched by Release.
bool SpriteCache::Remove(String* fileName)
{
    auto* found = static_cast<SpriteCacheEntry**>(fileName ? ScriptRuntime::DictionaryFind(entries, &fileName) : nullptr);
    if (!found) return false;
    // Read before the entry goes, because the sprite is the key needed to clear the reverse
    // dictionary.
    Object* sprite = (*found)->sprite;
    if (sprite) ScriptRuntime::HashedRemove(names, &sprite);
    return ScriptRuntime::HashedRemove(entries, &fileName);
}

// Does not check the capacity; GetSprite makes room beforehand. Adding is not holding: the entry
// relies on starting with a count of zero, and the Acquire that follows takes the first reference.
void SpriteCache::Add(String* fileName, Object* sprite)
{
    auto* entry = static_cast<SpriteCacheEntry*>(ScriptRuntime::NewObject(AppClassNamed("SpriteCacheEntry")));
    entry->sprite = sprite;
    ScriptRuntime::DictionarySet(entries, &fileName, &entry);
    if (sprite) ScriptRuntime::DictionarySet(names, &sprite, &fileName);
}

// Every non-null result is one reference, to be given back with one Release on the same cache. An
// uncached name gives null and counts nothing.
Object* SpriteCache::Acquire(String* fileName)
{
    auto* found = static_cast<SpriteCacheEntry**>(fileName ? ScriptRuntime::DictionaryFind(entries, &fileName) : nullptr);
    if (!found) return nullptr;
    ++(*found)->refCount;
    return (*found)->sprite;
}

// Goes from sprite to name to entry. A sprite this cache does not know is ignored, and the count
// stops at zero: two Acquires and three Releases go 0, 1, 2, 1, 0, 0. Reaching zero does not drop
// the picture; it only becomes a candidate for eviction.
void SpriteCache::Release(Object* sprite)
{
    if (!sprite) return;
    auto* name = static_cast<String**>(ScriptRuntime::DictionaryFind(names, &sprite));
    if (!name) return;
    auto* found = static_cast<SpriteCacheEntry**>(ScriptRuntime::DictionaryFind(entries, name));
    if (found && (*found)->refCount > 0) --(*found)->refCount;
}

int32_t SpriteCache::CountOf(String* fileName)
{
    auto* found = static_cast<SpriteCacheEntry**>(fileName ? ScriptRuntime::DictionaryFind(entries, &fileName) : nullptr);
    return found ? (*found)->refCount : -1;
}

// ---- the store ---------------------------------------------------------------------------------

void PromoStore::Init(FileDownloader* files, int32_t bannerCapacity, int32_t pageCapacity)
{
    downloader = files;
    bannerCache = static_cast<SpriteCache*>(ScriptRuntime::NewObject(AppClassNamed("SpriteCache")));
    bannerCache->Construct(bannerCapacity);
    pageCache = static_cast<SpriteCache*>(ScriptRuntime::NewObject(AppClassNamed("SpriteCache")));
    pageCache->Construct(pageCapacity);
    // A data path in the configuration wins over the player's persistent data path; the
    // promotions' folder is made beneath whichever is used.
    const std::string base = PromoService::s_Config && PromoService::s_Config->dataPath ? Utf8(PromoService::s_Config->dataPath)
                                                                                          : Utf8(EngineCall::Application_get_persistentDataPath());
    folder = Text((fs::path(base) / kPromoFolderName).string());
    // The error_code form reports a failure without throwing, and a folder that already exists is
    // not an error.
    std::error_code ec;
    fs::create_directories(Utf8(folder), ec);
}

// The downloader works under the persistent data path: the folder relative to it.
static String* SubFolderOf(PromoStore* store)
{
    // Worked out on the path text alone, without touching the disk: with a base of /data/app and a
    // folder of /data/app/promo the result is promo.
    const fs::path base = Utf8(FileDownloader::BaseFolder());
    return Text(fs::path(Utf8(store->folder)).lexically_relative(base).string());
}

// The same size limit is passed here and in ReadManifest, so the two stay in agreement. Pictures
// are requested without one; theirs is applied when GetSprite reads the file.
void PromoStore::DownloadManifest(String* address, ScriptRuntime::DelegateObject* callback)
{
    downloader->DownloadAtMost(ScriptRuntime::NewString(kPromoManifestFile), SubFolderOf(this), address, true, kMaxPromoManifestBytes, callback);
}

// Null when the file is missing, refused or over the limit; the reason in refused is not passed
// on. It reads whatever manifest lies in the folder, whether or not the latest download brought
// it.
String* PromoStore::ReadManifest()
{
    std::string text, refused;
    if (!ReadRegularFile((fs::path(Utf8(folder)) / kPromoManifestFile).string(), kMaxPromoManifestBytes, "1 MiB", text, refused)) return nullptr;
    return Text(text);
}

// Makes the folder match the manifest in three steps: gather the names in use, remove everything
// else, request what is missing. With null or empty items no name is in use, so everything but the
// manifest goes. A null item is skipped, but an item that is present must have both its images
// set.
void PromoStore::SyncImages(ScriptRuntime::Array* items)
{
    // A set, so a file shared by several items, or by a banner and a page, counts once and is kept
    // while any of them names it.
    std::set<std::string> inUse;
    const int32_t count = items ? int32_t(ScriptRuntime::GetArrayLength(items)) : 0;
    for (int32_t i = 0; i < count; ++i)
        if (auto* item = static_cast<PromoItem*>(ScriptRuntime::ArrayGetRef(items, i)))
        {
            inUse.insert(Utf8(item->bannerImage->fileName));
            inUse.insert(Utf8(item->pageImage->fileName));
        }
    std::error_code ec;
    // If the folder cannot be opened, the iterator made with ec equals the end and nothing is
    // removed.
    for (const fs::directory_entry& entry : fs::directory_iterator(Utf8(folder), ec))
    {
        const std::string name = entry.path().filename().string();
        // The manifest lives in the same folder as the pictures and is named by no item, so it has
        // to be spared explicitly.
        if (name == kPromoManifestFile || inUse.count(name)) continue;
        Note("promo: removing " + name);
        fs::remove_all(entry.path(), ec);
    }
    // A file already present under the name is reused whatever its url, so a picture is fetched
    // again only once its file is gone. Each completion carries its file name into
    // OnPictureDownloaded.
    for (int32_t i = 0; i < count; ++i)
    {
        auto* item = static_cast<PromoItem*>(ScriptRuntime::ArrayGetRef(items, i));
        if (!item) continue;
        for (PromoImage* image : {item->bannerImage, item->pageImage})
            if (!fs::exists(fs::path(Utf8(folder)) / Utf8(image->fileName), ec))
                downloader->Download(image->fileName, SubFolderOf(this), image->url, false, Completion("ImageDone", image->fileName));
    }
}

// Returns a sprite with one reference taken, or null when it cannot be had now. The path is cache,
// then file, then download; a download's completion leads back to TryShowBanner, after which a
// view can ask again. The caller gives the sprite back through ReleaseSprite with the same cache.
Object* PromoStore::GetSprite(SpriteCache* cache, PromoImage* image)
{
    if (!cache || !image) return nullptr;
    String* name = image->fileName;
    if (!cache->Contains(name))
    {
        // Room is made before loading. If every cached picture is held, the answer is null and
        // nothing is read or requested: with three pages held in a cache of three, a fourth gets
        // nothing until one is released.
        if (!cache->HasRoom())
        {
            ScriptRuntime::ListObject* unused = cache->UnusedKeys();
            if (ScriptRuntime::ListCount(unused) == 0) return nullptr;
            // Takes the first unused entry in slot order, not the one unused for longest.
            if (!cache->Remove(*static_cast<String**>(ScriptRuntime::ListElementAddress(unused, 0)))) return nullptr;
        }
        const fs::path file = fs::path(Utf8(folder)) / Utf8(name);
        Object* sprite = nullptr;
        std::string bytes, refused;
        // A file that is missing or over the limit leaves sprite null and falls through to the
        // download below.
        if (ReadRegularFile(file.string(), kMaxPromoPictureBytes, "16 MiB", bytes, refused))
        {
            VororEngine::Texture2D* texture = nullptr;
            if (LooksLikePicture(bytes))
            {
                ScriptRuntime::Array* data = ScriptRuntime::NewArray(Corlib("Byte"), int32_t(bytes.size()));
                // LoadImage takes a script byte array, so the bytes are copied out of the C++
                // string.
                std::memcpy(ScriptRuntime::ArrayData(data), bytes.data(), bytes.size());
                texture = static_cast<VororEngine::Texture2D*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "Texture2D")));
                texture->ConstructorWithFormat(2, 2, kPlaceholderFormat, false);
                // A picture with a good signature but a broken body ends up on the same path as
                // one with a wrong signature. The size is read after this call because until then
                // the texture is the 2 by 2 placeholder.
                if (!texture->LoadImage(data, false)) texture = nullptr;
            }
            if (texture)
                sprite = VororEngine::Sprite::CreateSimple(texture, {0, 0, float(texture->get_width()), float(texture->get_height())}, {0, 0});
            else
            {
                // Not a picture: neither shown nor kept, nor fetched again until the next manifest.
                Refused("promo: the picture " + Utf8(image->url) + " does not decode; it is not shown");
                // The two steps work together: removing the file lets the next SyncImages see it
                // as missing and request it again, while the mark stops the download just below
                // from starting at once.
                std::error_code ec;
                fs::remove(file, ec);
                MarkUnusable(name);
            }
        }
        if (!sprite)
        {
            // A picture marked unusable gets null without a request. For the others the null is
            // provisional, until the file arrives.
            if (!Unusable(name)) downloader->Download(name, SubFolderOf(this), image->url, false, Completion("ImageDone", name));
            return nullptr;
        }
        cache->Add(name, sprite);
    }
    // Cached and freshly loaded pictures both leave here, so each successful call adds exactly one
    // reference.
    return cache->Acquire(name);
}

void PromoStore::ReleaseSprite(SpriteCache* cache, Object* sprite)
{
    if (cache && sprite) cache->Release(sprite);
}

// ---- the service -------------------------------------------------------------------------------

PromoConfig* PromoService::s_Config = nullptr;
// Also the sign that Initialize has completed its setup: while it is alive, further calls do
// nothing.
VororEngine::GameObject* PromoService::s_Runner = nullptr;
VororEngine::ScriptBehaviour* PromoService::s_RunnerComponent = nullptr;
// Stays null when no address is configured or the address is refused; the sprite calls and
// RequestManifest test it for that reason.
PromoStore* PromoService::s_Store = nullptr;
FileDownloader* PromoService::s_Downloader = nullptr;
Object* PromoService::s_Banner = nullptr;
// -1 until a banner item is clicked; ShowCarousel then falls back to the first page.
int32_t PromoService::s_SelectedIndex = -1;
Object* PromoService::s_Carousel = nullptr;
String* PromoService::s_ManifestUrl = nullptr;
PromoManifest* PromoService::s_Manifest = nullptr;
// Set from RequestManifest until the round ends, by its last picture or by an early return. It
// keeps a second manifest from being requested meanwhile.
bool PromoService::s_Busy = false;
ScriptRuntime::HashSetObject* PromoService::s_Unusable = nullptr;
int32_t PromoService::s_FailedPictures = 0;
ScriptRuntime::DelegateObject* PromoService::s_ManifestCallback = nullptr;

// Puts the statics back to the values of their definitions above when the script class is
// constructed. A static added to the class needs its line here as well.
void PromoService::ClassConstructor()
{
    s_Config = nullptr;
    s_Runner = nullptr;
    s_RunnerComponent = nullptr;
    s_Store = nullptr;
    s_Downloader = nullptr;
    s_Banner = nullptr;
    s_SelectedIndex = -1;
    s_Carousel = nullptr;
    s_ManifestUrl = nullptr;
    s_Manifest = nullptr;
    s_Busy = false;
    s_ManifestCallback = nullptr;
    s_Unusable = nullptr;
    s_FailedPictures = 0;
}

void PromoService::Log(String* text)
{
    if (s_Config && s_Config->debugLog) VororEngine::DebugApi::Log(text);
}

void PromoService::Initialize(PromoConfig* config)
{
    // A repeated call is ignored whole, including the configuration it brings.
    if (Alive(s_Runner)) return;
    s_Config = config;
    // promoManifest is read as a plain C++ static, which does not itself run the script class's
    // constructor, so that is done first.
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    const std::string address = AppConfig::promoManifest ? Utf8(AppConfig::promoManifest) : std::string();
    // No address: no promotions, and nothing made or fetched for them.
    if (address.empty()) return;
    if (!IsAllowedServiceBase(address))
    {
        // Goes straight to LogError, so a refused address is reported even when debugLog is off.
        VororEngine::DebugApi::LogError(ScriptRuntime::NewString(kPromoAddressRefusedText));
        return;
    }
    s_ManifestUrl = Text(address);
    s_Runner = static_cast<VororEngine::GameObject*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "GameObject")));
    s_Runner->ConstructorWithName(ScriptRuntime::NewString(kRunnerName));
    EngineCall::Object_set_hideFlags(s_Runner, kRunnerHideFlags);
    // Its downloads outlive the scene that started them.
    VororEngine::ObjectApi::DontDestroyOnLoad(s_Runner);
    // The downloader is given a component to work with, so the order is fixed: runner, component,
    // downloader, store, and only then the first request.
    s_RunnerComponent = static_cast<VororEngine::ScriptBehaviour*>(s_Runner->AddComponent(VororEngine::TypeOf(AppClassNamed("MarkerBehaviour"))));
    s_Downloader = static_cast<FileDownloader*>(ScriptRuntime::NewObject(AppClassNamed("FileDownloader")));
    s_Downloader->Constructor();
    s_Downloader->Init(s_RunnerComponent);
    s_Store = static_cast<PromoStore*>(ScriptRuntime::NewObject(AppClassNamed("PromoStore")));
    s_Store->Init(s_Downloader, kPromoBannerCapacity, kPromoPageCapacity);
    RequestManifest();
}

void PromoService::RequestManifest()
{
    // Not while a view shows: a new round replaces s_Manifest and removes files, and the views are
    // still using the old items.
    if (ViewShowing(s_Banner) || ViewShowing(s_Carousel) || s_Busy || !s_Store) return;
    // Set before the request goes out, so a completion that came at once could not clear the flag
    // too early and leave it set afterwards.
    s_Busy = true;
    // Gives pictures that failed in the last round another chance.
    if (s_Unusable) ScriptRuntime::HashedClear(s_Unusable);
    s_FailedPictures = 0;
    // One delegate serves every round because it carries no file name.
    if (!s_ManifestCallback) s_ManifestCallback = Completion("ManifestDone");
    s_Store->DownloadManifest(s_ManifestUrl, s_ManifestCallback);
}

void PromoService::OnManifestDownloaded(bool ok)
{
    Note(std::string("promo: manifest ") + (ok ? "arrived" : "failed"));
    // Checked again because a view may have opened while the download ran. The current manifest
    // then stays in use, and clearing s_Busy lets a later request start over.
    if (ViewShowing(s_Banner) || ViewShowing(s_Carousel))
    {
        s_Busy = false;
        return;
    }
    // The outcome passed in only reaches the log; what decides is whether a manifest can be read
    // from disk. A copy still lying there from an earlier round is therefore used.
    String* text = s_Store->ReadManifest();
    if (!text || ScriptRuntime::StringView(text).empty())
    {
        Refused("promo: no manifest could be fetched from " + Utf8(s_ManifestUrl) + "; no promotions");
        s_Busy = false;
        return;
    }
    // The old manifest is replaced even if parsing yields null or a disabled one, so from here on
    // no banner is offered until a later round brings an enabled one.
    s_Manifest = PromoManifestParser::Parse(text);
    if (!s_Manifest || !s_Manifest->enabled)
    {
        s_Busy = false;
        return;
    }
    // s_Busy stays set past this call. The last picture's completion clears it; if nothing had to
    // be fetched there is no completion, and TryShowBanner clears it when next called.
    s_Store->SyncImages(s_Manifest->items);
    if (!s_Downloader->IsBusy()) Note("promo: every picture is here");
}

void PromoService::OnPictureDownloaded(String* fileName, bool ok)
{
    // The failure is recorded before the shared step, because this may be the last picture, and
    // the summary there needs the full count.
    if (!ok)
    {
        MarkUnusable(fileName);
        ++s_FailedPictures;
    }
    OnImageDownloaded(ok);
}

void PromoService::OnImageDownloaded(bool ok)
{
    Note(std::string("promo: picture ") + (ok ? "arrived" : "failed"));
    // Only the completion that finds the downloader idle goes on. With three pictures and one
    // failure, the first two return here and the third reports 1, resets the count, ends the round
    // and tries the banner.
    if (s_Downloader->IsBusy()) return;
    if (s_FailedPictures > 0)
    {
        Refused("promo: " + std::to_string(s_FailedPictures) + " pictures could not be fetched; their items show nothing");
        s_FailedPictures = 0;
    }
    s_Busy = false;
    TryShowBanner();
}

void PromoService::TryShowBanner()
{
    if (!s_Manifest || !s_Manifest->enabled) return;
    // A set flag with an idle downloader means the round needed no pictures or has finished, so it
    // is cleared here instead of blocking the banner.
    if (s_Busy)
    {
        if (s_Downloader && s_Downloader->IsBusy()) return;
        s_Busy = false;
    }
    if (!Alive(s_Banner) || ViewShowing(s_Banner)) return;
    // Starts as true, and Hook leaves it alone when there is no listener or no such method: the
    // banner is allowed unless the listener says no.
    bool allowed = true;
    Hook(allowed, "CanShowBanner");
    if (!allowed) return;
    ViewTell(s_Banner, "Setup", static_cast<Object*>(s_Manifest->bannerSettings), static_cast<Object*>(s_Manifest->items));
}

// Tries at once, since the pictures may have arrived before this view existed and no further
// completion would come to show it.
void PromoService::RegisterBanner(Object* banner)
{
    s_Banner = banner;
    TryShowBanner();
}
void PromoService::UnregisterBanner() { s_Banner = nullptr; }
// Unlike the banner, the carousel is only remembered here; it opens through ShowCarousel.
void PromoService::RegisterCarousel(Object* carousel) { s_Carousel = carousel; }
void PromoService::UnregisterCarousel() { s_Carousel = nullptr; }
// Banners and pages use separate caches, so a sprite must go back through the matching release
// call. The other cache would not know it and would ignore it, leaving the count up and the entry
// impossible to evict.
Object* PromoService::GetBannerSprite(PromoImage* image) { return s_Store ? s_Store->GetSprite(s_Store->bannerCache, image) : nullptr; }
void PromoService::ReleaseBannerSprite(Object* sprite)
{
    if (s_Store) s_Store->ReleaseSprite(s_Store->bannerCache, sprite);
}
Object* PromoService::GetPageSprite(PromoImage* image) { return s_Store ? s_Store->GetSprite(s_Store->pageCache, image) : nullptr; }
void PromoService::ReleasePageSprite(Object* sprite)
{
    if (s_Store) s_Store->ReleaseSprite(s_Store->pageCache, sprite);
}

void PromoService::OnBannerClicked(int32_t index)
{
    // Stored before the hook runs, so a listener that opens the carousel itself with a negative
    // index gets the clicked item.
    s_SelectedIndex = index;
    bool open = false;
    // The default is the reverse of CanShowBanner: without a listener, or without this hook, the
    // carousel does not open.
    if (Hook(open, "OnBannerClicked", ItemAt(index)) && open) ShowCarousel(s_SelectedIndex);
}

// A negative index means the last clicked item, and anything still out of range becomes 0. With
// five items and item 3 clicked last, -1 opens 3 and 7 opens 0; with nothing clicked yet, -1 opens
// 0.
void PromoService::ShowCarousel(int32_t index)
{
    if (!s_Manifest || !s_Manifest->items) return;
    if (index < 0) index = s_SelectedIndex;
    if (index < 0 || index >= int32_t(ScriptRuntime::GetArrayLength(s_Manifest->items))) index = 0;
    ViewTell(s_Carousel, "Show", static_cast<Object*>(s_Manifest->items), index, s_Manifest->caption);
}

// The views report through these four. The listener's method must take the same number of
// arguments, two here, or it is not found and the event is dropped silently.
void PromoService::NotifyBannerShown(Object* item, int32_t count) { Tell("OnBannerShown", item, count); }
void PromoService::NotifyPageShown(Object* item) { Tell("OnPageShown", item); }
void PromoService::NotifyPageClicked(Object* item) { Tell("OnPageClicked", item); }
void PromoService::NotifyCarouselClosed() { Tell("OnCarouselClosed"); }

PromoManifest* PromoManifestParser::Parse(String* text)
{
    PromoParseContext context;
    PromoConfig* config = PromoService::s_Config;
    // Without a configuration the three texts keep the context's defaults and the manifest is
    // still parsed.
    if (config)
    {
        context.appKey = Utf8(config->appKey);
        context.language = Utf8(config->language);
        context.appVersion = Utf8(config->appVersion);
    }
    context.screenWidth = EngineCall::Screen_get_width();
    context.screenHeight = EngineCall::Screen_get_height();
    std::vector<std::string> reports;
    // Points at the local vector, so the context must not be used after this call returns.
    context.reports = &reports;
    PromoManifest* manifest = ParseWith(Utf8(text), context);
    // Logged whatever the result, so a manifest that parses to null still leaves its reasons
    // behind.
    for (const std::string& line : reports) Refused(line);
    return manifest;
}

// Registers the script-side classes. The names are looked up as text elsewhere, by AppClassNamed
// and Completion among others, so renaming one here means changing those strings too.
void DefinePromoService(ScriptRuntime::ModuleBuilder& m)
{
    DefinePromoManifest(m);
    DefinePromoViews(m);
    DefineFrameworkListener(m);
    using C = PromoConfig;
    // A type name is given in text where the C++ type says too little: listener is a bare Object
    // pointer, and a DictionaryObject does not tell its key and value types.
    m.DefineClass<C>(kAppNamespace, "PromoConfig")
        .Field("listener", &C::listener, "System.Object")
        .Field("dataPath", &C::dataPath)
        .Field("language", &C::language)
        .Field("appVersion", &C::appVersion)
        .Field("appKey", &C::appKey)
        .Field("useAltManifestUrl", &C::useAltManifestUrl)
        .Field("debugLog", &C::debugLog);
    m.DefineClass<SpriteCacheEntry>(kAppNamespace, "SpriteCacheEntry")
        .Field("sprite", &SpriteCacheEntry::sprite, "System.Object")
        .Field("refCount", &SpriteCacheEntry::refCount);
    using S = SpriteCache;
    // ParamType counts parameters from 0 and belongs to the method before it: the 1 after Add is
    // its sprite. CountOf is not registered and can be called from C++ only.
    m.DefineClass<S>(kAppNamespace, "SpriteCache")
        .Field("capacity", &S::capacity)
        .Field("entries", &S::entries, "System.Collections.Generic.Dictionary`2[System.String,SpriteCacheEntry]")
        .Field("names", &S::names, "System.Collections.Generic.Dictionary`2[System.Object,System.String]")
        .Method<&S::Construct>(".ctor", {"capacity"})
        .Method<&S::Contains>("Contains", {"fileName"})
        .Method<&S::HasRoom>("HasRoom")
        .Method<&S::UnusedKeys>("UnusedKeys")
        .ReturnType("System.Collections.Generic.List`1[System.String]")
        .Method<&S::Remove>("Remove", {"fileName"})
        .Method<&S::Add>("Add", {"fileName", "sprite"})
        .ParamType(1, "System.Object")
        .Method<&S::Acquire>("Acquire", {"fileName"})
        .ReturnType("System.Object")
        .Method<&S::Release>("Release", {"sprite"})
        .ParamType(0, "System.Object");
    using P = PromoStore;
    // Only the two methods listed are visible to scripts; initialising, downloading the manifest
    // and handing out sprites stay on the C++ side.
    m.DefineClass<P>(kAppNamespace, "PromoStore")
        .Field("folder", &P::folder)
        .Field("pageCache", &P::pageCache, "SpriteCache")
        .Field("bannerCache", &P::bannerCache, "SpriteCache")
        .Field("downloader", &P::downloader, "FileDownloader")
        .Method<&P::ReadManifest>("ReadManifest")
        .Method<&P::SyncImages>("SyncImages", {"items"})
        .ParamType(0, "PromoItem[]");
    // Completion binds to ManifestDone and ImageDone by these names, each with a single bool.
    m.DefineClass<PromoCallbacks>(kAppNamespace, "PromoCallbacks")
        .Field("fileName", &PromoCallbacks::fileName)
        .Method<&PromoCallbacks::ManifestDone>("ManifestDone", {"ok"})
        .Method<&PromoCallbacks::ImageDone>("ImageDone", {"ok"});
    // PromoService has nothing but statics and is not an Object, so this empty type is what the
    // class is registered with.
    struct Holder : ScriptRuntime::Object
    {
    };
    using V = PromoService;
    // The download completions are left out of the list because PromoCallbacks calls them directly
    // in C++. A new static belongs here as well as in ClassConstructor.
    m.DefineClass<Holder>(kAppNamespace, "PromoService")
        .ClassConstructor(&V::ClassConstructor)
        .StaticField("config", &V::s_Config, "PromoConfig")
        .StaticField("runner", &V::s_Runner, "VororEngine.GameObject")
        .StaticField("runnerComponent", &V::s_RunnerComponent, "VororEngine.ScriptBehaviour")
        .StaticField("store", &V::s_Store, "PromoStore")
        .StaticField("downloader", &V::s_Downloader, "FileDownloader")
        .StaticField("banner", &V::s_Banner, "System.Object")
        .StaticField("selectedIndex", &V::s_SelectedIndex)
        .StaticField("carousel", &V::s_Carousel, "System.Object")
        .StaticField("manifestUrl", &V::s_ManifestUrl)
        .StaticField("manifest", &V::s_Manifest, "PromoManifest")
        .StaticField("busy", &V::s_Busy)
        .StaticField("manifestCallback", &V::s_ManifestCallback, "System.Action`1[System.Boolean]")
        .StaticField("unusable", &V::s_Unusable, "System.Collections.Generic.HashSet`1[System.String]")
        .StaticField("failedPictures", &V::s_FailedPictures)
        .Method<&V::Initialize>("Initialize", {"config"})
        .Method<&V::get_Config>("get_Config")
        .Method<&V::set_Config>("set_Config", {"value"})
        .Method<&V::RequestManifest>("RequestManifest")
        .Method<&V::TryShowBanner>("TryShowBanner")
        .Method<&V::RegisterBanner>("RegisterBanner", {"banner"})
        .ParamType(0, "System.Object")
        .Method<&V::UnregisterBanner>("UnregisterBanner")
        .Method<&V::RegisterCarousel>("RegisterCarousel", {"carousel"})
        .ParamType(0, "System.Object")
        .Method<&V::UnregisterCarousel>("UnregisterCarousel")
        .Method<&V::GetBannerSprite>("GetBannerSprite", {"image"})
        .ReturnType("System.Object")
        .Method<&V::ReleaseBannerSprite>("ReleaseBannerSprite", {"sprite"})
        .ParamType(0, "System.Object")
        .Method<&V::GetPageSprite>("GetPageSprite", {"image"})
        .ReturnType("System.Object")
        .Method<&V::ReleasePageSprite>("ReleasePageSprite", {"sprite"})
        .ParamType(0, "System.Object")
        .Method<&V::OnBannerClicked>("OnBannerClicked", {"index"})
        .Method<&V::ShowCarousel>("ShowCarousel", {"index"})
        .Method<&V::NotifyBannerShown>("NotifyBannerShown", {"item", "count"})
        .ParamType(0, "System.Object")
        .Method<&V::NotifyPageShown>("NotifyPageShown", {"item"})
        .ParamType(0, "System.Object")
        .Method<&V::NotifyPageClicked>("NotifyPageClicked", {"item"})
        .ParamType(0, "System.Object")
        .Method<&V::NotifyCarouselClosed>("NotifyCarouselClosed")
        .Method<&V::Log>("Log", {"text"});
}
} // namespace Kavrim
