// The print, call, output, examine and assignment commands, the /FMT
// notation, the formatted printing of one scalar, target addresses printed
// as <symbol+offset>, auto-display, info symbol/address and printf.

#include "debugger/symbols/values/printcmd.h"

#include "debugger/base/ui/annotate.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include <climits>
#include <vector>

#include "debugger/symbols/block.h"
#include "kox/kox.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/overlay.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/command/top.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "utility/xstrdup.h"
#include "debugger/symbols/values/values.h"

// The format letter used last by print and x, and the size used last by x.
static char examine_format = 'x';
// Both defaults are updated by x_command after a successful examination; print_command_common
// changes the format but not the size.
static char examine_size = 'w';
// Where the next "x" without an address starts.
static CORE_ADDR examine_next_address;
// Kept beside the address because overlays can share run-time addresses, where the number alone
// does not tell which section is meant.
static kox_section *examine_next_section;
// The address and the (lazy, released) value of the last unit examined.
static CORE_ADDR examine_last_address;
// Owned by this variable: examine_memory takes each value off the automatic release list and frees
// it when the next unit replaces it.
static struct value *examine_last_value;
// "set print max-symbolic-offset" and "set print symbol-filename".
static unsigned int max_symbolic_offset = UINT_MAX;
static int print_symbol_filename;
// The unit types of x: 1, 2, 4 and 8 byte signed integers.
static struct type *examine_i_type;
// The length of the chosen type is also the step from one unit to the next, since
// print_with_format advances by TYPE_LENGTH.
static struct type *examine_b_type;
static struct type *examine_h_type;
static struct type *examine_w_type;
static struct type *examine_g_type;

// Prints one instruction and returns its length in bytes, which print_with_format adds to the
// address to find the next one. Null means that no disassembler is installed.
int (*kiv_print_insn_hook)(CORE_ADDR addr, struct ui_file *stream);
// Whether the printed value goes to the epoch interface's own window.
int inspect_it;

// Reads the count and letters after the slash, such as "4xw" for count 4, format x and size w, and
// moves *STRING_PTR past them and the blanks that follow. OFORMAT and OSIZE fill in what was left
// out. An OSIZE of 0 means that the caller has no use for sizes: the result then has size 0 unless
// a size letter was typed, which is how check_print_format can tell.
print_format parse_format_letters(const char **string_ptr, int oformat, int osize)
{
  print_format val;
  const char *p = *string_ptr;

  val.format = '?';
  val.size = '?';
  val.count = 1;

  if (*p >= '0' && *p <= '9') {
    // A count too large for an int is the largest one: an "x" that long
    // ends at the first unreadable address or when interrupted.
    long count = strtol(p, nullptr, 10);
    // Where strtol overflows it returns LONG_MAX, so a huge count is cut down here as well, on
    // hosts where long is wider than int.
    val.count = count > INT_MAX ? INT_MAX : (int)count;
  }
  while (*p >= '0' && *p <= '9')
    p++;

  // Now process size or format letters that follow.
  while (true) {
    // The size letters are tested first, so b, h, w and g are not taken as formats. Letters may
    // come in either order, and a repeated kind keeps the last one: "xd" gives d.
    if (*p == 'b' || *p == 'h' || *p == 'w' || *p == 'g')
      val.size = *p++;
    else if (*p >= 'a' && *p <= 'z')
      val.format = *p++;
    else
      break;
  }
  while (*p == ' ' || *p == '\t')
    p++;
  *string_ptr = p;

  // Set defaults for format and size if not specified.
  if (val.format == '?') {
    // With neither letter given both defaults are taken together, so an "x" after "x/i" goes on
    // with instructions. A size typed alone after "x/i" switches to hex, since instructions have
    // no unit size.
    if (val.size == '?') {
      // Neither has been specified.
      val.format = (char)oformat;
      val.size = (char)osize;
    } else
      // If a size is specified, any format makes a reasonable default
      // except 'i'.
      val.format = oformat == 'i' ? 'x' : (char)oformat;
  } else if (val.size == '?') {
    // The format now decides whether the remembered size makes sense. After "x/xb", a plain "x/a"
    // on a 64-bit architecture takes g rather than b, and "x/f" takes g as well, while "x/d" keeps
    // b.
    switch (val.format) {
    case 'a':
    case 's': {
      // Pick the appropriate size for an address.
      int ptr_bit = kivarch_ptr_bit(current_kivarch);
      if (ptr_bit == 64)
        val.size = osize ? 'g' : (char)osize;
      else if (ptr_bit == 32)
        val.size = osize ? 'w' : (char)osize;
      else if (ptr_bit == 16)
        val.size = osize ? 'h' : (char)osize;
      else
        internal_error(__FILE__, __LINE__, "failed internal consistency check");
      break;
    }
    case 'f':
      // Floating point has to be word or giantword.
      if (osize == 'w' || osize == 'g')
        val.size = (char)osize;
      else
        // Default it to giantword if the last used size is not
        // appropriate.
        val.size = osize ? 'g' : (char)osize;
      break;
    case 'c':
      // Characters default to one byte.
      val.size = osize ? 'b' : (char)osize;
      break;
    default:
      // The default is the size most recently specified.
      val.size = (char)osize;
    }
  }
  return val;
}

// Relies on the format having been parsed with a default size of 0, so that a non-zero size can
// only come from a letter that was typed. A count of 0 is refused as well, being other than 1.
static void check_print_format(const print_format &fmt, const char *cmdname)
{
  if (fmt.size != 0)
    error("Size letters are meaningless in \"%s\" command.", cmdname);
  if (fmt.count != 1)
    error("Item count other than 1 is meaningless in \"%s\" command.", cmdname);
  if (fmt.format == 'i' || fmt.format == 's')
    error("Format letter \"%c\" is meaningless in \"%s\" command.", fmt.format, cmdname);
}

void print_address_numeric(CORE_ADDR addr, int use_c_format, struct ui_file *stream)
{
  int addr_bit = kivarch_addr_bit(current_kivarch);
  ULONGEST a = addr;
  // Drops bits beyond a narrow architecture's address width: with 16-bit addresses 0x12345678
  // prints as 0x5678. From 32 bits up the address is printed as it is.
  if (addr_bit < 32)
    a &= (((ULONGEST)1) << addr_bit) - 1;
  print_longest(stream, 'x', use_c_format, (LONGEST)a);
}

// The function whose block holds ADDR, or null.
static struct symbol *function_containing(CORE_ADDR addr, kox_section *section)
{
  const struct block *b = block_for_pc_sect(addr, section);
  // The innermost block may be a nested scope without a function of its own, so the walk goes
  // outward until a block has one or the blocks run out.
  while (b != nullptr && BLOCK_FUNCTION(b) == nullptr)
    b = BLOCK_SUPERBLOCK(b);
  return b != nullptr ? BLOCK_FUNCTION(b) : nullptr;
}

