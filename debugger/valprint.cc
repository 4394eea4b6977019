// Value printing: the "set print" and "show print" prefixes and the print
// settings every value printer reads.

#include "debugger/valprint.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "debugger/c-lang.h"
#include "debugger/charset.h"
#include "debugger/valops.h"
#include "debugger/values.h"
#include "debugger/kivarch.h"
#include "debugger/kivtypes.h"
#include "debugger/language.h"
#include "debugger/minsyms.h"
#include "debugger/symtab.h"

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/cli/cli-setshow.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"
#include "debugger/doublest.h"
#include "debugger/kivtypes.h"
#include "debugger/values.h"

unsigned int print_max;
int objectprint;
unsigned int input_radix = 10;
unsigned int output_radix = 10;
unsigned int repeat_count_threshold = 10;
int stop_print_at_null;
int prettyprint_structs;
int prettyprint_arrays;
int unionprint;
int addressprint;

void print_longest(struct ui_file *stream, int format, int use_c_format, LONGEST val)
{
  char buf[40];
  switch (format) {
  case 'd': snprintf(buf, sizeof buf, "%" PRId64, (int64_t)val); break;
  case 'u': snprintf(buf, sizeof buf, "%" PRIu64, (uint64_t)val); break;
  case 'x':
    snprintf(buf, sizeof buf, use_c_format ? "0x%" PRIx64 : "%" PRIx64, (uint64_t)val);
    break;
  case 'o':
    snprintf(buf, sizeof buf, use_c_format ? "0%" PRIo64 : "%" PRIo64, (uint64_t)val);
    break;
  default: internal_error(__FILE__, __LINE__, "failed internal consistency check");
  }
  fputs_filtered(buf, stream);
}

// The integer of LEN bytes at P in the target's byte order.
static ULONGEST extract_bytes(const unsigned char *p, int len)
{
  int big = current_kivarch != nullptr && kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
  ULONGEST v = 0;
  for (int i = 0; i < len; i++)
    v = (v << 8) | p[big ? i : len - 1 - i];
  return v;
}

// VAL narrowed to the LEN bytes of a type, sign-extended when SIGNED_P.
static LONGEST narrow(ULONGEST val, int len, int signed_p)
{
  if (len <= 0 || len >= 8)
    return (LONGEST)val;
  ULONGEST mask = (((ULONGEST)1) << (len * 8)) - 1;
  val &= mask;
  if (signed_p && (val & (((ULONGEST)1) << (len * 8 - 1))))
    val |= ~mask;
  return (LONGEST)val;
}

void value_print_scalar_constant(struct type *t, LONGEST val, struct ui_file *stream)
{
  struct type *rt = check_typedef(t);
  int len = TYPE_LENGTH(rt);
  switch (TYPE_CODE(rt)) {
  case TYPE_CODE_BOOL:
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
      current_language->printchar((int)(val & 0xff), stream);
    }
    return;
  case TYPE_CODE_PTR: {
    CORE_ADDR addr = (CORE_ADDR)val;
    fputs_filtered(hex_string(addr), stream);
    return;
  }
  default: print_longest(stream, 'd', 0, val); return;
  }
}

