// The i386 instruction decoder: byte fetching, prefix scanning, table
// lookup, the mnemonic template language, x87 decoding, the operand printers
// of both syntaxes, and the building of the final line.  All input comes
// through the caller's disassemble_info record; the scratch state below is
// rebuilt at the start of every call, so the decoder is not re-entrant.
#include "decoder/i386-dis.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

namespace decoder {

namespace {

// Turns the bytes at an address into one line of assembly and returns how many bytes it covers.
// Prefixes are scanned first; the opcode then selects a table row, whose template yields the
// mnemonic and whose operand printers fill up to three text slots. Printers consume instruction
// bytes as they run, so they must run in slot order, and the final position is the instruction
// length. Consumers of prefixes mark them as used, and a leftover prefix is shown by itself. Only
// at the end is the line written, with the slots reversed for AT&T syntax. An unreadable byte
// unwinds to a fallback that shows just the first byte.
const char internal_error[] = "<internal disassembler error>";

// The texts are translated in the decoder's own message domain; gettext returns the argument
// itself when there is no translation.
const char *dis_text(const char *msgid)
{
  return dgettext("kiv-decoder", msgid);
}

// The longest byte sequence one instruction may look at.  A request beyond
// it (a run of more than 20 prefixes, say) fails like an unreadable byte.
constexpr int max_insn_bytes = 20;

// Thrown when a byte of the instruction cannot be read.
struct fetch_failed {};

// The bytes of the current instruction; window[0] is the byte at insn_start. The original size
// flags are kept because the prefixes toggle the working copy, while prefix names depend on the
// mode before toggling.
struct decoder_private {
  uint8_t window[max_insn_bytes];
  int fetched; // bytes of WINDOW filled so far
  dis_vma insn_start;
  int orig_sizeflag;
};

enum syntax_kind { syntax_from_machine, syntax_att, syntax_intel };

// A numeric address belonging to an operand slot. A plain one is printed by the caller's address
// printer instead of the slot's text; a riprel one holds a displacement and adds a trailing
// comment to the line.
struct operand_address {
  bool used = false;
  uint64_t value = 0;
  bool riprel = false;
};

// Decoder scratch state, reset by every call.
struct decoder_state {
  disassemble_info *info;
  decoder_private *priv;
  int prefixes, used_prefixes;
  int rex, rex_used;
  int pos;       // next byte of the window to consume
  int start_pos; // first byte after the prefixes
  int mod, reg, rm;
  bool need_modrm;
  std::string obuf;
  std::string op_out[3];
  operand_address op_addr[3];
  int cur_op; // operand being printed (0-2)
  bool table_order;
  bool mode_64bit;
  bool intel;
  // The operand-size prefix chose the row of an SSE-prefix group, so it no
  // longer turns MMX operands into XMM ones (cvtpi2pd takes an MMX source).
  bool data_prefix_chose_row;
};

// Shared by every function below, so an operand printer can reach the mnemonic, the other slots
// and the prefix bookkeeping.
decoder_state st;

// Text of the operand being printed.
std::string &cur()
{
  return st.op_out[st.cur_op];
}

// Makes the first COUNT bytes of the window valid. It reads just the missing bytes, so an
// instruction that ends at the edge of readable memory still decodes.
void fetch_to(int count)
{
  decoder_private *priv = st.priv;
  if (count <= priv->fetched)
    return;
  if (count > max_insn_bytes)
    throw fetch_failed();
  int status =
      st.info->read_memory_fn(priv->insn_start + priv->fetched, priv->window + priv->fetched,
                              count - priv->fetched, st.info);
  if (status != 0) {
    // The caller hears of the error only if the very first byte is unreadable. Later failures are
    // handled by showing the bytes that were read.
    if (priv->fetched == 0)
      st.info->memory_error_fn(status, priv->insn_start, st.info);
    throw fetch_failed();
  }
  // Advanced after a successful read only, so a failed one leaves the count truthful.
  priv->fetched = count;
}

// Looks at the next byte without consuming it; the ModRM byte is examined this way before an
// operand printer steps past it.
uint8_t peek_byte()
{
  fetch_to(st.pos + 1);
  return st.priv->window[st.pos];
}

uint8_t next_byte()
{
  uint8_t b = peek_byte();
  st.pos++;
  return b;
}

// Multi-byte values are little-endian, low byte first: 34 12 gives 0x1234.
uint32_t fetch_u16()
{
  uint32_t lo = next_byte();
  return lo | (uint32_t(next_byte()) << 8);
}

uint32_t fetch_u32()
{
  uint32_t v = 0;
  for (int i = 0; i < 4; i++)
    v |= uint32_t(next_byte()) << (8 * i);
  return v;
}

int64_t fetch_s32()
{
  return int32_t(fetch_u32());
}

uint64_t fetch_u64()
{
  uint64_t lo = fetch_u32();
  return lo | (uint64_t(fetch_u32()) << 32);
}

// Marks a prefix as accounted for if it is present. One that stays unmarked is later printed as a
// line of its own, so code whose output depends on a prefix must call this.
void use_prefix(int bit)
{
  st.used_prefixes |= st.prefixes & bit;
}

// Records which REX bits had an effect. The final check looks at the low four bits and names the
// prefix when one of them was left over.
void use_rex(int bit)
{
  if (st.rex & bit)
    st.rex_used |= bit | 0x40;
}

// AT&T register names; Intel syntax drops the leading "%".
const char *const names64[] = {"%rax", "%rcx", "%rdx", "%rbx", "%rsp", "%rbp", "%rsi", "%rdi",
                               "%r8",  "%r9",  "%r10", "%r11", "%r12", "%r13", "%r14", "%r15"};
const char *const names32[] = {"%eax",  "%ecx",  "%edx",  "%ebx", "%esp",  "%ebp",
                               "%esi",  "%edi",  "%r8d",  "%r9d", "%r10d", "%r11d",
                               "%r12d", "%r13d", "%r14d", "%r15d"};
const char *const names16[] = {"%ax",   "%cx",   "%dx",   "%bx",  "%sp",   "%bp",
                               "%si",   "%di",   "%r8w",  "%r9w", "%r10w", "%r11w",
                               "%r12w", "%r13w", "%r14w", "%r15w"};
// Byte registers for an instruction without REX, where codes 4 to 7 are the high halves.
const char *const names8[] = {"%al", "%cl", "%dl", "%bl", "%ah", "%ch", "%dh", "%bh"};
// With a REX prefix codes 4 to 7 mean %spl to %dil instead, so %ah to %bh cannot be named.
const char *const names8rex[] = {"%al",   "%cl",   "%dl",   "%bl",  "%spl",  "%bpl",
                                 "%sil",  "%dil",  "%r8b",  "%r9b", "%r10b", "%r11b",
                                 "%r12b", "%r13b", "%r14b", "%r15b"};
// Three bits can encode eight values but there are six segment registers; the last two entries
// keep an invalid code inside the table.
const char *const names_seg[] = {"%es", "%cs", "%ss", "%ds", "%fs", "%gs", "%?", "%?"};
// Base and index pairs of 16-bit addressing, by rm. Entry 6 applies when mod is not 0; with mod 0
// that code means a bare 16-bit address.
const char *const index16_att[] = {"%bx,%si", "%bx,%di", "%bp,%si", "%bp,%di",
                                   "%si",     "%di",     "%bp",     "%bx"};
const char *const index16_intel[] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};

// Appends TEXT, dropping its leading "%" (or "$") in Intel syntax.
void oappend_maybe_intel(std::string &out, const char *text)
{
  // One character is skipped without being examined, so TEXT must begin with its marker.
  out += text + (st.intel ? 1 : 0);
}

void oappend_reg(const char *name)
{
  oappend_maybe_intel(cur(), name);
}

std::string format_text(const char *fmt, long long v)
{
  char buf[64];
  snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Hexadecimal ("0x...", lower case, no leading zeros) or signed decimal.
std::string format_operand_value(bool hex, uint64_t value)
{
  char buf[32];
  // Outside 64-bit mode values are cut to 32 bits. A displacement of -8 is then 0xfffffff8 in
  // hexadecimal and -8 in decimal; in 64-bit mode the hexadecimal form has sixteen digits.
  if (!st.mode_64bit)
    value &= 0xffffffffu;
  if (hex)
    snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)value);
  else if (st.mode_64bit)
    snprintf(buf, sizeof buf, "%lld", (long long)value);
  else
    snprintf(buf, sizeof buf, "%d", int32_t(uint32_t(value)));
  return buf;
}

