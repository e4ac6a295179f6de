#pragma once
// Every instruction handler, by family, for the decoder that fills the opcode
// table. Handlers find their opcode in cpu->opcode with pc past the opcode word.
#include "sarnix/cpu/m68k/m68kInternal.h"

namespace m68k
{

// Immediate operations, SR/CCR immediate forms, bit operations, MOVEP (line 0).
void opOriCcr(M68kCpu*);
void opOriSr(M68kCpu*);
void opAndiCcr(M68kCpu*);
void opAndiSr(M68kCpu*);
void opEoriCcr(M68kCpu*);
void opEoriSr(M68kCpu*);
void opOri(M68kCpu*);
void opAndi(M68kCpu*);
void opSubi(M68kCpu*);
void opAddi(M68kCpu*);
void opEori(M68kCpu*);
M68kHandler cmpiHandler(int size, int kind); // size field 0-2
// ORI, ANDI, SUBI, ADDI, EORI to Dn by bits 11-8 (0, 2, 4, 6, 10) and size field 0-2.
M68kHandler immediateToDnHandler(int group, int size);
void opBtstRegDn(M68kCpu*);
void opBtstImmDn(M68kCpu*);
void opBtstRegMem(M68kCpu*);
void opBtstImmMem(M68kCpu*);
void opBchg(M68kCpu*);
void opBclr(M68kCpu*);
void opBset(M68kCpu*);
void opMovep(M68kCpu*);

// MOVE and MOVEA. Sizes in bytes; forms are Kind values.
M68kHandler moveHandler(int size, int sourceKind, int destinationKind);
M68kHandler moveaHandler(bool isLong, int kind); // kind kDn..kNone

// Program flow.
void opBraW(M68kCpu*);
void opBraS(M68kCpu*);
void opBsrW(M68kCpu*);
void opBsrS(M68kCpu*);
M68kHandler bccHandler(int condition, bool wordDisplacement); // condition 2-15
void opDbt(M68kCpu*);
void opDbf(M68kCpu*);
void opDbcc(M68kCpu*);
void opScc(M68kCpu*);
M68kHandler jmpHandler(int kind); // kind kDn..kNone
M68kHandler jsrHandler(int kind);
void opRts(M68kCpu*);
void opRtr(M68kCpu*);
void opLink(M68kCpu*);
void opUnlk(M68kCpu*);
void opNop(M68kCpu*);

// Status register, privileged and trap instructions.
void opMoveToSr(M68kCpu*);
void opMoveFromSr(M68kCpu*);
void opMoveToCcr(M68kCpu*);
void opMoveFromCcr(M68kCpu*);
void opMoveUsp(M68kCpu*);
void opRte(M68kCpu*);
void opStop(M68kCpu*);
void opReset(M68kCpu*);
void opTrap(M68kCpu*);
void opTrapv(M68kCpu*);
void opChk(M68kCpu*);
void opIllegal(M68kCpu*);
void opIllegalCopy(M68kCpu*);

// Single-operand and register instructions, MOVEM, LEA, PEA.
// NEGX, CLR, NEG, NOT by bits 10-9, size field 0-2 and kind kDn..kNone.
M68kHandler singleOperandHandler(int operation, int size, int kind);
M68kHandler tstHandler(int size, int kind); // size in bytes, kind kDn..kNone
void opTas(M68kCpu*);
void opExt(M68kCpu*);
void opSwap(M68kCpu*);
void opExg(M68kCpu*);
void opMoveq(M68kCpu*);
M68kHandler movemHandler(bool toRegisters, bool isLong, int kind); // kind kDn..kNone
M68kHandler leaHandler(int kind);                                  // kind kDn..kNone
M68kHandler peaHandler(int kind);

// Add, subtract, compare and logic.
// ADD, SUB, AND, OR (operations 0-3 of Alu): <ea>,Dn by size in bytes and
// source kind (kDn..kNone), and Dn,<ea> by size.
M68kHandler aluToRegHandler(Alu op, int size, int kind);
M68kHandler aluToMemHandler(Alu op, int size);
// ADDA (Add), SUBA (Sub), CMPA (Eor) by source size and kind kDn..kNone.
M68kHandler addressArithmeticHandler(Alu op, bool isLong, int kind);
void opAddx(M68kCpu*);
void opSubx(M68kCpu*);
M68kHandler cmpHandler(int size, int kind);
void opCmpm(M68kCpu*);
M68kHandler eorHandler(int size, int kind); // size in bytes, kind kDn..kNone
M68kHandler addqToDnHandler(int size);
void opAddqToAn(M68kCpu*);
M68kHandler addqToMemHandler(int size, int kind); // sizes in bytes, kind kInd..kNone
void opSubq(M68kCpu*);

// Multiply, divide and decimal arithmetic.
void opMulu(M68kCpu*);
M68kHandler muluHandler(int kind); // kind kDn..kNone
void opMuls(M68kCpu*);
void opDivu(M68kCpu*);
void opDivs(M68kCpu*);
void opAbcd(M68kCpu*);
void opSbcd(M68kCpu*);
void opNbcd(M68kCpu*);

// Shifts and rotates: type 0 AS, 1 LS, 2 ROX, 3 RO.
M68kHandler shiftRegisterHandler(int type, bool left, int size, bool countInRegister); // size in bytes
M68kHandler shiftMemoryHandler(int type, bool left);

} // namespace m68k
