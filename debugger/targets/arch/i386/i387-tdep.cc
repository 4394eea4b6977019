// The x87 floating-point unit and the SSE state on i386.

#include "debugger/targets/arch/i386/i387-tdep.h"

#include <cstring>

#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/targets/regcache.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/floatformat.h"

// The parts of an 80-bit value: a 64-bit mantissa whose top bit is the
// explicit integer bit, then 15 bits of exponent and the sign.
namespace {

// Reads, prints, converts and exchanges the x87 and SSE registers. split_ext breaks up an 80-bit
// value for both the tag computation and the class text. The "info float" path fills an
// i387_float_state from a frame, then prints it register by register, followed by the status,
// control and pointer words. The supply and collect functions walk register numbers, find each
// byte offset in a table indexed from st0_regnum, and pass 16-bit fields through supply_narrow and
// collect_narrow. The FXSAVE pair also converts between the abridged and the full tag word, and
// rebuilding the full one needs TOP and the register contents.
struct ext_parts {
  uint64_t mantissa;
  // Still biased, 0 to 0x7fff, with the sign bit masked off.
  unsigned exponent;
  int negative;
};

// Works byte by byte, so neither the host's byte order nor the alignment of RAW matters. The value
// 1.0 is stored as seven zero bytes, then 0x80, 0xff, 0x3f, and gives mantissa 1 << 63, exponent
// 0x3fff, negative 0.
ext_parts split_ext(const unsigned char *raw)
{
  ext_parts p;
  p.mantissa = 0;
  // The image is little-endian: byte 7 is the most significant and has to be shifted in first.
  for (int i = 7; i >= 0; i--)
    p.mantissa = (p.mantissa << 8) | raw[i];
  p.exponent = (raw[8] | (raw[9] << 8)) & 0x7fff;
  p.negative = (raw[9] & 0x80) != 0;
  return p;
}

const uint64_t integer_bit = uint64_t(1) << 63;
// The highest fraction bit; it tells a quiet NaN (set) from a signaling one (clear).
const uint64_t quiet_bit = uint64_t(1) << 62;

} // namespace

// Special covers infinities, NaNs, denormals and a nonzero exponent with a clear integer bit. The
// result is never I387_TAG_EMPTY, because the ten bytes do not show whether a register is in use;
// i387_full_tag_word takes that from the abridged byte.
int i387_tag_of(const unsigned char *raw)
{
  ext_parts p = split_ext(raw);
  if (p.exponent == 0x7fff)
    return I387_TAG_SPECIAL;
  // With a zero exponent, only an all-zero mantissa is a zero. The sign is not looked at, so -0
  // gets the zero tag too.
  if (p.exponent == 0)
    return p.mantissa == 0 ? I387_TAG_ZERO : I387_TAG_SPECIAL;
  return (p.mantissa & integer_bit) != 0 ? I387_TAG_VALID : I387_TAG_SPECIAL;
}

// With abridged 0x80, top 7 and 1.0 in slot 0, R7 is tagged valid (0) and the other seven stay
// empty (3), which gives 0x3fff.
unsigned i387_full_tag_word(unsigned abridged, int top, const unsigned char *st_slots)
{
  unsigned full = 0;
  for (int p = 7; p >= 0; p--) {
    int tag = I387_TAG_EMPTY;
    // Bits and tags go by physical register but the slots by stack position, so p is rotated by
    // TOP. With top 6, R1 is in slot (1 - 6 + 8) % 8 = 3, that is st(3). Adding 8 keeps the
    // operand of % from going negative.
    if (abridged & (1u << p))
      tag = i387_tag_of(st_slots + 16 * ((p - top + 8) % 8));
    full |= unsigned(tag) << (2 * p);
  }
  return full;
}

// Valid, zero and special all collapse to one set bit, so the way back needs the register values.
// The full word 0x3fff gives 0x80.
unsigned i387_abridged_tag(unsigned full)
{
  unsigned abridged = 0;
  for (int p = 0; p < 8; p++)
    if (((full >> (2 * p)) & 3) != I387_TAG_EMPTY)
      abridged |= 1u << p;
  return abridged;
}

