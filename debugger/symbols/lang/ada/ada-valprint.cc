// The Ada value printer: arrays as parenthesised aggregates with their
// first index when it is not the default, strings in double quotes with
// bracket notation for unprintable characters, records as lists of
// "name => value", following variant parts and wrapper fields,
// enumeration literals by name, fixed-point values as decimal reals,
// access values with the tag name of tagged objects, and runs of equal
// elements folded into "<repeats N times>".

#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/ada/ada-print.h"
#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"

static int print_contents(struct type *type, const unsigned char *valaddr0, int embedded_offset,
                          CORE_ADDR address, struct ui_file *stream, int format, int deref_ref,
                          int recurse, int pretty);

/* Characters and strings.  */

void ada_emit_char(int c, struct ui_file *stream, int quoter, int type_len)
{
  // Any width other than 2 is treated as one byte.
  if (type_len != 2)
    type_len = 1;
  // Drops the bits above the character's width, which also undoes sign extension: a one-byte -23
  // becomes hex e9 and not a longer value.
  c &= (1 << (type_len * 8)) - 1;
  // isascii is tested first, so isprint is not called with two-byte values outside the range it
  // accepts.
  if (isascii(c) && isprint(c)) {
    // A double quote inside a string would look like its end, so it is written in brackets as
    // ["""]. In a character literal the quoter is a single quote, and both kinds of quote are
    // printed as they are.
    if (c == quoter && c == '"')
      fprintf_filtered(stream, "[\"%c\"]", quoter);
    else
      fprintf_filtered(stream, "%c", c);
  } else {
    // Two hex digits per byte, padded with zeros: a line feed gives ["0a"], and hex 3b1 in a
    // two-byte string gives ["03b1"].
    fprintf_filtered(stream, "[\"%0*x\"]", type_len * 2, c);
  }
}

void ada_emit_char_1(int c, struct ui_file *stream, int quoter)
{
  ada_emit_char(c, stream, quoter, 1);
}

void ada_printchar(int c, struct ui_file *stream)
{
  fputs_filtered("'", stream);
  ada_emit_char(c, stream, '\'', 1);
  fputs_filtered("'", stream);
}

// The index counts characters, not bytes, so wider characters are read at i * type_len. The
// comparisons in print_ada_string depend on this to compare whole characters.
static int char_at(const unsigned char *string, int i, int type_len)
{
  if (type_len == 1)
    return string[i];
  return (int)extract_unsigned_integer(string + i * type_len, type_len);
}

// Prints quoted text and folded runs as a comma-separated list. With a repeat threshold of 10,
// twelve a's followed by "bc" print as 'a' <repeats 12 times>, "bc".
static void print_ada_string(struct ui_file *stream, const unsigned char *string,
                             unsigned int length, int force_ellipses, int type_len)
{
  // Quotes are opened only when a character is printed, so an empty string would otherwise print
  // nothing.
  if (length == 0) {
    fputs_filtered("\"\"", stream);
    return;
  }
  unsigned int things_printed = 0;
  int in_quotes = 0;
  int need_comma = 0;
  unsigned int i;
  for (i = 0; i < length && things_printed < print_max; i += 1) {
    QUIT;
    unsigned int rep1 = i + 1, reps = 1;
    // Counts how many characters from i on are equal. A run no longer than the threshold is not
    // folded; its characters are printed one per pass.
    while (rep1 < length &&
           char_at(string, (int)rep1, type_len) == char_at(string, (int)i, type_len)) {
      rep1 += 1;
      reps += 1;
    }
    if (reps > repeat_count_threshold) {
      // A folded run stands outside the quotes, so an open quote is closed first. Under inspect_it
      // the quote itself is escaped with a backslash.
      if (in_quotes) {
        fputs_filtered(inspect_it ? "\\\", " : "\", ", stream);
        in_quotes = 0;
      }
      fputs_filtered("'", stream);
      ada_emit_char(char_at(string, (int)i, type_len), stream, '\'', type_len);
      fputs_filtered("'", stream);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      // Stops on the last character of the run, because the loop's own increment then moves to the
      // first one after it.
      i = rep1 - 1;
      // A folded run counts as repeat_count_threshold items against print_max, however long it is.
      things_printed += repeat_count_threshold;
      need_comma = 1;
    } else {
      if (!in_quotes) {
        if (need_comma)
          fputs_filtered(", ", stream);
        fputs_filtered(inspect_it ? "\\\"" : "\"", stream);
        in_quotes = 1;
      }
      ada_emit_char(char_at(string, (int)i, type_len), stream, '"', type_len);
      things_printed += 1;
    }
  }
  if (in_quotes)
    fputs_filtered(inspect_it ? "\\\"" : "\"", stream);
  // i is still below length only if print_max ended the loop, so the ellipsis marks text left out.
  if (force_ellipses || i < length)
    fputs_filtered("...", stream);
}

