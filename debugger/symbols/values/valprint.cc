// Value printing: the "set print" and "show print" prefixes and the print
// settings every value printer reads.

#include "debugger/symbols/values/valprint.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/command/top.h"
#include "debugger/symbols/values/charset.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/base/ui/annotate.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/values.h"

// Turns target bytes and host numbers into text on a stream, under the settings held in the
// globals below. value_print and val_print deal with absent, optimized-out and incomplete objects
// themselves and hand the rest to the current language's printer; the array printer calls
// val_print again for its elements, so nesting runs through it. The byte printers share one walker
// that hides the target's byte order. The radix commands keep a second copy of each radix to fall
// back on. _initialize_valprint has to run before anything is printed, since it registers the
// commands and gives several settings their starting values.
unsigned int print_max;
unsigned int input_radix = 10;
unsigned int output_radix = 10;
// Zero goes with an output radix of 10; set_output_radix_1 moves the two together, so set neither
// alone.
int output_format = 0;
unsigned int repeat_count_threshold = 10;
int stop_print_at_null;
int prettyprint_structs;
int prettyprint_arrays;
int unionprint;
int addressprint;

// VAL in decimal, written backwards from the end of BUF; returns where the
// text starts.  Values are printed by the million in a large array, so
// this spares the general formatter.
static char *decimal_text(char *end, ULONGEST magnitude, bool negative)
{
  char *p = end;
  *--p = '\0';
  // The test comes after the first digit, so that zero still yields "0". For 42 with NEGATIVE set,
  // the buffer fills from the right as '2', '4', '-', giving "-42".
  do {
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative)
    *--p = '-';
  // Points into the caller's buffer, not to its start, and is good only while that buffer lives.
  return p;
}

void print_longest(struct ui_file *stream, int format, int use_c_format, LONGEST val)
{
  // The longest text is 20 digits, a sign and the terminating null, 22 bytes in all, so
  // decimal_text can't run off the front.
  char buf[24];
  if (format == 'd') {
    bool negative = val < 0;
    // Negated as an unsigned number, because the smallest LONGEST has no positive counterpart: for
    // -2^63 this gives 2^63, where -val would overflow.
    ULONGEST magnitude = negative ? (ULONGEST)0 - (ULONGEST)val : (ULONGEST)val;
    fputs_filtered(decimal_text(buf + sizeof buf, magnitude, negative), stream);
    return;
  }
  if (format == 'u') {
    fputs_filtered(decimal_text(buf + sizeof buf, (ULONGEST)val, false), stream);
    return;
  }
  const char *text;
  switch (format) {
  case 'd': text = int_string(val, 10, 1, 0, 1); break;
  case 'u': text = int_string(val, 10, 0, 0, 1); break;
  case 'x': text = int_string(val, 16, 0, 0, use_c_format); break;
  case 'b': text = int_string(val, 16, 0, 2, 1); break;
  case 'h': text = int_string(val, 16, 0, 4, 1); break;
  case 'w': text = int_string(val, 16, 0, 8, 1); break;
  case 'g': text = int_string(val, 16, 0, 16, 1); break;
  case 'o': text = int_string(val, 8, 0, 0, use_c_format); break;
  default: internal_error(__FILE__, __LINE__, "failed internal consistency check");
  }
  fputs_filtered(text, stream);
}

// VAL narrowed to the LEN bytes of a type, sign-extended when SIGNED_P.
static LONGEST narrow(ULONGEST val, int len, int signed_p)
{
  // A full-width value needs no narrowing, and shifting a 64-bit number by 64 would be undefined.
  if (len <= 0 || len >= 8)
    return (LONGEST)val;
  ULONGEST mask = (((ULONGEST)1) << (len * 8)) - 1;
  val &= mask;
  // With LEN 1, 0xff has bit 7 set, so the bits above the mask are filled in and the result is -1;
  // unsigned it stays 255.
  if (signed_p && (val & (((ULONGEST)1) << (len * 8 - 1))))
    val |= ~mask;
  return (LONGEST)val;
}