void record_operand_address(uint64_t value, bool riprel)
{
  st.op_addr[st.cur_op] = {true, value, riprel};
}

// Writes the segment overrides in front of a memory operand and marks them used. Register operands
// do not come here, so an override before one is left over and shown separately.
void append_seg()
{
  static const struct {
    int bit;
    const char *text;
  } segs[] = {{PREFIX_CS, "%cs:"}, {PREFIX_DS, "%ds:"}, {PREFIX_SS, "%ss:"},
              {PREFIX_ES, "%es:"}, {PREFIX_FS, "%fs:"}, {PREFIX_GS, "%gs:"}};
  for (const auto &s : segs)
    if (st.prefixes & s.bit) {
      st.used_prefixes |= s.bit;
      oappend_maybe_intel(cur(), s.text);
    }
}

const int any_segment = PREFIX_CS | PREFIX_DS | PREFIX_SS | PREFIX_ES | PREFIX_FS | PREFIX_GS;

// Moves the position back to just after the first opcode byte, so the length covers the prefixes
// and that byte. Decoding then resumes at the following byte even if more had been consumed.
void bad_operand()
{
  st.pos = st.start_pos + 1;
  cur() += "(bad)";
}

// Guards against a row whose ModRM flag was not derived: mod, reg and rm would be zeros, not
// decoded fields.
void need_modrm_or_die()
{
  if (!st.need_modrm)
    abort();
}

// Register by operand size: 64-bit with REX.W, else by the operand flag.
const char *reg_by_size(int regno, int sizeflag)
{
  use_rex(REX_MODE64);
  if (st.rex & REX_MODE64)
    return names64[regno];
  // Reached without REX.W only: with it the operand-size prefix has no say in the register and is
  // not marked used here.
  use_prefix(PREFIX_DATA);
  return (sizeflag & DFLAG) ? names32[regno] : names16[regno];
}

// Intel syntax states the operand size in front of the brackets, where AT&T uses a mnemonic
// suffix. Codes without a size, such as 0, add nothing.
void print_intel_size(int code, int sizeflag)
{
  switch (code) {
  case b_mode: cur() += "BYTE PTR "; break;
  case v_mode:
    use_rex(REX_MODE64);
    if (st.rex & REX_MODE64)
      cur() += "QWORD PTR ";
    else if (sizeflag & DFLAG)
      cur() += "DWORD PTR ";
    else
      cur() += "WORD PTR ";
    use_prefix(PREFIX_DATA);
    break;
  case w_mode: cur() += "WORD PTR "; break;
  case d_mode: cur() += "DWORD PTR "; break;
  case q_mode: cur() += "QWORD PTR "; break;
  case x_mode: cur() += "XWORD PTR "; break;
  default: break;
  }
}

void print_rm_register(int code, int sizeflag)
{
  int regno = st.rm;
  use_rex(REX_EXTZ);
  if (st.rex & REX_EXTZ)
    regno += 8;
  switch (code) {
  case b_mode:
    use_rex(0);
    oappend_reg(st.rex ? names8rex[regno] : names8[regno & 7]);
    break;
  case w_mode: oappend_reg(names16[regno]); break;
  case d_mode: oappend_reg(names32[regno]); break;
  case q_mode: oappend_reg(names64[regno]); break;
  // Pointer-sized: the width follows the mode, not the operand-size prefix.
  case m_mode: oappend_reg(st.mode_64bit ? names64[regno] : names32[regno]); break;
  case v_mode: oappend_reg(reg_by_size(regno, sizeflag)); break;
  // Either 32 or 64 bits, chosen by REX.W alone.
  case dq_mode:
    use_rex(REX_MODE64);
    oappend_reg((st.rex & REX_MODE64) ? names64[regno] : names32[regno]);
    break;
  case 0: break;
  default: cur() += dis_text(internal_error); break;
  }
}

// Prints a 16-bit memory operand. ModRM 0x46 (mod 1, rm 6) followed by 0xfc gives "-4(%bp)", or
// "WORD PTR [bp-4]" for a word operand in Intel syntax.
void print_memory_16(int code, int sizeflag)
{
  int64_t disp = 0;
  // Mod 0 with rm 6 has no register at all, just a 16-bit address; mod 2 adds a 16-bit
  // displacement and mod 1 a sign-extended byte.
  if ((st.mod == 0 && st.rm == 6) || st.mod == 2)
    disp = int16_t(fetch_u16());
  else if (st.mod == 1)
    disp = int8_t(next_byte());
  bool has_disp = st.mod != 0 || st.rm == 6;
  bool absolute = st.mod == 0 && st.rm == 6;
  if (!st.intel) {
    if (has_disp)
      cur() += format_operand_value(false, uint64_t(disp));
    if (!absolute)
      cur() += std::string("(") + index16_att[st.rm] + ")";
    return;
  }
  if (absolute) {
    if (!(st.prefixes & any_segment))
      cur() += "ds:";
    // The address was sign-extended when read, so it is cut back to 16 bits: 0x8000 prints as
    // 0x8000 and not 0xffff8000.
    cur() += format_operand_value(true, uint64_t(disp) & 0xffff);
    return;
  }
  print_intel_size(code, sizeflag);
  cur() += std::string("[") + index16_intel[st.rm];
  // A negative number brings its own minus sign, so a plus is written for positive ones only.
  if (has_disp && disp != 0)
    cur() += (disp > 0 ? "+" : "") + format_operand_value(false, uint64_t(disp));
  cur() += "]";
}

// Prints a 32- or 64-bit memory operand. ModRM 0x44, SIB 0x88 and displacement 8 give mod 1, base
// 0, index 1, scale 2: "0x8(%eax,%ecx,4)", or "[eax+ecx*4+8]" after the size in Intel syntax.
void print_memory_32(int code, int sizeflag)
{
  bool havesib = false;
  int base = st.rm, index = 0, scale = 0;
  // Code 4 announces a SIB byte. The test comes before REX extends the base, so %r12, whose low
  // bits are also 4, needs a SIB byte as well.
  if (base == 4) {
    havesib = true;
    uint8_t sib = next_byte();
    index = (sib >> 3) & 7;
    scale = (sib >> 6) & 3;
    base = sib & 7;
    use_rex(REX_EXTX);
    if (st.rex & REX_EXTX)
      index += 8;
  }
  // Kept before the REX extension, because "no base, 32-bit displacement" is decided by the low
  // three bits: with mod 0, code 5 means this for %r13 too.
  int base_low = base;
  use_rex(REX_EXTZ);
  if (st.rex & REX_EXTZ)
    base += 8;

  int64_t disp = 0;
  bool havebase = true;
  bool riprel = false;
  switch (st.mod) {
  case 0:
    if (base_low == 5) {
      havebase = false;
      // Without a SIB byte, 64-bit mode addresses relative to the next
      // instruction.
      riprel = st.mode_64bit && !havesib && (sizeflag & AFLAG);
      disp = fetch_s32();
    }
    break;
  case 1: disp = int8_t(next_byte()); break;
  case 2: disp = fetch_s32(); break;
  }
  bool has_disp = st.mod != 0 || base_low == 5;

  // AT&T puts the displacement before the parentheses, so it is written here; Intel puts it inside
  // the brackets further down.
  if (!st.intel && has_disp) {
    if (riprel) {
      cur() += format_operand_value(false, uint64_t(disp));
      cur() += "(%rip)";
      record_operand_address(uint64_t(disp), true);
    } else {
      cur() += format_operand_value(true, uint64_t(disp));
    }
  }

  // Brackets are needed when there is a register or a scale to put in them. A bare address gets
  // none.
  bool bracket = havebase || (havesib && (index != 4 || scale != 0)) || (st.intel && riprel);
  // The address-size prefix clears AFLAG in 64-bit mode, which selects the 32-bit register names.
  const char *const *addr_names = (st.mode_64bit && (sizeflag & AFLAG)) ? names64 : names32;
  if (bracket) {
    if (st.intel)
      print_intel_size(code, sizeflag);
    cur() += st.intel ? "[" : "(";
    if (st.intel && riprel) {
      cur() += "rip + " + format_operand_value(false, uint64_t(disp));
      record_operand_address(uint64_t(disp), true);
    }
    if (havebase)
      oappend_reg(addr_names[base]);
    // Index 4 means no index. A REX extension turns it into 12, which is a real one, %r12.
    if (havesib && index != 4) {
      if (st.intel) {
        if (havebase)
          cur() += "+";
      } else {
        cur() += ",";
      }
      oappend_reg(addr_names[index]);
    }
    // AT&T writes a scale of 1 whenever there is an index, as in "(%eax,%ecx,1)"; Intel leaves it
    // out.
    if (scale != 0 || (!st.intel && havesib && index != 4)) {
      cur() += st.intel ? "*" : ",";
      cur() += std::to_string(1 << scale);
    }
    if (st.intel && has_disp && disp != 0 && !riprel)
      cur() += (disp > 0 ? "+" : "") + format_operand_value(false, uint64_t(disp));
    cur() += st.intel ? "]" : ")";
  } else if (st.intel && has_disp) {
    // A bare number would read as an immediate in Intel syntax, so a segment is written even when
    // no override is present.
    if (!(st.prefixes & any_segment))
      cur() += "ds:";
    cur() += format_operand_value(true, uint64_t(disp));
  }
}

