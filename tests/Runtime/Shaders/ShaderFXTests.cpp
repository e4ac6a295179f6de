/*
 * Builds small serialized shaders in memory, turns them into runtime shaders and checks which
 * subshaders, passes and render states come out. Most tests go through a lookup object, by which
 * the build finds the shaders named as fallbacks, dependencies or reused passes, so those have to
 * be registered before the shader that needs them. Queue and LOD results appear only after
 * SelectSubShader runs on the built shader. The render state tests skip shader building and
 * evaluate state values directly against optional property sheets. Log text is captured where a
 * failure shows itself only as a message.
 */
#include <gtest/gtest.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <map>
#include <memory>
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

using namespace ShaderFX;

namespace
{
// A null lightMode leaves the tag out altogether, which differs from giving it an unknown value.
// With programs set to false the pass has no vertex program, which makes the build drop it as
// unsupported.
SerializedPass MakePass(const char* name, const char* lightMode, bool programs = true)
{
    SerializedPass p;
    p.m_Type = 0;
    p.m_State.m_Name = name;
    if (lightMode)
        p.m_State.m_Tags.tags[kTagLightMode] = GetShaderTagID(lightMode);
    if (programs)
    {
        // Mask 0x6 has bits 1 and 2 set, matching the two program slots filled below; keep the
        // mask and the slots in step.
        p.m_ProgramMask = 0x6;
        p.m_Programs[1].m_SubPrograms.resize(1);
        p.m_Programs[2].m_SubPrograms.resize(1);
    }
    return p;
}

// The queue text is stored as a tag without being checked, so a test can pass a bad queue name and
// see how selection handles it.
SerializedSubShader MakeSub(int lod, std::vector<SerializedPass> passes, const char* queue = nullptr)
{
    SerializedSubShader s;
    s.m_LOD = lod;
    s.m_Passes = std::move(passes);
    if (queue)
        s.m_Tags.tags[kTagQueue] = GetShaderTagID(queue);
    return s;
}

// A tiny set of named shaders standing in for the name registry.
struct Library
{
    // Owns the runtime shaders, so a pointer returned by Add lives until the Library goes or the
    // same name is built again.
    std::map<std::string, std::unique_ptr<RuntimeShader>> built;
    std::map<std::string, bool> present; // present without runtime form: false
    UsedShaderLookup lookup;
    Library()
    {
        // The result has three forms: not found, found with a null pointer, and found with a
        // shader. The build reports the first two with different messages. The lambda holds the
        // address of this Library, so the object must stay where it was constructed.
        lookup.find = [this](const core::string& name, bool& found) -> RuntimeShader* {
            auto p = present.find(name.c_str());
            found = p != present.end();
            auto b = built.find(name.c_str());
            return b == built.end() ? nullptr : b->second.get();
        };
    }
    // The name is recorded as present even when the build returns null. It is recorded after the
    // build, so a shader being added for the first time can't find itself through the lookup.
    RuntimeShader* Add(SerializedShader s)
    {
        RuntimeShader* r = RuntimeShader::Build(s, lookup);
        present[s.m_Name.c_str()] = true;
        if (r)
            built[s.m_Name.c_str()].reset(r);
        return r;
    }
};
} // namespace

