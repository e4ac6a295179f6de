/*
 * Drives the script-side Transform, RectTransform and object-search calls against live native
 * objects and compares the outcome with the native side. The shared fixture builds one root per
 * test, and tests hang their objects below it, turning native transforms into script objects to
 * make the calls. Many tests walk a table of cases; in the sibling test each row starts from the
 * state the previous one left. Objects that end up outside the root must be destroyed by the test
 * itself, because teardown destroys just the root's object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineObjects.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Owns the root for one test. Children made below it have no cleanup of their own in the tests, so
// a test that unparents an object or creates one without a parent has to destroy it before it
// ends.
class TransformBindingTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLiveBindings();
        m_Root = &Make("root", nullptr);
    }
    void TearDown() override { DestroyObjectChecked(&m_Root->GetGameObject()); }

    // With a null parent the new object stays a root of its own. Otherwise it is attached
    // natively, without a script call, so the setup does not depend on the bindings under test.
    Transform& Make(const char* name, Transform* parent)
    {
        Transform& t = *CreateGameObject(name, "Transform", nullptr).GetTransformPtr();
        if (parent != nullptr)
            t.SetParent(parent);
        return t;
    }

    // The cast is unchecked and names only the base type. Callers with a RectTransform cast the
    // result down once more, which is right only when the native object really is one.
    static VororEngine::Transform* Script(Transform& t)
    {
        return static_cast<VororEngine::Transform*>(Scripting::GetOrCreateScriptObject(&t).Get());
    }

    // Joins the names with no separator, so sibling tests use one-letter names: children c, a, b
    // read as "cab".
    std::string ChildNames(Transform& t)
    {
        std::string names;
        for (int i = 0; i < t.GetChildrenCount(); ++i)
            names += t.GetChild(i).GetGameObject().GetName();
        return names;
    }

    Transform* m_Root = nullptr;
};
} // namespace

TEST_F(TransformBindingTree, SiblingOrder)
{
    Transform& a = Make("a", m_Root);
    Make("b", m_Root);
    Transform& c = Make("c", m_Root);

    // The move is a plain function pointer, so the lambdas in the table can't capture anything and
    // get their transform as the argument.
    struct Step
    {
        Transform* moved;
        void (*move)(VororEngine::Transform*);
        const char* order;
    };
    // Rows build on each other, so inserting or reordering one changes what the later ones must
    // expect. From "abc", c to index 0 gives "cab" and -1 sends it to the end again. Later a goes
    // to 1 for "bac", and 1000 is clamped to the last place for "bca". The final row sets the
    // index a already has and must change nothing.
    const Step steps[] = {
        {&c, [](VororEngine::Transform* t) { t->SetSiblingIndex(0); }, "cab"},
        {&c, [](VororEngine::Transform* t) { t->SetSiblingIndex(-1); }, "abc"},
        {&c, [](VororEngine::Transform* t) { t->SetAsFirstSibling(); }, "cab"},
        {&c, [](VororEngine::Transform* t) { t->SetAsLastSibling(); }, "abc"},
        {&a, [](VororEngine::Transform* t) { t->SetSiblingIndex(1); }, "bac"},
        {&a, [](VororEngine::Transform* t) { t->SetSiblingIndex(1000); }, "bca"},
        {&a, [](VororEngine::Transform* t) { t->SetSiblingIndex(2); }, "bca"},
    };
    for (const Step& s : steps)
    {
        s.move(Script(*s.moved));
        EXPECT_EQ(ChildNames(*m_Root), s.order);
    }
    // The table ends at "bca", so a sits at 2 and c at 1.
    EXPECT_EQ(Script(a)->GetSiblingIndex(), 2);
    EXPECT_EQ(Script(c)->GetSiblingIndex(), 1);

    Script(*m_Root)->SetSiblingIndex(5); // a root keeps no sibling order
    EXPECT_EQ(Script(*m_Root)->GetSiblingIndex(), 0);
}

TEST_F(TransformBindingTree, PathSearch)
{
    // Two children share the name "a" and only the second has a child, so the cases can tell the
    // first match from a search that goes on to the next one.
    Transform& first = Make("a", m_Root);
    Transform& second = Make("a", m_Root);
    Transform& grandchild = Make("x", &second);
    Make("ab", m_Root);
    VororEngine::Transform* root = Script(*m_Root);

    struct Case
    {
        VororEngine::Transform* from;
        const char* path; // null: a null string
        Transform* found;
    };
    // "a/x" must get past the first "a", which has no "x", and reach the grandchild through the
    // second. "A" finds nothing because case counts, and "ab" must match the whole name, not stop
    // at "a". From the grandchild, "../../a" climbs to the root and then takes the first "a"
    // again, not the one it came from. ".." from the root fails, as it has no parent.
    const Case cases[] = {
        {root, "", m_Root},
        {root, nullptr, m_Root},
        {root, "a", &first},
        {root, "a/x", &grandchild},
        {root, "A", nullptr},
        {root, "a/", &first}, // the empty rest names the child itself
        {root, "ab", m_Root->GetChildPtr(2)},
        {root, "..", nullptr},
        {Script(grandchild), "..", &second},
        {Script(grandchild), "../..", m_Root},
        {Script(grandchild), "../../a", &first},
        {root, "missing/x", nullptr},
    };
    for (const Case& c : cases)
    {
        // A null path goes in as a null script string, which is a different input from the empty
        // string even though both rows expect the start transform.
        ScriptRuntime::String* path = c.path ? ScriptRuntime::NewString(c.path) : nullptr;
        VororEngine::Transform* found = c.from->Find(path);
        // Compares native pointers, and reads one only from a non-null result, so a failed search
        // compares as null.
        EXPECT_EQ(found ? VororEngine::CachedPtrOf(found) : nullptr, c.found) << (c.path ? c.path : "(null)");
    }
}

TEST_F(TransformBindingTree, EnumeratorReadsTheCountOnEveryStep)
{
    Make("a", m_Root);
    auto* e = static_cast<VororEngine::TransformEnumerator*>(Script(*m_Root)->GetEnumerator());
    // A new enumerator stands before the first child, so reading the current one raises until
    // MoveNext has been called.
    EXPECT_EQ(RaisedBy([&] { e->get_Current(); }), "VororEngine.VororException: Transform child out of bounds");
    std::vector<std::string> seen;
    while (e->MoveNext())
    {
        auto* child = static_cast<VororEngine::Transform*>(e->get_Current());
        seen.push_back(static_cast<Transform*>(VororEngine::CachedPtrOf(child))->GetGameObject().GetName());
        // Adds a child just once, in the middle of the walk. MoveNext must see the count go from 1
        // to 2 and deliver "late" too; adding on every step would keep the loop from ending.
        if (seen.size() == 1)
            Make("late", m_Root);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "late"}));
    // Once MoveNext has returned false the position is past the last child, and reading it raises
    // the same error as before the start.
    EXPECT_EQ(RaisedBy([&] { e->get_Current(); }), "VororEngine.VororException: Transform child out of bounds");
    // Reset goes back before the first child, so the next MoveNext succeeds again.
    e->Reset();
    EXPECT_TRUE(e->MoveNext());
}

TEST_F(TransformBindingTree, FindObjectsOfTypeSkipsInactiveObjects)
{
    Transform& active = Make("active", m_Root);
    Transform& inactive = Make("inactive", m_Root);
    inactive.GetGameObject().SetActive(false);
    ScriptRuntime::Object* type = ScriptRuntime::SystemTypeFromClass(Scripting::FindClass("VororEngine.dll", "VororEngine", "Transform"));

    ScriptRuntime::Array* found = VororEngine::ObjectApi::FindObjectsOfType(type);
    // Collects native pointers so that the results can be searched for the transforms made above.
    // Other transforms, such as the root's, may be in the list too, so the checks look for
    // membership and not for an exact list.
    std::vector<void*> natives;
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(found); ++i)
        natives.push_back(VororEngine::CachedPtrOf(ScriptRuntime::ArrayGetRef(found, i)));
    EXPECT_NE(std::find(natives.begin(), natives.end(), &active), natives.end());
    EXPECT_EQ(std::find(natives.begin(), natives.end(), &inactive), natives.end());
    EXPECT_NE(VororEngine::ObjectApi::FindObjectOfType(type), nullptr);

    ScriptRuntime::Array* everything = EngineCall::Object_FindObjectsOfTypeIncludingAssets(type);
    // Strictly greater, since the longer list must hold at least the inactive transform that the
    // first search left out.
    EXPECT_GT(ScriptRuntime::GetArrayLength(everything), ScriptRuntime::GetArrayLength(found)) << "loaded mode keeps inactive objects";
}

TEST_F(TransformBindingTree, FindObjectsOfTypeFindsScriptComponentsAndScriptableObjects)
{
    ScriptRuntime::Class* recorder = Scripting::FindClass("ScriptingTests.dll", "ScriptingTests", "Recorder");
    Transform& holder = Make("holder", m_Root);
    Transform& hidden = Make("hidden", m_Root);
    auto* go = static_cast<VororEngine::GameObject*>(Scripting::GetOrCreateScriptObject(&holder.GetGameObject()).Get());
    VororEngine::Component* added = VororEngine::GetOrAddComponent(go, recorder);
    auto* inactiveGo = static_cast<VororEngine::GameObject*>(Scripting::GetOrCreateScriptObject(&hidden.GetGameObject()).Get());
    // Both objects get the component while active; only afterwards is the second one switched off,
    // so the search has a real component to leave out.
    VororEngine::GetOrAddComponent(inactiveGo, recorder);
    hidden.GetGameObject().SetActive(false);
    ASSERT_NE(added, nullptr);

    struct Case
    {
        ScriptRuntime::Class* klass;
        const char* name;
    };
    // Asking for the base class must find the same single component, so no other active script
    // component may be alive while this test runs.
    const Case cases[] = {
        {recorder, "the script's own class"},
        {Scripting::FindClass("VororEngine.dll", "VororEngine", "ScriptBehaviour"), "its engine base class"},
    };
    for (const Case& c : cases)
    {
        ScriptRuntime::Array* found = VororEngine::ObjectApi::FindObjectsOfTypeGeneric(c.klass);
        ASSERT_NE(found, nullptr) << c.name;
        std::vector<ScriptRuntime::Object*> objects;
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(found); ++i)
            objects.push_back(ScriptRuntime::ArrayGetRef(found, i));
        // The count proves the holder's own script object is in the result, and the size check
        // below proves nothing else is.
        EXPECT_EQ(std::count(objects.begin(), objects.end(), added), 1) << c.name;
        EXPECT_EQ(objects.size(), 1u) << c.name << ": the inactive object's component is left out";
    }
    EXPECT_EQ(VororEngine::ObjectApi::FindObjectOfTypeGeneric(recorder), added);

    // A scriptable object has no game object and is found all the same.
    ScriptRuntime::Class* settings = Scripting::FindClass("ScriptingTests.dll", "ScriptingTests", "Settings");
    VororEngine::ScriptableObject* made = VororEngine::ScriptableObjectApi::CreateInstanceGeneric(settings);
    ASSERT_NE(made, nullptr);
    ScriptRuntime::Array* found = VororEngine::ObjectApi::FindObjectsOfTypeGeneric(settings);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(found), 1);
    EXPECT_EQ(VororEngine::ObjectApi::FindObjectOfTypeGeneric(settings), made);
    // It hangs on no game object, so the fixture's teardown would not reach it, and it would still
    // be alive in later tests.
    VororEngine::Object::DestroyImmediate(made);
}

TEST_F(TransformBindingTree, GenericFindsAnswerInTheirTypeArgument)
{
    Make("child", m_Root);
    struct Case
    {
        ScriptRuntime::Class* klass;
        bool anyFound;
    };
    // Component is a base of Transform, so it shows that a search by base class succeeds. No
    // Recorder is made here, so the last row covers an empty result, which holds only if other
    // tests clean up theirs.
    const Case cases[] = {
        {Scripting::FindClass("VororEngine.dll", "VororEngine", "Transform"), true},
        {Scripting::FindClass("VororEngine.dll", "VororEngine", "Component"), true},
        {Scripting::FindClass("ScriptingTests.dll", "ScriptingTests", "Recorder"), false},
    };
    for (const Case& c : cases)
    {
        const char* name = ScriptRuntime::GetClassName(c.klass);
        ScriptRuntime::Array* untyped = VororEngine::ObjectApi::FindObjectsOfType(ScriptRuntime::SystemTypeFromClass(c.klass));
        ScriptRuntime::Array* typed = VororEngine::ObjectApi::FindObjectsOfTypeGeneric(c.klass);
        ASSERT_NE(typed, nullptr) << name;
        // The typed array's element class must be the type argument itself, even when the array is
        // empty or its elements are of a derived class.
        EXPECT_EQ(ScriptRuntime::GetElementClass(ScriptRuntime::GetObjectClass(typed)), c.klass) << name;
        ASSERT_EQ(ScriptRuntime::GetArrayLength(typed), ScriptRuntime::GetArrayLength(untyped)) << name;
        // Both searches must return the same script objects in the same order, so the typed one
        // differs only in its array type.
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(typed); ++i)
            EXPECT_EQ(ScriptRuntime::ArrayGetRef(typed, i), ScriptRuntime::ArrayGetRef(untyped, i)) << name;
        VororEngine::Object* first = VororEngine::ObjectApi::FindObjectOfTypeGeneric(c.klass);
        EXPECT_EQ(first != nullptr, c.anyFound) << name;
        EXPECT_TRUE(first == nullptr || ScriptRuntime::IsInstance(first, c.klass)) << name;
    }
    // No type argument: the engine refuses it with its log line; the null result converts to null, never a crash.
    ScriptRuntime::Array* none = reinterpret_cast<ScriptRuntime::Array*>(1);
    // An empty text means that nothing was raised.
    EXPECT_EQ(RaisedBy([&] { none = VororEngine::ObjectApi::FindObjectsOfTypeGeneric(nullptr); }), "");
    EXPECT_EQ(none, nullptr);
}

namespace
{
VororEngine::Vector2 V2(float x, float y)
{
    return VororEngine::Vector2{x, y};
}

// Puts the four values in a vector so that one exact comparison covers them all and a failure
// prints the whole rectangle.
std::vector<float> RectOf(VororEngine::RectTransform* t)
{
    const VororEngine::Rect r = t->get_rect();
    return {r.x, r.y, r.width, r.height};
}
} // namespace

TEST_F(TransformBindingTree, RectTransformsLayOutInTheirParentsRectangle)
{
    GameObject& panelObject = CreateGameObject("panel", "RectTransform", nullptr);
    auto& panel = *static_cast<RectTransform*>(panelObject.GetTransformPtr());
    panel.SetParent(m_Root);
    GameObject& fillObject = CreateGameObject("fill", "RectTransform", nullptr);
    auto& fill = *static_cast<RectTransform*>(fillObject.GetTransformPtr());
    fill.SetParent(&panel);
    auto* panelScript = static_cast<VororEngine::RectTransform*>(Script(panel));
    auto* fillScript = static_cast<VororEngine::RectTransform*>(Script(fill));
    EXPECT_STREQ(ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(panelScript)), "RectTransform");

    // A rectangle is relative to its own pivot: with size 100 and the pivot in the middle, x
    // starts at -0.5 * 100 = -50.
    EXPECT_EQ(RectOf(panelScript), (std::vector<float>{-50, -50, 100, 100})) << "size delta 100 around the centre pivot";
    // With the anchors on opposite corners of the parent, the size is the parent's size plus the
    // size delta, here 100 + 0.
    fillScript->set_anchorMin(V2(0, 0));
    fillScript->set_anchorMax(V2(1, 1));
    fillScript->set_sizeDelta(V2(0, 0));
    EXPECT_EQ(RectOf(fillScript), (std::vector<float>{-50, -50, 100, 100})) << "stretched over the parent";
    // Only the panel is changed. Its left edge moves to -0.5 * 200 = -100, and the stretched child
    // must report the new width without being touched.
    panelScript->set_sizeDelta(V2(200, 100));
    EXPECT_EQ(RectOf(fillScript), (std::vector<float>{-100, -50, 200, 100})) << "children follow their parent's rectangle";

    // Both anchors now meet in the parent's lower-left corner at (-100, -50) and the pivot is the
    // child's own corner, so the local position is -100 + 10 = -90 and -50 + 20 = -30.
    fillScript->set_anchorMax(V2(0, 0));
    fillScript->set_pivot(V2(0, 0));
    fillScript->set_anchoredPosition(V2(10, 20));
    EXPECT_EQ(fill.GetLocalPosition().x, -90.0f) << "the parent's lower-left corner plus the anchored position";
    EXPECT_EQ(fill.GetLocalPosition().y, -30.0f);
    const VororEngine::Vector2 p = fillScript->get_anchoredPosition();
    EXPECT_EQ(p.x, 10.0f);

    // Within 10 units in the last place nothing is stored; beyond, the value is.
    const float near = std::nextafter(std::nextafter(10.0f, 11.0f), 11.0f);
    fillScript->set_anchoredPosition(V2(near, 20));
    EXPECT_EQ(fillScript->get_anchoredPosition().x, 10.0f);
    fillScript->set_anchoredPosition(V2(10.5f, 20));
    EXPECT_EQ(fillScript->get_anchoredPosition().x, 10.5f);
    // The stored pivot is already +0, so writing -0 counts as no change and the sign bit must stay
    // clear.
    fillScript->set_pivot(V2(-0.0f, 0));
    EXPECT_FALSE(std::signbit(fillScript->get_pivot().x)) << "+0 and -0 are equal";

    EXPECT_EQ(RaisedBy([&] { EngineCall::RectTransform_INTERNAL_get_rect(Script(*m_Root), nullptr); }), "System.NullReferenceException: ")
        << "a plain transform is no rect transform";

    // Starts capturing just before the one call that should log, so the count of 1 belongs to that
    // call.
    ConsoleCapture console;
    panelScript->set_parent(nullptr);
    EXPECT_EQ(console.Count("Parent of RectTransform is being set with parent property"), 1u);
    EXPECT_EQ(panel.GetParent(), nullptr) << "set all the same";
    // The panel has left the root, so teardown would miss it; the fill is still its child.
    DestroyObjectChecked(&panelObject);
}

// A script's SetParent(parent, true) keeps what the object looks like in the
// world: its scale under a scaled parent, and a rect transform's size and
// place under a parent of another size; with false the local values stay.
TEST_F(TransformBindingTree, SetParentKeepingTheWorldPoseKeepsScaleAndRectangle)
{
    Transform& scaled = Make("scaled", m_Root);
    scaled.SetLocalScale(Vector3f(2, 4, 1));
    // The expected local scale is the old world scale 3 divided by the new parent's scale: 3/2 =
    // 1.5, 3/4 = 0.75, 3/1 = 3. Without keeping the world pose, the local 3 stays on every axis.
    struct Case
    {
        bool worldPositionStays;
        VororEngine::Vector3 localScale;
    };
    for (const Case& c : { Case{true, {1.5f, 0.75f, 3}}, Case{false, {3, 3, 3}} })
    {
        Transform& t = Make("moved", m_Root);
        t.SetLocalScale(Vector3f(3, 3, 3));
        VororEngine::Transform* script = Script(t);
        script->SetParent(Script(scaled), c.worldPositionStays);
        const VororEngine::Vector3 s = script->get_localScale();
        // The kept scale is computed, so a small tolerance stands in for exact equality.
        EXPECT_NEAR(s.x, c.localScale.x, 1e-5f) << c.worldPositionStays;
        EXPECT_NEAR(s.y, c.localScale.y, 1e-5f) << c.worldPositionStays;
        EXPECT_NEAR(s.z, c.localScale.z, 1e-5f) << c.worldPositionStays;
    }

    GameObject& smallObject = CreateGameObject("small", "RectTransform", nullptr);
    GameObject& wideObject = CreateGameObject("wide", "RectTransform", nullptr);
    GameObject& itemObject = CreateGameObject("item", "RectTransform", nullptr);
    auto* small = static_cast<VororEngine::RectTransform*>(Script(*smallObject.GetTransformPtr()));
    auto* wide = static_cast<VororEngine::RectTransform*>(Script(*wideObject.GetTransformPtr()));
    auto* item = static_cast<VororEngine::RectTransform*>(Script(*itemObject.GetTransformPtr()));
    wide->set_sizeDelta(V2(300, 200));
    wide->set_localPosition(VororEngine::Vector3{20, 10, 0});
    // Attached with false first, then stretched, so the item starts out filling the 100 by 100
    // parent at the origin. That is the size and place the second move has to keep.
    item->SetParent(small, false);
    item->set_anchorMin(V2(0, 0));
    item->set_anchorMax(V2(1, 1));
    item->set_sizeDelta(V2(0, 0));
    EXPECT_EQ(RectOf(item), (std::vector<float>{-50, -50, 100, 100}));
    // Under the 300 wide parent the stretched anchors alone would make the item 300 wide, so
    // keeping 100 needs a size delta of 100 - 300 = -200. The new parent sits at x = 20, so
    // staying at world 0 needs an anchored position of -20.
    item->SetParent(wide, true);
    EXPECT_EQ(RectOf(item), (std::vector<float>{-50, -50, 100, 100})) << "the size stays";
    const VororEngine::Vector3 position = item->get_position();
    EXPECT_NEAR(position.x, 0.0f, 1e-5f) << "the place stays";
    EXPECT_NEAR(position.y, 0.0f, 1e-5f);
    EXPECT_EQ(item->get_sizeDelta().x, -200.0f);
    EXPECT_EQ(item->get_anchoredPosition().x, -20.0f);
    // Neither of these was put under the fixture's root. The item goes with the wide one, its
    // parent by now.
    for (GameObject* go : { &smallObject, &wideObject })
        DestroyObjectChecked(go);
}
