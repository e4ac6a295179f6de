// The framework's small pieces on the app's test kit: the debug log filter,
// the bit fields, the id event bus and smooth follow (the transform's
// position calls faked for this program alone).
#include <map>
#include <string>
#include <vector>

#include "scripts/app/framework/FormScreens.h"
#include "scripts/app/framework/LogFilter.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SmallUtilities.h"
#include "scripts/app/menus/LabelHelpers.h"
#include "scripts/ui/widgets/InputField.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace small_utilities_tests
{
using Kavrim::LogFilter;
using ScriptRuntime::String;

class SmallUtilities : public AppKitTest
{
protected:
    String* Text(const char* s) { return ScriptRuntime::NewString(s); }
    // Each UTF-16 unit is cut down to one char, which is right only for ASCII text such as the
    // lines compared here.
    std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }
};

// ---- LogFilter

TEST_F(SmallUtilities, TheLogFilterPassesNothingWithItsInitialValues)
{
    LogFilter::Ready();
    EXPECT_FALSE(LogFilter::enabled);
    for (int32_t level : {0, 1, 5}) EXPECT_FALSE(LogFilter::LevelPasses(level)) << level;
    // Both tags match an entry once the filter is on, as the next test shows, so these zeros come
    // from the switch and not from the tags.
    EXPECT_EQ(LogFilter::TaggedWrites(nullptr), 0);
    EXPECT_EQ(LogFilter::TaggedWrites(Text(Kavrim::kLogFilterTag)), 0);
    // The next test builds on this layout: the null in slot 0 is what a null tag matches, and it
    // is the slot that gets overwritten there.
    ASSERT_EQ(ScriptRuntime::GetArrayLength(LogFilter::tags), 2);
    EXPECT_EQ(ScriptRuntime::ArrayGetRef(LogFilter::tags, 0), nullptr);
}

TEST_F(SmallUtilities, SwitchedOnTheLevelPathDropsLevelZeroAndATagHeldTwiceIsWrittenTwice)
{
    LogFilter::SetEnabled(true);
    EXPECT_FALSE(LogFilter::LevelPasses(0));
    EXPECT_TRUE(LogFilter::LevelPasses(1));
    EXPECT_EQ(LogFilter::TaggedWrites(nullptr), 1) << "a null tag matches the null entry";
    EXPECT_EQ(LogFilter::TaggedWrites(Text(Kavrim::kLogFilterTag)), 1);
    EXPECT_EQ(LogFilter::TaggedWrites(Text("elsewhere")), 0);
    // Now both slots hold the tag. The count goes through the whole array instead of stopping at
    // the first match, so one message is written twice.
    ScriptRuntime::ArraySetRef(LogFilter::tags, 0, Text(Kavrim::kLogFilterTag));
    EXPECT_EQ(LogFilter::TaggedWrites(Text(Kavrim::kLogFilterTag)), 2);
    // A second switch beside the main one: the filter is still enabled and the tag still sits in
    // both slots, yet the tag path writes nothing.
    LogFilter::tagFilterOn = false;
    EXPECT_EQ(LogFilter::TaggedWrites(Text(Kavrim::kLogFilterTag)), 0);
    EXPECT_EQ(Utf8(LogFilter::Line(Text("ready"), Text("Net"))), "[Net] ready");
    EXPECT_EQ(Utf8(LogFilter::Line(Text("ready"), nullptr)), "ready");
}

// ---- bit fields