// ---------------------------------------------------------------------------
// Operand printers.

void opnd_rm(int code, int sizeflag)
{
  need_modrm_or_die();
  st.pos++; // the ModRM byte
  if (st.mod == 3) {
    print_rm_register(code, sizeflag);
    return;
  }
  append_seg();
  // 64-bit mode has no 16-bit addressing; there a cleared AFLAG means 32-bit registers.
  if ((sizeflag & AFLAG) || st.mode_64bit)
    print_memory_32(code, sizeflag);
  else
    print_memory_16(code, sizeflag);
}

void opnd_indirect(int code, int sizeflag)
{
  // The star tells an indirect jump or call through an operand from a direct one to an address.
  if (!st.intel)
    cur() += "*";
  opnd_rm(code, sizeflag);
}

// Takes the register from the reg field of the ModRM byte but does not consume the byte; the r/m
// operand of the same row does that.
void opnd_reg_field(int code, int sizeflag)
{
  int regno = st.reg;
  use_rex(REX_EXTY);
  if (st.rex & REX_EXTY)
    regno += 8;
  switch (code) {
  case b_mode:
    use_rex(0);
    oappend_reg(st.rex ? names8rex[regno] : names8[regno & 7]);
    break;
  case v_mode: oappend_reg(reg_by_size(regno, sizeflag)); break;
  case w_mode: oappend_reg(names16[regno]); break;
  case d_mode: oappend_reg(names32[regno]); break;
  case q_mode: oappend_reg(names64[regno]); break;
  default: cur() += dis_text(internal_error); break;
  }
}

// Prints a register that the table row names by code. The code ranges select the name table and
// the offset within a range is the register number. EXTEND lets REX.B reach the upper eight, for
// opcodes that carry the register in their low bits.
void print_fixed_reg(int code, int sizeflag, bool extend)
{
  int add = 0;
  if (extend) {
    use_rex(REX_EXTZ);
    if (st.rex & REX_EXTZ)
      add = 8;
  }
  if (code >= es_reg && code <= gs_reg) {
    oappend_reg(names_seg[code - es_reg]);
  } else if (code >= eAX_reg && code <= eDI_reg) {
    oappend_reg(reg_by_size(code - eAX_reg + add, sizeflag));
  } else if (code >= al_reg && code <= bh_reg) {
    use_rex(0);
    if (st.rex)
      oappend_reg(names8rex[code - al_reg + add]);
    else
      oappend_reg(names8[code - al_reg]);
  } else if (code >= ax_reg && code < ax_reg + 8) {
    oappend_reg(names16[code - ax_reg + add]);
  } else if (extend && code >= rAX_reg && code < rAX_reg + 8) {
    if (st.mode_64bit)
      oappend_reg(names64[code - rAX_reg + add]);
    else
      oappend_reg(reg_by_size(code - rAX_reg + add, sizeflag));
  } else if (code == indir_dx_reg) {
    cur() += st.intel ? "[dx]" : "(%dx)";
  } else {
    cur() += dis_text(internal_error);
  }
}

void opnd_fixed_reg(int code, int sizeflag)
{
  print_fixed_reg(code, sizeflag, true);
}

// For registers fixed by the instruction itself, which REX.B must not change.
void opnd_implicit_reg(int code, int sizeflag)
{
  print_fixed_reg(code, sizeflag, false);
}

void print_imm(uint64_t value)
{
  if (!st.intel)
    cur() += "$";
  cur() += format_operand_value(true, value);
}

// Reads an immediate as unsigned, in the width given by the code and the prefixes. Bytes are not
// sign-extended here; opnd_simm does that.
void opnd_imm(int code, int sizeflag)
{
  uint64_t v;
  switch (code) {
  case b_mode: v = next_byte(); break;
  case q_mode:
    if (st.mode_64bit) {
      v = uint64_t(fetch_s32());
      break;
    }
    [[fallthrough]];
  case v_mode:
    use_rex(REX_MODE64);
    if ((st.rex & REX_MODE64) || (sizeflag & DFLAG)) {
      v = fetch_u32();
      // REX.W does not lengthen the immediate: four bytes are read and sign-extended to 64 bits,
      // so ff ff ff ff prints as $0xffffffffffffffff.
      if (st.rex & REX_MODE64)
        v = uint64_t(int64_t(int32_t(uint32_t(v))));
    } else {
      v = fetch_u16();
    }
    use_prefix(PREFIX_DATA);
    break;
  case w_mode: v = fetch_u16(); break;
  default: cur() += dis_text(internal_error); return;
  }
  print_imm(v);
}

// The one printer that reads a full eight-byte immediate, with REX.W and v_mode. Other
// combinations fall back to opnd_imm.
void opnd_imm64(int code, int sizeflag)
{
  if (!st.mode_64bit) {
    opnd_imm(code, sizeflag);
    return;
  }
  use_rex(REX_MODE64);
  if (code == v_mode && (st.rex & REX_MODE64)) {
    print_imm(fetch_u64());
    return;
  }
  opnd_imm(code, sizeflag);
}

// Like opnd_imm but sign-extending: the byte 0xff prints as $0xffffffff outside 64-bit mode.
void opnd_simm(int code, int sizeflag)
{
  int64_t v;
  switch (code) {
  case b_mode: v = int8_t(next_byte()); break;
  case v_mode:
    use_rex(REX_MODE64);
    if ((st.rex & REX_MODE64) || (sizeflag & DFLAG))
      v = fetch_s32();
    else
      v = int16_t(fetch_u16());
    use_prefix(PREFIX_DATA);
    break;
  case w_mode: v = int16_t(fetch_u16()); break;
  default: cur() += dis_text(internal_error); return;
  }
  print_imm(uint64_t(v));
}

// Computes the target of a relative branch. The bytes eb fe at 0x1000 have displacement -2 and
// length 2, so the target is 0x1000.
void opnd_rel_target(int code, int sizeflag)
{
  int64_t disp;
  uint64_t mask = ~uint64_t(0);
  switch (code) {
  case b_mode: disp = int8_t(next_byte()); break;
  case v_mode:
    if (sizeflag & DFLAG) {
      disp = fetch_s32();
    } else {
      disp = int16_t(fetch_u16());
      // With a 16-bit operand size the target wraps within 64K.
      mask = 0xffff;
    }
    use_prefix(PREFIX_DATA);
    break;
  default: cur() += dis_text(internal_error); return;
  }
  // The displacement counts from the next instruction. The position equals the length here because
  // the displacement is the last thing in the instruction, so it has to be read before this line.
  uint64_t target = (uint64_t(st.priv->insn_start) + st.pos + disp) & mask;
  if (!st.mode_64bit)
    target &= 0xffffffffu;
  cur() += format_operand_value(true, target);
  record_operand_address(target, false);
}

void opnd_sreg(int, int)
{
  oappend_reg(names_seg[st.reg]);
}

