// The key table (its file, its default resource, names) and the local data
// store (its one preference, damaged stored texts, the numbered files).
#include <filesystem>
#include <fstream>

#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/KeyTable.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace store_tests
{
using Kavrim::KeyTable;
using Kavrim::LocalDataStore;

// The dictionary takes the address of the key and gives back the address of the stored value,
// hence the cast to a pointer to an array pointer. A missing key gives an empty list, just as an
// entry without names does.
std::vector<std::string> Binding(const char* key)
{
    ScriptRuntime::String* k = ScriptRuntime::NewString(key);
    void* found = ScriptRuntime::DictionaryFind(KeyTable::bindings, &k);
    std::vector<std::string> names;
    if (!found) return names;
    auto* parts = *static_cast<ScriptRuntime::Array**>(found);
    for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(parts); ++i) names.push_back(ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(parts, i)));
    return names;
}

class Stores : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // The static members, such as the key file's path and the bindings, are set up by the
        // class constructors, so these run before a test touches them.
        ScriptRuntime::RunClassConstructor(AppClass("KeyTable"));
        ScriptRuntime::RunClassConstructor(AppClass("LocalDataStore"));
    }
    std::string KeyFile() { return ScriptRuntime::StringToUtf8(KeyTable::filePath); }
};

TEST_F(Stores, TheKeyTableReadsItsDefaultsThenItsFileAndWritesTwoNamesAnEntry)
{
    AddTextResource("DefaultKeys.txt", R"({"jump": "A,B,X", "fire": "Y"})");
    // False reads the key file if there is one and the defaults otherwise; true takes the defaults
    // even when the file exists, as the later call shows.
    KeyTable::Load(false);
    EXPECT_EQ(Binding("jump"), (std::vector<std::string>{"A", "B", "X"})) << "no file: the defaults";
    EXPECT_EQ(Binding("fire"), (std::vector<std::string>{"Y"}));

    // The variable is called empty for the entry's value; the key itself is the text none.
    ScriptRuntime::String* empty = ScriptRuntime::NewString("none");
    ScriptRuntime::Array* noNames = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 0);
    ScriptRuntime::DictionarySet(KeyTable::bindings, &empty, &noNames);
    KeyTable::Save();
    std::ifstream in(KeyFile());
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Of A, B and X only the first two names are written, so saving and loading again loses the
    // third.
    EXPECT_EQ(saved, R"({"jump":"A,B","fire":"Y","none":""})") << "an entry without names is written empty";

    KeyTable::Load(false);
    EXPECT_EQ(Binding("jump"), (std::vector<std::string>{"A", "B"})) << "now from the file";
    KeyTable::Load(true);
    EXPECT_EQ(Binding("jump"), (std::vector<std::string>{"A", "B", "X"})) << "defaults asked for";

    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before Load reads it. It is valid JSON, but an array.
    std::ofstream(KeyFile(), std::ios::trunc) << "[1, 2]";
    KeyTable::Load(false);
    EXPECT_EQ(ScriptRuntime::HashedCount(KeyTable::bindings), 0) << "a file that is no object leaves the bindings empty";
}

TEST_F(Stores, KeyNamesByCodeAndBack)
{
    // A code without a name reads as Key and its number. FindKey goes the other way: it gives the
    // code as text, or Key and the name asked for when no code has that name.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(KeyTable::GetName(7)), "Key 7");
    KeyTable::SetName(7, ScriptRuntime::NewString("Start"));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(KeyTable::GetName(7)), "Start");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(KeyTable::FindKey(ScriptRuntime::NewString("Start"))), "7");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(KeyTable::FindKey(ScriptRuntime::NewString("Select"))), "Key Select");
}

TEST_F(Stores, TheLocalDataStoreKeepsItsMapAcrossALoad)
{
    LocalDataStore::Load();
    EXPECT_EQ(ScriptRuntime::HashedCount(LocalDataStore::get_Map()), 0) << "nothing stored: an empty map";
    ScriptRuntime::String* key = ScriptRuntime::NewString("pad");
    // Held as an Object pointer, because the map stores objects and takes the address of a
    // variable of that type.
    ScriptRuntime::Object* value = ScriptRuntime::NewString("B");
    ScriptRuntime::DictionarySet(LocalDataStore::get_Map(), &key, &value);
    LocalDataStore::Save();
    EXPECT_EQ(PrefText("LocalData"), R"({"pad":"B"})");
    LocalDataStore::Load();
    ASSERT_EQ(ScriptRuntime::HashedCount(LocalDataStore::get_Map()), 1);

    // An array, a bare string, an object cut short and an empty text. The map held one entry
    // before the first of them, so a count of 0 also shows that the old contents are dropped.
    for (const char* damaged : {"[1]", "\"text\"", "{\"a\":", ""})
    {
        platform.prefs["LocalData"] = std::string(damaged);
        LocalDataStore::Load();
        ASSERT_NE(LocalDataStore::get_Map(), nullptr) << damaged;
        EXPECT_EQ(ScriptRuntime::HashedCount(LocalDataStore::get_Map()), 0) << damaged;
    }
    const std::string good = R"({"a": [1, 2.5, true, null, {"b": "c"}], "d": "e"})";
    // Only the map's presence is checked here, since a changed character can still leave a text
    // that reads and gives entries.
    testsupport::ForEachDamagedText(good, "{}[]\":,0123456789.aetrunl", "VR_LOCAL_DATA_FUZZ_RUNS", 200, 9, [&](const std::string& damaged) {
        platform.prefs["LocalData"] = damaged;
        LocalDataStore::Load();
        EXPECT_NE(LocalDataStore::get_Map(), nullptr) << damaged;
    });

    LocalDataStore::Delete();
    EXPECT_FALSE(HasPref("LocalData"));
    LocalDataStore::Delete(); // a missing key is no error
}

TEST_F(Stores, OnlyThePresentNumberedFileIsDeleted)
{
    const std::string folder = platform.persistentDataPath;
    // The second file has the same ending but no number in its name, so it shows that the ending
    // alone does not get a file deleted.
    std::ofstream(folder + "/slot1.dat") << "x";
    std::ofstream(folder + "/other.dat") << "y";
    LocalDataStore::DeleteNumberedFiles();
    EXPECT_FALSE(std::filesystem::exists(folder + "/slot1.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/other.dat"));
}
} // namespace store_tests
} // namespace
