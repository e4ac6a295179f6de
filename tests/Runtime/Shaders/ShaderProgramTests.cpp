/*
 * Checks how a shader program picks the variant for a set of keywords, and how a pass recovers
 * when the device refuses some of them. A program is filled with one sub-program per keyword set,
 * so a test can name the expected answer by its position. The refusal tests install a device
 * factory that turns down variants carrying kReject, and the pass tests add hooks that supply an
 * error pass and record what was scheduled. Factory, hooks, error pass and record are
 * process-wide, so scope objects put them in and take them out again.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

using namespace ShaderFX;

namespace
{
ShaderKeywordSet Set(std::initializer_list<int> bits)
{
    ShaderKeywordSet s;
    for (int b : bits)
        s.Enable(b);
    return s;
}

// Keyword indices used directly, with no name registered for them; only kReject means something to
// the factory below.
const int A = 40, B = 41, C = 42, D = 43, kReject = 44;

// A device that refuses every variant carrying kReject.
GpuProgram* RefusingFactory(SubProgram& sub)
{
    GpuProgram* p = new GpuProgram();
    p->m_NotSupported = sub.keywords.IsEnabled(kReject) ? 1 : 0;
    return p;
}

// Installs a factory for one scope. The destructor sets nullptr, not the factory that was there
// before, so two of these must not be nested.
struct FactoryScope
{
    explicit FactoryScope(SubProgramDeviceFactory f) { SetSubProgramDeviceFactory(f); }
    ~FactoryScope() { SetSubProgramDeviceFactory(nullptr); }
};

// The place of a set in the list is the index GetSubProgramAt takes. The caller owns the program.
Program* MakeProgram(std::initializer_list<ShaderKeywordSet> variants)
{
    Program* p = new Program(int(variants.size()), 1);
    for (const ShaderKeywordSet& v : variants)
        p->AddSubProgram(new SubProgram("S", 1, {}, v));
    return p;
}
} // namespace

TEST(ShaderProgram, VariantChoice)
{
    // An unrequested keyword costs more than a missing one: for the request {A, B}, {A} beats {A,
    // B, C}. Equal scores go to the earlier variant, as with {A} and {B} in the third case. The
    // fourth and fifth cases hold the same two variants in both orders, so position cannot explain
    // the win of {C}, which has one unrequested keyword against two.
    const struct { std::vector<ShaderKeywordSet> variants; ShaderKeywordSet request; int expected; } cases[] = {
        { { Set({}), Set({ A }), Set({ A, B, C }) }, Set({ A, B }), 1 },
        { { Set({}), Set({ A }), Set({ A, B, C }), Set({ A, B }) }, Set({ A, B }), 3 },
        { { Set({ A }), Set({ B }) }, Set({ A, B }), 0 },
        { { Set({ C }), Set({ C, D }) }, Set({ A }), 0 },
        { { Set({ C, D }), Set({ C }) }, Set({ A }), 1 },
        { { Set({}), Set({ A }) }, Set({}), 0 },
    };
    for (const auto& c : cases)
    {
        Program p(int(c.variants.size()), 1);
        for (const ShaderKeywordSet& v : c.variants)
            p.AddSubProgram(new SubProgram("S", 1, {}, v));
        // Not 0, so the status check below proves that the lookup wrote it.
        int status = -1;
        SubProgram* got = p.GetSubProgram(c.request, nullptr, status);
        ASSERT_TRUE(got);
        EXPECT_EQ(got, p.GetSubProgramAt(c.expected));
        EXPECT_EQ(status, 0);
        // The cached answer is the same.
        EXPECT_EQ(p.GetSubProgram(c.request, nullptr, status), got);
    }
    EXPECT_EQ(VariantScore(Set({ A, B }), Set({ A, B, C })), -14);
}

TEST(ShaderProgram, RejectedVariantGivesWayToTheNextBest)
{
    FactoryScope factory(&RefusingFactory);
    std::unique_ptr<Program> p(MakeProgram({ Set({ A }), Set({ A, kReject }) }));
    const ShaderKeywordSet request = Set({ A, kReject });
    ShaderKeywordSet rejected;
    int status = 0;
    // The exact match is returned although the device refuses it; the caller learns of the refusal
    // from the status and the rejected set.
    SubProgram* first = p->GetSubProgram(request, &rejected, status);
    EXPECT_EQ(first, p->GetSubProgramAt(1));
    EXPECT_EQ(status, Program::kStatusRejected);
    EXPECT_EQ(rejected, Set({ A, kReject }));
    std::vector<ShaderKeywordSet> unsupported;
    p->CopyUnsupported(unsupported);
    // False goes with a variant being left; the next test gets true with none. The lookup after
    // the removal must not repeat the earlier answer for this request, since that variant is gone.
    EXPECT_EQ(p->RemoveVariants(unsupported), false);
    EXPECT_EQ(p->GetSubProgramCount(), 1);
    EXPECT_EQ(p->GetSubProgram(request, nullptr, status), p->GetSubProgramAt(0));
    EXPECT_EQ(status, 0);
}

TEST(ShaderProgram, ARefusedFirstVariantNeverEntersTheProgram)
{
    FactoryScope factory(&RefusingFactory);
    Program p(1, 1);
    SubProgram* sub = new SubProgram("S", 1, {}, Set({ kReject }));
    // Making the GPU program before the add lets AddSubProgram see the refusal. HasSubPrograms
    // still answers true with a count of 0, so neither can replace the other.
    sub->EnsureGpuProgram();
    p.AddSubProgram(sub);
    EXPECT_TRUE(p.HasSubPrograms());
    EXPECT_EQ(p.GetSubProgramCount(), 0);
    EXPECT_TRUE(p.RemoveVariants({}));
}

TEST(ShaderProgram, ShadowKeywordsAreNoticed)
{
    std::unique_ptr<Program> p(MakeProgram({ Set({}), Set({ 6 }) }));
    EXPECT_TRUE(p->UsesShadowKeywords());
    std::unique_ptr<Program> q(MakeProgram({ Set({ 4, 8 }) }));
    EXPECT_FALSE(q->UsesShadowKeywords());
}

TEST(ShaderProgram, ConcurrentLookupsAgree)
{
    // Several render threads ask for overlapping keyword sets at once; every
    // answer must be the single-threaded one.
    std::vector<ShaderKeywordSet> variants;
    // Eight first keywords with three second ones: variant 10 is {42, 51}.
    for (int i = 0; i < 24; ++i)
        variants.push_back(Set({ 40 + i % 8, 50 + i / 8 }));
    Program p(int(variants.size()), 1);
    for (const ShaderKeywordSet& v : variants)
        p.AddSubProgram(new SubProgram("S", 1, {}, v));
    // The expected answers come from a second program, so the threads start on one that has
    // answered no lookup yet. Pointers differ between the two, hence the comparison by index.
    Program reference(int(variants.size()), 1);
    for (const ShaderKeywordSet& v : variants)
        reference.AddSubProgram(new SubProgram("S", 1, {}, v));
    std::vector<ShaderKeywordSet> requests;
    std::vector<int> expected;
    for (int i = 0; i < 200; ++i)
    {
        // Keyword 53 and those from 60 up are in no variant. Request 24 is {40, 53, 64}, for which
        // variants 0, 8 and 16 tie, so the tie rule is tried under threads too.
        requests.push_back(Set({ 40 + i % 8, 50 + (i / 8) % 4, 60 + i % 5 }));
        int status;
        SubProgram* r = reference.GetSubProgram(requests.back(), nullptr, status);
        int index = -1;
        for (int k = 0; k < reference.GetSubProgramCount(); ++k)
            if (reference.GetSubProgramAt(k) == r)
                index = k;
        expected.push_back(index);
    }
    std::atomic<int> wrong{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (size_t i = 0; i < requests.size(); ++i)
                {
                    // The threads start at requests 0, 37, 74 and 111, so they work on different
                    // sets at the same time.
                    const size_t at = (i + size_t(t) * 37) % requests.size();
                    int status;
                    SubProgram* got = p.GetSubProgram(requests[at], nullptr, status);
                    if (got != p.GetSubProgramAt(expected[at]))
                        ++wrong;
                }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace
{
Pass* gErrorPass = nullptr;
std::vector<std::pair<int32_t, bool>> gScheduled;

// A pass with vertex and fragment programs of the given variants.
Pass* MakePass(std::initializer_list<ShaderKeywordSet> variants)
{
    Pass* pass = NewPass();
    for (int stage : { 1, 2 })
        pass->programs[stage] = MakeProgram(variants);
    return pass;
}

// The destructor takes the hooks out before it releases the error pass, so the hook cannot return
// a pass that is gone.
struct HooksScope
{
    HooksScope()
    {
        PassFallbackHooks hooks;
        hooks.errorShaderPass = [] { return gErrorPass; };
        hooks.scheduleShader = [](int32_t id, bool reset) { gScheduled.emplace_back(id, reset); };
        SetPassFallbackHooks(hooks);
        gErrorPass = MakePass({ Set({}) });
        gScheduled.clear();
    }
    ~HooksScope()
    {
        SetPassFallbackHooks(PassFallbackHooks());
        Pass::Release(gErrorPass);
        gErrorPass = nullptr;
    }
};
} // namespace

TEST(ShaderPass, RefusedVariantsAreDroppedAndTheNextBestDraws)
{
    FactoryScope factory(&RefusingFactory);
    HooksScope hooks;
    Pass* pass = MakePass({ Set({}), Set({ kReject }) });
    ShaderPassState state;
    state.keywords = Set({ kReject });
    SubProgram* out[6] = {};
    pass->SelectSubPrograms(7, out, state);
    ASSERT_NE(out[1], nullptr);
    EXPECT_EQ(out[1]->keywords, Set({}));
    EXPECT_EQ(out[2]->keywords, Set({}));
    // The refused variant has left the program itself. One variant remains, so the pass is not
    // missing a program and nothing is scheduled.
    EXPECT_EQ(pass->programs[1]->GetSubProgramCount(), 1);
    EXPECT_FALSE(pass->programMissing);
    EXPECT_TRUE(gScheduled.empty());
    Pass::Release(pass);
}

TEST(ShaderPass, AStageWithEveryVariantRefusedDrawsWithTheErrorShader)
{
    FactoryScope factory(&RefusingFactory);
    HooksScope hooks;
    // With removal forbidden (render jobs hold programs) the variants stay.
    const struct
    {
        uint8_t forbidRemoval;
        int variantsLeft;
    } cases[] = { { 1, 2 }, { 0, 0 } };
    for (const auto& c : cases)
    {
        gScheduled.clear();
        // Both variants carry kReject, so removing the refused ones empties the stage; only then
        // is programMissing expected.
        Pass* pass = MakePass({ Set({ kReject }), Set({ A, kReject }) });
        ShaderPassState state;
        state.keywords = Set({ A, kReject });
        state.forbidProgramRemoval = c.forbidRemoval;
        SubProgram* out[6] = {};
        pass->SelectSubPrograms(7, out, state);
        // The error shader's first variants stand in, and the shader is queued for re-validation.
        EXPECT_EQ(out[1], gErrorPass->programs[1]->GetSubProgramAt(0));
        EXPECT_EQ(out[2], gErrorPass->programs[2]->GetSubProgramAt(0));
        EXPECT_EQ(pass->programs[1]->GetSubProgramCount(), c.variantsLeft);
        EXPECT_EQ(pass->programMissing, c.variantsLeft == 0);
        ASSERT_FALSE(gScheduled.empty());
        EXPECT_EQ(gScheduled.back(), std::make_pair(int32_t(7), false));
        // Asked again, the remembered answer still draws with the error shader.
        pass->SelectSubPrograms(7, out, state);
        EXPECT_EQ(out[1], gErrorPass->programs[1]->GetSubProgramAt(0));
        Pass::Release(pass);
    }
}