void ada_printstr(struct ui_file *stream, const unsigned char *string, unsigned int length,
                  int width, int force_ellipses)
{
  // print_ada_string takes the ellipsis flag before the character width, the reverse of this
  // function's parameters.
  print_ada_string(stream, string, length, force_ellipses, width);
}

/* Scalars.  */

void ada_print_scalar(struct type *type, LONGEST val, struct ui_file *stream)
{
  type = ada_check_typedef(type);
  // Follows a range down to its base type, so that a range of an enumeration prints literals. The
  // loop ends at a missing target, at a type that is its own target, or after 32 steps.
  for (int guard = 0; TYPE_CODE(type) == TYPE_CODE_RANGE && guard < 32; guard++) {
    if (TYPE_TARGET_TYPE(type) == nullptr || TYPE_TARGET_TYPE(type) == type)
      break;
    type = ada_check_typedef(TYPE_TARGET_TYPE(type));
  }
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_ENUM: {
    int i;
    // Literals are matched by value, not by position, since an enumeration's values may have gaps.
    // A value that matches no literal prints as a number.
    for (i = 0; i < TYPE_NFIELDS(type); i++)
      if (TYPE_FIELD_BITPOS(type, i) == val)
        break;
    if (i < TYPE_NFIELDS(type))
      fputs_filtered(ada_enum_name(TYPE_FIELD_NAME(type, i)), stream);
    else
      print_longest(stream, 'd', 0, val);
    break;
  }
  case TYPE_CODE_INT: print_longest(stream, TYPE_UNSIGNED(type) ? 'u' : 'd', 0, val); break;
  // The current language prints the character, so the notation follows that language even though
  // the caller is the Ada printer.
  case TYPE_CODE_CHAR: current_language->printchar((int)(val & 0xff), stream); break;
  case TYPE_CODE_BOOL: fputs_filtered(val ? "true" : "false", stream); break;
  // Reached when the loop above could not get from the range to a base type.
  case TYPE_CODE_RANGE: print_longest(stream, 'd', 0, val); break;
  case TYPE_CODE_BITSTRING:
  case TYPE_CODE_COMPLEX:
  case TYPE_CODE_TYPEDEF:
  case TYPE_CODE_TEMPLATE:
  case TYPE_CODE_TEMPLATE_ARG:
  case TYPE_CODE_NAMESPACE: error("Invalid type code in symbol table.");
  default: warning("internal error: unhandled type in ada_print_scalar"); break;
  }
  kiv_flush(stream);
}

/* Reals.  */

static void print_ada_real(struct type *type, const unsigned char *valaddr, struct ui_file *stream)
{
  // The number is printed into memory first because its text has to be adjusted to Ada form: "3"
  // becomes "3.0" and "1e+20" becomes "1.0e+20".
  struct ui_file *tmp = mem_fileopen();
  print_floating(valaddr, type, tmp);
  long len;
  char *buf = ui_file_xstrdup(tmp, &len);
  ui_file_delete(tmp);
  // The string takes its own copy, so the buffer can be freed at once.
  std::string s(buf);
  xfree(buf);
  size_t p;
  if ((p = s.find("inf")) != std::string::npos || (p = s.find("Inf")) != std::string::npos ||
      (p = s.find("INF")) != std::string::npos) {
    // Text after the infinity marker is cut off, while a sign in front stays: "-inf" becomes
    // "-Inf".
    s.replace(p, 3, "Inf");
    s.resize(p + 3);
  } else if ((p = s.find("nan")) != std::string::npos || (p = s.find("NaN")) != std::string::npos ||
             (p = s.find("Nan")) != std::string::npos) {
    // Text after the marker is kept here, but a leading minus is removed: "-nan" becomes "NaN".
    s.replace(p, 3, "NaN");
    if (!s.empty() && s[0] == '-')
      s.erase(0, 1);
  } else if (s.find('.') == std::string::npos) {
    // The ".0" has to go before the exponent; added at the end it would become part of the
    // exponent.
    size_t e = s.find('e');
    if (e != std::string::npos)
      s.insert(e, ".0");
    else
      s += ".0";
  }
  fputs_filtered(s.c_str(), stream);
}

/* Arrays.  */

