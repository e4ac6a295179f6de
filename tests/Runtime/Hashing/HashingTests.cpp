/*
 * Pins the results of the hash functions and the text forms of hashes and GUIDs to fixed values,
 * so a change in any of them is noticed. Messages come from a simple byte formula, which lets a
 * vector be stored as just a length and a result. Lengths are picked around the points where an
 * algorithm changes its path. Incremental forms are compared with one-shot calls, and only the CRC
 * is expected to be independent of where the data is split.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>
#include "Runtime/Hashing/CityHash.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Hashing/XXHash32.h"
#include "Runtime/Hashing/SpookyHash.h"

namespace
{
// Message bytes of the known-answer vectors: byte i is (i * 131 + 7) mod 256.
std::vector<unsigned char> VectorMessage(size_t length)
{
    std::vector<unsigned char> bytes(length);
    // The cast keeps the low eight bits: i = 2 gives 269, which is stored as 13.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    return bytes;
}

// One known answer: the message length and the two seeds go in, the two halves of the 128-bit hash
// come out.
struct SpookyVector
{
    size_t length;
    uint64_t seed1, seed2;
    uint64_t hash1, hash2;
};

// From the published SpookyHash V2 reference code.
const SpookyVector kSpookyVectors[] = {
    {0, 0, 0, 0x232706fc6bf50919ull, 0x8b72ee65b4e851c7ull},
    {1, 0, 0, 0xc879fa09606842fcull, 0x26c1f167a3f511b6ull},
    {15, 0, 0, 0xdedbd959cda2cc21ull, 0x6939863b6480fe42ull},
    {16, 0, 0, 0x20e6e04f54401cfcull, 0xf0cf2550ab24caeeull},
    {31, 0, 0, 0x39996b108ad92102ull, 0x369e4aadce485adaull},
    {32, 0, 0, 0xce8ddf15d11a2b4dull, 0x0463466557062a56ull},
    {100, 0, 0, 0x1cafeee771744b11ull, 0x5b78fd92598496b6ull},
    {191, 0, 0, 0x4edbfff25a346108ull, 0x4a3ca9da0b27f9daull},
    {192, 0, 0, 0x8918ba2eebebfde9ull, 0xc160aeaed337fcd3ull},
    {300, 0, 0, 0x736f5ff30f15429full, 0xfe6ccaf600965843ull},
    {191, 0x0123456789abcdefull, 0xfedcba9876543210ull, 0x5f8ec33e37e7b8cfull, 0x1488cf1af5ad804bull},
    {192, 0x0123456789abcdefull, 0xfedcba9876543210ull, 0xe902918f80eb74e5ull, 0x9a94b7b8b63d0e5full},
};

// SpookyHash takes its short path below 192 bytes, so lengths 191 and 192 sit on both sides of the
// switch. They appear again with nonzero seeds, to show that both paths use them.
TEST(SpookyHash, MatchesReferenceOnShortAndLongPaths)
{
    for (const SpookyVector& v : kSpookyVectors)
    {
        std::vector<unsigned char> message = VectorMessage(v.length);
        // The two words carry the seeds in and the hash out, so they must be set afresh for every
        // vector.
        uint64_t h1 = v.seed1, h2 = v.seed2;
        SpookyHash::Hash128(message.data(), v.length, &h1, &h2);
        EXPECT_EQ(v.hash1, h1) << v.length;
        EXPECT_EQ(v.hash2, h2) << v.length;
    }
}

// HashValue uses the hash it is given as the seed and overwrites it with the result. Hashing 50 +
// 50 bytes therefore differs from hashing 100 at once, and a stored hash can be matched only by
// repeating the same sequence of calls.
TEST(SpookyHash, ChainedCallsDependOnTheSplit)
{
    std::vector<unsigned char> message = VectorMessage(100);
    Hash128 whole, halves;
    HashValue(message.data(), 100, whole);
    HashValue(message.data(), 50, halves);
    HashValue(message.data() + 50, 50, halves);
    EXPECT_NE(whole, halves);
    // Zero seeds give the same result as a default Hash128, which shows that such a value starts
    // out as zero.
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(message.data(), 100, &h1, &h2);
    EXPECT_EQ(h1, whole.u64[0]);
    EXPECT_EQ(h2, whole.u64[1]);
}

TEST(CityHash64, PinnedValues)
{
    // Length 0 is the algorithm's constant k2; the others pin this build's
    // CityHash 1.1 results across every length class (0-16, 17-32, 33-64, long).
    struct Case { size_t length; uint64_t hash; };
    // The pairs 16 and 17, 32 and 33, and 64 and 65 sit on both sides of each change of length
    // class, where a wrong comparison would pick the wrong branch.
    const Case cases[] = {
        {0, 0x9ae16a3b2f90404full},
        {3, 0xbeedf37b20babe01ull},
        {8, 0xc19f34cbc54f4865ull},
        {16, 0x08b48f7ec30e084eull},
        {17, 0xe8255d05f537d5f5ull},
        {32, 0xeff8e4a51615d6dfull},
        {33, 0xae01ad7aafc8f9d0ull},
        {64, 0x4bc22968f81c207eull},
        {65, 0xa85db1d278c7ac66ull},
        {200, 0x88b41254c3e9901aull},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> message = VectorMessage(c.length);
        EXPECT_EQ(c.hash, CityHash64(message.data(), c.length)) << c.length;
    }
}

TEST(Hash128Text, FormsOfKnownValues)
{
    EXPECT_EQ(core::string("00000000000000000000000000000000"), Hash128ToString(Hash128()));
    EXPECT_EQ(core::string("01000000000000000000000000000000"), Hash128FromInts(1, 0, 0, 0));
    // Each word is written with its lowest byte first, so 0x12345678 reads 78563412 and the final
    // 1 reads 01000000.
    EXPECT_EQ(core::string("78563412efbeadde0000000001000000"), Hash128FromInts(0x12345678, 0xdeadbeef, 0, 1));
}

// Here the hex digits of a word are reversed one by one, unlike in the hash text above: 0x12345678
// reads 87654321, not 78563412. The words themselves keep their order, so data[3] ends the string.
TEST(GUID, TextIsNibbleReversedPerWord)
{
    VororGUID guid;
    guid.data[0] = 0x12345678;
    EXPECT_EQ(core::string("87654321000000000000000000000000"), GUIDToString(guid));
    guid.data[3] = 0xabcdef01;
    EXPECT_EQ(core::string("87654321000000000000000010fedcba"), GUIDToString(guid));
}

TEST(GUID, GeneratedValuesDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        VororGUID guid;
        ASSERT_TRUE(GenerateGUID(guid));
        // A set drops duplicates, so a final size of 64 means that no two texts were equal.
        seen.insert(GUIDToString(guid).c_str());
    }
    EXPECT_EQ(64u, seen.size());
}
}

#include "Runtime/Hashing/CRC32.h"

// There are two ways to go on with a CRC. Begin, Update and End pass the raw register along, while
// Continue takes a finished value and returns a finished one, so the two kinds of value must not
// be mixed.
TEST(CRC32, KnownValuesAndIncrementalFormsAgree)
{
    const char* check = "123456789";
    EXPECT_EQ(CRC32::Compute(check, 9), 0xCBF43926u);
    EXPECT_EQ(CRC32::OfString(check), 0xCBF43926u);
    EXPECT_EQ(CRC32::Compute("", 0), 0u);
    // A null string gives the same 0 as an empty one instead of being read.
    EXPECT_EQ(CRC32::OfString(nullptr), 0u);
    // Split anywhere, the register form and the running form give the one-shot value.
    for (size_t split = 0; split <= 9; ++split)
    {
        // The splits at 0 and 9 make one of the two parts empty, which must leave the register as
        // it was.
        uint32_t crc = CRC32::Update(CRC32::Begin(), check, split);
        crc = CRC32::Update(crc, check + split, 9 - split);
        EXPECT_EQ(CRC32::End(crc), 0xCBF43926u) << split;
        EXPECT_EQ(CRC32::Continue(CRC32::Compute(check, split), check + split, 9 - split), 0xCBF43926u) << split;
    }
}

TEST(CRC32, ShortRunsAgreeWithLongOnes)
{
    // Short runs take a table of their own; a text fed byte by byte must end
    // where the whole text does, on either side of the switch.
    const std::vector<unsigned char> text = VectorMessage(200);
    for (size_t length : {31u, 32u, 33u, 64u, 200u})
    {
        uint32_t crc = CRC32::Begin();
        // Feeding single bytes keeps every update a short run, whatever the total length, while
        // the one-shot call may take the other table.
        for (size_t i = 0; i < length; ++i)
            crc = CRC32::Update(crc, &text[i], 1);
        EXPECT_EQ(CRC32::End(crc), CRC32::Compute(text.data(), length)) << length;
    }
    EXPECT_EQ(CRC32::Compute("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

TEST(EngineNameHash, KnownXXHash32Values)
{
    EXPECT_EQ(ComputeXXHash32("", 0, 0), 0x02CC5D05u);
    EXPECT_EQ(ComputeXXHash32("abc", 3, 0), 0x32D153FFu);
    // Hashes computed with another seed would not match these names any more, so the constant is
    // pinned along with the algorithm.
    EXPECT_EQ(kEngineNameHashSeed, 0x8F37154Bu);
}