void opnd_far_ptr(int, int sizeflag)
{
  uint32_t offset;
  if (sizeflag & DFLAG)
    offset = fetch_u32();
  else
    offset = fetch_u16();
  // The offset comes first in memory and the segment second, while the printed operand has the
  // segment first.
  uint32_t seg = fetch_u16();
  use_prefix(PREFIX_DATA);
  char buf[64];
  snprintf(buf, sizeof buf, st.intel ? "0x%x,0x%x" : "$0x%x,$0x%x", seg, offset);
  cur() += buf;
}

// An absolute address stored in the instruction without a ModRM byte. It is eight bytes long in
// 64-bit mode unless an address-size prefix shortens it to four.
void opnd_moffs64(int, int sizeflag)
{
  append_seg();
  uint64_t off;
  if (st.mode_64bit && !(st.prefixes & PREFIX_ADDR))
    off = fetch_u64();
  else if ((sizeflag & AFLAG) || st.mode_64bit)
    off = fetch_u32();
  else
    off = fetch_u16();
  if (st.intel && !(st.prefixes & any_segment))
    cur() += "ds:";
  cur() += format_operand_value(true, off);
}

// The register of a string instruction in brackets. Its width follows the address size, not the
// operand size.
void print_address_register(int code, int sizeflag)
{
  int regno = code - eAX_reg;
  const char *name;
  if (st.mode_64bit)
    name = (sizeflag & AFLAG) ? names64[regno] : names32[regno];
  else
    name = (sizeflag & AFLAG) ? names32[regno] : names16[regno];
  use_prefix(PREFIX_ADDR);
  cur() += st.intel ? "[" : "(";
  oappend_reg(name);
  cur() += st.intel ? "]" : ")";
}

// The Intel templates of the string instructions carry no size letter, so
// the operand-size prefix is taken by their operands; otherwise 66 a5 would
// show as a lone "data16".
void opnd_string_dst(int code, int sizeflag)
{
  if (st.intel)
    use_prefix(PREFIX_DATA);
  // The destination segment of a string instruction is fixed, so %es is written without consulting
  // the override prefixes.
  oappend_maybe_intel(cur(), "%es:");
  print_address_register(code, sizeflag);
}

void opnd_string_src(int code, int sizeflag)
{
  if (st.intel)
    use_prefix(PREFIX_DATA);
  // Adds the default %ds as if it had been given as a prefix, so that append_seg both prints it
  // and marks it used.
  if (!(st.prefixes & any_segment))
    st.prefixes |= PREFIX_DS;
  append_seg();
  print_address_register(code, sizeflag);
}

void opnd_ctrl_reg(int, int)
{
  int n = st.reg;
  use_rex(REX_EXTY);
  if (st.rex & REX_EXTY)
    n += 8;
  oappend_maybe_intel(cur(), format_text("%%cr%lld", n).c_str());
}

void opnd_debug_reg(int, int)
{
  int n = st.reg;
  use_rex(REX_EXTY);
  if (st.rex & REX_EXTY)
    n += 8;
  oappend_maybe_intel(cur(), format_text("%%db%lld", n).c_str());
}

void opnd_test_reg(int, int)
{
  oappend_maybe_intel(cur(), format_text("%%tr%lld", st.reg).c_str());
}

void opnd_rm_reg_only(int code, int sizeflag)
{
  if (st.mod == 3)
    opnd_rm(code, sizeflag);
  else
    bad_operand();
}

// The operand-size prefix turns an MMX operand into an XMM one, unless it already served to choose
// the row. REX extends just the XMM number, as there are eight MMX registers.
void opnd_mmx_reg(int, int)
{
  int n = st.reg;
  use_prefix(PREFIX_DATA);
  if ((st.prefixes & PREFIX_DATA) && !st.data_prefix_chose_row) {
    use_rex(REX_EXTY);
    if (st.rex & REX_EXTY)
      n += 8;
    oappend_maybe_intel(cur(), format_text("%%xmm%lld", n).c_str());
  } else {
    oappend_maybe_intel(cur(), format_text("%%mm%lld", n).c_str());
  }
}

void opnd_xmm_reg(int, int)
{
  int n = st.reg;
  use_rex(REX_EXTY);
  if (st.rex & REX_EXTY)
    n += 8;
  oappend_maybe_intel(cur(), format_text("%%xmm%lld", n).c_str());
}

// Memory operands look the same for MMX, XMM and general instructions, so they go to opnd_rm. The
// register case must step past the ModRM byte itself.
void opnd_mmx_rm(int code, int sizeflag)
{
  if (st.mod != 3) {
    opnd_rm(code, sizeflag);
    return;
  }
  need_modrm_or_die();
  st.pos++;
  int n = st.rm;
  use_prefix(PREFIX_DATA);
  if ((st.prefixes & PREFIX_DATA) && !st.data_prefix_chose_row) {
    use_rex(REX_EXTZ);
    if (st.rex & REX_EXTZ)
      n += 8;
    oappend_maybe_intel(cur(), format_text("%%xmm%lld", n).c_str());
  } else {
    oappend_maybe_intel(cur(), format_text("%%mm%lld", n).c_str());
  }
}

void opnd_xmm_rm(int code, int sizeflag)
{
  if (st.mod != 3) {
    opnd_rm(code, sizeflag);
    return;
  }
  need_modrm_or_die();
  st.pos++;
  int n = st.rm;
  use_rex(REX_EXTZ);
  if (st.rex & REX_EXTZ)
    n += 8;
  oappend_maybe_intel(cur(), format_text("%%xmm%lld", n).c_str());
}

void opnd_mmx_rm_reg_only(int code, int sizeflag)
{
  if (st.mod == 3)
    opnd_mmx_rm(code, sizeflag);
  else
    bad_operand();
}

void opnd_xmm_rm_reg_only(int code, int sizeflag)
{
  if (st.mod == 3)
    opnd_xmm_rm(code, sizeflag);
  else
    bad_operand();
}

// For instructions that have no register form: mod 3 is an invalid encoding here.
void opnd_mem_only(int code, int sizeflag)
{
  if (st.mod == 3)
    bad_operand();
  else
    opnd_rm(code, sizeflag);
}

void opnd_st(int, int)
{
  oappend_maybe_intel(cur(), "%st");
}

void opnd_st_i(int, int)
{
  oappend_maybe_intel(cur(), format_text("%%st(%lld)", st.rm).c_str());
}

// Accepts one ModRM shape, mod 3 with rm 0; others are shown as "(bad)".
void opnd_padlock(int code, int sizeflag)
{
  if (st.mod == 3 && st.rm == 0)
    opnd_rm(code, sizeflag);
  else
    bad_operand();
}

// One opcode group covers the fences and a cache flush. With reg 7 a memory operand is the flush,
// and the register form replaces the last seven characters of the mnemonic with "sfence". The
// register form is valid for reg 5 to 7 with rm 0.
void opnd_fence(int, int sizeflag)
{
  if (st.mod != 3) {
    if (st.reg == 7)
      opnd_rm(0, sizeflag);
    else
      bad_operand();
    return;
  }
  if (st.reg == 7 && st.obuf.size() >= 7)
    st.obuf.replace(st.obuf.size() - 7, 7, "sfence");
  if (st.reg < 5 || st.rm != 0)
    bad_operand();
  else
    opnd_rm(0, sizeflag);
}

// The operation is named by a byte behind the operands, so this must run after the printer that
// consumes the ModRM byte and its displacement. The name it finds becomes the mnemonic.
void opnd_3dnow_suffix(int, int)
{
  const char *name = three_dnow_name(next_byte());
  if (name) {
    st.obuf += name;
    return;
  }
  // Clears the operands already printed, so that "(bad)" does not stand beside them.
  st.op_out[0].clear();
  st.op_out[1].clear();
  bad_operand();
}

