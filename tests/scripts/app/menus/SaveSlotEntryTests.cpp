// One row of the save-slot list: its looks, the dimmed details, its title,
// time and language check.
#include <cstdlib>
#include <filesystem>
#include <ctime>

#include "scripts/app/framework/Localization.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/menus/SaveSlotEntry.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
using Kavrim::SaveSlotEntry;
using ScriptRuntime::String;

String* Text(const char* s) { return ScriptRuntime::NewString(s); }
// A null string becomes readable text, so a failed comparison prints "(null)" instead of
// dereferencing it.
std::string SaveSlotUtf8(const String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string("(null)"); }

// The row's objects are switched on the double's records.
EngineDouble::GameObjectRecord& RecordOfObject(ScriptRuntime::Object* self)
{
    // An object without a record raises the runtime's null reference exception, so the reference
    // returned here is always to a real record.
    auto* r = EngineDouble::RecordOf<EngineDouble::GameObjectRecord>(self);
    if (!r) ScriptRuntime::ThrowNullReference();
    return *r;
}
// The switch is written to the record's active flag, the same flag that Looks and the tests read
// back.
void FakeSetActive(ScriptRuntime::Object* self, bool on) { RecordOfObject(self).active = on; }
bool FakeActiveSelf(ScriptRuntime::Object* self) { return RecordOfObject(self).active; }

// The zone the row's local time is shown in, for the length of a test.
class UtcZone
{
public:
    // The C library keeps its own copy of the zone, so changing TZ takes hold for local time only
    // after tzset. The member sets the variable before this body runs.
    UtcZone() : m_Zone("TZ", "UTC") { tzset(); }
    ~UtcZone()
    {
        // Restored by hand because the member's own destructor runs after this body, when tzset
        // would already have read UTC again.
        m_Zone.Restore();
        tzset();
    }

private:
    testsupport::ScopedEnvironment m_Zone;
};

class Row : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        EngineDouble::Add<&FakeSetActive>("VororEngine.GameObject::SetActive");
        EngineDouble::Add<&FakeActiveSelf>("VororEngine.GameObject::get_activeSelf");
        // The title text ends in a space, which separates it from the slot number that Fill
        // appends.
        AddTextResource(std::string(Kavrim::kTextTablePath) + ".csv", "KEY,English\nSaveSlotTitle,Slot \n");
        // Fixes the language to English, the one column the table above has, so the expected title
        // does not depend on a default.
        platform.prefs[Kavrim::kLanguagePreference] = int32_t(Kavrim::AppLanguage_English);
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Row 1");
        row = static_cast<SaveSlotEntry*>(world.AddComponent(go, AppClass("SaveSlotEntry")));
        // Makes a child of the row, files its record under the name for later checks, and returns
        // the script object that the row's field holds.
        auto look = [&](const char* name) {
            EngineDouble::GameObjectRecord* r = world.NewGameObject(name, go);
            records[name] = r;
            return static_cast<VororEngine::GameObject*>(r->script);
        };
        row->emptyLook = look("empty");
        row->occupiedLook = look("occupied");
        row->unavailableLook = look("unavailable");
        row->detailsLook = look("details");
        row->marker = look("marker");
        // The button sits on the row's own object, unlike the looks and texts, which have child
        // objects that can be switched one by one.
        row->button = static_cast<VororEngine::UI::Selectable*>(world.AddComponent(go, UiClass("Button")));
        row->titleText = NewText("title", go);
        row->timeText = NewText("time", go);
        row->extraTextA = NewText("extraA", go);
        row->extraTextB = NewText("extraB", go);
    }
    // Widget classes live in the UI library's image, so they are looked up there instead of
    // through AppClass.
    ScriptRuntime::Class* UiClass(const char* name)
    {
        return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name);
    }
    VororEngine::UI::Text* NewText(const char* name, EngineDouble::GameObjectRecord* parent)
    {
        EngineDouble::GameObjectRecord* r = world.NewGameObject(name, parent);
        records[name] = r;
        return static_cast<VororEngine::UI::Text*>(world.AddComponent(r, UiClass("Text")));
    }
    // Which of the looks are on, in the order empty, occupied, unavailable, details.
    std::string Looks()
    {
        std::string on;
        for (const char* name : {"empty", "occupied", "unavailable", "details"}) on += records[name]->active ? '1' : '0';
        return on;
    }

    SaveSlotEntry* row = nullptr;
    std::map<std::string, EngineDouble::GameObjectRecord*> records;
};