static int print_first_index(struct type *type, struct ui_file *stream)
{
  // Writes "low => " in front of an array's elements when the lower bound is not the one a reader
  // would assume. An array over 5 .. 9 starts with "5 => ", while one over 1 .. 5 gets no prefix.
  // Returns 1 if a prefix was written.
  struct type *index_type = TYPE_NFIELDS(type) > 0 ? TYPE_INDEX_TYPE(type) : nullptr;
  if (index_type == nullptr || TYPE_CODE(index_type) != TYPE_CODE_RANGE)
    return 0;
  LONGEST low = TYPE_FIELD_BITPOS(index_type, 0), high = TYPE_FIELD_BITPOS(index_type, 1);
  // An empty array has no first element to label.
  if (high < low)
    return 0;
  struct type *base = TYPE_TARGET_TYPE(index_type);
  // Without a usable base type, the bound is printed as a plain integer.
  if (base == nullptr || TYPE_CODE(base) == TYPE_CODE_UNDEF)
    base = builtin_type_long;
  base = ada_check_typedef(base);
  // For an enumeration the assumed lower bound is the first literal's value; for other index types
  // it is 1.
  if (TYPE_CODE(base) == TYPE_CODE_ENUM) {
    if (TYPE_NFIELDS(base) > 0 && low == TYPE_FIELD_BITPOS(base, 0))
      return 0;
  } else if (low == 1) {
    return 0;
  }
  ada_print_scalar(base, low, stream);
  fputs_filtered(" => ", stream);
  return 1;
}

// Prints elements that are not byte-aligned by unpacking each into a temporary value. Element i
// starts at bit bitoffset + i * bitsize: with 3-bit elements and no offset, element 5 starts at
// bit 15, which is byte 1, bit 7.
static void print_packed_elements(struct type *type, const unsigned char *valaddr, int bitoffset,
                                  struct ui_file *stream, int format, int recurse, int pretty)
{
  struct type *elttype = ada_check_typedef(TYPE_TARGET_TYPE(type));
  unsigned int eltlen = (unsigned)TYPE_LENGTH(elttype);
  unsigned int bitsize = TYPE_FIELD_BITSIZE(type, 0);
  LONGEST low, high;
  unsigned int len = 1;
  // If the bounds cannot be found, len stays 1 and a single element is printed. A high bound below
  // the low one gives 0, which avoids the unsigned wraparound of the subtraction.
  if (get_discrete_bounds(TYPE_FIELD_TYPE(type, 0), &low, &high) >= 0)
    len = high < low ? 0 : (unsigned)(high - low + 1);
  // Every element creates a temporary value. Those made after this mark are released together at
  // the end.
  struct value *mark = value_mark();
  unsigned int i = 0, things_printed = 0;
  // Each pass handles one run of equal elements. print_max is checked between runs, so a run is
  // not broken off in the middle and the count can go slightly past the limit.
  while (i < len && things_printed < print_max) {
    if (i != 0) {
      if (prettyprint_arrays) {
        fprintf_filtered(stream, ",\n");
        print_spaces_filtered(2 + 2 * recurse, stream);
      } else {
        fprintf_filtered(stream, ", ");
      }
    }
    wrap_here(n_spaces(2 + 2 * recurse));
    struct value *v0 =
        ada_value_primitive_packed_val(nullptr, valaddr, (long)(bitoffset + i * bitsize) / 8,
                                       (int)((bitoffset + i * bitsize) % 8), (int)bitsize, elttype);
    unsigned int i0 = i;
    // Moves i to the first element that differs from v0, or to len. Afterwards i - i0 is the
    // length of the run, and v0 can stand for each element in it.
    for (;;) {
      i += 1;
      if (i >= len)
        break;
      struct value *v1 = ada_value_primitive_packed_val(
          nullptr, valaddr, (long)(bitoffset + i * bitsize) / 8,
          (int)((bitoffset + i * bitsize) % 8), (int)bitsize, elttype);
      // Compares the unpacked contents, because packed elements start at varying bit positions and
      // their raw bytes cannot be compared directly.
      if (memcmp(VALUE_CONTENTS(v0), VALUE_CONTENTS(v1), eltlen) != 0)
        break;
    }
    if (i - i0 > repeat_count_threshold) {
      val_print(elttype, VALUE_CONTENTS(v0), 0, 0, stream, format, 0, recurse + 1, pretty);
      fprintf_filtered(stream, " <repeats %u times>", i - i0);
      things_printed += repeat_count_threshold;
    } else {
      for (unsigned int j = i0; j < i; j++) {
        if (j != i0) {
          if (prettyprint_arrays) {
            fprintf_filtered(stream, ",\n");
            print_spaces_filtered(2 + 2 * recurse, stream);
          } else {
            fprintf_filtered(stream, ", ");
          }
          wrap_here(n_spaces(2 + 2 * recurse));
        }
        val_print(elttype, VALUE_CONTENTS(v0), 0, 0, stream, format, 0, recurse + 1, pretty);
        things_printed++;
      }
    }
  }
  if (i < len)
    fprintf_filtered(stream, "...");
  value_free_to_mark(mark);
}