// Narrows VAL to the type's length first where the type is an integer, character or boolean, since
// a constant may carry more bits than its type holds. A one-byte signed 200 therefore prints as
// -56.
void value_print_scalar_constant(struct type *t, LONGEST val, struct ui_file *stream)
{
  struct type *rt = check_typedef(t);
  int len = TYPE_LENGTH(rt);
  switch (TYPE_CODE(rt)) {
  case TYPE_CODE_BOOL:
    // Narrowing precedes the comparison, so 256 in a one-byte boolean reads as false. Values other
    // than 0 and 1 are shown as numbers rather than passed off as true.
    val = narrow((ULONGEST)val, len, 0);
    if (val == 0)
      fputs_filtered("false", stream);
    else if (val == 1)
      fputs_filtered("true", stream);
    else
      print_longest(stream, 'd', 0, val);
    return;
  case TYPE_CODE_CHAR:
  case TYPE_CODE_INT:
    if (TYPE_UNSIGNED(rt))
      print_longest(stream, 'u', 0, narrow((ULONGEST)val, len, 0));
    else
      print_longest(stream, 'd', 0, narrow((ULONGEST)val, len, 1));
    // A one-byte integer is also shown as its character.
    if (len == 1 || TYPE_CODE(rt) == TYPE_CODE_CHAR) {
      fputs_filtered(" ", stream);
      // The mask hands over the byte as 0 to 255, even where the signed number printed before it
      // is negative.
      current_language->printchar((int)(val & 0xff), stream);
    }
    return;
  case TYPE_CODE_PTR: {
    CORE_ADDR addr = (CORE_ADDR)val;
    fputs_filtered(hex_string(addr), stream);
    return;
  }
  // Other type codes, enumerations among them, print all of VAL as signed decimal, with no
  // narrowing to the type's length.
  default: print_longest(stream, 'd', 0, val); return;
  }
}

// Expects TYPE with its typedefs already resolved: a typedef's own code is not TYPE_CODE_FLT, so
// the NaN branch would be passed over. Types that aren't floating are accepted too and go through
// unpack_double as integers.
void print_floating(const unsigned char *valaddr, struct type *type, struct ui_file *stream)
{
  const floatformat *fmt = TYPE_CODE(type) == TYPE_CODE_FLT ? floatformat_from_type(type) : nullptr;
  // NaNs are taken out before the conversion to a host number, as their sign and mantissa have to
  // be read from the target bytes.
  if (fmt != nullptr && floatformat_is_nan(fmt, valaddr)) {
    if (floatformat_is_negative(fmt, valaddr))
      fputs_filtered("-", stream);
    fprintf_filtered(stream, "nan(0x%s)", floatformat_mantissa(fmt, valaddr));
    return;
  }
  int inv = 0;
  DOUBLEST d = unpack_double(type, valaddr, &inv);
  // unpack_double returns 0 along with the flag, so without this test an invalid bit pattern would
  // be shown as a genuine zero.
  if (inv) {
    fputs_filtered("<invalid float value>", stream);
    return;
  }
  char buf[80];
  // Nine significant digits tell any two IEEE single values apart, and seventeen any two doubles.
  // A four-byte 0.1 thus prints as 0.100000001, and an eight-byte one as 0.10000000000000001.
  if (TYPE_LENGTH(type) < 8)
    snprintf(buf, sizeof buf, "%.9g", (double)d);
  else if (TYPE_LENGTH(type) == 8)
    snprintf(buf, sizeof buf, "%.17g", (double)d);
  else
    snprintf(buf, sizeof buf, "%.35Lg", (long double)d);
  fputs_filtered(buf, stream);
}

