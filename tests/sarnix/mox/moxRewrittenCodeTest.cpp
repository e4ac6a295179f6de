// Code in SDRAM that a store rewrites between two of its runs, by every
// store width at every offset of the aligned long: SDRAM takes the aligned
// unit whatever the address's low bits, so the word run the second time is
// the one the store made, with decoded words kept as with every fetch
// decoded.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sarnix/bus/memSH2.h"
#include "sarnix/sarnixMox.h"
#include "tests/sarnix/mox/EnabledMox.h"

// Named: the folder's test files are compiled as one unit.
namespace mox_rewritten_code
{

constexpr uint16_t kAddOne = 0x7701; // ADD #1,R7
constexpr uint16_t kNop = 0x0009;
constexpr uint16_t kMoveFive = 0xE705; // MOV #5,R7
constexpr uint32_t kSdramCode = 0x26001000;
constexpr uint32_t kSlavePc = 0x02001100;

struct Store
{
    int width;       // bytes: 1, 2 or 4
    uint32_t offset; // of the store's address from the aligned long that holds the code
    int target;      // which word of that long is ADD #1,R7 (the other is a NOP)
};

std::vector<Store> stores()
{
    std::vector<Store> all;
    for (int width : {1, 2, 4})
        for (uint32_t offset = 0; offset < 4; ++offset)
        {
            if (width == 4)
            {
                all.push_back({width, offset, 0});
                all.push_back({width, offset, 1});
            }
            else
                all.push_back({width, offset, (int)(offset >> 1)});
        }
    return all;
}

// What the rewritten word does to R7 after the first pass left it at 1: a
// long or a word stores MOV #5,R7; a byte turns ADD #1,R7 into MOV #1,R7
// (the high byte) or ADD #5,R7 (the low one).
uint32_t expectedR7(const Store& s)
{
    if (s.width != 1) return 5;
    return (s.offset & 1) == 0 ? 1 : 6;
}

// R7 once the program in SDRAM has run its target word, stored over it and
// run it again:
//   B+0, B+2  ADD #1,R7 and a NOP (the target word first or second)
//   B+4       MOV.x R1,@R2
//   B+6       DT R3
//   B+8       BF B
//   B+10      BRA self; NOP
uint32_t run(const Store& s, bool decoded)
{
    std::vector<uint8_t> rom(4u << 20, 0);
    const uint16_t spin[] = {0xAFFE, kNop};
    for (uint32_t i = 0; i < 2; ++i)
    {
        rom[(0x1100 + 2 * i) ^ 1] = (uint8_t)(spin[i] >> 8);
        rom[(0x1100 + 2 * i + 1) ^ 1] = (uint8_t)spin[i];
    }
    const std::unique_ptr<SuperMox> mox = moxtest::enabledMox(rom);
    SuperMox& m = *mox;

    const uint16_t storeOp = s.width == 4 ? 0x2212 : s.width == 2 ? 0x2211 : 0x2210;
    const uint16_t program[] = {s.target == 0 ? kAddOne : kNop, s.target == 1 ? kAddOne : kNop, storeOp, 0x4310,
                                0x8BFA, 0xAFFE, kNop};
    const uint32_t base = kSdramCode & (kMoxSdramBytes - 1);
    for (size_t i = 0; i < std::size(program); ++i)
        m.sdram[base / 2 + i] = program[i];
    MemSH2ForgetDecoded();

    uint32_t value;
    if (s.width == 4)
        value = s.target == 0 ? (uint32_t)kMoveFive << 16 | kNop : (uint32_t)kNop << 16 | kMoveFive;
    else if (s.width == 2)
        value = kMoveFive;
    else
        value = (s.offset & 1) == 0 ? 0xE7 : 0x05;

    for (SH2Cpu* cpu : {&m.master, &m.slave})
    {
        const bool master = cpu == &m.master;
        cpu->PC = (master ? kSdramCode : kSlavePc) + 4;
        cpu->pcPage = 0;
        cSH2_SetDecodedWords(cpu, decoded);
    }
    m.master.R[1] = value;
    m.master.R[2] = kSdramCode + s.offset;
    m.master.R[3] = 2;
    m.master.R[7] = 0;

    SuperMox::frameStart(&m);
    for (int slice = 0; slice < 32; ++slice)
        SuperMox::runSlice(&m, 90);
    return m.master.R[7];
}

class RewrittenCode : public ::testing::TestWithParam<Store>
{
};

TEST_P(RewrittenCode, RunsTheStoredWordAsThePlainInterpreterDoes)
{
    const Store& s = GetParam();
    const uint32_t plain = run(s, false);
    EXPECT_EQ(plain, expectedR7(s));
    EXPECT_EQ(run(s, true), plain);
}

INSTANTIATE_TEST_SUITE_P(WidthsAndOffsets, RewrittenCode, ::testing::ValuesIn(stores()),
                         [](const ::testing::TestParamInfo<Store>& i) {
                             char name[48];
                             std::snprintf(name, sizeof name, "Width%dOffset%uWord%d", i.param.width, i.param.offset,
                                           i.param.target);
                             return std::string(name);
                         });

} // namespace mox_rewritten_code