/* Records.  */

static int print_field_values(struct type *type, const unsigned char *valaddr,
                              struct ui_file *stream, int format, int recurse, int pretty,
                              int comma_needed, struct type *outer_type,
                              const unsigned char *outer_valaddr, int depth);

// Finds the variant that applies to this object and prints its fields as if they belonged to the
// record. If none applies, nothing is printed and the comma state goes back unchanged.
static int print_variant_part(struct type *type, int field_num, const unsigned char *valaddr,
                              struct ui_file *stream, int format, int recurse, int pretty,
                              int comma_needed, struct type *outer_type,
                              const unsigned char *outer_valaddr, int depth)
{
  struct type *var_type = ada_check_typedef(TYPE_FIELD_TYPE(type, field_num));
  // The discriminant is stored in the outer record, not in the variant part, so the outer type and
  // bytes are needed to choose.
  int which = ada_which_variant_applies(var_type, outer_type, outer_valaddr);
  if (which < 0)
    return comma_needed;
  // The variant's bytes start at the position of the variant part in the record plus that of the
  // variant within the union. The outer record is passed on unchanged for variants nested deeper.
  return print_field_values(
      TYPE_FIELD_TYPE(var_type, which),
      valaddr + TYPE_FIELD_BITPOS(type, field_num) / 8 + TYPE_FIELD_BITPOS(var_type, which) / 8,
      stream, format, recurse, pretty, comma_needed, outer_type, outer_valaddr, depth + 1);
}

// Prints the fields as "name => value" and returns whether a comma is needed before the next one.
// Passing that state through the nested calls places commas correctly between the record's own
// fields and those from wrappers and variants. valaddr points to the bytes of type0, while
// outer_valaddr points to the record that holds the discriminants.
static int print_field_values(struct type *type0, const unsigned char *valaddr,
                              struct ui_file *stream, int format, int recurse, int pretty,
                              int comma_needed, struct type *outer_type,
                              const unsigned char *outer_valaddr, int depth)
{
  struct type *type = ada_check_typedef(type0);
  // The depth limit ends the recursion through wrappers and variants if a type contains itself.
  if (type == nullptr || depth > 64)
    return comma_needed;
  int len = TYPE_NFIELDS(type);
  for (int i = 0; i < len; i++) {
    if (ada_is_ignored_field(type, i))
      continue;
    if (ada_is_wrapper_field(type, i)) {
      // Below a wrapper, the record that contains it becomes the outer record, so variants inside
      // the wrapper look up their discriminants there.
      comma_needed = print_field_values(TYPE_FIELD_TYPE(type, i),
                                        valaddr + TYPE_FIELD_BITPOS(type, i) / 8, stream, format,
                                        recurse, pretty, comma_needed, type, valaddr, depth + 1);
      continue;
    }
    if (ada_is_variant_part(type, i)) {
      comma_needed = print_variant_part(type, i, valaddr, stream, format, recurse, pretty,
                                        comma_needed, outer_type, outer_valaddr, depth);
      continue;
    }
    if (comma_needed)
      fputs_filtered(", ", stream);
    comma_needed = 1;
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 + 2 * recurse, stream);
    } else {
      wrap_here(n_spaces(2 + 2 * recurse));
    }
    const char *name = TYPE_FIELD_NAME(type, i);
    // Under inspect_it the name is written twice in a quoted form, with "ptr" or "nodef" telling
    // whether the field is a pointer.
    if (inspect_it) {
      fputs_filtered("\"( ", stream);
      fputs_filtered(TYPE_CODE(TYPE_FIELD_TYPE(type, i)) == TYPE_CODE_PTR ? "ptr \"" : "nodef \"",
                     stream);
      fputs_filtered(name, stream);
      fputs_filtered("\" \"", stream);
      fputs_filtered(name, stream);
      fputs_filtered("\") \"", stream);
    } else {
      fprintf_filtered(stream, "%.*s", ada_name_prefix_len(name), name);
      fputs_filtered(" => ", stream);
    }
    if (!val_print_field_inside(type, i)) {
      // A damaged member that lies past the record's bytes is not read.
      val_print_invalid_field(type, i, stream);
    } else if (TYPE_FIELD_BITSIZE(type, i) > 0) {
      int bit_pos = TYPE_FIELD_BITPOS(type, i);
      int bit_size = (int)TYPE_FIELD_BITSIZE(type, i);
      // A field with a bit size may start inside a byte, so its position is split: bit 13 is byte
      // 1, bit 5. The unpacked copy is then printed like any other value.
      struct value *v = ada_value_primitive_packed_val(nullptr, valaddr, bit_pos / 8, bit_pos % 8,
                                                       bit_size, TYPE_FIELD_TYPE(type, i));
      struct type *vt = VALUE_TYPE(v);
      // A range that starts at 0 or above has no negative values. Marking it unsigned keeps the
      // top bit of a narrow field from being read as a sign. The flag is set on the type, not just
      // on this value.
      if (TYPE_CODE(vt) == TYPE_CODE_RANGE && TYPE_FIELD_BITPOS(vt, 0) >= 0)
        TYPE_FLAGS(vt) |= TYPE_FLAG_UNSIGNED;
      val_print(vt, VALUE_CONTENTS(v), 0, 0, stream, format, 0, recurse + 1, pretty);
    } else {
      // Going through ada_val_print means that an error while printing this field is caught there,
      // and the remaining fields are still printed.
      ada_val_print(TYPE_FIELD_TYPE(type, i), valaddr + TYPE_FIELD_BITPOS(type, i) / 8, 0, 0,
                    stream, format, 0, recurse + 1, pretty);
    }
  }
  return comma_needed;
}