// Finds the symbol at or before ADDR and the distance to it. On 0 the caller owns *NAME and, where
// it is not null, *FILENAME, and frees them with xfree. On 1 no usable symbol was found and both
// are null, so there is nothing to free.
int build_address_symbolic(CORE_ADDR addr, int do_demangle, char **name, int *offset,
                           char **filename, int *line, int *unmapped)
{
  *name = nullptr;
  *filename = nullptr;
  *offset = 0;
  *line = 0;
  *unmapped = 0;

  // With overlays, the symbols are those of the overlay the address is
  // in: the mapped one at a run-time address shared by several, and an
  // address in an overlay's load range is named at its mapped address.
  kox_section *section = nullptr;
  if (overlay_debugging) {
    section = find_pc_overlay(addr);
    if (pc_in_unmapped_range(addr, section)) {
      *unmapped = 1;
      // From here on the address is the mapped one, so the offset and the source line are worked
      // out from it; *unmapped lets the caller mark the result.
      addr = overlay_mapped_address(addr, section);
    }
  }
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc_section(addr, section);
  struct symbol *symbol = function_containing(addr, section);
  // Overlays share run-time addresses: a function of another overlay at
  // the same address is not the one in force.
  if (symbol != nullptr && section != nullptr) {
    // The section has to be filled in before the comparison below, which passes over a symbol that
    // has none.
    fixup_symbol_section(symbol, nullptr);
    if (SYMBOL_KOX_SECTION(symbol) != nullptr && SYMBOL_KOX_SECTION(symbol) != section)
      symbol = nullptr;
  }

  bool use_names = do_demangle || asm_demangle;
  CORE_ADDR name_location = 0;
  const char *name_temp = nullptr;
  if (symbol != nullptr) {
    name_location = BLOCK_START(SYMBOL_BLOCK_VALUE(symbol));
    name_temp = use_names ? SYMBOL_PRINT_NAME(symbol) : SYMBOL_LINKAGE_NAME(symbol);
  }
  // The minimal symbol wins only when it starts strictly later, and so nearer to the address. With
  // a function at 0x1000 and a minimal symbol at 0x1040, address 0x1044 is named by the latter
  // with offset 4; with equal starts the full symbol is kept.
  if (msymbol != nullptr && (symbol == nullptr || SYMBOL_VALUE_ADDRESS(msymbol) > name_location)) {
    symbol = nullptr;
    name_location = SYMBOL_VALUE_ADDRESS(msymbol);
    name_temp = use_names ? SYMBOL_PRINT_NAME(msymbol) : SYMBOL_LINKAGE_NAME(msymbol);
  }
  if (name_temp == nullptr)
    return 1;

  // Too far past the symbol to be useful, unless the limit wraps round.
  if (name_location + max_symbolic_offset > name_location &&
      name_location + max_symbolic_offset < addr)
    return 1;

  *offset = (int)(addr - name_location);
  *name = xstrdup(name_temp);
  if (print_symbol_filename) {
    symtab_and_line sal = find_pc_sect_line(addr, section, 0);
    if (sal.symtab != nullptr) {
      *filename = xstrdup(sal.symtab->filename);
      *line = sal.line;
    }
  }
  return 0;
}

// Prints LEADIN and then a form like <main+4>, or <*main+4*> for an address in an unmapped
// overlay. Without a symbol nothing is printed, not even LEADIN, so a caller can pass a separating
// blank without checking first.
void print_address_symbolic(CORE_ADDR addr, struct ui_file *stream, int do_demangle,
                            const char *leadin)
{
  char *name, *filename;
  int offset, line, unmapped;
  if (build_address_symbolic(addr, do_demangle, &name, &offset, &filename, &line, &unmapped))
    return;
  std::string text(leadin);
  text += unmapped ? "<*" : "<";
  text += name;
  // The offset is read back as unsigned, so a distance of 2 to the power 31 or more does not print
  // as a negative number.
  if (offset != 0)
    text += "+" + std::to_string((unsigned int)offset);
  if (print_symbol_filename && filename != nullptr)
    text += " at " + std::string(filename) + ":" + std::to_string(line);
  text += unmapped ? "*>" : ">";
  // Both strings are released before the output call, which leaves nothing to free if that call
  // does not return.
  xfree(name);
  xfree(filename);
  fputs_filtered(text.c_str(), stream);
}

void print_address(CORE_ADDR addr, struct ui_file *stream)
{
  print_address_numeric(addr, 1, stream);
  print_address_symbolic(addr, stream, asm_demangle, " ");
}

// Zero prints as a bare 0 with no symbol. With "addressprint" off, the symbol stands alone and
// without the separating blank, and an address that has no symbol then prints nothing.
void print_address_demangle(CORE_ADDR addr, struct ui_file *stream, int do_demangle)
{
  if (addr == 0) {
    fputs_filtered("0", stream);
  } else if (addressprint) {
    print_address_numeric(addr, 1, stream);
    print_address_symbolic(addr, stream, do_demangle, " ");
  } else
    print_address_symbolic(addr, stream, do_demangle, "");
}

// Prints one number in the given format. The bytes are unpacked into a 64-bit integer, cut back to
// the type's width unless the format is d, and then printed; a and f go back to the bytes instead.
// SIZE is 0 or a size letter and sets the number of digits for x and t; the other formats do not
// look at it.
void print_scalar_formatted(const unsigned char *valaddr, struct type *type, int format, int size,
                            struct ui_file *stream)
{
  int len = TYPE_LENGTH(type);
  if (len > 8 && (TYPE_CODE(type) == TYPE_CODE_INT || TYPE_CODE(type) == TYPE_CODE_ENUM) &&
      strchr("odutxc", format) != nullptr) {
    // Wider than the host's integers: the bytes themselves, most
    // significant first on this little-endian target.
    fputs_filtered("0x", stream);
    for (int i = len - 1; i >= 0; i--)
      fprintf_filtered(stream, "%02x", valaddr[i]);
    return;
  }

  LONGEST val_long = 0;
  // Format f is left out because its bytes are read further down, as a floating type chosen by
  // length.
  if (format != 'f')
    val_long = unpack_long(type, valaddr);
  // A pointer counts with the architecture's address width, which may differ from the length of
  // its type.
  if (TYPE_CODE(type) == TYPE_CODE_PTR)
    len = kivarch_addr_bit(current_kivarch) / 8;
  // Unless printing signed decimal, only the type's own bytes count.
  if (format != 'd' && len < 8)
    val_long &= (LONGEST)((((ULONGEST)1) << (len * 8)) - 1);

  switch (format) {
  case 'x':
    if (size == 0) {
      print_longest(stream, 'x', 1, val_long);
      break;
    }
    {
      // The digits are a minimum width: 5 with size h prints as 0x0005, and a number that needs
      // more digits than the size calls for is printed in full.
      int digits;
      switch (size) {
      case 'b': digits = 2; break;
      case 'h': digits = 4; break;
      case 'w': digits = 8; break;
      case 'g': digits = 16; break;
      default: error("Undefined output size \"%c\".", size);
      }
      fprintf_filtered(stream, "0x%0*" PRIx64, digits, (uint64_t)val_long);
    }
    break;
  case 'd': print_longest(stream, 'd', 1, val_long); break;
  case 'u': print_longest(stream, 'u', 0, val_long); break;
  case 'o':
    // Zero is written directly so that it comes out as a single 0.
    if (val_long)
      print_longest(stream, 'o', 1, val_long);
    else
      fputs_filtered("0", stream);
    break;
  case 'a': print_address((CORE_ADDR)unpack_pointer(type, valaddr), stream); break;
  case 'c': value_print(value_from_longest(builtin_type_true_char, val_long), stream, 0, 2); break;
  case 'f': {
    // The type is chosen by length alone, which lets the integer units of x be shown as floating
    // point: a 4-byte unit holding 0x3f800000 prints as 1 where float has the IEEE form. When no
    // length matches and the type is not a floating one, the number is printed in decimal.
    struct type *ft = type;
    if (len == TYPE_LENGTH(builtin_type_float))
      ft = builtin_type_float;
    else if (len == TYPE_LENGTH(builtin_type_double))
      ft = builtin_type_double;
    else if (len == TYPE_LENGTH(builtin_type_long_double))
      ft = builtin_type_long_double;
    if (TYPE_CODE(ft) == TYPE_CODE_FLT)
      value_print_floating_constant(ft, extract_typed_floating(valaddr, ft), stream);
    else
      print_longest(stream, 'd', 0, unpack_long(type, valaddr));
    break;
  }
  case 't': {
    int bits;
    switch (size) {
    case 0: bits = 64; break;
    case 'b': bits = 8; break;
    case 'h': bits = 16; break;
    case 'w': bits = 32; break;
    case 'g': bits = 64; break;
    default: error("Undefined output size \"%c\".", size);
    }
    // A size letter fixes the number of bits, so 5 with size b gives 00000101. Size 0 prints from
    // the first 1 on, giving 101, with "0" kept for a value that has no 1 at all.
    std::string digits;
    for (int i = bits - 1; i >= 0; i--)
      digits.push_back(((ULONGEST)val_long >> i) & 1 ? '1' : '0');
    if (size == 0) {
      size_t first = digits.find('1');
      digits = first == std::string::npos ? "0" : digits.substr(first);
    }
    fputs_filtered(digits.c_str(), stream);
    break;
  }
  // Format 0 means the natural format, which print_with_format sends to value_print, so its
  // arrival here is a mistake in the calling code.
  case 0: internal_error(__FILE__, __LINE__, "failed internal consistency check");
  default: error("Undefined output format \"%c\".", format);
  }
}

