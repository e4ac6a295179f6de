/*
 * Finds an installed font through fontconfig and reports its file, names and style. A pattern is
 * built from the request, widened by the configuration's substitutions and then matched. The best
 * match counts only if it bears the requested family or a strongly bound alias; otherwise the
 * description stays empty. Strings are copied out of the patterns before those are destroyed, so
 * the result owns its data.
 */
#include "Classes/Voror/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
std::string StringOf(FcPattern* pattern, const char* object)
{
    // The pattern keeps ownership of this string, so it is copied on return; the pointer would
    // dangle once the caller destroys the pattern.
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return std::string();
    return reinterpret_cast<const char*>(value);
}

// The requested family and its metric-compatible aliases: the families the
// configuration binds strongly to the request.
std::vector<std::string> AcceptedFamilies(FcPattern* pattern, const std::string& family)
{
    std::vector<std::string> accepted{ family };
    FcPatternIter it;
    FcPatternIterStart(pattern, &it);
    do
    {
        // Inside a do-while, continue jumps to the loop condition, so skipping another property
        // still advances the iterator.
        if (!FcPatternIterIsValid(pattern, &it) || std::strcmp(FcPatternIterGetObject(pattern, &it), FC_FAMILY) != 0)
            continue;
        const int count = FcPatternIterValueCount(pattern, &it);
        for (int i = 0; i < count; ++i)
        {
            FcValue value;
            FcValueBinding binding = FcValueBindingWeak;
            if (FcPatternIterGetValue(pattern, &it, i, &value, &binding) == FcResultMatch && value.type == FcTypeString &&
                binding == FcValueBindingStrong)
                accepted.push_back(reinterpret_cast<const char*>(value.u.s));
        }
    } while (FcPatternIterNext(pattern, &it));
    return accepted;
}

// Whether any family name of the face is an accepted one: fontconfig always
// answers some font, and a mere substitute is not the family asked for.
bool HasFamily(FcPattern* pattern, const std::vector<std::string>& accepted)
{
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        for (const std::string& family : accepted)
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
    // The aliases that AcceptedFamilies collects are added to the pattern here, so it must run
    // after this call; before it, the pattern holds just the requested name.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    const std::vector<std::string> accepted = AcceptedFamilies(pattern, family);
    FcResult outcome = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
    FcPatternDestroy(pattern);
    if (!match)
        return result;
    if (outcome == FcResultMatch && HasFamily(match, accepted))
    {
        // An overlong path loses only the path: the names and flags below are still filled, so a
        // non-empty familyName does not imply a usable file.
        result.path = StringOf(match, FC_FILE);
        // Paths the font loader cannot take are reported as no path.
        if (result.path.size() > 255)
            result.path.clear();
        result.familyName = StringOf(match, FC_FAMILY);
        result.postScriptName = StringOf(match, FC_POSTSCRIPT_NAME);
        result.styleName = StringOf(match, FC_STYLE);
        int weight = 0, slant = 0;
        // Heavier faces count as bold too: black (210) passes the bold threshold of 200, while
        // demibold (180) does not.
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
            result.bold = weight >= FC_WEIGHT_BOLD;
        // Oblique faces also report italic, since anything but roman counts.
        if (FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch)
            result.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return result;
}