// The value of RAW as the host's long double, printed left-aligned.
static void i387_print_ext_value(ui_file *file, const unsigned char *raw)
{
  DOUBLEST value;
  floatformat_to_doublest(&floatformat_i387_ext, raw, &value);
  fprintf_filtered(file, " %-+27.19Lg", value);
}

void i387_print_ext_class(ui_file *file, const unsigned char *raw)
{
  ext_parts p = split_ext(raw);
  // The integer bit is taken out first, so that an infinity, whose integer bit is set, compares as
  // fraction 0.
  uint64_t fraction = p.mantissa & ~integer_bit;
  int integer = (p.mantissa & integer_bit) != 0;
  if (p.exponent == 0x7fff && integer) {
    // The order of these tests matters: the indefinite value also has quiet_bit set and would
    // print as a plain QNaN if the general test came first.
    if (fraction == 0)
      fprintf_filtered(file, " %cInf", p.negative ? '-' : '+');
    else if (p.negative && fraction == quiet_bit)
      fprintf_filtered(file, " Real Indefinite (QNaN)");
    else if (fraction & quiet_bit)
      fprintf_filtered(file, " QNaN");
    else
      fprintf_filtered(file, " SNaN");
  } else if (p.exponent > 0 && p.exponent < 0x7fff && integer) {
    i387_print_ext_value(file, raw);
  } else if (p.exponent == 0) {
    // Also the path for zero, which has neither the integer bit nor a fraction and so gets no word
    // after its value.
    i387_print_ext_value(file, raw);
    if (integer)
      fprintf_filtered(file, " Pseudo-denormal");
    else if (fraction != 0)
      fprintf_filtered(file, " Denormal");
  } else {
    // What is left is a nonzero exponent, 0x7fff included, with the integer bit clear. No number
    // is printed for it.
    fprintf_filtered(file, " Unsupported");
  }
}

// One flag of the status or control word: its name when set, else blanks.
static void print_flag(ui_file *file, unsigned word, int bit, const char *name)
{
  fprintf_filtered(file, " %s", (word & (1u << bit)) != 0 ? name : "  ");
}

// Flags follow the display order, not the bit order: ES (bit 7) comes before SF (bit 6). C3 is bit
// 14, apart from C0 to C2, because TOP occupies bits 11 to 13.
static void print_i387_status_word(ui_file *file, unsigned status)
{
  fprintf_filtered(file, "Status Word:         %s", hex_string_custom(status, 4));
  fputs_filtered("  ", file);
  print_flag(file, status, 0, "IE");
  print_flag(file, status, 1, "DE");
  print_flag(file, status, 2, "ZE");
  print_flag(file, status, 3, "OE");
  print_flag(file, status, 4, "UE");
  print_flag(file, status, 5, "PE");
  fputs_filtered("  ", file);
  print_flag(file, status, 7, "ES");
  fputs_filtered("  ", file);
  print_flag(file, status, 6, "SF");
  fputs_filtered("  ", file);
  print_flag(file, status, 8, "C0");
  print_flag(file, status, 9, "C1");
  print_flag(file, status, 10, "C2");
  print_flag(file, status, 14, "C3");
  fputs_filtered("\n", file);
  fprintf_filtered(file, "                       TOP: %d\n", int((status >> 11) & 7));
}

// Bits 8-9 select the precision text and bits 10-11 the rounding text; the masks keep both indexes
// within the four entries. For 0x037f this gives "Extended Precision (64-bits)" and "Round to
// nearest".
static void print_i387_control_word(ui_file *file, unsigned control)
{
  fprintf_filtered(file, "Control Word:        %s", hex_string_custom(control, 4));
  fputs_filtered("  ", file);
  print_flag(file, control, 0, "IM");
  print_flag(file, control, 1, "DM");
  print_flag(file, control, 2, "ZM");
  print_flag(file, control, 3, "OM");
  print_flag(file, control, 4, "UM");
  print_flag(file, control, 5, "PM");
  fputs_filtered("\n", file);
  static const char *const precision[] = {"Single Precision (24-bits)\n", "Reserved\n",
                                          "Double Precision (53-bits)\n",
                                          "Extended Precision (64-bits)\n"};
  static const char *const rounding[] = {"Round to nearest\n", "Round down\n", "Round up\n",
                                         "Round toward zero\n"};
  fputs_filtered("                       PC: ", file);
  fputs_filtered(precision[(control >> 8) & 3], file);
  fputs_filtered("                       RC: ", file);
  fputs_filtered(rounding[(control >> 10) & 3], file);
}

