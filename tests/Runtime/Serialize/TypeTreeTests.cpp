/*
 * Checks the tree that describes a serialized layout: how it is built, searched and compared, and
 * how it is parsed from its two stored forms. Trees come from AddChild calls or from
 * GenerateTypeTreeOf, and iterators pair a tree with a node index. ParseTypeTree takes the format
 * version, with 9 selecting the legacy nested form and 17 the blob form here. It advances the
 * caller's cursor, so the cursor has to be set again before another parse of the same bytes.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Serialize/SerializeTestTypes.h"
#include "tests/Runtime/Serialize/SerializedFileBuilder.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
TEST(TypeTree, NewTreeHasOneChildlessRoot)
{
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    EXPECT_TRUE(root.FirstChild().IsNull());
    EXPECT_TRUE(root.Next().IsNull());
    // -1 stands for a size that is not fixed; the same value appears below for a root with
    // variable-length content.
    EXPECT_EQ(-1, root.GetNode().byteSize);
    EXPECT_EQ(1, root.GetNode().version);
}

TEST(TypeTree, CommonNamesTakeNoSpaceAndNamesAreStoredOnce)
{
    TypeTree tree;
    TypeTreeIterator a = tree.AddChild(tree.Root());
    tree.SetType(a, "int");
    tree.SetName(a, "data");
    EXPECT_TRUE(tree.StringBuffer().empty());
    // The top bit is set and the rest is the offset 222, so the name is found without the tree's
    // own buffer, which is still empty.
    EXPECT_EQ(0x80000000u | 222u, a.GetNode().typeStrOffset);
    TypeTreeIterator b = tree.AddChild(tree.Root());
    // `a` is used again after a second node was added, and this call replaces its earlier name
    // "data".
    tree.SetName(a, "m_Custom");
    tree.SetName(b, "m_Custom");
    EXPECT_EQ(a.GetNode().nameStrOffset, b.GetNode().nameStrOffset);
    // Eight characters and the terminator make 9 bytes, and the buffer holds them once for both
    // nodes.
    EXPECT_EQ(sizeof("m_Custom"), tree.StringBuffer().size());
    EXPECT_STREQ("m_Custom", b.Name());
    EXPECT_STREQ("int", a.Type());
}

TEST(TypeTree, PathsIterationAndLayoutComparison)
{
    AllKinds k;
    TypeTree tree;
    GenerateTypeTreeOf(k, tree, 0);
    TypeTreeIterator first = tree.Root().FindByPath("pair.first");
    ASSERT_FALSE(first.IsNull());
    EXPECT_STREQ("int", first.Type());
    // A path part must match a whole name: "pai" is a mere prefix of "pair" and finds nothing.
    EXPECT_TRUE(tree.Root().FindByPath("pai.first").IsNull());
    EXPECT_STREQ("pair", first.Parent().Name());
    EXPECT_STREQ("second", first.Next().Name());
    EXPECT_STREQ("references", tree.Root().FirstChild().Last().Name());

    // A string's array aligns after itself; its node and every ancestor know.
    TypeTreeIterator label = tree.Root().FindByPath("inner.label");
    EXPECT_TRUE(label.FindByPath("Array").GetNode().metaFlag & kMetaFlagAlign);
    EXPECT_TRUE(label.GetNode().metaFlag & kMetaFlagChildAligns);
    EXPECT_TRUE(label.Parent().GetNode().metaFlag & kMetaFlagChildAligns);
    // Strings and arrays among its children have no fixed length, so the root has none either.
    EXPECT_EQ(-1, tree.Root().GetNode().byteSize);
    // Fixed children add up: an int file ID and a 64-bit path ID.
    EXPECT_EQ(12, tree.Root().FindByPath("reference").GetNode().byteSize);

    TypeTree copy;
    copy.CopyFrom(tree);
    EXPECT_TRUE(copy.Root().IsSameLayout(tree.Root()));
    // `first` belongs to the original tree, so an iterator with the same index is made for the
    // copy. The index field does not count as layout, and even 999 leaves the trees equal.
    copy.Node(TypeTreeIterator(&copy, first.GetIndex())).index = 999;
    EXPECT_TRUE(copy.Root().IsSameLayout(tree.Root()));
    // XOR changes the flag whatever it was before, so the layouts are certain to differ in it.
    copy.Node(TypeTreeIterator(&copy, first.GetIndex())).metaFlag ^= kMetaFlagAlign;
    EXPECT_FALSE(copy.Root().IsSameLayout(tree.Root()));
}

// A chain of nested nodes `depth` levels below the root, in the legacy form.
std::vector<uint8_t> LegacyChain(int depth)
{
    TypeTree tree;
    TypeTreeIterator node = tree.Root();
    tree.SetType(node, "Base");
    tree.SetName(node, "Base");
    for (int i = 0; i < depth; ++i)
    {
        // The new node becomes the parent of the next one, giving depth + 1 nodes in all, the root
        // included.
        node = tree.AddChild(node);
        tree.SetType(node, "Inner");
        tree.SetName(node, "inner");
    }
    ByteBuilder b;
    b.LegacyTree(tree.Root(), 9);
    return b.bytes;
}

TEST(TypeTree, LegacyFormNestsAtMost49Deep)
{
    // The two values sit on either side of the limit: 49 levels below the root parse and 50 are
    // refused.
    for (int depth : {49, 50})
    {
        SCOPED_TRACE(depth);
        std::vector<uint8_t> bytes = LegacyChain(depth);
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        ConsoleCapture console;
        bool ok = ParseTypeTree(tree, cursor, bytes.data() + bytes.size(), 9, false);
        EXPECT_EQ(depth == 49, ok);
        EXPECT_EQ(depth != 49, console.Get().find("Fatal error while reading file. Header is invalid!") != std::string::npos);
        if (ok)
        {
            // A successful parse must consume exactly what was written, leaving the cursor at the
            // end.
            EXPECT_EQ(bytes.data() + bytes.size(), cursor);
        }
    }
    // Every read stops at the end of the data.
    std::vector<uint8_t> bytes = LegacyChain(3);
    // Tries every shorter prefix, from no bytes up to one byte too few. Each must return false,
    // wherever in a name or number the data breaks off.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(ParseTypeTree(tree, cursor, bytes.data() + cut, 9, false));
    }
}

TEST(TypeTree, BlobFormSwapsEveryFieldAndChecksItsSize)
{
    AllKinds k;
    TypeTree tree;
    GenerateTypeTreeOf(k, tree, 0);
    // The bytes of 0x0100 differ, so a version field left out of the swap would come back as
    // another number.
    tree.Node(tree.Root()).version = 0x0100;
    for (bool swap : {false, true})
    {
        dynamic_array<uint8_t> blob;
        WriteTypeTreeBlob(tree, blob, swap);
        TypeTree read;
        const uint8_t* cursor = blob.data();
        ASSERT_TRUE(ParseTypeTree(read, cursor, blob.data() + blob.size(), 17, swap));
        EXPECT_EQ(blob.data() + blob.size(), cursor);
        EXPECT_TRUE(read.Root().IsSameLayout(tree.Root()));
        EXPECT_EQ(0x0100, read.Root().GetNode().version);
        // Read in the other byte order the counts claim more than the data holds.
        TypeTree other;
        // The successful parse moved the cursor to the end. As an example of the wrong order, a
        // 32-bit count of 40 would be read as 0x28000000.
        cursor = blob.data();
        EXPECT_FALSE(ParseTypeTree(other, cursor, blob.data() + blob.size(), 17, !swap));
        cursor = blob.data();
        EXPECT_FALSE(ParseTypeTree(other, cursor, blob.data() + blob.size() - 1, 17, swap));
    }
}
}