static void free_expression_cleanup(void *exp)
{
  free_expression((struct expression *)exp);
}

// Prints the NUL-terminated string of 1-byte characters at ADDR (at most
// "set print elements" of them) and returns the count of bytes fetched.
static int print_string_at(CORE_ADDR addr, struct ui_file *stream)
{
  unsigned int limit = print_max == 0 ? UINT_MAX : print_max;
  std::string text;
  bool found_nul = false;
  unsigned int fetched = 0;
  while (fetched < limit) {
    QUIT;
    unsigned char c;
    // One byte is fetched at a time so that nothing past the NUL is read; the string may end just
    // before unreadable memory.
    value_read_memory(addr + fetched, &c, 1);
    // Counted before the NUL test, so the terminator is included: "ab" returns 3 and the next x/s
    // starts after the NUL. When the limit ends the loop first, the next one starts at the first
    // character not shown.
    fetched++;
    if (c == 0) {
      found_nul = true;
      break;
    }
    text.push_back((char)c);
  }
  // The last argument is set when the limit was reached without a NUL, to tell the printer that
  // the text was cut.
  current_language->printstr(stream, (const unsigned char *)text.data(), (unsigned int)text.size(),
                             1, !found_nul);
  return (int)fetched;
}

// Common end of print, output, x and display. Besides printing, it moves the default address for x
// past what was shown, so "print" of a 4-byte variable at 0x1000 makes a following "x" start at
// 0x1004. Values outside memory leave that default alone.
void print_with_format(struct value *val, int format, int size, struct ui_file *stream)
{
  struct type *type = check_typedef(VALUE_TYPE(val));
  if (VALUE_LVAL(val) == LVAL_MEMORY) {
    examine_next_address = VALUE_ADDRESS(val) + VALUE_OFFSET(val) + TYPE_LENGTH(type);
    examine_next_section = VALUE_KOX_SECTION(val);
  }

  // Formats s and i use the value only for its address and set the next address from the bytes
  // they used, replacing the one worked out from the type. The contents are not fetched, so a lazy
  // value stays lazy, which x_command looks at afterwards.
  if (format == 's') {
    CORE_ADDR addr = VALUE_ADDRESS(val) + VALUE_OFFSET(val);
    examine_next_address = addr + print_string_at(addr, stream);
    return;
  }
  if (format == 'i') {
    if (kiv_print_insn_hook == nullptr)
      error("Cannot examine instructions: no disassembler is available.");
    wrap_here("    ");
    CORE_ADDR addr = VALUE_ADDRESS(val) + VALUE_OFFSET(val);
    examine_next_address = addr + kiv_print_insn_hook(addr, stream);
    return;
  }

  // Aggregates cannot be unpacked into one integer, so value_print walks them and receives the
  // format as an argument. A format of 0 also goes there.
  if (format == 0 || TYPE_CODE(type) == TYPE_CODE_ARRAY || TYPE_CODE(type) == TYPE_CODE_STRUCT ||
      TYPE_CODE(type) == TYPE_CODE_UNION || TYPE_CODE(type) == TYPE_CODE_STRING ||
      TYPE_CODE(type) == TYPE_CODE_NAMESPACE)
    value_print(val, stream, format, 2);
  else
    print_scalar_formatted(VALUE_CONTENTS(val), type, format, size, stream);
}

// Sets the default for the next x and the convenience variable $_ together, so that both name the
// same place.
void set_next_address(CORE_ADDR addr)
{
  examine_next_address = addr;
  set_internalvar(lookup_internalvar("_"),
                  value_from_pointer(lookup_pointer_type(builtin_type_void), addr));
}

// Prints COUNT units from ADDR, several to a line, each line headed by its address. The position
// is not a local: print_with_format moves examine_next_address after each unit, so strings and
// instructions of varying length work in the same loop. At the end it points past the last unit.
void examine_memory(print_format fmt, CORE_ADDR addr, kox_section *section)
{
  char format = fmt.format;
  char size = fmt.size;
  int count = fmt.count;
  examine_next_address = addr;
  examine_next_section = section;

  // Strings and instructions have no unit size; b merely selects a 1-byte type for the value that
  // carries the address.
  if (format == 's' || format == 'i')
    size = 'b';

  struct type *val_type;
  if (format == 'i')
    val_type = examine_i_type;
  else if (size == 'b')
    val_type = examine_b_type;
  else if (size == 'h')
    val_type = examine_h_type;
  else if (size == 'w')
    val_type = examine_w_type;
  else if (size == 'g')
    val_type = examine_g_type;
  else
    error("Undefined output size \"%c\".", size);

  // Units per line: 8 for b and h, 4 for w, 2 for g, and 1 for strings and instructions. A count
  // of 10 with size w thus gives lines of 4, 4 and 2, and a count of 0 prints nothing.
  int maxelts = 8;
  if (size == 'w')
    maxelts = 4;
  if (size == 'g')
    maxelts = 2;
  if (format == 's' || format == 'i')
    maxelts = 1;

  while (count > 0) {
    QUIT;
    print_address(examine_next_address, kiv_stdout);
    printf_filtered(":");
    for (int i = maxelts; i > 0 && count > 0; i--, count--) {
      printf_filtered("\t");
      examine_last_address = examine_next_address;
      if (examine_last_value != nullptr)
        value_free(examine_last_value);
      // Cleared before the next value is made, because an error in value_at_lazy would otherwise
      // leave a pointer to the value just freed.
      examine_last_value = nullptr;
      struct value *v = value_at_lazy(val_type, examine_next_address, examine_next_section);
      // Taken off the list of temporary values, since x_command uses it after the loop and it
      // stays in examine_last_value between commands.
      release_value(v);
      examine_last_value = v;
      print_with_format(v, format, size, kiv_stdout);
    }
    printf_filtered("\n");
    kiv_flush(kiv_stdout);
  }
}

void x_command(char *exp, int from_tty)
{
  print_format fmt;
  fmt.format = examine_format;
  fmt.size = examine_size;
  fmt.count = 1;

  const char *text = exp;
  if (text != nullptr && *text == '/') {
    text++;
    fmt = parse_format_letters(&text, examine_format, examine_size);
  }
  // strchr also finds the terminating NUL of its string, so a format of 0 would pass the first
  // test and needs one of its own.
  if (strchr("xduotacfsi", fmt.format) == nullptr || fmt.format == '\0')
    error("Undefined output format \"%c\".", fmt.format);
  if (fmt.format != 's' && fmt.format != 'i' && strchr("bhwg", fmt.size) == nullptr)
    error("Undefined output size \"%c\".", fmt.size);

  if (text != nullptr && *text != '\0') {
    struct expression *expr = parse_expression(text);
    // The cleanup frees the expression if evaluation ends in an error; the do_cleanups below frees
    // it otherwise.
    struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
    // An empty line repeating this command continues from the next
    // address rather than re-reading the expression.
    if (from_tty)
      exp[text - exp] = '\0';
    struct value *val = evaluate_expression(expr);
    // A reference is followed first, so that the object's own value gives the address and not the
    // reference.
    if (TYPE_CODE(VALUE_TYPE(val)) == TYPE_CODE_REF)
      val = value_ind(val);
    // A function is examined at its own address; there is no pointer stored in its contents to
    // follow.
    if (TYPE_CODE(VALUE_TYPE(val)) == TYPE_CODE_FUNC && VALUE_LVAL(val) == LVAL_MEMORY)
      examine_next_address = VALUE_ADDRESS(val);
    else
      examine_next_address = value_as_address(val);
    if (VALUE_KOX_SECTION(val) != nullptr)
      examine_next_section = VALUE_KOX_SECTION(val);
    do_cleanups(old_chain);
  }

  // With no expression this continues at the address and section left by the last x, print or
  // display.
  examine_memory(fmt, examine_next_address, examine_next_section);

  // Remembered only once the examination worked.
  examine_format = fmt.format;
  // For s and i this keeps the size that was parsed, not the b that examine_memory uses on its own
  // copy.
  examine_size = fmt.size;

  // Sets $_ to a typed pointer to the last unit and $__ to its contents. After x/s or x/i the unit
  // was not fetched and is still lazy, so $__ becomes void rather than causing a memory read here.
  // The value is null when nothing has been examined yet, as with a first count of 0.
  if (examine_last_value != nullptr) {
    set_internalvar(lookup_internalvar("_"),
                    value_from_pointer(lookup_pointer_type(VALUE_TYPE(examine_last_value)),
                                       examine_last_address));
    if (VALUE_LAZY(examine_last_value))
      set_internalvar(lookup_internalvar("__"), allocate_value(builtin_type_void));
    else
      set_internalvar(lookup_internalvar("__"), examine_last_value);
  }
}