TEST_F(SmallUtilities, BitFieldsStoreNumbersInTheirRangesAndRefuseWhatDoesNotFit)
{
    auto* b8 = static_cast<Kavrim::BitField8*>(ScriptRuntime::NewObject(AppClass("BitField8")));
    // Call takes value arguments by address, so the numbers need variables that live through the
    // call.
    int32_t two = 2, four = 4;
    uint32_t seven = 7, eight = 8;
    Call(AppClass("BitField8"), "SetBits", b8, {&two, &four, &seven});
    // Both ends of the range belong to it: bits 2 to 4 are three bits, and 7 shifted up by 2 is
    // 28, or 0b11100.
    EXPECT_EQ(b8->value, 0b11100);
    EXPECT_EQ(b8->GetBits(2, 4), 7u);
    // Three bits hold at most 7, so 8 is the smallest number that must be refused.
    EXPECT_NE(CallRaising(AppClass("BitField8"), "SetBits", b8, {&two, &four, &eight}), nullptr);
    EXPECT_EQ(b8->value, 0b11100) << "a refused number changes nothing";

    struct Refused
    {
        const char* klass;
        int32_t first, last;
    };
    // The number stored is 1, which would fit, so the range alone causes each refusal: the full
    // width of 16 bits, a single bit, an end past bit 7, a negative start, and a start after its
    // end.
    for (const Refused& r : {Refused{"BitField16", 0, 15}, Refused{"BitField16", 3, 3}, Refused{"BitField8", 6, 9}, Refused{"BitField8", -1, 2},
                             Refused{"BitField32", 4, 1}})
    {
        ScriptRuntime::Object* field = ScriptRuntime::NewObject(AppClass(r.klass));
        int32_t first = r.first, last = r.last;
        uint32_t one = 1;
        ScriptRuntime::ExceptionObject* e = CallRaising(AppClass(r.klass), "SetBits", field, {&first, &last, &one});
        ASSERT_NE(e, nullptr) << r.klass << " " << r.first << ".." << r.last;
        // The message has to name the class that was called, which tells the widths apart when
        // their checks look alike.
        EXPECT_NE(ScriptRuntime::StringToUtf8(e->message).find(r.klass), std::string::npos);
    }
    auto* b16 = static_cast<Kavrim::BitField16*>(ScriptRuntime::NewObject(AppClass("BitField16")));
    int32_t five = 5, sixteen = 16;
    bool on = true;
    EXPECT_NE(CallRaising(AppClass("BitField16"), "GetBits", b16, {&five, &five}), nullptr) << "single bits are read with GetBit";
    // The highest and lowest bits together give 0x8000 + 1 = 0x8001. Clearing bit 15 afterwards
    // leaves 1, so a change to one bit keeps the others.
    b16->SetBit(15, true);
    b16->SetBit(0, true);
    EXPECT_EQ(b16->value, 0x8001);
    EXPECT_TRUE(b16->GetBit(15));
    b16->SetBit(15, false);
    EXPECT_EQ(b16->value, 1);
    // Bits count from 0, so 16 is the first index past the end of this field.
    EXPECT_NE(CallRaising(AppClass("BitField16"), "SetBit", b16, {&sixteen, &on}), nullptr);

    // The largest number in n bits is 2^n - 1, so 28 bits give 268,435,455. The full 32 is an edge
    // case of its own, since shifting a 32-bit value by 32 is undefined in C++. A count of 0, or
    // one above the field's width, gives 0.
    EXPECT_EQ(Kavrim::BitField32::MaxValue(28), 268'435'455u);
    EXPECT_EQ(Kavrim::BitField32::MaxValue(32), 4'294'967'295u);
    EXPECT_EQ(Kavrim::BitField8::MaxValue(9), 0u);
    EXPECT_EQ(Kavrim::BitField8::MaxValue(0), 0u);
    auto* b32 = static_cast<Kavrim::BitField32*>(ScriptRuntime::NewObject(AppClass("BitField32")));
    // 28 one bits moved up by 4 fill everything but the low four, hence 0xFFFFFFF0. The range
    // includes the top bit, so reading it back also shows that no sign bits leak into the result.
    b32->SetBits(4, 31, 268'435'455u);
    EXPECT_EQ(uint32_t(b32->value), 0xFFFFFFF0u);
    EXPECT_EQ(b32->GetBits(4, 31), 268'435'455u);
}

// ---- IdEventBus

std::vector<std::string> g_BusCalls;
// Writes each call down as "name:payload", with "-" for a null payload, so a test can compare
// order and content in one go. The payload is cast to a string unchecked, so tests may dispatch
// only strings or null.
struct BusListener : ScriptRuntime::Object
{
    ScriptRuntime::String* name;
    Kavrim::IdEventBus* bus;
    ScriptRuntime::DelegateObject* victim;
    void Heard(ScriptRuntime::Object* payload)
    {
        g_BusCalls.push_back(ScriptRuntime::StringToUtf8(name) + ":" + (payload ? ScriptRuntime::StringToUtf8(static_cast<String*>(payload)) : "-"));
        if (bus) bus->RemoveListener(7, victim); // a listener that shortens its own list
    }
};

class IdEventBusTest : public SmallUtilities
{
public:
    // Callback looks up the class by this name and namespace, and Heard by its name and its one
    // parameter, so a change here has to be made there as well.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<BusListener>("SmallUtilitiesTests", "BusListener")
            .Field("name", &BusListener::name)
            .Field("bus", &BusListener::bus, "IdEventBus")
            .Field("victim", &BusListener::victim, "System.Action`1[System.Object]")
            .Method<&BusListener::Heard>("Heard", {"payload"});
    }

protected:
    // With the defaults the listener only records. Given a bus and a victim it also removes that
    // victim from id 7 while it is being called, so the victim's delegate has to be created first.
    ScriptRuntime::DelegateObject* Callback(const char* name, Kavrim::IdEventBus* clearing = nullptr, ScriptRuntime::DelegateObject* victim = nullptr)
    {
        ScriptRuntime::Class* k = AppClass("BusListener", "SmallUtilitiesTests");
        auto* l = static_cast<BusListener*>(ScriptRuntime::NewObject(k));
        l->name = Text(name);
        l->bus = clearing;
        l->victim = victim;
        ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(AppClass("IdEventBus"), "System.Action`1[System.Object]");
        return ScriptRuntime::NewDelegate(action, l, ScriptRuntime::FindMethod(k, "Heard", 1));
    }
    // The constructor is called by hand after the allocation, unlike the bit field tests, which
    // work on the bare object.
    Kavrim::IdEventBus* NewBus()
    {
        auto* bus = static_cast<Kavrim::IdEventBus*>(ScriptRuntime::NewObject(AppClass("IdEventBus")));
        Call(AppClass("IdEventBus"), ".ctor", bus);
        return bus;
    }
};

