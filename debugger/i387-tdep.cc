// The x87 floating-point unit and the SSE state on i386.

#include "debugger/i387-tdep.h"

#include <cstring>

#include "debugger/doublest.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"
#include "utility/floatformat.h"

// The parts of an 80-bit value: a 64-bit mantissa whose top bit is the
// explicit integer bit, then 15 bits of exponent and the sign.
namespace {

struct ext_parts {
  uint64_t mantissa;
  unsigned exponent;
  int negative;
};

// RAW is ten bytes, least significant first, so the mantissa is gathered from byte 7 down. The
// value 1.0 gives mantissa 0x8000000000000000, exponent 0x3fff and no sign.
ext_parts split_ext(const unsigned char *raw)
{
  ext_parts p;
  p.mantissa = 0;
  for (int i = 7; i >= 0; i--)
    p.mantissa = (p.mantissa << 8) | raw[i];
  p.exponent = (raw[8] | (raw[9] << 8)) & 0x7fff;
  p.negative = (raw[9] & 0x80) != 0;
  return p;
}

const uint64_t integer_bit = uint64_t(1) << 63;
// The top fraction bit, which tells a quiet NaN from a signalling one.
const uint64_t quiet_bit = uint64_t(1) << 62;

} // namespace

// Works out the tag from the contents alone, so it can't say "empty"; the caller has to know that.
// Infinities, NaNs and denormals are special, and so is a normal exponent without the integer bit.
int i387_tag_of(const unsigned char *raw)
{
  ext_parts p = split_ext(raw);
  if (p.exponent == 0x7fff)
    return I387_TAG_SPECIAL;
  if (p.exponent == 0)
    return p.mantissa == 0 ? I387_TAG_ZERO : I387_TAG_SPECIAL;
  return (p.mantissa & integer_bit) != 0 ? I387_TAG_VALID : I387_TAG_SPECIAL;
}

// Rebuilds the two-bit tags from an FXSAVE-style byte that has one bit per register, set when not
// empty. With only bit 7 set, TOP 7 and 1.0 in the first slot, R7 is valid and the rest are empty:
// 0x3fff.
unsigned i387_full_tag_word(unsigned abridged, int top, const unsigned char *st_slots)
{
  unsigned full = 0;
  for (int p = 7; p >= 0; p--) {
    int tag = I387_TAG_EMPTY;
    if (abridged & (1u << p))
      tag = i387_tag_of(st_slots + 16 * ((p - top + 8) % 8));
    full |= unsigned(tag) << (2 * p);
  }
  return full;
}

// The reverse direction keeps only empty or not: 0x3fff becomes 0x80. The kind of value is lost
// and has to be recomputed from the contents.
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
  // The integer bit is taken out so that an infinity has a zero fraction.
  uint64_t fraction = p.mantissa & ~integer_bit;
  int integer = (p.mantissa & integer_bit) != 0;
  // A maximum exponent counts as infinity or NaN only with the integer bit set; without it the
  // encoding ends up as unsupported.
  if (p.exponent == 0x7fff && integer) {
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
    // Zero is printed with no label; the integer bit or a nonzero fraction adds one.
    i387_print_ext_value(file, raw);
    if (integer)
      fprintf_filtered(file, " Pseudo-denormal");
    else if (fraction != 0)
      fprintf_filtered(file, " Denormal");
  } else {
    // Nonzero exponent with the integer bit clear: encodings the x87 no longer accepts as
    // operands.
    fprintf_filtered(file, " Unsupported");
  }
}

// One flag of the status or control word: its name when set, else blanks.
static void print_flag(ui_file *file, unsigned word, int bit, const char *name)
{
  // The blanks are as wide as the two-letter names, so the columns line up whichever flags are
  // set.
  fprintf_filtered(file, " %s", (word & (1u << bit)) != 0 ? name : "  ");
}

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
  // C3 sits apart from the other condition codes because bits 11 to 13 hold TOP.
  print_flag(file, status, 14, "C3");
  fputs_filtered("\n", file);
  fprintf_filtered(file, "                       TOP: %d\n", int((status >> 11) & 7));
}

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
  // Indexed by the two-bit fields below, so the order is fixed by the hardware encoding. A control
  // word of 0x037f has 3 in bits 8-9 and 0 in bits 10-11: extended precision, round to nearest.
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

// Lists the physical registers R7 to R0 and marks the one TOP selects. STATE must hold the full
// two-bit tag word, not the abridged one.
void i387_print_float_state(ui_file *file, const i387_float_state *state)
{
  int top = (state->fstat >> 11) & 7;
  for (int p = 7; p >= 0; p--) {
    int tag = (state->ftag >> (2 * p)) & 3;
    fprintf_filtered(file, "%sR%d: ", p == top ? "=>" : "  ", p);
    // Indexed by the tag value, 0 to 3.
    static const char *const tag_names[] = {"Valid   ", "Zero    ", "Special ", "Empty   "};
    fputs_filtered(tag_names[tag], file);
    // The registers are stored by stack position, so the physical number is converted with the
    // same formula as in i387_full_tag_word.
    const unsigned char *raw = state->st[(p - top + 8) % 8];
    fputs_filtered("0x", file);
    // From the highest byte down, so that sign and exponent come first.
    for (int i = 9; i >= 0; i--)
      fprintf_filtered(file, "%02x", raw[i]);
    // An empty register still shows its bytes, but they are stale and are not interpreted.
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
  // The unit records only the low 11 bits of the opcode; the top five are the same for every x87
  // instruction and are put back here, so 0x01d prints as 0xd81d. Zero is left alone and not
  // turned into an opcode.
  fprintf_filtered(file, "Opcode:              %s\n",
                   hex_string_custom(state->fop != 0 ? (state->fop | 0xd800) : 0, 4));
}
