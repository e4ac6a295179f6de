// The promotions: the manifest's version choice ("1.2" below "1.2.0"), the
// page picture for the screen, the items left out, the platform suffix and
// the caption's fallback; the sprite cache's room rule; the store's
// synchronisation that deletes stale files and keeps the manifest; and
// pictures that do not decode or do not come over https; damaged manifests.
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "scripts/app/framework/FileDownloader.h"
#include "scripts/app/menus/PromoManifest.h"
#include "scripts/app/menus/PromoService.h"
#include "scripts/app/menus/PromoViews.h"
#include "scripts/app/services/WebApiClient.h"
#include "shims/JsonKit/JsonKit.h"
#include "tests/support/DamagedBytes.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace promo_tests
{
namespace fs = std::filesystem;
using Kavrim::PromoManifestParser;

// Without a url the address is made from the size. Two pictures of the same size then share an
// address and so a file name; a test that has to tell them apart passes its own.
std::string Image(int width, int height, const std::string& url = "")
{
    return "{\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) + ", \"url\": \"" +
           (url.empty() ? "https://pictures.kavrim.app/" + std::to_string(width) + "x" + std::to_string(height) + ".png" : url) + "\"}";
}

// Gives a bare member without outer braces, to be joined with commas and handed to Manifest. extra
// has to bring its own leading comma.
std::string Item(const std::string& name, const std::string& banner, const std::string& pages, const std::string& extra = "")
{
    return "\"" + name + "\": {\"enabled\": 1, \"clickUrl\": \"https://store.kavrim.app/" + name + "\", \"banner\": " + banner +
           ", \"pages\": [" + pages + "]" + extra + "}";
}

int g_CarouselClosed = 0;
// Counts the closing calls. PromoService knows its listener as a plain object, so the method is
// registered under its name in DefineTestClasses.
struct PromoProbeListener : ScriptRuntime::Object
{
    void OnCarouselClosed() { ++g_CarouselClosed; }
};

class Promo : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<PromoProbeListener>("PromoTests", "PromoProbeListener").Method<&PromoProbeListener::OnCarouselClosed>("OnCarouselClosed");
    }

protected:
    // Parses with fixed app key and language; the version and the screen can be varied. The
    // language is de, so a German caption wins over the English one.
    Kavrim::PromoManifest* Parse(const std::string& text, const std::string& version = "1.5", int width = 750, int height = 1334)
    {
        Kavrim::PromoParseContext context;
        context.appKey = "kavrim";
        context.language = "de";
        context.appVersion = version;
        context.screenWidth = width;
        context.screenHeight = height;
        // Cleared on each call, so the reports tell of the latest parse and not of earlier ones in
        // the same test.
        reports.clear();
        context.reports = &reports;
        return PromoManifestParser::ParseWith(text, context);
    }
    // The version table sits under the app key and names the section to use: 1.5 selects 1.2 and
    // with it main. The item list is always a to d, whatever items are passed; a listed item
    // without a definition is left out. captions is a whole object, entryExtra goes inside main.
    std::string Manifest(const std::string& items, const std::string& entryExtra = "", const std::string& captions = R"({"de": "Hallo", "en": "Hello"})")
    {
        return R"({"kavrim": {"1.0": "old", "1.2": "main"}, "main": {"enabled": 1, "firstBanner": "b", "items": ["a", "b", "c", "d"])" + entryExtra +
               "}, \"captions\": " + captions + ", " + items + "}";
    }
    // A refused manifest gives an empty list, the same as one without items, so a test that needs
    // to tell them apart checks the pointer first.
    std::vector<std::string> Ids(Kavrim::PromoManifest* manifest)
    {
        std::vector<std::string> ids;
        for (intptr_t i = 0; manifest && i < ScriptRuntime::GetArrayLength(manifest->items); ++i)
            ids.push_back(ScriptRuntime::StringToUtf8(static_cast<Kavrim::PromoItem*>(ScriptRuntime::ArrayGetRef(manifest->items, i))->id));
        return ids;
    }
    std::vector<std::string> reports;
};