TEST(ShaderFX, RenderQueueTexts)
{
    // Matching ignores case, and an offset is added to the base value of the name: Transparent-100
    // is 3000 - 100 = 2900. The sign may be missing and trailing text is ignored, so Overlay5x
    // gives 4000 + 5. A sign with no digits, or a number with no name, is refused.
    const struct { const char* text; bool ok; int32_t value; } cases[] = {
        { "Geometry", true, 2000 }, { "geometry+1", true, 2001 }, { "Transparent-100", true, 2900 },
        { "AlphaTest +5", true, 2455 }, { "Overlay5x", true, 4005 }, { "Background", true, 1000 },
        { "Geometry+", false, 0 }, { "Opaque", false, 0 }, { "3000", false, 0 }, { "", false, 0 },
    };
    for (const auto& c : cases)
    {
        // The odd starting value shows that a failed parse leaves the output untouched.
        int32_t out = -7;
        EXPECT_EQ(ParseRenderQueue(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : -7) << c.text;
    }
}

TEST(ShaderFX, SaturatingConversion)
{
    // A plain C++ cast of NaN or of an out-of-range float to int is undefined, so these inputs
    // need fixed results: zero for NaN and the nearest limit for the rest. Values in range are cut
    // towards zero.
    EXPECT_EQ(SaturatingFloatToInt(NAN), 0);
    EXPECT_EQ(SaturatingFloatToInt(INFINITY), INT32_MAX);
    EXPECT_EQ(SaturatingFloatToInt(-1e30f), INT32_MIN);
    EXPECT_EQ(SaturatingFloatToInt(-1.7f), -1);
    EXPECT_EQ(SaturatingFloatToInt(2.9f), 2);
}

TEST(ShaderFX, UndefinedQueueIsLoggedAndTheShaderKeepsGeometry)
{
    Library lib;
    SerializedShader s;
    s.m_Name = "Q";
    s.m_SubShaders.push_back(MakeSub(0, { MakePass("P", nullptr) }, "Opaque"));
    RuntimeShader* r = lib.Add(s);
    ASSERT_TRUE(r);
    // Capture starts after the build, so the message has to come from SelectSubShader.
    LogCapture log;
    r->SelectSubShader();
    EXPECT_NE(log.Get().find("Shader Q uses undefined Queue: 'Opaque'"), std::string::npos);
    EXPECT_EQ(r->renderQueue, 2000);
    // The subshader keeps -1 for a queue it could not resolve, while the shader as a whole reports
    // the Geometry value.
    EXPECT_EQ(r->subShaders[0]->ownRenderQueue, -1);

    SerializedShader t;
    t.m_Name = "T";
    t.m_SubShaders.push_back(MakeSub(0, { MakePass("P", nullptr) }, "Transparent-100"));
    RuntimeShader* rt = lib.Add(t);
    rt->SelectSubShader();
    EXPECT_EQ(rt->renderQueue, 2900);
    EXPECT_EQ(rt->GetRenderQueue(0), 2900);
}

TEST(ShaderFX, LodChoice)
{
    Library lib;
    SerializedShader s;
    s.m_Name = "Lod";
    for (int lod : { 600, 300, 100 })
        s.m_SubShaders.push_back(MakeSub(lod, { MakePass("P", nullptr) }));
    RuntimeShader* r = lib.Add(s);
    ASSERT_TRUE(r);
    // The first subshader whose LOD fits the limit wins: 350 skips 600 and takes 300 at index 1.
    // If none fits, as with 50, index 0 is used. An own limit of -1 defers to the global one, so
    // 150 picks the LOD 100 entry. Any other own limit replaces the global one, so 700 beats 150
    // and picks index 0.
    const struct { int32_t own; int32_t global; int active; } cases[] = {
        { 350, INT32_MAX, 1 }, { 50, INT32_MAX, 0 }, { -1, INT32_MAX, 0 }, { -1, 150, 2 }, { 700, 150, 0 },
    };
    // The global limit is shared by the whole process, so it is put back after the loop. The
    // checks inside are EXPECT, which lets a failing case still reach the restore.
    const int32_t saved = GlobalMaximumShaderLOD();
    for (const auto& c : cases)
    {
        r->maximumLOD = c.own;
        GlobalMaximumShaderLOD() = c.global;
        r->SelectSubShader();
        EXPECT_EQ(r->activeSubShader, c.active) << c.own << " " << c.global;
    }
    GlobalMaximumShaderLOD() = saved;
}

TEST(ShaderFX, RenderPipelineTagMakesASubshaderIneligible)
{
    Library lib;
    SerializedShader s;
    s.m_Name = "Pipe";
    s.m_SubShaders.push_back(MakeSub(0, { MakePass("A", nullptr) }));
    s.m_SubShaders.push_back(MakeSub(0, { MakePass("B", nullptr) }));
    // Both subshaders have LOD 0, so the first would win on order alone; the tag is what moves the
    // choice to index 1.
    s.m_SubShaders[0].m_Tags.tags[GetShaderTagID("RenderPipeline")] = GetShaderTagID("Custom");
    RuntimeShader* r = lib.Add(s);
    r->SelectSubShader();
    EXPECT_EQ(r->activeSubShader, 1);
}

TEST(ShaderFX, FamiliesOfForwardAndDeferredSubshaders)
{
    // Deferred passes are never built here, so family 4 is shown with its
    // prepass neighbour: a later family is cleared by an earlier, smaller one.
    Library lib;
    SerializedShader s;
    s.m_Name = "Fam";
    s.m_SubShaders.push_back(MakeSub(0, { MakePass("B", "FORWARDBASE"), MakePass("A", "FORWARDADD") }));
    s.m_SubShaders.push_back(MakeSub(0, { MakePass("M", "MOTIONVECTORS") }));
    s.m_SubShaders.push_back(MakeSub(0, { MakePass("X", nullptr) }));
    RuntimeShader* r = lib.Add(s);
    r->SelectSubShader();
    // Each slot holds the index of the subshader chosen for that family, or -1 for none. Subshader
    // 2 has mask 0x5, bits 0 and 2, so it could serve family 2 as well, but subshader 0 comes
    // earlier and takes that slot.
    EXPECT_EQ(r->familySubShader[2], 0);
    EXPECT_EQ(r->familySubShader[5], -1);
    EXPECT_EQ(r->familySubShader[0], 2);
    EXPECT_TRUE(r->subShaders[0]->hasAdditivePass);
    EXPECT_EQ(r->subShaders[2]->familyMask, 0x5u);
    EXPECT_FALSE(r->subShaders[2]->hasLightingPasses);
}

TEST(ShaderFX, FallbackChainIsFlattenedAndSelfFallbackIgnored)
{
    Library lib;
    SerializedShader c, b, a;
    c.m_Name = "C";
    // A shader that names itself as fallback gets its fallback name cleared, and the build still
    // succeeds.
    c.m_FallbackName = "C";
    c.m_SubShaders.push_back(MakeSub(100, { MakePass("c", nullptr) }));
    b.m_Name = "B";
    b.m_FallbackName = "C";
    b.m_SubShaders.push_back(MakeSub(200, { MakePass("b", nullptr) }));
    a.m_Name = "A";
    a.m_FallbackName = "B";
    a.m_SubShaders.push_back(MakeSub(300, { MakePass("a", nullptr) }));
    // C, B, A is the required order, since the lookup finds only what was already added. B's list
    // already contains C's subshader when A copies it, so A reaches C without following the chain
    // itself.
    ASSERT_TRUE(lib.Add(c));
    EXPECT_TRUE(lib.built["C"]->fallbackName.empty());
    ASSERT_TRUE(lib.Add(b));
    RuntimeShader* ra = lib.Add(a);
    ASSERT_EQ(ra->subShaders.size(), 3u);
    EXPECT_EQ(ra->subShaders[0]->lod, 300);
    EXPECT_EQ(ra->subShaders[1]->lod, 200);
    EXPECT_EQ(ra->subShaders[2]->lod, 100);
    // Clones share passes.
    EXPECT_EQ(ra->subShaders[2]->passes[0], lib.built["C"]->subShaders[0]->passes[0]);
    // One reference each from C, from B's clone and from A's clone.
    EXPECT_EQ(ra->subShaders[2]->passes[0]->GetRefCount(), 3);
}

TEST(ShaderFX, MissingFallbackAndDependencyAreReported)
{
    Library lib;
    // Present but never built, so the lookup reports it as found with a null pointer. That leads
    // to the "failed to set" message, while "Nowhere" leads to "not found". Neither stops the
    // build, because the shader has a usable subshader of its own.
    lib.present["Broken"] = true;
    SerializedShader s;
    s.m_Name = "S";
    s.m_FallbackName = "Nowhere";
    s.m_Dependencies.push_back({ "BaseMap", "Gone" });
    s.m_SubShaders.push_back(MakeSub(0, { MakePass("P", nullptr) }));
    LogCapture log;
    ASSERT_TRUE(lib.Add(s));
    EXPECT_TRUE(log.Contains("Shader 'S': fallback shader 'Nowhere' not found\n"));
    EXPECT_TRUE(log.Contains("Shader 'S': dependency 'BaseMap' shader 'Gone' not found\n"));
    s.m_Name = "S2";
    s.m_FallbackName = "Broken";
    s.m_Dependencies.clear();
    ASSERT_TRUE(lib.Add(s));
    EXPECT_TRUE(log.Contains("Shader 'S2': failed to set fallback shader 'Broken'\n"));
}

TEST(ShaderFX, UnsupportedShaderPrintsItsMessageAndUsesTheFallback)
{
    Library lib;
    SerializedShader fallback;
    fallback.m_Name = "Good";
    fallback.m_SubShaders.push_back(MakeSub(0, { MakePass("g", nullptr) }));
    ASSERT_TRUE(lib.Add(fallback));

    SerializedShader s;
    s.m_Name = "Bad";
    s.m_SubShaders.push_back(MakeSub(0, { MakePass("NoPrograms", nullptr, false) }));
    {
        // The braces end this capture before the second build starts its own.
        LogCapture log;
        EXPECT_EQ(lib.Add(s), nullptr);
        EXPECT_TRUE(log.Contains("WARNING: Shader Unsupported: 'Bad' - Pass 'NoPrograms' has no vertex shader\n"));
        EXPECT_TRUE(log.Contains("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"));
    }
    // The same source is built again, now with a fallback. Its own subshader is still dropped, so
    // the single remaining one is the fallback's, recognised by its pass name "g", and the error
    // is not logged.
    s.m_FallbackName = "Good";
    LogCapture log;
    RuntimeShader* r = lib.Add(s);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->subShaders.size(), 1u);
    EXPECT_EQ(r->subShaders[0]->passes[0]->name, "g");
    EXPECT_FALSE(log.Contains("ERROR: Shader"));
}