// Rows run from physical register R7 down to R0, and "=>" marks the one at TOP. The tag is indexed
// by physical number, the data by stack position, hence the same rotation as in
// i387_full_tag_word.
void i387_print_float_state(ui_file *file, const i387_float_state *state)
{
  int top = (state->fstat >> 11) & 7;
  for (int p = 7; p >= 0; p--) {
    int tag = (state->ftag >> (2 * p)) & 3;
    fprintf_filtered(file, "%sR%d: ", p == top ? "=>" : "  ", p);
    static const char *const tag_names[] = {"Valid   ", "Zero    ", "Special ", "Empty   "};
    fputs_filtered(tag_names[tag], file);
    const unsigned char *raw = state->st[(p - top + 8) % 8];
    fputs_filtered("0x", file);
    // Most significant byte first, so 1.0 shows as 0x3fff8000000000000000.
    for (int i = 9; i >= 0; i--)
      fprintf_filtered(file, "%02x", raw[i]);
    // An empty register still shows its raw bytes, but they are not interpreted as a value.
    if (tag != I387_TAG_EMPTY)
      i387_print_ext_class(file, raw);
    fputs_filtered("\n", file);
  }
  fputs_filtered("\n", file);
  print_i387_status_word(file, state->fstat);
  print_i387_control_word(file, state->fctrl);
  fprintf_filtered(file, "Tag Word:            %s\n", hex_string_custom(state->ftag, 4));
  fprintf_filtered(file, "Instruction Pointer: %s:", hex_string_custom(state->fiseg, 2));
  fprintf_filtered(file, "%s\n", hex_string_custom(state->fioff, 8));
  fprintf_filtered(file, "Operand Pointer:     %s:", hex_string_custom(state->foseg, 2));
  fprintf_filtered(file, "%s\n", hex_string_custom(state->fooff, 8));
  // The register holds 11 bits of the opcode; the upper five bits, 11011, are the same for all x87
  // instructions and are put back here. A stored 0x1c1 prints as 0xd9c1. Zero stays zero, so that
  // an absent opcode does not show as 0xd800.
  fprintf_filtered(file, "Opcode:              %s\n",
                   hex_string_custom(state->fop != 0 ? (state->fop | 0xd800) : 0, 4));
}

void i387_print_float_info(kivarch *arch, ui_file *file, frame_info *frame, const char *)
{
  // st0_regnum comes from ARCH but the numbers are used on FRAME, so the two have to agree.
  kiv_assert(arch == get_frame_arch(frame));
  int st0 = kivarch_tdep(arch)->st0_regnum;
  i387_float_state state;
  state.fctrl = get_frame_register_unsigned(frame, st0 + 8);
  state.fstat = get_frame_register_unsigned(frame, st0 + 9);
  state.ftag = get_frame_register_unsigned(frame, st0 + 10);
  state.fiseg = get_frame_register_unsigned(frame, st0 + 11);
  state.fioff = get_frame_register_unsigned(frame, st0 + 12);
  state.foseg = get_frame_register_unsigned(frame, st0 + 13);
  state.fooff = get_frame_register_unsigned(frame, st0 + 14);
  state.fop = get_frame_register_unsigned(frame, st0 + 15);
  for (int i = 0; i < 8; i++) {
    // The register is read into a full-size buffer first, since a row of state.st has room for
    // just the 10 bytes of the value.
    unsigned char raw[MAX_REGISTER_SIZE];
    get_frame_register(frame, st0 + i, raw);
    memcpy(state.st[i], raw, 10);
  }
  i387_print_float_state(file, &state);
}

