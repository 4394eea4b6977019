// Internals of the i386 decoder shared by its modules: the decoding state,
// the operand printers named by the opcode tables, and the tables.
#pragma once

#include "decoder/dis-asm.h"

#include <string>

namespace decoder {

// Prefix set bits.
enum : int {
  PREFIX_REPZ = 0x1,
  PREFIX_REPNZ = 0x2,
  PREFIX_LOCK = 0x4,
  PREFIX_CS = 0x8,
  PREFIX_SS = 0x10,
  PREFIX_DS = 0x20,
  PREFIX_ES = 0x40,
  PREFIX_FS = 0x80,
  PREFIX_GS = 0x100,
  PREFIX_DATA = 0x200,
  PREFIX_ADDR = 0x400,
  PREFIX_FWAIT = 0x800,
};

// Size flags.
enum : int { DFLAG = 0x1, AFLAG = 0x2, SUFFIX_ALWAYS = 0x4 };

// REX bits.
enum : int { REX_EXTZ = 0x1, REX_EXTY = 0x2, REX_EXTX = 0x4, REX_MODE64 = 0x8 };

// Operand codes.
enum : int {
  b_mode = 1,
  v_mode = 2,
  w_mode = 3,
  d_mode = 4,
  q_mode = 5,
  x_mode = 6,
  m_mode = 7,
  cond_jump_mode = 8,
  loop_jcxz_mode = 9,
  dq_mode = 10,
  es_reg = 100,
  cs_reg,
  ss_reg,
  ds_reg,
  fs_reg,
  gs_reg,
  eAX_reg = 108,
  eCX_reg,
  eDX_reg,
  eBX_reg,
  eSP_reg,
  eBP_reg,
  eSI_reg,
  eDI_reg,
  al_reg = 116,
  cl_reg,
  dl_reg,
  bl_reg,
  ah_reg,
  ch_reg,
  dh_reg,
  bh_reg,
  ax_reg = 124,
  rAX_reg = 132,
  indir_dx_reg = 150,
};

// Indirection kinds of an entry whose template is null.
enum : int { USE_FLOAT = 1, USE_GROUPS = 2, USE_PREFIX_USER_TABLE = 3, X86_64_SPECIAL = 4 };

// The operand printers a row can name.  The rows hold these small numbers
// instead of the printers' addresses, so the opcode tables carry no pointers:
// they stay read-only data that the loader never relocates and that is paged
// in only when something is disassembled.
enum class opnd : unsigned char {
  none,
  rm,
  indirect,
  reg_field,
  fixed_reg,
  implicit_reg,
  imm,
  imm64,
  simm,
  rel_target,
  sreg,
  far_ptr,
  moffs64,
  string_dst,
  string_src,
  ctrl_reg,
  debug_reg,
  test_reg,
  rm_reg_only,
  mmx_reg,
  xmm_reg,
  mmx_rm,
  xmm_rm,
  mmx_rm_reg_only,
  xmm_rm_reg_only,
  mem_only,
  st,
  st_i,
  padlock,
  fence,
  three_dnow_suffix,
  sse_cmp_suffix,
  fix_nop,
  fix_sse_move,
  fix_monitor_mwait,
  fix_invlpg,
};

struct operand_spec {
  opnd fn;
  unsigned char code;
};

// Room for the longest mnemonic template of the rows and its terminator.
constexpr int template_size = 16;

struct insn_template {
  // The mnemonic template; empty where the operand printer writes the whole
  // mnemonic (3DNow!, SSE compares).
  char name[template_size];
  operand_spec op[3];
  // The row leads elsewhere: op[0].code says where (USE_FLOAT, USE_GROUPS,
  // ...; the x87 register forms keep the group number there), op[1].code
  // picks the row of that table.
  bool indirect = false;
};

// The opcode tables.
extern const insn_template one_byte_map[256];
extern const insn_template two_byte_map[256];
extern const insn_template modrm_groups[25][8];
extern const insn_template sse_prefix_groups[33][4];
extern const insn_template mode64_pairs[1][2];
extern const char float_mem_templates[64][template_size];
extern const unsigned char float_mem_codes[64];
extern const insn_template float_reg_forms[8][8];
extern const char float_groups[9][8][18];
extern const char sse_cmp_predicates[8][6];

// The 3DNow! mnemonic selected by an instruction's last byte, or null.
const char *three_dnow_name(unsigned char byte);
// True for the second opcode bytes whose repz/repnz/operand-size prefixes
// select the instruction instead of acting as prefixes.
bool two_byte_uses_sse_prefix(unsigned char byte);

// True when the entry (or, for an indirection, any row it leads to) names an
// operand printer that reads the ModRM byte.
bool template_needs_modrm(const insn_template &entry);

} // namespace decoder
