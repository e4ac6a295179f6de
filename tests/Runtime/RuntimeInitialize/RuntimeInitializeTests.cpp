/*
 * Checks which start-up methods a RuntimeInitializeOnLoadManager hands to an invoker, in what
 * order, and how its tables come through being written to bytes and read back. Names are reached
 * through a chain of indices: an order list points into the method list, a method points to its
 * class, and a class points to its assembly and namespace. The fixture fills such a chain with
 * three methods in two classes, and a recording invoker turns each call into one string that the
 * tests compare.
 */
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include <gtest/gtest.h>

#include <string>
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/DamagedBytes.h"

namespace
{
// The stored form in memory, written and read as the utilities do for any object.
dynamic_array<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> bytes;
    SerializeObjectToBytes(object, bytes, 0);
    return bytes;
}

void Read(Object& object, const dynamic_array<uint8_t>& bytes)
{
    DeserializeObjectFromBytes(object, bytes, 0);
}

struct RuntimeInitialize : ::testing::Test
{
    RuntimeInitializeOnLoadManager* rim = nullptr;
    std::vector<std::string> calls;
    // Captures the fixture, so calls from any manager given this invoker land in the same list;
    // clear the list before each run. An empty namespace still leaves its dot, as in
    // "Game.dll:.Boot::C".
    RuntimeInitializeInvoker invoke = [this](const core::string& a, const core::string& n, const core::string& c, const core::string& m) {
        calls.push_back(std::string(a.c_str()) + ":" + n.c_str() + "." + c.c_str() + "::" + m.c_str());
    };

