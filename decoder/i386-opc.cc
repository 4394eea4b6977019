// The i386 opcode maps: for every opcode row its mnemonic template and its
// operands.  The templates decide the exact mnemonic printed (size suffixes,
// Intel and 64-bit variants), so they are part of the output format.
#include "decoder/i386-dis.h"

namespace decoder {
namespace {

// clang-format off
// Operand notation of the rows below.
#define NONE {opnd::none, 0}
// Each macro expands to one operand_spec, a printer plus its code. The code is stored in an
// unsigned char, so a value must stay below 256; the largest code named in the header is 150. In a
// row, {Eb, Gb} therefore becomes {rm, 1}, {reg_field, 1}, and the third slot is zero-filled,
// which reads as opnd::none because none is the first enumerator.
#define Eb {opnd::rm, b_mode}
#define Ev {opnd::rm, v_mode}
#define Ew {opnd::rm, w_mode}
#define Ed {opnd::rm, d_mode}
#define Edq {opnd::rm, dq_mode}
// Has the same code as Ev but a different printer. The call and jmp rows of group 12 use it for
// their indirect targets, while the push row beside them stays on plain Ev.
#define indirEv {opnd::indirect, v_mode}
#define Gb {opnd::reg_field, b_mode}
#define Gv {opnd::reg_field, v_mode}
#define Gw {opnd::reg_field, w_mode}
#define Gd {opnd::reg_field, d_mode}
#define Ib {opnd::imm, b_mode}
#define Iv {opnd::imm, v_mode}
#define Iw {opnd::imm, w_mode}
#define Iq {opnd::imm, q_mode}
// Used by the mov rows b8 to bf, the instructions that take a full eight-byte immediate under
// REX.W; arithmetic such as add keeps a four-byte one there. The distinction matters for length as
// well as for text, since a wrong immediate size makes the decoder start the next instruction at
// the wrong byte.
#define Iv64 {opnd::imm64, v_mode}
// A byte immediate that is widened with its sign. In 83 c0 ff the ff stands for -1, not 255, which
// is why group 2 needs its own rows although its mnemonics equal those of group 1.
#define sIb {opnd::simm, b_mode}
// The displacement counts from the end of the instruction. The two bytes eb fe at address 0x100
// give 0x102 - 2 = 0x100, a jump to itself.
#define Jb {opnd::rel_target, b_mode}
#define Jv {opnd::rel_target, v_mode}
#define M {opnd::mem_only, 0}
#define Ob {opnd::moffs64, b_mode}
#define Ov {opnd::moffs64, v_mode}
#define Ap {opnd::far_ptr, 0}
#define Sw {opnd::sreg, w_mode}
#define Xb {opnd::string_src, eSI_reg}
// Expands to exactly the same pair as Xb, so the printer cannot learn the element width from the
// operand. The width has to come from the template, as in "movs{b||b|}" against "movs{R||R|}". Yb
// and Yv work the same way.
#define Xv {opnd::string_src, eSI_reg}
#define XeBX {opnd::string_src, eBX_reg}
#define Yb {opnd::string_dst, eDI_reg}
#define Yv {opnd::string_dst, eDI_reg}
#define Cm {opnd::ctrl_reg, m_mode}
#define Dm {opnd::debug_reg, m_mode}
#define Td {opnd::test_reg, d_mode}
#define Rm {opnd::rm_reg_only, m_mode}
#define Rd {opnd::rm_reg_only, d_mode}
// Rows such as paddb name P and Qv once for both the MMX and the SSE2 form, which the instruction
// set tells apart by the operand-size prefix alone. Only where the prefix changes the mnemonic or
// the operand kinds does an opcode get a row in sse_prefix_groups.
#define P {opnd::mmx_reg, 0}
// These short names are macros and stay defined to the end of the file, so code added below must
// not use V, P, M, ST and the like as identifiers or template parameters.
#define V {opnd::xmm_reg, 0}
#define Qv {opnd::mmx_rm, v_mode}
#define Wv {opnd::xmm_rm, v_mode}
// The register-only counterpart of Qv, for instructions such as pmovmskb and the immediate shifts
// that have no memory form. Uv plays the same part for Wv.
#define Nv {opnd::mmx_rm_reg_only, v_mode}
#define Uv {opnd::xmm_rm_reg_only, v_mode}
#define ST {opnd::st, 0}
#define STi {opnd::st_i, 0}

// Registers picked by the low three bits of the opcode.
#define RMeAX {opnd::fixed_reg, eAX_reg}
#define RMeCX {opnd::fixed_reg, eCX_reg}
#define RMeDX {opnd::fixed_reg, eDX_reg}
#define RMeBX {opnd::fixed_reg, eBX_reg}
#define RMeSP {opnd::fixed_reg, eSP_reg}
#define RMeBP {opnd::fixed_reg, eBP_reg}
#define RMeSI {opnd::fixed_reg, eSI_reg}
#define RMeDI {opnd::fixed_reg, eDI_reg}
#define RMrAX {opnd::fixed_reg, rAX_reg}
// Only rAX_reg has an enumerator of its own; the others are offsets in hardware register order:
// ax, cx, dx, bx, sp, bp, si, di. RMrDI is thus 132 + 7 = 139. Codes 133 to 139 must stay
// unassigned in the header, or a new enumerator would collide with one of these.
#define RMrCX {opnd::fixed_reg, rAX_reg + 1}
#define RMrDX {opnd::fixed_reg, rAX_reg + 2}
#define RMrBX {opnd::fixed_reg, rAX_reg + 3}
#define RMrSP {opnd::fixed_reg, rAX_reg + 4}
#define RMrBP {opnd::fixed_reg, rAX_reg + 5}
#define RMrSI {opnd::fixed_reg, rAX_reg + 6}
#define RMrDI {opnd::fixed_reg, rAX_reg + 7}
#define RMAL {opnd::fixed_reg, al_reg}
#define RMCL {opnd::fixed_reg, cl_reg}
#define RMDL {opnd::fixed_reg, dl_reg}
#define RMBL {opnd::fixed_reg, bl_reg}
// Follows the hardware numbering of byte registers, where 4 to 7 mean ah, ch, dh and bh: al_reg +
// 4 = 120 = ah_reg. With a REX prefix the same four numbers mean spl, bpl, sil and dil.
#define RMAH {opnd::fixed_reg, ah_reg}
#define RMCH {opnd::fixed_reg, ch_reg}
#define RMDH {opnd::fixed_reg, dh_reg}
#define RMBH {opnd::fixed_reg, bh_reg}
// Segment registers go through the fixed_reg printer too, but here the whole opcode implies the
// register, not its low three bits: 06 is es, 0e is cs, 16 is ss and 1e is ds.
#define SEGes {opnd::fixed_reg, es_reg}
#define SEGcs {opnd::fixed_reg, cs_reg}
#define SEGss {opnd::fixed_reg, ss_reg}
#define SEGds {opnd::fixed_reg, ds_reg}
#define SEGfs {opnd::fixed_reg, fs_reg}
#define SEGgs {opnd::fixed_reg, gs_reg}

// Implicit registers: the accumulator, CL as a count, the port in DX.
#define AL {opnd::implicit_reg, al_reg}
#define CL {opnd::implicit_reg, cl_reg}
// Carries the same code as RMeAX under another printer. On x86-64 a REX prefix can extend a
// register encoded in the opcode but not an implied accumulator, so the two are not
// interchangeable: in {RMeCX, eAX} of xchg only the first operand can become one of r8 to r15.
#define eAX {opnd::implicit_reg, eAX_reg}
#define indirDX {opnd::implicit_reg, indir_dx_reg}

// Branch markers carried as the third operand code.
#define COND {opnd::none, cond_jump_mode}
// The printer is none, so the marker prints nothing; only its code carries information. It has to
// sit in op[2], which is why the branch rows write NONE explicitly for op[1]: {Jb, LOOP} would
// compile and put the marker in the wrong slot.
#define LOOP {opnd::none, loop_jcxz_mode}

// An ordinary row, not an indirection: the text is printed as the mnemonic and no operand follows.
// It names no printer that reads a ModRM byte.
#define BAD {"(bad)", {NONE}}
// Holds no row number because none is needed: the eight FLOATS slots are opcodes d8 to df, in the
// same order as the eight rows of the x87 tables.
#define FLOATS {"", {{opnd::none, USE_FLOAT}, NONE, NONE}, true}
// Puts the kind of table in op[0].code and the row in op[1].code. The trailing true is what marks
// the indirection; a blank name alone does not, since the 3DNow! and SSE compare rows have one as
// well. Example: 80 e8 finds GRP(0), and ModRM e8 has 5 in its reg bits, so the row used is
// modrm_groups[0][5], "subA".
#define GRP(n) {"", {{opnd::none, USE_GROUPS}, {opnd::none, n}, NONE}, true}
// Row n of sse_prefix_groups, where the prefix seen before the opcode picks the column.
#define PGRP(n) {"", {{opnd::none, USE_PREFIX_USER_TABLE}, {opnd::none, n}, NONE}, true}
// Row n of mode64_pairs, where the column depends on whether 64-bit code is being decoded.
#define PAIR(n) {"", {{opnd::none, X86_64_SPECIAL}, {opnd::none, n}, NONE}, true}

} // namespace

// Indexed by the opcode byte itself, so position is meaning. A row lost by accident still
// compiles: every later opcode shifts down by one and the last slot is zero-filled. Operands stand
// in Intel order, destination first, as 00 {Eb, Gb} and 02 {Gb, Eb} show. Prefix bytes such as 26,
// 66 and f3, and the escape byte 0f, hold BAD, so they have to be consumed before the lookup. The
// array has external linkage only because the included header declares it extern; a const at
// namespace scope is otherwise local to its file.
const insn_template one_byte_map[256] = {
  /* 00 */
  {"addB", {Eb, Gb}}, {"addS", {Ev, Gv}}, {"addB", {Gb, Eb}}, {"addS", {Gv, Ev}},
  {"addB", {AL, Ib}}, {"addS", {eAX, Iv}}, {"push{T|}", {SEGes}}, {"pop{T|}", {SEGes}},
  /* 08 */
  {"orB", {Eb, Gb}}, {"orS", {Ev, Gv}}, {"orB", {Gb, Eb}}, {"orS", {Gv, Ev}},
  {"orB", {AL, Ib}}, {"orS", {eAX, Iv}}, {"push{T|}", {SEGcs}}, BAD,
  /* 10 */
  {"adcB", {Eb, Gb}}, {"adcS", {Ev, Gv}}, {"adcB", {Gb, Eb}}, {"adcS", {Gv, Ev}},
  {"adcB", {AL, Ib}}, {"adcS", {eAX, Iv}}, {"push{T|}", {SEGss}}, {"pop{T|}", {SEGss}},
  /* 18 */
  {"sbbB", {Eb, Gb}}, {"sbbS", {Ev, Gv}}, {"sbbB", {Gb, Eb}}, {"sbbS", {Gv, Ev}},
  {"sbbB", {AL, Ib}}, {"sbbS", {eAX, Iv}}, {"push{T|}", {SEGds}}, {"pop{T|}", {SEGds}},
  /* 20 */
  {"andB", {Eb, Gb}}, {"andS", {Ev, Gv}}, {"andB", {Gb, Eb}}, {"andS", {Gv, Ev}},
  {"andB", {AL, Ib}}, {"andS", {eAX, Iv}}, BAD, {"daa{|}", {NONE}},
  /* 28 */
  {"subB", {Eb, Gb}}, {"subS", {Ev, Gv}}, {"subB", {Gb, Eb}}, {"subS", {Gv, Ev}},
  {"subB", {AL, Ib}}, {"subS", {eAX, Iv}}, BAD, {"das{|}", {NONE}},
  /* 30 */
  {"xorB", {Eb, Gb}}, {"xorS", {Ev, Gv}}, {"xorB", {Gb, Eb}}, {"xorS", {Gv, Ev}},
  {"xorB", {AL, Ib}}, {"xorS", {eAX, Iv}}, BAD, {"aaa{|}", {NONE}},
  /* 38 */
  {"cmpB", {Eb, Gb}}, {"cmpS", {Ev, Gv}}, {"cmpB", {Gb, Eb}}, {"cmpS", {Gv, Ev}},
  {"cmpB", {AL, Ib}}, {"cmpS", {eAX, Iv}}, BAD, {"aas{|}", {NONE}},
  /* 40 */
  {"inc{S|}", {RMeAX}}, {"inc{S|}", {RMeCX}}, {"inc{S|}", {RMeDX}}, {"inc{S|}", {RMeBX}},
  {"inc{S|}", {RMeSP}}, {"inc{S|}", {RMeBP}}, {"inc{S|}", {RMeSI}}, {"inc{S|}", {RMeDI}},
  /* 48 */
  {"dec{S|}", {RMeAX}}, {"dec{S|}", {RMeCX}}, {"dec{S|}", {RMeDX}}, {"dec{S|}", {RMeBX}},
  {"dec{S|}", {RMeSP}}, {"dec{S|}", {RMeBP}}, {"dec{S|}", {RMeSI}}, {"dec{S|}", {RMeDI}},
  /* 50 */
  {"pushS", {RMrAX}}, {"pushS", {RMrCX}}, {"pushS", {RMrDX}}, {"pushS", {RMrBX}},
  {"pushS", {RMrSP}}, {"pushS", {RMrBP}}, {"pushS", {RMrSI}}, {"pushS", {RMrDI}},
  /* 58 */
  {"popS", {RMrAX}}, {"popS", {RMrCX}}, {"popS", {RMrDX}}, {"popS", {RMrBX}},
  {"popS", {RMrSP}}, {"popS", {RMrBP}}, {"popS", {RMrSI}}, {"popS", {RMrDI}},
  /* 60 */
  {"pusha{P|}", {NONE}}, {"popa{P|}", {NONE}}, {"bound{S|}", {Gv, Ev}}, PAIR(0),
  BAD, BAD, BAD, BAD,
  /* 68 */
  {"pushT", {Iq}}, {"imulS", {Gv, Ev, Iv}}, {"pushT", {sIb}}, {"imulS", {Gv, Ev, sIb}},
  {"ins{b||b|}", {Yb, indirDX}}, {"ins{R||R|}", {Yv, indirDX}},
  {"outs{b||b|}", {indirDX, Xb}}, {"outs{R||R|}", {indirDX, Xv}},
  /* 70 */
  {"joH", {Jb, NONE, COND}}, {"jnoH", {Jb, NONE, COND}}, {"jbH", {Jb, NONE, COND}},
  {"jaeH", {Jb, NONE, COND}}, {"jeH", {Jb, NONE, COND}}, {"jneH", {Jb, NONE, COND}},
  {"jbeH", {Jb, NONE, COND}}, {"jaH", {Jb, NONE, COND}},
  /* 78 */
  {"jsH", {Jb, NONE, COND}}, {"jnsH", {Jb, NONE, COND}}, {"jpH", {Jb, NONE, COND}},
  {"jnpH", {Jb, NONE, COND}}, {"jlH", {Jb, NONE, COND}}, {"jgeH", {Jb, NONE, COND}},
  {"jleH", {Jb, NONE, COND}}, {"jgH", {Jb, NONE, COND}},
  /* 80 */
  GRP(0), GRP(1), BAD, GRP(2),
  {"testB", {Eb, Gb}}, {"testS", {Ev, Gv}}, {"xchgB", {Eb, Gb}}, {"xchgS", {Ev, Gv}},
  /* 88 */
  {"movB", {Eb, Gb}}, {"movS", {Ev, Gv}}, {"movB", {Gb, Eb}}, {"movS", {Gv, Ev}},
  {"movQ", {Ev, Sw}}, {"leaS", {Gv, M}}, {"movQ", {Sw, Ev}}, {"popU", {Ev}},
  /* 90 */
  {"nop", {{opnd::fix_nop, 0}}}, {"xchgS", {RMeCX, eAX}}, {"xchgS", {RMeDX, eAX}},
  {"xchgS", {RMeBX, eAX}}, {"xchgS", {RMeSP, eAX}}, {"xchgS", {RMeBP, eAX}},
  {"xchgS", {RMeSI, eAX}}, {"xchgS", {RMeDI, eAX}},
  /* 98 */
  {"cW{tR||tR|}", {NONE}}, {"cR{tO||tO|}", {NONE}}, {"lcall{T|}", {Ap}}, BAD,
  {"pushfT", {NONE}}, {"popfT", {NONE}}, {"sahf{|}", {NONE}}, {"lahf{|}", {NONE}},
  /* a0 */
  {"movB", {AL, Ob}}, {"movS", {eAX, Ov}}, {"movB", {Ob, AL}}, {"movS", {Ov, eAX}},
  {"movs{b||b|}", {Yb, Xb}}, {"movs{R||R|}", {Yv, Xv}},
  {"cmps{b||b|}", {Xb, Yb}}, {"cmps{R||R|}", {Xv, Yv}},
  /* a8 */
  {"testB", {AL, Ib}}, {"testS", {eAX, Iv}}, {"stosB", {Yb, AL}}, {"stosS", {Yv, eAX}},
  {"lodsB", {AL, Xb}}, {"lodsS", {eAX, Xv}}, {"scasB", {AL, Yb}}, {"scasS", {eAX, Yv}},
  /* b0 */
  {"movB", {RMAL, Ib}}, {"movB", {RMCL, Ib}}, {"movB", {RMDL, Ib}}, {"movB", {RMBL, Ib}},
  {"movB", {RMAH, Ib}}, {"movB", {RMCH, Ib}}, {"movB", {RMDH, Ib}}, {"movB", {RMBH, Ib}},
  /* b8 */
  {"movS", {RMeAX, Iv64}}, {"movS", {RMeCX, Iv64}}, {"movS", {RMeDX, Iv64}},
  {"movS", {RMeBX, Iv64}}, {"movS", {RMeSP, Iv64}}, {"movS", {RMeBP, Iv64}},
  {"movS", {RMeSI, Iv64}}, {"movS", {RMeDI, Iv64}},
  /* c0 */
  GRP(3), GRP(4), {"retT", {Iw}}, {"retT", {NONE}},
  {"les{S|}", {Gv, M}}, {"ldsS", {Gv, M}}, {"movA", {Eb, Ib}}, {"movQ", {Ev, Iv}},
  /* c8 */
  {"enterT", {Iw, Ib}}, {"leaveT", {NONE}}, {"lretP", {Iw}}, {"lretP", {NONE}},
  {"int3", {NONE}}, {"int", {Ib}}, {"into{|}", {NONE}}, {"iretP", {NONE}},
  /* d0 */
  GRP(5), GRP(6), GRP(7), GRP(8),
  {"aam{|}", {sIb}}, {"aad{|}", {sIb}}, BAD, {"xlat", {XeBX}},
  /* d8 */
  FLOATS, FLOATS, FLOATS, FLOATS, FLOATS, FLOATS, FLOATS, FLOATS,
  /* e0 */
  {"loopneFH", {Jb, NONE, LOOP}}, {"loopeFH", {Jb, NONE, LOOP}}, {"loopFH", {Jb, NONE, LOOP}},
  {"jEcxzH", {Jb, NONE, LOOP}}, {"inB", {AL, Ib}}, {"inS", {eAX, Ib}},
  {"outB", {Ib, AL}}, {"outS", {Ib, eAX}},
  /* e8 */
  {"callT", {Jv}}, {"jmpT", {Jv}}, {"ljmp{T|}", {Ap}}, {"jmp", {Jb}},
  {"inB", {AL, indirDX}}, {"inS", {eAX, indirDX}}, {"outB", {indirDX, AL}},
  {"outS", {indirDX, eAX}},
  /* f0 */
  BAD, {"icebp", {NONE}}, BAD, BAD, {"hlt", {NONE}}, {"cmc", {NONE}}, GRP(9), GRP(10),
  /* f8 */
  {"clc", {NONE}}, {"stc", {NONE}}, {"cli", {NONE}}, {"sti", {NONE}},
  {"cld", {NONE}}, {"std", {NONE}}, GRP(11), GRP(12),
};

// Indexed by the byte that follows 0f. Entry 0f has no mnemonic of its own: its third operand
// looks it up from the byte that ends the instruction. The templates "movz{bR|x|bR|x}" and
// "movs{wR|x|wR|x}" are 15 characters long and with the terminator fill template_size exactly; a
// longer one does not compile until that constant grows.
const insn_template two_byte_map[256] = {
  /* 00 */
  GRP(13), GRP(14), {"larS", {Gv, Ew}}, {"lslS", {Gv, Ew}},
  BAD, {"syscall", {NONE}}, {"clts", {NONE}}, {"sysretP", {NONE}},
  /* 08 */
  {"invd", {NONE}}, {"wbinvd", {NONE}}, BAD, {"ud2a", {NONE}},
  BAD, GRP(22), {"femms", {NONE}}, {"", {P, Qv, {opnd::three_dnow_suffix, 0}}},
  /* 10 */
  PGRP(8), PGRP(9), PGRP(30), {"movlpX", {Wv, V, {opnd::fix_sse_move, 'h'}}},
  {"unpcklpX", {V, Wv}}, {"unpckhpX", {V, Wv}}, PGRP(31), {"movhpX", {Wv, V, {opnd::fix_sse_move, 'l'}}},
  /* 18 */
  GRP(21), BAD, BAD, BAD, BAD, BAD, BAD, BAD,
  /* 20 */
  {"movL", {Rm, Cm}}, {"movL", {Rm, Dm}}, {"movL", {Cm, Rm}}, {"movL", {Dm, Rm}},
  {"movL", {Rd, Td}}, BAD, {"movL", {Td, Rd}}, BAD,
  /* 28 */
  {"movapX", {V, Wv}}, {"movapX", {Wv, V}}, PGRP(2), {"movntpX", {Ev, V}},
  PGRP(4), PGRP(3), {"ucomisX", {V, Wv}}, {"comisX", {V, Wv}},
  /* 30 */
  {"wrmsr", {NONE}}, {"rdtsc", {NONE}}, {"rdmsr", {NONE}}, {"rdpmc", {NONE}},
  {"sysenter", {NONE}}, {"sysexit", {NONE}}, BAD, BAD,
  /* 38 */
  BAD, BAD, BAD, BAD, BAD, BAD, BAD, BAD,
  /* 40 */
  {"cmovo", {Gv, Ev}}, {"cmovno", {Gv, Ev}}, {"cmovb", {Gv, Ev}}, {"cmovae", {Gv, Ev}},
  {"cmove", {Gv, Ev}}, {"cmovne", {Gv, Ev}}, {"cmovbe", {Gv, Ev}}, {"cmova", {Gv, Ev}},
  /* 48 */
  {"cmovs", {Gv, Ev}}, {"cmovns", {Gv, Ev}}, {"cmovp", {Gv, Ev}}, {"cmovnp", {Gv, Ev}},
  {"cmovl", {Gv, Ev}}, {"cmovge", {Gv, Ev}}, {"cmovle", {Gv, Ev}}, {"cmovg", {Gv, Ev}},
  /* 50 */
  {"movmskpX", {Gd, Uv}}, PGRP(13), PGRP(12), PGRP(11),
  {"andpX", {V, Wv}}, {"andnpX", {V, Wv}}, {"orpX", {V, Wv}}, {"xorpX", {V, Wv}},
  /* 58 */
  PGRP(0), PGRP(10), PGRP(17), PGRP(16), PGRP(14), PGRP(7), PGRP(5), PGRP(6),
  /* 60 */
  {"punpcklbw", {P, Qv}}, {"punpcklwd", {P, Qv}}, {"punpckldq", {P, Qv}},
  {"packsswb", {P, Qv}}, {"pcmpgtb", {P, Qv}}, {"pcmpgtw", {P, Qv}},
  {"pcmpgtd", {P, Qv}}, {"packuswb", {P, Qv}},
  /* 68 */
  {"punpckhbw", {P, Qv}}, {"punpckhwd", {P, Qv}}, {"punpckhdq", {P, Qv}},
  {"packssdw", {P, Qv}}, PGRP(26), PGRP(24), {"movd", {P, Edq}}, PGRP(19),
  /* 70 */
  PGRP(22), GRP(17), GRP(18), GRP(19),
  {"pcmpeqb", {P, Qv}}, {"pcmpeqw", {P, Qv}}, {"pcmpeqd", {P, Qv}}, {"emms", {NONE}},
  /* 78 */
  BAD, BAD, BAD, BAD, PGRP(28), PGRP(29), PGRP(23), PGRP(20),
  /* 80 */
  {"joH", {Jv, NONE, COND}}, {"jnoH", {Jv, NONE, COND}}, {"jbH", {Jv, NONE, COND}},
  {"jaeH", {Jv, NONE, COND}}, {"jeH", {Jv, NONE, COND}}, {"jneH", {Jv, NONE, COND}},
  {"jbeH", {Jv, NONE, COND}}, {"jaH", {Jv, NONE, COND}},
  /* 88 */
  {"jsH", {Jv, NONE, COND}}, {"jnsH", {Jv, NONE, COND}}, {"jpH", {Jv, NONE, COND}},
  {"jnpH", {Jv, NONE, COND}}, {"jlH", {Jv, NONE, COND}}, {"jgeH", {Jv, NONE, COND}},
  {"jleH", {Jv, NONE, COND}}, {"jgH", {Jv, NONE, COND}},
  /* 90 */
  {"seto", {Eb}}, {"setno", {Eb}}, {"setb", {Eb}}, {"setae", {Eb}},
  {"sete", {Eb}}, {"setne", {Eb}}, {"setbe", {Eb}}, {"seta", {Eb}},
  /* 98 */
  {"sets", {Eb}}, {"setns", {Eb}}, {"setp", {Eb}}, {"setnp", {Eb}},
  {"setl", {Eb}}, {"setge", {Eb}}, {"setle", {Eb}}, {"setg", {Eb}},
  /* a0 */
  {"pushT", {SEGfs}}, {"popT", {SEGfs}}, {"cpuid", {NONE}}, {"btS", {Ev, Gv}},
  {"shldS", {Ev, Gv, Ib}}, {"shldS", {Ev, Gv, CL}}, GRP(24), GRP(23),
  /* a8 */
  {"pushT", {SEGgs}}, {"popT", {SEGgs}}, {"rsm", {NONE}}, {"btsS", {Ev, Gv}},
  {"shrdS", {Ev, Gv, Ib}}, {"shrdS", {Ev, Gv, CL}}, GRP(20), {"imulS", {Gv, Ev}},
  /* b0 */
  {"cmpxchgB", {Eb, Gb}}, {"cmpxchgS", {Ev, Gv}}, {"lssS", {Gv, M}}, {"btrS", {Ev, Gv}},
  {"lfsS", {Gv, M}}, {"lgsS", {Gv, M}}, {"movz{bR|x|bR|x}", {Gv, Eb}},
  {"movz{wR|x|wR|x}", {Gv, Ew}},
  /* b8 */
  BAD, {"ud2b", {NONE}}, GRP(15), {"btcS", {Ev, Gv}},
  {"bsfS", {Gv, Ev}}, {"bsrS", {Gv, Ev}}, {"movs{bR|x|bR|x}", {Gv, Eb}},
  {"movs{wR|x|wR|x}", {Gv, Ew}},
  /* c0 */
  {"xaddB", {Eb, Gb}}, {"xaddS", {Ev, Gv}}, PGRP(1), {"movntiS", {Ev, Gv}},
  {"pinsrw", {P, Ed, Ib}}, {"pextrw", {Gd, Nv, Ib}}, {"shufpX", {V, Wv, Ib}}, GRP(16),
  /* c8 */
  {"bswap", {RMeAX}}, {"bswap", {RMeCX}}, {"bswap", {RMeDX}}, {"bswap", {RMeBX}},
  {"bswap", {RMeSP}}, {"bswap", {RMeBP}}, {"bswap", {RMeSI}}, {"bswap", {RMeDI}},
  /* d0 */
  PGRP(27), {"psrlw", {P, Qv}}, {"psrld", {P, Qv}}, {"psrlq", {P, Qv}},
  {"paddq", {P, Qv}}, {"pmullw", {P, Qv}}, PGRP(21), {"pmovmskb", {Gd, Nv}},
  /* d8 */
  {"psubusb", {P, Qv}}, {"psubusw", {P, Qv}}, {"pminub", {P, Qv}}, {"pand", {P, Qv}},
  {"paddusb", {P, Qv}}, {"paddusw", {P, Qv}}, {"pmaxub", {P, Qv}}, {"pandn", {P, Qv}},
  /* e0 */
  {"pavgb", {P, Qv}}, {"psraw", {P, Qv}}, {"psrad", {P, Qv}}, {"pavgw", {P, Qv}},
  {"pmulhuw", {P, Qv}}, {"pmulhw", {P, Qv}}, PGRP(15), PGRP(25),
  /* e8 */
  {"psubsb", {P, Qv}}, {"psubsw", {P, Qv}}, {"pminsw", {P, Qv}}, {"por", {P, Qv}},
  {"paddsb", {P, Qv}}, {"paddsw", {P, Qv}}, {"pmaxsw", {P, Qv}}, {"pxor", {P, Qv}},
  /* f0 */
  PGRP(32), {"psllw", {P, Qv}}, {"pslld", {P, Qv}}, {"psllq", {P, Qv}},
  {"pmuludq", {P, Qv}}, {"pmaddwd", {P, Qv}}, {"psadbw", {P, Qv}}, PGRP(18),
  /* f8 */
  {"psubb", {P, Qv}}, {"psubw", {P, Qv}}, {"psubd", {P, Qv}}, {"psubq", {P, Qv}},
  {"paddb", {P, Qv}}, {"paddw", {P, Qv}}, {"paddd", {P, Qv}}, BAD,
};

// Indexed by the group number from GRP(n), then by bits 3 to 5 of the ModRM byte. For c1 e0 05,
// opcode c1 gives group 4, and e0 is 11 100 000 in binary, so column 4 yields "shlQ" with Ev and
// Ib. Columns without an instruction need an explicit BAD to keep the later ones in place. The
// shift groups come in pairs, byte then full size: 3 and 4 take the count from an immediate, 5 and
// 6 shift by one, 7 and 8 use cl. Some rows name a fix-up printer because their register forms are
// other instructions, such as monitor and mwait under sidt.
const insn_template modrm_groups[25][8] = {
  /* 0 */ {{"addA", {Eb, Ib}}, {"orA", {Eb, Ib}}, {"adcA", {Eb, Ib}}, {"sbbA", {Eb, Ib}},
           {"andA", {Eb, Ib}}, {"subA", {Eb, Ib}}, {"xorA", {Eb, Ib}}, {"cmpA", {Eb, Ib}}},
  /* 1 */ {{"addQ", {Ev, Iv}}, {"orQ", {Ev, Iv}}, {"adcQ", {Ev, Iv}}, {"sbbQ", {Ev, Iv}},
           {"andQ", {Ev, Iv}}, {"subQ", {Ev, Iv}}, {"xorQ", {Ev, Iv}}, {"cmpQ", {Ev, Iv}}},
  /* 2 */ {{"addQ", {Ev, sIb}}, {"orQ", {Ev, sIb}}, {"adcQ", {Ev, sIb}}, {"sbbQ", {Ev, sIb}},
           {"andQ", {Ev, sIb}}, {"subQ", {Ev, sIb}}, {"xorQ", {Ev, sIb}}, {"cmpQ", {Ev, sIb}}},
  /* 3 */ {{"rolA", {Eb, Ib}}, {"rorA", {Eb, Ib}}, {"rclA", {Eb, Ib}}, {"rcrA", {Eb, Ib}},
           {"shlA", {Eb, Ib}}, {"shrA", {Eb, Ib}}, BAD, {"sarA", {Eb, Ib}}},
  /* 4 */ {{"rolQ", {Ev, Ib}}, {"rorQ", {Ev, Ib}}, {"rclQ", {Ev, Ib}}, {"rcrQ", {Ev, Ib}},
           {"shlQ", {Ev, Ib}}, {"shrQ", {Ev, Ib}}, BAD, {"sarQ", {Ev, Ib}}},
  /* 5 */ {{"rolA", {Eb}}, {"rorA", {Eb}}, {"rclA", {Eb}}, {"rcrA", {Eb}},
           {"shlA", {Eb}}, {"shrA", {Eb}}, BAD, {"sarA", {Eb}}},
  /* 6 */ {{"rolQ", {Ev}}, {"rorQ", {Ev}}, {"rclQ", {Ev}}, {"rcrQ", {Ev}},
           {"shlQ", {Ev}}, {"shrQ", {Ev}}, BAD, {"sarQ", {Ev}}},
  /* 7 */ {{"rolA", {Eb, CL}}, {"rorA", {Eb, CL}}, {"rclA", {Eb, CL}}, {"rcrA", {Eb, CL}},
           {"shlA", {Eb, CL}}, {"shrA", {Eb, CL}}, BAD, {"sarA", {Eb, CL}}},
  /* 8 */ {{"rolQ", {Ev, CL}}, {"rorQ", {Ev, CL}}, {"rclQ", {Ev, CL}}, {"rcrQ", {Ev, CL}},
           {"shlQ", {Ev, CL}}, {"shrQ", {Ev, CL}}, BAD, {"sarQ", {Ev, CL}}},
  /* 9 */ {{"testA", {Eb, Ib}}, {"(bad)", {Eb}}, {"notA", {Eb}}, {"negA", {Eb}},
           {"mulA", {Eb}}, {"imulA", {Eb}}, {"divA", {Eb}}, {"idivA", {Eb}}},
  /* 10 */ {{"testQ", {Ev, Iv}}, BAD, {"notQ", {Ev}}, {"negQ", {Ev}},
            {"mulQ", {Ev}}, {"imulQ", {Ev}}, {"divQ", {Ev}}, {"idivQ", {Ev}}},
  /* 11 */ {{"incA", {Eb}}, {"decA", {Eb}}, BAD, BAD, BAD, BAD, BAD, BAD},
  /* 12 */ {{"incQ", {Ev}}, {"decQ", {Ev}}, {"callT", {indirEv}}, {"lcallT", {indirEv}},
            {"jmpT", {indirEv}}, {"ljmpT", {indirEv}}, {"pushU", {Ev}}, BAD},
  /* 13 */ {{"sldtQ", {Ev}}, {"strQ", {Ev}}, {"lldt", {Ew}}, {"ltr", {Ew}},
            {"verr", {Ew}}, {"verw", {Ew}}, BAD, BAD},
  /* 14 */ {{"sgdtQ", {M}}, {"sidtQ", {{opnd::fix_monitor_mwait, 0}}}, {"lgdtQ", {M}}, {"lidtQ", {M}},
            {"smswQ", {Ev}}, BAD, {"lmsw", {Ew}}, {"invlpg", {{opnd::fix_invlpg, w_mode}}}},
  /* 15 */ {BAD, BAD, BAD, BAD, {"btQ", {Ev, Ib}}, {"btsQ", {Ev, Ib}}, {"btrQ", {Ev, Ib}},
            {"btcQ", {Ev, Ib}}},
  /* 16 */ {BAD, {"cmpxchg8b", {Ev}}, BAD, BAD, BAD, BAD, BAD, BAD},
  /* 17 */ {BAD, BAD, {"psrlw", {Nv, Ib}}, BAD, {"psraw", {Nv, Ib}}, BAD, {"psllw", {Nv, Ib}}, BAD},
  /* 18 */ {BAD, BAD, {"psrld", {Nv, Ib}}, BAD, {"psrad", {Nv, Ib}}, BAD, {"pslld", {Nv, Ib}}, BAD},
  /* 19 */ {BAD, BAD, {"psrlq", {Nv, Ib}}, {"psrldq", {Nv, Ib}}, BAD, BAD, {"psllq", {Nv, Ib}},
            {"pslldq", {Nv, Ib}}},
  /* 20 */ {{"fxsave", {Ev}}, {"fxrstor", {Ev}}, {"ldmxcsr", {Ev}}, {"stmxcsr", {Ev}}, BAD,
            {"lfence", {{opnd::fence, 0}}}, {"mfence", {{opnd::fence, 0}}},
            {"clflush", {{opnd::fence, 0}}}},
  /* 21 */ {{"prefetchnta", {Ev}}, {"prefetcht0", {Ev}}, {"prefetcht1", {Ev}},
            {"prefetcht2", {Ev}}, BAD, BAD, BAD, BAD},
  /* 22 */ {{"prefetch", {Eb}}, {"prefetchw", {Eb}}, BAD, BAD, BAD, BAD, BAD, BAD},
  /* 23 */ {{"xstorerng", {{opnd::padlock, 0}}}, {"xcryptecb", {{opnd::padlock, 0}}},
            {"xcryptcbc", {{opnd::padlock, 0}}}, {"(bad)", {{opnd::padlock, 0}}},
            {"xcryptcfb", {{opnd::padlock, 0}}}, {"xcryptofb", {{opnd::padlock, 0}}},
            {"(bad)", {{opnd::padlock, 0}}}, {"(bad)", {{opnd::padlock, 0}}}},
  /* 24 */ {{"montmul", {{opnd::padlock, 0}}}, {"xsha1", {{opnd::padlock, 0}}},
            {"xsha256", {{opnd::padlock, 0}}}, {"(bad)", {{opnd::padlock, 0}}},
            {"(bad)", {{opnd::padlock, 0}}}, {"(bad)", {{opnd::padlock, 0}}},
            {"(bad)", {{opnd::padlock, 0}}}, {"(bad)", {{opnd::padlock, 0}}}},
};

// Builds a row whose four columns all take an xmm destination and an xmm or memory source. Rows in
// which the operand kinds change with the prefix have to be written out.
#define SSE4(a, b, c, d) {{a, {V, Wv}}, {b, {V, Wv}}, {c, {V, Wv}}, {d, {V, Wv}}}
// Columns are: no prefix, repz (f3), operand size (66), repnz (f2). Opcode 0f 58 leads to row 0,
// so it reads addps plain, addss after f3, addpd after 66 and addsd after f2. This order does not
// follow the PREFIX_ bits, where repnz comes right after repz. Row 1 repeats one entry four times
// because its printer composes the compare mnemonic itself. In rows 30 and 31 the code given to
// fix_sse_move is a letter, not a size: the h or l by which the register forms movhlps and movlhps
// differ from movlps and movhps.
const insn_template sse_prefix_groups[33][4] = {
  /* 0 */ SSE4("addps", "addss", "addpd", "addsd"),
  /* 1 */ {{"", {V, Wv, {opnd::sse_cmp_suffix, 0}}}, {"", {V, Wv, {opnd::sse_cmp_suffix, 0}}},
           {"", {V, Wv, {opnd::sse_cmp_suffix, 0}}}, {"", {V, Wv, {opnd::sse_cmp_suffix, 0}}}},
  /* 2 */ {{"cvtpi2ps", {V, Qv}}, {"cvtsi2ssY", {V, Ev}}, {"cvtpi2pd", {V, Qv}},
           {"cvtsi2sdY", {V, Ev}}},
  /* 3 */ {{"cvtps2pi", {P, Wv}}, {"cvtss2siY", {Gv, Wv}}, {"cvtpd2pi", {P, Wv}},
           {"cvtsd2siY", {Gv, Wv}}},
  /* 4 */ {{"cvttps2pi", {P, Wv}}, {"cvttss2siY", {Gv, Wv}}, {"cvttpd2pi", {P, Wv}},
           {"cvttsd2siY", {Gv, Wv}}},
  /* 5 */ SSE4("divps", "divss", "divpd", "divsd"),
  /* 6 */ SSE4("maxps", "maxss", "maxpd", "maxsd"),
  /* 7 */ SSE4("minps", "minss", "minpd", "minsd"),
  /* 8 */ SSE4("movups", "movss", "movupd", "movsd"),
  /* 9 */ {{"movups", {Wv, V}}, {"movss", {Wv, V}}, {"movupd", {Wv, V}}, {"movsd", {Wv, V}}},
  /* 10 */ SSE4("mulps", "mulss", "mulpd", "mulsd"),
  /* 11 */ SSE4("rcpps", "rcpss", "(bad)", "(bad)"),
  /* 12 */ SSE4("rsqrtps", "rsqrtss", "(bad)", "(bad)"),
  /* 13 */ SSE4("sqrtps", "sqrtss", "sqrtpd", "sqrtsd"),
  /* 14 */ SSE4("subps", "subss", "subpd", "subsd"),
  /* 15 */ SSE4("(bad)", "cvtdq2pd", "cvttpd2dq", "cvtpd2dq"),
  /* 16 */ SSE4("cvtdq2ps", "cvttps2dq", "cvtps2dq", "(bad)"),
  /* 17 */ SSE4("cvtps2pd", "cvtss2sd", "cvtpd2ps", "cvtsd2ss"),
  /* 18 */ {{"maskmovq", {P, Nv}}, {"(bad)", {V, Wv}}, {"maskmovdqu", {V, Wv}},
            {"(bad)", {V, Wv}}},
  /* 19 */ {{"movq", {P, Qv}}, {"movdqu", {V, Wv}}, {"movdqa", {V, Wv}}, {"(bad)", {V, Wv}}},
  /* 20 */ {{"movq", {Qv, P}}, {"movdqu", {Wv, V}}, {"movdqa", {Wv, V}}, {"(bad)", {Wv, V}}},
  /* 21 */ {{"(bad)", {Wv, V}}, {"movq2dq", {V, Nv}}, {"movq", {Wv, V}}, {"movdq2q", {P, Uv}}},
  /* 22 */ {{"pshufw", {P, Qv, Ib}}, {"pshufhw", {V, Wv, Ib}}, {"pshufd", {V, Wv, Ib}},
            {"pshuflw", {V, Wv, Ib}}},
  /* 23 */ {{"movd", {Edq, P}}, {"movq", {V, Wv}}, {"movd", {Edq, V}}, {"(bad)", {Ed, V}}},
  /* 24 */ {{"(bad)", {P, Wv}}, {"(bad)", {V, Wv}}, {"punpckhqdq", {V, Wv}}, {"(bad)", {V, Wv}}},
  /* 25 */ {{"movntq", {Ev, P}}, {"(bad)", {Ev, V}}, {"movntdq", {Ev, V}}, {"(bad)", {Ev, V}}},
  /* 26 */ {{"(bad)", {P, Wv}}, {"(bad)", {V, Wv}}, {"punpcklqdq", {V, Wv}}, {"(bad)", {V, Wv}}},
  /* 27 */ {{"(bad)", {P, Wv}}, {"(bad)", {V, Wv}}, {"addsubpd", {V, Wv}}, {"addsubps", {V, Wv}}},
  /* 28 */ {{"(bad)", {P, Wv}}, {"(bad)", {V, Wv}}, {"haddpd", {V, Wv}}, {"haddps", {V, Wv}}},
  /* 29 */ {{"(bad)", {P, Wv}}, {"(bad)", {V, Wv}}, {"hsubpd", {V, Wv}}, {"hsubps", {V, Wv}}},
  /* 30 */ {{"movlpX", {V, Wv, {opnd::fix_sse_move, 'h'}}}, {"movsldup", {V, Wv}}, {"movlpd", {V, Wv}},
            {"movddup", {V, Wv}}},
  /* 31 */ {{"movhpX", {V, Wv, {opnd::fix_sse_move, 'l'}}}, {"movshdup", {V, Wv}}, {"movhpd", {V, Wv}},
            {"(bad)", {V, Wv}}},
  /* 32 */ {{"(bad)", {V, Wv}}, {"(bad)", {V, Wv}}, {"(bad)", {V, Wv}}, {"lddqu", {V, M}}},
};
#undef SSE4

// Column 0 is for 16- and 32-bit code, column 1 for 64-bit code; opcode 63 is the one user. The
// choices in braces run AT&T, Intel, then AT&T and Intel for 64-bit, so the second row gives
// movslq or movsxd. Its first two choices are blank because that row is meant for 64-bit code
// only.
const insn_template mode64_pairs[1][2] = {
  {{"arpl", {Ew, Gw}}, {"movs{||lq|xd}", {Gv, Ed}}},
};

// The x87 instructions with a memory operand, eight per opcode, laid out flat: the index is
// (opcode - d8) * 8 plus the reg bits of ModRM. For dd with reg 0 that is 5 * 8 + 0 = 40,
// "fld{l||l|}". The operand is always the memory location, so only its size is kept, under the
// same index in float_mem_codes.
const char float_mem_templates[64][template_size] = {
  /* d8 */ "fadd{s||s|}", "fmul{s||s|}", "fcom{s||s|}", "fcomp{s||s|}",
           "fsub{s||s|}", "fsubr{s||s|}", "fdiv{s||s|}", "fdivr{s||s|}",
  /* d9 */ "fld{s||s|}", "(bad)", "fst{s||s|}", "fstp{s||s|}",
           "fldenv", "fldcw", "fNstenv", "fNstcw",
  /* da */ "fiadd{l||l|}", "fimul{l||l|}", "ficom{l||l|}", "ficomp{l||l|}",
           "fisub{l||l|}", "fisubr{l||l|}", "fidiv{l||l|}", "fidivr{l||l|}",
  /* db */ "fild{l||l|}", "fisttp{l||l|}", "fist{l||l|}", "fistp{l||l|}",
           "(bad)", "fld{t||t|}", "(bad)", "fstp{t||t|}",
  /* dc */ "fadd{l||l|}", "fmul{l||l|}", "fcom{l||l|}", "fcomp{l||l|}",
           "fsub{l||l|}", "fsubr{l||l|}", "fdiv{l||l|}", "fdivr{l||l|}",
  /* dd */ "fld{l||l|}", "fisttp{ll||ll|}", "fst{l||l|}", "fstp{l||l|}",
           "frstor", "(bad)", "fNsave", "fNstsw",
  /* de */ "fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr",
  /* df */ "fild", "fisttp", "fist", "fistp", "fbld", "fild{ll||ll|}", "fbstp", "fistp{ll||ll|}",
};

// Runs parallel to float_mem_templates, so the two must be edited together. The numbers are
// operand codes from the header written as literals: 3 is w_mode, 4 d_mode, 5 q_mode, 6 x_mode,
// and 0 names no size, as for fldenv or a bad entry. Renumbering that enum would change the
// meaning here without a compile error. Example: d9 with reg 7 is index 15, "fNstcw", with code 3,
// a 16-bit word.
const unsigned char float_mem_codes[64] = {
  /* d8 */ 4, 4, 4, 4, 4, 4, 4, 4,
  /* d9 */ 4, 0, 4, 4, 0, 3, 0, 3,
  /* da */ 4, 4, 4, 4, 4, 4, 4, 4,
  /* db */ 4, 4, 4, 4, 0, 6, 0, 6,
  /* dc */ 5, 5, 5, 5, 5, 5, 5, 5,
  /* dd */ 5, 5, 5, 5, 0, 0, 0, 3,
  /* de */ 3, 3, 3, 3, 3, 3, 3, 3,
  /* df */ 3, 3, 3, 3, 6, 5, 6, 5,
};

// Unlike GRP, this keeps the group number in op[0].code, where the other maps store the kind of
// indirection. FGRP(2) and GRP(n) both have 2 there and mean different things, so a row of this
// table must be interpreted only as an x87 register form.
#define FGRP(n) {"", {{opnd::none, n}}, true}
// The x87 instructions whose ModRM has both mod bits set, indexed by opcode - d8 and then by the
// reg bits. In most rows the low three bits name the stack register printed by STi; in an FGRP row
// they choose the instruction. For d9 e8, reg is 5, which gives FGRP(2), and the low bits are 0,
// so the result is float_groups[2][0], "fld1".
const insn_template float_reg_forms[8][8] = {
  /* d8 */ {{"fadd", {ST, STi}}, {"fmul", {ST, STi}}, {"fcom", {STi}}, {"fcomp", {STi}},
            {"fsub", {ST, STi}}, {"fsubr", {ST, STi}}, {"fdiv", {ST, STi}}, {"fdivr", {ST, STi}}},
  /* d9 */ {{"fld", {STi}}, {"fxch", {STi}}, FGRP(0), BAD, FGRP(1), FGRP(2), FGRP(3), FGRP(4)},
  /* da */ {{"fcmovb", {ST, STi}}, {"fcmove", {ST, STi}}, {"fcmovbe", {ST, STi}},
            {"fcmovu", {ST, STi}}, BAD, FGRP(5), BAD, BAD},
  /* db */ {{"fcmovnb", {ST, STi}}, {"fcmovne", {ST, STi}}, {"fcmovnbe", {ST, STi}},
            {"fcmovnu", {ST, STi}}, FGRP(6), {"fucomi", {ST, STi}}, {"fcomi", {ST, STi}}, BAD},
  /* dc */ {{"fadd", {STi, ST}}, {"fmul", {STi, ST}}, BAD, BAD,
            {"fsub", {STi, ST}}, {"fsubr", {STi, ST}}, {"fdiv", {STi, ST}}, {"fdivr", {STi, ST}}},
  /* dd */ {{"ffree", {STi}}, BAD, {"fst", {STi}}, {"fstp", {STi}},
            {"fucom", {STi}}, {"fucomp", {STi}}, BAD, BAD},
  /* de */ {{"faddp", {STi, ST}}, {"fmulp", {STi, ST}}, BAD, FGRP(7),
            {"fsubp", {STi, ST}}, {"fsubrp", {STi, ST}}, {"fdivp", {STi, ST}},
            {"fdivrp", {STi, ST}}},
  /* df */ {{"ffreep", {STi}}, BAD, BAD, BAD, FGRP(8), {"fucomip", {ST, STi}},
            {"fcomip", {ST, STi}}, BAD},
};
#undef FGRP

// Indexed by the number from FGRP(n), then by the low three bits of ModRM. The entries have no
// operand column because these instructions print none. They are still templates rather than
// finished text, as the capital in fNinit shows. The width of 18 is set by "fNsetpm(287 only)", 17
// characters and the terminator.
const char float_groups[9][8][18] = {
  {"fnop", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
  {"fchs", "fabs", "(bad)", "(bad)", "ftst", "fxam", "(bad)", "(bad)"},
  {"fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", "(bad)"},
  {"f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp"},
  {"fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"},
  {"(bad)", "fucompp", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
  {"feni(287 only)", "fdisi(287 only)", "fNclex", "fNinit", "fNsetpm(287 only)", "(bad)",
   "(bad)", "(bad)"},
  {"(bad)", "fcompp", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
  {"fNstsw", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
};
// clang-format on

namespace {
// The 3DNow! instructions by their last byte.
struct three_dnow_row {
  // Comes at the very end of the instruction, after ModRM and any displacement, in the place of an
  // immediate. The mnemonic is therefore unknown until the operands have been decoded.
  unsigned char byte;
  char name[9];
};
// The rows are sorted by byte for the reader; the lookup scans them in sequence and does not
// depend on it. If a byte were listed twice, the first row would win. Names may have up to eight
// characters, as in "pfrcpit1", since the ninth place holds the terminator.
constexpr three_dnow_row three_dnow[] = {
    {0x0c, "pi2fw"},    {0x0d, "pi2fd"},    {0x1c, "pf2iw"},    {0x1d, "pf2id"},
    {0x8a, "pfnacc"},   {0x8e, "pfpnacc"},  {0x90, "pfcmpge"},  {0x94, "pfmin"},
    {0x96, "pfrcp"},    {0x97, "pfrsqrt"},  {0x9a, "pfsub"},    {0x9e, "pfadd"},
    {0xa0, "pfcmpgt"},  {0xa4, "pfmax"},    {0xa6, "pfrcpit1"}, {0xa7, "pfrsqit1"},
    {0xaa, "pfsubr"},   {0xae, "pfacc"},    {0xb0, "pfcmpeq"},  {0xb4, "pfmul"},
    {0xb6, "pfrcpit2"}, {0xb7, "pfmulhrw"}, {0xbb, "pswapd"},   {0xbf, "pavgusb"},
};

// A lookup table with one flag per possible byte, filled by its constructor during compilation.
// The source can thus list just the bytes that matter, while a query costs a single array read.
struct sse_flag_table {
  // The initializer clears all 256 entries, so a byte not named in the constructor reads as 0.
  // Before C++20 a constexpr constructor also requires every member to be initialized.
  unsigned char flags[256] = {};
  constexpr sse_flag_table()
  {
    // Second opcode bytes, those after 0f. Each one listed sits on a PGRP row of two_byte_map.
    // Order does not matter, and a repeated byte would merely set its flag again.
    const unsigned char rows[] = {0x10, 0x11, 0x12, 0x16, 0x2a, 0x2c, 0x2d, 0x51, 0x52, 0x53, 0x58,
                                  0x59, 0x5a, 0x5b, 0x5c, 0x5d, 0x5e, 0x5f, 0x6d, 0x6f, 0x70, 0x7c,
                                  0x7d, 0x7e, 0x7f, 0xc2, 0xd0, 0xd6, 0xe6, 0xf0, 0xf7};
    // An unsigned char cannot exceed 255, so the index stays within the 256 flags.
    for (unsigned char r : rows)
      flags[r] = 1;
  }
};
// Being constexpr, the table is computed by the compiler and needs no initialization at startup,
// so there is no order of static construction to worry about.
constexpr sse_flag_table sse_flags;
} // namespace

// Scans the 24 rows and returns a pointer into the static table, which stays valid for the life of
// the program and must not be freed. For example, 9e gives "pfadd".
const char *three_dnow_name(unsigned char byte)
{
  // The reference is essential: name is an array inside the row, so iterating by value would
  // return a pointer into a copy that dies with the loop.
  for (const three_dnow_row &row : three_dnow)
    if (row.byte == byte)
      return row.name;
  // Any byte outside the table ends here, 00 for instance, so callers have to test the result
  // before using it as a string.
  return nullptr;
}

// Expects the byte after 0f, not a one-byte opcode: 10 here belongs to movups and its variants,
// not to adc. Every value is a valid index. 58 returns true, since f3 turns addps into addss; 28
// returns false, because movapX has a single row and leaves the variation to its template letter.
bool two_byte_uses_sse_prefix(unsigned char byte)
{
  return sse_flags.flags[byte] != 0;
}

// Indexed by the compare instruction's trailing byte, for which only 0 to 7 are valid here, so a
// larger value must be caught before the lookup. The entry goes into the middle of the mnemonic:
// 0f c2 with a last byte of 2 selects "le" and reads cmpleps. "unord" and its terminator fill the
// six characters exactly.
const char sse_cmp_predicates[8][6] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};

} // namespace decoder
