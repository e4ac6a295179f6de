// Rect transforms' managed layout logic over doubles of their engine calls:
// one rect transform's record, no parent.
#include <string>
#include <vector>

#include "scripts/engine/EngineRectTransforms.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "scripts/engine/EnginePhysicsQueries.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/support/ConsoleCapture.h"

using namespace VororEngine;

namespace
{
// Runs the managed layout code of rect transforms against one plain record in place of the engine.
// The doubles bound in the fixture read and write that record whichever transform they are called
// on, so a parent and its child share the same numbers. Set-up restores the record and clears the
// parent, and the expected values in the tests are worked out from those starting numbers. A
// second fixture adds a script module with static probe methods, which log the transforms handed
// to the reapply event, and empties that static event before the runtime goes down.
struct FakeRect
{
    // Returned as it stands and never computed from the other fields: a new sizeDelta does not
    // change it.
    Rect rect;
    Vector2 anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
    // Counts setter calls, so a test can show that a refused request wrote nothing, even where the
    // values would look the same.
    int writes;
};
FakeRect g_Rect;

void FakeGetRect(ScriptRuntime::Object*, Rect* r) { *r = g_Rect.rect; }
// The member pointer is a template argument, so each property gets a plain function of its own
// with the signature the engine call has, and no getter has to be written by hand.
template <Vector2 FakeRect::*F> void FakeGet(ScriptRuntime::Object*, Vector2* v) { *v = g_Rect.*F; }
template <Vector2 FakeRect::*F> void FakeSet(ScriptRuntime::Object*, Vector2* v)
{
    g_Rect.*F = *v;
    ++g_Rect.writes;
}
ScriptRuntime::Object* g_Parent = nullptr; // every rect's parent, none by default
ScriptRuntime::Object* FakeParent(ScriptRuntime::Object*) { return g_Parent; }

class RectTransformLayoutTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        EngineApiTest::SetUp();
        BindEngineCallDoubles({
            { "VororEngine.RectTransform::INTERNAL_get_rect", EngineDouble::Double<&FakeGetRect>() },
            { "VororEngine.RectTransform::INTERNAL_get_anchorMin", EngineDouble::Double<&FakeGet<&FakeRect::anchorMin>>() },
            { "VororEngine.RectTransform::INTERNAL_set_anchorMin", EngineDouble::Double<&FakeSet<&FakeRect::anchorMin>>() },
            { "VororEngine.RectTransform::INTERNAL_get_anchorMax", EngineDouble::Double<&FakeGet<&FakeRect::anchorMax>>() },
            { "VororEngine.RectTransform::INTERNAL_set_anchorMax", EngineDouble::Double<&FakeSet<&FakeRect::anchorMax>>() },
            { "VororEngine.RectTransform::INTERNAL_get_anchoredPosition", EngineDouble::Double<&FakeGet<&FakeRect::anchoredPosition>>() },
            { "VororEngine.RectTransform::INTERNAL_set_anchoredPosition", EngineDouble::Double<&FakeSet<&FakeRect::anchoredPosition>>() },
            { "VororEngine.RectTransform::INTERNAL_get_sizeDelta", EngineDouble::Double<&FakeGet<&FakeRect::sizeDelta>>() },
            { "VororEngine.RectTransform::INTERNAL_set_sizeDelta", EngineDouble::Double<&FakeSet<&FakeRect::sizeDelta>>() },
            { "VororEngine.RectTransform::INTERNAL_get_pivot", EngineDouble::Double<&FakeGet<&FakeRect::pivot>>() },
            { "VororEngine.RectTransform::INTERNAL_set_pivot", EngineDouble::Double<&FakeSet<&FakeRect::pivot>>() },
            { "VororEngine.Transform::get_parentInternal", EngineDouble::Double<&FakeParent>() },
        });
        g_Parent = nullptr;
        // In order: a 100 x 50 rect at (10, 20), anchors stretched from 0 to 1 on both axes,
        // position (3, 4), size delta (100, 50), a centred pivot and no writes yet. Changing a
        // number here changes the expected results of the tests below.
        g_Rect = FakeRect{ { 10, 20, 100, 50 }, { 0, 0 }, { 1, 1 }, { 3, 4 }, { 100, 50 }, { 0.5f, 0.5f }, 0 };
        rt = static_cast<RectTransform*>(ScriptRuntime::NewObject(EngineClass("RectTransform")));
        rt->m_CachedPtr = &g_Rect; // a live engine object to the null tests; only the doubles read it
    }
    // Fills the array with -1, a value no corner of the test rect has, so an element that was not
    // written can be told from one that was.
    ScriptRuntime::Array* Corners(int n)
    {
        ScriptRuntime::Array* a = ScriptRuntime::NewArray(EngineClass("Vector3"), n);
        Vector3* v = static_cast<Vector3*>(ScriptRuntime::ArrayData(a));
        for (int i = 0; i < n; ++i)
            v[i] = Vector3{ -1, -1, -1 };
        return a;
    }
    RectTransform* rt = nullptr;
};
} // namespace