// The record starts out as its own outer record. A nonzero result means at least one field was
// printed; only then does pretty printing put the closing parenthesis on a new line, so an empty
// record stays "()".
static void print_record(struct type *type, const unsigned char *valaddr, struct ui_file *stream,
                         int format, int recurse, int pretty)
{
  fputs_filtered("(", stream);
  if (print_field_values(type, valaddr, stream, format, recurse, pretty, 0, type, valaddr, 0) !=
          0 &&
      pretty) {
    fputs_filtered("\n", stream);
    print_spaces_filtered(2 * recurse, stream);
  }
  fputs_filtered(")", stream);
}

/* Contents.  */

// Whether TYPE, a descriptor, stands for the array it describes rather
// than for an access to it.  The compiler names an access type by a
// typedef of the descriptor; an object declared of an unconstrained array
// type (a parameter V : Vec) has the descriptor itself as its type.
static bool descriptor_is_the_array(struct type *type)
{
  // The type must be passed in before typedefs are resolved, because a typedef of the descriptor
  // has to give false here. The result also depends on the descriptor having a P_BOUNDS member.
  return type != nullptr && TYPE_CODE(type) == TYPE_CODE_STRUCT &&
         ada_is_array_descriptor_type(type) &&
         lookup_struct_elt_type(type, "P_BOUNDS", 1) != nullptr;
}