void value_print_floating_constant(struct type *t, DOUBLEST val, struct ui_file *stream)
{
  struct type *rt = check_typedef(t);
  // The length limit matches the 16-byte buffer that store_typed_floating fills; anything longer,
  // or not a floating type, is formatted straight from VAL below.
  if (TYPE_CODE(rt) == TYPE_CODE_FLT && TYPE_LENGTH(rt) <= 16) {
    // Through the type's own bytes, so that a constant prints as a value
    // of its type does.
    unsigned char bytes[16] = {0};
    store_typed_floating(bytes, rt, val);
    print_floating(bytes, rt, stream);
    return;
  }
  char buf[80];
  // The cast through float rounds as storing in a four-byte type would, so the digits shown are
  // those the type can hold.
  if (TYPE_LENGTH(rt) <= 4)
    snprintf(buf, sizeof buf, "%.9g", (double)(float)val);
  else if (TYPE_LENGTH(rt) <= 8)
    snprintf(buf, sizeof buf, "%.17g", (double)val);
  else
    snprintf(buf, sizeof buf, "%.35Lg", (long double)val);
  fputs_filtered(buf, stream);
}

static void set_print(char *, int)
{
  printf_unfiltered("\"set print\" must be followed by the name of a print "
                    "subcommand.\n");
  help_list(setprintlist, "set print ", -1, kiv_stdout);
}

static void show_print(char *, int from_tty)
{
  cmd_show_list(showprintlist, from_tty, "");
}

// Registers one variable under both "set print" and "show print". VAR is untyped, so the compiler
// can't check it against VAR_TYPE: the callers pair var_boolean with an int and var_uinteger with
// an unsigned int.
static void add_print_setting(const char *name, int theclass, int var_type, void *var,
                              const char *doc)
{
  cmd_entry *c = add_set_cmd(name, theclass, var_type, var, doc, &setprintlist);
  deprecated_add_show_from_set(c, &showprintlist);
}

int longest_to_int(LONGEST arg)
{
  // The round trip detects loss: 2^31 comes back from a 32-bit int as a negative number, differs
  // from ARG and is rejected. error does not return, so callers never see the truncated result.
  int rarg = (int)arg;
  if (rarg != arg)
    error("Value out of range.");
  return rarg;
}

int val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
              CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
              int pretty)
{
  struct type *real_type = check_typedef(type);
  // A PRETTY of 2 leaves the choice to "set print pretty". It is settled here, so the language
  // printer is passed 0 or 1 in its place.
  if (pretty == 2)
    pretty = prettyprint_structs ? 1 : 0;
  // Elements of arrays pass through here one by one, which lets the user interrupt a long listing.
  QUIT;
  // An incomplete type has no usable layout, so its contents are not looked at. The test uses the
  // resolved type, while the language printer still gets TYPE as given, typedef name included.
  if (TYPE_STUB(real_type)) {
    fprintf_filtered(stream, "<incomplete type>");
    kiv_flush(stream);
    return 0;
  }
  return current_language->val_print(type, valaddr, embedded_offset, address, stream, format,
                                     deref_ref, recurse, pretty);
}

int value_print(value *val, ui_file *stream, int format, int pretty)
{
  // Must come before the optimized-out test, which looks inside VAL.
  if (val == nullptr) {
    fprintf_filtered(stream, "<address of value unknown>");
    return 0;
  }
  if (VALUE_OPTIMIZED_OUT(val)) {
    fprintf_filtered(stream, "<value optimized out>");
    return 0;
  }
  return current_language->value_print(val, stream, format, pretty);
}

void val_print_type_code_int(struct type *type, const unsigned char *valaddr,
                             struct ui_file *stream)
{
  int len = TYPE_LENGTH(type);
  if (len <= (int)sizeof(LONGEST)) {
    print_longest(stream, TYPE_UNSIGNED(type) ? 'u' : 'd', 0, unpack_long(type, valaddr));
    return;
  }
  LONGEST val;
  // Integers wider than LONGEST print in decimal only when unsigned and when the extraction
  // reports success; the others, including all wide signed ones, are shown as raw hexadecimal.
  if (TYPE_UNSIGNED(type) && extract_long_unsigned_integer(valaddr, len, &val))
    print_longest(stream, 'u', 0, val);
  else
    print_hex_chars(stream, valaddr, (unsigned int)len);
}

