// The stored form of GUI styles: the 26 fields in order with their
// alignments, round trips through every read kind, and the nine references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/support/StoredForm.h"

namespace
{
// Gives many of the fields values that differ from one another, so that a swapped or skipped field
// shows up after a round trip. Backgrounds get the IDs 100 to 107 and the font 200, which lets the
// reference test recognise each by number.
GUIStyle SampleStyle()
{
    GUIStyle s;
    s.name = "box";
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        s.states[i].background.instanceID = 100 + i;
        // The red channel differs per state, so two states read in the wrong order are told apart
        // by colour as well as by background.
        s.states[i].textColor = ColorRGBAf(0.1f * float(i), 0.5f, 1, 1);
    }
    s.border = RectOffset{1, 2, 3, 4};
    s.padding = RectOffset{5, 6, 7, 8};
    s.font.instanceID = 200;
    s.fontSize = 14;
    s.alignment = 4;
    s.wordWrap = true;
    s.richText = false;
    s.clipping = 1;
    s.contentOffset.x = 2.5f;
    s.fixedHeight = 30;
    s.stretchWidth = false;
    s.stretchHeight = true;
    return s;
}

// Compares the fields SampleStyle sets, with one side standing for each of border and padding. A
// field that is not named here can change in a round trip without failing a test.
void ExpectSame(const GUIStyle& a, const GUIStyle& b)
{
    EXPECT_STREQ(a.name.c_str(), b.name.c_str());
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        EXPECT_EQ(a.states[i].background.instanceID, b.states[i].background.instanceID) << i;
        // Exact float comparison is right here: storing a colour keeps its bits, even for values
        // such as 0.1f * 3 that have no exact binary form.
        EXPECT_EQ(a.states[i].textColor, b.states[i].textColor) << i;
    }
    EXPECT_EQ(a.border.bottom, b.border.bottom);
    EXPECT_EQ(a.padding.left, b.padding.left);
    EXPECT_EQ(a.font.instanceID, b.font.instanceID);
    EXPECT_EQ(a.fontSize, b.fontSize);
    EXPECT_EQ(a.alignment, b.alignment);
    EXPECT_EQ(a.wordWrap, b.wordWrap);
    EXPECT_EQ(a.richText, b.richText);
    EXPECT_EQ(a.clipping, b.clipping);
    EXPECT_EQ(a.contentOffset.x, b.contentOffset.x);
    EXPECT_EQ(a.fixedHeight, b.fixedHeight);
    EXPECT_EQ(a.stretchWidth, b.stretchWidth);
    EXPECT_EQ(a.stretchHeight, b.stretchHeight);
}

TEST(GUIStyleStoredForm, TheFieldsInOrderWithTheirAlignments)
{
    GUIStyle style;
    TypeTree tree;
    GenerateTypeTreeOf(style, tree, 0);
    std::vector<std::string> names;
    std::vector<std::string> aligned;
    // Walks the direct children of the root only, so the parts of a state or a rect offset do not
    // appear in the list.
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
    {
        names.push_back(it.Name());
        if (it.GetNode().metaFlag & kMetaFlagAlign)
            aligned.push_back(it.Name());
    }
    EXPECT_EQ((std::vector<std::string>{"m_Name", "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive",
                                        "m_OnFocused", "m_Border", "m_Margin", "m_Padding", "m_Overflow", "m_Font", "m_FontSize", "m_FontStyle",
                                        "m_Alignment", "m_WordWrap", "m_RichText", "m_TextClipping", "m_ImagePosition", "m_ContentOffset",
                                        "m_FixedWidth", "m_FixedHeight", "m_StretchWidth", "m_StretchHeight"}),
              names);
    // Alignment comes after a run of bools, not after each one: m_WordWrap and m_StretchWidth
    // carry no flag, while the bools that follow them do. Moving the flag changes the stored
    // layout.
    EXPECT_EQ((std::vector<std::string>{"m_Name", "m_RichText", "m_StretchHeight"}), aligned);
    EXPECT_STREQ("PPtr<Texture2D>", tree.Root().FindByPath("m_Hover.m_Background").Type());
    EXPECT_STREQ("ColorRGBA", tree.Root().FindByPath("m_Hover.m_TextColor").Type());
    EXPECT_STREQ("PPtr<Font>", tree.Root().FindByPath("m_Font").Type());
    EXPECT_STREQ("int", tree.Root().FindByPath("m_Overflow.m_Bottom").Type());
    // Masked, so other flags on the node do not affect the check.
    EXPECT_EQ(0x200000u, tree.Root().FindByPath("m_ContentOffset").GetNode().metaFlag & 0x200000u);
}

TEST(GUIStyleStoredForm, EveryReadKindGivesTheStyleBack)
{
    GUIStyle written = SampleStyle();
    // Writing and reading share the same flags. A field swapped on one side only would come back
    // with its bytes reversed in the second pass.
    for (uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteValueToBytes(written, bytes, flags));
        // A new style for each pass, so a field the reader skips keeps its default and not the
        // value of an earlier read.
        GUIStyle read;
        ASSERT_TRUE(ReadValueFromBytes(read, bytes, flags));
        ExpectSame(written, read);
    }
    GUIStyle read;
    // The third read path goes by the type tree and not by the fixed field order.
    testsupport::ReadThroughTypeTree(read, written);
    ExpectSame(written, read);
}

TEST(GUIStyleStoredForm, TheNineReferencesInTheirOrder)
{
    GUIStyle style = SampleStyle();
    std::vector<int32_t> seen;
    // The callback gets each ID by reference, so it can remap it in place. The old value is
    // recorded first, then 1000 is added, and the style itself ends up with 1100 and 1200.
    style.ForEachReference([&](int32_t& id) {
        seen.push_back(id);
        id += 1000;
    });
    // Backgrounds come in state order and the font last.
    EXPECT_EQ((std::vector<int32_t>{100, 101, 102, 103, 104, 105, 106, 107, 200}), seen);
    EXPECT_EQ(1200, style.font.instanceID);
    EXPECT_EQ(1100, style.states[GUIStyle::kNormal].background.instanceID);
}
} // namespace