// Does the printing for ada_val_print, which calls it with errors caught. Descriptors and packed
// arrays are turned into simple arrays and printed through a new call; the rest is chosen by type
// code. The result is the number of characters for a string, the result of a delegated printer, or
// 0.
static int print_contents(struct type *type, const unsigned char *valaddr0, int embedded_offset,
                          CORE_ADDR address, struct ui_file *stream, int format, int deref_ref,
                          int recurse, int pretty)
{
  const unsigned char *valaddr = valaddr0 + embedded_offset;
  // Has to be computed before the next line, which resolves the typedef that tells an access type
  // from the array itself.
  const bool array_itself = descriptor_is_the_array(type);
  type = ada_check_typedef(type);
  if (recurse > 200) {
    fputs_filtered("...", stream);
    return 0;
  }

  // Both kinds need a simple array before their elements can be read. The temporary values are
  // released only after printing, since the nested call reads their contents.
  if (ada_is_array_descriptor_type(type) || ada_is_packed_array_type(type)) {
    struct value *mark = value_mark();
    struct value *val = value_from_contents_and_address(type, valaddr, address);
    val = ada_coerce_to_simple_array_ptr(val);
    int retn;
    if (val == nullptr) {
      fputs_filtered("(null)", stream);
      retn = 0;
    } else if (array_itself) {
      // The elements, read where the descriptor points.
      ada_size_guard(TYPE_TARGET_TYPE(VALUE_TYPE(val)));
      // For a declared array the elements themselves are printed. In the other branch the value is
      // an access, so the pointer is printed instead.
      struct value *arr = value_ind(val);
      retn = ada_val_print(VALUE_TYPE(arr), VALUE_CONTENTS(arr), 0,
                           VALUE_ADDRESS(arr) + VALUE_OFFSET(arr), stream, format, deref_ref,
                           recurse, pretty);
    } else {
      retn = ada_val_print(VALUE_TYPE(val), VALUE_CONTENTS(val), 0, VALUE_ADDRESS(val), stream,
                           format, deref_ref, recurse, pretty);
    }
    value_free_to_mark(mark);
    return retn;
  }

  valaddr = ada_aligned_value_addr(type, valaddr);
  embedded_offset -= (int)(valaddr - valaddr0 - embedded_offset);
  // From here on, type describes this particular object: the aligner wrapper is removed, and the
  // layout is worked out from the object's own bytes. The switch below relies on that.
  type = ada_to_fixed_type(ada_aligned_type(type), valaddr, address, nullptr);

  switch (TYPE_CODE(type)) {
  default:
    return c_val_print(type, valaddr0, embedded_offset, address, stream, format, deref_ref, recurse,
                       pretty);

  case TYPE_CODE_PTR: {
    // The C printer writes the pointer first. For a tag, the name of the tagged type is then added
    // in parentheses if one can be found.
    int ret = c_val_print(type, valaddr0, embedded_offset, address, stream, format, deref_ref,
                          recurse, pretty);
    if (ada_is_tag_type(type)) {
      struct value *val = value_from_contents_and_address(type, valaddr, address);
      const char *name = ada_tag_name(val);
      if (name != nullptr)
        fprintf_filtered(stream, " (%s)", name);
      return 0;
    }
    return ret;
  }

  case TYPE_CODE_INT:
  case TYPE_CODE_RANGE:
    if (ada_is_fixed_point_type(type)) {
      // The stored integer is scaled to its real value, so a raw 24 in units of 0.0625 prints as
      // 1.5. Types shorter than four bytes get 11 significant digits, others 17.
      DOUBLEST v = ada_fixed_to_float(type, unpack_long(type, valaddr));
      if (TYPE_LENGTH(type) < 4)
        fprintf_filtered(stream, "%.11g", (double)v);
      else
        fprintf_filtered(stream, "%.17Lg", (long double)v);
      return 0;
    }
    if (ada_is_vax_floating_type(type)) {
      // The text comes from a function called in the program being debugged. If there is no such
      // function, control falls through and the value prints as an ordinary range or integer.
      struct value *func = ada_vax_float_print_function(type);
      if (func != nullptr) {
        // Pointer to an array of characters 0 .. 32, the type to which the function's result is
        // cast. It is built once and kept for later calls.
        static struct type *char_array_pointer_type;
        if (char_array_pointer_type == nullptr)
          char_array_pointer_type = lookup_pointer_type(
              create_array_type(alloc_type(nullptr), builtin_type_char,
                                create_range_type(alloc_type(nullptr), builtin_type_int, 0, 32)));
        struct value *arg = value_from_contents_and_address(type, valaddr, address);
        struct value *printable = value_ind(
            value_cast(char_array_pointer_type, value_target.call_function_by_hand(func, 1, &arg)));
        fprintf_filtered(stream, "%s", (const char *)VALUE_CONTENTS(printable));
        return 0;
      }
    }
    if (TYPE_CODE(type) == TYPE_CODE_RANGE) {
      struct type *target_type = TYPE_TARGET_TYPE(type);
      // The value is printed as its target type, so that enumeration and character ranges show
      // their literals. A range that is its own target is excluded, since it would recurse without
      // progress.
      if (target_type != nullptr && target_type != type) {
        // Reading a one-byte range as a four-byte integer would take in neighbouring bytes, so the
        // value is first converted to the target's length.
        if (TYPE_LENGTH(type) != TYPE_LENGTH(target_type)) {
          struct value *v =
              value_cast(target_type, value_from_contents_and_address(type, valaddr, 0));
          return ada_val_print(target_type, VALUE_CONTENTS(v), 0, 0, stream, format, 0, recurse + 1,
                               pretty);
        }
        return ada_val_print(target_type, valaddr0, embedded_offset, address, stream, format,
                             deref_ref, recurse, pretty);
      }
    }
    // The user's default output format applies if the command gave none.
    format = format != 0 ? format : output_format;
    if (format != 0) {
      print_scalar_formatted(valaddr, type, format, 0, stream);
    } else if (ada_is_system_address_type(type)) {
      fputs_filtered("(", stream);
      type_print(type, "", stream, -1);
      fputs_filtered(") ", stream);
      print_address_numeric((CORE_ADDR)extract_unsigned_integer(valaddr, TYPE_LENGTH(type)), 1,
                            stream);
    } else {
      val_print_type_code_int(type, valaddr, stream);
      // Character types show both forms, the number and then the literal, as in 97 'a'.
      if (ada_is_character_type(type)) {
        fputs_filtered(" ", stream);
        ada_printchar((int)unpack_long(type, valaddr), stream);
      }
    }
    return 0;

  case TYPE_CODE_ENUM: {
    // Only an explicit format bypasses the literal names; the default output format is not
    // consulted here.
    if (format != 0) {
      print_scalar_formatted(valaddr, type, format, 0, stream);
      break;
    }
    int len = TYPE_NFIELDS(type);
    LONGEST val = unpack_long(type, valaddr);
    int i;
    for (i = 0; i < len; i++) {
      QUIT;
      if (val == TYPE_FIELD_BITPOS(type, i))
        break;
    }
    if (i < len) {
      const char *name = ada_enum_name(TYPE_FIELD_NAME(type, i));
      // A literal that is itself a character gets its number in front, as in 97 'a'. Other
      // literals print by name alone.
      if (name[0] == '\'')
        fprintf_filtered(stream, "%ld %s", (long)val, name);
      else
        fputs_filtered(name, stream);
    } else {
      print_longest(stream, 'd', 0, val);
    }
    break;
  }

  case TYPE_CODE_FLT:
    // An explicit format is left to the C printer; otherwise the number is printed in Ada form
    // with a decimal point.
    if (format != 0)
      return c_val_print(type, valaddr0, embedded_offset, address, stream, format, deref_ref,
                         recurse, pretty);
    print_ada_real(type, valaddr, stream);
    break;

  case TYPE_CODE_UNION:
  case TYPE_CODE_STRUCT:
    if (ada_is_bogus_array_descriptor(type)) {
      fputs_filtered("(...?)", stream);
      return 0;
    }
    print_record(type, valaddr, stream, format, recurse, pretty);
    return 0;

  case TYPE_CODE_ARRAY: {
    // Any explicit format other than 's' prints the string as an aggregate, so the format reaches
    // the single characters.
    if (ada_is_string_type(type) && (format == 0 || format == 's')) {
      struct type *elttype = ada_check_typedef(TYPE_TARGET_TYPE(type));
      unsigned int eltlen = (unsigned)TYPE_LENGTH(elttype);
      // An element size of zero gives length 0 instead of a division by zero.
      unsigned int len = eltlen == 0 ? 0 : (unsigned)TYPE_LENGTH(type) / eltlen;
      if (prettyprint_arrays)
        print_spaces_filtered(2 + 2 * recurse, stream);
      // Shortens the string to the characters before the first null, examining at most print_max
      // of them.
      if (stop_print_at_null) {
        unsigned int temp_len;
        for (temp_len = 0; temp_len < len && temp_len < print_max &&
                           char_at(valaddr, (int)temp_len, (int)eltlen) != 0;
             temp_len++)
          ;
        len = temp_len;
      }
      print_ada_string(stream, valaddr, len, 0, (int)eltlen);
      return (int)len;
    }
    fputs_filtered("(", stream);
    print_first_index(type, stream);
    // Packed elements have no byte address of their own and need the bit-wise printer.
    if (TYPE_FIELD_BITSIZE(type, 0) > 0)
      print_packed_elements(type, valaddr, 0, stream, format, recurse, pretty);
    else
      val_print_array_elements(type, valaddr, address, stream, format, 0, recurse, pretty, 0);
    fputs_filtered(")", stream);
    break;
  }

  case TYPE_CODE_REF:
    if (deref_ref) {
      struct type *target = ada_check_typedef(TYPE_TARGET_TYPE(type));
      if (target != nullptr && TYPE_CODE(target) != TYPE_CODE_UNDEF) {
        CORE_ADDR addr = (CORE_ADDR)extract_unsigned_integer(valaddr, TYPE_LENGTH(type));
        if (addr == 0) {
          fputs_filtered("(null)", stream);
          break;
        }
        struct value *deref = ada_value_ind(value_from_pointer(lookup_pointer_type(target), addr));
        val_print(VALUE_TYPE(deref), VALUE_CONTENTS(deref), 0, VALUE_ADDRESS(deref), stream, format,
                  deref_ref, recurse + 1, pretty);
      } else {
        fputs_filtered("???", stream);
      }
    }
    break;
  }
  kiv_flush(stream);
  return 0;
}

