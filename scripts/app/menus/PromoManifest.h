// The promotions' manifest: a JSON text naming, per app version, which
// promotion items to show, each with one banner picture and page pictures
// for several screen shapes. PromoManifestParser picks the entry for the
// running version, keeps the usable items in order and picks each item's
// page picture for the screen. Every key is looked up first with the
// platform suffix, then as it is.
//
// Picture addresses must be https (plain http only to a loopback host): an
// item whose pictures come from anywhere else is left out. A picture's cache
// file name comes from a hash of its address only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace JsonKit
{
class Value;
}

namespace Kavrim
{
inline constexpr const char* kPromoKeySuffix = "_player";

struct PromoImage : ScriptRuntime::Object
{
    ScriptRuntime::String* url;
    float width;
    float height;
    ScriptRuntime::String* fileName;
};

struct PromoBannerSettings : ScriptRuntime::Object
{
    ScriptRuntime::String* firstItemId;
};

struct PromoItem : ScriptRuntime::Object
{
    ScriptRuntime::String* id;
    PromoImage* bannerImage;
    PromoImage* pageImage;
    ScriptRuntime::String* clickUrl;
};

struct PromoManifest : ScriptRuntime::Object
{
    bool enabled;
    ScriptRuntime::String* caption;
    PromoBannerSettings* bannerSettings;
    ScriptRuntime::Array* items; // PromoItem[]
};

// What the parse needs of the configuration and the screen.
struct PromoParseContext
{
    std::string appKey;
    std::string language;
    std::string appVersion;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    std::vector<std::string>* reports = nullptr; // rejections, when wanted
};

// A version number of two to four non-negative integer parts; false otherwise.
bool ParsePromoVersion(std::string_view text, std::vector<uint32_t>& parts);
// Part by part; a missing part ranks below any present one ("1.2" < "1.2.0").
int ComparePromoVersions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
// The cache file name of a picture address.
std::string PromoFileName(std::string_view url);

struct PromoManifestParser
{
    // Null when the text gives no usable manifest (reported).
    static PromoManifest* ParseWith(std::string_view text, const PromoParseContext& context);
    // The chosen version key; false for none. A malformed key sets `malformed`.
    static bool SelectVersion(const JsonKit::Value& versions, std::string_view appVersion, std::string& chosen, bool& malformed);
    // The page picture for a screen of that size; null when none is usable.
    static PromoImage* ChooseImage(const JsonKit::Value& images, int32_t screenWidth, int32_t screenHeight, bool& malformed);
    // The script call: the promotion configuration and the screen.
    static PromoManifest* Parse(ScriptRuntime::String* text);
};

void DefinePromoManifest(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
