/*
 * Defines eight global property names and ties the shader tag and keyword tables to start-up and
 * shutdown. The constructor of a file-level object requests the names, and a registered pair of
 * callbacks builds and clears the tables. Tools call the two functions at the end instead, which
 * cover the property names as well.
 */
#include "Runtime/Shaders/ShaderRuntimeGlobals.h"

#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "Runtime/Shaders/ShaderTags.h"

FastPropertyName kSLPropStereoGlobals;
FastPropertyName kSLPropStereoGlobalsLeftRight;
FastPropertyName kSLPropStereoEyeIndex;
FastPropertyName kSLPropEyeIndexLeft;
FastPropertyName kSLPropEyeIndexRight;
FastPropertyName kSLPropStereoEyeIndices;
FastPropertyName kSLPropStereoEyeIndicesLeftRight;
FastPropertyName kSLPropDrawCallInfo;

namespace
{
// One function so the eight requests queue in table order.
struct ShaderRuntimeGlobals
{
    ShaderRuntimeGlobals()
    {
        kSLPropStereoGlobals.Init("VororStereoGlobals");
        kSLPropStereoGlobalsLeftRight.Init("VororStereoGlobals_LeftRight");
        kSLPropStereoEyeIndex.Init("VororStereoEyeIndex");
        kSLPropEyeIndexLeft.Init("VororEyeIndex_Left");
        kSLPropEyeIndexRight.Init("VororEyeIndex_Right");
        kSLPropStereoEyeIndices.Init("VororStereoEyeIndices");
        kSLPropStereoEyeIndicesLeftRight.Init("VororStereoEyeIndices_LeftRight");
        kSLPropDrawCallInfo.Init("VororDrawCallInfo");
    }
} gShaderRuntimeGlobals;

void InitializeTables(void*)
{
    ShaderKeywordRegistry::Initialize();
    InitializeShaderTags();
}
// Takes the tables down in the reverse of the order InitializeTables built them.
void CleanupTables(void*)
{
    CleanupShaderTags();
    ShaderKeywordRegistry::Cleanup();
}
StaticInitializerRegistration gTables(InitializeTables, CleanupTables, 0);
} // namespace

void InitializeShaderData()
{
    // Property names come up first here and go down last in CleanupShaderData, so both tables live
    // within their lifetime. InitializeShaderTags returns at once when its table exists, so a
    // repeated call leaves the tags as they are.
    InitializePropertyNames();
    ShaderKeywordRegistry::Initialize();
    InitializeShaderTags();
}

void CleanupShaderData()
{
    CleanupShaderTags();
    ShaderKeywordRegistry::Cleanup();
    CleanupPropertyNames();
}