TEST(ShaderFX, UnsupportedForwardPassTakesItsFamilyWithIt)
{
    Library lib;
    SerializedShader s;
    s.m_Name = "Fwd";
    s.m_SubShaders.push_back(MakeSub(0, { MakePass("Shadow", "SHADOWCASTER"), MakePass("Base", "FORWARDBASE"),
                                            MakePass("Add", "FORWARDADD", false), MakePass("Shadow2", "SHADOWCASTER") }));
    LogCapture log;
    RuntimeShader* r = lib.Add(s);
    ASSERT_TRUE(r);
    // Only the additive pass lacks programs, but the base pass is removed with it, since both
    // belong to the forward family. The two shadow passes stay in their order, so index 1 is now
    // Shadow2.
    ASSERT_EQ(r->subShaders[0]->passes.size(), 2u);
    EXPECT_EQ(r->subShaders[0]->passes[1]->name, "Shadow2");
    EXPECT_FALSE(log.Contains("All passes removed"));
}

TEST(ShaderFX, UsePassSharesPassesAndFailsWithoutMatch)
{
    Library lib;
    SerializedShader base;
    base.m_Name = "Base/Lit";
    base.m_SubShaders.push_back(MakeSub(0, { MakePass("SHADOW", "SHADOWCASTER") }));
    ASSERT_TRUE(lib.Add(base));
    // The last slash separates shader from pass: "Base/Lit/SHADOW" means pass SHADOW of shader
    // Base/Lit. When the reference can't be resolved the only subshader is lost, and the build
    // returns null.
    const struct { const char* use; bool kept; } cases[] = {
        { "Base/Lit/SHADOW", true }, { "Base/Lit/Other", false }, { "NoSlash", false }, { "/SHADOW", false } };
    for (const auto& c : cases)
    {
        SerializedShader s;
        s.m_Name = "User";
        SerializedPass use;
        use.m_Type = 1;
        use.m_UseName = c.use;
        s.m_SubShaders.push_back(MakeSub(0, { use }));
        s.m_DisableNoSubshadersMessage = true;
        // Built directly and not through Add, so "User" never enters the library and each result
        // is freed at the end of its round.
        std::unique_ptr<RuntimeShader> r(RuntimeShader::Build(s, lib.lookup));
        EXPECT_EQ(r != nullptr, c.kept) << c.use;
    }
}