TEST_F(Promo, TheVersionBelowOrEqualToTheAppsIsChosen)
{
    JsonKit::Value versions;
    ASSERT_TRUE(JsonKit::Parse(R"({"1.0": "a", "1.2": "b", "2.0": "c"})", versions));
    struct Case
    {
        const char* app;
        const char* chosen; // "" for none
    };
    // The highest version not above the app's is taken. 1.2.0 gets 1.2 because the shorter one
    // ranks lower, and 0.9 gets nothing because the lowest entry is 1.0.
    for (const Case& c : {Case{"1.5", "1.2"}, Case{"2.0", "2.0"}, Case{"0.9", ""}, Case{"3.1.4.1", "2.0"}, Case{"1.2.0", "1.2"}})
    {
        std::string chosen;
        // Starts as true, so the check below proves that SelectVersion clears it and does not
        // merely leave it alone.
        bool malformed = true;
        const bool found = PromoManifestParser::SelectVersion(versions, c.app, chosen, malformed);
        EXPECT_FALSE(malformed);
        EXPECT_EQ(found ? chosen : "", c.chosen) << c.app;
    }
    std::vector<uint32_t> a, b;
    ASSERT_TRUE(Kavrim::ParsePromoVersion("1.2", a));
    ASSERT_TRUE(Kavrim::ParsePromoVersion("1.2.0", b));
    // Equal leading parts do not make two versions equal: the missing third part counts as less
    // than a 0.
    EXPECT_LT(Kavrim::ComparePromoVersions(a, b), 0) << "1.2 ranks below 1.2.0";
    // A version has two to four parts of digits: one part, five parts, an empty part, a letter or
    // a sign is refused.
    for (const char* bad : {"1", "1.2.3.4.5", "1.x", "1..2", "", "-1.2"}) EXPECT_FALSE(Kavrim::ParsePromoVersion(bad, a)) << bad;
    JsonKit::Value broken;
    ASSERT_TRUE(JsonKit::Parse(R"({"1.0": "a", "v2": "b"})", broken));
    std::string chosen;
    bool malformed = false;
    // 1.0 would fit an app at 1.5, yet nothing is chosen, since v2 is no version. The flag tells
    // this apart from a table that merely has no fitting entry.
    EXPECT_FALSE(PromoManifestParser::SelectVersion(broken, "1.5", chosen, malformed));
    EXPECT_TRUE(malformed) << "one malformed key aborts the choice";
}

TEST_F(Promo, ThePagePictureFitsTheScreen)
{
    struct Case
    {
        int width, height;
        std::string images;
        float chosenWidth, chosenHeight; // 0: none
    };
    // Shape counts before height, and near shapes count as equal. For 750x1334 (0.5622) the ratio
    // of 1242x2208 (0.5625) is a little nearer than that of 640x1136 (0.5634), yet the third case
    // takes the latter, whose height is 198 away instead of 874. A comparison of bare ratios would
    // break it.
    const Case cases[] = {
        {1242, 2208, Image(750, 1334) + "," + Image(1242, 2208), 1242, 2208},        // the exact size
        {750, 1334, Image(1536, 2048) + "," + Image(1242, 2208), 1242, 2208},        // the closer shape
        {750, 1334, Image(1242, 2208) + "," + Image(640, 1136), 640, 1136},          // same shape: the closer height
        {750, 1334, Image(640, 1136) + "," + Image(640, 1136, "https://x.app/b"), 640, 1136}, // a full tie keeps the first
        {750, 1334, "7, " + Image(0, 100) + "," + Image(640, 1136), 640, 1136},      // unusable elements skipped
        {750, 1334, "", 0, 0},
    };
    for (const Case& c : cases)
    {
        JsonKit::Value list;
        ASSERT_TRUE(JsonKit::Parse("[" + c.images + "]", list)) << c.images;
        bool malformed = false;
        Kavrim::PromoImage* image = PromoManifestParser::ChooseImage(list, c.width, c.height, malformed);
        // A width of 0 stands for no picture; the pass ends here because the checks below read the
        // picture.
        if (c.chosenWidth == 0)
        {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr) << c.images;
        EXPECT_EQ(image->width, c.chosenWidth) << c.images;
        EXPECT_EQ(image->height, c.chosenHeight) << c.images;
    }
    // The tie in the table has two pictures of one size, which the sizes cannot tell apart. Here
    // the address shows that the first one is kept.
    JsonKit::Value tie;
    ASSERT_TRUE(JsonKit::Parse("[" + Image(640, 1136, "https://x.app/a") + "," + Image(640, 1136, "https://x.app/b") + "]", tie));
    bool malformed = false;
    EXPECT_EQ(ScriptRuntime::StringToUtf8(PromoManifestParser::ChooseImage(tie, 750, 1334, malformed)->url), "https://x.app/a");
}