void print_floating(const unsigned char *valaddr, struct type *type, struct ui_file *stream)
{
  const floatformat *fmt = TYPE_CODE(type) == TYPE_CODE_FLT ? floatformat_from_type(type) : nullptr;
  if (fmt != nullptr && floatformat_is_nan(fmt, valaddr)) {
    if (floatformat_is_negative(fmt, valaddr))
      fputs_filtered("-", stream);
    fprintf_filtered(stream, "nan(0x%s)", floatformat_mantissa(fmt, valaddr));
    return;
  }
  int inv = 0;
  DOUBLEST d = unpack_double(type, valaddr, &inv);
  if (inv) {
    fputs_filtered("<invalid float value>", stream);
    return;
  }
  char buf[80];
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
  if (TYPE_CODE(rt) == TYPE_CODE_FLT && TYPE_LENGTH(rt) <= 16) {
    // Through the type's own bytes, so that a constant prints as a value
    // of its type does.
    unsigned char bytes[16] = {0};
    store_typed_floating(bytes, rt, val);
    print_floating(bytes, rt, stream);
    return;
  }
  char buf[80];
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

static void add_print_setting(const char *name, int theclass, int var_type, void *var,
                              const char *doc)
{
  cmd_entry *c = add_set_cmd(name, theclass, var_type, var, doc, &setprintlist);
  deprecated_add_show_from_set(c, &showprintlist);
}

int longest_to_int(LONGEST arg)
{
  int rarg = (int)arg;
  if (rarg != arg)
    error("Value out of range.");
  return rarg;
}

int val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
              CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
              int pretty)
{
  QUIT;
  return current_language->val_print(type, valaddr, embedded_offset, address, stream, format,
                                     deref_ref, recurse, pretty);
}

