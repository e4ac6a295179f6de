// Branches, jumps, subroutine calls, DBcc, Scc, LINK and UNLK.
#include "sarnix/cpu/m68k/m68kHandlers.h"
#include "sarnix/cpu/m68k/m68kTimes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace m68k
{
namespace
{

// Word displacement: relative to the address of the extension word itself.
inline uint32_t wordTarget(const M68kCpu* c)
{
    return c->pc + signExtend16(wordAt(c, c->pc));
}
inline uint32_t byteTarget(const M68kCpu* c)
{
    return c->pc + signExtend8(c->opcode);
}

inline int64_t cyclesFromNextPass(const M68kCpu* c)
{
    return int64_t(c->targetCycles) - c->cycles - 10;
}

// Whether a run ends before a second pass of passCycles from the next one
// could start, so that there is nothing to charge and no proof worth making:
// the add-on runs the 68000 in slices shorter than one pass of a status wait.
inline bool noPassToCharge(const M68kCpu* c, int passCycles)
{
    return cyclesFromNextPass(c) <= passCycles;
}

// Charges at once every pass of a wait (passCycles each, the taken branch
// that closes it included) that the run would start before its last one, when
// each pass repeats the one before it: the run still interprets that last one.
// The branch that ended the pass just seen has not been charged yet.
void passesToRunEnd(M68kCpu* c, int passCycles)
{
    const int64_t left = cyclesFromNextPass(c);
    if (left <= passCycles) return;
    c->cycles += int32_t((left - 1) / passCycles * passCycles);
}

// The flags the next pass's first `count` instructions from start would leave,
// found on a copy: the pass just seen may have read its operand before a run
// boundary or an interrupt that changed it, so its flags alone do not say that
// the next pass repeats it.
M68kCpu nextPass(const M68kCpu* c, uint32_t start, int count)
{
    M68kCpu probe = *c;
    probe.pc = start;
    for (int i = 0; i < count; ++i)
    {
        probe.opcode = wordAt(&probe, probe.pc);
        probe.pc += 2;
        cM68k_OpcodeTable[probe.opcode](&probe);
    }
    return probe;
}

// The wait for a status bit, `move.w (addr).l, Dn; btst #b, Dn; beq` or
// `bne` (short or word) back to the load, taken with no interrupt to take
// before the run ends (noInterruptBeforeRunEnd): when the bus says that bit
// cannot change before the run ends, every pass until the last one that
// starts in this run reads the same bit and leaves what the next pass
// overwrites, so all but that one are charged at once.
// start is the load's address, 12 bytes before the end of either form.
// False when the words at start are not such a wait.
bool statusWaitToRunEnd(M68kCpu* c, uint32_t start)
{
    constexpr int kPassCycles = 16 + 10 + 10; // move.w (abs).l,Dn + btst #,Dn + taken Bcc.s
    const uint32_t load = wordAt(c, start);
    const uint32_t reg = (load >> 9) & 7;
    if ((load & 0xF1FF) != 0x3039 || wordAt(c, start + 6) != (0x0800 | reg)) return false;
    const uint32_t bit = wordAt(c, start + 8);
    if (bit > 15) return false;
    // The proof's reads change nothing the pass's own did not (steadyRead's promise).
    if (noPassToCharge(c, kPassCycles)) return true;
    if (c->steadyRead(longAt(c, start + 2) & 0xFFFFFF, 1u << bit) &&
        nextPass(c, start, 2).zeroValue == c->zeroValue)
        passesToRunEnd(c, kPassCycles);
    return true;
}

// A test of a memory operand that writes nothing but the flags: where its
// operand's address is (abs.w or abs.l, the last extension), its size and its
// length; length 0 when the word is none of them.
struct MemoryTest
{
    uint32_t addressAt;
    uint32_t bytes;
    uint32_t length;
};

MemoryTest memoryTest(uint32_t op)
{
    const uint32_t longAddress = op & 1; // abs.l rather than abs.w
    if ((op & 0x3E) != 0x38) return {0, 0, 0};
    const uint32_t addressBytes = 2 + 2 * longAddress;
    const uint32_t size = (op >> 6) & 3; // 0 byte, 1 word, 2 long (3: none of these)
    if (size == 3) return {0, 0, 0};
    const uint32_t bytes = 1u << size;
    const uint32_t head = op & 0xFFC0;
    if (head == 0x4A00 || head == 0x4A40 || head == 0x4A80 || (op & 0xF1C0) == 0xB000 ||
        (op & 0xF1C0) == 0xB040 || (op & 0xF1C0) == 0xB080) // tst, cmp <ea>,Dn
        return {2, bytes, 2 + addressBytes};
    if (head == 0x0800) // btst #n: its number word first
        return {4, 1, 4 + addressBytes};
    if (head == 0x0C00 || head == 0x0C40 || head == 0x0C80) // cmpi: its immediate first
    {
        const uint32_t immediateBytes = size == 2 ? 4 : 2;
        return {2 + immediateBytes, bytes, 2 + immediateBytes + addressBytes};
    }
    return {0, 0, 0};
}

// A flag wait, one test of a memory operand (tst, cmp <ea>,Dn, btst #n,
// cmpi) and a conditional branch back to it, taken with no interrupt to take
// before the run ends. While the bus says its operand stays as it is until
// the run ends (work RAM: the bus masters take turns, so only the 68000
// touches it within its own run, and this loop writes nothing), every pass
// from the next one on reads the same value and sets the same flags (X is
// never touched); when those are the flags that took this branch, each pass
// branches back, so all but the last one that starts in this run are charged
// at once.
// False when the words at start are not such a wait.
bool flagWaitToRunEnd(M68kCpu* c, uint32_t start)
{
    const uint32_t op = wordAt(c, start);
    const MemoryTest test = memoryTest(op);
    if (test.length == 0 || start + test.length != c->pc - 2) return false;
    const uint32_t at = start + test.addressAt;
    const uint32_t address = (op & 1 ? longAt(c, at) : signExtend16(wordAt(c, at))) & 0xFFFFFF;
    if (test.bytes > 1 && (address & 1)) return false;
    const int passCycles = cM68k_CycleTable[op] + 10;
    if (noPassToCharge(c, passCycles)) return true;
    for (uint32_t word = address & ~1u; word < address + test.bytes; word += 2)
        if (!c->steadyRead(word & 0xFFFFFF, 0xFFFF)) return true;
    const M68kCpu next = nextPass(c, start, 1);
    if (next.zeroValue == c->zeroValue && next.flagN == c->flagN && next.flagC == c->flagC &&
        next.flagV == c->flagV)
        passesToRunEnd(c, passCycles);
    return true;
}

// The start of the last loop found to be no wait: short copy and count loops
// close with such branches too, and should not be decoded at every pass. Only
// a hint (a wrong one costs a skip, never a cycle), kept per thread as each
// console runs on one.
thread_local uint32_t notAWait = 1;

// A branch 6 to 12 bytes back to start, which may close a wait's pass.
template <bool StatusToo> void waitToRunEnd(M68kCpu* c, uint32_t start)
{
    if (start == notAWait || !c->idleSkip || !noInterruptBeforeRunEnd(c) || c->steadyRead == nullptr) return;
    if ((start ^ c->pc) & 0xFFFF0000u) return; // the loop's words are in one region
    if (StatusToo && start == c->pc - 12 && statusWaitToRunEnd(c, start)) return;
    if (!flagWaitToRunEnd(c, start)) notAWait = start;
}

// Short and word displacements of 6 to 12 bytes back.
inline bool mayCloseWait(uint32_t displacement)
{
    return ((displacement + 12) & 0xFFFF) <= 6;
}

// Such a branch taken, short or word; apart, so that the branches' common
// path saves no registers for the call.
template <bool StatusToo, bool Word> [[gnu::noinline]] void waitBranch(M68kCpu* c, uint32_t target)
{
    waitToRunEnd<StatusToo>(c, target);
    c->pc = target;
    if constexpr (Word) lookupRegion(c);
    charge(c, 10);
}

template <int Cond, bool Word> void bcc(M68kCpu* c)
{
    // The condition is a constant here, so the switch folds to its one test.
    if (testCondition(c, Cond))
    {
        constexpr bool kStatusToo = Cond == 6 || Cond == 7;
        if constexpr (Word)
        {
            const uint32_t displacement = wordAt(c, c->pc);
            if (mayCloseWait(displacement)) [[unlikely]]
                return waitBranch<kStatusToo, true>(c, c->pc + signExtend16(displacement));
            c->pc += signExtend16(displacement);
            lookupRegion(c);
        }
        else
        {
            if (mayCloseWait(signExtend8(c->opcode) & 0xFFFF)) [[unlikely]]
                return waitBranch<kStatusToo, false>(c, byteTarget(c));
            c->pc = byteTarget(c);
        }
        charge(c, 10);
        return;
    }
    if constexpr (Word)
    {
        c->pc += 2;
        charge(c, 12);
    }
    else
        charge(c, 8);
}

template <bool Word, size_t... I>
constexpr std::array<M68kHandler, 16> makeBccTable(std::index_sequence<I...>)
{
    return {bcc<int(I), Word>...};
}

constexpr auto kBccWord = makeBccTable<true>(std::make_index_sequence<16>());
constexpr auto kBccByte = makeBccTable<false>(std::make_index_sequence<16>());

// Decrements the counter's low word; true when it did not expire (was not 0).
inline bool countDown(M68kCpu* c)
{
    uint32_t& d = dreg(c, eaReg(c));
    const uint32_t low = d & 0xFFFF;
    d = (d & 0xFFFF0000u) | ((low - 1) & 0xFFFF);
    return low != 0;
}

} // namespace

M68kHandler bccHandler(int condition, bool wordDisplacement)
{
    return wordDisplacement ? kBccWord[size_t(condition)] : kBccByte[size_t(condition)];
}

// A branch to itself with no interrupt to take before the run ends waits for
// one, which only a later run can bring: every repeat but the last of this
// run costs its 10 cycles and changes nothing else, so they are charged at
// once.
inline void spinToRunEnd(M68kCpu* c)
{
    if (!c->idleSkip || !noInterruptBeforeRunEnd(c) || c->cycles >= c->targetCycles) return;
    const int64_t left = int64_t(c->targetCycles) - c->cycles;
    c->cycles += int32_t((left - 1) / 10 * 10);
}

void opBraW(M68kCpu* c)
{
    const uint32_t target = wordTarget(c);
    if (target == c->pc - 2)
        spinToRunEnd(c);
    c->pc = target;
    lookupRegion(c);
    charge(c, 10);
}

void opBraS(M68kCpu* c)
{
    const uint32_t target = byteTarget(c);
    if (target == c->pc - 2)
        spinToRunEnd(c);
    c->pc = target;
    charge(c, 10);
}

void opBsrW(M68kCpu* c)
{
    const uint32_t target = wordTarget(c);
    push32(c, c->pc + 2);
    c->pc = target;
    lookupRegion(c);
    charge(c, 18);
}

void opBsrS(M68kCpu* c)
{
    push32(c, c->pc);
    c->pc = byteTarget(c);
    charge(c, 18);
}

void opDbt(M68kCpu* c)
{
    c->pc += 2;
    charge(c, 12);
}

// A DBF to itself only counts its register down. With no interrupt to take
// before the run ends (one requested inside it is taken between the passes of
// its deferred end), the passes the run would still start after this one, up
// to the one that finds the count expired, are taken at once: each one's 10
// cycles and step of the count.
inline void countToRunEnd(M68kCpu* c)
{
    if (!c->idleSkip || !noInterruptBeforeRunEnd(c) || c->cycles >= c->targetCycles) return;
    uint32_t& d = dreg(c, eaReg(c));
    const uint32_t taken = d & 0xFFFF; // passes that branch back before the expiring one
    const int64_t left = int64_t(c->targetCycles) - c->cycles;
    const uint32_t passes = uint32_t(std::min<int64_t>(taken, (left + 9) / 10));
    d -= passes;
    c->cycles += int32_t(passes * 10);
}

void opDbf(M68kCpu* c)
{
    if (countDown(c))
    {
        const uint32_t displacement = wordAt(c, c->pc);
        c->pc += signExtend16(displacement);
        charge(c, 10);
        if (displacement == 0xFFFE) [[unlikely]]
            countToRunEnd(c);
        return;
    }
    c->pc += 2;
    charge(c, 14);
}

void opDbcc(M68kCpu* c)
{
    if (testCondition(c, c->opcode >> 8))
    {
        c->pc += 2;
        charge(c, 12);
        return;
    }
    if (countDown(c))
    {
        c->pc = wordTarget(c);
        lookupRegion(c);
        charge(c, 10);
        return;
    }
    c->pc += 2;
    charge(c, 14);
}

void opScc(M68kCpu* c)
{
    const bool t = testCondition(c, c->opcode >> 8);
    if (eaMode(c) == 0)
    {
        setLow<1>(dreg(c, eaReg(c)), t ? 0xFF : 0);
        charge(c, t ? 6 : 4);
        return;
    }
    writeEA<1>(c, t ? 0xFF : 0);
    chargeTable(c);
}

namespace
{

struct Jmp
{
    template <int K> static void run(M68kCpu* c)
    {
        c->pc = controlAddress<K>(c);
        lookupRegion(c);
        chargeKind<K>(c, [] { return controlTime(K, kJmpTimes); });
    }
};

struct Jsr
{
    template <int K> static void run(M68kCpu* c)
    {
        const uint32_t target = controlAddress<K>(c);
        push32(c, c->pc);
        c->pc = target;
        lookupRegion(c);
        chargeKind<K>(c, [] { return controlTime(K, kJsrTimes); });
    }
};

constexpr KindHandlers kJmp = kindHandlers<Jmp>();
constexpr KindHandlers kJsr = kindHandlers<Jsr>();

} // namespace

M68kHandler jmpHandler(int kind)
{
    return kJmp[size_t(kind)];
}

M68kHandler jsrHandler(int kind)
{
    return kJsr[size_t(kind)];
}

void opRts(M68kCpu* c)
{
    c->pc = pop32(c);
    lookupRegion(c);
    charge(c, 16);
}

void opRtr(M68kCpu* c)
{
    const uint32_t ccr = busRead<2>(c, sp(c));
    sp(c) += 2;
    loadCCR(c, ccr);
    c->pc = pop32(c);
    lookupRegion(c);
    charge(c, 20);
}

void opLink(M68kCpu* c)
{
    const uint32_t disp = signExtend16(fetch16(c));
    uint32_t& a = areg(c, eaReg(c));
    sp(c) -= 4;
    busWrite<4>(c, sp(c), a);
    a = sp(c);
    sp(c) += disp;
    charge(c, 16);
}

void opUnlk(M68kCpu* c)
{
    const uint32_t r = eaReg(c);
    sp(c) = areg(c, r);
    areg(c, r) = busRead<4>(c, sp(c));
    sp(c) += 4;
    charge(c, 12);
}

void opNop(M68kCpu* c)
{
    charge(c, 4);
}

} // namespace m68k
