// The decode rules: every opcode word gets one handler and one cycle-table entry.
#include "sarnix/cpu/m68k/m68kHandlers.h"
#include "sarnix/cpu/m68k/m68kTimes.h"

// Every 16-bit opcode word is turned ahead of time into a handler and a cycle count, so that
// execution needs just one table lookup. cM68k_Init has buildTables fill both tables once, and the
// run loop then calls cM68k_OpcodeTable[op] with no check, so the build must come before the first
// run. decode works out the kind of the operand named by the low six bits, then branches on the
// top four bits to a helper or an inline case. Within a line, the exact words and narrow patterns
// are tested before the wider ranges that contain them.
M68kHandler cM68k_OpcodeTable[65536];
// A zero here does not mean an illegal word: opReset and opAddx have zero entries too, and
// extended charges its own time for ADDX and SUBX.
uint8_t cM68k_CycleTable[65536];

namespace m68k
{
namespace
{

// The time stays an int while base and operand times are added up; buildTables narrows it to a
// byte.
struct Entry
{
    M68kHandler handler;
    int cycles;
};

Entry decodeLine0(uint32_t op, int k)
{
    // These six words would otherwise fall into the immediate groups below as operations on an
    // immediate operand, for instance 0x003C as group 0, size 0.
    switch (op)
    {
    case 0x003C:
        return {opOriCcr, 20};
    case 0x007C:
        return {opOriSr, 20};
    case 0x023C:
        return {opAndiCcr, 20};
    case 0x027C:
        return {opAndiSr, 20};
    case 0x0A3C:
        return {opEoriCcr, 20};
    case 0x0A7C:
        return {opEoriSr, 20};
    default:
        break;
    }
    const uint32_t mode = (op >> 3) & 7;
    const uint32_t size = (op >> 6) & 3;
    const uint32_t group = (op >> 8) & 15;
    // Taken before the groups, because no immediate or bit operation has An as its operand. 0x0148
    // has bits 8 and 6 set and gets 24 cycles, 0x0108 has bit 6 clear and gets 16.
    if (mode == 1) return {opMovep, (op & 0x100) ? ((op & 0x40) ? 24 : 16) : 0};
    if (group == 0 || group == 2 || group == 4 || group == 6 || group == 10)
    {
        // Indexed by the group number itself; the test above keeps the null slots from being
        // reached.
        static const M68kHandler handlers[11] = {opOri,  nullptr, opAndi,  nullptr, opSubi, nullptr,
                                                 opAddi, nullptr, nullptr, nullptr, opEori};
        int cycles = 0;
        if (size != 3 && isDataAlterable(k))
        {
            if (k == kDn)
                cycles = immediateToDnTime(size == 2, group == 2);
            else
                cycles = (size == 2 ? 20 : 12) + eaTime(k, size == 2);
        }
        // Size 3 goes to the general handler even for Dn, since immediateToDnHandler is asked only
        // for sizes 0 to 2.
        return {k == kDn && size != 3 ? immediateToDnHandler(int(group), int(size)) : handlers[group], cycles};
    }
    if (group == 12)
    {
        if (size == 3) return {opIllegal, 0};
        return {cmpiHandler(int(size), k), cmpiTime(k, size == 2)};
    }
    // Bit operations: register-numbered (bit 8) or immediate-numbered (0x08xx, 0x0Exx).
    const bool registerNumbered = op & 0x100;
    // Of the immediate-numbered groups, only 8 and 14 get this far. Group 14 shares the handlers
    // of group 8 but has zero time for memory operands.
    const bool published = registerNumbered || group == 8;
    if (size == 0)
    {
        if (k == kDn) return {registerNumbered ? opBtstRegDn : opBtstImmDn, registerNumbered ? 6 : 10};
        int cycles = 0;
        if (published && isData(k) && !(k == kImm && !registerNumbered))
            cycles = (registerNumbered ? 4 : 8) + eaTime(k, false);
        return {registerNumbered ? opBtstRegMem : opBtstImmMem, cycles};
    }
    // Size 0 has returned above, so the null slot is never picked. The size field selects the
    // operation here, not a width.
    static const M68kHandler changers[4] = {nullptr, opBchg, opBclr, opBset};
    int cycles = 0;
    if (k == kDn)
        cycles = (registerNumbered ? 8 : 12) + (size == 2 ? 2 : 0);
    else if (published && isMemoryAlterable(k))
        cycles = (registerNumbered ? 8 : 12) + eaTime(k, false);
    return {changers[size], cycles};
}

Entry decodeMove(uint32_t op, int k)
{
    const uint32_t line = op >> 12;
    const int size = line == 1 ? 1 : line == 3 ? 2 : 4;
    const uint32_t dstMode = (op >> 6) & 7;
    const uint32_t dstReg = (op >> 9) & 7;
    if (dstMode == 1)
    {
        if (line == 1) return {opIllegal, 0};
        return {moveaHandler(line == 2, k), moveaTime(k, size == 4)};
    }
    if ((dstMode == 7 && dstReg >= 2) || k == kNone) return {opIllegal, 0};
    // The destination has its register above its mode, the reverse of the source. 0x3280 is a word
    // move with destination mode 2, register 1, so D0 goes to (A1).
    const int dk = kindOf(dstMode, dstReg);
    // A predecrement destination is timed like (An), while a predecrement source keeps its own
    // time.
    const int dstTime = dk == kPreDec ? eaTime(kInd, size == 4) : eaTime(dk, size == 4);
    return {moveHandler(size, k, dk), 4 + eaTime(k, size == 4) + dstTime};
}

Entry decodeLine4(uint32_t op, int k)
{
    // Exact words come first because ranges below cover them: 0x4AFC lies in the TAS range and
    // 0x4E70 to 0x4E77 in the MOVE USP range.
    switch (op)
    {
    case 0x4AFC:
        return {opIllegal, 0};
    case 0x4E70:
        return {opReset, 0};
    case 0x4E71:
        return {opNop, 4};
    case 0x4E72:
        return {opStop, 4};
    case 0x4E73:
        return {opRte, 20};
    case 0x4E75:
        return {opRts, 16};
    case 0x4E76:
        return {opTrapv, 4};
    case 0x4E77:
        return {opRtr, 20};
    default:
        break;
    }
    const uint32_t mode = (op >> 3) & 7;
    const uint32_t opmode = (op >> 6) & 7;
    const uint32_t size = (op >> 6) & 3;
    auto in = [op](uint32_t lo, uint32_t hi) { return op >= lo && op <= hi; };
    if (in(0x4840, 0x4847)) return {opSwap, 4};
    if (in(0x4848, 0x484F)) return {opIllegalCopy, 4};
    if (in(0x4E50, 0x4E57)) return {opLink, 16};
    if (in(0x4E58, 0x4E5F)) return {opUnlk, 12};
    if (in(0x40C0, 0x40FF))
        return {opMoveFromSr, k == kDn ? 6 : isMemoryAlterable(k) ? 8 + eaTime(k, false) : 0};
    if (in(0x42C0, 0x42FF)) return {opMoveFromCcr, 0};
    if (in(0x44C0, 0x44FF)) return {opMoveToCcr, isData(k) ? 12 + eaTime(k, false) : 0};
    if (in(0x46C0, 0x46FF)) return {opMoveToSr, isData(k) ? 12 + eaTime(k, false) : 0};
    if (in(0x4800, 0x483F)) return {opNbcd, k == kDn ? 6 : isMemoryAlterable(k) ? 8 + eaTime(k, false) : 0};
    if (in(0x4850, 0x487F)) return {peaHandler(k), controlTime(k, kPeaTimes)};
    if (in(0x4AC0, 0x4AFF)) return {opTas, k == kDn ? 4 : isMemoryAlterable(k) ? 14 + eaTime(k, false) : 0};
    if (in(0x4E40, 0x4E4F)) return {opTrap, 0};
    if (in(0x4E60, 0x4E7F)) return {opMoveUsp, 4};
    if (in(0x4E80, 0x4EBF)) return {jsrHandler(k), controlTime(k, kJsrTimes)};
    if (in(0x4EC0, 0x4EFF)) return {jmpHandler(k), controlTime(k, kJmpTimes)};
    if (size != 3 && (in(0x4000, 0x40BF) || in(0x4200, 0x42BF) || in(0x4400, 0x44BF) || in(0x4600, 0x46BF)))
    {
        // Bits 9 and 10 number the four operations: 0x40xx gives 0, 0x42xx 1, 0x44xx 2 and 0x46xx
        // 3. 0x4440 thus asks for operation 2 with size 1 on D0.
        return {singleOperandHandler(int((op >> 9) & 3), int(size), k), singleOperandTime(k, int(size))};
    }
    if (in(0x4A00, 0x4A7F))
    {
        if (k == kAn || k >= kImm) return {opIllegal, 0};
        const int bytes = size == 0 ? 1 : 2;
        return {tstHandler(bytes, k), tstTime(k, false)};
    }
    if (in(0x4A80, 0x4ABF)) return {tstHandler(4, k), tstTime(k, true)};
    // Mode 0 is left out here and for MOVEM below, so that the EXT words, such as 0x49C0 and
    // 0x4880, reach their test at the end.
    if (opmode == 7 && mode != 0) return {leaHandler(k), controlTime(k, kLeaTimes)};
    if ((in(0x4880, 0x48FF) || in(0x4C80, 0x4CFF)) && mode != 0)
    {
        return {movemHandler(op & 0x400, op & 0x40, k), movemTime(k, op & 0x400)};
    }
    if (opmode == 4 || opmode == 6) return {opChk, isData(k) ? 10 + eaTime(k, false) : 0};
    if (in(0x4880, 0x4887) || in(0x48C0, 0x48C7) || in(0x4940, 0x4947) || in(0x49C0, 0x49C7))
        return {opExt, 4};
    return {opIllegal, 0};
}

Entry decodeLine5(uint32_t op, int k)
{
    const uint32_t size = (op >> 6) & 3;
    const uint32_t mode = (op >> 3) & 7;
    if (size == 3)
    {
        if (mode == 1)
        {
            const uint32_t cond = (op >> 8) & 15;
            return {cond == 0 ? opDbt : cond == 1 ? opDbf : opDbcc, cond == 0 ? 12 : 10};
        }
        return {opScc, k == kDn ? 4 : isMemoryAlterable(k) ? 8 + eaTime(k, false) : 0};
    }
    const int bytes = size == 0 ? 1 : size == 1 ? 2 : 4;
    // SUBQ has one handler that picks Dn, An or memory at run time; ADDQ is split here instead.
    if (op & 0x100) return {opSubq, k == kAn ? 8 : rmwTime(k, int(size), 4, 8)};
    if (mode == 0) return {addqToDnHandler(bytes), size == 2 ? 8 : 4};
    if (mode == 1) return {opAddqToAn, 8};
    return {addqToMemHandler(bytes, k), rmwTime(k, int(size), 4, 8)};
}

Entry decodeLine6(uint32_t op)
{
    const uint32_t cond = (op >> 8) & 15;
    // A zero low byte means that the displacement is in the next word: 0x6000 is the word form,
    // 0x6004 the short one.
    const bool word = (op & 0xFF) == 0;
    if (cond == 0) return {word ? opBraW : opBraS, 10};
    if (cond == 1) return {word ? opBsrW : opBsrS, 18};
    return {bccHandler(int(cond), word), 10};
}

// OR and AND share their layout and times.
int logicTime(uint32_t opmode, int k)
{
    // Opmodes 0 to 2 and 4 to 6 both give sizes 0 to 2. Callers must have dealt with 3 and 7
    // already.
    const uint32_t size = opmode & 3;
    if (opmode < 3) return toRegisterTime(k, size == 2, false);
    return isMemoryAlterable(k) ? rmwTime(k, int(size), 0, 0) : 0;
}

// ADD and SUB: An sources allowed for word and long.
int addSubTime(uint32_t opmode, int k)
{
    const uint32_t size = opmode & 3;
    if (opmode < 3) return toRegisterTime(k, size == 2, size != 0);
    return isMemoryAlterable(k) ? rmwTime(k, int(size), 0, 0) : 0;
}

// ADD, SUB, AND and OR by operation mode: <ea>,Dn (0-2) by source kind, Dn,<ea>
// (4-6) by size.
M68kHandler aluHandler(Alu op, uint32_t word)
{
    const uint32_t opmode = (word >> 6) & 7;
    // Opmode 6 gives 1 << 2, a long of 4 bytes.
    const int bytes = 1 << (opmode & 3);
    if (opmode < 3) return aluToRegHandler(op, bytes, kindOf((word >> 3) & 7, word & 7));
    return aluToMemHandler(op, bytes);
}

Entry decode(uint32_t op)
{
    const uint32_t mode = (op >> 3) & 7;
    const int k = kindOf(mode, op & 7);
    const uint32_t opmode = (op >> 6) & 7;
    const uint32_t size = (op >> 6) & 3;
    const bool xForm = (op & 0x100) && size != 3 && mode <= 1;
    switch (op >> 12)
    {
    case 0x0:
        return decodeLine0(op, k);
    case 0x1:
    case 0x2:
    case 0x3:
        return decodeMove(op, k);
    case 0x4:
        return decodeLine4(op, k);
    case 0x5:
        return decodeLine5(op, k);
    case 0x6:
        return decodeLine6(op);
    case 0x7:
        return {opMoveq, 4};
    case 0x8:
        if (opmode == 3) return {opDivu, isData(k) ? 140 : 0};
        if (opmode == 7) return {opDivs, isData(k) ? 158 : 0};
        if (mode == 1 || (mode == 0 && (op & 0x100))) return {opSbcd, mode == 1 ? 18 : 6};
        return {aluHandler(Alu::Or, op), logicTime(opmode, k)};
    case 0x9:
        if (xForm) return {opSubx, 0};
        if (opmode == 3 || opmode == 7)
            return {addressArithmeticHandler(Alu::Sub, opmode == 7, k),
                    addressArithmeticTime(k, opmode == 7)};
        return {aluHandler(Alu::Sub, op), addSubTime(opmode, k)};
    case 0xA:
        return {opIllegal, 0};
    case 0xB:
        if (opmode < 3) return {cmpHandler(1 << opmode, k), cmpTime(k, 1 << opmode)};
        if (opmode == 3 || opmode == 7)
            return {addressArithmeticHandler(Alu::Eor, opmode == 7, k), cmpaTime(k, opmode == 7)};
        if (mode == 1) return {opCmpm, size == 2 ? 20 : 12};
        return {eorHandler(1 << size, k), eorTime(k, int(size))};
    case 0xC:
        if (opmode == 4 && mode <= 1) return {opAbcd, mode == 1 ? 18 : 6};
        if (opmode == 3) return {muluHandler(k), isData(k) ? 70 : 0};
        if (opmode == 7) return {opMuls, isData(k) ? 70 : 0};
        // ABCD and EXG occupy register modes within opmodes 4 to 6, so they are tested before AND
        // to memory.
        if ((opmode == 5 || opmode == 6) && mode <= 1) return {opExg, 6};
        return {aluHandler(Alu::And, op), logicTime(opmode, k)};
    case 0xD:
        if (xForm) return {opAddx, 0};
        if (opmode == 3 || opmode == 7)
            return {addressArithmeticHandler(Alu::Add, opmode == 7, k),
                    addressArithmeticTime(k, opmode == 7)};
        return {aluHandler(Alu::Add, op), addSubTime(opmode, k)};
    case 0xE:
        if (size == 3)
            return {shiftMemoryHandler(int((op >> 9) & 3), op & 0x100),
                    !(op & 0x800) && isMemoryAlterable(k) ? 8 + eaTime(k, false) : 0};
        // Register shifts take their type from bits 3 and 4, memory shifts from bits 9 and 10.
        // 0xE348 has type 1, bit 8 set, size 2 bytes and bit 5 clear.
        return {shiftRegisterHandler(int((op >> 3) & 3), op & 0x100, 1 << size, op & 0x20), 0};
    default:
        return {opIllegal, 0};
    }
}

} // namespace

void buildTables()
{
    // The counter must be wider than 16 bits, or it would wrap to 0 and the loop would never end.
    for (uint32_t op = 0; op < 65536; ++op)
    {
        const Entry e = decode(op);
        cM68k_OpcodeTable[op] = e.handler;
        // Only the low 8 bits survive, so a time of 260 would be stored as 4. The largest fixed
        // time above is 158, for DIVS.
        cM68k_CycleTable[op] = uint8_t(e.cycles);
    }
}

} // namespace m68k