TEST_F(RectTransformLayoutTest, LocalCornersGoRoundTheRectAndBadArraysAreLeftAlone)
{
    ScriptRuntime::Array* six = Corners(6);
    rt->GetLocalCorners(six);
    const Vector3* c = static_cast<const Vector3*>(ScriptRuntime::ArrayData(six));
    // The order is (x, y), (x, y + height), (x + width, y + height), (x + width, y), so 20 + 50 =
    // 70 and 10 + 100 = 110, with z at 0. The two elements past the fourth must keep their -1.
    const Vector3 expected[6] = { { 10, 20, 0 }, { 10, 70, 0 }, { 110, 70, 0 }, { 110, 20, 0 }, { -1, -1, -1 }, { -1, -1, -1 } };
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(c[i].x == expected[i].x && c[i].y == expected[i].y && c[i].z == expected[i].z) << i;
    // Null and an array too short for four corners are the two refused inputs. Each must log once
    // and leave the array as it was.
    for (ScriptRuntime::Array* bad : { static_cast<ScriptRuntime::Array*>(nullptr), Corners(3) })
    {
        // Made anew in each pass, so that the count of one covers this input alone.
        ConsoleCapture console;
        rt->GetLocalCorners(bad);
        EXPECT_EQ(console.Count("GetLocalCorners"), 1u) << console.Get();
        if (bad != nullptr)
        {
            EXPECT_EQ(static_cast<const Vector3*>(ScriptRuntime::ArrayData(bad))[0].x, -1.0f);
        }
    }
}

TEST_F(RectTransformLayoutTest, AnInsetFromTheTopEdgeAnchorsAtTheTop)
{
    // Edge 2 is the top, with an inset of 10 and a size of 40. Both y anchors go to 1, and the
    // pivot then lies 10 + 40 * (1 - 0.5) = 30 below the top, hence the position of -30.
    rt->SetInsetAndSizeFromParentEdge(2, 10, 40);
    EXPECT_EQ(g_Rect.anchorMin.y, 1.0f);
    EXPECT_EQ(g_Rect.anchorMax.y, 1.0f);
    EXPECT_EQ(g_Rect.sizeDelta.y, 40.0f);
    EXPECT_EQ(g_Rect.anchoredPosition.y, -30.0f);
    EXPECT_EQ(g_Rect.anchorMin.x, 0.0f); // the other axis keeps its values
    EXPECT_EQ(g_Rect.sizeDelta.x, 100.0f);
}

TEST_F(RectTransformLayoutTest, SizeWithoutARectParentIsTheSizeAndABadAxisWritesNothing)
{
    // Axis 0 is horizontal. Without a parent there is no parent size to take off, so the size
    // delta is the full 64 although the anchors are stretched.
    rt->SetSizeWithCurrentAnchors(0, 64);
    EXPECT_EQ(g_Rect.sizeDelta.x, 64.0f);
    const int writes = g_Rect.writes;
    // Valid axes are 0 and 1. The exception has to come before the first setter call, which the
    // unchanged write count shows.
    EXPECT_EQ(RaisedBy([&] { rt->SetSizeWithCurrentAnchors(2, 64); }).rfind("System.IndexOutOfRangeException", 0), 0u);
    EXPECT_EQ(g_Rect.writes, writes);
}

