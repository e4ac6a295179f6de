#pragma once

#include <string>

// An installed system font found by family and style; every field empty and
// both flags false when the family is not installed.
struct SystemFontDescription
{
    std::string postScriptName;
    std::string familyName;
    std::string styleName;
    std::string path;
    bool bold = false;
    bool italic = false;
};

// The installed face of the family (or of a metric-compatible alias, as
// Liberation Sans is of Arial) closest to the style. The flags report
// the face found, which may differ from the style asked for.
SystemFontDescription LookupSystemFont(const std::string& family, bool bold, bool italic);
