/*
 * Declares the functions that each carry out one SH-2 instruction. They share one signature,
 * taking the processor record and returning nothing, so a single pointer type can hold a handler
 * for any instruction; operands have to be found through the record, not through arguments. The
 * templates are only declared here, so a size used from another source file needs an instantiation
 * where the bodies are defined.
 */
#pragma once
// Instruction handlers, one per descriptor row (sized memory forms are
// templates on the access size in bytes).

#include "sarnix/cpu/cSH2.h"

namespace sh2::op {

// Data transfer.
void mov(SH2Cpu*);
template <int Size> void movStore(SH2Cpu*);          // MOV.x Rm,@Rn
template <int Size> void movLoad(SH2Cpu*);           // MOV.x @Rm,Rn
template <int Size> void movStoreDec(SH2Cpu*);       // MOV.x Rm,@-Rn
// On the SH-2, when Rm and Rn are the same register the loaded value wins and the increment is
// lost.
template <int Size> void movLoadInc(SH2Cpu*);        // MOV.x @Rm+,Rn
template <int Size> void movStoreR0(SH2Cpu*);        // MOV.x Rm,@(R0,Rn)
template <int Size> void movLoadR0(SH2Cpu*);         // MOV.x @(R0,Rm),Rn
void movImm(SH2Cpu*);
void movPcWord(SH2Cpu*);
void movPcLong(SH2Cpu*);
template <int Size> void movLoadGbr(SH2Cpu*);        // MOV.x @(disp,GBR),R0
template <int Size> void movStoreGbr(SH2Cpu*);       // MOV.x R0,@(disp,GBR)
// The 4-bit displacement is scaled by the access size on the SH-2: the byte form reaches 15 bytes
// and the word form 30. The long forms have encodings of their own that name both registers.
template <int Size> void movStoreDisp4R0(SH2Cpu*);   // MOV.B/W R0,@(disp,Rn)
template <int Size> void movLoadDisp4R0(SH2Cpu*);    // MOV.B/W @(disp,Rm),R0
void movStoreDispLong(SH2Cpu*);
void movLoadDispLong(SH2Cpu*);
void mova(SH2Cpu*);
void movt(SH2Cpu*);
void swapB(SH2Cpu*);
void swapW(SH2Cpu*);
void xtrct(SH2Cpu*);

// Arithmetic.
void add(SH2Cpu*);
void addImm(SH2Cpu*);
void addc(SH2Cpu*);
void addv(SH2Cpu*);
void cmpEq(SH2Cpu*);
void cmpGe(SH2Cpu*);
void cmpGt(SH2Cpu*);
void cmpHi(SH2Cpu*);
void cmpHs(SH2Cpu*);
void cmpPl(SH2Cpu*);
void cmpPz(SH2Cpu*);
void cmpStr(SH2Cpu*);
void cmpEqImm(SH2Cpu*);
void div0s(SH2Cpu*);
void div0u(SH2Cpu*);
// One step yields one quotient bit and relies on M, Q and T as left by div0s or div0u and the
// steps before it, so nothing may disturb them in between.
void div1(SH2Cpu*);
void dmuls(SH2Cpu*);
void dmulu(SH2Cpu*);
void dt(SH2Cpu*);
void extsB(SH2Cpu*);
void extsW(SH2Cpu*);
void extuB(SH2Cpu*);
void extuW(SH2Cpu*);
void macL(SH2Cpu*);
void macW(SH2Cpu*);
void mulL(SH2Cpu*);
void mulsW(SH2Cpu*);
void muluW(SH2Cpu*);
void neg(SH2Cpu*);
void negc(SH2Cpu*);
void sub(SH2Cpu*);
void subc(SH2Cpu*);
void subv(SH2Cpu*);

// Logic.
void andReg(SH2Cpu*);
void andImm(SH2Cpu*);
void andByte(SH2Cpu*);
void notReg(SH2Cpu*);
void orReg(SH2Cpu*);
void orImm(SH2Cpu*);
void orByte(SH2Cpu*);
void tas(SH2Cpu*);
void tst(SH2Cpu*);
void tstImm(SH2Cpu*);
void tstByte(SH2Cpu*);
void xorReg(SH2Cpu*);
void xorImm(SH2Cpu*);
void xorByte(SH2Cpu*);

// Shifts and rotates.
void rotcl(SH2Cpu*);
void rotcr(SH2Cpu*);
void rotl(SH2Cpu*);
void rotr(SH2Cpu*);
void shal(SH2Cpu*);
void shar(SH2Cpu*);
void shll(SH2Cpu*);
void shll2(SH2Cpu*);
void shll8(SH2Cpu*);
void shll16(SH2Cpu*);
void shlr(SH2Cpu*);
void shlr2(SH2Cpu*);
void shlr8(SH2Cpu*);
void shlr16(SH2Cpu*);

// Branches: conditional ones split by the sign of their displacement.
void bfForward(SH2Cpu*);
void bfBackward(SH2Cpu*);
// The SH-2's /S forms are delayed: the instruction after the branch runs before the target is
// reached, unlike plain BF and BT.
void bfsForward(SH2Cpu*);
void bfsBackward(SH2Cpu*);
void btForward(SH2Cpu*);
void btBackward(SH2Cpu*);
void btsForward(SH2Cpu*);
void btsBackward(SH2Cpu*);
void bra(SH2Cpu*);
void bsr(SH2Cpu*);
void braf(SH2Cpu*);
void bsrf(SH2Cpu*);
void jmp(SH2Cpu*);
void jsr(SH2Cpu*);
void rts(SH2Cpu*);

// System control.
void clrmac(SH2Cpu*);
void clrt(SH2Cpu*);
void ldcSr(SH2Cpu*);
void ldcGbr(SH2Cpu*);
void ldcVbr(SH2Cpu*);
void ldcSrInc(SH2Cpu*);
void ldcGbrInc(SH2Cpu*);
void ldcVbrInc(SH2Cpu*);
void ldsMach(SH2Cpu*);
void ldsMacl(SH2Cpu*);
void ldsPr(SH2Cpu*);
void ldsMachInc(SH2Cpu*);
void ldsMaclInc(SH2Cpu*);
void ldsPrInc(SH2Cpu*);
void nop(SH2Cpu*);
void rte(SH2Cpu*);
void sett(SH2Cpu*);
void sleep(SH2Cpu*);
void stcSr(SH2Cpu*);
void stcGbr(SH2Cpu*);
void stcVbr(SH2Cpu*);
void stcSrDec(SH2Cpu*);
void stcGbrDec(SH2Cpu*);
void stcVbrDec(SH2Cpu*);
void stsMach(SH2Cpu*);
void stsMacl(SH2Cpu*);
void stsPr(SH2Cpu*);
void stsMachDec(SH2Cpu*);
void stsMaclDec(SH2Cpu*);
void stsPrDec(SH2Cpu*);
void trapa(SH2Cpu*);

}  // namespace sh2::op