int value_print(value *val, ui_file *stream, int format, int pretty)
{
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

// Whether T is a character type of one byte: its pointers print with the
// string they point at.
static bool is_char_type(struct type *t)
{
  t = check_typedef(t);
  return TYPE_LENGTH(t) == 1 && (TYPE_CODE(t) == TYPE_CODE_INT || TYPE_CODE(t) == TYPE_CODE_CHAR);
}

int c_value_print(struct value *val, struct ui_file *stream, int format, int pretty)
{
  struct type *type = VALUE_TYPE(val);
  struct type *rt = check_typedef(type);
  if (TYPE_CODE(rt) == TYPE_CODE_PTR || TYPE_CODE(rt) == TYPE_CODE_REF) {
    // A pointer prints with its type, except a plain pointer to char,
    // whose string says enough.
    struct type *target = TYPE_TARGET_TYPE(rt);
    if (!(TYPE_CODE(rt) == TYPE_CODE_PTR && TYPE_NAME(type) == nullptr && target != nullptr &&
          TYPE_NAME(target) != nullptr && strcmp(TYPE_NAME(target), "char") == 0)) {
      fprintf_filtered(stream, "(");
      c_print_type(type, "", stream, -1, 0);
      fprintf_filtered(stream, ") ");
    }
  }
  // A function prints by its address: its bytes are never read.
  const unsigned char *contents =
      TYPE_CODE(rt) == TYPE_CODE_FUNC ? VALUE_CONTENTS_ALL_RAW(val) : VALUE_CONTENTS_ALL(val);
  return val_print(type, contents, VALUE_EMBEDDED_OFFSET(val),
                   VALUE_ADDRESS(val) + VALUE_OFFSET(val), stream, format, 1, 0, pretty);
}

// Prints the string of at most print_max characters at ADDR in the
// program's memory.
static void print_string_at(CORE_ADDR addr, struct ui_file *stream)
{
  std::string text;
  unsigned int limit = print_max != 0 ? print_max : UINT32_MAX;
  bool more = false;
  for (;;) {
    unsigned char c;
    if (value_target.read_memory(addr + (CORE_ADDR)text.size(), &c, 1) != 0) {
      if (text.empty()) {
        fprintf_filtered(stream, "<error: Cannot access memory at address %s>", hex_string(addr));
        return;
      }
      break;
    }
    if (c == 0)
      break;
    if (text.size() == limit) {
      more = true;
      break;
    }
    text.push_back((char)c);
  }
  current_language->printstr(stream, (const unsigned char *)text.data(), (unsigned int)text.size(),
                             1, more);
}

int c_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                int pretty)
{
  struct type *rt = check_typedef(type);
  const unsigned char *p = valaddr + embedded_offset;
  int len = TYPE_LENGTH(rt);
  switch (TYPE_CODE(rt)) {
  case TYPE_CODE_FLT: print_floating(p, rt, stream); return 0;
  case TYPE_CODE_ARRAY: {
    struct type *elt = TYPE_TARGET_TYPE(rt);
    int eltlen = TYPE_LENGTH(check_typedef(elt));
    if (eltlen == 1 && is_char_type(elt)) {
      unsigned int n = (unsigned int)len;
      int force_ellipses = 0;
      // Stop at the first null when "set print null-stop" is on.
      if (stop_print_at_null) {
        unsigned int k = 0;
        while (k < n && (print_max == 0 || k < print_max) && p[k] != 0)
          k++;
        n = k;
      }
      current_language->printstr(stream, p, n, 1, force_ellipses);
      return (int)n;
    }
    if (eltlen <= 0) {
      fputs_filtered("{}", stream);
      return 0;
    }
    // Elements in braces; runs above the repeat threshold fold.
    fputs_filtered("{", stream);
    int count = len / eltlen;
    unsigned int things_printed = 0;
    for (int i = 0; i < count && (print_max == 0 || things_printed < print_max);) {
      if (i != 0)
        fputs_filtered(", ", stream);
      int reps = 1;
      while (i + reps < count && memcmp(p + i * eltlen, p + (i + reps) * eltlen, eltlen) == 0)
        reps++;
      val_print(elt, valaddr, embedded_offset + i * eltlen, address + i * eltlen, stream, format,
                deref_ref, recurse + 1, pretty);
      if ((unsigned int)reps > repeat_count_threshold) {
        fprintf_filtered(stream, " <repeats %u times>", (unsigned int)reps);
        i += reps;
        things_printed += repeat_count_threshold;
      } else {
        i++;
        things_printed++;
      }
      if (i < count && print_max != 0 && things_printed >= print_max)
        fputs_filtered("...", stream);
    }
    fputs_filtered("}", stream);
    return 0;
  }
  case TYPE_CODE_PTR: {
    CORE_ADDR addr = (CORE_ADDR)extract_bytes(p, len);
    struct type *target = TYPE_TARGET_TYPE(rt);
    if (target != nullptr && TYPE_CODE(check_typedef(target)) == TYPE_CODE_FUNC) {
      fputs_filtered(hex_string(addr), stream);
      minimal_symbol *msym = lookup_minimal_symbol_by_pc(addr);
      if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) == addr)
        fprintf_filtered(stream, " <%s>", SYMBOL_NATURAL_NAME(msym));
      return 0;
    }
    fputs_filtered(hex_string(addr), stream);
    if (target != nullptr && is_char_type(target) && format == 0 && addr != 0) {
      fputs_filtered(" ", stream);
      print_string_at(addr, stream);
    }
    return 0;
  }
  case TYPE_CODE_FUNC:
    fputs_filtered("{", stream);
    c_print_type(type, "", stream, -1, 0);
    fprintf_filtered(stream, "} %s", hex_string(address));
    {
      minimal_symbol *msym = lookup_minimal_symbol_by_pc(address);
      if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) == address)
        fprintf_filtered(stream, " <%s>", SYMBOL_NATURAL_NAME(msym));
    }
    return 0;
  case TYPE_CODE_VOID: fputs_filtered("void", stream); return 0;
  case TYPE_CODE_ERROR: fputs_filtered("<unknown type>", stream); return 0;
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_RANGE:
    value_print_scalar_constant(type, narrow(extract_bytes(p, len), len, !TYPE_UNSIGNED(rt)),
                                stream);
    return 0;
  case TYPE_CODE_ENUM:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_REF:
  case TYPE_CODE_MEMBER:
  case TYPE_CODE_METHOD:
  default:
    // Aggregates and enumerations print with the C value printer, which
    // this first form does not have yet.
    fputs_filtered("{...}", stream);
    return 0;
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

  prettyprint_structs = 0;
  addressprint = 1;
  prettyprint_arrays = 0;
  unionprint = 1;
  print_max = 200;
}