// The comparison is encoded in a trailing byte with eight valid values. It becomes part of the
// mnemonic, between "cmp" and the type suffix.
void opnd_sse_cmp_suffix(int, int)
{
  uint8_t pred = next_byte();
  if (pred >= 8) {
    st.op_out[0].clear();
    st.op_out[1].clear();
    bad_operand();
    return;
  }
  const char *suffix;
  // The prefixes are tested in the same order as in the row selection of the main decoder, so the
  // suffix agrees with the row when several are present.
  if (st.prefixes & PREFIX_REPZ) {
    st.used_prefixes |= PREFIX_REPZ;
    suffix = "ss";
  } else if (st.prefixes & PREFIX_DATA) {
    st.used_prefixes |= PREFIX_DATA;
    suffix = "pd";
  } else if (st.prefixes & PREFIX_REPNZ) {
    st.used_prefixes |= PREFIX_REPNZ;
    suffix = "sd";
  } else {
    suffix = "ps";
  }
  st.obuf += std::string("cmp") + sse_cmp_predicates[pred] + suffix;
}

// Replaces the whole mnemonic, with the "repz " already in front of it. The exact comparison means
// a further prefix leaves the text alone.
void fix_nop(int, int)
{
  if (st.prefixes == PREFIX_REPZ)
    st.obuf = "pause";
}

void fix_sse_move(int code, int)
{
  // The register form has a different name from the memory form, made by inserting a letter before
  // the last three: "movlps" with code 'h' becomes "movhlps".
  if (st.mod == 3 && st.obuf.size() >= 3)
    st.obuf.insert(st.obuf.size() - 3, 1, char(code));
}

void fix_monitor_mwait(int, int sizeflag)
{
  // ModRM 0xc8 is monitor and 0xc9 mwait, both inside the encoding space of sidt. The table's
  // mnemonic is cut off and the implicit registers are filled in by hand, in table order for both
  // syntaxes.
  if (st.mod == 3 && st.reg == 1 && st.rm <= 1) {
    size_t at = st.obuf.rfind("sidt");
    if (at != std::string::npos)
      st.obuf.erase(at);
    st.obuf += st.rm == 0 ? "monitor" : "mwait";
    st.op_out[0] = names32[0] + (st.intel ? 1 : 0);
    st.op_out[1] = names32[1] + (st.intel ? 1 : 0);
    if (st.rm == 0)
      st.op_out[2] = names32[2] + (st.intel ? 1 : 0);
    st.pos++;
    st.table_order = true;
    return;
  }
  opnd_rm(0, sizeflag);
}

// ModRM 0xf8 is swapgs, which has no operand, so its name replaces the last six characters of the
// mnemonic. Other values are an ordinary memory operand.
void fix_invlpg(int code, int sizeflag)
{
  if (peek_byte() == 0xf8) {
    if (st.obuf.size() >= 6)
      st.obuf.replace(st.obuf.size() - 6, 6, "swapgs");
    st.pos++;
    return;
  }
  opnd_rm(code, sizeflag);
}

// Runs the operand printer a row names.
void run_printer(const operand_spec &op, int sizeflag)
{
  int code = op.code;
  switch (op.fn) {
  case opnd::none: break;
  case opnd::rm: opnd_rm(code, sizeflag); break;
  case opnd::indirect: opnd_indirect(code, sizeflag); break;
  case opnd::reg_field: opnd_reg_field(code, sizeflag); break;
  case opnd::fixed_reg: opnd_fixed_reg(code, sizeflag); break;
  case opnd::implicit_reg: opnd_implicit_reg(code, sizeflag); break;
  case opnd::imm: opnd_imm(code, sizeflag); break;
  case opnd::imm64: opnd_imm64(code, sizeflag); break;
  case opnd::simm: opnd_simm(code, sizeflag); break;
  case opnd::rel_target: opnd_rel_target(code, sizeflag); break;
  case opnd::sreg: opnd_sreg(code, sizeflag); break;
  case opnd::far_ptr: opnd_far_ptr(code, sizeflag); break;
  case opnd::moffs64: opnd_moffs64(code, sizeflag); break;
  case opnd::string_dst: opnd_string_dst(code, sizeflag); break;
  case opnd::string_src: opnd_string_src(code, sizeflag); break;
  case opnd::ctrl_reg: opnd_ctrl_reg(code, sizeflag); break;
  case opnd::debug_reg: opnd_debug_reg(code, sizeflag); break;
  case opnd::test_reg: opnd_test_reg(code, sizeflag); break;
  case opnd::rm_reg_only: opnd_rm_reg_only(code, sizeflag); break;
  case opnd::mmx_reg: opnd_mmx_reg(code, sizeflag); break;
  case opnd::xmm_reg: opnd_xmm_reg(code, sizeflag); break;
  case opnd::mmx_rm: opnd_mmx_rm(code, sizeflag); break;
  case opnd::xmm_rm: opnd_xmm_rm(code, sizeflag); break;
  case opnd::mmx_rm_reg_only: opnd_mmx_rm_reg_only(code, sizeflag); break;
  case opnd::xmm_rm_reg_only: opnd_xmm_rm_reg_only(code, sizeflag); break;
  case opnd::mem_only: opnd_mem_only(code, sizeflag); break;
  case opnd::st: opnd_st(code, sizeflag); break;
  case opnd::st_i: opnd_st_i(code, sizeflag); break;
  case opnd::padlock: opnd_padlock(code, sizeflag); break;
  case opnd::fence: opnd_fence(code, sizeflag); break;
  case opnd::three_dnow_suffix: opnd_3dnow_suffix(code, sizeflag); break;
  case opnd::sse_cmp_suffix: opnd_sse_cmp_suffix(code, sizeflag); break;
  case opnd::fix_nop: fix_nop(code, sizeflag); break;
  case opnd::fix_sse_move: fix_sse_move(code, sizeflag); break;
  case opnd::fix_monitor_mwait: fix_monitor_mwait(code, sizeflag); break;
  case opnd::fix_invlpg: fix_invlpg(code, sizeflag); break;
  }
}

// Prints the operands of row ENTRY, each into its own slot.
void run_printers(const insn_template &entry, int sizeflag)
{
  // Slot order is also the order in which the instruction bytes are consumed, so an immediate has
  // to sit behind the operand that takes the ModRM byte.
  for (int k = 0; k < 3; k++)
    if (entry.op[k].fn != opnd::none) {
      st.cur_op = k;
      run_printer(entry.op[k], sizeflag);
    }
}

// ---------------------------------------------------------------------------
// The ModRM flags, derived from the rows: an entry has a ModRM byte when one
// of its operand printers reads it, or when it leads to x87 forms, a ModRM
// group, or a prefix group or 64-bit pair whose rows do.

bool printer_reads_modrm(opnd fn)
{
  switch (fn) {
  case opnd::rm:
  case opnd::indirect:
  case opnd::reg_field:
  case opnd::sreg:
  case opnd::ctrl_reg:
  case opnd::debug_reg:
  case opnd::test_reg:
  case opnd::rm_reg_only:
  case opnd::mmx_reg:
  case opnd::xmm_reg:
  case opnd::mmx_rm:
  case opnd::xmm_rm:
  case opnd::mmx_rm_reg_only:
  case opnd::xmm_rm_reg_only:
  case opnd::mem_only:
  case opnd::padlock:
  case opnd::fence:
  case opnd::fix_monitor_mwait:
  case opnd::fix_invlpg:
  case opnd::fix_sse_move: return true;
  default: return false;
  }
}
} // namespace

bool template_needs_modrm(const insn_template &entry)
{
  if (entry.indirect) {
    int group = entry.op[1].code;
    switch (entry.op[0].code) {
    case USE_FLOAT:
    case USE_GROUPS: return true;
    // One row that needs the byte is enough, because the flag is looked up by opcode before the
    // prefix row is chosen.
    case USE_PREFIX_USER_TABLE:
      for (const insn_template &row : sse_prefix_groups[group])
        if (template_needs_modrm(row))
          return true;
      return false;
    case X86_64_SPECIAL:
      return template_needs_modrm(mode64_pairs[group][0]) ||
             template_needs_modrm(mode64_pairs[group][1]);
    default: return false;
    }
  }
  for (const operand_spec &op : entry.op)
    if (printer_reads_modrm(op.fn))
      return true;
  return false;
}