TEST_F(IdEventBusTest, DispatchCallsTheIdsCallbacksInOrderAndRemovalTakesTheFirstOccurrence)
{
    g_BusCalls.clear();
    Kavrim::IdEventBus* bus = NewBus();
    bus->Dispatch(3, Text("nobody")); // no listeners: nothing
    ScriptRuntime::DelegateObject* a = Callback("a");
    bus->AddListener(1, a);
    bus->AddListener(1, Callback("b"));
    // The same delegate is added a second time on purpose: the bus keeps duplicates, and the list
    // for id 1 is a, b, a.
    bus->AddListener(1, a);
    bus->AddListener(2, Callback("c"));
    bus->Dispatch(1, Text("p"));
    EXPECT_EQ(g_BusCalls, (std::vector<std::string>{"a:p", "b:p", "a:p"}));
    g_BusCalls.clear();
    // The order left over shows which entry went: removing the first a leaves b, a, while removing
    // the last would leave a, b.
    bus->RemoveListener(1, a);
    bus->Dispatch(1, nullptr);
    EXPECT_EQ(g_BusCalls, (std::vector<std::string>{"b:-", "a:-"}));
    g_BusCalls.clear();
    // Emptying id 1 must not touch id 2, so of the two dispatches that follow only c's is heard.
    bus->RemoveAll(1);
    bus->Dispatch(1, nullptr);
    bus->Dispatch(2, Text("q"));
    EXPECT_EQ(g_BusCalls, (std::vector<std::string>{"c:q"}));
    g_BusCalls.clear();
    bus->Clear();
    bus->Dispatch(2, Text("q"));
    EXPECT_TRUE(g_BusCalls.empty());
}

