// Printing of tagged SCM words: immediates, pairs and lists, closures,
// symbols, strings, vectors and primitive procedures, read cell by cell
// from the program's memory.
#include "debugger/symbols/lang/scheme/scm-lang.h"

#include <cstring>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"

namespace {

// Special objects, numbered by the word shifted right by 9.
const char *const scm_isymnames[] = {"and",          "begin",
                                     "case",         "cond",
                                     "do",           "if",
                                     "lambda",       "let",
                                     "let*",         "letrec",
                                     "or",           "quote",
                                     "set!",         "define",
                                     "apply",        "call-with-current-continuation",
                                     "#f",           "#t",
                                     "#<undefined>", "#<eof>",
                                     "()",           "#<unspecified>"};
// Taken from the table so the bound in scm_scmval_print follows it. The order of the names is
// fixed by the words: 8564 >> 9 is 16, "#f", and 9076 >> 9 is 17, "#t".
const int scm_nisyms = sizeof scm_isymnames / sizeof scm_isymnames[0];

// Nesting beyond which a list prints as "...".
const int scm_max_list_depth = 6;

bool scm_is_heap(LONGEST word)
{
  return (word & 7) == 0;
}

// Whether WORD is a pair: a heap cell whose first field does not mark
// another kind of object.
bool scm_is_pair(LONGEST word)
{
  // Must come before the read: an immediate is not an address.
  if (!scm_is_heap(word))
    return false;
  LONGEST car = scm_get_field(word, 0);
  // An even first field is an ordinary element, and the tag 1 is a reference to a global cell;
  // both make a pair. Other odd tags mark another object: 13, for instance, has the low bits 5 and
  // is a string.
  return !((car & 1) != 0 && (car & 7) != 1);
}

void scm_print_unknown(LONGEST word, const char *kind, struct ui_file *stream)
{
  fprintf_filtered(stream, "#<unknown-%s", kind);
  // Only a multiple of the word size can be the address of a cell, so the two fields are shown
  // just for those.
  if (word % scm_word_size() == 0)
    fprintf_filtered(stream, " (0x%lx . 0x%lx) @", (long)scm_get_field(word, 0),
                     (long)scm_get_field(word, 1));
  fprintf_filtered(stream, " 0x%s>", paddr_nz((CORE_ADDR)word));
}

// The elements of the list at WORD, without the parentheses.
void scm_print_list(LONGEST word, struct ui_file *stream, int format, int deref_ref, int recurse,
                    int pretty)
{
  // Each element is printed with RECURSE one higher, so this also ends a structure that contains
  // itself through its first fields. The caller has written the parentheses, giving "(...)".
  if (recurse > scm_max_list_depth) {
    fputs_filtered("...", stream);
    return;
  }
  // WORD is not tested here; the caller must pass the address of a readable cell.
  scm_scmval_print(scm_get_field(word, 0), stream, format, deref_ref, recurse + 1, pretty);
  LONGEST rest = scm_get_field(word, 1);
  unsigned int printed = 1;
  while (scm_is_pair(rest)) {
    QUIT;
    fputs_filtered(" ", stream);
    // The first element is already out, so with a limit of 3 a list of five prints as "a b c ...".
    // The limit also ends a list whose tail leads back into itself.
    if (printed >= print_max) {
      fputs_filtered("...", stream);
      return;
    }
    scm_scmval_print(scm_get_field(rest, 0), stream, format, deref_ref, recurse + 1, pretty);
    printed++;
    rest = scm_get_field(rest, 1);
  }
  // False ends a proper list and is not shown. Any other tail that is no pair is printed after a
  // dot, as in "1 . 2".
  if (rest != SCM_BOOL_F) {
    fputs_filtered(" . ", stream);
    scm_scmval_print(rest, stream, format, deref_ref, recurse + 1, pretty);
  }
}

// Reads LEN bytes of the object's data at ADDR in blocks, handing each to
// EMIT.
template <typename Emit>
void scm_read_chars(CORE_ADDR addr, LONGEST len, Emit emit)
{
  unsigned char buf[64];
  while (len > 0) {
    QUIT;
    // The comparison is made in the wide type before narrowing, so a huge length cannot turn into
    // a wrong block size. 150 bytes are read as 64, 64 and 22.
    int n = len > (LONGEST)sizeof buf ? (int)sizeof buf : (int)len;
    value_read_memory(addr, buf, n);
    for (int i = 0; i < n; i++)
      emit(buf[i]);
    addr += (CORE_ADDR)n;
    len -= n;
  }
}

void scm_print_string(LONGEST word, struct ui_file *stream)
{
  // The length sits above the low 8 bits of the first field: 0x50d is kind 13 with length 5. The
  // unsigned shift fills with zeros, so the length cannot come out negative.
  LONGEST len = (LONGEST)((ULONGEST)scm_get_field(word, 0) >> 8);
  CORE_ADDR data = (CORE_ADDR)scm_get_field(word, 1);
  // A limit of 0 or UINT_UNLIMITED means no cut. Otherwise the dots go inside the closing quote.
  bool cut = print_max != 0 && print_max != UINT_UNLIMITED && len > (LONGEST)print_max;
  if (cut)
    len = print_max;
  fputs_filtered("\"", stream);
  scm_read_chars(data, len, [stream](unsigned char c) {
    if (c == '"' || c == '\\')
      fputc_filtered('\\', stream);
    fputc_filtered(c, stream);
  });
  fputs_filtered(cut ? "...\"" : "\"", stream);
}

// Sorts the object by its first field, from the shortest tag to the longest: three bits for global
// references and closures, one bit for pairs, seven bits for the rest. WORD must have its low
// three bits clear.
void scm_print_heap(LONGEST word, struct ui_file *stream, int format, int deref_ref, int recurse,
                    int pretty)
{
  LONGEST car = scm_get_field(word, 0);
  int kind = (int)(car & 0x7f);
  if ((kind & 7) == 1) {
    // A pair whose first field refers to a global cell; a cell without a
    // value there is an unfinished binding.
    if (scm_get_field(car - 1, 1) == 0) {
      fprintf_filtered(stream, "#<latte ???");
      fprintf_filtered(stream, " #X%s>", paddr_nz((CORE_ADDR)word));
      return;
    }
    // Sends the cell on to the pair branch below, where the reference is followed as the list's
    // first element.
    kind = 0;
  }
  if ((kind & 1) == 0) {
    fputs_filtered("(", stream);
    scm_print_list(word, stream, format, deref_ref, recurse, pretty);
    fputs_filtered(")", stream);
    return;
  }
  // The low bits 3 are a tag on the address of another cell, and subtracting 3 gives that address.
  // The kinds in the switch below all end in 5 or 7, so this test takes none of them.
  if ((kind & 7) == 3) {
    fputs_filtered("#<CLOSURE ", stream);
    scm_print_list(scm_get_field(car - 3, 0), stream, format, deref_ref, recurse, pretty);
    fputs_filtered(">", stream);
    return;
  }
  switch (kind) {
  case 5:
  case 7: {
    // These characters go out bare, without the quotes and escapes of scm_print_string and without
    // its cut at print_max.
    LONGEST len = (LONGEST)((ULONGEST)car >> 8);
    scm_read_chars((CORE_ADDR)scm_get_field(word, 1), len,
                   [stream](unsigned char c) { fputc_filtered(c, stream); });
    return;
  }
  case 13: scm_print_string(word, stream); return;
  case 21: {
    LONGEST len = (LONGEST)((ULONGEST)car >> 8);
    CORE_ADDR data = (CORE_ADDR)scm_get_field(word, 1);
    fputs_filtered("#(", stream);
    for (LONGEST i = 0; i < len; i++) {
      QUIT;
      if (i > 0)
        fputs_filtered(" ", stream);
      // The elements are consecutive words, so scm_get_field serves as an array read: with 8-byte
      // words element 3 is at DATA + 24.
      scm_scmval_print(scm_get_field((LONGEST)data, (int)i), stream, format, deref_ref, recurse + 1,
                       pretty);
    }
    fputs_filtered(")", stream);
    return;
  }
  case 85:
  case 87:
  case 93:
  case 95:
  case 101:
  case 103:
  case 109:
  case 111:
  case 117:
  case 119:
  case 125: {
    // The procedure is shown by the number above the low 8 bits, not by name: a first field of
    // 0x355 is kind 85 and prints "#3".
    std::string num = "#" + std::to_string((long)(car >> 8));
    fprintf_filtered(stream, "#<primitive-procedure %s>", num.c_str());
    return;
  }
  default: scm_print_unknown(word, "type", stream);
  }
}

} // namespace