// Runs print_contents under catch_errors, so an error in one component ends that component only
// and the enclosing array or record goes on printing. Text already written stays in the output.
int ada_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                  CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                  int pretty)
{
  int result = 0;
  struct trampoline {
    // catch_errors takes a plain function and one pointer, which a capturing lambda cannot supply
    // directly. The lambda is therefore stored in a std::function, whose address is passed and
    // cast back to exactly that type.
    static int run(void *p) { return (*static_cast<std::function<int()> *>(p))(); }
  };
  std::function<int()> body = [&] {
    result = print_contents(type, valaddr, embedded_offset, address, stream, format, deref_ref,
                            recurse, pretty);
    // The constant 1 means that no error occurred. The real result travels in a separate variable,
    // because print_contents often returns 0 and that would look like a caught error.
    return 1;
  };
  if (catch_errors(&trampoline::run, &body, nullptr, RETURN_MASK_ALL) == 0)
    return 0;
  return result;
}

// Entry point for a whole value: works out the object's actual type, writes a type prefix for
// pointers and descriptors, and hands the contents to val_print.
int ada_value_print(struct value *val0, struct ui_file *stream, int format, int pretty)
{
  const unsigned char *valaddr = VALUE_CONTENTS(val0);
  CORE_ADDR address = VALUE_ADDRESS(val0) + VALUE_OFFSET(val0);
  // Must be decided on the value's original type, before it is replaced below. The array then
  // prints like any other, without a type prefix.
  if (descriptor_is_the_array(VALUE_TYPE(val0)))
    return val_print(VALUE_TYPE(val0), valaddr, 0, address, stream, format, 1, 0, pretty);
  struct type *type = ada_to_fixed_type(VALUE_TYPE(val0), valaddr, address, nullptr);
  struct value *val = value_from_contents_and_address(type, nullptr, address);
  // The bytes at hand are used if they cover the actual type, or if there is no address to read
  // from. Otherwise the value is left without contents, to be read from memory: an actual type of
  // 40 bytes behind a 16-byte value takes this path.
  if (TYPE_LENGTH(type) <= TYPE_LENGTH(VALUE_TYPE(val0)) || address == 0) {
    VALUE_LAZY(val) = 0;
    // Copies the smaller of the two sizes, so neither buffer is overrun.
    int n = TYPE_LENGTH(type) < TYPE_LENGTH(VALUE_TYPE(val0)) ? TYPE_LENGTH(type)
                                                              : TYPE_LENGTH(VALUE_TYPE(val0));
    memcpy(VALUE_CONTENTS_RAW(val), valaddr, (size_t)n);
  }
  VALUE_LVAL(val) = VALUE_LVAL(val0);

  if (TYPE_CODE(type) == TYPE_CODE_PTR) {
    struct type *target = ada_check_typedef(TYPE_TARGET_TYPE(type));
    // Pointers to signed one-byte integers get no type prefix; other pointers are preceded by
    // their type in parentheses.
    if (!(TYPE_CODE(target) == TYPE_CODE_INT && TYPE_LENGTH(target) == 1 &&
          !TYPE_UNSIGNED(target))) {
      fputs_filtered("(", stream);
      type_print(type, "", stream, -1);
      fputs_filtered(") ", stream);
    }
  } else if (ada_is_array_descriptor_type(type)) {
    fputs_filtered("(", stream);
    type_print(type, "", stream, -1);
    fputs_filtered(") ", stream);
  } else if (ada_is_bogus_array_descriptor(type)) {
    // A malformed descriptor has no readable array behind it, so the output ends with the type and
    // a placeholder.
    fputs_filtered("(", stream);
    type_print(type, "", stream, -1);
    fputs_filtered(") (...?)", stream);
    return 0;
  }

  // Elements of size zero have no bytes to print, so the bounds stand for the whole array, as in
  // "(1 .. 5 => ())".
  if (TYPE_CODE(type) == TYPE_CODE_ARRAY && TYPE_TARGET_TYPE(type) != nullptr &&
      TYPE_LENGTH(ada_check_typedef(TYPE_TARGET_TYPE(type))) == 0 &&
      TYPE_CODE(TYPE_INDEX_TYPE(type)) == TYPE_CODE_RANGE) {
    fprintf_filtered(stream, "(%ld .. %ld => ())",
                     (long)TYPE_FIELD_BITPOS(TYPE_INDEX_TYPE(type), 0),
                     (long)TYPE_FIELD_BITPOS(TYPE_INDEX_TYPE(type), 1));
    return 0;
  }
  return val_print(type, VALUE_CONTENTS(val), 0, address, stream, format, 1, 0, pretty);
}