void print_variable_value(struct symbol *var, struct frame_info *frame, struct ui_file *stream)
{
  struct value *val = read_var_value(var, frame);
  value_print(val, stream, 0, 2);
}

// The format given after `/' at *EXP, checked for COMMAND, or the
// natural one.
static print_format command_format(const char **exp, const char *command, int default_format)
{
  // Format 0 and size 0 stand for the natural format. With a slash, DEFAULT_FORMAT replaces a
  // missing letter, so "print/ x" repeats the last format used while "output/ x" stays with the
  // natural one.
  print_format fmt;
  fmt.count = 1;
  fmt.format = 0;
  fmt.size = 0;
  if (*exp != nullptr && **exp == '/') {
    (*exp)++;
    fmt = parse_format_letters(exp, default_format, 0);
    check_print_format(fmt, command);
  }
  return fmt;
}

// Shared body of print, inspect and call. VOIDPRINT decides whether a void result is shown and
// recorded, and INSPECT wraps the output for the epoch interface. An empty expression shows the
// last history value again.
static void print_command_common(char *exp, int inspect, int voidprint)
{
  // An empty cleanup marks the start of the chain, so the one do_cleanups at the end works whether
  // or not an expression was parsed.
  struct cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  inspect_it = inspect;
  const char *text = exp;
  print_format fmt = command_format(&text, "print", examine_format);
  if (fmt.format != 0)
    examine_format = fmt.format;

  struct value *val;
  if (text != nullptr && *text != '\0') {
    struct expression *expr = parse_expression(text);
    make_cleanup(free_expression_cleanup, expr);
    val = evaluate_expression(expr);
  } else
    val = access_value_history(0);

  if (voidprint || (val != nullptr && TYPE_CODE(VALUE_TYPE(val)) != TYPE_CODE_VOID)) {
    // Recorded before printing, as the "$1 = " prefix needs the index. A negative index means that
    // the value did not enter the history; it is then printed without a prefix and with the plain
    // value annotations.
    int histindex = record_latest_value(val);
    if (histindex >= 0)
      annotate_value_history_begin(histindex, VALUE_TYPE(val));
    else
      annotate_value_begin(VALUE_TYPE(val));
    if (inspect)
      printf_unfiltered("\031(kiv-makebuffer \"%s\"  %d '(\"", exp, histindex);
    else if (histindex >= 0)
      printf_filtered("$%d = ", histindex);
    if (histindex >= 0)
      annotate_value_history_value();
    print_with_format(val, fmt.format, fmt.size, kiv_stdout);
    printf_filtered("\n");
    if (histindex >= 0)
      annotate_value_history_end();
    else
      annotate_value_end();
    if (inspect)
      printf_unfiltered("\") )\030");
  }
  do_cleanups(old_chain);
  inspect_it = 0;
}

static void print_command(char *exp, int)
{
  print_command_common(exp, 0, 1);
}

static void inspect_command(char *exp, int)
{
  print_command_common(exp, 1, 1);
}

// Differs from print in passing 0 for VOIDPRINT, so calling a void function prints nothing and
// adds nothing to the history.
static void call_command(char *exp, int)
{
  print_command_common(exp, 0, 0);
}

void output_command(char *exp, int)
{
  const char *text = exp;
  print_format fmt = command_format(&text, "output", 0);
  struct expression *expr = parse_expression(text);
  struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
  struct value *val = evaluate_expression(expr);
  annotate_value_begin(VALUE_TYPE(val));
  print_with_format(val, fmt.format, fmt.size, kiv_stdout);
  annotate_value_end();
  // No newline is printed, so the flush is what makes the partial line appear.
  wrap_here("");
  kiv_flush(kiv_stdout);
  do_cleanups(old_chain);
}

// "set var EXPR": evaluate EXPR for its side effect.
static void set_command(char *exp, int)
{
  if (exp == nullptr)
    error_no_arg("expression to compute");
  struct expression *expr = parse_expression(exp);
  struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
  evaluate_expression(expr);
  do_cleanups(old_chain);
}

// Auto-display.

struct display_item {
  // Link to the display made before this one; the list owns its items and releases them through
  // free_display.
  display_item *next;
  // Owned by the item and evaluated again each time the display is shown.
  struct expression *exp;
  int number;
  // A non-zero size means that the expression gives an address to examine as x does; size 0 means
  // that its value is printed as print does. The count is used only in the first case.
  print_format format;
  // The innermost block whose symbols the expression uses, or null when it depends on no block and
  // can be shown anywhere.
  const struct block *block;
  int enabled;
};

// Newest first.
static display_item *display_list;
// The number given to the last display made; only grows.
static int display_count;
// The number of the display expression being shown, or -1.
static int current_display_number = -1;

// The innermost block of the selected frame, as the stack module gives
// it (none without a program or before that module is up).
static const struct block *selected_block(void)
{
  return cp_selected_block_hook != nullptr ? cp_selected_block_hook() : nullptr;
}

// The selected frame's block has to lie within the block the expression was parsed for, so a
// display of a local variable is passed over, not failed, while another function is selected.
static bool display_in_scope(const display_item *d)
{
  return d->block == nullptr || contained_in(selected_block(), d->block);
}

static void free_display(display_item *d)
{
  free_expression(d->exp);
  delete d;
}

static void show_one_display(display_item *d)
{
  if (!d->enabled || !display_in_scope(d))
    return;

  // Set while the expression is evaluated and printed. If an error unwinds from here,
  // disable_current_display finds the number and turns the display off, so that it does not fail
  // again at each stop. Every normal way out must therefore set it back to -1.
  current_display_number = d->number;
  annotate_display_begin();
  printf_filtered("%d", d->number);
  annotate_display_number_end();
  printf_filtered(": ");
  // The examine form prints a heading like "1: x/4xw expr" and then the memory; the other branch
  // prints "1: /x expr = value". With a count other than 1 the memory starts on a line of its own.
  if (d->format.size) {
    annotate_display_format();
    printf_filtered("x/");
    if (d->format.count != 1)
      printf_filtered("%d", d->format.count);
    printf_filtered("%c", d->format.format);
    if (d->format.format != 'i' && d->format.format != 's')
      printf_filtered("%c", d->format.size);
    printf_filtered(" ");
    annotate_display_expression();
    print_expression(d->exp, kiv_stdout);
    annotate_display_expression_end();
    if (d->format.count != 1)
      printf_filtered("\n");
    else
      printf_filtered("  ");
    annotate_display_value();
    struct value *val = evaluate_expression(d->exp);
    CORE_ADDR addr = value_as_address(val);
    // Some architectures keep extra bits in code addresses; they are removed so that disassembly
    // starts at the instruction.
    if (d->format.format == 'i')
      addr = kivarch_addr_bits_remove(current_kivarch, addr);
    examine_memory(d->format, addr, VALUE_KOX_SECTION(val));
  } else {
    annotate_display_format();
    if (d->format.format)
      printf_filtered("/%c ", d->format.format);
    annotate_display_expression();
    print_expression(d->exp, kiv_stdout);
    annotate_display_expression_end();
    printf_filtered(" = ");
    annotate_display_value();
    print_with_format(evaluate_expression(d->exp), d->format.format, d->format.size, kiv_stdout);
    printf_filtered("\n");
  }
  annotate_display_end();
  kiv_flush(kiv_stdout);
  current_display_number = -1;
}