TEST_F(IdEventBusTest, ACallbackThatShortensItsListEndsTheDispatchAtTheListsEnd)
{
    g_BusCalls.clear();
    Kavrim::IdEventBus* bus = NewBus();
    ScriptRuntime::DelegateObject* second = Callback("second");
    // The list starts as first, second. While entry 0 runs it removes second, the length drops to
    // 1, and index 1 is then past the end. The dispatch therefore has to compare with the current
    // length; one taken at the start would read beyond the list.
    bus->AddListener(7, Callback("first", bus, second));
    bus->AddListener(7, second);
    bus->Dispatch(7, nullptr);
    EXPECT_EQ(g_BusCalls, (std::vector<std::string>{"first:-"}));
}

// ---- SmoothFollow

std::map<ScriptRuntime::Object*, VororEngine::Vector3> g_Positions;
// Positions are keyed by the transform object. Reading one that was never set creates a zero
// vector in the map instead of failing.
void FakeGetPosition(ScriptRuntime::Object* self, VororEngine::Vector3* out) { *out = g_Positions[self]; }
void FakeSetPosition(ScriptRuntime::Object* self, VororEngine::Vector3* in) { g_Positions[self] = *in; }

class SmoothFollowTest : public SmallUtilities
{
protected:
    void SetUp() override
    {
        SmallUtilities::SetUp();
        // The map is global and its keys are addresses, so an entry left by an earlier test could
        // be taken for the position of a new object at the same address.
        g_Positions.clear();
        EngineDouble::Add<&FakeGetPosition>("VororEngine.Transform::INTERNAL_get_position(VororEngine.Vector3&)");
        EngineDouble::Add<&FakeSetPosition>("VororEngine.Transform::INTERNAL_set_position(VororEngine.Vector3&)");
    }
};

TEST_F(SmoothFollowTest, WithBoundsTheFollowerNeverLeavesThemAndWithoutItClosesOnTheTarget)
{
    EngineDouble::GameObjectRecord* targetGo = world.NewGameObject("Target");
    EngineDouble::GameObjectRecord* followerGo = world.NewGameObject("Follower");
    auto* follow = static_cast<Kavrim::SmoothFollow*>(world.AddComponent(followerGo, AppClass("SmoothFollow")));
    follow->target = static_cast<VororEngine::Component*>(targetGo->transform);
    // The target lies far outside the bounds on both axes, so the follower is pushed against two
    // edges at once. The depths differ, 0 against 3, so a follower that copied the target's z
    // would be noticed.
    g_Positions[targetGo->transform] = {100, -100, 0};
    g_Positions[followerGo->transform] = {0, 0, 3};
    follow->useBounds = true;
    // 120 steps of 1/60 make two simulated seconds. The limits are checked after every step, so a
    // brief overshoot fails too and not just a wrong resting place.
    for (int i = 0; i < 120; ++i)
    {
        world.deltaTime = 1.0f / 60.0f;
        Call(AppClass("SmoothFollow"), "Update", follow);
        const VororEngine::Vector3 p = g_Positions[followerGo->transform];
        ASSERT_GE(p.x, -10.0f);
        ASSERT_LE(p.x, 10.0f);
        ASSERT_GE(p.y, -5.0f);
        ASSERT_LE(p.y, 5.0f);
        ASSERT_EQ(p.z, 3.0f);
    }
    // The follower rests at the corner nearest the target: x 100 is held at 10 and y -100 at -5.
    EXPECT_FLOAT_EQ(g_Positions[followerGo->transform].x, 10.0f);
    EXPECT_FLOAT_EQ(g_Positions[followerGo->transform].y, -5.0f);

    follow->useBounds = false;
    // The frame time is still 1/60 from the loop above, so this is four more seconds. The follower
    // closes in gradually, which is why the comparison allows 0.01.
    for (int i = 0; i < 240; ++i) Call(AppClass("SmoothFollow"), "Update", follow);
    EXPECT_NEAR(g_Positions[followerGo->transform].x, 100.0f, 0.01f);
    EXPECT_NEAR(g_Positions[followerGo->transform].y, -100.0f, 0.01f);
}
} // namespace small_utilities_tests
} // namespace