TEST(ShaderFX, ShadowCasterUnitBiasIsDropped)
{
    SerializedPass p = MakePass("Shadow", "SHADOWCASTER");
    // A constant bias of 1, 1 on a shadow caster is reset to 0, 0 when the pass is built.
    p.m_State.offsetFactor = ConstantValue(1);
    p.m_State.offsetUnits = ConstantValue(1);
    Pass* pass = BuildNormalPass(p);
    EXPECT_EQ(pass->state.offsetFactor.value, 0);
    EXPECT_EQ(pass->state.offsetUnits.value, 0);
    // The caller holds a reference to the built pass and has to release it before reusing the
    // pointer.
    Pass::Release(pass);
    // Units now come from a property, so their value isn't known at build time and the factor of 1
    // is kept.
    p.m_State.offsetUnits.name = FastPropertyName::IdOfName("_Bias");
    pass = BuildNormalPass(p);
    EXPECT_EQ(pass->state.offsetFactor.value, 1);
    Pass::Release(pass);

    SerializedPass lit = MakePass("Lit", nullptr);
    // A lit pass without a LightMode tag is given the Vertex one.
    lit.m_State.lighting = true;
    pass = BuildNormalPass(lit);
    EXPECT_EQ(pass->GetTag(kTagLightMode), GetShaderTagID("Vertex"));
    Pass::Release(pass);
}