namespace {

// Walks LEN bytes at VALADDR from the most significant to the least.
struct byte_walk {
  // Borrowed, not copied: the bytes must outlive the walker.
  const unsigned char *valaddr;
  unsigned int len;
  // Fixed when the walker is built; without a current architecture the bytes are taken as
  // little-endian. For four such bytes, index 0 reads valaddr[3].
  bool big;
  byte_walk(const unsigned char *v, unsigned int l)
      : valaddr(v), len(l),
        big(current_kivarch != nullptr && kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN)
  {
  }
  // The I-th byte counting from the most significant.
  unsigned char operator[](unsigned int i) const { return valaddr[big ? i : len - 1 - i]; }
};

} // namespace

void print_binary_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len)
{
  byte_walk w(valaddr, len);
  for (unsigned int i = 0; i < len; i++)
    for (int bit = 7; bit >= 0; bit--)
      fprintf_filtered(stream, "%1d", (w[i] >> bit) & 1);
}

void print_octal_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len)
{
  byte_walk w(valaddr, len);
  // The phase of the first byte follows from the bit count modulo 3: the
  // digits are aligned on the least significant bit.
  int cycle = (int)((len * 8) % 3);
  // Holds the low bits of the previous byte that didn't fill an octal digit: two after case 0, one
  // after case 1, none after case 2. The next case shifts them above its own top bits. One byte
  // 0xff starts at cycle 2 and gives 3, 7, 7, so "0377" in all; 0xffff starts at cycle 1 and gives
  // 1, 7, 7, then 7, 7, 7 with the carried bit.
  unsigned char carry = 0;
  fputs_filtered("0", stream);
  for (unsigned int i = 0; i < len; i++) {
    unsigned char b = w[i];
    switch (cycle) {
    case 0:
      fprintf_filtered(stream, "%o", (b >> 5) & 7);
      fprintf_filtered(stream, "%o", (b >> 2) & 7);
      carry = b & 3;
      break;
    case 1:
      fprintf_filtered(stream, "%o", (carry << 1) | ((b >> 7) & 1));
      fprintf_filtered(stream, "%o", (b >> 4) & 7);
      fprintf_filtered(stream, "%o", (b >> 1) & 7);
      carry = b & 1;
      break;
    case 2:
      fprintf_filtered(stream, "%o", (carry << 2) | ((b >> 6) & 3));
      fprintf_filtered(stream, "%o", (b >> 3) & 7);
      fprintf_filtered(stream, "%o", b & 7);
      carry = 0;
      break;
    default: error("Internal error in octal conversion;");
    }
    // The order 0, 1, 2 has to match the number of bits each case leaves behind, since the next
    // case relies on that count.
    cycle = (cycle + 1) % 3;
  }
}

void print_decimal_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len)
{
  byte_walk w(valaddr, len);
  // Decimal digits, least significant first; 4 x LEN holds any value of
  // LEN bytes (256^len < 10^(2.41 len)).
  std::vector<unsigned char> digits(len * 4 + 1, 0);
  // Number of digits in use. It stays 0 while only zero nibbles have been seen, which drops
  // leading zeros.
  size_t used = 0;
  for (unsigned int i = 0; i < len; i++) {
    for (int shift = 4; shift >= 0; shift -= 4) {
      unsigned int carry = (w[i] >> shift) & 0xf;
      // Multiplies the number so far by 16 and adds the next nibble, digit by digit. For 0x1f,
      // nibble 1 leaves the digit 1; then 1 * 16 + 15 = 31 stores 1 and carries 3, which becomes a
      // new digit, and the result reads "31". A step never exceeds 9 * 16 + 15 = 159, so the carry
      // stays at 15 or less.
      for (size_t d = 0; d < used || carry != 0; d++) {
        if (d == digits.size())
          digits.push_back(0);
        unsigned int v = (d < used ? digits[d] * 16u : 0u) + carry;
        digits[d] = (unsigned char)(v % 10);
        carry = v / 10;
        if (d >= used)
          used = d + 1;
      }
    }
  }
  // No nibble was nonzero, or LEN was 0; the loop below would print nothing.
  if (used == 0) {
    fputs_filtered("0", stream);
    return;
  }
  for (size_t d = used; d > 0; d--)
    fprintf_filtered(stream, "%1d", digits[d - 1]);
}