TEST_F(RectTransformLayoutTest, ARectParentIsKnownAgainAfterTheScriptRuntimeRestarts)
{
    ScriptRuntime::Class* before = nullptr;
    // The first pass runs in the fixture's domain, the second after a restart, when the class of
    // the parent lies at another address. Class data remembered from the first pass would no
    // longer match.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        ScriptRuntime::Object* parent = ScriptRuntime::NewObject(EngineClass("RectTransform"));
        static_cast<RectTransform*>(parent)->m_CachedPtr = &g_Rect;
        // The strong handle keeps the parent alive while the double hands it out. g_Parent is set
        // back to null before the handle is freed, so it never names an object that may be gone.
        const uint32_t keep = ScriptRuntime::NewGCHandle(parent, ScriptRuntime::kHandleStrong);
        g_Parent = parent;
        // Stretched across the parent's 100 units: the size is what it adds to them.
        rt->SetSizeWithCurrentAnchors(0, 64);
        // 64 - 100 * (1 - 0) = -36. A parent not recognised as a rect transform would count as
        // having no size and leave 64 here.
        EXPECT_EQ(g_Rect.sizeDelta.x, -36.0f);
        g_Parent = nullptr;
        ScriptRuntime::FreeGCHandle(keep);
        if (run == 0)
        {
            // Kept only to compare addresses later; the class itself is gone after the TearDown
            // below.
            before = EngineClass("RectTransform");
            // Called by hand to end the first runtime. The test framework calls it again after the
            // test, and that call takes down the domain made here.
            TearDown();
            // Another assembly first, so the new domain's classes lie elsewhere.
            ASSERT_NE(ScriptRuntime::CreateRootDomain("Restarted"), nullptr);
            ASSERT_NE(ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "mscorlib.dll"), nullptr);
            ASSERT_NE(ScriptRuntime::NewObject(ScriptRuntime::FindCorlibClass("System", "Object")), nullptr);
            // m_Image and rt still point into the domain that was torn down, so both are replaced
            // before the next pass uses them.
            m_Image = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.dll");
            ASSERT_NE(m_Image, nullptr);
            ASSERT_NE(EngineClass("RectTransform"), before) << "the restart made new classes";
            rt = static_cast<RectTransform*>(ScriptRuntime::NewObject(EngineClass("RectTransform")));
            rt->m_CachedPtr = &g_Rect;
        }
    }
}

TEST_F(RectTransformLayoutTest, FlippingOneAxisKeepingPositionsChangesOnlyThePivot)
{
    g_Rect.pivot = Vector2{ 0.25f, 0.75f };
    // Axis 0, positions kept, children left out. The pivot is mirrored, 1 - 0.25 = 0.75, in a
    // single write; y was 0.75 from the start and stays so.
    RectTransformUtility::FlipLayoutOnAxis(rt, 0, true, false);
    EXPECT_EQ(g_Rect.pivot.x, 0.75f);
    EXPECT_EQ(g_Rect.pivot.y, 0.75f);
    EXPECT_EQ(g_Rect.writes, 1);
    // With positions not kept, the position changes sign from 3 to -3 and the anchors are mirrored
    // and swapped: min becomes 1 - 1 = 0 and max 1 - 0 = 1, so the full stretch maps onto itself.
    RectTransformUtility::FlipLayoutOnAxis(rt, 0, false, false);
    EXPECT_EQ(g_Rect.anchoredPosition.x, -3.0f);
    EXPECT_EQ(g_Rect.anchorMin.x, 0.0f);
    EXPECT_EQ(g_Rect.anchorMax.x, 1.0f);
}

