#pragma once

#include <cstdint>
#include <map>
#include "Runtime/Core/String.h"

// The id of a tag text; names and values share one id space. 0: no tag (the
// empty text).
typedef int32_t ShaderTagID;

// Tag name id -> tag value id.
typedef std::map<ShaderTagID, ShaderTagID> ShaderTagMap;

enum ShaderPassType
{
    kPassAlways = 0,
    kPassVertex,
    kPassVertexLM,
    kPassVertexLMRGBM,
    kPassForwardBase,
    kPassForwardAdd,
    kPassPrepassBase,
    kPassPrepassFinal,
    kPassShadowCaster,
    kPassShadowCollector,
    kPassDeferred,
    kPassMeta,
    kPassMotionVectors,
    kPassNeverExecuted,
    kPassTypeCount
};

// Ids of the built-in tag texts, fixed by their registration order.
enum BuiltinShaderTag
{
    kTagLightMode = 1,
    kTagShadowCaster = 2,
    kTagShadowCollector = 3,
    kTagVertex = 4,
    kTagVertexLM = 5,
    kTagVertexLMRGBM = 6,
    kTagTrue = 7,
    kTagQueue = 8,
    kTagRequireOptions = 9,
    kTagForceNoShadowCasting = 10,
    kTagIgnoreProjector = 11,
    kTagShadowSupport = 12,
    kTagPassFlags = 13,
    kTagRenderType = 14,
    kTagDisableBatching = 15,
    kTagLodFading = 16,
    kTagRenderPipeline = 17,
    kBuiltinShaderTagCount = 27
};

// Registers the text when new; letter case is ignored. Callable from any
// thread after start-up.
ShaderTagID GetShaderTagID(const core::string& text);
ShaderTagID GetShaderTagID(const char* text);
// The text as first registered; "" for 0, "<unknown tag>" for an id nobody has.
core::string GetShaderTagName(ShaderTagID id);
// The LIGHTMODE value id of each pass type; 0 before start-up.
ShaderTagID GetPassTypeTag(int passType);
// The pass type whose LIGHTMODE value is `value`; kPassNeverExecuted for none.
int PassTypeFromLightMode(ShaderTagID value);

void InitializeShaderTags();
void CleanupShaderTags();