TEST(ShaderFX, RenderStateClamps)
{
    // The lambdas capture nothing, so they convert to plain function pointers: at picks the input
    // field to set and get reads the matching result.
    struct Case { const char* what; float in; int expected; int (*get)(const EvaluatedState&); StateValue* (*at)(RenderStateValues&); };
    // Most fields are clamped, while the stencil mask keeps its low eight bits. Colour mask 20
    // becomes 15, where masking would give 4; read mask 256 becomes 0, where clamping would give
    // 255. NaN ends as 0 and biases are cut towards zero.
    const Case cases[] = {
        { "colour mask", 20, 15, [](const EvaluatedState& e) { return e.blend[0].writeMask; }, [](RenderStateValues& s) { return &s.blend[0].colMask; } },
        { "blend factor", -3, 0, [](const EvaluatedState& e) { return e.blend[0].src; }, [](RenderStateValues& s) { return &s.blend[0].srcBlend; } },
        { "blend op", 40, 35, [](const EvaluatedState& e) { return e.blend[0].op; }, [](RenderStateValues& s) { return &s.blend[0].blendOp; } },
        { "compare", 9, 8, [](const EvaluatedState& e) { return e.depthCompare; }, [](RenderStateValues& s) { return &s.zTest; } },
        { "cull", 3, 2, [](const EvaluatedState& e) { return e.cull; }, [](RenderStateValues& s) { return &s.culling; } },
        { "cull NaN", NAN, 0, [](const EvaluatedState& e) { return e.cull; }, [](RenderStateValues& s) { return &s.culling; } },
        { "depth bias", -1.7f, -1, [](const EvaluatedState& e) { return e.depthBias; }, [](RenderStateValues& s) { return &s.offsetUnits; } },
        { "huge bias", 1e20f, INT32_MAX, [](const EvaluatedState& e) { return e.depthBias; }, [](RenderStateValues& s) { return &s.offsetUnits; } },
        { "read mask 511", 511, 255, [](const EvaluatedState& e) { return e.stencilReadMask; }, [](RenderStateValues& s) { return &s.stencilReadMask; } },
        { "read mask 256", 256, 0, [](const EvaluatedState& e) { return e.stencilReadMask; }, [](RenderStateValues& s) { return &s.stencilReadMask; } },
    };
    for (const Case& c : cases)
    {
        RenderStateValues s;
        // Each pair is a constant and a property id, with -1 meaning that no property is bound.
        s.stencil = s.stencilFront = s.stencilBack = { { 8, -1 }, { 0, -1 }, { 0, -1 }, { 0, -1 } };
        c.at(s)->value = c.in;
        EvaluatedState e;
        EvaluateRenderState(s, nullptr, nullptr, e);
        EXPECT_EQ(c.get(e), c.expected) << c.what;
    }
}

TEST(ShaderFX, StencilFacesFollowCulling)
{
    RenderStateValues s;
    s.stencil = { { 3, -1 }, { 0, -1 }, { 0, -1 }, { 0, -1 } };
    s.stencilFront = s.stencilBack = { { 8, -1 }, { 0, -1 }, { 0, -1 }, { 0, -1 } };
    EvaluatedState e;
    s.culling.value = 0;
    EvaluateRenderState(s, nullptr, nullptr, e);
    // With culling 0 the shared stencil state, compare 3, is used for both faces instead of the
    // separate front and back ones.
    EXPECT_EQ(e.front.compare, 3);
    EXPECT_EQ(e.back.compare, 3);
    EXPECT_TRUE(e.stencilEnabled);
    s.culling.value = 2;
    EvaluateRenderState(s, nullptr, nullptr, e);
    // With culling 2 the shared state goes to the front only, and the back takes its compare 8
    // from stencilBack.
    EXPECT_EQ(e.front.compare, 3);
    EXPECT_EQ(e.back.compare, 8);
}

