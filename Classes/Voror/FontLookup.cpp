#include "Classes/Voror/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>

namespace
{
std::string StringOf(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return std::string();
    return reinterpret_cast<const char*>(value);
}

// Whether any family name of the face equals the requested one: fontconfig
// always answers some font, and a substitute is not the family asked for.
bool HasFamily(FcPattern* pattern, const std::string& family)
{
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (value && strcasecmp(reinterpret_cast<const char*>(value), family.c_str()) == 0)
            return true;
    return false;
}
} // namespace

SystemFontDescription LookupSystemFont(const std::string& family, bool bold, bool italic)
{
    SystemFontDescription result;
    if (family.empty() || !FcInit())
        return result;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return result;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult outcome = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
    FcPatternDestroy(pattern);
    if (!match)
        return result;
    if (outcome == FcResultMatch && HasFamily(match, family))
    {
        result.path = StringOf(match, FC_FILE);
        // Paths the font loader cannot take are reported as no path.
        if (result.path.size() > 255)
            result.path.clear();
        result.familyName = StringOf(match, FC_FAMILY);
        result.postScriptName = StringOf(match, FC_POSTSCRIPT_NAME);
        result.styleName = StringOf(match, FC_STYLE);
        int weight = 0, slant = 0;
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
            result.bold = weight >= FC_WEIGHT_BOLD;
        if (FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch)
            result.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return result;
}
