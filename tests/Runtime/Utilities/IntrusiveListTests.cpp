/*
 * Checks a list whose links live inside its members, using items with one-letter names. Names
 * walks from Front through After and spells out the order, so a whole list is compared as one
 * string. The list does not own its members, and a link can end through Unlink or through the
 * destruction of either side.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/IntrusiveList.h"

namespace
{
namespace intrusive_list_tests
{
    struct Item
    {
        char name;
        IntrusiveListNode<Item> node{this};
    };

    std::string Names(const IntrusiveList<Item>& list)
    {
        std::string out;
        for (Item* i = list.Front(); i != nullptr; i = list.After(i->node))
            out += i->name;
        return out;
    }
}
}

using namespace intrusive_list_tests;

TEST(IntrusiveListTest, SpliceMovesEveryMemberInOrderAndEmptiesTheSource)
{
    Item a{'a'}, b{'b'}, c{'c'}, d{'d'};
    IntrusiveList<Item> first, second, empty;
    first.PushBack(a.node);
    first.PushBack(b.node);
    second.PushBack(c.node);
    second.PushBack(d.node);

    // Splicing an empty list must leave "ab" as it is.
    first.SpliceBack(empty);
    first.SpliceBack(second);
    EXPECT_EQ(Names(first), "abcd");
    EXPECT_TRUE(second.Empty());

    // Members spliced over unlink from their new list, and the source is usable again.
    c.node.Unlink();
    second.PushFront(d.node);
    EXPECT_EQ(Names(first), "ab");
    EXPECT_EQ(Names(second), "d");
}

TEST(IntrusiveListTest, MembersLeaveTheListWhenDestroyedAndTheListLetsGoOfTheRest)
{
    IntrusiveList<Item> list;
    Item kept{'k'};
    {
        Item gone{'g'};
        list.PushBack(kept.node);
        list.PushBack(gone.node);
        EXPECT_EQ(list.Count(), 2u);
    }
    EXPECT_EQ(Names(list), "k");
    {
        IntrusiveList<Item> shortLived;
        // `kept` is still in `list`, so this push moves it over; the end of the block then unlinks
        // it.
        shortLived.PushBack(kept.node);
    }
    EXPECT_FALSE(kept.node.IsInList());
    EXPECT_TRUE(list.Empty());
}

TEST(IntrusiveListTest, ForEachSurvivesTheVisitedMemberUnlinkingItself)
{
    Item a{'a'}, b{'b'}, c{'c'};
    IntrusiveList<Item> list;
    for (Item* i : {&a, &b, &c})
        list.PushBack(i->node);
    std::string seen;
    // The walk has to get past a member that unlinks itself: `a` leaves during its visit, and `b`
    // and `c` still follow.
    list.ForEach([&](Item& i) {
        seen += i.name;
        if (i.name != 'b')
            i.node.Unlink();
    });
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(Names(list), "b");
}
