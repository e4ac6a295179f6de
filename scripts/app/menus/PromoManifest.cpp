/*
 * Turns the promotions' JSON text into a PromoManifest object. ParseWith finds the app's version
 * table, lets SelectVersion pick a key, and follows that key's value to an entry at the top level
 * of the JSON. The entry lists item names, which are again looked up at the top level and built
 * one by one, with ChooseImage picking the page picture for the screen. An item that is off or
 * incomplete is reported and left out, while a value that should be an integer and is not throws
 * FormatFailure and ends the whole parse with null. The parse keeps no state between calls.
 */
#include "scripts/app/menus/PromoManifest.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiClient.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// All these keys are read through Lookup, so each may also appear in the JSON with the platform
// suffix.
constexpr const char* kEnabledKey = "enabled";
constexpr const char* kFirstBannerKey = "firstBanner";
constexpr const char* kItemsKey = "items";
constexpr const char* kCaptionsKey = "captions";
constexpr const char* kFallbackLanguage = "en";
constexpr const char* kItemEnabledKey = "enabled";
constexpr const char* kClickUrlKey = "clickUrl";
constexpr const char* kBannerImageKey = "banner";
constexpr const char* kPageImagesKey = "pages";
constexpr const char* kWidthKey = "width";
constexpr const char* kHeightKey = "height";
constexpr const char* kUrlKey = "url";

// A value that should be an integer and is not: the whole parse fails.
struct FormatFailure
{
    std::string what;
};

void Report(const PromoParseContext& c, const std::string& line)
{
    if (c.reports) c.reports->push_back(line);
}

// For "items" this tries "items_player" first. Whatever the suffixed key holds wins, even a value
// of the wrong kind: GetList then returns null and does not go back to the plain "items".
const JsonKit::Value* Lookup(const JsonKit::Value& dict, std::string_view key)
{
    if (const JsonKit::Value* v = dict.Find(std::string(key) + kPromoKeySuffix)) return v;
    return dict.Find(key);
}

// Numbers and other kinds are turned into text, so 5 and "5" read the same to the callers. A JSON
// null counts as absent and leaves `out` as it was.
bool TextOf(const JsonKit::Value& v, std::string& out)
{
    if (v.kind == JsonKit::Kind::Null) return false;
    out = v.kind == JsonKit::Kind::String ? v.text : JsonKit::TextForm(v);
    return true;
}

// A missing or null value gives the fallback, but one that is present and no integer throws. The
// two cases differ on purpose for callers: the first is an ordinary default, the second ends
// ParseWith.
int32_t GetInt(const JsonKit::Value& dict, std::string_view key, int32_t fallback)
{
    const JsonKit::Value* v = Lookup(dict, key);
    std::string text;
    if (!v || !TextOf(*v, text)) return fallback;
    int32_t out = 0;
    if (!ParseInt32Text(text, out)) throw FormatFailure{std::string(key) + " is no integer: " + text};
    return out;
}

// Flags are read as integers: 0 is false and any other integer is true. Text that is no integer
// throws, as in GetInt.
bool GetBool(const JsonKit::Value& dict, std::string_view key, bool fallback) { return GetInt(dict, key, fallback ? 1 : 0) != 0; }

bool GetString(const JsonKit::Value& dict, std::string_view key, std::string& out)
{
    const JsonKit::Value* v = Lookup(dict, key);
    return v && TextOf(*v, out);
}

// Missing and wrong kind both give null, so callers have one failure to handle.
const JsonKit::Value* GetDict(const JsonKit::Value& dict, std::string_view key)
{
    const JsonKit::Value* v = Lookup(dict, key);
    return v && v->kind == JsonKit::Kind::Object ? v : nullptr;
}

const JsonKit::Value* GetList(const JsonKit::Value& dict, std::string_view key)
{
    const JsonKit::Value* v = Lookup(dict, key);
    return v && v->kind == JsonKit::Kind::Array ? v : nullptr;
}

ScriptRuntime::Object* NewNamed(const char* name) { return ScriptRuntime::NewObject(AppClassNamed(name)); }

// Height over width, rounded to two decimals so that nearly equal screens count as the same shape:
// 1080x1920 gives 1.7778 and 750x1334 gives 1.7787, and both become 1.78. The width must not be
// zero.
double Shape(double width, double height) { return std::round(height / width * 100.0) / 100.0; }