namespace
{
namespace email_form_tests
{
std::vector<std::string> g_Sent;
// Appends every address it is given, repeats included, so the length of g_Sent is the number of
// times the form called back.
struct SendProbe : ScriptRuntime::Object
{
    void Sent(ScriptRuntime::String* address) { g_Sent.push_back(ScriptRuntime::StringToUtf8(address)); }
};

// Stores the flag in the object's record, which is where the consent test reads whether the mark
// is shown.
void FakeSetActive(ScriptRuntime::Object* self, bool on) { EngineDouble::OwnerOf(self)->active = on; }

class EmailForm : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        EngineDouble::Add<&FakeSetActive>("VororEngine.GameObject::SetActive(System.Boolean)");
    }

public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<SendProbe>("EmailFormTests", "SendProbe").Method<&SendProbe::Sent>("Sent", {"address"});
    }
};

TEST_F(EmailForm, AnAddressNeedsAnAtSignPastItsStartAndAFullStopAfterIt)
{
    // The full stop counts only after the at sign, so "a.b@c" fails, but it may follow directly
    // ("a@.b") or end the text ("a@b."). An at sign in first place fails, as in "@b.c", and a
    // second one does no harm.
    const std::pair<const char*, bool> cases[] = {
        {"a@b.c", true}, {"a@.b", true}, {"a@b.", true}, {"first.last@host.example", true}, {"a.b@c", false},
        {"a@b", false},  {"@b.c", false}, {"", false},     {"abc.def", false},                 {"a@@b.c", true},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(Kavrim::EmailFormScreen::IsValidAddress(ScriptRuntime::NewString(text)), valid) << text;
    EXPECT_FALSE(Kavrim::EmailFormScreen::IsValidAddress(nullptr));
}

TEST_F(EmailForm, ConsentFlipsTheMarkAndAValidAddressSentTwiceReachesTheCallbackTwice)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("EmailForm");
    auto* form = static_cast<Kavrim::EmailFormScreen*>(world.AddComponent(go, AppClass("EmailFormScreen")));
    EngineDouble::GameObjectRecord* mark = world.NewGameObject("Consent", go);
    form->consentMark = static_cast<VororEngine::GameObject*>(mark->script);
    // Three clicks cover both directions and the return: consent starts unset, and the mark has to
    // agree with it after each click.
    for (bool expected : {true, false, true})
    {
        Call(AppClass("EmailFormScreen"), "OnConsentClicked", form);
        EXPECT_EQ(form->consent, expected);
        EXPECT_EQ(mark->active, expected);
    }
    auto* field = static_cast<VororEngine::UI::InputField*>(world.AddComponent(world.NewGameObject("Address", go), ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "InputField")));
    form->addressField = field;
    form->root = static_cast<Kavrim::PopupHost*>(world.AddComponent(world.NewGameObject("Host"), AppClass("PopupHost")));
    form->root->soundOn = false;
    // Assigned straight to the member, so no setter or change handler runs; the form meets the
    // text when the send button is clicked.
    field->m_Value = ScriptRuntime::NewString("a@b.c");
    ScriptRuntime::Class* probe = AppClass("SendProbe", "EmailFormTests");
    form->sendCallback = ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("EmailFormScreen"), "System.Action`1[System.String]"),
                                                    ScriptRuntime::NewObject(probe), ScriptRuntime::FindMethod(probe, "Sent", 1));
    g_Sent.clear();
    // Nothing is latched after the first send: the second click checks the same text again and
    // calls back again.
    Call(AppClass("EmailFormScreen"), "OnSendClicked", form);
    Call(AppClass("EmailFormScreen"), "OnSendClicked", form);
    EXPECT_EQ(g_Sent, (std::vector<std::string>{"a@b.c", "a@b.c"}));
    field->m_Value = ScriptRuntime::NewString("a@b");
    Call(AppClass("EmailFormScreen"), "OnSendClicked", form);
    EXPECT_EQ(g_Sent.size(), 2u) << "an invalid address is not sent";
}
} // namespace email_form_tests
} // namespace