// Call this before reading a member's bytes. In an 8-byte structure, a 4-byte member at bit 48
// would end at byte 6 + 4 = 10 and is refused, as is a 5-bit field at bit 60, which would end at
// bit 65.
bool val_print_field_inside(struct type *type, int fieldno)
{
  long bitpos = TYPE_FIELD_BITPOS(type, fieldno);
  long bitsize = TYPE_FIELD_BITSIZE(type, fieldno);
  long total_bits = (long)TYPE_LENGTH(type) * 8;
  if (bitpos < 0)
    return false;
  // A nonzero size marks a bit field, checked to the exact bit. A negative size, or one above the
  // 64 bits of a LONGEST, is refused.
  if (bitsize != 0)
    return bitsize > 0 && bitsize <= 64 && bitpos + bitsize <= total_bits;
  struct type *ftype = TYPE_FIELD_TYPE(type, fieldno);
  if (ftype == nullptr)
    return false;
  long length = TYPE_LENGTH(check_typedef(ftype));
  return length >= 0 && bitpos / 8 + length <= (long)TYPE_LENGTH(type);
}

void val_print_invalid_field(struct type *type, int fieldno, struct ui_file *stream)
{
  fputs_filtered(TYPE_FIELD_BITSIZE(type, fieldno) != 0 ? "<invalid bit field>"
                                                        : "<invalid member offset>",
                 stream);
}

void print_hex_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len)
{
  byte_walk w(valaddr, len);
  fputs_filtered("0x", stream);
  for (unsigned int i = 0; i < len; i++)
    fprintf_filtered(stream, "%02x", w[i]);
}

void print_char_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len)
{
  byte_walk w(valaddr, len);
  unsigned int i = 0;
  // Stops one short of the end, so that a value made only of zero bytes still shows one character.
  while (i + 1 < len && w[i] == 0)
    i++;
  for (; i < len; i++)
    current_language->emitchar(w[i], stream, '\'');
}

void val_print_array_elements(struct type *type, const unsigned char *valaddr, CORE_ADDR,
                              struct ui_file *stream, int format, int deref_ref, int recurse,
                              int pretty, unsigned int first)
{
  struct type *elttype = TYPE_TARGET_TYPE(type);
  unsigned int eltlen = (unsigned int)TYPE_LENGTH(check_typedef(elttype));
  // An element of length zero would make the division below fail.
  if (eltlen == 0 || TYPE_LENGTH(type) <= 0)
    return;
  // Counts whole elements only; leftover bytes at the end of the array are not printed.
  unsigned int len = (unsigned int)TYPE_LENGTH(type) / eltlen;
  unsigned int things_printed = 0;
  unsigned int i;
  annotate_array_section_begin((int)first, elttype);
  for (i = first; i < len && things_printed < print_max; i++) {
    // Tests for index 0, not FIRST, so a walk that starts at 1 opens with a separator.
    if (i != 0) {
      if (prettyprint_arrays) {
        fputs_filtered(",\n", stream);
        print_spaces_filtered(2 + 2 * recurse, stream);
      } else {
        fputs_filtered(", ", stream);
      }
    }
    wrap_here(n_spaces(2 + 2 * recurse));
    unsigned int rep1 = i + 1;
    unsigned int reps = 1;
    // Elements count as equal when all their bytes match, padding included. The scan runs on to
    // the end of the array even past the print limit, so the count shown is that of the whole run.
    while (rep1 < len && memcmp(valaddr + i * eltlen, valaddr + rep1 * eltlen, eltlen) == 0) {
      ++reps;
      ++rep1;
    }
    // Strictly greater: with a threshold of 10, ten equal elements are printed one by one, and
    // eleven become one element and "<repeats 11 times>".
    if (reps > repeat_count_threshold) {
      val_print(elttype, valaddr + i * eltlen, 0, 0, stream, format, deref_ref, recurse + 1,
                pretty);
      annotate_elt_rep(reps);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      annotate_elt_rep_end();
      // Rests on the last element of the run; the loop's increment then moves on to the first one
      // that differs.
      i = rep1 - 1;
      // A folded run is charged the threshold, not its length. With a limit of 200 and a threshold
      // of 10, twenty folded runs use up the limit, however long each is.
      things_printed += repeat_count_threshold;
    } else {
      val_print(elttype, valaddr + i * eltlen, 0, 0, stream, format, deref_ref, recurse + 1,
                pretty);
      annotate_elt();
      things_printed++;
    }
  }
  annotate_array_section_end();
  if (i < len)
    fprintf_filtered(stream, "...");
}