// Decides by the low three bits of WORD: immediates are printed here, heap cells go to
// scm_print_heap, which comes back here for each element. References are followed by looping, not
// recursion, so a long chain costs no stack.
void scm_scmval_print(LONGEST word, struct ui_file *stream, int format, int deref_ref, int recurse,
                      int pretty)
{
  // Damaged memory may chain global cells into a ring.
  for (int hops = 0;; hops++) {
    QUIT;
    if (hops > 1000)
      error("Chain of global cells at 0x%s does not end.", paddr_nz((CORE_ADDR)word));
    switch (word & 7) {
    case 2:
    // Only the low two bits are the tag, so odd and even numbers show up as different cases: 5 is
    // the word 22 (low bits 6) and 6 is 26 (low bits 2).
    case 6: print_longest(stream, format ? format : 'd', 1, word >> 2); return;
    case 4:
      // The character code is the byte above the tag: 0x41f4 prints as "#\A".
      if ((word & 0xff) == 0xf4) {
        scm_printchar((int)((word >> 8) & 0xff), stream);
        return;
      }
      // The word comes from the program's memory and may hold anything, so the index is checked at
      // both ends before the table is used; a word out of range falls through to the unknown form.
      if ((word & 0x87) == 4 && (word >> 9) >= 0 && (word >> 9) < scm_nisyms) {
        fputs_filtered(scm_isymnames[word >> 9], stream);
        return;
      }
      if ((word & 0xff) == 0xfc) {
        // Three parts are unpacked: 11 bits from bit 8, bit 19 for the sign character, and the
        // rest from bit 20. The word 0x2001fc prints as "#@1+2".
        fprintf_filtered(stream, "#@%ld%c%ld", (long)((word >> 8) & 0x7ff),
                         (word & (1 << 19)) ? '-' : '+', (long)(word >> 20));
        return;
      }
      scm_print_unknown(word, "immediate", stream);
      return;
    case 1:
      // A reference to a global cell: print the cell's value.
      word = scm_get_field(word - 1, 0);
      continue;
    case 0: scm_print_heap(word, stream, format, deref_ref, recurse, pretty); return;
    // The tags 3, 5 and 7 occur in the first field of a heap object, not in a value of its own.
    default: scm_print_unknown(word, "immediate", stream); return;
    }
  }
}

int scm_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                  CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                  int pretty)
{
  if (!is_scmvalue_type(type))
    return c_val_print(type, valaddr, 0, address, stream, format, deref_ref, recurse, pretty);
  (void)embedded_offset;
  // The length is taken behind the typedef, since SCM may be a typedef of an integer.
  LONGEST word = extract_signed_integer(valaddr, TYPE_LENGTH(check_typedef(type)));
  scm_scmval_print(word, stream, format, deref_ref, recurse, pretty);
  kiv_flush(stream);
  return 0;
}

int scm_value_print(struct value *val, struct ui_file *stream, int format, int pretty)
{
  // Starts at depth 0, the count that scm_print_list measures against its limit.
  return val_print(VALUE_TYPE(val), VALUE_CONTENTS(val), 0, VALUE_ADDRESS(val), stream, format, 1,
                   0, pretty);
}