// For a type that is not floating-point this warns and leaves BUF unwritten, so the caller gets no
// value and no error return.
void i387_register_to_value(frame_info *frame, int regnum, type *t, void *buf)
{
  kiv_assert(i386_fp_regnum_p(regnum));
  if (TYPE_CODE(t) != TYPE_CODE_FLT) {
    warning("Cannot convert floating-point register value to non-floating-point type.");
    return;
  }
  unsigned char from[MAX_REGISTER_SIZE];
  get_frame_register(frame, regnum, from);
  convert_typed_floating(from, builtin_type_i387_ext, buf, t);
}

// The reverse of i387_register_to_value: the value is widened or narrowed to the 80-bit format
// before the write. After the warning the register keeps its old contents.
void i387_value_to_register(frame_info *frame, int regnum, type *t, const void *buf)
{
  kiv_assert(i386_fp_regnum_p(regnum));
  if (TYPE_CODE(t) != TYPE_CODE_FLT) {
    warning("Cannot convert non-floating-point type to floating-point register value.");
    return;
  }
  unsigned char to[MAX_REGISTER_SIZE];
  convert_typed_floating(buf, t, to, builtin_type_i387_ext);
  put_frame_register(frame, regnum, to);
}

// ---------------------------------------------------------------------------
// The save images.  Offsets are indexed by register number less st0's:
// st0-st7, then fctrl, fstat, ftag, fiseg, fioff, foseg, fooff, fop, then
// (FXSAVE only) the SSE registers.

namespace {

// The data registers are packed at 10 bytes each after a 28-byte header. fiseg (16) and fop (18)
// share one 4-byte word, so a 4-byte write to either would run into its neighbour; that is why
// they count as narrow.
const int fsave_offset[16] = {
    28 + 0 * 10, 28 + 1 * 10, 28 + 2 * 10, 28 + 3 * 10, // st0-st3
    28 + 4 * 10, 28 + 5 * 10, 28 + 6 * 10, 28 + 7 * 10, // st4-st7
    0,           4,           8,                        // fctrl, fstat, ftag
    16,          12,                                    // fiseg, fioff
    24,          20,                                    // foseg, fooff
    18                                                  // fop
};

// Each data register has a 16-byte slot here, and the slots are in stack order, as
// i387_full_tag_word expects. The 24 entries end with xmm7.
const int fxsave_offset[24] = {
    32,  48,  64,  80,  96,  112, 128, 144, // st0-st7
    0,   2,   4,                            // fctrl, fstat, ftag
    12,  8,                                 // fiseg, fioff
    20,  16,                                // foseg, fooff
    6,                                      // fop
    160, 176, 192, 208, 224, 240, 256, 272  // xmm0-xmm7
};
// Kept out of the table because mxcsr's register number follows the xmm registers and so depends
// on their count.
const int fxsave_mxcsr_offset = 24;

// Register layout relative to a record's st0_regnum.
struct i387_regs {
  // Members are initialized in declaration order, so st0 has to stay first and xmm0 before mxcsr.
  // With st0 = 16 and eight xmm registers, fctrl is 24, fop 31, xmm0 32 and mxcsr 40. With no xmm
  // registers, mxcsr equals xmm0 and names no register.
  int st0, fctrl, fstat, ftag, fiseg, fioff, foseg, fooff, fop, xmm0, mxcsr;
  explicit i387_regs(const struct kivarch_tdep *tdep)
      : st0(tdep->st0_regnum), fctrl(st0 + 8), fstat(st0 + 9), ftag(st0 + 10), fiseg(st0 + 11),
        fioff(st0 + 12), foseg(st0 + 13), fooff(st0 + 14), fop(st0 + 15), xmm0(st0 + 16),
        mxcsr(xmm0 + tdep->num_xmm_regs)
  {
  }
  // A control register kept in the image as 16 bits.
  bool narrow(int i) const { return i >= fctrl && i <= fop && i != fioff && i != fooff; }
};

// A REGNUM outside the range a caller walks matches nothing, so the call then moves no data.
bool selected(int regnum, int i)
{
  return regnum == -1 || regnum == i;
}

// Supplies the 16-bit image field at FIELD widened to 4 bytes; fop keeps
// its 11 bits.
void supply_narrow(regcache *regcache, int i, int fop, const unsigned char *field)
{
  // The zero bytes keep the neighbouring field out of the register. An fop field holding 0xd9c1 is
  // supplied as 0x1c1.
  unsigned char val[4] = {field[0], field[1], 0, 0};
  if (i == fop)
    val[1] &= 7;
  regcache_raw_supply(regcache, i, val);
}

// Collects the low 2 bytes of register I into the image field; the top
// five bits of fop's field belong to the image.
void collect_narrow(const regcache *regcache, int i, int fop, unsigned char *field)
{
  unsigned char val[MAX_REGISTER_SIZE];
  regcache_raw_collect(regcache, i, val);
  // Uses the old contents of the field, so the image has to be initialized before collecting. With
  // 0xd8 in field[1] and 0x1c1 in the register, the field becomes 0xd9c1.
  if (i == fop)
    val[1] = (val[1] & 7) | (field[1] & ~7);
  memcpy(field, val, 2);
}

} // namespace

