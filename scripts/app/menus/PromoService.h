// PromoService: the promotions' static entry point. Configured once by the
// app, it downloads the manifest and the promotion pictures into a cache
// folder under the persistent data folder (through the app's FileDownloader,
// on a hidden runner object), keeps pictures in memory as sprites in two
// reference-counted caches (SpriteCache), decides when the banner may
// appear and reports impressions and clicks to the app's listener, whose
// hooks are called by name.
//
// The manifest's address is the app's setting (AppConfig::promoManifest):
// empty, nothing is fetched and no promotion shows; only https, or http to
// a loopback host, is fetched.
//
// SpriteCache is the promotions' own cache of decoded pictures; a picture
// that does not decode is neither shown nor cached (its file is removed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct FileDownloader;
struct PromoManifest;
struct PromoImage;

inline constexpr const char* kPromoFolderName = "promo";
inline constexpr const char* kPromoManifestFile = "manifest.json";
inline constexpr int32_t kPromoBannerCapacity = 8;
inline constexpr int32_t kPromoPageCapacity = 3;

struct PromoConfig : ScriptRuntime::Object
{
    ScriptRuntime::Object* listener;
    ScriptRuntime::String* dataPath;
    ScriptRuntime::String* language;
    ScriptRuntime::String* appVersion;
    ScriptRuntime::String* appKey;
    bool useAltManifestUrl; // there is one configured address: both choices name it
    bool debugLog;
};

struct SpriteCacheEntry : ScriptRuntime::Object
{
    ScriptRuntime::Object* sprite;
    int32_t refCount;
};

struct SpriteCache : ScriptRuntime::Object
{
    int32_t capacity;
    ScriptRuntime::DictionaryObject* entries; // file name -> SpriteCacheEntry
    ScriptRuntime::DictionaryObject* names;   // sprite -> file name

    void Construct(int32_t size);
    bool Contains(ScriptRuntime::String* fileName);
    bool HasRoom();
    ScriptRuntime::ListObject* UnusedKeys();
    bool Remove(ScriptRuntime::String* fileName);
    void Add(ScriptRuntime::String* fileName, ScriptRuntime::Object* sprite);
    ScriptRuntime::Object* Acquire(ScriptRuntime::String* fileName);
    void Release(ScriptRuntime::Object* sprite);
    // The entry's count; -1 when absent.
    int32_t CountOf(ScriptRuntime::String* fileName);
};

struct PromoStore : ScriptRuntime::Object
{
    ScriptRuntime::String* folder;
    SpriteCache* pageCache;
    SpriteCache* bannerCache;
    FileDownloader* downloader;

    void Init(FileDownloader* files, int32_t bannerCapacity, int32_t pageCapacity);
    void DownloadManifest(ScriptRuntime::String* address, ScriptRuntime::DelegateObject* callback);
    ScriptRuntime::String* ReadManifest();
    void SyncImages(ScriptRuntime::Array* items);
    ScriptRuntime::Object* GetSprite(SpriteCache* cache, PromoImage* image);
    void ReleaseSprite(SpriteCache* cache, ScriptRuntime::Object* sprite);
};

struct PromoService
{
    static PromoConfig* s_Config;
    static VororEngine::GameObject* s_Runner;
    static VororEngine::ScriptBehaviour* s_RunnerComponent;
    static PromoStore* s_Store;
    static FileDownloader* s_Downloader;
    static ScriptRuntime::Object* s_Banner;
    static int32_t s_SelectedIndex;
    static ScriptRuntime::Object* s_Carousel;
    static ScriptRuntime::String* s_ManifestUrl;
    static PromoManifest* s_Manifest;
    static bool s_Busy;
    static ScriptRuntime::DelegateObject* s_ManifestCallback;
    static ScriptRuntime::HashSetObject* s_Unusable; // pictures not to fetch again before the next manifest
    static int32_t s_FailedPictures;                 // failed downloads of the running round

    static void ClassConstructor();
    static void Initialize(PromoConfig* config);
    static PromoConfig* get_Config() { return s_Config; }
    static void set_Config(PromoConfig* config) { s_Config = config; }
    static void RequestManifest();
    static void OnManifestDownloaded(bool ok);
    static void OnImageDownloaded(bool ok);
    static void OnPictureDownloaded(ScriptRuntime::String* fileName, bool ok);
    static void TryShowBanner();
    static void RegisterBanner(ScriptRuntime::Object* banner);
    static void UnregisterBanner();
    static void RegisterCarousel(ScriptRuntime::Object* carousel);
    static void UnregisterCarousel();
    static ScriptRuntime::Object* GetBannerSprite(PromoImage* image);
    static void ReleaseBannerSprite(ScriptRuntime::Object* sprite);
    static ScriptRuntime::Object* GetPageSprite(PromoImage* image);
    static void ReleasePageSprite(ScriptRuntime::Object* sprite);
    static void OnBannerClicked(int32_t index);
    static void ShowCarousel(int32_t index);
    static void NotifyBannerShown(ScriptRuntime::Object* item, int32_t count);
    static void NotifyPageShown(ScriptRuntime::Object* item);
    static void NotifyPageClicked(ScriptRuntime::Object* item);
    static void NotifyCarouselClosed();
    static void Log(ScriptRuntime::String* text);
};

// The downloader's completion shapes, bound to the service's statics.
struct PromoCallbacks : ScriptRuntime::Object
{
    ScriptRuntime::String* fileName; // the picture's, for ImageDone
    void ManifestDone(bool ok) { PromoService::OnManifestDownloaded(ok); }
    void ImageDone(bool ok) { PromoService::OnPictureDownloaded(fileName, ok); }
};

void DefinePromoService(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