    RuntimeInitializeOnLoadManager* Make()
    {
        return dynamic_cast<RuntimeInitializeOnLoadManager*>(
            Object::Produce(TypeOf<RuntimeInitializeOnLoadManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void SetUp() override
    {
        StartPlayerClasses();
        rim = Make();
        ASSERT_NE(nullptr, rim);
        rim->m_AssemblyNames = { "Game.dll", "Tools.dll" };
        rim->m_NamespaceNames = { "", "Net" };
        rim->m_ClassInfos.resize(2);
        // Entry 0 sets no assembly or namespace index; the expected strings rely on both being 0,
        // which gives Game.dll and the empty namespace.
        rim->m_ClassInfos[0].m_ClassName = "Boot";
        rim->m_ClassInfos[1].m_AssemblyNameIndex = 1;
        rim->m_ClassInfos[1].m_NamespaceIndex = 1;
        rim->m_ClassInfos[1].m_ClassName = "Lobby";
        // The order numbers 9, 1 and 0 disagree with the order lists on purpose: the lists { 2, 0
        // } and { 1 } must give C, A, B, while sorting by number would give C, B, A.
        for (auto [cls, name, order] : std::initializer_list<std::tuple<int, const char*, int>>{ { 0, "A", 9 }, { 1, "B", 1 }, { 0, "C", 0 } })
        {
            ClassMethodInfo m;
            m.m_ClassIndex = cls;
            m.m_MethodName = name;
            m.m_OrderNumber = order;
            rim->m_ClassMethodInfos.push_back(m);
        }
    }
    void TearDown() override { Object::DestroySingle(rim); }
};

TEST_F(RuntimeInitialize, ListsRunInStoredOrderAndBadIndicesAreSkipped)
{
    // runBefore picks the pair of lists to run, and within a pair the Voror list goes first. In
    // the fourth row false skips C and B of the before pair and runs A, then B, from the after
    // pair.
    const struct { std::vector<int32_t> vorBefore, before, vorAfter, after; bool runBefore; std::vector<std::string> expected; } cases[] = {
        { {}, {}, {}, {}, true, {} },
        { {}, {}, { 0 }, { 1 }, true, {} }, // only after-load methods: nothing before the awake
        { { 2, 0 }, { 1 }, {}, {}, true, { "Game.dll:.Boot::C", "Game.dll:.Boot::A", "Tools.dll:Net.Lobby::B" } },
        { { 2 }, { 1 }, { 0 }, { 1 }, false, { "Game.dll:.Boot::A", "Tools.dll:Net.Lobby::B" } },
        { { 7, -1, 2 }, {}, {}, {}, true, { "Game.dll:.Boot::C" } }, // outside the method list
    };
    for (const auto& c : cases)
    {
        rim->m_BeforeVororMethodExecutionOrders = c.vorBefore;
        rim->m_BeforeMethodExecutionOrders = c.before;
        rim->m_AfterVororMethodExecutionOrders = c.vorAfter;
        rim->m_AfterMethodExecutionOrders = c.after;
        calls.clear();
        rim->ExecuteInitializeOnLoad(c.runBefore, invoke);
        EXPECT_EQ(c.expected, calls);
    }
    // A class or assembly index outside its array skips only that method.
    rim->m_ClassMethodInfos[0].m_ClassIndex = 5;
    // Method 0 now points past the class list, and method 1 reaches a class whose assembly index 3
    // is past the two names, so of { 0, 1, 2 } only C is left.
    rim->m_ClassInfos[1].m_AssemblyNameIndex = 3;
    rim->m_BeforeVororMethodExecutionOrders = { 0, 1, 2 };
    rim->m_BeforeMethodExecutionOrders = {};
    calls.clear();
    rim->ExecuteInitializeOnLoad(true, invoke);
    EXPECT_EQ(std::vector<std::string>{ "Game.dll:.Boot::C" }, calls);
}

TEST_F(RuntimeInitialize, StoredRecordPadsStringsAndMarkedFieldsToFour)
{
    // A fresh manager keeps the fixture's names out of the size. The 8 bytes of "abc" are a 4-byte
    // length, 3 characters and 1 byte of padding; the whole record comes to 88.
    RuntimeInitializeOnLoadManager* small = Make();
    small->m_AssemblyNames = { "abc" };
    small->m_ClassInfos.resize(1);
    small->m_ClassInfos[0].m_ClassName = "X";
    small->m_ClassMethodInfos.resize(1);
    small->m_ClassMethodInfos[0].m_MethodName = "M";
    small->m_BeforeVororMethodExecutionOrders = { 0 };
    // names 4+8, namespaces 4, class infos 4+28, method infos 4+16, lists 8+4+4+4
    EXPECT_EQ(12u + 4u + 32u + 20u + 20u, Write(*small).size());
    Object::DestroySingle(small);
}

TEST_F(RuntimeInitialize, StoredListsRoundTripAndDamagedBytesDoNoHarm)
{
    rim->m_AfterMethodExecutionOrders = { 2, 0, 1 };
    const dynamic_array<uint8_t> bytes = Write(*rim);
    RuntimeInitializeOnLoadManager* copy = Make();
    Read(*copy, bytes);
    EXPECT_EQ(rim->m_AfterMethodExecutionOrders, copy->m_AfterMethodExecutionOrders);
    ASSERT_EQ(2u, copy->m_ClassInfos.size());
    EXPECT_STREQ("Lobby", copy->m_ClassInfos[1].m_ClassName.c_str());
    calls.clear();
    // The list names each of the three methods once and their indices are valid, so the copy must
    // make three calls.
    copy->ExecuteInitializeOnLoad(false, invoke);
    EXPECT_EQ(3u, calls.size());

    // One copy takes every damaged read, so each read starts from what the last one left. Nothing
    // is compared; the test asks only that reading and running get through.
    testsupport::ForEachDamagedCopy(bytes, "VR_RUNTIMEINITIALIZE_FUZZ_RUNS", 300, 300, [&](const dynamic_array<uint8_t>& damaged) {
        Read(*copy, damaged);
        copy->ExecuteInitializeOnLoad(true, invoke); // whatever the indices now say
        copy->ExecuteInitializeOnLoad(false, invoke);
    });
    Object::DestroySingle(copy);
}
} // namespace