namespace
{
namespace label_helper_tests
{
class CountryPaths : public AppKitTest
{
};

TEST_F(CountryPaths, TheFirstEntryOfTheCountryInAnyCaseWinsElseTheDefault)
{
    ScriptRuntime::Class* entryClass = AppClass("CountryPathEntry");
    // "De" and "DE" both match "de" when case is ignored, so the path returned shows that array
    // order decides and the earlier row wins.
    const std::pair<const char*, const char*> rows[] = {{"fr", "Images/flag_fr"}, {"De", "Images/flag_de"}, {"DE", "Images/flag_de2"}};
    ScriptRuntime::Array* entries = ScriptRuntime::NewArray(entryClass, std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        auto* e = static_cast<Kavrim::CountryPathEntry*>(ScriptRuntime::NewObject(entryClass));
        e->countryCode = ScriptRuntime::NewString(rows[i].first);
        e->path = ScriptRuntime::NewString(rows[i].second);
        ScriptRuntime::ArraySetRef(entries, intptr_t(i), e);
    }
    const std::pair<const char*, const char*> cases[] = {
        {"FR", "Images/flag_fr"}, {"de", "Images/flag_de"}, {"it", Kavrim::kCountryDefaultImagePath}, {"", Kavrim::kCountryDefaultImagePath}};
    for (const auto& [country, path] : cases)
        EXPECT_EQ(ScriptRuntime::StringToUtf8(Kavrim::CountryPathSelector::PathFor(entries, ScriptRuntime::NewString(country))), path) << country;
    // With no entries at all the default path is still returned, even for a code that the table
    // above contains.
    ScriptRuntime::Array* none = ScriptRuntime::NewArray(entryClass, 0);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Kavrim::CountryPathSelector::PathFor(none, ScriptRuntime::NewString("fr"))), Kavrim::kCountryDefaultImagePath);
}
} // namespace label_helper_tests
} // namespace

namespace
{
namespace input_form_tests
{
class InputForm : public AppKitTest
{
protected:
    ScriptRuntime::Class* Ui(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
    VororEngine::UI::InputField* Field(EngineDouble::GameObjectRecord* parent, const char* name)
    {
        return static_cast<VororEngine::UI::InputField*>(world.AddComponent(world.NewGameObject(name, parent), Ui("InputField")));
    }
};

TEST_F(InputForm, SubmitIsUsableOnlyWhileTheFirstFieldHoldsTheMarkerAndTheSecondIsNotEmpty)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("InputForm");
    auto* form = static_cast<Kavrim::InputFormScreen*>(world.AddComponent(go, AppClass("InputFormScreen")));
    EngineDouble::GameObjectRecord* submit = world.NewGameObject("Submit", go);
    // The image has to be on the button's object before Begin runs, because that is when the form
    // looks for the graphic it keeps in submitGraphic.
    world.AddComponent(submit, Ui("Image"));
    form->submitButton = static_cast<VororEngine::UI::Selectable*>(world.AddComponent(submit, Ui("Button")));
    form->firstField = Field(go, "First");
    form->secondField = Field(go, "Second");
    Call(AppClass("InputFormScreen"), "Begin", form);
    ASSERT_NE(form->submitGraphic, nullptr) << "the button's graphic is found on start";
    EXPECT_FALSE(form->submitButton->get_interactable()) << "it starts disabled";

    struct Step
    {
        const char* first;
        const char* second;
        bool usable;
    };
    // The marker is the at sign, and "@" alone is enough, so this form does not check a whole
    // address. The rows also switch the button back off both ways: once by emptying the first
    // field, once by emptying the second.
    for (const Step& s : {Step{"name", "x", false}, Step{"a@b", "", false}, Step{"a@b", "x", true}, Step{"", "x", false}, Step{"@", "y", true},
                          Step{"@", "", false}})
    {
        // Writing the members directly raises no change event, so both handlers are called by
        // hand, after both texts are in place.
        form->firstField->m_Value = ScriptRuntime::NewString(s.first);
        form->secondField->m_Value = ScriptRuntime::NewString(s.second);
        Call(AppClass("InputFormScreen"), "OnFirstChanged", form);
        Call(AppClass("InputFormScreen"), "OnSecondChanged", form);
        EXPECT_EQ(form->submitButton->get_interactable(), s.usable) << "[" << s.first << "] [" << s.second << "]";
    }
}
} // namespace input_form_tests
} // namespace