TEST_F(Promo, UnusableItemsAreLeftOutInOrderAndTheSuffixedValueWins)
{
    // b fails for its banner's zero width and d for its empty page list; a and c have both
    // pictures. The gap in the middle shows that the remaining items keep their order.
    const std::string text = Manifest(Item("a", Image(320, 50), Image(640, 1136)) + "," + Item("b", Image(0, 50), Image(640, 1136)) + "," +
                                      Item("c", Image(320, 50), Image(640, 1136), R"(, "clickUrl_player": "https://store.kavrim.app/c-here")") + "," +
                                      Item("d", Image(320, 50), ""));
    Kavrim::PromoManifest* manifest = Parse(text);
    ASSERT_NE(manifest, nullptr);
    EXPECT_TRUE(manifest->enabled);
    EXPECT_EQ(Ids(manifest), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(manifest->caption), "Hallo");
    // The first banner's id is passed on as written, although b is no longer among the items.
    // PromoBanner::Setup is what copes with an id it cannot find.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(manifest->bannerSettings->firstItemId), "b");
    auto* c = static_cast<Kavrim::PromoItem*>(ScriptRuntime::ArrayGetRef(manifest->items, 1));
    // clickUrl_player replaces the plain clickUrl, which is also present in this item.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(c->clickUrl), "https://store.kavrim.app/c-here");
    // The file name is made from the address alone, so the store can find a picture on disk
    // without a further table.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(c->bannerImage->fileName), Kavrim::PromoFileName("https://pictures.kavrim.app/320x50.png"));

    EXPECT_EQ(Parse(text, "0.9"), nullptr) << "no version at or below the app's";
    // Captions: the fallback language, then none.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Parse(Manifest(Item("a", Image(320, 50), Image(640, 1136)), "", R"({"en": "Hello"})"))->caption), "Hello");
    // A manifest without a usable caption is still a manifest: the caption is null, the rest is
    // there.
    EXPECT_EQ(Parse(Manifest(Item("a", Image(320, 50), Image(640, 1136)), "", R"({"fr": "Salut"})"))->caption, nullptr);
    // A flag that is no integer fails the whole parse.
    EXPECT_EQ(Parse(Manifest(Item("a", Image(320, 50), Image(640, 1136), R"(, "enabled_player": true)"))), nullptr);
    // Looks at the parse just above, since Parse empties the list first: a refusal leaves a reason
    // behind.
    EXPECT_FALSE(reports.empty());
}

TEST_F(Promo, PicturesMustComeOverHttps)
{
    // a has a plain http banner and b a file address for its page, so either picture can cost an
    // item its place. c also uses http, but to the machine itself, which is allowed.
    const std::string text = Manifest(Item("a", Image(320, 50, "http://192.0.2.7/banner.png"), Image(640, 1136)) + "," +
                                      Item("b", Image(320, 50), Image(640, 1136, "file:///etc/passwd")) + "," +
                                      Item("c", Image(320, 50, "http://127.0.0.1:9/b.png"), Image(640, 1136)));
    EXPECT_EQ(Ids(Parse(text)), std::vector<std::string>{"c"}) << "loopback excepted";
}

TEST_F(Promo, ANinthPictureWithEightInUseGetsNoneAndAnUnusedOneMakesRoom)
{
    // NewObject allocates without running a constructor, so Construct has to follow before the
    // cache is used.
    auto* cache = static_cast<Kavrim::SpriteCache*>(ScriptRuntime::NewObject(AppClass("SpriteCache")));
    cache->Construct(8);
    std::vector<ScriptRuntime::Object*> sprites;
    for (int i = 0; i < 8; ++i)
    {
        ScriptRuntime::String* name = ScriptRuntime::NewString(("p" + std::to_string(i)).c_str());
        // The cache tells sprites apart by identity and never draws them, so any kind of object
        // will do here.
        sprites.push_back(ScriptRuntime::NewObject(AppClass("SpriteCacheEntry")));
        cache->Add(name, sprites.back());
        // Add alone does not count as use; Acquire raises the count to 1. After the loop all eight
        // entries are in use and none can be given up.
        EXPECT_EQ(cache->Acquire(name), sprites.back());
    }
    EXPECT_FALSE(cache->HasRoom());
    // The store asks the cache for room before it reads any file.
    auto* store = static_cast<Kavrim::PromoStore*>(ScriptRuntime::NewObject(AppClass("PromoStore")));
    // Set by hand, as this store never goes through Init; no downloader is needed when the cache
    // refuses first.
    store->folder = ScriptRuntime::NewString(platform.persistentDataPath.c_str());
    auto* image = static_cast<Kavrim::PromoImage*>(ScriptRuntime::NewObject(AppClass("PromoImage")));
    image->fileName = ScriptRuntime::NewString("p8");
    image->url = ScriptRuntime::NewString("https://pictures.kavrim.app/p8.png");
    EXPECT_EQ(store->GetSprite(cache, image), nullptr);
    EXPECT_EQ(ScriptRuntime::ListCount(cache->UnusedKeys()), 0);
    // p3 goes from 1 to 0. It stays in the cache and becomes a candidate for removal; Release
    // itself makes no room.
    cache->Release(sprites[3]);
    cache->Release(sprites[3]); // never below zero
    EXPECT_EQ(cache->CountOf(ScriptRuntime::NewString("p3")), 0);
    ASSERT_EQ(ScriptRuntime::ListCount(cache->UnusedKeys()), 1);
    // UnusedKeys holds the names and ListElementAddress gives the place of the reference, hence
    // the second dereference to reach the string.
    EXPECT_TRUE(cache->Remove(*static_cast<ScriptRuntime::String**>(ScriptRuntime::ListElementAddress(cache->UnusedKeys(), 0))));
    EXPECT_TRUE(cache->HasRoom());
    EXPECT_FALSE(cache->Contains(ScriptRuntime::NewString("p3")));
    // The sprite is no longer known to the cache, so this does nothing. p4 keeps its count of 1,
    // which shows that the release did not hit a neighbour.
    cache->Release(sprites[3]);
    EXPECT_EQ(cache->CountOf(ScriptRuntime::NewString("p4")), 1) << "a dropped sprite is forgotten both ways";
}

TEST_F(Promo, SynchronisingDeletesStaleFilesKeepsTheManifestAndAPictureThatDoesNotDecodeIsNotKeptNorFetchedAgainBeforeTheNextManifest)
{
    // Before anything touches PromoService's statics; s_Unusable, the set of pictures that failed
    // to decode, is one of them.
    ScriptRuntime::RunClassConstructor(AppClass("PromoService"));
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Runner");
    ScriptRuntime::Object* host = world.AddComponent(go, AppClass("MarkerBehaviour"));
    auto* downloader = static_cast<Kavrim::FileDownloader*>(ScriptRuntime::NewObject(AppClass("FileDownloader")));
    downloader->Constructor();
    downloader->Init(static_cast<VororEngine::ScriptBehaviour*>(host));
    auto* store = static_cast<Kavrim::PromoStore*>(ScriptRuntime::NewObject(AppClass("PromoStore")));
    // Creates the folder and the caches, so store->folder and store->bannerCache can be used only
    // after this call.
    store->Init(downloader, 8, 3);
    const fs::path folder = ScriptRuntime::StringToUtf8(store->folder);
    ASSERT_TRUE(fs::is_directory(folder));

    // Of the four listed items only a is defined, so it is the sole item and its two pictures are
    // the sole files worth keeping.
    Kavrim::PromoManifest* manifest = Parse(Manifest(Item("a", Image(320, 50), Image(640, 1136))));
    ASSERT_NE(manifest, nullptr);
    auto* item = static_cast<Kavrim::PromoItem*>(ScriptRuntime::ArrayGetRef(manifest->items, 0));
    const std::string banner = ScriptRuntime::StringToUtf8(item->bannerImage->fileName), page = ScriptRuntime::StringToUtf8(item->pageImage->fileName);
    // All four hold the same undecodable text, so what the synchronising keeps or deletes depends
    // on the names alone.
    for (const std::string& name : {std::string(Kavrim::kPromoManifestFile), std::string("stale.img"), banner, page})
        std::ofstream((folder / name).string()) << "not a picture";
    // Compares names with the items' pictures and does not open the files. The broken banner and
    // page count as present, and so no download starts.
    store->SyncImages(manifest->items);
    EXPECT_TRUE(fs::exists(folder / Kavrim::kPromoManifestFile));
    EXPECT_FALSE(fs::exists(folder / "stale.img"));
    EXPECT_TRUE(fs::exists(folder / banner));
    EXPECT_FALSE(downloader->IsBusy()) << "every picture was there";

    // Here the file is read for the first time. When it fails to decode, the caller gets null, the
    // cache gets no entry, the file is deleted and its name goes into s_Unusable.
    EXPECT_EQ(store->GetSprite(store->bannerCache, item->bannerImage), nullptr);
    EXPECT_FALSE(store->bannerCache->Contains(item->bannerImage->fileName));
    EXPECT_FALSE(fs::exists(folder / banner)) << "the file that does not decode goes";
    EXPECT_FALSE(downloader->IsBusy()) << "and is not fetched again at once (it would come back the same, over and over)";
    // The file is gone now, which would normally start a download; the mark in s_Unusable holds it
    // back.
    EXPECT_EQ(store->GetSprite(store->bannerCache, item->bannerImage), nullptr);
    EXPECT_FALSE(downloader->IsBusy());
    ScriptRuntime::HashedClear(Kavrim::PromoService::s_Unusable); // as the next manifest request does
    // With the mark cleared the missing file is requested. The result is still null, as the
    // download has only begun.
    EXPECT_EQ(store->GetSprite(store->bannerCache, item->bannerImage), nullptr);
    EXPECT_TRUE(downloader->IsBusy()) << "the next manifest's round asks for it again";
}
TEST_F(Promo, ThePagerShowsNeighboursAndSnapsShortDragsBack)
{
    using Kavrim::PromoPager;
    // Left, middle and right page for the item in the middle, wrapping at both ends: with item 0
    // of 3 in the middle, the left page shows item 2.
    EXPECT_EQ(PromoPager::PageItems(0, 3), (std::array<int32_t, 3>{2, 0, 1}));
    EXPECT_EQ(PromoPager::PageItems(PromoPager::NextIndex(0, 3), 3), (std::array<int32_t, 3>{0, 1, 2})) << "after a move to the right page";
    // A single item is its own neighbour on both sides, so the indices stay in range.
    EXPECT_EQ(PromoPager::PageItems(0, 1), (std::array<int32_t, 3>{0, 0, 0}));
    struct Case
    {
        float start, end;
        int32_t page;
        float target; // -1: nothing moves
    };
    // A drag of 0.1 is too short and returns to the start at 0.5; one of 0.2 goes on to 1 or back
    // to 0. From the last page a drag further outward gives -1, as does a drag of no length.
    const Case cases[] = {{0.5f, 0.6f, 2, 0.5f}, {0.5f, 0.7f, 2, 1.f}, {0.5f, 0.3f, 2, 0.f}, {0.5f, 0.4f, 2, 0.5f}, {1.f, 1.2f, 3, -1.f}, {0.5f, 0.5f, 2, -1.f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PromoPager::DragTarget(c.start, c.end, c.page, 0.5f), c.target) << c.start << " -> " << c.end;
    // Positions 0, 0.5 and 1 are pages 1, 2 and 3. 0.25 lies between two pages and gives 0, while
    // 0.50009 is near enough to count as page 2, so an animation need not end on the exact value.
    for (float position : {0.f, 0.5f, 1.f, 0.25f, 0.50009f})
        EXPECT_EQ(PromoPager::PageAt(position), position == 0.25f ? 0 : int32_t(std::lround(position * 2)) + 1) << position;
    EXPECT_FLOAT_EQ(PromoPager::EaseInOutCubic(0), 0);
    EXPECT_FLOAT_EQ(PromoPager::EaseInOutCubic(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(PromoPager::EaseInOutCubic(1), 1);
    // The first half follows 4 * t^3: 4 * 0.015625 = 0.0625. The two halves meet at 0.5.
    EXPECT_FLOAT_EQ(PromoPager::EaseInOutCubic(0.25f), 0.0625f);
}

TEST_F(Promo, TheCarouselPanelRegistersItselfAndItsCloseTellsTheListener)
{
    g_CarouselClosed = 0;
    auto* config = static_cast<Kavrim::PromoConfig*>(ScriptRuntime::NewObject(AppClass("PromoConfig")));
    config->listener = ScriptRuntime::NewObject(AppClass("PromoProbeListener", "PromoTests"));
    ScriptRuntime::RunClassConstructor(AppClass("PromoService"));
    Kavrim::PromoService::set_Config(config);
    EngineDouble::GameObjectRecord* viewObject = world.NewGameObject("CarouselView");
    auto* view = static_cast<Kavrim::PromoCarouselView*>(world.AddComponent(viewObject, AppClass("PromoCarouselView")));
    auto* panel = static_cast<Kavrim::PromoCarouselPanel*>(world.AddComponent(world.NewGameObject("Carousel"), AppClass("PromoCarouselPanel")));
    panel->view = view;
    // Awake is called by hand, after view is set; it enters the panel in the static s_Carousel.
    Call(AppClass("PromoCarouselPanel"), "Awake", panel);
    EXPECT_EQ(Kavrim::PromoService::s_Carousel, panel) << "the panel registers itself";
    // The view's game object is active from the start, and that is what showing means here.
    EXPECT_TRUE(panel->IsShowing());
    Kavrim::PromoService::NotifyCarouselClosed();
    EXPECT_EQ(g_CarouselClosed, 1);
    // Takes the panel out of the static again, so the service does not keep a reference to a
    // destroyed panel.
    Call(AppClass("PromoCarouselPanel"), "OnDestroy", panel);
    EXPECT_EQ(Kavrim::PromoService::s_Carousel, nullptr);
    // The configuration is static as well and would carry this test's listener into the next one.
    Kavrim::PromoService::set_Config(nullptr);
}

TEST_F(Promo, ABannerStartsAtItsFirstItemOrAtZeroAndShowsNothingWithoutAPicture)
{
    ScriptRuntime::RunClassConstructor(AppClass("PromoService"));
    // b and d have no definition, so the items are a at 0 and c at 1; the indices below count in
    // this shortened list.
    Kavrim::PromoManifest* manifest = Parse(Manifest(Item("a", Image(320, 50), Image(640, 1136)) + "," + Item("c", Image(320, 50), Image(640, 1136))));
    ASSERT_NE(manifest, nullptr);
    auto* banner = static_cast<Kavrim::PromoBanner*>(world.AddComponent(world.NewGameObject("Banner"), AppClass("PromoBanner")));
    manifest->bannerSettings->firstItemId = ScriptRuntime::NewString("c");
    banner->Setup(manifest->bannerSettings, manifest->items);
    EXPECT_EQ(banner->index, 1);
    // b was the manifest's own choice but is not in the list. The banner falls back to 0 and does
    // not keep the 1 from the previous Setup.
    manifest->bannerSettings->firstItemId = ScriptRuntime::NewString("b"); // left out of the list
    banner->Setup(manifest->bannerSettings, manifest->items);
    EXPECT_EQ(banner->index, 0);
    EXPECT_EQ(banner->shownCount, 0) << "no picture yet: nothing shown";
    // A value that Setup would not choose for two items, so finding it unchanged proves that the
    // call returned before it touched the index.
    banner->index = 5;
    banner->Setup(nullptr, manifest->items);
    EXPECT_EQ(banner->index, 5) << "no settings: nothing happens";
}
// A damaged or cut manifest is refused or read into items that still keep the
// rules: every item with both pictures, each from an allowed address and kept
// under the name its address hashes to; nothing raises.
TEST_F(Promo, DamagedManifestsAreRefusedOrKeepTheRules)
{
    // Includes a plain http address to the machine itself, so damage can also hit the one
    // exception to the https rule.
    const std::string good = Manifest(Item("a", Image(320, 50), Image(640, 1136)) + "," + Item("b", Image(320, 50), Image(640, 1136)) + "," +
                                      Item("c", Image(320, 50, "http://127.0.0.1:9/c.png"), Image(640, 1136)));
    // Shows that the undamaged text parses; otherwise every damaged one could be refused and the
    // test would pass without looking at an item.
    ASSERT_NE(Parse(good), nullptr);
    // Accepts a refusal as well as a manifest, but checks whatever items come out. A script
    // exception is reported with the text that raised it, and the run goes on with the next one.
    const auto check = [&](const std::string& damaged) {
        Kavrim::PromoManifest* manifest = nullptr;
        try
        {
            manifest = Parse(damaged);
        }
        catch (const ScriptRuntime::ScriptThrow&)
        {
            ADD_FAILURE() << "raised on\n" << damaged;
            return;
        }
        if (!manifest || !manifest->items) return;
        for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(manifest->items); ++i)
        {
            auto* item = static_cast<Kavrim::PromoItem*>(ScriptRuntime::ArrayGetRef(manifest->items, i));
            // A failed ASSERT leaves the lambda and not the test, so the remaining texts are still
            // tried.
            ASSERT_NE(item, nullptr);
            for (Kavrim::PromoImage* image : {item->bannerImage, item->pageImage})
            {
                ASSERT_NE(image, nullptr) << damaged;
                const std::string url = ScriptRuntime::StringToUtf8(image->url);
                EXPECT_TRUE(Kavrim::IsAllowedServiceBase(url)) << url;
                // The name has to match the address as it was read from the damaged text, since
                // that is the name the store will look for on disk.
                EXPECT_EQ(ScriptRuntime::StringToUtf8(image->fileName), Kavrim::PromoFileName(url));
            }
        }
    };
    // The characters passed are JSON's punctuation, digits and parts of an https address, so the
    // damage can reach the structure, the numbers and the addresses.
    testsupport::ForEachDamagedText(good, "{}[]\":,0123456789.htps/x", "VR_WEB_SERVICES_FUZZ_RUNS", 300, 1921u, check);
    // Cuts after 0, 7, 14 and so on, up to the last step below the full length; the first text is
    // empty. The steps of 7 keep the number of parses down.
    for (size_t cut = 0; cut < good.size(); cut += 7) check(good.substr(0, cut));
}
} // namespace promo_tests
} // namespace
