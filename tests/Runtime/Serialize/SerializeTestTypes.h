/*
 * Provides records whose Transfer methods list their fields in storage order, so that one
 * templated method serves reading, writing and type-tree generation. AllKinds nests InnerRecord
 * and Reference, Sample() fills it with telling values, and operator== compares a record with what
 * came back from storage. A field added to AllKinds has to go into Transfer, Sample and operator==
 * together, or a round trip won't notice its loss.
 */
#pragma once
// Small serialisable records shared by the serialization tests and benchmarks.
#include <cstring>
#include <map>
#include <vector>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/SerializeTraits.h"

struct InnerRecord
{
    int16_t a = 0;
    core::string label;
    static const char* GetTypeString() { return "InnerRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        // Pads after the two-byte a, so that label starts aligned.
        transfer.Align();
        transfer.Transfer(label, "label");
    }
    bool operator==(const InnerRecord& o) const { return a == o.a && label == o.label; }
    // Orders by a alone, while == also compares label: two records with a = 7 and different labels
    // are unequal, yet neither is less than the other.
    bool operator<(const InnerRecord& o) const { return a < o.a; }
};

// An object reference as the transfers see it.
struct Reference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    bool operator==(const Reference& o) const { return instanceID == o.instanceID; }
};

// One field of every kind the transfers know.
struct AllKinds
{
    bool flag = false;
    char letter = 0;
    int8_t s8 = 0;
    uint8_t u8 = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t s32 = 0;
    uint32_t u32 = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    core::string text;
    std::vector<int32_t> numbers;
    std::vector<core::string> words;
    dynamic_array<uint8_t> bytes;
    std::vector<InnerRecord> records;
    std::map<core::string, int32_t> table;
    std::pair<int32_t, core::string> pair;
    InnerRecord inner;
    Reference reference;
    std::vector<Reference> references;

    static const char* GetTypeString() { return "AllKinds"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(letter, "letter");
        transfer.Transfer(s8, "s8");
        transfer.Transfer(u8, "u8");
        // Closes the run of one-byte fields before the wider ones; from an aligned start, four of
        // them need no padding.
        transfer.Align();
        transfer.Transfer(s16, "s16");
        transfer.Transfer(u16, "u16");
        transfer.Transfer(s32, "s32");
        transfer.Transfer(u32, "u32");
        transfer.Transfer(s64, "s64");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(text, "text");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(words, "words");
        transfer.Transfer(bytes, "bytes");
        // The byte array can have any length, so padding is needed before records: Sample() puts 7
        // bytes there, one short of a multiple of 4.
        transfer.Align();
        transfer.Transfer(records, "records");
        transfer.Transfer(table, "table");
        transfer.Transfer(pair, "pair");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(reference, "reference");
        transfer.Transfer(references, "references");
    }

    static AllKinds Sample()
    {
        AllKinds k;
        k.flag = true;
        k.letter = 'q';
        // The values from here on expose a wrong width or sign: 200 and 60000 turn negative as
        // signed 8-bit and 16-bit numbers, and u32 and u64 have their top bit set. -1.0e100 is
        // beyond the range of a float, while 3.25 is exact in one.
        k.s8 = -5;
        k.u8 = 200;
        k.s16 = -30000;
        k.u16 = 60000;
        k.s32 = -123456789;
        k.u32 = 0xDEADBEEF;
        k.s64 = -0x123456789ABCDEFll;
        k.u64 = 0xFEDCBA9876543210ull;
        k.f = 3.25f;
        k.d = -1.0e100;
        k.text = "hello";
        k.numbers = {1, -2, 3, 0x7FFFFFFF};
        k.words = {core::string("a"), core::string(""), core::string("three")};
        for (uint8_t i = 0; i < 7; ++i)
            k.bytes.push_back(static_cast<uint8_t>(i * 31));
        InnerRecord r1;
        r1.a = 7;
        r1.label = "seven";
        InnerRecord r2;
        r2.a = -8;
        r2.label = "minus eight!";
        k.records = {r1, r2};
        k.table[core::string("x")] = 10;
        k.table[core::string("yy")] = -20;
        k.pair = std::make_pair(42, core::string("answer"));
        k.inner = r2;
        k.reference.instanceID = 1234;
        // The fuzz test maps 1234 to a local object and 5678 to an external one; it maps nothing
        // to 0.
        k.references = {Reference{1234}, Reference{0}, Reference{5678}};
        return k;
    }

    bool operator==(const AllKinds& o) const
    {
        // Floats are compared exactly, so a NaN in f or d makes a record unequal to itself. The
        // sizes of bytes are compared first, which keeps memcmp inside both arrays, and the empty
        // test avoids handing it null pointers.
        return flag == o.flag && letter == o.letter && s8 == o.s8 && u8 == o.u8 && s16 == o.s16 && u16 == o.u16 && s32 == o.s32 &&
            u32 == o.u32 && s64 == o.s64 && u64 == o.u64 && f == o.f && d == o.d && text == o.text && numbers == o.numbers &&
            words == o.words && bytes.size() == o.bytes.size() &&
            (bytes.empty() || std::memcmp(bytes.data(), o.bytes.data(), bytes.size()) == 0) && records == o.records &&
            table == o.table && pair == o.pair && inner == o.inner && reference == o.reference && references == o.references;
    }
};