// Reads LEN bytes at MEMADDR into MYADDR, byte by byte after a failing
// whole read; returns the count read and leaves the error in *ERRNOPTR.
static int read_memory_prefix(CORE_ADDR memaddr, unsigned char *myaddr, int len, int *errnoptr)
{
  *errnoptr = value_target.read_memory(memaddr, myaddr, len);
  if (*errnoptr == 0)
    return len;
  // Starts over from the first byte, because the failed read doesn't tell how much of it arrived.
  // If the single bytes all succeed, the error is back to 0 and the full LEN is returned.
  int n = 0;
  for (; n < len; n++) {
    *errnoptr = value_target.read_memory(memaddr + (CORE_ADDR)n, myaddr + n, 1);
    if (*errnoptr != 0)
      break;
  }
  return n;
}

int val_print_string(CORE_ADDR addr, int len, int width, struct ui_file *stream)
{
  // Widths outside 1 to 8 are treated as 1; the 8-byte peek buffer further down relies on this
  // bound.
  if (width <= 0 || width > 8)
    width = 1;
  unsigned int fetchlimit = len == -1 ? print_max : std::min((unsigned int)len, print_max);
  if (len > 0)
    fetchlimit = (unsigned int)len;
  std::vector<unsigned char> buffer;
  int errcode = 0;
  unsigned int nfetch = 0; // characters fetched
  bool found_nul = false;
  if (len > 0) {
    buffer.resize((size_t)len * (size_t)width);
    int got = read_memory_prefix(addr, buffer.data(), (int)buffer.size(), &errcode);
    // Rounds down to whole characters: six bytes read at width 4 count as one character.
    nfetch = (unsigned int)got / (unsigned int)width;
  } else if (len == -1) {
    // The length isn't known, so at most eight characters are read at a time, which limits how far
    // a read goes past the terminator.
    unsigned int chunksize = std::min(8u, fetchlimit);
    while (nfetch < fetchlimit) {
      QUIT;
      unsigned int want = std::min(chunksize, fetchlimit - nfetch);
      size_t old = buffer.size();
      buffer.resize(old + (size_t)want * (size_t)width);
      int got = read_memory_prefix(addr + (CORE_ADDR)old, buffer.data() + old,
                                   (int)(want * (unsigned int)width), &errcode);
      unsigned int chars = (unsigned int)got / (unsigned int)width;
      for (unsigned int k = 0; k < chars; k++) {
        ULONGEST c = extract_unsigned_integer(buffer.data() + old + (size_t)k * width, width);
        // Counted before the test, so the terminator is part of NFETCH and of the returned count:
        // "abc" gives 4.
        nfetch++;
        if (c == 0) {
          found_nul = true;
          // The terminator came before the unreadable memory, so the string is complete and the
          // failed read beyond it is not reported.
          errcode = 0;
          break;
        }
      }
      if (found_nul || errcode != 0)
        break;
    }
  }
  bool force_ellipsis = false;
  if (len == -1 && !found_nul) {
    if (errcode == 0) {
      unsigned char peek[8];
      // The limit was reached with no terminator, so one more character decides: if it is null,
      // the string ended exactly at the limit and gets no ellipsis. A failure of this extra read
      // is not reported and adds no ellipsis either.
      if (value_target.read_memory(addr + (CORE_ADDR)nfetch * (CORE_ADDR)width, peek, width) == 0 &&
          extract_unsigned_integer(peek, width) != 0)
        force_ellipsis = true;
    }
  } else if (len >= 0 && (errcode != 0 || nfetch < (unsigned int)len)) {
    force_ellipsis = true;
  }
  QUIT;
  // An empty string that was read without error is still printed, while a failure on the first
  // character leaves only the error text.
  if (errcode == 0 || nfetch > 0) {
    if (addressprint)
      fputs_filtered(" ", stream);
    current_language->printstr(stream, buffer.data(), nfetch, width, force_ellipsis);
  }
  if (errcode != 0) {
    // Start of the first character that couldn't be read whole, which at widths above 1 may lie
    // before the failing byte. At width 4 with six bytes read, it is ADDR + 4.
    CORE_ADDR bad = addr + (CORE_ADDR)nfetch * (CORE_ADDR)width;
    if (errcode == EIO)
      fprintf_filtered(stream, " <Address 0x%s out of bounds>", phex_nz(bad, 4));
    else
      fprintf_filtered(stream, " <Error reading address 0x%s: %s>", phex_nz(bad, 4),
                       safe_strerror(errcode));
  }
  kiv_flush(stream);
  return (int)nfetch;
}