void i387_supply_fsave(regcache *regcache, int regnum, const void *fsave)
{
  const struct kivarch_tdep *tdep = kivarch_tdep(get_regcache_arch(regcache));
  kiv_assert(tdep->st0_regnum >= I386_ST0_REGNUM);
  i387_regs r(tdep);
  const unsigned char *regs = static_cast<const unsigned char *>(fsave);
  for (int i = r.st0; i <= r.fop; i++) {
    if (!selected(regnum, i))
      continue;
    // Null is tested before any offset is added, so no address is formed from a null image.
    if (regs == nullptr)
      regcache_raw_supply(regcache, i, nullptr);
    else if (r.narrow(i))
      supply_narrow(regcache, i, r.fop, regs + fsave_offset[i - r.st0]);
    else
      regcache_raw_supply(regcache, i, regs + fsave_offset[i - r.st0]);
  }
  // FSAVE has no SSE state: the registers read as zeros, mxcsr as the
  // processor's reset value.
  for (int i = r.xmm0; i < r.mxcsr; i++)
    if (selected(regnum, i))
      regcache_raw_supply(regcache, i, nullptr);
  // Without xmm registers this number is not mxcsr and must not be supplied. The value is the same
  // whether or not an image was given.
  if (tdep->num_xmm_regs > 0 && selected(regnum, r.mxcsr)) {
    unsigned char val[4];
    store_unsigned_integer(val, 4, 0x1f80);
    regcache_raw_supply(regcache, r.mxcsr, val);
  }
}

// Writes just the fields of the selected registers. The upper halves of the fctrl, fstat and ftag
// words and the register-free bits beside fop keep what the image held before.
void i387_collect_fsave(const regcache *regcache, int regnum, void *fsave)
{
  const struct kivarch_tdep *tdep = kivarch_tdep(current_kivarch);
  kiv_assert(tdep->st0_regnum >= I386_ST0_REGNUM);
  i387_regs r(tdep);
  unsigned char *regs = static_cast<unsigned char *>(fsave);
  for (int i = r.st0; i <= r.fop; i++) {
    if (!selected(regnum, i))
      continue;
    if (r.narrow(i))
      collect_narrow(regcache, i, r.fop, regs + fsave_offset[i - r.st0]);
    else
      regcache_raw_collect(regcache, i, regs + fsave_offset[i - r.st0]);
  }
}

void i387_fill_fsave(void *fsave, int regnum)
{
  i387_collect_fsave(current_regcache, regnum, fsave);
}