TEST_F(RectTransformLayoutTest, WithoutACameraScreenPointsLookAlongZ)
{
    // With no camera the screen point is used as x and y directly, and the ray starts at z = -100
    // and runs towards positive z.
    const Ray ray = RectTransformUtility::ScreenPointToRay(nullptr, Vector2{ 5, 7 });
    EXPECT_EQ(ray.origin.x, 5.0f);
    EXPECT_EQ(ray.origin.y, 7.0f);
    EXPECT_EQ(ray.origin.z, -100.0f);
    EXPECT_EQ(ray.direction.z, 1.0f);
    // The way back, also without a camera, just drops z.
    const Vector2 screen = RectTransformUtility::WorldToScreenPoint(nullptr, Vector3{ 1, 2, 3 });
    EXPECT_EQ(screen.x, 1.0f);
    EXPECT_EQ(screen.y, 2.0f);
}

namespace
{
std::vector<RectTransform*> g_Driven;
// Both methods are static, so their delegates are made with a null target. Other takes no argument
// and fits a different delegate type from Seen, which the refusal test needs.
struct DrivenProbe : ScriptRuntime::Object
{
    static void Seen(RectTransform* driven) { g_Driven.push_back(driven); }
    static void Other() {}
};
void DefineRectLayoutTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<DrivenProbe>("RectLayoutTests", "DrivenProbe").Method<&DrivenProbe::Seen>("Seen", {"driven"}).Method<&DrivenProbe::Other>("Other");
}

class DrivenPropertiesTest : public RectTransformLayoutTest
{
protected:
    void SetUp() override
    {
        ScriptRuntime::RegisterModule("RectLayoutTests.dll", &DefineRectLayoutTests);
        RectTransformLayoutTest::SetUp();
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "RectLayoutTests.dll");
        ASSERT_NE(m_Tests, nullptr);
        g_Driven.clear();
    }
    void TearDown() override
    {
        // The event is static and outlives a test. It is emptied before the base class ends the
        // domain its delegates live in, also when a test stopped half-way.
        RectTransform::reapplyDrivenProperties = nullptr;
        RectTransformLayoutTest::TearDown();
    }
    ScriptRuntime::DelegateObject* Handler(const char* delegateType)
    {
        ScriptRuntime::Class* rect = EngineClass("RectTransform");
        ScriptRuntime::Class* type = ScriptRuntime::FindClass(m_Image, "VororEngine", delegateType);
        // The name is tried as a top-level type first and then among the types nested in
        // RectTransform. The loop ends at the match or when the index runs past the last nested
        // type.
        for (size_t i = 0; type == nullptr && ScriptRuntime::GetNestedClass(rect, i); ++i)
            if (std::string(ScriptRuntime::GetClassName(ScriptRuntime::GetNestedClass(rect, i))) == delegateType)
                type = ScriptRuntime::GetNestedClass(rect, i);
        const ScriptRuntime::Method* seen = ScriptRuntime::FindMethod(ScriptRuntime::FindClass(m_Tests, "RectLayoutTests", "DrivenProbe"), "Seen", 1);
        return ScriptRuntime::NewDelegate(type, nullptr, seen);
    }
    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

TEST_F(DrivenPropertiesTest, DrivenTransformsReachEachHandlerUntilItIsRemoved)
{
    RectTransform::SendReapplyDrivenProperties(rt); // an empty list is no call
    ScriptRuntime::DelegateObject* first = Handler("ReapplyDrivenProperties");
    ScriptRuntime::DelegateObject* second = Handler("ReapplyDrivenProperties");
    RectTransform::add_reapplyDrivenProperties(first);
    RectTransform::add_reapplyDrivenProperties(second);
    RectTransform::SendReapplyDrivenProperties(rt);
    // Both handlers wrap the same static method, so the entries look alike; that there are two of
    // them shows both ran.
    EXPECT_EQ(g_Driven, (std::vector<RectTransform*>{ rt, rt }));
    RectTransform::remove_reapplyDrivenProperties(first);
    RectTransform::remove_reapplyDrivenProperties(second);
    EXPECT_EQ(RectTransform::reapplyDrivenProperties, nullptr);
    RectTransform::SendReapplyDrivenProperties(rt);
    // The log was not cleared, so a size still at two means the emptied list made no further call.
    EXPECT_EQ(g_Driven.size(), 2u);
}