// The radix commands.

static void set_input_radix_1(int from_tty, unsigned int radix)
{
  // error leaves the function, so INPUT_RADIX is not touched for a rejected radix.
  if (radix < 2) {
    error("Nonsense input radix ``decimal %u''; input radix unchanged.", radix);
  }
  input_radix = radix;
  if (from_tty)
    printf_filtered("Input radix now set to decimal %u, hex %x, octal %o.\n", radix, radix, radix);
}

static void set_output_radix_1(int from_tty, unsigned int radix)
{
  // Only radices with a matching format are accepted. The default arm leaves before either
  // OUTPUT_FORMAT or OUTPUT_RADIX has been completed as a pair, so both keep their old values.
  switch (radix) {
  case 16: output_format = 'x'; break;
  case 10: output_format = 0; break;
  case 8: output_format = 'o'; break;
  default: error("Unsupported output radix ``decimal %u''; output radix unchanged.", radix);
  }
  output_radix = radix;
  if (from_tty)
    printf_filtered("Output radix now set to decimal %u, hex %x, octal %o.\n", radix, radix, radix);
}

// The radix in force before a "set input-radix" or "set output-radix"
// stores the typed one, so that a rejected value can be undone.
static unsigned int input_radix_1 = 10;
// Has to start equal to output_radix; otherwise a first rejected command would restore a radix
// that was never in force.
static unsigned int output_radix_1 = 10;

static void set_input_radix(char *, int from_tty, cmd_entry *)
{
  // The unsigned setting stores a typed 0 as "unlimited"; as a radix it
  // is the nonsense 0.
  unsigned int typed = input_radix == UINT_MAX ? 0 : input_radix;
  // Put back before the check: when set_input_radix_1 raises its error, the rest is skipped and
  // the old radix is already in place. The saved copy is updated only after success.
  input_radix = input_radix_1;
  set_input_radix_1(from_tty, typed);
  input_radix_1 = input_radix;
}

static void set_output_radix(char *, int from_tty, cmd_entry *)
{
  unsigned int typed = output_radix == UINT_MAX ? 0 : output_radix;
  // Same order as for the input radix. Typing 12 here restores the old value, then fails in the
  // switch and leaves it standing.
  output_radix = output_radix_1;
  set_output_radix_1(from_tty, typed);
  output_radix_1 = output_radix;
}