TEST_F(Row, LooksSwitchTheirObjectsAndTheButton)
{
    // The cases run in order on one row with no reset between them, so each call must also switch
    // off what the one before it switched on. Details stay on in both ShowDetails cases: true
    // pairs them with the occupied look, false with the unavailable look and a disabled button.
    const struct
    {
        const char* method;
        bool arg;
        const char* looks;
        bool interactable;
    } cases[] = {
        {"ShowEmpty", false, "1000", true},   {"ShowOccupied", false, "0100", true},  {"ShowUnavailable", false, "0010", false},
        {"ShowDetails", true, "0101", true},  {"ShowDetails", false, "0011", false},
    };
    for (const auto& c : cases)
    {
        // Arguments are passed by address, and the case is const, so the flag needs a copy that
        // can be pointed to.
        bool arg = c.arg;
        if (std::string(c.method) == "ShowDetails")
            Call(AppClass("SaveSlotEntry"), c.method, row, {&arg});
        else
            Call(AppClass("SaveSlotEntry"), c.method, row);
        EXPECT_EQ(Looks(), c.looks) << c.method << " " << c.arg;
        EXPECT_EQ(row->button->get_interactable(), c.interactable) << c.method << " " << c.arg;
    }
}

TEST_F(Row, HiddenDetailsDimTheTextsAndShownOnesRestoreThem)
{
    VororEngine::Color red{1.0f, 0.0f, 0.0f, 1.0f};
    // A colour other than white shows that dimming changes alpha alone: (1, 0, 0, 1) must become
    // (1, 0, 0, 0.5).
    row->titleText->set_tint(red);
    row->ShowDetails(false);
    for (VororEngine::UI::Text* t : {row->titleText, row->timeText, row->extraTextA}) EXPECT_FLOAT_EQ(t->get_tint().a, 0.5f);
    EXPECT_FLOAT_EQ(row->extraTextB->get_tint().a, 1.0f) << "the second extra text keeps its colour";
    EXPECT_FLOAT_EQ(row->titleText->get_tint().r, 1.0f) << "red, green and blue stay";
    EXPECT_FLOAT_EQ(row->titleText->get_tint().g, 0.0f);
    EXPECT_FALSE(row->button->get_interactable());
    // Showing the details again must bring alpha back to 1 rather than leave the halved value in
    // place.
    row->ShowDetails(true);
    for (VororEngine::UI::Text* t : {row->titleText, row->timeText, row->extraTextA}) EXPECT_FLOAT_EQ(t->get_tint().a, 1.0f);
    EXPECT_TRUE(row->button->get_interactable());
}