// Newest displays come first, as in the list. An error that escapes from one display ends the
// walk, so the older ones are not shown this time.
void do_displays(void)
{
  for (display_item *d = display_list; d != nullptr; d = d->next)
    show_one_display(d);
}

void disable_display(int num)
{
  for (display_item *d = display_list; d != nullptr; d = d->next)
    if (d->number == num) {
      d->enabled = 0;
      return;
    }
  printf_unfiltered("No display number %d.\n", num);
}

// Registered as an unwind hook, so it also runs for errors that have nothing to do with displays;
// -1 tells it that none was being shown.
void disable_current_display(void)
{
  if (current_display_number == -1)
    return;
  disable_display(current_display_number);
  fprintf_unfiltered(kiv_stderr, "Disabling display %d to avoid infinite recursion.\n",
                     current_display_number);
  current_display_number = -1;
}

void clear_displays(void)
{
  while (display_list != nullptr) {
    display_item *d = display_list;
    // The head is unlinked before it is freed, so display_list does not point to a freed item at
    // any step.
    display_list = d->next;
    free_display(d);
  }
}

static void display_command(char *exp, int from_tty)
{
  // An empty line after this command must not create the same display a second time.
  dont_repeat();
  if (exp == nullptr || *exp == '\0') {
    do_displays();
    return;
  }

  const char *text = exp;
  print_format fmt;
  fmt.count = 0;
  fmt.format = 0;
  fmt.size = 0;
  if (*text == '/') {
    text++;
    // Both defaults are 0, so the size stays 0 unless a letter was typed: "display/x v" prints a
    // value, while "display/xw p" examines memory. "display/w p" has no format letter and gets x.
    fmt = parse_format_letters(&text, 0, 0);
    if (fmt.size && fmt.format == 0)
      fmt.format = 'x';
    // Strings and instructions are examined in memory, and the non-zero size is what sends
    // show_one_display that way.
    if (fmt.format == 'i' || fmt.format == 's')
      fmt.size = 'b';
  }

  // Cleared first because the parser records in it the innermost block of the symbols it meets; a
  // block left from an earlier parse would tie this display to the wrong scope.
  innermost_block = nullptr;
  struct expression *expr = parse_expression(text);
  // Made after the parse, so a syntax error adds no item and uses up no number.
  display_item *d = new display_item;
  d->exp = expr;
  d->block = innermost_block;
  d->number = ++display_count;
  d->format = fmt;
  d->enabled = 1;
  d->next = display_list;
  display_list = d;

  if (from_tty && value_target.has_execution())
    show_one_display(d);
}

// One display-number word of a command: its text (for the messages) and
// its number, or -1 when the digits are too many for any display to have.
struct display_word {
  std::string text;
  int number;
};

// The blank-separated word of ARGS starting at *P, advancing *P past it;
// false at the end of the text.  A word that is not a number is an error.
static bool next_display_word(const char **p, display_word *word)
{
  while (**p == ' ' || **p == '\t')
    (*p)++;
  if (**p == '\0')
    return false;
  const char *q = *p;
  while (*q >= '0' && *q <= '9')
    q++;
  // The word must be digits up to a blank or the end, so "12a" and "-1" are errors while "12 13"
  // is read as two words.
  if (q == *p || (*q != '\0' && *q != ' ' && *q != '\t'))
    error("Arguments must be display numbers.");
  word->text.assign(*p, q);
  // strtoll reports overflow through errno but does not clear it on success, so it is reset first.
  // Numbers above INT_MAX, such as 2147483648, become -1 as well.
  errno = 0;
  long long n = strtoll(*p, nullptr, 10);
  word->number = errno == ERANGE || n > INT_MAX ? -1 : (int)n;
  *p = q;
  return true;
}

// Returns the pointer that leads to the display, not the display itself, so that a caller can
// unlink it without looking for its predecessor. In the list 3, 2, 1, asking for 2 gives the next
// field of 3, and storing 2's next there leaves 3, 1. When nothing matches, the result is the null
// link at the end; a negative number is made to match nothing.
static display_item **display_link(int number)
{
  display_item **link = &display_list;
  while (*link != nullptr && (number < 0 || (*link)->number != number))
    link = &(*link)->next;
  return link;
}

static void undisplay_command(char *args, int)
{
  dont_repeat();
  if (args == nullptr || *args == '\0') {
    if (query("Delete all auto-display expressions? "))
      clear_displays();
    return;
  }
  // Each number is deleted as it is read, so that the words before a bad
  // one take effect.
  const char *p = args;
  display_word word;
  // For "1 99 2" with no display 99, display 1 is deleted, the error is raised at 99, and 2 stays.
  while (next_display_word(&p, &word)) {
    display_item **link = display_link(word.number);
    if (*link == nullptr)
      error("No display number %s.", word.text.c_str());
    display_item *d = *link;
    *link = d->next;
    free_display(d);
  }
}

static void enable_or_disable_display(const char *args, int enable)
{
  if (args == nullptr || *args == '\0') {
    for (display_item *d = display_list; d != nullptr; d = d->next)
      d->enabled = enable;
    return;
  }
  // Every word is checked before any display changes.
  std::vector<display_word> words;
  const char *p = args;
  display_word word;
  while (next_display_word(&p, &word))
    words.push_back(word);
  // A well-formed number with no display is only reported and the rest still take effect, unlike
  // in undisplay_command, where it stops the command.
  for (const display_word &w : words) {
    display_item *d = *display_link(w.number);
    if (d == nullptr)
      printf_unfiltered("No display number %s.\n", w.text.c_str());
    else
      d->enabled = enable;
  }
}

static void enable_display_command(char *args, int)
{
  enable_or_disable_display(args, 1);
}

static void disable_display_command(char *args, int)
{
  enable_or_disable_display(args, 0);
}

static void info_display_command(char *, int)
{
  if (display_list == nullptr) {
    printf_unfiltered("There are no auto-display expressions now.\n");
    return;
  }
  printf_filtered("Auto-display expressions now in effect:\nNum Enb Expression\n");
  for (display_item *d = display_list; d != nullptr; d = d->next) {
    // The double negation makes the flag 0 or 1 so that it can index the two letters.
    printf_filtered("%d:   %c  ", d->number, "ny"[!!d->enabled]);
    if (d->format.size)
      printf_filtered("/%d%c%c ", d->format.count, d->format.size, d->format.format);
    else if (d->format.format)
      printf_filtered("/%c ", d->format.format);
    print_expression(d->exp, kiv_stdout);
    if (!display_in_scope(d))
      printf_filtered(" (cannot be evaluated in the current context)");
    printf_filtered("\n");
    kiv_flush(kiv_stdout);
  }
}

// Symbol information.

static void info_symbol_command(char *arg, int)
{
  if (arg == nullptr)
    error_no_arg("address");
  CORE_ADDR addr = parse_and_eval_address(arg);
  bool matched = false;
  objfile *objf;
  objfile_section *osect;
  ALL_OBJFILES(objf)
  ALL_OBJFILE_OSECTIONS(objf, osect)
  {
    // The end address is exclusive, so an address on the border of two adjoining sections belongs
    // to the second.
    if (addr < osect->addr || addr >= osect->endaddr)
      continue;
    minimal_symbol *msym = lookup_minimal_symbol_by_pc_section(addr, osect->the_kox_section);
    if (msym == nullptr)
      continue;
    // The walk goes on after a match, so an address that lies in sections of several object files
    // gets a line for each.
    matched = true;
    unsigned int offset = (unsigned int)(addr - SYMBOL_VALUE_ADDRESS(msym));
    if (offset != 0)
      printf_filtered("%s + %u in ", SYMBOL_PRINT_NAME(msym), offset);
    else
      printf_filtered("%s in ", SYMBOL_PRINT_NAME(msym));
    printf_filtered("section %s\n", osect->the_kox_section->name);
  }
  if (!matched)
    printf_filtered("No symbol matches %s.\n", arg);
}