namespace {

struct modrm_flag_tables {
  unsigned char one_byte[256];
  unsigned char two_byte[256];
  modrm_flag_tables()
  {
    for (int i = 0; i < 256; i++) {
      one_byte[i] = template_needs_modrm(one_byte_map[i]);
      two_byte[i] = template_needs_modrm(two_byte_map[i]);
    }
  }
};

// The tables are built at the first call and then reused, so they do not depend on the start-up
// order of the opcode tables.
const modrm_flag_tables &modrm_flags()
{
  static const modrm_flag_tables tables;
  return tables;
}

// ---------------------------------------------------------------------------
// Prefixes.

const char *prefix_mnemonic(int byte, int sizeflag)
{
  static const char *const rex_names[] = {
      "rex",   "rexZ",   "rexY",   "rexYZ",   "rexX",   "rexXZ",   "rexXY",   "rexXYZ",
      "rex64", "rex64Z", "rex64Y", "rex64YZ", "rex64X", "rex64XZ", "rex64XY", "rex64XYZ"};
  if (byte >= 0x40 && byte <= 0x4f)
    return rex_names[byte - 0x40];
  switch (byte) {
  case 0xf3: return "repz";
  case 0xf2: return "repnz";
  case 0xf0: return "lock";
  case 0x2e: return "cs";
  case 0x36: return "ss";
  case 0x3e: return "ds";
  case 0x26: return "es";
  case 0x64: return "fs";
  case 0x65: return "gs";
  // Names the effect, which is the opposite of the current default: 0x66 is "data16" in 32-bit
  // code and "data32" in 16-bit code. Callers naming the first byte therefore pass the flags from
  // before any toggling.
  case 0x66: return (sizeflag & DFLAG) ? "data16" : "data32";
  case 0x67:
    if (st.mode_64bit)
      return (sizeflag & AFLAG) ? "addr32" : "addr64";
    return (sizeflag & AFLAG) ? "addr16" : "addr32";
  case 0x9b: return "fwait";
  default: return nullptr;
  }
}

// Collects prefixes until the first other byte, which stays unread for the caller. A repeated
// prefix sets its bit again and changes nothing but the length.
void scan_prefixes()
{
  st.prefixes = 0;
  st.used_prefixes = 0;
  st.rex = 0;
  st.rex_used = 0;
  int newrex = 0;
  for (;;) {
    uint8_t b = peek_byte();
    int bit = 0;
    switch (b) {
    case 0xf3: bit = PREFIX_REPZ; break;
    case 0xf2: bit = PREFIX_REPNZ; break;
    case 0xf0: bit = PREFIX_LOCK; break;
    case 0x2e: bit = PREFIX_CS; break;
    case 0x36: bit = PREFIX_SS; break;
    case 0x3e: bit = PREFIX_DS; break;
    case 0x26: bit = PREFIX_ES; break;
    case 0x64: bit = PREFIX_FS; break;
    case 0x65: bit = PREFIX_GS; break;
    case 0x66: bit = PREFIX_DATA; break;
    case 0x67: bit = PREFIX_ADDR; break;
    case 0x9b:
      // An fwait behind other prefixes ends the scan. As the first one it is remembered and
      // scanning goes on, because it may belong to the x87 instruction that follows.
      if (st.prefixes) {
        st.prefixes |= PREFIX_FWAIT;
        st.pos++;
        return;
      }
      st.prefixes = PREFIX_FWAIT;
      break;
    default:
      // Outside 64-bit mode 0x40 to 0x4f are ordinary opcodes, so they end the scan.
      if (st.mode_64bit && b >= 0x40 && b <= 0x4f) {
        newrex = b;
        break;
      }
      return;
    }
    // A REX prefix followed by another prefix is dropped and named at once.
    if (st.rex) {
      st.obuf += prefix_mnemonic(st.rex, st.priv->orig_sizeflag);
      st.obuf += " ";
    }
    // A REX prefix counts only directly before the opcode. It is held for one round, and another
    // prefix in the next round replaces it with 0 or a new REX.
    st.rex = newrex;
    newrex = 0;
    st.prefixes |= bit;
    st.pos++;
  }
}

// ---------------------------------------------------------------------------
// The template language.

bool expand_template(const char *t, int sizeflag)
{
  // Selects among the alternatives in braces: 0 AT&T, 1 Intel, 2 AT&T in 64-bit mode, 3 Intel in
  // 64-bit mode. For "{x|y}" Intel syntax skips to the bar and emits y.
  int alt = (st.mode_64bit ? 2 : 0) + (st.intel ? 1 : 0);
  std::string &o = st.obuf;
  for (const char *p = t; *p; p++) {
    switch (*p) {
    case '{': {
      for (int k = 0; k < alt; k++) {
        while (*++p != '|')
          if (*p == '}') {
            // No such alternative: the instruction does not exist here.
            o = "(bad)";
            return false;
          } else if (*p == '\0') {
            abort();
          }
      }
      break;
    }
    // Met after the chosen alternative has been written, so the remaining ones are skipped up to
    // the closing brace.
    case '|':
      while (*++p != '}')
        if (*p == '\0')
          abort();
      break;
    case '}': break;
    // A suffix is needed when no register operand shows the size, hence for memory operands, or
    // when suffixes are requested for everything.
    case 'A':
      if (!st.intel && (st.mod != 3 || (sizeflag & SUFFIX_ALWAYS)))
        o += 'b';
      break;
    case 'B':
      if (!st.intel && (sizeflag & SUFFIX_ALWAYS))
        o += 'b';
      break;
    case 'E':
      if (st.mode_64bit)
        o += (sizeflag & AFLAG) ? 'r' : 'e';
      else if (sizeflag & AFLAG)
        o += 'e';
      use_prefix(PREFIX_ADDR);
      break;
    case 'F':
      // The address size decides the count register, so AT&T shows it as a suffix when a prefix
      // changed it.
      if (!st.intel && ((st.prefixes & PREFIX_ADDR) || (sizeflag & SUFFIX_ALWAYS))) {
        if (sizeflag & AFLAG)
          o += st.mode_64bit ? 'q' : 'l';
        else
          o += st.mode_64bit ? 'l' : 'w';
        use_prefix(PREFIX_ADDR);
      }
      break;
    case 'H':
      if (!st.intel) {
        int hint = st.prefixes & (PREFIX_CS | PREFIX_DS);
        // A segment prefix on a conditional jump is a branch hint: CS for not taken, DS for taken.
        // With both present neither is used as a hint.
        if (hint == PREFIX_CS || hint == PREFIX_DS) {
          st.used_prefixes |= hint;
          o += hint == PREFIX_CS ? ",pn" : ",pt";
        }
      }
      break;
    case 'L':
      if (!st.intel && (sizeflag & SUFFIX_ALWAYS))
        o += 'l';
      break;
    // The x87 forms without a wait carry an "n". A preceding fwait is absorbed by leaving the
    // letter out: db e3 is "fninit", 9b db e3 is "finit".
    case 'N':
      if (st.prefixes & PREFIX_FWAIT)
        st.used_prefixes |= PREFIX_FWAIT;
      else
        o += 'n';
      break;
    case 'O':
      use_rex(REX_MODE64);
      o += (st.rex & REX_MODE64) ? 'o' : 'd';
      break;
    // In 64-bit AT&T syntax the suffix is fixed at "q"; otherwise the letter acts like P.
    case 'T':
      if (!st.intel && st.mode_64bit) {
        o += 'q';
        break;
      }
      [[fallthrough]];
    // Shows a suffix only if a prefix changed the size or suffixes are requested, as the default
    // size needs no mention.
    case 'P':
      if (!st.intel &&
          ((st.prefixes & PREFIX_DATA) || (st.rex & REX_MODE64) || (sizeflag & SUFFIX_ALWAYS))) {
        use_rex(REX_MODE64);
        if (st.rex & REX_MODE64) {
          o += 'q';
        } else {
          o += (sizeflag & DFLAG) ? 'l' : 'w';
          use_prefix(PREFIX_DATA);
        }
      }
      break;
    // As T, but otherwise acting like Q, which looks at the ModRM form.
    case 'U':
      if (!st.intel && st.mode_64bit) {
        o += 'q';
        break;
      }
      [[fallthrough]];
    case 'Q':
      if (!st.intel && (st.mod != 3 || (sizeflag & SUFFIX_ALWAYS))) {
        use_rex(REX_MODE64);
        if (st.rex & REX_MODE64) {
          o += 'q';
        } else {
          o += (sizeflag & DFLAG) ? 'l' : 'w';
          use_prefix(PREFIX_DATA);
        }
      }
      break;
    // Used where the operand size is part of the name itself, so both syntaxes add letters, suffix
    // option or not.
    case 'R':
      use_rex(REX_MODE64);
      if (st.rex & REX_MODE64) {
        o += st.intel ? "qt" : "q";
      } else {
        if (st.intel)
          o += (sizeflag & DFLAG) ? "dq" : "wd";
        else
          o += (sizeflag & DFLAG) ? 'l' : 'w';
        use_prefix(PREFIX_DATA);
      }
      break;
    case 'S':
      if (!st.intel && (sizeflag & SUFFIX_ALWAYS)) {
        use_rex(REX_MODE64);
        if (st.rex & REX_MODE64) {
          o += 'q';
        } else {
          o += (sizeflag & DFLAG) ? 'l' : 'w';
          use_prefix(PREFIX_DATA);
        }
      }
      break;
    // Gives the source size of a sign extension. In Intel syntax without REX it appends "wde" for
    // 32-bit operands and "bw" for 16-bit ones.
    case 'W':
      use_rex(0);
      if (st.rex)
        o += 'l';
      else
        o += (sizeflag & DFLAG) ? 'w' : 'b';
      if (st.intel) {
        if (st.rex) {
          o += "qe";
        } else {
          o += (sizeflag & DFLAG) ? "de" : "w";
        }
      }
      if (!st.rex)
        use_prefix(PREFIX_DATA);
      break;
    // Packed double or packed single, told apart by the operand-size prefix.
    case 'X':
      o += (st.prefixes & PREFIX_DATA) ? 'd' : 's';
      use_prefix(PREFIX_DATA);
      break;
    case 'Y':
      if (!st.intel && (st.rex & REX_MODE64)) {
        use_rex(REX_MODE64);
        o += 'q';
      }
      break;
    default: o += *p; break;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// x87.

void decode_float_insn(int opcode, int sizeflag)
{
  // Opcodes 0xd8 to 0xdf give rows 0 to 7. Memory forms are indexed by row and reg: 0xdd with reg
  // 2 is 5 * 8 + 2 = 42.
  int row = opcode - 0xd8;
  if (st.mod != 3) {
    int idx = row * 8 + st.reg;
    expand_template(float_mem_templates[idx], sizeflag);
    st.cur_op = 0;
    opnd_rm(float_mem_codes[idx], sizeflag);
    return;
  }
  // The stack-register printers do not consume the ModRM byte, so it is stepped over here; in the
  // memory case opnd_rm does it.
  st.pos++; // the ModRM byte
  const insn_template &e = float_reg_forms[row][st.reg];
  if (!e.indirect) {
    expand_template(e.name, sizeflag);
    run_printers(e, sizeflag);
    return;
  }
  // Here rm selects the instruction and not a register, so the row leads to a list of names
  // without operands.
  expand_template(float_groups[e.op[0].code][st.rm], sizeflag);
  // The bytes df e0 store the status word in %ax, the one form of these groups that has an
  // operand.
  if (opcode == 0xdf && st.rm == 0 && st.reg == 4)
    st.op_out[0] = st.intel ? "ax" : "%ax";
}

// ---------------------------------------------------------------------------
// One instruction.

int decode_and_print_insn(dis_vma pc, disassemble_info *info, syntax_kind syntax)
{
  decoder_private priv{};
  // Clears the slots, positions and prefix marks of the preceding instruction; leftovers would
  // show up in this line.
  st = decoder_state{};
  st.info = info;
  st.priv = &priv;
  priv.insn_start = pc;

  int sizeflag;
  switch (info->machine) {
  case mach_i386_i386:
  case mach_i386_i386_intel_syntax: sizeflag = AFLAG | DFLAG; break;
  case mach_x86_64:
  case mach_x86_64_intel_syntax:
    sizeflag = AFLAG | DFLAG;
    st.mode_64bit = true;
    break;
  case mach_i386_i8086: sizeflag = 0; break;
  default:
    // Not a machine this decoder knows: say so instead of guessing.
    info->print_fn(info->stream, dis_text("<unknown machine number %lu>"), info->machine);
    return -1;
  }
  if (syntax == syntax_from_machine)
    st.intel =
        info->machine == mach_i386_i386_intel_syntax || info->machine == mach_x86_64_intel_syntax;
  else
    st.intel = syntax == syntax_intel;

  // Options are separated by commas and applied from left to right, so a later one overrides an
  // earlier one: "i8086,addr32" gives 16-bit operands with 32-bit addresses. Words are compared by
  // their beginning, and unknown ones are ignored.
  if (info->options) {
    const char *p = info->options;
    while (*p) {
      auto is = [&](const char *word) { return strncmp(p, word, strlen(word)) == 0; };
      if (is("x86-64")) {
        st.mode_64bit = true;
        sizeflag |= AFLAG | DFLAG;
      } else if (is("i386")) {
        st.mode_64bit = false;
        sizeflag |= AFLAG | DFLAG;
      } else if (is("i8086")) {
        st.mode_64bit = false;
        sizeflag &= ~(AFLAG | DFLAG);
      } else if (is("intel")) {
        st.intel = true;
      } else if (is("att")) {
        st.intel = false;
      } else if (is("addr16")) {
        sizeflag &= ~AFLAG;
      } else if (is("addr32")) {
        sizeflag |= AFLAG;
      } else if (is("data16")) {
        sizeflag &= ~DFLAG;
      } else if (is("data32")) {
        sizeflag |= DFLAG;
      } else if (is("suffix")) {
        sizeflag |= SUFFIX_ALWAYS;
      }
      const char *comma = strchr(p, ',');
      if (!comma)
        break;
      p = comma + 1;
    }
  }
  // Taken after the options and before the prefixes, so it describes the mode and not this
  // instruction.
  priv.orig_sizeflag = sizeflag;
  info->bytes_per_line = 7;
  info->private_data = &priv;

  try {
    scan_prefixes();
    st.start_pos = st.pos;
    uint8_t first = peek_byte();

    // An fwait that is not followed by an x87 opcode is an instruction of its own. One byte is
    // reported, and the next call starts behind it.
    if ((st.prefixes & PREFIX_FWAIT) && (first < 0xd8 || first > 0xdf)) {
      const char *name = prefix_mnemonic(priv.window[0], sizeflag);
      info->print_fn(info->stream, "%s", name ? name : dis_text(internal_error));
      return 1;
    }
    // The operands of bound (0x62) and enter (0xc8) keep the same order in both syntaxes, so they
    // are exempt from the AT&T reversal.
    st.table_order = first == 0x62 || first == 0xc8;

    const insn_template *dp;
    bool sse_flag = false;
    if (first == 0x0f) {
      // The escape byte counts as consumed before the second opcode byte is
      // read, so a lone 0x0f at the end of readable memory still shows as
      // ".byte 0xf" and the listing moves on past it.
      st.pos++;
      uint8_t second = peek_byte();
      st.pos--;
      dp = &two_byte_map[second];
      st.need_modrm = modrm_flags().two_byte[second];
      sse_flag = two_byte_uses_sse_prefix(second);
      st.pos += 2;
    } else {
      dp = &one_byte_map[first];
      st.need_modrm = modrm_flags().one_byte[first];
      st.pos += 1;
    }
    int opcode = first;

    // For opcodes that select a row by prefix, the repeat prefixes are part of the opcode and must
    // not be printed as "repz" or "repnz".
    if (!sse_flag) {
      if (st.prefixes & PREFIX_REPZ) {
        st.obuf += "repz ";
        st.used_prefixes |= PREFIX_REPZ;
      }
      if (st.prefixes & PREFIX_REPNZ) {
        st.obuf += "repnz ";
        st.used_prefixes |= PREFIX_REPNZ;
      }
    }
    if (st.prefixes & PREFIX_LOCK) {
      st.obuf += "lock ";
      st.used_prefixes |= PREFIX_LOCK;
    }
    if (st.prefixes & PREFIX_ADDR) {
      // The prefix switches to the other address size, whatever the mode's default is. It is then
      // named in front of the mnemonic, except for AT&T loop and jcxz, whose template letters show
      // the size.
      sizeflag ^= AFLAG;
      if (dp->op[2].code != loop_jcxz_mode || st.intel) {
        st.obuf += ((sizeflag & AFLAG) || st.mode_64bit) ? "addr32 " : "addr16 ";
        st.used_prefixes |= PREFIX_ADDR;
      }
    }
    if (!sse_flag && (st.prefixes & PREFIX_DATA)) {
      // Opcodes with prefix rows leave DFLAG alone, because there the prefix chooses the
      // instruction and not a size.
      sizeflag ^= DFLAG;
      if (dp->op[2].code == cond_jump_mode && dp->op[0].code == v_mode && !st.intel) {
        st.obuf += (sizeflag & DFLAG) ? "data32 " : "data16 ";
        st.used_prefixes |= PREFIX_DATA;
      }
    }

    if (st.need_modrm) {
      // Peeked, not consumed: the printers need the fields, but the position must still be at this
      // byte when one of them steps over it.
      uint8_t modrm = peek_byte();
      st.mod = (modrm >> 6) & 3;
      st.reg = (modrm >> 3) & 7;
      st.rm = modrm & 7;
    }

    if (dp->indirect && dp->op[0].code == USE_FLOAT) {
      decode_float_insn(opcode, sizeflag);
    } else {
      if (dp->indirect) {
        int n = dp->op[1].code;
        switch (dp->op[0].code) {
        case USE_GROUPS: dp = &modrm_groups[n][st.reg]; break;
        case USE_PREFIX_USER_TABLE: {
          // Row 0 is the form without a prefix. With several present the order of the tests
          // decides, so f3 wins over 66, and 66 over f2.
          int row = 0;
          if (st.prefixes & PREFIX_REPZ) {
            st.used_prefixes |= PREFIX_REPZ;
            row = 1;
          } else if (st.prefixes & PREFIX_DATA) {
            st.used_prefixes |= PREFIX_DATA;
            st.data_prefix_chose_row = true;
            row = 2;
          } else if (st.prefixes & PREFIX_REPNZ) {
            st.used_prefixes |= PREFIX_REPNZ;
            row = 3;
          }
          dp = &sse_prefix_groups[n][row];
          break;
        }
        case X86_64_SPECIAL: dp = &mode64_pairs[n][st.mode_64bit ? 1 : 0]; break;
        default:
          st.obuf += dis_text(internal_error);
          dp = nullptr;
          break;
        }
      }
      // When the template has no alternative for this mode it returns false, and the printers are
      // skipped so that "(bad)" stands without operands.
      if (dp && !dp->indirect && expand_template(dp->name, sizeflag))
        run_printers(*dp, sizeflag);
    }
  } catch (const fetch_failed &) {
    // Something was read, so progress is possible: the first byte is shown as a prefix or as
    // ".byte" and the length is 1. With nothing read the result is -1.
    if (st.pos > 0) {
      const char *name = prefix_mnemonic(priv.window[0], priv.orig_sizeflag);
      if (name)
        info->print_fn(info->stream, "%s", name);
      else
        info->print_fn(info->stream, ".byte 0x%x", priv.window[0]);
      return 1;
    }
    return -1;
  }

  // A prefix the instruction did not use is shown as an instruction of its
  // own; decoding starts again after it.
  if (st.prefixes & ~st.used_prefixes) {
    // The first byte is named even if a later prefix is the unused one. The text built so far is
    // discarded, and repeated calls peel the prefixes off one at a time.
    const char *name = prefix_mnemonic(priv.window[0], priv.orig_sizeflag);
    info->print_fn(info->stream, "%s", name ? name : dis_text(internal_error));
    return 1;
  }
  // An unused REX bit is named on the same line and decoding is not restarted, unlike the other
  // prefixes.
  if (st.rex & ~st.rex_used & 0x0f) {
    const char *name = prefix_mnemonic(st.rex, priv.orig_sizeflag);
    info->print_fn(info->stream, "%s ", name ? name : dis_text(internal_error));
  }

  std::string line = st.obuf;
  // Pads the mnemonic to six characters plus a blank, so the operands of short mnemonics line up;
  // longer ones get a single blank.
  if (line.size() < 6)
    line.resize(6, ' ');
  line += ' ';
  info->print_fn(info->stream, "%s", line.c_str());

  int order[3] = {0, 1, 2};
  // The slots hold the destination first. AT&T wants it last, so slots "%eax" and "%ebx" print as
  // "%ebx,%eax".
  if (!st.intel && !st.table_order) {
    order[0] = 2;
    order[2] = 0;
  }
  bool need_comma = false;
  for (int k : order) {
    if (st.op_out[k].empty())
      continue;
    if (need_comma)
      info->print_fn(info->stream, ",");
    need_comma = true;
    const operand_address &a = st.op_addr[k];
    // The caller's printer replaces the text in the slot, which lets it add a symbol to a branch
    // target.
    if (a.used && !a.riprel)
      info->print_address_fn(dis_vma(a.value), info);
    else
      info->print_fn(info->stream, "%s", st.op_out[k].c_str());
  }
  int length = st.pos;
  // The address is relative to the next instruction, so it can be worked out only now that the
  // length is known: at 0x1000 with length 7 and displacement 0x20 it is 0x1027.
  for (int k = 0; k < 3; k++)
    if (st.op_addr[k].used && st.op_addr[k].riprel) {
      info->print_fn(info->stream, "        # ");
      info->print_address_fn(dis_vma(pc + length + st.op_addr[k].value), info);
    }
  return length;
}

} // namespace

} // namespace decoder

// ---------------------------------------------------------------------------
// The record and its default callbacks.

using namespace decoder;

// The machine number and the buffer fields are left at 0 for the caller to fill in; with machine 0
// the decoder prints a message and returns -1.
void init_disassemble_info(disassemble_info *info, void *stream, fprintf_ftype print_fn)
{
  *info = disassemble_info{};
  info->stream = stream;
  info->print_fn = print_fn;
  info->byte_order = dis_endian_unknown;
  info->display_byte_order = dis_endian_unknown;
  info->octets_per_byte = 1;
  info->read_memory_fn = buffer_read_memory;
  info->memory_error_fn = perror_memory;
  info->print_address_fn = generic_print_address;
  info->symbol_at_address_fn = generic_symbol_at_address;
  info->symbol_is_valid_fn = generic_symbol_is_valid;
}

// Copies LENGTH bytes or fails with EIO and copies none. With 16 bytes at 0x1000, a read of 4
// succeeds at 0x100c (12 + 4 = 16) and fails at 0x100d.
int buffer_read_memory(dis_vma memaddr, uint8_t *myaddr, unsigned length, disassemble_info *info)
{
  // A record with 0 octets per byte is treated as having 1, which also avoids a division by zero.
  unsigned opb = info->octets_per_byte ? info->octets_per_byte : 1;
  if (memaddr < info->buffer_vma)
    return EIO;
  // Held in 64 bits so that adding the length cannot wrap around and pass the check.
  uint64_t offset = memaddr - info->buffer_vma;
  if (offset + length / opb > info->buffer_length / opb)
    return EIO;
  memcpy(myaddr, info->buffer + opb * offset, length);
  return 0;
}

// EIO is what buffer_read_memory returns for an address outside the buffer; other codes are
// printed as numbers.
void perror_memory(int status, dis_vma memaddr, disassemble_info *info)
{
  if (status != EIO)
    info->print_fn(info->stream, dis_text("Unknown error %d\n"), status);
  else
    info->print_fn(info->stream, dis_text("Address 0x%x is out of bounds.\n"), memaddr);
}

void generic_print_address(dis_vma addr, disassemble_info *info)
{
  info->print_fn(info->stream, "0x%08lx", (unsigned long)addr);
}

int generic_symbol_at_address(dis_vma, disassemble_info *)
{
  return 1;
}

int generic_symbol_is_valid(void *, disassemble_info *)
{
  return 1;
}

// The syntax argument is a starting point for all three entry points: "att" or "intel" in the
// options is applied afterwards and wins.
int print_insn_i386(dis_vma memaddr, disassemble_info *info)
{
  return decode_and_print_insn(memaddr, info, syntax_from_machine);
}

int print_insn_i386_att(dis_vma memaddr, disassemble_info *info)
{
  return decode_and_print_insn(memaddr, info, syntax_att);
}

int print_insn_i386_intel(dis_vma memaddr, disassemble_info *info)
{
  return decode_and_print_insn(memaddr, info, syntax_intel);
}