// Returns null for a picture that cannot be used, and throws when a size is no integer. The sizes
// are read first, so a bad size throws even when the address is missing.
PromoImage* ParseImage(const JsonKit::Value& image)
{
    const int32_t width = GetInt(image, kWidthKey, 0), height = GetInt(image, kHeightKey, 0);
    std::string url;
    // Refusing a zero width here also keeps Shape from dividing by zero later.
    if (width == 0 || height == 0 || !GetString(image, kUrlKey, url) || url.empty()) return nullptr;
    // Pictures come over https only (loopback excepted).
    if (!IsAllowedServiceBase(url)) return nullptr;
    auto* out = static_cast<PromoImage*>(NewNamed("PromoImage"));
    out->url = Text(url);
    out->width = float(width);
    out->height = float(height);
    out->fileName = Text(PromoFileName(url));
    return out;
}

// Takes the caption in the wanted language, or the English one when that is missing or empty.
// `found` tells a missing caption from an empty one: an English caption that is present but empty
// still sets it.
std::string Caption(const JsonKit::Value& top, const std::string& language, const PromoParseContext& c, bool& found)
{
    found = false;
    const JsonKit::Value* captions = GetDict(top, kCaptionsKey);
    if (!captions)
    {
        Report(c, "promo: no captions");
        return {};
    }
    std::string text;
    if (GetString(*captions, language, text) && !text.empty())
    {
        found = true;
        return text;
    }
    found = GetString(*captions, kFallbackLanguage, text);
    return text;
}

// Builds one item, or reports the first thing it lacks and returns null, which costs the manifest
// this item alone. A FormatFailure from a flag or a picture size is not caught here and rejects
// the whole manifest. An item without an "enabled" value is off.
PromoItem* ParseItem(const std::string& name, const JsonKit::Value& item, const PromoParseContext& c)
{
    if (!GetBool(item, kItemEnabledKey, false))
    {
        Report(c, "promo: item " + name + " is off");
        return nullptr;
    }
    std::string click;
    if (!GetString(item, kClickUrlKey, click) || click.empty())
    {
        Report(c, "promo: item " + name + " has no click address");
        return nullptr;
    }
    const JsonKit::Value* bannerObject = GetDict(item, kBannerImageKey);
    PromoImage* banner = bannerObject ? ParseImage(*bannerObject) : nullptr;
    if (!banner)
    {
        Report(c, "promo: item " + name + " has no usable banner picture");
        return nullptr;
    }
    const JsonKit::Value* pages = GetList(item, kPageImagesKey);
    bool malformed = false;
    // An empty list is treated like a missing one, so both end in the same report below.
    PromoImage* page = pages && !pages->items.empty() ? PromoManifestParser::ChooseImage(*pages, c.screenWidth, c.screenHeight, malformed) : nullptr;
    if (!page)
    {
        Report(c, "promo: item " + name + " has no usable page picture");
        return nullptr;
    }
    auto* out = static_cast<PromoItem*>(NewNamed("PromoItem"));
    out->id = Text(name);
    out->bannerImage = banner;
    out->pageImage = page;
    out->clickUrl = Text(click);
    return out;
}
} // namespace

// Refuses empty parts, so "", "1." and "1..2" all fail, as do a single number and five or more
// parts. On failure `parts` may hold the parts read so far, so use it only after true.
bool ParsePromoVersion(std::string_view text, std::vector<uint32_t>& parts)
{
    parts.clear();
    size_t start = 0;
    while (true)
    {
        // Without a further dot, find gives npos and min turns it into the text's end, which marks
        // the last part. After a trailing dot, start equals the size, which substr still accepts
        // and answers with an empty part.
        const size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, dot - start);
        // Nine digits give at most 999999999, which fits in uint32_t, so the sum below cannot
        // overflow.
        if (part.empty() || part.size() > 9) return false;
        uint32_t value = 0;
        for (char ch : part)
        {
            if (ch < '0' || ch > '9') return false;
            value = value * 10 + uint32_t(ch - '0');
        }
        parts.push_back(value);
        if (dot == text.size()) break;
        start = dot + 1;
    }
    return parts.size() >= 2 && parts.size() <= 4;
}