static void info_address_command(char *name, int)
{
  if (name == nullptr)
    error("Argument required.");

  // Full symbols are searched from the selected block outward. Only when there is none are the
  // minimal symbols tried, which give an address but no type or storage class.
  struct symbol *sym = lookup_symbol(name, selected_block(), DOMAIN_VAR, nullptr, nullptr);
  if (sym == nullptr) {
    minimal_symbol *msym = lookup_minimal_symbol(name, nullptr, nullptr);
    if (msym == nullptr)
      error("No symbol \"%s\" in current context.", name);
    printf_filtered("Symbol \"%s\" is at ", name);
    print_address_numeric(SYMBOL_VALUE_ADDRESS(msym), 1, kiv_stdout);
    printf_filtered(" in a file compiled without debugging.\n");
    return;
  }

  printf_filtered("Symbol \"%s\" is ", SYMBOL_PRINT_NAME(sym));
  // What the number means depends on the class: a register number for the register classes, an
  // offset for arguments, locals and base-register variables.
  long val = (long)SYMBOL_VALUE(sym);
  switch (SYMBOL_CLASS(sym)) {
  case LOC_CONSTANT:
  case LOC_CONST_BYTES: printf_filtered("constant"); break;
  case LOC_CODE_LABEL:
    printf_filtered("a label at address ");
    print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, kiv_stdout);
    break;
  case LOC_IN_REGISTER:
    printf_filtered("a variable in register %s", kivarch_register_name(current_kivarch, (int)val));
    break;
  case LOC_STATIC:
    printf_filtered("static storage at address ");
    print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, kiv_stdout);
    break;
  case LOC_INDIRECT_STATIC:
    printf_filtered("external global (indirect addressing), at address *(");
    print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, kiv_stdout);
    printf_filtered(")");
    break;
  case LOC_REG_ARGUMENT:
    printf_filtered("an argument in register %s", kivarch_register_name(current_kivarch, (int)val));
    break;
  case LOC_REGPARM_ADDR:
    printf_filtered("address of an argument in register %s",
                    kivarch_register_name(current_kivarch, (int)val));
    break;
  case LOC_ARGUMENT: printf_filtered("an argument at offset %ld", val); break;
  case LOC_FRAME_ARGUMENT: printf_filtered("an argument at frame offset %ld", val); break;
  case LOC_LOCAL: printf_filtered("a local variable at frame offset %ld", val); break;
  case LOC_REF_ARG: printf_filtered("a reference argument at offset %ld", val); break;
  case LOC_BASEREG:
    printf_filtered("a variable at offset %ld from register %s", val,
                    kivarch_register_name(current_kivarch, SYMBOL_BASEREG(sym)));
    break;
  case LOC_BASEREG_ARGUMENT:
    printf_filtered("an argument at offset %ld from register %s", val,
                    kivarch_register_name(current_kivarch, SYMBOL_BASEREG(sym)));
    break;
  case LOC_TYPE_NAME: printf_filtered("a typedef"); break;
  case LOC_FUNCTION_BLOCK:
    printf_filtered("a function at address ");
    print_address_numeric(BLOCK_START(SYMBOL_BLOCK_VALUE(sym)), 1, kiv_stdout);
    break;
  case LOC_UNRESOLVED: {
    // Resolved by linkage name, as read_var_value does, so the address shown is the one that
    // reading the variable would use.
    minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(sym), nullptr, nullptr);
    if (msym == nullptr)
      printf_filtered("unresolved");
    else {
      printf_filtered("static storage at address ");
      print_address_numeric(SYMBOL_VALUE_ADDRESS(msym), 1, kiv_stdout);
    }
    break;
  }
  case LOC_THREAD_LOCAL_STATIC:
    printf_filtered("a thread-local variable at offset %ld from the thread base register %s", val,
                    kivarch_register_name(current_kivarch, SYMBOL_BASEREG(sym)));
    break;
  case LOC_OPTIMIZED_AWAY: printf_filtered("optimized out"); break;
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT:
    if (SYMBOL_OPS(sym) != nullptr && SYMBOL_OPS(sym)->describe_location != nullptr)
      SYMBOL_OPS(sym)->describe_location(sym, kiv_stdout);
    else
      printf_filtered("of unknown (botched) type");
    break;
  default: printf_filtered("of unknown (botched) type"); break;
  }
  printf_filtered(".\n");
}

// printf.

// Widths and precisions above this are refused: the output of one
// conversion stays of a reasonable size.
static const long printf_field_limit = 4096;

// The class picks the host type passed to snprintf in printf_command, which must match the length
// modifier that printf_split wrote into spec.
enum printf_arg_class { int_arg, long_long_arg, double_arg, long_double_arg, string_arg };

// One conversion of a printf format: the literal text before it (with
// "%%" already made "%"), the conversion rebuilt from its checked parts,
// and the class of argument it takes.
struct printf_piece {
  std::string literal;
  std::string spec;
  printf_arg_class argclass;
};

// Reads the quoted format at *ARGP (advanced past it) with its escapes
// translated.
static std::string printf_format_string(const char **argp)
{
  const char *s = *argp;
  while (*s == ' ' || *s == '\t')
    s++;
  // The increment takes place before the error is raised, which does no harm as *argp is not
  // updated until the whole string has been read.
  if (*s++ != '"')
    error("Bad format string, missing '\"'.");
  std::string f;
  while (*s != '"') {
    char c = *s++;
    if (c == '\0')
      error("Bad format string, non-terminated '\"'.");
    if (c != '\\') {
      f.push_back(c);
      continue;
    }
    // An escaped quote is taken here and so does not end the loop. The accepted escapes are the
    // ones listed; octal forms such as \033 are an error.
    c = *s++;
    switch (c) {
    case '\\': f.push_back('\\'); break;
    case '"': f.push_back('"'); break;
    case 'a': f.push_back('\a'); break;
    case 'b': f.push_back('\b'); break;
    case 'f': f.push_back('\f'); break;
    case 'n': f.push_back('\n'); break;
    case 'r': f.push_back('\r'); break;
    case 't': f.push_back('\t'); break;
    case 'v': f.push_back('\v'); break;
    case '\0': error("Bad format string, non-terminated '\"'.");
    default: error("Unrecognized escape character \\%c in format string.", c);
    }
  }
  s++;
  while (*s == ' ' || *s == '\t')
    s++;
  // After the closing quote comes a comma or the end. The comma and the blanks round it are
  // skipped, so for "%d\n", v the caller continues at v.
  if (*s != ',' && *s != '\0')
    error("Invalid argument syntax");
  if (*s == ',')
    s++;
  while (*s == ' ' || *s == '\t')
    s++;
  *argp = s;
  return f;
}

// Reads a decimal field of a conversion, refusing one over the limit.
static long printf_field(const std::string &f, size_t *i)
{
  long n = 0;
  while (*i < f.size() && isdigit((unsigned char)f[*i])) {
    n = n * 10 + (f[*i] - '0');
    // Checked after each digit, so n stays small and cannot overflow however many digits follow.
    // With no digits the result is 0.
    if (n > printf_field_limit)
      error("Field width or precision too large in printf format (at most %ld).",
            printf_field_limit);
    (*i)++;
  }
  return n;
}

