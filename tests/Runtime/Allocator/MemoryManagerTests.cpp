/*
 * Checks the process-wide memory manager through its public calls: which allocator serves a label,
 * how alignment, zero, null and overflowing sizes are treated, what an out-of-memory report says,
 * and how custom allocators come and go. Requests go in by label, while a release or reallocation
 * may name another label and must still reach the block's real owner. The tests share one manager,
 * so they compare allocation counts before and after and take out the custom allocators they add.
 * The teardown runs in a child process to spare the others.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
MemoryManager& Manager()
{
    return GetMemoryManager();
}

// Pairs a label with the name of the allocator that must serve it. Names are compared because
// several labels share one allocator.
struct LabelCase
{
    MemLabel label;
    const char* allocator;
};

class LabelTableTest : public testing::TestWithParam<LabelCase> {};

TEST_P(LabelTableTest, LabelIsServedByItsAllocator)
{
    BaseAllocator* allocator = Manager().GetAllocator(GetParam().label);
    ASSERT_NE(allocator, nullptr);
    EXPECT_STREQ(allocator->GetName(), GetParam().allocator);
}

INSTANTIATE_TEST_SUITE_P(DefaultSet, LabelTableTest, testing::Values(
    LabelCase{kMemTempLabels, "ALLOC_DEFAULT"},
    LabelCase{kMemTempAlloc, "ALLOC_TEMP_THREAD"},
    LabelCase{kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
    LabelCase{kMemTempOverflow, "ALLOC_DEFAULT"},
    LabelCase{kMemDefault, "ALLOC_DEFAULT"},
    LabelCase{kMemNewDelete, "IOS new_delete"},
    LabelCase{kMemBaseObject, "ALLOC_GAMEOBJECT"},
    LabelCase{kMemDynamicGeometry, "ALLOC_GFX"},
    LabelCase{kMemBatchedGeometry, "ALLOC_GFX"},
    LabelCase{kMemTexture, "ALLOC_GFX"},
    LabelCase{kMemParticles, "ALLOC_DEFAULT"},
    LabelCase{kMemProfiler, "ALLOC_PROFILER"},
    LabelCase{kMemMemoryProfilerString, "ALLOC_PROFILER"},
    LabelCase{kMemString, "ALLOC_DEFAULT"},
    LabelCase{kMemAssetReference, "ALLOC_DEFAULT"}));

TEST(MemoryManager, RegistersTheDefaultSetInOrder)
{
    // The order is the registration index, so position i here must match
    // GetRegisteredAllocator(i). The bootstrap allocator is reached separately and is not one of
    // the seven.
    const char* expected[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX",
        "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(Manager().GetAllocatorCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(Manager().GetRegisteredAllocator(i)->GetName(), expected[i]);
    EXPECT_STREQ(Manager().GetBootstrapAllocator()->GetName(), "ALLOC_FALLBACK");
    EXPECT_TRUE(Manager().IsActive());
    EXPECT_FALSE(Manager().IsUsingDebugAllocator());
}

TEST(MemoryManager, LabelNamesAndRemapping)
{
    EXPECT_STREQ(GetMemLabelName(kMemTempAlloc), "TempAlloc");
    EXPECT_STREQ(GetMemLabelName(kMemVororConnect), "VororConnect");
    // 131 is the last label with a name of its own; from 132 on the name is the general one, as
    // the custom-label report below also expects.
    EXPECT_STREQ(GetMemLabelName(131), "AssetReference");
    EXPECT_STREQ(GetMemLabelName(132), "Custom");
    // Of the labels tried, only kMemTempAlloc changes, to the job allocator's label. Others come
    // back as they are, even 500, which has no allocator.
    EXPECT_EQ(Manager().RemapLabel(kMemTempAlloc), kMemTempJobAlloc);
    EXPECT_EQ(Manager().RemapLabel(kMemString), kMemString);
    EXPECT_EQ(Manager().RemapLabel(500), 500);
}

struct AlignmentCase
{
    size_t requested;
    size_t expected;
};

class AlignmentTest : public testing::TestWithParam<AlignmentCase> {};

TEST_P(AlignmentTest, AlignmentIsAtLeastSixteen)
{
    // The labels cover different allocators, since each has to honour the alignment by its own
    // means.
    for (MemLabel label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemNewDelete, kMemBaseObject})
    {
        void* ptr = AllocateMemory(40, GetParam().requested, label);
        ASSERT_NE(ptr, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr) % GetParam().expected, 0u) << "label " << label;
        FreeMemory(ptr, label);
    }
}

// Requests below 16 are raised to 16, and one that is not a power of two goes up to the next: 48
// becomes 64.
INSTANTIATE_TEST_SUITE_P(Alignments, AlignmentTest, testing::Values(
    AlignmentCase{0, 16}, AlignmentCase{1, 16}, AlignmentCase{4, 16}, AlignmentCase{8, 16},
    AlignmentCase{32, 32}, AlignmentCase{48, 64}, AlignmentCase{4096, 4096}));

TEST(MemoryManager, ZeroBytesGiveDistinctUsableBlocks)
{
    char* a = static_cast<char*>(AllocateMemory(0, 1, kMemDefault));
    char* b = static_cast<char*>(AllocateMemory(0, 1, kMemDefault));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    a[0] = 1;
    b[0] = 2;
    // A request for zero bytes is served as one byte, which is why the two blocks have different
    // addresses and can be written to.
    EXPECT_EQ(Manager().GetAllocator(kMemDefault)->GetPtrSize(a), 1u);
    FreeMemory(a, kMemDefault);
    FreeMemory(b, kMemDefault);
}

TEST(MemoryManager, FreeingNullDoesNothingForAnyLabel)
{
    // 200 and -5 lie outside the built-in labels, so freeing null must not depend on the label
    // having an allocator.
    for (MemLabel label : std::vector<MemLabel>{kMemTempLabels, kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow, kMemNewDelete, kMemString, 200, -5})
        FreeMemory(nullptr, label);
}

TEST(MemoryManager, ReleaseUnderAnotherLabelFindsTheOwner)
{
    BaseAllocator* gfx = Manager().GetAllocator(kMemTexture);
    int before = gfx->GetNumberOfAllocations();
    void* ptr = AllocateMemory(512, 16, kMemTexture);
    EXPECT_EQ(gfx->GetNumberOfAllocations(), before + 1);
    // kMemString is served by ALLOC_DEFAULT but the block belongs to ALLOC_GFX. The manager has to
    // look for the allocator that contains the pointer, or the count would not fall back.
    FreeMemory(ptr, kMemString);
    EXPECT_EQ(gfx->GetNumberOfAllocations(), before);
}

TEST(MemoryManager, ReallocationUnderAnotherLabelMovesTheBlock)
{
    BaseAllocator* defaults = Manager().GetAllocator(kMemDefault);
    BaseAllocator* objects = Manager().GetAllocator(kMemBaseObject);
    int defaultsBefore = defaults->GetNumberOfAllocations();
    int objectsBefore = objects->GetNumberOfAllocations();
    char* ptr = static_cast<char*>(AllocateMemory(64, 16, kMemDefault));
    for (int i = 0; i < 64; ++i)
        ptr[i] = static_cast<char>(i);

    // The new label belongs to another allocator, so this cannot be a resize within one heap: the
    // block is allocated anew, the 64 old bytes are copied and the old block is released.
    char* grown = static_cast<char*>(ReallocateMemory(ptr, 1000, 16, kMemBaseObject));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(objects->Contains(grown));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(grown[i], static_cast<char>(i));
    EXPECT_EQ(defaults->GetNumberOfAllocations(), defaultsBefore);

    // When shrinking across allocators the copy is bounded by the new size, so 10 bytes are kept
    // and not the former 1000.
    char* shrunk = static_cast<char*>(ReallocateMemory(grown, 10, 16, kMemDefault));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(defaults->Contains(shrunk));
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(shrunk[i], static_cast<char>(i));
    // A new size of zero releases the block and returns null, which brings both counts back to
    // where they began.
    EXPECT_EQ(ReallocateMemory(shrunk, 0, 16, kMemDefault), nullptr);
    EXPECT_EQ(defaults->GetNumberOfAllocations(), defaultsBefore);
    EXPECT_EQ(objects->GetNumberOfAllocations(), objectsBefore);
}

TEST(MemoryManager, TemporaryReallocationKeepsTheBytes)
{
    for (MemLabel label : {kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow})
    {
        // Reallocating null acts as a plain allocation.
        char* ptr = static_cast<char*>(ReallocateMemory(nullptr, 32, 16, label));
        strcpy(ptr, "temporary");
        // Growing from 32 to 300000 bytes may outgrow the storage a temporary allocator has at
        // hand. Whoever serves the larger block, the text must come along and the same label must
        // be able to free it.
        ptr = static_cast<char*>(ReallocateMemory(ptr, 300000, 16, label));
        ASSERT_NE(ptr, nullptr);
        EXPECT_STREQ(ptr, "temporary");
        FreeMemory(ptr, label);
    }
}

TEST(MemoryManager, SizesNearTheTopOfTheRangeAreRefused)
{
    ConsoleCapture console;
    EXPECT_EQ(AllocateMemory(SIZE_MAX - 100, 16, kMemDefault), nullptr);
    EXPECT_EQ(console.Count("Overflow in memory allocator."), 1u);
    // An overflowing size is refused before a heap is asked, so it gives the short overflow
    // message and no out-of-memory report.
    EXPECT_EQ(console.Count("Could not allocate memory"), 0u);
    // kAllowFailure does not silence the overflow message. The captured counts are running totals,
    // hence 2 here and then 3 and 4.
    EXPECT_EQ(AllocateMemory(SIZE_MAX - 100, 16, kMemDefault, kAllowFailure), nullptr);
    EXPECT_EQ(console.Count("Overflow in memory allocator."), 2u);
    void* ptr = AllocateMemory(16, 16, kMemDefault);
    // The refused reallocation leaves the 16-byte block alive, so it still has to be freed below.
    EXPECT_EQ(ReallocateMemory(ptr, SIZE_MAX - 1000, 16, kMemDefault, kAllowFailure), nullptr);
    EXPECT_EQ(console.Count("Overflow in memory allocator."), 3u);
    FreeMemory(ptr, kMemDefault);
    // The product of count and size exceeds the range of size_t and would wrap round if it were
    // multiplied unchecked.
    EXPECT_EQ(CallocChecked(SIZE_MAX / 2, 3), nullptr);
    EXPECT_EQ(console.Count("Overflow in memory allocator."), 4u);
}

// Always refuses: stands in for an exhausted heap.
class RefusingAllocator : public BaseAllocator
{
public:
    RefusingAllocator() : BaseAllocator("refusing") {}
    void* Allocate(size_t, size_t) override { return nullptr; }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
    // Claims no pointer, so a search for a block's owner passes this allocator by.
    bool Contains(const void*) override { return false; }
    size_t GetPtrSize(const void*) override { return 0; }
};

// Builds the opening of the report, which is compared byte for byte. A change to the report's
// wording or line breaks has to be repeated here.
std::string ExpectedReportHead(size_t size, size_t alignment, const char* label, int line, const char* file)
{
    char text[512];
    snprintf(text, sizeof(text),
        "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\nMemory overview\n\n",
        size, alignment, label, line, file);
    return text;
}

// Looks for a line for each registered allocator, then reads the numbers of ALLOC_DEFAULT. The
// ASSERT macros return from this helper only, so the calling test goes on after a failure here.
void ExpectOverview(const std::string& report)
{
    for (int i = 0; i < Manager().GetAllocatorCount(); ++i)
    {
        std::string line = std::string("[ ") + Manager().GetRegisteredAllocator(i)->GetName() + " ] used: ";
        EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    size_t at = report.find("[ ALLOC_DEFAULT ]");
    ASSERT_NE(at, std::string::npos);
    size_t used = 0, peak = 0, reserved = 0;
    int consumed = 0;
    // %n stores how many characters were read and does not add to the result, so 3 means all three
    // sizes were found. The blank before it also takes the line break, which lets the next check
    // look at the line's last three characters.
    ASSERT_EQ(sscanf(report.c_str() + at, "[ ALLOC_DEFAULT ] used: %zuB | peak: %zuB | reserved: %zuB %n", &used, &peak, &reserved, &consumed), 3);
    EXPECT_EQ(report.substr(at + static_cast<size_t>(consumed) - 3, 3), "B \n");
    EXPECT_GE(peak, used);
    EXPECT_GE(reserved, used);
}

TEST(OutOfMemoryReport, CustomLabelIsNamedCustom)
{
    RefusingAllocator refusing;
    MemLabel label = Manager().AddCustomAllocator(&refusing);
    ASSERT_GE(label, kMemFirstCustom);
    ConsoleCapture console;
    EXPECT_EQ(AllocateMemory(1234, 8, label, kAllocateOptionNone, "Render.cpp", 77), nullptr);
    std::string text = console.Get();
    // The request asked for an alignment of 8, but the report shows the 16 it was raised to.
    std::string head = ExpectedReportHead(1234, 16, "Custom", 77, "Render.cpp");
    ASSERT_EQ(text.substr(0, head.size()), head);
    ExpectOverview(text);
    // Printed once and logged once.
    EXPECT_EQ(console.Count("Could not allocate memory: System out of memory!"), 2u);

    EXPECT_EQ(AllocateMemory(1234, 8, label, kAllowFailure, "Render.cpp", 77), nullptr);
    // With kAllowFailure the caller gets null and no report, so the total stays at the 2 from the
    // first attempt.
    EXPECT_EQ(console.Count("Could not allocate memory: System out of memory!"), 2u);
    // The allocator lives on this function's stack, so it must be taken out before it goes, or the
    // manager would keep a dangling pointer.
    Manager().RemoveCustomAllocator(label);
}

TEST(OutOfMemoryReport, BuiltInLabelIsNamedFromTheTable)
{
    ConsoleCapture console;
    const size_t huge = size_t(1) << 46; // more than any system heap here will give
    EXPECT_EQ(AllocateMemory(huge, 64, kMemTexture, kAllocateOptionNone, "", 9), nullptr);
    std::string text = console.Get();
    std::string head = ExpectedReportHead(huge, 64, "Texture", 9, "");
    ASSERT_EQ(text.substr(0, head.size()), head);
    ExpectOverview(text);
}

TEST(CustomAllocators, SlotsAreTakenAndReusedThroughTheFreeList)
{
    RefusingAllocator a, b, c;
    MemLabel la = Manager().AddCustomAllocator(&a);
    MemLabel lb = Manager().AddCustomAllocator(&b);
    EXPECT_EQ(lb, la + 1);
    EXPECT_EQ(Manager().GetAllocator(la), &a);
    Manager().RemoveCustomAllocator(la);
    EXPECT_EQ(Manager().GetAllocator(la), nullptr);
    EXPECT_EQ(Manager().RemapLabel(la), la);
    MemLabel lc = Manager().AddCustomAllocator(&c);
    // The slot freed by la is used again before a fresh one is taken, so an old label can come to
    // mean a different allocator.
    EXPECT_EQ(lc, la);
    EXPECT_EQ(Manager().GetAllocator(lc), &c);
    Manager().RemoveCustomAllocator(lb);
    Manager().RemoveCustomAllocator(lc);
    // A label far past the slots in use gives null, not a read beyond the table.
    EXPECT_EQ(Manager().GetAllocator(kMemFirstCustom + 600), nullptr);
}

TEST(CustomAllocators, ReleaseUnderAnyLabelReachesTheCustomOwner)
{
    // Holds one block at a time and claims exactly that pointer, which is enough for the owner
    // search to find it. Deallocate ignores other pointers.
    class CountingAllocator : public RefusingAllocator
    {
    public:
        void* Allocate(size_t size, size_t) override { block = malloc(size); return block; }
        void Deallocate(void* ptr) override { if (ptr == block) { free(block); block = nullptr; } }
        bool Contains(const void* ptr) override { return ptr != nullptr && ptr == block; }
        void* block = nullptr;
    } custom;
    MemLabel label = Manager().AddCustomAllocator(&custom);
    void* ptr = AllocateMemory(100, 16, label);
    ASSERT_EQ(ptr, custom.block);
    EXPECT_EQ(Manager().GetAllocatorContainingPtr(ptr), &custom);
    FreeMemory(ptr, kMemString);
    EXPECT_EQ(custom.block, nullptr);
    Manager().RemoveCustomAllocator(label);
}

// Runs in a child process: the teardown cannot be undone.
void TearDownAndCheck()
{
    MemoryManager& manager = Manager();
    BaseAllocator* bootstrap = manager.GetBootstrapAllocator();
    void* fromDefault = AllocateMemory(100, 16, kMemString);
    manager.ThreadCleanup();
    // Each check leaves with a code of its own, so the exit status tells which one failed. _exit
    // skips static destructors and exit handlers, which would otherwise run after the teardown.
    if (manager.IsActive() || manager.GetAllocatorCount() != 0)
        _exit(1);
    void* later = AllocateMemory(100, 16, kMemString);
    void* temporary = AllocateMemory(100, 16, kMemTempAlloc);
    if (!bootstrap->Contains(later) || !bootstrap->Contains(temporary))
        _exit(2);
    // Taken while later and temporary are live, so freeing both must lower it by exactly 2. A
    // third decrease would mean the block from the default allocator was wrongly counted here.
    int live = bootstrap->GetNumberOfAllocations();
    FreeMemory(later, kMemString);
    FreeMemory(temporary, kMemTempAlloc);
    // The default allocator is gone; its block is left alone, not misfreed.
    FreeMemory(fromDefault, kMemString);
    if (bootstrap->GetNumberOfAllocations() != live - 2)
        _exit(3);
    _exit(0);
}

TEST(MemoryManager, MainThreadCleanupSendsEverythingToTheBootstrapHeap)
{
    EXPECT_EXIT(TearDownAndCheck(), testing::ExitedWithCode(0), "");
}

TEST(MemoryManager, LabelledNewConstructsAndReleases)
{
    struct Widget
    {
        explicit Widget(int v) : value(v) {}
        // The member's alignment makes the whole type 64-aligned, so the address check shows that
        // VR_NEW passes on the type's alignment and not just the minimum of 16.
        alignas(64) int value;
    };
    BaseAllocator* objects = Manager().GetAllocator(kMemBaseObject);
    int before = objects->GetNumberOfAllocations();
    Widget* widget = VR_NEW(Widget, kMemBaseObject)(42);
    EXPECT_EQ(widget->value, 42);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(widget) % 64, 0u);
    EXPECT_EQ(objects->GetNumberOfAllocations(), before + 1);
    DeleteWithLabel(widget, kMemBaseObject);
    EXPECT_EQ(objects->GetNumberOfAllocations(), before);
}
}
