// The instruction descriptor table, in the manual's alphabetical order of
// mnemonics: {format, base opcode, handler}. The opcode table is filled from it.

#include "sarnix/cpu/sh2/sh2Ops.h"

using namespace sh2::op;

const SH2OpcodeDescriptor cSH2_OpcodeDescriptors[kSH2DescriptorCount] = {
    {3, 0x300C, add},                  // ADD Rm,Rn
    {13, 0x7000, addImm},              // ADD #imm,Rn
    {3, 0x300E, addc},                 // ADDC Rm,Rn
    {3, 0x300F, addv},                 // ADDV Rm,Rn
    {3, 0x2009, andReg},               // AND Rm,Rn
    {12, 0xC900, andImm},              // AND #imm,R0
    {12, 0xCD00, andByte},             // AND.B #imm,@(R0,GBR)
    {8, 0x8B00, bfForward},            // BF label
    {9, 0x8B00, bfBackward},           // BF label
    {8, 0x8F00, bfsForward},           // BF/S label
    {9, 0x8F00, bfsBackward},          // BF/S label
    {10, 0xA000, bra},                 // BRA label
    {1, 0x0023, braf},                 // BRAF Rm
    {10, 0xB000, bsr},                 // BSR label
    {1, 0x0003, bsrf},                 // BSRF Rm
    {8, 0x8900, btForward},            // BT label
    {9, 0x8900, btBackward},           // BT label
    {8, 0x8D00, btsForward},           // BT/S label
    {9, 0x8D00, btsBackward},          // BT/S label
    {0, 0x0028, clrmac},               // CLRMAC
    {0, 0x0008, clrt},                 // CLRT
    {3, 0x3000, cmpEq},                // CMP/EQ Rm,Rn
    {3, 0x3003, cmpGe},                // CMP/GE Rm,Rn
    {3, 0x3007, cmpGt},                // CMP/GT Rm,Rn
    {3, 0x3006, cmpHi},                // CMP/HI Rm,Rn
    {3, 0x3002, cmpHs},                // CMP/HS Rm,Rn
    {1, 0x4015, cmpPl},                // CMP/PL Rn
    {1, 0x4011, cmpPz},                // CMP/PZ Rn
    {3, 0x200C, cmpStr},               // CMP/STR Rm,Rn
    {12, 0x8800, cmpEqImm},            // CMP/EQ #imm,R0
    {3, 0x2007, div0s},                // DIV0S Rm,Rn
    {0, 0x0019, div0u},                // DIV0U
    {3, 0x3004, div1},                 // DIV1 Rm,Rn
    {3, 0x300D, dmuls},                // DMULS.L Rm,Rn
    {3, 0x3005, dmulu},                // DMULU.L Rm,Rn
    {1, 0x4010, dt},                   // DT Rn
    {3, 0x600E, extsB},                // EXTS.B Rm,Rn
    {3, 0x600F, extsW},                // EXTS.W Rm,Rn
    {3, 0x600C, extuB},                // EXTU.B Rm,Rn
    {3, 0x600D, extuW},                // EXTU.W Rm,Rn
    {1, 0x402B, jmp},                  // JMP @Rm
    {1, 0x400B, jsr},                  // JSR @Rm
    {2, 0x400E, ldcSr},                // LDC Rm,SR
    {2, 0x401E, ldcGbr},               // LDC Rm,GBR
    {2, 0x402E, ldcVbr},               // LDC Rm,VBR
    {2, 0x4007, ldcSrInc},             // LDC.L @Rm+,SR
    {2, 0x4017, ldcGbrInc},            // LDC.L @Rm+,GBR
    {2, 0x4027, ldcVbrInc},            // LDC.L @Rm+,VBR
    {2, 0x400A, ldsMach},              // LDS Rm,MACH
    {2, 0x401A, ldsMacl},              // LDS Rm,MACL
    {2, 0x402A, ldsPr},                // LDS Rm,PR
    {2, 0x4006, ldsMachInc},           // LDS.L @Rm+,MACH
    {2, 0x4016, ldsMaclInc},           // LDS.L @Rm+,MACL
    {2, 0x4026, ldsPrInc},             // LDS.L @Rm+,PR
    {3, 0x000F, macL},                 // MAC.L @Rm+,@Rn+
    {3, 0x400F, macW},                 // MAC.W @Rm+,@Rn+
    {3, 0x6003, mov},                  // MOV Rm,Rn
    {3, 0x2000, movStore<1>},          // MOV.B Rm,@Rn
    {3, 0x2001, movStore<2>},          // MOV.W Rm,@Rn
    {3, 0x2002, movStore<4>},          // MOV.L Rm,@Rn
    {3, 0x6000, movLoad<1>},           // MOV.B @Rm,Rn
    {3, 0x6001, movLoad<2>},           // MOV.W @Rm,Rn
    {3, 0x6002, movLoad<4>},           // MOV.L @Rm,Rn
    {3, 0x2004, movStoreDec<1>},       // MOV.B Rm,@-Rn
    {3, 0x2005, movStoreDec<2>},       // MOV.W Rm,@-Rn
    {3, 0x2006, movStoreDec<4>},       // MOV.L Rm,@-Rn
    {3, 0x6004, movLoadInc<1>},        // MOV.B @Rm+,Rn
    {3, 0x6005, movLoadInc<2>},        // MOV.W @Rm+,Rn
    {3, 0x6006, movLoadInc<4>},        // MOV.L @Rm+,Rn
    {3, 0x0004, movStoreR0<1>},        // MOV.B Rm,@(R0,Rn)
    {3, 0x0005, movStoreR0<2>},        // MOV.W Rm,@(R0,Rn)
    {3, 0x0006, movStoreR0<4>},        // MOV.L Rm,@(R0,Rn)
    {3, 0x000C, movLoadR0<1>},         // MOV.B @(R0,Rm),Rn
    {3, 0x000D, movLoadR0<2>},         // MOV.W @(R0,Rm),Rn
    {3, 0x000E, movLoadR0<4>},         // MOV.L @(R0,Rm),Rn
    {13, 0xE000, movImm},              // MOV #imm,Rn
    {11, 0x9000, movPcWord},           // MOV.W @(disp,PC),Rn
    {11, 0xD000, movPcLong},           // MOV.L @(disp,PC),Rn
    {7, 0xC400, movLoadGbr<1>},        // MOV.B @(disp,GBR),R0
    {7, 0xC500, movLoadGbr<2>},        // MOV.W @(disp,GBR),R0
    {7, 0xC600, movLoadGbr<4>},        // MOV.L @(disp,GBR),R0
    {7, 0xC000, movStoreGbr<1>},       // MOV.B R0,@(disp,GBR)
    {7, 0xC100, movStoreGbr<2>},       // MOV.W R0,@(disp,GBR)
    {7, 0xC200, movStoreGbr<4>},       // MOV.L R0,@(disp,GBR)
    {5, 0x8000, movStoreDisp4R0<1>},   // MOV.B R0,@(disp,Rn)
    {5, 0x8100, movStoreDisp4R0<2>},   // MOV.W R0,@(disp,Rn)
    {6, 0x1000, movStoreDispLong},     // MOV.L Rm,@(disp,Rn)
    {4, 0x8400, movLoadDisp4R0<1>},    // MOV.B @(disp,Rm),R0
    {4, 0x8500, movLoadDisp4R0<2>},    // MOV.W @(disp,Rm),R0
    {6, 0x5000, movLoadDispLong},      // MOV.L @(disp,Rm),Rn
    {7, 0xC700, mova},                 // MOVA @(disp,PC),R0
    {1, 0x0029, movt},                 // MOVT Rn
    {3, 0x0007, mulL},                 // MUL.L Rm,Rn
    {3, 0x200F, mulsW},                // MULS.W Rm,Rn
    {3, 0x200E, muluW},                // MULU.W Rm,Rn
    {3, 0x600B, neg},                  // NEG Rm,Rn
    {3, 0x600A, negc},                 // NEGC Rm,Rn
    {0, 0x0009, nop},                  // NOP
    {3, 0x6007, notReg},               // NOT Rm,Rn
    {3, 0x200B, orReg},                // OR Rm,Rn
    {12, 0xCB00, orImm},               // OR #imm,R0
    {12, 0xCF00, orByte},              // OR.B #imm,@(R0,GBR)
    {1, 0x4024, rotcl},                // ROTCL Rn
    {1, 0x4025, rotcr},                // ROTCR Rn
    {1, 0x4004, rotl},                 // ROTL Rn
    {1, 0x4005, rotr},                 // ROTR Rn
    {0, 0x002B, rte},                  // RTE
    {0, 0x000B, rts},                  // RTS
    {0, 0x0018, sett},                 // SETT
    {1, 0x4020, shal},                 // SHAL Rn
    {1, 0x4021, shar},                 // SHAR Rn
    {1, 0x4000, shll},                 // SHLL Rn
    {1, 0x4008, shll2},                // SHLL2 Rn
    {1, 0x4018, shll8},                // SHLL8 Rn
    {1, 0x4028, shll16},               // SHLL16 Rn
    {1, 0x4001, shlr},                 // SHLR Rn
    {1, 0x4009, shlr2},                // SHLR2 Rn
    {1, 0x4019, shlr8},                // SHLR8 Rn
    {1, 0x4029, shlr16},               // SHLR16 Rn
    {0, 0x001B, sleep},                // SLEEP
    {1, 0x0002, stcSr},                // STC SR,Rn
    {1, 0x0012, stcGbr},               // STC GBR,Rn
    {1, 0x0022, stcVbr},               // STC VBR,Rn
    {1, 0x4003, stcSrDec},             // STC.L SR,@-Rn
    {1, 0x4013, stcGbrDec},            // STC.L GBR,@-Rn
    {1, 0x4023, stcVbrDec},            // STC.L VBR,@-Rn
    {1, 0x000A, stsMach},              // STS MACH,Rn
    {1, 0x001A, stsMacl},              // STS MACL,Rn
    {1, 0x002A, stsPr},                // STS PR,Rn
    {1, 0x4002, stsMachDec},           // STS.L MACH,@-Rn
    {1, 0x4012, stsMaclDec},           // STS.L MACL,@-Rn
    {1, 0x4022, stsPrDec},             // STS.L PR,@-Rn
    {3, 0x3008, sub},                  // SUB Rm,Rn
    {3, 0x300A, subc},                 // SUBC Rm,Rn
    {3, 0x300B, subv},                 // SUBV Rm,Rn
    {3, 0x6008, swapB},                // SWAP.B Rm,Rn
    {3, 0x6009, swapW},                // SWAP.W Rm,Rn
    {1, 0x401B, tas},                  // TAS.B @Rn
    {12, 0xC300, trapa},               // TRAPA #imm
    {3, 0x2008, tst},                  // TST Rm,Rn
    {12, 0xC800, tstImm},              // TST #imm,R0
    {12, 0xCC00, tstByte},             // TST.B #imm,@(R0,GBR)
    {3, 0x200A, xorReg},               // XOR Rm,Rn
    {12, 0xCA00, xorImm},              // XOR #imm,R0
    {12, 0xCE00, xorByte},             // XOR.B #imm,@(R0,GBR)
    {3, 0x200D, xtrct},                // XTRCT Rm,Rn
};