// Splits F into its conversions, each checked and rebuilt, and the tail.
static std::vector<printf_piece> printf_split(const std::string &f, std::string *tail)
{
  std::vector<printf_piece> pieces;
  std::string literal;
  size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      literal.push_back(f[i++]);
      continue;
    }
    // start marks the % sign and is kept for the messages, which quote the conversion as it was
    // typed.
    size_t start = i++;
    std::string flags;
    // strchr would also match a NUL character, but printf_format_string does not put one in the
    // text.
    while (i < f.size() && strchr("-+ #0", f[i]) != nullptr)
      flags.push_back(f[i++]);
    std::string width, precision;
    bool has_precision = false;
    if (i < f.size() && f[i] == '*')
      error("`*' not supported for precision or width in printf");
    // A missing width reads as "0" and is left out of the rebuilt spec below. A zero typed in
    // front of a width, as in %08x, was already taken as a flag.
    width = std::to_string(printf_field(f, &i));
    if (i < f.size() && f[i] == '.') {
      i++;
      has_precision = true;
      if (i < f.size() && f[i] == '*')
        error("`*' not supported for precision or width in printf");
      // A point without digits gives ".0", which means the same to printf; has_precision keeps it
      // apart from no precision at all.
      precision = std::to_string(printf_field(f, &i));
    }
    int lcount = 0;
    bool big_l = false;
    std::string hs;
    // Both l and L raise lcount, and L is noted separately for the floating conversions. The
    // letters are checked once the conversion is known.
    while (i < f.size() && strchr("hlL", f[i]) != nullptr) {
      if (f[i] == 'h')
        hs.push_back('h');
      else
        lcount++;
      if (f[i] == 'L')
        big_l = true;
      i++;
    }
    if (i >= f.size())
      error("Incomplete format specifier at end of format string");
    char conv = f[i++];
    // An n conversion would make snprintf store through its argument instead of printing it.
    if (conv == 'n')
      error("Format specifier `n' not supported in printf");
    if (conv == '*')
      error("`*' not supported for precision or width in printf");
    if (conv == '%') {
      // Only a bare "%%" is accepted. It becomes a literal % that joins the text around it and
      // takes no argument.
      if (i - start != 2)
        error("Bad format specifier `%s' in printf", f.substr(start, i - start).c_str());
      literal.push_back('%');
      continue;
    }
    // Refuses hhh, lll and any mixture of h with l or L.
    if (hs.size() > 2 || (!hs.empty() && lcount != 0) || lcount > 2)
      error("Bad format specifier `%s' in printf", f.substr(start, i - start).c_str());

    printf_piece piece;
    piece.literal = literal;
    literal.clear();
    std::string spec = "%" + flags;
    if (width != "0")
      spec += width;
    if (has_precision)
      spec += "." + precision;
    switch (conv) {
    case 's':
      if (!hs.empty() || lcount != 0)
        error("Bad format specifier `%s' in printf", f.substr(start, i - start).c_str());
      piece.argclass = string_arg;
      spec += 's';
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      // The value is printed as a host double, or with an L as the host's
      // long double, so that a long double keeps its range and digits.
      if (!hs.empty())
        error("Bad format specifier `%s' in printf", f.substr(start, i - start).c_str());
      piece.argclass = big_l ? long_double_arg : double_arg;
      if (big_l)
        spec.push_back('L');
      spec.push_back(conv);
      break;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'c':
      if (conv == 'c' && (!hs.empty() || lcount != 0))
        error("Bad format specifier `%s' in printf", f.substr(start, i - start).c_str());
      // A single l still means int_arg, as a long of the target is 32 bits here. "%-08lx"
      // therefore becomes "%-08llx" with int_arg, and "%llx" keeps its form with long_long_arg.
      piece.argclass = lcount >= 2 ? long_long_arg : int_arg;
      // The host conversion gets a long long, or an int under c and the h
      // modifiers (which narrow it as the program's printf would).
      spec += hs.empty() && conv != 'c' ? "ll" : hs;
      spec.push_back(conv);
      break;
    default: error("Unrecognized format specifier '%c' in printf", conv);
    }
    // Each piece stands for exactly one argument, so the number of pieces is what printf_command
    // compares with the arguments given.
    piece.spec = spec;
    pieces.push_back(piece);
  }
  *tail = literal;
  return pieces;
}

// The NUL-terminated string at ADDR in target memory.
static std::string printf_target_string(CORE_ADDR addr)
{
  // The first pass finds the length byte by byte, so nothing beyond the NUL is read; the second
  // fetches the text in one request. The "print elements" limit does not apply here.
  size_t len = 0;
  while (true) {
    QUIT;
    unsigned char c;
    value_read_memory(addr + (CORE_ADDR)len, &c, 1);
    if (c == 0)
      break;
    len++;
  }
  std::string s(len, '\0');
  if (len != 0)
    value_read_memory(addr, (unsigned char *)s.data(), (int)len);
  return s;
}

// Formats ARG with SPEC, a conversion that printf_split built from checked
// parts and whose argument type matches ARG.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
static std::string format_one(const char *spec, T arg)
{
  // The first call writes nothing and returns the length. The buffer has one byte more for the
  // terminating NUL, which the final resize drops again.
  int n = snprintf(nullptr, 0, spec, arg);
  if (n < 0)
    error("Cannot format printf argument.");
  std::string out((size_t)n + 1, '\0');
  snprintf(out.data(), out.size(), spec, arg);
  out.resize((size_t)n);
  return out;
}
#pragma GCC diagnostic pop

static void printf_command(char *arg, int)
{
  if (arg == nullptr)
    error_no_arg("format-control string and values to print");
  const char *s = arg;
  std::string f = printf_format_string(&s);
  std::string tail;
  // The format is checked completely before any argument is evaluated, so a bad one fails before a
  // function call in the arguments can have an effect in the program.
  std::vector<printf_piece> pieces = printf_split(f, &tail);

  std::vector<struct value *> args;
  while (*s != '\0') {
    const char *before = s;
    args.push_back(parse_to_comma_and_eval(&s));
    if (*s == ',')
      s++;
    while (*s == ' ' || *s == '\t')
      s++;
    // Without progress the loop would run forever, as when no expression could be read at this
    // place.
    if (s == before)
      error("Invalid argument syntax");
  }
  // Checked before the first piece is printed, so a wrong count leaves no partial line.
  if (args.size() != pieces.size())
    error("Wrong number of arguments for specified format-string");

  for (size_t i = 0; i < pieces.size(); i++) {
    struct value *v = args[i];
    if (pieces[i].argclass == double_arg || pieces[i].argclass == long_double_arg) {
      // The bytes of a 4- or 8-byte argument are read as a float or a
      // double whatever the argument's own type.  A reference stands for
      // the object it refers to: its own bytes are an address.
      v = deref_reference_value(v);
      // A 4-byte integer holding 0x3f800000 thus prints as 1.000000 under %f where float has the
      // IEEE form. Arguments of other lengths keep their type and are converted by
      // value_as_double.
      struct type *t = check_typedef(VALUE_TYPE(v));
      if (TYPE_LENGTH(t) == 4)
        v = value_from_double(builtin_type_float,
                              extract_typed_floating(VALUE_CONTENTS(v), builtin_type_float));
      else if (TYPE_LENGTH(t) == 8)
        v = value_from_double(builtin_type_double,
                              extract_typed_floating(VALUE_CONTENTS(v), builtin_type_double));
    }
    // The literal goes through "%s" because it can contain a plain % left from "%%", which must
    // not be read as a conversion again.
    printf_filtered("%s", pieces[i].literal.c_str());
    const char *spec = pieces[i].spec.c_str();
    std::string out;
    switch (pieces[i].argclass) {
    case int_arg: {
      // A C long of the target: 32 bits.
      LONGEST l = value_as_long(v);
      const std::string &sp = pieces[i].spec;
      // Unsigned conversions go through uint32_t so that the widening to long long adds zeros: -1
      // under %x prints ffffffff, not sixteen f's. Signed ones go through int32_t, and 0xffffffff
      // under %d prints -1.
      bool unsigned_conv = strchr("ouxX", sp.back()) != nullptr;
      // These specs carry no ll, so they need an int argument. The last letter is the conversion
      // and the one before it shows an h or hh modifier.
      if (sp.back() == 'c' || sp[sp.size() - 2] == 'h')
        out = format_one(spec, unsigned_conv ? (int)(uint32_t)l : (int)(int32_t)l);
      else if (unsigned_conv)
        out = format_one(spec, (long long)(uint32_t)l);
      else
        out = format_one(spec, (long long)(int32_t)l);
      break;
    }
    case long_long_arg: out = format_one(spec, (long long)value_as_long(v)); break;
    case double_arg: out = format_one(spec, (double)value_as_double(v)); break;
    case long_double_arg: out = format_one(spec, (long double)value_as_double(v)); break;
    case string_arg:
      out = format_one(spec, printf_target_string(value_as_address(v)).c_str());
      break;
    }
    printf_filtered("%s", out.c_str());
  }
  printf_filtered("%s", tail.c_str());
}