TEST_F(Row, FillShowsTheOneBasedTitleAndTheLocalTime)
{
    // Must be in place before Fill, which formats the time in the local zone; otherwise the
    // expected hours would depend on the machine.
    UtcZone utc;
    // The time is in milliseconds since 1970, so 61,000 adds one minute and one second; the text
    // stops at minutes and drops the second.
    row->Fill(0, 1'709'208'000'000 + 61'000, nullptr); // 2024-02-29 12:01:01 UTC
    EXPECT_EQ(SaveSlotUtf8(row->titleText->get_text()), "SLOT 1");
    EXPECT_EQ(SaveSlotUtf8(row->timeText->get_text()), "2024-02-29 12:01");
    // With no label given, both extra texts are switched off.
    EXPECT_FALSE(records["extraA"]->active);
    EXPECT_FALSE(records["extraB"]->active);
    // Index 2 is titled 3, and a time of 0 is shown as the start of 1970 rather than as an empty
    // text.
    row->Fill(2, 0, nullptr);
    EXPECT_EQ(SaveSlotUtf8(row->titleText->get_text()), "SLOT 3");
    EXPECT_EQ(SaveSlotUtf8(row->timeText->get_text()), "1970-01-01 00:00");
}

TEST_F(Row, TheLabelIsComparedWithTheGameLanguageIgnoringCase)
{
    // Both starting values are tried, since a Fill that always wrote true, or always false, would
    // pass with one of them.
    for (bool before : {false, true})
    {
        row->languageMatches = before;
        row->Fill(0, 0, nullptr);
        EXPECT_EQ(row->languageMatches, before) << "no label leaves it";
    }
    // The game language is held by the shared services instance, not by the row, so it is set
    // there before the labels are compared.
    Kavrim::AppServices::get_Instance()->SetGameLanguage(Text("EN"));
    row->Fill(0, 0, Text("en"));
    EXPECT_TRUE(row->languageMatches);
    row->Fill(0, 0, Text("fr"));
    EXPECT_FALSE(row->languageMatches);
}

TEST_F(Row, MarkedMeansOccupiedWithItsMarker)
{
    row->ShowOccupied();
    row->SetMarked(true);
    EXPECT_TRUE(row->IsMarked());
    // The marker is still on from SetMarked, so only the change of look can make IsMarked false
    // here.
    row->ShowEmpty();
    EXPECT_FALSE(row->IsMarked()) << "the marker alone is not enough";
    row->ShowOccupied();
    // The reverse case: the occupied look is on and the marker is off.
    row->SetMarked(false);
    EXPECT_FALSE(row->IsMarked());
    EXPECT_EQ(Call(AppClass("SaveSlotEntry"), "get_Button", row), row->button);
}
} // namespace

namespace
{
// A "picture" decodes when it starts "IMG".
bool FakeLoadImage(ScriptRuntime::Object*, ScriptRuntime::Array* bytes, bool)
{
    const char* p = static_cast<const char*>(ScriptRuntime::ArrayData(bytes));
    // The length is checked first because building the string reads three bytes from the array.
    return ScriptRuntime::GetArrayLength(bytes) >= 3 && std::string(p, 3) == "IMG";
}

// The picture beside a slot's state is shown when it decodes; one of the
// hostile table is not, at once: a pipe is not waited on, a device or a file
// past any screen's picture not read.
TEST_F(Row, ASlotPictureTheFileRuleRefusesIsNotShown)
{
    EngineDouble::Add<&FakeLoadImage>("VororEngine.Texture2D::LoadImage");
    EngineDouble::GameObjectRecord* shown = world.NewGameObject("picture");
    row->picture = static_cast<VororEngine::UI::RawImage*>(world.AddComponent(shown, UiClass("RawImage")));
    testsupport::TempFolder folder("slot-pictures");
    const std::string state = folder.path("0.sav");
    // The picture's path is derived from the state's path by the same helper the store offers, so
    // the test does not repeat the naming rule.
    const std::string picture = Kavrim::SaveSlotFiles::ThumbnailPathOf(state);
    const std::string good = "IMG a small picture of the screen";
    // The last argument is one byte more than 16 MiB, the size for the table's oversized file.
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, good, (16 << 20) + 1))
    {
        // Switched on before each entry, so finding it off afterwards is the work of ShowPicture
        // and not left over from the entry before.
        shown->active = true;
        testsupport::PlaceAt(picture, file);
        row->ShowPicture(Text(state.c_str()));
        // Only entries that carry a reason must be refused; for the others either outcome is
        // accepted.
        if (!file.reason.empty()) { EXPECT_FALSE(shown->active) << file.what; }
    }
    // Whatever the last entry placed at this path is removed first, so the good picture is written
    // as a new ordinary file.
    std::filesystem::remove(picture);
    testsupport::writeText(picture, good);
    row->ShowPicture(Text(state.c_str()));
    EXPECT_TRUE(shown->active);
}
} // namespace