static void set_radix(char *arg, int from_tty)
{
  unsigned int radix = arg == nullptr ? 10 : (unsigned int)parse_and_eval_long(arg);
  // Output goes first because its check is the stricter one: 8, 10 and 16 also pass the input
  // check, so a rejected radix such as 12 changes neither setting.
  set_output_radix_1(0, radix);
  // This command doesn't pass through set_output_radix, so the saved copy must be brought up to
  // date here; a later rejected "set output-radix" would otherwise bring back an older radix.
  output_radix_1 = output_radix;
  set_input_radix_1(0, radix);
  input_radix_1 = input_radix;
  if (from_tty)
    printf_filtered("Input and output radices now set to decimal %u, hex %x, octal %o.\n", radix,
                    radix, radix);
}

static void show_radix(char *, int from_tty)
{
  if (!from_tty)
    return;
  if (input_radix == output_radix) {
    printf_filtered("Input and output radices set to decimal %u, hex %x, octal %o.\n", input_radix,
                    input_radix, input_radix);
  } else {
    printf_filtered("Input radix set to decimal %u, hex %x, octal %o.\n", input_radix, input_radix,
                    input_radix);
    printf_filtered("Output radix set to decimal %u, hex %x, octal %o.\n", output_radix,
                    output_radix, output_radix);
  }
}
void _initialize_valprint(void)
{
  add_prefix_cmd("print", no_class, set_print, "Generic command for setting how things print.",
                 &setprintlist, "set print ", 0, &setlist);
  add_alias_cmd("p", "print", no_class, 1, &setlist);
  add_alias_cmd("pr", "print", no_class, 1, &setlist);
  add_prefix_cmd("print", no_class, show_print, "Generic command for showing print settings.",
                 &showprintlist, "show print ", 0, &showlist);
  add_alias_cmd("p", "print", no_class, 1, &showlist);
  add_alias_cmd("pr", "print", no_class, 1, &showlist);

  add_print_setting("elements", no_class, var_uinteger, &print_max,
                    "Set limit on string chars or array elements to print.\n"
                    "\"set print elements 0\" causes there to be no limit.");
  add_print_setting("null-stop", no_class, var_boolean, &stop_print_at_null,
                    "Set printing of char arrays to stop at first null "
                    "char.");
  add_print_setting("repeats", no_class, var_uinteger, &repeat_count_threshold,
                    "Set threshold for repeated print elements.\n"
                    "\"set print repeats 0\" causes all elements to be "
                    "individually printed.");
  add_print_setting("pretty", class_support, var_boolean, &prettyprint_structs,
                    "Set prettyprinting of structures.");
  add_print_setting("union", class_support, var_boolean, &unionprint,
                    "Set printing of unions interior to structures.");
  add_print_setting("array", class_support, var_boolean, &prettyprint_arrays,
                    "Set prettyprinting of arrays.");
  add_print_setting("address", class_support, var_boolean, &addressprint,
                    "Set printing of addresses.");

  cmd_entry *c = add_set_cmd("input-radix", class_support, var_uinteger, &input_radix,
                             "Set default input radix for entering numbers.", &setlist);
  deprecated_add_show_from_set(c, &showlist);
  // Without this hook the typed number would stay in input_radix unchecked.
  set_cmd_sfunc(c, set_input_radix);
  c = add_set_cmd("output-radix", class_support, var_uinteger, &output_radix,
                  "Set default output radix for printing of values.", &setlist);
  deprecated_add_show_from_set(c, &showlist);
  set_cmd_sfunc(c, set_output_radix);
  add_cmd("radix", class_support, set_radix,
          "Set default input and output number radices.\n"
          "Use 'set input-radix' or 'set output-radix' to independently set each.\n"
          "Without an argument, sets both radices back to the default value of 10.",
          &setlist);
  add_cmd("radix", class_support, show_radix,
          "Show the default input and output number radices.\n"
          "Use 'show input-radix' or 'show output-radix' to independently show each.",
          &showlist);

  // Until these run, print_max is 0 and a nonempty array would print no elements, only "...".
  prettyprint_structs = 0;
  addressprint = 1;
  prettyprint_arrays = 0;
  unionprint = 1;
  print_max = 200;
}