static const char set_doc[] =
    "Evaluate expression EXP and assign result to variable VAR, using assignment\n"
    "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"
    "example).  VAR may be a debugger \"convenience\" variable (names starting\n"
    "with $), a register (a few standard names starting with $), or an actual\n"
    "variable in the program being debugged.  EXP is any valid expression.\n";

// Creates the unit types that examine_memory relies on and registers the commands. It has to run
// before the first x or display, since the type pointers are null until then.
void _initialize_printcmd(void)
{
  examine_i_type = init_type(TYPE_CODE_INT, 1, 0, "examine_i_type", nullptr);
  examine_b_type = init_type(TYPE_CODE_INT, 1, 0, "examine_b_type", nullptr);
  examine_h_type = init_type(TYPE_CODE_INT, 2, 0, "examine_h_type", nullptr);
  examine_w_type = init_type(TYPE_CODE_INT, 4, 0, "examine_w_type", nullptr);
  examine_g_type = init_type(TYPE_CODE_INT, 8, 0, "examine_g_type", nullptr);

  // An error while a display is shown disables that display.
  add_unwind_hook(disable_current_display);

  add_com("output", class_vars, output_command,
          "Like \"print\" but don't put in value history and don't print newline.\n"
          "This is useful in user-defined commands.");

  // Static, so that the joined text and the pointer passed to the command table last as long as
  // the program.
  static const std::string set_prefix_doc =
      std::string(set_doc) +
      "Use \"set variable\" for variables with names identical to set subcommands.\n\n"
      "With a subcommand, this command modifies parts of the kiv environment.\n"
      "You can see these environment settings with the \"show\" command.";
  add_prefix_cmd("set", class_vars, set_command, set_prefix_doc.c_str(), &setlist, "set ", 1,
                 &cmdlist);

  static const std::string set_variable_doc =
      std::string(set_doc) + "This may usually be abbreviated to simply \"set\".";
  add_cmd("variable", class_vars, set_command, set_variable_doc.c_str(), &setlist);

  add_com("call", class_vars, call_command,
          "Call a function in the program.\n"
          "The argument is the function name and arguments, in the notation of the\n"
          "current working language.  The result is printed and saved in the value\n"
          "history, if it is not void.");

  add_com("print", class_vars, print_command,
          "Print value of expression EXP.\n"
          "Variables accessible are those of the lexical environment of the selected\n"
          "stack frame, plus all those whose scope is global or an entire file.\n"
          "\n"
          "$NUM gets previous value number NUM.  $ and $$ are the last two values.\n"
          "$$NUM refers to the NUM'th value back from the last one.\n"
          "Names starting with $ refer to registers (with the values they would have\n"
          "if the program were to return to the stack frame now selected, restoring\n"
          "all registers saved by frames farther in) or else to debugger\n"
          "\"convenience\" variables (any such name not a known register).\n"
          "Use assignment expressions to give values to convenience variables.\n"
          "\n"
          "{TYPE}ADREXP refers to a datum of data type TYPE, located at address ADREXP.\n"
          "@ is a binary operator for treating consecutive data objects\n"
          "anywhere in memory as an array.  FOO@NUM gives an array whose first\n"
          "element is FOO, whose second element is stored in the space following\n"
          "where FOO is stored, etc.  FOO must be an expression whose value\n"
          "resides in memory.\n"
          "\n"
          "EXP may be preceded with /FMT, where FMT is a format letter\n"
          "but no count or size letter (see \"x\" command).");
  add_com_alias("p", "print", class_vars, 1);

  add_com("x", class_vars, x_command,
          "Examine memory: x/FMT ADDRESS.\n"
          "ADDRESS is an expression for the memory address to examine.\n"
          "FMT is a repeat count followed by a format letter and a size letter.\n"
          "Format letters are o(octal), x(hex), d(decimal), u(unsigned decimal),\n"
          "  t(binary), f(float), a(address), i(instruction), c(char) and s(string).\n"
          "Size letters are b(byte), h(halfword), w(word), g(giant, 8 bytes).\n"
          "The specified number of objects of the specified size are printed\n"
          "according to the format.\n\n"
          "Defaults for format and size letters are those previously used.\n"
          "Default count is 1.  Default address is following last thing printed\n"
          "with this command or \"print\".");

  add_com("display", class_vars, display_command,
          "Print value of expression EXP each time the program stops.\n"
          "/FMT may be used before EXP as in the \"print\" command.\n"
          "/FMT \"i\" or \"s\" or including a size-letter is allowed,\n"
          "as in the \"x\" command, and then EXP is used to get the address to examine\n"
          "and examining is done as in the \"x\" command.\n\n"
          "With no argument, display all currently requested auto-display expressions.\n"
          "Use \"undisplay\" to cancel display requests previously made.");
  add_com("undisplay", class_vars, undisplay_command,
          "Cancel some expressions to be displayed when program stops.\n"
          "Arguments are the code numbers of the expressions to stop displaying.\n"
          "No argument means cancel all automatic-display expressions.\n"
          "\"delete display\" has the same effect as this command.\n"
          "Do \"info display\" to see current list of code numbers.");
  // The same function under the delete prefix, which makes "delete display" and "undisplay" act
  // alike.
  add_cmd("display", class_vars, undisplay_command,
          "Cancel some expressions to be displayed when program stops.\n"
          "Arguments are the code numbers of the expressions to stop displaying.\n"
          "No argument means cancel all automatic-display expressions.\n"
          "Do \"info display\" to see current list of code numbers.",
          &deletelist);
  add_cmd("display", class_vars, enable_display_command,
          "Enable some expressions to be displayed when program stops.\n"
          "Arguments are the code numbers of the expressions to resume displaying.\n"
          "No argument means enable all automatic-display expressions.\n"
          "Do \"info display\" to see current list of code numbers.",
          &enablelist);
  add_cmd("display", class_vars, disable_display_command,
          "Disable some expressions to be displayed when program stops.\n"
          "Arguments are the code numbers of the expressions to stop displaying.\n"
          "No argument means disable all automatic-display expressions.\n"
          "Do \"info display\" to see current list of code numbers.",
          &disablelist);
  add_info("display", info_display_command,
           "Expressions to display when program stops, with code numbers.");
  add_info("symbol", info_symbol_command,
           "Describe what symbol is at location ADDR.\n"
           "Only for symbols with fixed locations (global or static scope).");
  add_info("address", info_address_command, "Describe where symbol SYM is stored.");
  add_com("printf", class_vars, printf_command,
          "printf \"printf format string\", arg1, arg2, arg3, ..., argn\n"
          "This is useful for formatted output in user-defined commands.");

  // The setting writes straight into max_symbolic_offset, so build_address_symbolic follows it
  // from the next address on. With a limit of 16, an address 32 bytes past its symbol prints
  // without a name.
  add_setshow_uinteger_cmd("max-symbolic-offset", no_class, &max_symbolic_offset,
                           "Set the largest offset that will be printed in <symbol+1234> form.",
                           "Show the largest offset that will be printed in <symbol+1234> form.",
                           nullptr, nullptr, nullptr, nullptr, &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("symbol-filename", no_class, &print_symbol_filename,
                          "Set printing of source filename and line number with <symbol>.",
                          "Show printing of source filename and line number with <symbol>.",
                          nullptr, nullptr, nullptr, nullptr, &setprintlist, &showprintlist);

  add_com("inspect", class_vars, inspect_command,
          "Same as \"print\" command, except that if you are running in the epoch\n"
          "environment, the value is printed in its own window.");
}