// The first differing part decides, and length matters only when all shared parts are equal: "1.3"
// ranks above "1.2.0", but "1.2" below "1.2.0".
int ComparePromoVersions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    {
        if (i >= a.size()) return -1;
        if (i >= b.size()) return 1;
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

std::string PromoFileName(std::string_view url)
{
    // FNV-1a: stable across runs and builds.
    uint32_t hash = 2166136261u;
    // The cast to uint8_t keeps bytes above 127 from being sign-extended where char is signed,
    // which would change the hash between platforms.
    for (char ch : url) hash = (hash ^ uint8_t(ch)) * 16777619u;
    // Only decimal digits stand between the fixed prefix and suffix, so no character of the
    // address gets into the file name.
    return "promo-" + std::to_string(hash) + ".img";
}

// Picks the key equal to the app version, else the highest one below it. For app "1.4.0" and keys
// "1.2", "1.4" and "2.0" it skips "2.0" as newer and chooses "1.4", which ranks just below
// "1.4.0".
bool PromoManifestParser::SelectVersion(const JsonKit::Value& versions, std::string_view appVersion, std::string& chosen, bool& malformed)
{
    malformed = false;
    std::vector<uint32_t> app, key, best;
    // An app version that cannot be parsed sets `malformed` as well, so the flag does not by
    // itself point to a key.
    if (!ParsePromoVersion(appVersion, app))
    {
        malformed = true;
        return false;
    }
    bool found = false;
    for (const JsonKit::Member& member : versions.members)
    {
        if (!ParsePromoVersion(member.name, key))
        {
            malformed = true;
            return false;
        }
        const int order = ComparePromoVersions(key, app);
        // An exact match ends the search at once, so the keys after it are not read. A malformed
        // key met before it fails the selection.
        if (order == 0)
        {
            chosen = member.name;
            return true;
        }
        if (order > 0) continue;
        // `best` has a meaning only once `found` is set. The comparison is strict, so of two equal
        // keys the first stays.
        if (!found || ComparePromoVersions(key, best) > 0)
        {
            best = key;
            chosen = member.name;
            found = true;
        }
    }
    return found;
}

// Returns at once on a picture of exactly the screen's size; otherwise keeps the one whose shape
// is nearest. Elements that are no objects or no usable pictures are passed over.
PromoImage* PromoManifestParser::ChooseImage(const JsonKit::Value& images, int32_t screenWidth, int32_t screenHeight, bool& malformed)
{
    malformed = false;
    if (screenWidth <= 0 || screenHeight <= 0) return nullptr;
    const double target = Shape(screenWidth, screenHeight);
    PromoImage* best = nullptr;
    for (const JsonKit::Value& element : images.items)
    {
        if (element.kind != JsonKit::Kind::Object) continue;
        PromoImage* image = nullptr;
        try
        {
            image = ParseImage(element);
        }
        catch (const FormatFailure&)
        {
            // Rethrown after setting the flag, so one bad size ends the whole parse instead of
            // skipping the picture.
            malformed = true;
            throw;
        }
        if (!image) continue;
        if (image->width == float(screenWidth) && image->height == float(screenHeight)) return image;
        if (!best)
        {
            best = image;
            continue;
        }
        const double shape = Shape(image->width, image->height), bestShape = Shape(best->width, best->height);
        const double distance = std::fabs(shape - target), bestDistance = std::fabs(bestShape - target);
        // Equal shapes are decided by the nearer height. On a 1080x1920 screen, 720x1280 and
        // 750x1334 both have shape 1.78; the heights are 640 and 586 away, so the second wins.
        // With equal distances but different shapes, the earlier picture stays.
        if (distance < bestDistance || (shape == bestShape && std::fabs(image->height - screenHeight) < std::fabs(best->height - screenHeight)))
            best = image;
    }
    return best;
}

// Every failure that returns null adds a report first, when the context has a list for them. A
// manifest with no usable items is still a result: its array is empty, not null.
PromoManifest* PromoManifestParser::ParseWith(std::string_view text, const PromoParseContext& c)
{
    JsonKit::Value top;
    if (!JsonKit::Parse(text, top) || top.kind != JsonKit::Kind::Object)
    {
        Report(c, "promo: the manifest is no JSON object");
        return nullptr;
    }
    try
    {
        // The table under the app's key maps a version to the name of an entry, not to the entry
        // itself, so several versions can share one.
        const JsonKit::Value* versions = GetDict(top, c.appKey);
        if (!versions)
        {
            Report(c, "promo: no versions for " + c.appKey);
            return nullptr;
        }
        std::string version;
        bool malformed = false;
        if (!SelectVersion(*versions, c.appVersion, version, malformed))
        {
            Report(c, malformed ? "promo: a version key is malformed" : "promo: no version for " + c.appVersion);
            return nullptr;
        }
        std::string entryName;
        // Find and not Lookup, because SelectVersion returned the member's exact name.
        const JsonKit::Value* named = versions->Find(version);
        const JsonKit::Value* entry = named && TextOf(*named, entryName) ? GetDict(top, entryName) : nullptr;
        if (!entry)
        {
            Report(c, "promo: no entry " + entryName);
            return nullptr;
        }
        auto* manifest = static_cast<PromoManifest*>(NewNamed("PromoManifest"));
        // A manifest that is not enabled is still parsed and returned in full; the caller has to
        // read the flag.
        manifest->enabled = GetBool(*entry, kEnabledKey, false);
        manifest->bannerSettings = static_cast<PromoBannerSettings*>(NewNamed("PromoBannerSettings"));
        std::string first;
        // Copied as given, without matching it to the items kept below.
        manifest->bannerSettings->firstItemId = GetString(*entry, kFirstBannerKey, first) ? Text(first) : nullptr;
        bool hasCaption = false;
        const std::string caption = Caption(top, c.language, c, hasCaption);
        manifest->caption = hasCaption ? Text(caption) : nullptr;
        const JsonKit::Value* names = GetList(*entry, kItemsKey);
        if (!names)
        {
            Report(c, "promo: entry " + entryName + " has no items");
            return nullptr;
        }
        // Collected first because the script array needs its length when it is made. Rejected
        // items leave no gaps, the list's order is kept, and a name listed twice gives two items.
        std::vector<PromoItem*> kept;
        for (const JsonKit::Value& nameValue : names->items)
        {
            std::string name;
            TextOf(nameValue, name);
            // Item names are looked up exactly as the list writes them, without trying the
            // platform suffix.
            const JsonKit::Value* item = top.Find(name);
            if (!item || item->kind != JsonKit::Kind::Object)
            {
                Report(c, "promo: no item " + name);
                continue;
            }
            if (PromoItem* parsed = ParseItem(name, *item, c)) kept.push_back(parsed);
        }
        manifest->items = ScriptRuntime::NewArray(AppClassNamed("PromoItem"), int32_t(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i) ScriptRuntime::ArraySetRef(manifest->items, intptr_t(i), kept[i]);
        return manifest;
    }
    catch (const FormatFailure& failure)
    {
        // Reached from any GetInt or GetBool above, including those inside the items, so the
        // partly built manifest is dropped as a whole.
        Report(c, "promo: " + failure.what);
        return nullptr;
    }
}

// The class names here must match those given to NewNamed and AppClassNamed above, since the
// parser creates its objects by name.
void DefinePromoManifest(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<PromoImage>(kAppNamespace, "PromoImage")
        .Field("url", &PromoImage::url)
        .Field("width", &PromoImage::width)
        .Field("height", &PromoImage::height)
        .Field("fileName", &PromoImage::fileName);
    m.DefineClass<PromoBannerSettings>(kAppNamespace, "PromoBannerSettings").Field("firstItemId", &PromoBannerSettings::firstItemId);
    m.DefineClass<PromoItem>(kAppNamespace, "PromoItem")
        .Field("id", &PromoItem::id)
        .Field("bannerImage", &PromoItem::bannerImage, "PromoImage")
        .Field("pageImage", &PromoItem::pageImage, "PromoImage")
        .Field("clickUrl", &PromoItem::clickUrl);
    m.DefineClass<PromoManifest>(kAppNamespace, "PromoManifest")
        .Field("enabled", &PromoManifest::enabled)
        .Field("caption", &PromoManifest::caption)
        .Field("bannerSettings", &PromoManifest::bannerSettings, "PromoBannerSettings")
        .Field("items", &PromoManifest::items, "PromoItem[]");
    // An empty script object type that gives the static Parse a class to be registered on;
    // PromoManifestParser itself does not derive from ScriptRuntime::Object.
    struct Holder : ScriptRuntime::Object
    {
    };
    m.DefineClass<Holder>(kAppNamespace, "PromoManifestParser").Method<&PromoManifestParser::Parse>("Parse", {"text"}).ReturnType("PromoManifest");
}
} // namespace Kavrim