TEST_F(DrivenPropertiesTest, AHandlerOfAnotherDelegateTypeIsRefusedAndTheListKept)
{
    ScriptRuntime::Class* canvas = EngineClass("Canvas");
    ScriptRuntime::Class* other = nullptr;
    // WillRenderCanvases is nested in Canvas, so it is found by walking the nested types. Any
    // delegate type other than the event's own would do, as long as Other fits it.
    for (size_t i = 0; ScriptRuntime::Class* nested = ScriptRuntime::GetNestedClass(canvas, i); ++i)
        if (std::string(ScriptRuntime::GetClassName(nested)) == "WillRenderCanvases")
            other = nested;
    ASSERT_NE(other, nullptr);
    ScriptRuntime::DelegateObject* wrong =
        ScriptRuntime::NewDelegate(other, nullptr, ScriptRuntime::FindMethod(ScriptRuntime::FindClass(m_Tests, "RectLayoutTests", "DrivenProbe"), "Other", 0));
    // Alone it would become the list: the cast refuses it.
    EXPECT_EQ(RaisedBy([&] { RectTransform::add_reapplyDrivenProperties(wrong); }).rfind("System.InvalidCastException", 0), 0u);
    EXPECT_EQ(RectTransform::reapplyDrivenProperties, nullptr);
    // Beside a handler it cannot be combined at all.
    RectTransform::add_reapplyDrivenProperties(Handler("ReapplyDrivenProperties"));
    // Kept to compare identity: after the refusal the field must hold this very delegate, not a
    // new combination.
    ScriptRuntime::DelegateObject* kept = RectTransform::reapplyDrivenProperties;
    EXPECT_EQ(RaisedBy([&] { RectTransform::add_reapplyDrivenProperties(wrong); }).rfind("System.ArgumentException", 0), 0u);
    EXPECT_EQ(RectTransform::reapplyDrivenProperties, kept);
}

TEST_F(DrivenPropertiesTest, ScriptsReachThePlaneAndTheScreenPointHelpersByName)
{
    ScriptRuntime::Class* planeClass = EngineClass("Plane");
    ASSERT_NE(planeClass, nullptr);
    Plane plane{};
    Vector3 normal{ 0, 0, 2 }, point{ 1, 2, 3 };
    // Invoke takes an array of pointers to the argument values, and for a struct method a pointer
    // to the raw struct as its target.
    void* ctorArgs[] = { &normal, &point };
    ScriptRuntime::Invoke(ScriptRuntime::FindMethod(planeClass, ".ctor", 2), &plane, ctorArgs, nullptr);
    // The normal came in with length 2 and must have been normalised. With the point (1, 2, 3) the
    // plane is z = 3.
    EXPECT_EQ(plane.get_normal().z, 1.0f);
    Ray ray{ { 1, 2, 4 }, { 0, 0, -1 } };
    float enter = 0.0f;
    // The second parameter is an output, so Raycast writes the distance straight into the local:
    // from z = 4 down to z = 3 is 1.
    void* rayArgs[] = { &ray, &enter };
    ScriptRuntime::Object* hit = ScriptRuntime::Invoke(ScriptRuntime::FindMethod(planeClass, "Raycast", 2), &plane, rayArgs, nullptr);
    ASSERT_NE(hit, nullptr);
    // A value returned through Invoke comes back boxed and has to be unboxed before it is read.
    EXPECT_TRUE(*static_cast<bool*>(ScriptRuntime::Unbox(hit)));
    EXPECT_EQ(enter, 1.0f);

    ScriptRuntime::Class* utility = EngineClass("RectTransformUtility");
    ASSERT_NE(utility, nullptr);
    // Only the presence of the names is checked. The -1 accepts any parameter count, so overloads
    // do not matter.
    for (const char* name : { "ScreenPointToWorldPointInRectangle", "ScreenPointToLocalPointInRectangle", "ScreenPointToRay", "WorldToScreenPoint",
             "FlipLayoutOnAxis", "FlipLayoutAxes", "GetTransposed", "RectangleContainsScreenPoint", "PixelAdjustPoint", "PixelAdjustRect" })
        EXPECT_NE(ScriptRuntime::FindMethod(utility, name, -1), nullptr) << name;
}