// Needs an architecture with xmm registers, as the first assertion on their count demands; the
// FSAVE functions also work without them.
void i387_supply_fxsave(regcache *regcache, int regnum, const void *fxsave)
{
  const struct kivarch_tdep *tdep = kivarch_tdep(get_regcache_arch(regcache));
  kiv_assert(tdep->st0_regnum >= I386_ST0_REGNUM);
  kiv_assert(tdep->num_xmm_regs > 0);
  i387_regs r(tdep);
  const unsigned char *regs = static_cast<const unsigned char *>(fxsave);
  for (int i = r.st0; i < r.mxcsr; i++) {
    if (!selected(regnum, i))
      continue;
    if (regs == nullptr) {
      regcache_raw_supply(regcache, i, nullptr);
    } else if (i == r.ftag) {
      // The image keeps one bit per physical register; the cache keeps
      // the processor's full tag word, rebuilt from the values.
      int top = ((regs[fxsave_offset[r.fstat - r.st0]] |
                  (regs[fxsave_offset[r.fstat - r.st0] + 1] << 8)) >>
                 11) &
                7;
      // TOP and the register values come from the image, not from the cache. The tag word is
      // therefore right even when REGNUM selects ftag alone and the cached fstat and st registers
      // are stale.
      unsigned full =
          i387_full_tag_word(regs[fxsave_offset[r.ftag - r.st0]], top, regs + fxsave_offset[0]);
      unsigned char val[4] = {(unsigned char)(full & 0xff), (unsigned char)(full >> 8), 0, 0};
      regcache_raw_supply(regcache, i, val);
    } else if (r.narrow(i)) {
      supply_narrow(regcache, i, r.fop, regs + fxsave_offset[i - r.st0]);
    } else {
      regcache_raw_supply(regcache, i, regs + fxsave_offset[i - r.st0]);
    }
  }
  // Handled after the loop because mxcsr has no entry in fxsave_offset.
  if (selected(regnum, r.mxcsr))
    regcache_raw_supply(regcache, r.mxcsr, regs != nullptr ? regs + fxsave_mxcsr_offset : nullptr);
}

void i387_collect_fxsave(const regcache *regcache, int regnum, void *fxsave)
{
  const struct kivarch_tdep *tdep = kivarch_tdep(current_kivarch);
  kiv_assert(tdep->st0_regnum >= I386_ST0_REGNUM);
  kiv_assert(tdep->num_xmm_regs > 0);
  i387_regs r(tdep);
  unsigned char *regs = static_cast<unsigned char *>(fxsave);
  for (int i = r.st0; i < r.mxcsr; i++) {
    if (!selected(regnum, i))
      continue;
    unsigned char *field = regs + fxsave_offset[i - r.st0];
    // Has to come before the narrow test, which is also true for ftag and would store the low half
    // of the full word unconverted.
    if (i == r.ftag) {
      unsigned char val[MAX_REGISTER_SIZE];
      regcache_raw_collect(regcache, i, val);
      field[0] = (unsigned char)i387_abridged_tag(val[0] | (val[1] << 8));
      // The abridged tag fills one byte, so the other byte of the 16-bit field is cleared.
      field[1] = 0;
    } else if (r.narrow(i)) {
      collect_narrow(regcache, i, r.fop, field);
    } else {
      regcache_raw_collect(regcache, i, field);
    }
  }
  if (selected(regnum, r.mxcsr))
    regcache_raw_collect(regcache, r.mxcsr, regs + fxsave_mxcsr_offset);
}

void i387_fill_fxsave(void *fxsave, int regnum)
{
  i387_collect_fxsave(current_regcache, regnum, fxsave);
}

void i387_return_value(kivarch *arch, regcache *regcache)
{
  int st0 = kivarch_tdep(arch)->st0_regnum;
  ULONGEST fstat;
  regcache_raw_read_unsigned(regcache, st0 + 9, &fstat);
  // TOP is bits 11 to 13 and 7 is all ones, so an OR sets it without clearing first; the other
  // status bits survive.
  regcache_raw_write_unsigned(regcache, st0 + 9, fstat | 0x3800);
  // With TOP at 7, st0 is R7, whose tag is bits 14-15. They are 0 (valid), and the seven lower
  // tags are 3 (empty).
  regcache_raw_write_unsigned(regcache, st0 + 10, 0x3fff);
}