TEST(ShaderFX, StateValuesReadPropertiesFromTheSheets)
{
    ShaderPropertySheet material, global;
    const int32_t cull = FastPropertyName::IdOfName("_CullMode");
    const int32_t missing = FastPropertyName::IdOfName("_NotSetAnywhere");
    global.SetFloat(cull, 1);
    RenderStateValues s;
    s.culling = { 0, cull };
    // The property is in neither sheet, so the result is 0; the constant 5 is not used as a
    // default once a property is bound.
    s.offsetFactor = { 5, missing };
    EvaluatedState e;
    EvaluateRenderState(s, &material, &global, e);
    EXPECT_EQ(e.cull, 1);
    EXPECT_EQ(e.slopeScaledDepthBias, 0);
    // Both sheets now hold the property, and the material's 0 wins over the global 1.
    material.SetFloat(cull, 0);
    EvaluateRenderState(s, &material, &global, e);
    EXPECT_EQ(e.cull, 0);
}

TEST(ShaderFX, FallbackCycleAndDepthStopTheBuild)
{
    // Shaders built on demand by the lookup: A falls back to B, B to A; and a
    // long chain L0 -> L1 -> ... that never ends.
    std::map<std::string, SerializedShader> sources;
    // Keeps the shaders built inside the lookup alive, since the build receives them only as raw
    // pointers.
    std::vector<std::unique_ptr<RuntimeShader>> keep;
    UsedShaderLookup lookup;
    int builds = 0;
    lookup.find = [&](const core::string& name, bool& found) -> RuntimeShader* {
        std::string key = name.c_str();
        // Searching from position 0 makes this a prefix test. Each L name creates its own source
        // on request, pointing at the next number: L5 falls back to L6.
        if (key.rfind("L", 0) == 0)
        {
            SerializedShader s;
            s.m_Name = name;
            char next[16];
            std::snprintf(next, sizeof(next), "L%d", std::atoi(key.c_str() + 1) + 1);
            s.m_FallbackName = next;
            s.m_SubShaders.push_back(MakeSub(0, { MakePass("p", nullptr) }));
            sources[key] = s;
        }
        // The build below can re-enter this lambda and insert more sources while it still reads
        // this entry. That works because std::map insertions leave existing iterators and
        // references valid.
        auto it = sources.find(key);
        found = it != sources.end();
        if (!found)
            return nullptr;
        ++builds;
        // Nested builds append to keep first, as the argument is evaluated before the append, so
        // back() is the shader built by this call.
        keep.emplace_back(RuntimeShader::Build(it->second, lookup));
        return keep.back().get();
    };
    SerializedShader a, b;
    a.m_Name = "A";
    a.m_FallbackName = "B";
    a.m_SubShaders.push_back(MakeSub(1, { MakePass("a", nullptr) }));
    b.m_Name = "B";
    b.m_FallbackName = "A";
    b.m_SubShaders.push_back(MakeSub(2, { MakePass("b", nullptr) }));
    sources["A"] = a;
    sources["B"] = b;
    LogCapture log;
    std::unique_ptr<RuntimeShader> ra(RuntimeShader::Build(a, lookup));
    ASSERT_TRUE(ra);
    // A's own subshader plus B's. B's attempt to fall back to A again is refused and logged, but B
    // itself stays usable.
    EXPECT_EQ(ra->subShaders.size(), 2u);
    EXPECT_TRUE(log.Contains("Shader 'B': failed to set fallback shader 'A'\n"));

    builds = 0;
    SerializedShader l0;
    l0.m_Name = "L0";
    l0.m_FallbackName = "L1";
    l0.m_SubShaders.push_back(MakeSub(0, { MakePass("p", nullptr) }));
    std::unique_ptr<RuntimeShader> chain(RuntimeShader::Build(l0, lookup));
    ASSERT_TRUE(chain);
    // L0 is built directly and not counted, so a chain of kMaxFallbackDepth shaders needs one
    // lookup build fewer than that. Every level adds one subshader, which is why the size equals
    // the limit.
    EXPECT_LT(builds, kMaxFallbackDepth);
    EXPECT_EQ(chain->subShaders.size(), size_t(kMaxFallbackDepth));
}
