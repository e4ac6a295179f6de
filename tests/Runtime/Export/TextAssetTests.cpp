/*
 * Checks a text asset from the script side and through its stored form, using data with a zero
 * byte in the middle. The fixture makes one native asset for each test; one test reads it through
 * its script object and then destroys it, the other serializes it, reads it back and feeds
 * randomly damaged bytes to the reader.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/scripts/engine/ScriptExceptionText.h"

namespace
{
class TextAssets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLiveBindings();
        m_Asset = static_cast<TextAsset*>(Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Asset->SetName("notes");
        // The length is given because the data holds a zero byte; measured as a C string it would
        // end after "ab".
        m_Asset->SetData("ab\0cd", 5);
        m_Asset->SetPathName("Assets/notes.bytes");
    }
    void TearDown() override
    {
        // A test that destroys the asset itself must set the pointer to null, or it would be
        // destroyed twice.
        if (m_Asset != nullptr)
            DestroyObjectChecked(m_Asset);
    }

    TextAsset* m_Asset = nullptr;
};
} // namespace

TEST_F(TextAssets, TextEndsAtTheFirstZeroByteAndBytesKeepEverything)
{
    ScriptRuntime::Object* script = Scripting::GetOrCreateScriptObject(m_Asset).Get();
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(script)), "TextAsset");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::TextAsset_get_text(script)), "ab");
    ScriptRuntime::Array* bytes = EngineCall::TextAsset_get_bytes(script);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(bytes), 5);
    EXPECT_EQ(std::string(static_cast<const char*>(ScriptRuntime::ArrayData(bytes)), 5), std::string("ab\0cd", 5));

    // The script object outlives its native asset, and each getter must then raise instead of
    // reading freed memory.
    DestroyObjectChecked(m_Asset);
    m_Asset = nullptr;
    EXPECT_EQ(RaisedBy([&] { EngineCall::TextAsset_get_text(script); }), "System.NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { EngineCall::TextAsset_get_bytes(script); }), "System.NullReferenceException: ");
}

TEST_F(TextAssets, StoredFormRoundTripsAndDamagedBytesDoNoHarm)
{
    dynamic_array<uint8_t> bytes;
    SerializeObjectToBytes(*m_Asset, bytes, 0);
    auto* copy = static_cast<TextAsset*>(Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    DeserializeObjectFromBytes(*copy, bytes, 0);
    EXPECT_STREQ(copy->GetName(), "notes");
    EXPECT_EQ(std::string(copy->GetData().c_str(), copy->GetData().size()), std::string("ab\0cd", 5));
    EXPECT_EQ(copy->GetPathName(), "Assets/notes.bytes");

    const char* env = std::getenv("VR_TEXTASSET_FUZZ_RUNS");
    // Text that is not a number makes atoi return 0, so the loop is skipped.
    const int runs = env ? std::atoi(env) : 300;
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 rng(49);
    for (int i = 0; i < runs; ++i)
    {
        dynamic_array<uint8_t> damaged(bytes);
        // The new length runs from 0 to the full size inclusive, so empty and uncut inputs both
        // occur.
        damaged.resize_uninitialized(rng() % (bytes.size() + 1));
        // Up to five bytes are overwritten; the empty check also keeps the modulo below from
        // dividing by zero.
        for (int flips = int(rng() % 6); flips > 0 && !damaged.empty(); --flips)
            damaged[rng() % damaged.size()] = uint8_t(rng());
        DeserializeObjectFromBytes(*copy, damaged, 0); // must neither crash nor run away with memory
    }
    Object::DestroySingle(copy);
}
