// The C and C++ value printers.

#include "debugger/symbols/lang/c/c-valprint.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/c/c-typeprint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/base/ui/annotate.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/cplus-dem.h"

// Prints values from their raw bytes. c_value_print is the top-level entry: it clears the scratch
// stacks, writes a type prefix for pointers and references, looks up the run-time type under
// objectprint and hands over to val_print. c_val_print chooses the output by type code and sends
// structures and unions to cp_print_value_fields, which writes base classes first and then the
// members, going through val_print again with a higher RECURSE. The three switches here are set by
// commands registered in _initialize_cp_valprint, and the two stacks below keep shared bases and
// static members from being repeated.
int static_field_print;
int vtblprint;
int objectprint;

static const char vtbl_ptr_name[] = "__vtbl_ptr_type";

// A field whose name starts with this is left out of the member list of a class that has a table
// and is shown last, as "Virtual table at". The comparisons take five characters, so a longer name
// with the same start matches too.
static const char hpacc_vtbl_ptr_name[] = "__vfp";

// The virtual bases already printed inside the current object, and the
// addresses of class-type static members already printed.  A top-level
// print opens a region (remembers the size) and cuts back to it at the end.
static std::vector<struct type *> printed_virtual_bases;
// Entries are target addresses, so a static object reached through two classes is recognised as
// the same one. This also ends the printing of a class that has a static member of its own type.
static std::vector<CORE_ADDR> printed_static_members;

// Nesting of the printers: a damaged type whose members contain the type
// itself by value would recurse for ever.
static constexpr int max_print_depth = 200;

// The address as "0x..." (masked to the 32-bit address width).
static void print_address_numeric_here(CORE_ADDR addr, struct ui_file *stream)
{
  print_longest(stream, 'x', 1, (LONGEST)(ULONGEST)addr);
}

// A code address: "0" for 0, else the number (under "set print address")
// and the symbol it falls in, as every printer of code addresses shows it
// (with the symbol's file and line under "set print symbol-filename", no
// symbol past "set print max-symbolic-offset", and the overlay in force).
static void print_code_address(CORE_ADDR addr, struct ui_file *stream)
{
  print_address_demangle(addr, stream, demangle);
}

// Where a function pointer holds the address of a descriptor, the architecture converts it to the
// address of the code. If the two differ and addressprint is on, the raw pointer comes first as
// "@0x...: ". Without a current architecture the pointer is taken as the code address itself.
static void c_print_function_pointer(CORE_ADDR address, struct ui_file *stream)
{
  CORE_ADDR func_addr = current_kivarch != nullptr
                            ? kivarch_convert_from_func_ptr_addr(current_kivarch, address, nullptr)
                            : address;
  if (addressprint && func_addr != address) {
    fputs_filtered("@", stream);
    print_address_numeric_here(address, stream);
    fputs_filtered(": ", stream);
  }
  print_code_address(func_addr, stream);
}

int cp_is_vtbl_ptr_type(struct type *type)
{
  const char *name = type_name_no_tag(type);
  return name != nullptr && strcmp(name, vtbl_ptr_name) == 0;
}

// Accepts a pointer to a table entry or to an array of entries, looking one array level down. The
// entry itself may be a structure or a pointer and is recognised by its type name.
int cp_is_vtbl_member(struct type *type)
{
  if (TYPE_CODE(type) != TYPE_CODE_PTR || TYPE_TARGET_TYPE(type) == nullptr)
    return 0;
  type = TYPE_TARGET_TYPE(type);
  if (TYPE_CODE(type) == TYPE_CODE_ARRAY) {
    type = TYPE_TARGET_TYPE(type);
    if (type == nullptr)
      return 0;
  }
  if (TYPE_CODE(type) == TYPE_CODE_STRUCT || TYPE_CODE(type) == TYPE_CODE_PTR)
    return cp_is_vtbl_ptr_type(type);
  return 0;
}

// A value's printing ends by flushing its stream; the elements and members
// of a value being printed leave that to the value that holds them, so a
// large array goes out in the stream's own blocks and not one write per
// element.
static void flush_outermost(struct ui_file *stream, int recurse)
{
  if (recurse == 0)
    kiv_flush(stream);
}

// Contents printed in a format letter.
static int print_formatted_contents(const unsigned char *valaddr, struct type *type, int format,
                                    struct ui_file *stream, int recurse)
{
  print_scalar_formatted(valaddr, type, format, 0, stream);
  flush_outermost(stream, recurse);
  return 0;
}

// The order of the tests matters: the C++ data may be read only if the type code carries it, and
// the run-time type only if that data exists.
static bool has_vtable_info(struct type *type)
{
  return type_code_has_cplus_data(TYPE_CODE(type)) && TYPE_CPLUS_SPECIFIC(type) != nullptr &&
         TYPE_RUNTIME_PTR(type) != nullptr && TYPE_RUNTIME_PTR(type)->has_vtable;
}

// Gives a count between 0 and the number of fields. Bases are the first fields, so callers start
// the members at this index; a count of 3 on a type with 2 fields becomes 2, and a type without
// C++ data has 0.
static int n_baseclasses(struct type *type)
{
  if (!type_code_has_cplus_data(TYPE_CODE(type)) || TYPE_CPLUS_SPECIFIC(type) == nullptr)
    return 0;
  int n = TYPE_N_BASECLASSES(type);
  int nfields = TYPE_FIELDS(type) != nullptr ? TYPE_NFIELDS(type) : 0;
  return n < 0 ? 0 : n > nfields ? nfields : n;
}

// Whether the field bytes lie inside LEN bytes of contents.
static bool field_fits(int offset, int bitpos, int length, int total)
{
  // BITPOS counts from the object, which itself starts at OFFSET in the contents. With offset 8,
  // bitpos 32 and length 4 the end is 8 + 4 + 4 = 16, which fits a total of 16 but not 15.
  // Negative values are refused first, as they could otherwise pass the test of the end.
  if (bitpos < 0 || offset < 0 || length < 0)
    return false;
  long end = (long)offset + bitpos / 8 + length;
  return end <= total;
}

// A structure is looked up among the addresses already printed and pushed before its fields are
// printed; a static member of its own class type therefore meets its own address one level down
// and stops. DONT_PRINT_STATMEM is passed as 1, so what is pushed inside stays on the stack until
// the enclosing object cuts it back. Other types go to val_print and are not recorded.
static void cp_print_static_member(struct type *type, struct value *val, struct ui_file *stream,
                                   int format, int recurse, int pretty)
{
  struct type *real = check_typedef(type);
  if (TYPE_CODE(real) == TYPE_CODE_STRUCT) {
    CORE_ADDR addr = VALUE_ADDRESS(val) + VALUE_OFFSET(val);
    for (CORE_ADDR seen : printed_static_members)
      if (seen == addr) {
        fputs_filtered("<same as static member of an already seen type>", stream);
        return;
      }
    printed_static_members.push_back(addr);
    cp_print_value_fields(type, type, VALUE_CONTENTS_ALL(val), VALUE_EMBEDDED_OFFSET(val), addr,
                          stream, format, recurse, pretty, nullptr, 1);
    return;
  }
  val_print(type, VALUE_CONTENTS_ALL(val), VALUE_EMBEDDED_OFFSET(val),
            VALUE_ADDRESS(val) + VALUE_OFFSET(val), stream, format, 0, recurse, pretty);
}

static void cp_print_base_classes(struct type *type, struct type *real_type,
                                  const unsigned char *valaddr, int offset, CORE_ADDR address,
                                  struct ui_file *stream, int format, int recurse, int pretty,
                                  struct type **dont_print_vb);

// OFFSET is the place of this object in VALADDR and ADDRESS its place in the target; both advance
// together on the way into a member. DONT_PRINT_VB is passed on to the base printer, which only
// tests it for null: null starts a new set of virtual bases. With DONT_PRINT_STATMEM nonzero,
// static members recorded here are left on the stack for the caller to drop.
void cp_print_value_fields(struct type *type, struct type *real_type, const unsigned char *valaddr,
                           int offset, CORE_ADDR address, struct ui_file *stream, int format,
                           int recurse, int pretty, struct type **dont_print_vb,
                           int dont_print_statmem)
{
  type = check_typedef(type);
  fputs_filtered("{", stream);
  // The opening brace is already out, so this text closes it and the result reads "{...}".
  if (recurse > max_print_depth) {
    fputs_filtered("...}", stream);
    return;
  }
  int len = TYPE_FIELDS(type) != nullptr ? TYPE_NFIELDS(type) : 0;
  int n_base = n_baseclasses(type);
  if (n_base > 0)
    cp_print_base_classes(type, real_type, valaddr, offset, address, stream, format, recurse + 1,
                          pretty, dont_print_vb);

  bool vtable = has_vtable_info(type);
  const char *first_name = len > n_base ? TYPE_FIELD_NAME(type, n_base) : nullptr;
  // A class with nothing but bases, or whose only field of its own is the table pointer, has no
  // members to list.
  if (len == n_base || len == 0 ||
      (vtable && len == n_base + 1 && first_name != nullptr &&
       strncmp(first_name, hpacc_vtbl_ptr_name, 5) == 0)) {
    fputs_filtered("<No data fields>", stream);
  } else {
    // Marks where this object's entries begin. Cutting back to it after the loop lets the next
    // object, such as the following array element, show its static members in full again.
    size_t statmem_mark = printed_static_members.size();
    int fields_seen = 0;
    const char *class_name = type_name_no_tag(type);
    for (int i = n_base; i < len; i++) {
      QUIT;
      if (!static_field_print && TYPE_FIELD_STATIC(type, i))
        continue;
      const char *fname = TYPE_FIELD_NAME(type, i);
      if (fname == nullptr)
        fname = "";
      if (vtable && strncmp(fname, hpacc_vtbl_ptr_name, 5) == 0)
        continue;
      // Each base ends with ", ", so the first member needs no comma of its own. In pretty mode a
      // "members of" line sets the first member apart from the bases.
      if (fields_seen)
        fputs_filtered(", ", stream);
      else if (n_base > 0 && pretty) {
        fputs_filtered("\n", stream);
        print_spaces_filtered(2 + 2 * recurse, stream);
        fputs_filtered("members of ", stream);
        fputs_filtered(class_name != nullptr ? class_name : "", stream);
        fputs_filtered(": ", stream);
      }
      fields_seen = 1;
      if (pretty) {
        fputs_filtered("\n", stream);
        print_spaces_filtered(2 + 2 * recurse, stream);
      } else {
        wrap_here(n_spaces(2 + 2 * recurse));
      }
      struct type *ftype = TYPE_FIELD_TYPE(type, i);
      if (inspect_it) {
        if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_PTR)
          fputs_filtered("\"( ptr \"", stream);
        else
          fputs_filtered("\"( nodef \"", stream);
        if (TYPE_FIELD_STATIC(type, i))
          fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, fname, language_cplus, DEMANGLE_PARAMS | DEMANGLE_ANSI);
        fputs_filtered("\" \"", stream);
        fprintf_symbol_filtered(stream, fname, language_cplus, DEMANGLE_PARAMS | DEMANGLE_ANSI);
        fputs_filtered("\") \"", stream);
      } else {
        annotate_field_begin(ftype);
        if (TYPE_FIELD_STATIC(type, i))
          fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, fname, language_cplus, DEMANGLE_PARAMS | DEMANGLE_ANSI);
        annotate_field_name_end();
        if (fname[0] != '\0')
          fputs_filtered(" = ", stream);
        annotate_field_value();
      }
      // The name is already out at this point, so a member without a type still appears, and the
      // loop goes on with the next one.
      if (ftype == nullptr) {
        fputs_filtered("<unknown type>", stream);
        annotate_field_end();
        continue;
      }
      cplus_struct_type *cp =
          type_code_has_cplus_data(TYPE_CODE(type)) ? TYPE_CPLUS_SPECIFIC(type) : nullptr;
      // Tested before the kinds of field below, so that no bytes are fetched for an ignored field,
      // whether static, bit field or plain.
      if (cp != nullptr && cp->ignore_field_bits != nullptr && B_TST(cp->ignore_field_bits, i)) {
        fputs_filtered("<optimized out or zero length>", stream);
      } else if (TYPE_FIELD_STATIC(type, i)) {
        // A static member is not part of the object's bytes and has to be looked up; null means
        // that there is no value to show.
        struct value *v = value_static_field(type, i);
        if (v == nullptr)
          fputs_filtered("<optimized out>", stream);
        else
          cp_print_static_member(ftype, v, stream, format, recurse + 1, pretty);
      } else if (TYPE_FIELD_BITSIZE(type, i) != 0) {
        // The offset cancels out on both sides, so the test compares bitpos + bitsize with the
        // bits of the type: 3 bits at bitpos 30 need 33 and are refused in a 4-byte type. Widths
        // above 64 are refused as well, since the field is unpacked into a single integer.
        int bitpos = TYPE_FIELD_BITPOS(type, i);
        int bitsize = (int)TYPE_FIELD_BITSIZE(type, i);
        if (bitpos < 0 || bitsize > 64 ||
            (long)offset * 8 + bitpos + bitsize > (long)TYPE_LENGTH(type) * 8 + (long)offset * 8) {
          fputs_filtered("<invalid bit field>", stream);
        } else {
          // The bits are unpacked into a value of the member's type, and that value's own contents
          // are printed. They start at its first byte and have no target address of their own,
          // hence the two zeros.
          struct value *v =
              value_from_longest(ftype, unpack_field_as_long(type, valaddr + offset, i));
          val_print(ftype, VALUE_CONTENTS(v), 0, 0, stream, format, 0, recurse + 1, pretty);
        }
      } else {
        int bitpos = TYPE_FIELD_BITPOS(type, i);
        int flen = TYPE_LENGTH(check_typedef(ftype));
        // A damaged member that lies past the object's bytes is not read.
        if (!field_fits(offset, bitpos, flen, offset + TYPE_LENGTH(type)))
          fputs_filtered("<invalid member offset>", stream);
        else
          val_print(ftype, valaddr, offset + bitpos / 8, address + (CORE_ADDR)(bitpos / 8), stream,
                    format, 0, recurse + 1, pretty);
      }
      if (!inspect_it)
        annotate_field_end();
    }
    // With DONT_PRINT_STATMEM set the entries stay, because the object printed here is itself a
    // static member and the object around it still needs them.
    if (!dont_print_statmem)
      printed_static_members.resize(statmem_mark);
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 * recurse, stream);
    }
  }

  // The table pointer passed over in the member loop is shown here. It is read at the start of the
  // object, so the type must be at least one pointer long.
  if (vtable && first_name != nullptr && strncmp(first_name, hpacc_vtbl_ptr_name, 5) == 0) {
    fputs_filtered(", Virtual table at ", stream);
    struct type *ptr = lookup_pointer_type(builtin_type_unsigned_long);
    if (TYPE_LENGTH(type) >= TYPE_LENGTH(ptr))
      val_print(ptr, valaddr, offset, address, stream, format, 0, recurse + 1, pretty);
    if (vtblprint)
      fputs_filtered(" {not implemented}", stream);
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 * recurse, stream);
    }
  }
  fputs_filtered("}", stream);
}

// Writes each base as "<Base> = {...}, ", with the trailing comma that cp_print_value_fields
// counts on. For each base it settles whether the bytes lie in the contents at hand or must be
// read from the target. A base marked invalid prints "<invalid address>" in place of its fields,
// and the loop goes on with the next.
static void cp_print_base_classes(struct type *type, struct type *real_type,
                                  const unsigned char *valaddr, int offset, CORE_ADDR address,
                                  struct ui_file *stream, int format, int recurse, int pretty,
                                  struct type **dont_print_vb)
{
  // A null DONT_PRINT_VB opens a fresh region of virtual bases.
  size_t mark = printed_virtual_bases.size();
  // Only the call that opened the region cuts it back, so bases recorded further down stay known
  // to the siblings. If D has bases B and C that both have A as a virtual base, A is printed under
  // B and passed over under C.
  bool own_region = dont_print_vb == nullptr;
  int n_base = n_baseclasses(type);
  for (int i = 0; i < n_base; i++) {
    struct type *baseclass = check_typedef(TYPE_BASECLASS(type, i));
    if (baseclass == nullptr)
      continue;
    const char *basename = TYPE_NAME(baseclass);
    if (BASETYPE_VIA_VIRTUAL(type, i)) {
      bool seen = false;
      for (size_t k = own_region ? mark : 0; k < printed_virtual_bases.size(); k++)
        if (printed_virtual_bases[k] == baseclass)
          seen = true;
      if (seen)
        continue;
      printed_virtual_bases.push_back(baseclass);
    }
    int boffset = 0;
    bool invalid = false;
    const unsigned char *base_valaddr = valaddr;
    int base_offset = offset;
    std::vector<unsigned char> buf;
    if (BASETYPE_VIA_VIRTUAL(type, i) && has_vtable_info(type)) {
      int skip = 0;
      find_rt_vbase_offset(type, TYPE_BASECLASS(type, i), valaddr, offset, &boffset, &skip);
      if (skip >= 0)
        error("Virtual base class offset not found from vtable while printing");
    } else {
      // The offset of a virtual base comes from the object's table; an
      // object whose table cannot be read has an invalid base, not a
      // failed print.
      if (!catch_error_quietly_unless_lost([&] {
            boffset = baseclass_offset(type, i, valaddr + offset, (unsigned int)address);
          }))
        boffset = -1;
      // A caught error is turned into -1 above, so a failed lookup and an offset reported as
      // unknown take the same path.
      if (boffset == -1 || offset + boffset < 0)
        invalid = true;
    }
    if (!invalid && BASETYPE_VIA_VIRTUAL(type, i) &&
        (offset + boffset < 0 || boffset + TYPE_LENGTH(baseclass) > TYPE_LENGTH(type))) {
      // The virtual base does not lie wholly inside the object's bytes
      // (a base part's own length leaves out the virtual bases after it):
      // read it.
      int blen = TYPE_LENGTH(baseclass);
      // A damaged length could be negative or huge, so it is checked before the buffer is sized;
      // the upper limit is 16 MiB.
      if (blen < 0 || blen > (1 << 24)) {
        invalid = true;
      } else {
        // The buffer holds the base alone, so the offsets into the contents drop to 0 once it is
        // filled. It belongs to this pass of the loop and has to stay alive until the recursive
        // print below has returned.
        buf.resize((size_t)blen);
        if (value_target.read_memory(address + (CORE_ADDR)boffset, buf.data(), blen) != 0)
          invalid = true;
        base_valaddr = buf.data();
        base_offset = 0;
        boffset = 0;
      }
    }
    // The limit depends on which bytes are in use: the end of this object in the caller's
    // contents, or the size of the buffer.
    if (!invalid &&
        !field_fits(base_offset, boffset * 8, TYPE_LENGTH(baseclass),
                    base_valaddr == valaddr ? offset + TYPE_LENGTH(type) : (int)buf.size()))
      invalid = true;
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 * recurse, stream);
    }
    fputs_filtered("<", stream);
    fputs_filtered(basename != nullptr ? basename : "", stream);
    fputs_filtered("> = ", stream);
    if (invalid)
      fputs_filtered("<invalid address>", stream);
    else
      cp_print_value_fields(baseclass, real_type, base_valaddr, base_offset + boffset,
                            address + (CORE_ADDR)boffset, stream, format, recurse, pretty,
                            printed_virtual_bases.data(), 0);
    fputs_filtered(", ", stream);
  }
  if (own_region)
    printed_virtual_bases.resize(mark);
}

// The pointer's value has two forms. With bit 31 set, the low 31 bits are compared with the
// virtual offset of each virtual method, so 0x80000003 looks for offset 3. Otherwise the value is
// a code address, and the linkage name of the symbol there is compared with each physname. A match
// prints as "&" and the demangled name; without one, the type in parentheses is followed by a
// number. A pointer without a class prints "<unknown>".
void cp_print_class_method(const unsigned char *valaddr, struct type *pointer_type,
                           struct ui_file *stream)
{
  struct type *method_type = TYPE_TARGET_TYPE(pointer_type);
  struct type *domain = method_type != nullptr ? TYPE_DOMAIN_TYPE(method_type) : nullptr;
  if (domain == nullptr) {
    fputs_filtered("<unknown>", stream);
    return;
  }
  domain = check_typedef(domain);
  LONGEST val = (LONGEST)unpack_pointer(lookup_pointer_type(builtin_type_void), valaddr);
  int len = type_code_has_cplus_data(TYPE_CODE(domain)) && TYPE_CPLUS_SPECIFIC(domain) != nullptr &&
                    TYPE_FN_FIELDLISTS(domain) != nullptr
                ? TYPE_NFN_FIELDS(domain)
                : 0;
  const method_field *match = nullptr;
  bool is_virtual = false;
  if (val & 0x80000000) {
    LONGEST index = val & 0x7fffffff;
    for (int i = 0; i < len && match == nullptr; i++) {
      method_field *f = TYPE_FN_FIELDLIST1(domain, i);
      for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(domain, i); j++) {
        QUIT;
        // Done before the comparison, because a stub may not yet have the details that are
        // compared.
        if (TYPE_FN_FIELD_STUB(f, j))
          check_stub_method_group(domain, i);
        if (TYPE_FN_FIELD_VIRTUAL_P(f, j) && TYPE_FN_FIELD_VOFFSET(f, j) == index) {
          match = &f[j];
          is_virtual = true;
          break;
        }
      }
    }
  } else {
    minimal_symbol *msym = lookup_minimal_symbol_by_pc((CORE_ADDR)val);
    // The lookup can return a symbol that starts below the address, so an address in the middle of
    // a function is refused here and not shown as that function.
    if (msym == nullptr || SYMBOL_VALUE_ADDRESS(msym) != (CORE_ADDR)val)
      error("invalid pointer to member function");
    const char *linkage = SYMBOL_LINKAGE_NAME(msym);
    for (int i = 0; i < len && match == nullptr; i++) {
      method_field *f = TYPE_FN_FIELDLIST1(domain, i);
      for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(domain, i); j++) {
        QUIT;
        if (TYPE_FN_FIELD_STUB(f, j))
          check_stub_method_group(domain, i);
        if (f[j].physname != nullptr && linkage != nullptr && strcmp(f[j].physname, linkage) == 0) {
          match = &f[j];
          break;
        }
      }
    }
  }
  if (match != nullptr) {
    fputs_filtered("&", stream);
    if (is_virtual)
      fputs_filtered("virtual ", stream);
    char *demangled = cplus_demangle(match->physname, DEMANGLE_PARAMS | DEMANGLE_ANSI);
    if (demangled == nullptr) {
      fprintf_filtered(stream, "<badly mangled name %s>", match->physname);
    } else {
      fputs_filtered(demangled, stream);
      free(demangled);
    }
    return;
  }
  fputs_filtered("(", stream);
  type_print(pointer_type, "", stream, -1);
  fprintf_filtered(stream, ") %d", (int)(val >> 3));
}

// VALADDR holds a byte offset, which is compared in bits with the member positions; the search
// counts on these being in ascending order. With members at bits 0, 32 and 64, the value 4 becomes
// 32 and names the second. The value 5 becomes 40, stops at the third and names the second with "
// + 1 bytes". If no member is selected, or DOMAIN is null, the number itself is printed.
void cp_print_class_member(const unsigned char *valaddr, struct type *domain,
                           struct ui_file *stream, const char *prefix)
{
  LONGEST val = unpack_long(builtin_type_int, valaddr);
  long bitval = (long)val * 8;
  int fieldno = -1;
  long extra = 0;
  if (domain != nullptr) {
    domain = check_typedef(domain);
    int len = TYPE_FIELDS(domain) != nullptr ? TYPE_NFIELDS(domain) : 0;
    // Static members have no offset and are passed over.
    int prev = -1;
    for (int i = n_baseclasses(domain); i < len; i++) {
      QUIT;
      if (TYPE_FIELD_STATIC(domain, i))
        continue;
      int bitpos = TYPE_FIELD_BITPOS(domain, i);
      if (bitval == bitpos) {
        fieldno = i;
        extra = 0;
        break;
      }
      // Inside the previous member; an offset before the first member
      // (the null member pointer is -1) selects nothing.
      if (bitval < bitpos) {
        if (prev >= 0) {
          fieldno = prev;
          extra = bitval - TYPE_FIELD_BITPOS(domain, prev);
        }
        break;
      }
      prev = i;
    }
  }
  if (fieldno >= 0) {
    fputs_filtered(prefix, stream);
    const char *name = type_name_no_tag(domain);
    if (name != nullptr)
      fputs_filtered(name, stream);
    else
      c_type_print_base(domain, stream, 0, 0);
    fputs_filtered("::", stream);
    const char *fname = TYPE_FIELD_NAME(domain, fieldno);
    fputs_filtered(fname != nullptr ? fname : "", stream);
    // bitval is a multiple of 8, so a remainder can only come from a previous member that does not
    // start on a byte boundary. The figure is then left in bits and marked as such.
    bool in_bits = extra % 8 != 0;
    if (!in_bits)
      extra /= 8;
    if (extra != 0)
      fprintf_filtered(stream, " + %d bytes", (int)extra);
    if (in_bits)
      fputs_filtered(" (offset in bits)", stream);
    return;
  }
  fprintf_filtered(stream, "%ld", (long)val);
}

// Prints the method pointer of DOMAIN whose first word is PTR: an odd
// value selects a virtual method by its table offset, an even one names
// the method's code; 0 is the null method pointer.
static void print_method_pointer(struct type *domain, ULONGEST ptr, struct type *member_type,
                                 struct ui_file *stream)
{
  if (ptr == 0) {
    fputs_filtered("NULL", stream);
    return;
  }
  if (domain == nullptr) {
    fputs_filtered("<unknown>", stream);
    return;
  }
  domain = check_typedef(domain);
  // The symbols count table entries, while the pointer holds a byte offset plus one, so the entry
  // is scaled by the pointer size before comparing: entry 2 with 4-byte pointers is 8 and matches
  // the value 9.
  int ptr_size = TYPE_LENGTH(builtin_type_void_data_ptr);
  int len = type_code_has_cplus_data(TYPE_CODE(domain)) && TYPE_CPLUS_SPECIFIC(domain) != nullptr &&
                    TYPE_FN_FIELDLISTS(domain) != nullptr
                ? TYPE_NFN_FIELDS(domain)
                : 0;
  const char *linkage = nullptr;
  if (!(ptr & 1)) {
    minimal_symbol *msym = lookup_minimal_symbol_by_pc((CORE_ADDR)ptr);
    // Only a symbol that starts exactly at the value counts. Otherwise linkage stays null, no
    // method matches, and the value is printed in hexadecimal behind its type.
    if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) == (CORE_ADDR)ptr)
      linkage = SYMBOL_LINKAGE_NAME(msym);
  }
  for (int i = 0; i < len; i++) {
    method_field *f = TYPE_FN_FIELDLIST1(domain, i);
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(domain, i); j++) {
      QUIT;
      if (TYPE_FN_FIELD_STUB(f, j))
        check_stub_method_group(domain, i);
      bool hit = (ptr & 1)
                     ? TYPE_FN_FIELD_VIRTUAL_P(f, j) &&
                           (ULONGEST)TYPE_FN_FIELD_VOFFSET(f, j) * (ULONGEST)ptr_size == ptr - 1
                     : linkage != nullptr && f[j].physname != nullptr &&
                           strcmp(f[j].physname, linkage) == 0;
      if (!hit)
        continue;
      fputs_filtered("&", stream);
      if (ptr & 1)
        fputs_filtered("virtual ", stream);
      char *demangled = cplus_demangle(f[j].physname, DEMANGLE_PARAMS | DEMANGLE_ANSI);
      if (demangled == nullptr) {
        fprintf_filtered(stream, "<badly mangled name %s>", f[j].physname);
      } else {
        fputs_filtered(demangled, stream);
        free(demangled);
      }
      return;
    }
  }
  fputs_filtered("(", stream);
  type_print(member_type, "", stream, -1);
  fprintf_filtered(stream, ") 0x%s", phex_nz(ptr, 4));
}

// A pointer value: a function pointer by its symbol, else the address,
// the string of a character pointer, or the table of a vtable pointer.
static int c_print_pointer(struct type *type, struct type *elttype, CORE_ADDR addr,
                           struct ui_file *stream, int format, int recurse, int pretty)
{
  if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
    c_print_function_pointer(addr, stream);
    return 0;
  }
  // Format 's' leaves out the address so that the string stands alone. ELTTYPE has to be resolved
  // by the caller, because its code and length are tested directly.
  if (addressprint && format != 's')
    print_address_numeric_here(addr, stream);
  // The string is fetched only for a one-byte integer target and a pointer other than 0; a null
  // pointer shows just its address.
  if (TYPE_LENGTH(elttype) == 1 && TYPE_CODE(elttype) == TYPE_CODE_INT &&
      (format == 0 || format == 's') && addr != 0)
    return val_print_string(addr, -1, 1, stream);
  if (cp_is_vtbl_member(type)) {
    minimal_symbol *msym = lookup_minimal_symbol_by_pc(addr);
    // Only a symbol that starts at this address names the table; one that merely lies below it
    // would put a wrong name on the value.
    if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) == addr) {
      fputs_filtered(" <", stream);
      fputs_filtered(demangle ? SYMBOL_PRINT_NAME(msym) : SYMBOL_LINKAGE_NAME(msym), stream);
      fputs_filtered(">", stream);
    }
    if (addr != 0 && vtblprint) {
      // If the table has a variable symbol of its own, that symbol's type replaces the pointer's
      // target type, since it may describe more of the table than one entry.
      struct type *wtype = TYPE_TARGET_TYPE(type);
      symbol *wsym = nullptr;
      if (msym != nullptr)
        wsym = lookup_symbol(SYMBOL_LINKAGE_NAME(msym), nullptr, DOMAIN_VAR, nullptr, nullptr);
      if (wsym != nullptr)
        wtype = SYMBOL_TYPE(wsym);
      struct value *vt = value_at(wtype, addr, nullptr);
      val_print(VALUE_TYPE(vt), VALUE_CONTENTS_ALL(vt), VALUE_EMBEDDED_OFFSET(vt),
                VALUE_ADDRESS(vt) + VALUE_OFFSET(vt), stream, format, 1, recurse + 1, pretty);
      if (pretty) {
        fputs_filtered("\n", stream);
        print_spaces_filtered(2 + 2 * recurse, stream);
      }
    }
  }
  return 0;
}

// The bytes are at VALADDR plus EMBEDDED_OFFSET, and ADDRESS is their place in the target. RECURSE
// is 0 for the outermost value; it sets the indentation, ends nesting past the limit and keeps
// inner values from flushing. FORMAT 0 asks for the type's natural form, and DEREF_REF decides
// whether a reference also shows what it refers to.
int c_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                int pretty)
{
  type = check_typedef(type);
  const unsigned char *contents = valaddr + embedded_offset;
  if (recurse > max_print_depth) {
    fputs_filtered("...", stream);
    return 0;
  }
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_ARRAY: {
    struct type *elttype = TYPE_TARGET_TYPE(type);
    struct type *realelt = elttype != nullptr ? check_typedef(elttype) : nullptr;
    if (realelt != nullptr && TYPE_LENGTH(type) > 0 && TYPE_LENGTH(realelt) > 0) {
      unsigned int eltlen = (unsigned int)TYPE_LENGTH(realelt);
      // The element count is derived from the two lengths, so 12 bytes of 4-byte elements give 3;
      // the test above keeps the divisor from being 0.
      unsigned int len = (unsigned int)TYPE_LENGTH(type) / eltlen;
      if (prettyprint_arrays)
        print_spaces_filtered(2 + 2 * recurse, stream);
      if (eltlen == 1 &&
          (TYPE_CODE(realelt) == TYPE_CODE_INT ||
           (TYPE_CODE(realelt) == TYPE_CODE_CHAR && current_language->language == language_m2)) &&
          (format == 0 || format == 's')) {
        unsigned int print_len = len;
        if (stop_print_at_null) {
          // The scan ends at the first null byte, at the end of the array or at print_max,
          // whichever comes first. A 10-byte array that holds "abc" followed by nulls prints 3
          // characters, and one that starts with a null prints as an empty string.
          unsigned int temp_len = 0;
          while (temp_len < len && temp_len < print_max && contents[temp_len] != 0)
            ++temp_len;
          print_len = temp_len;
        }
        current_language->printstr(stream, contents, print_len, 1, 0);
        flush_outermost(stream, recurse);
        return 0;
      }
      fputs_filtered("{", stream);
      unsigned int first = 0;
      // The first entry of a table is left out of the count and of the elements: an array of five
      // entries says "4 vtable entries", and first is passed on as 1.
      if (cp_is_vtbl_ptr_type(elttype)) {
        first = 1;
        fprintf_filtered(stream, "%d vtable entries", (int)len - 1);
      }
      val_print_array_elements(type, contents, address, stream, format, deref_ref, recurse, pretty,
                               first);
      fputs_filtered("}", stream);
      flush_outermost(stream, recurse);
      return 0;
    }
    // An array of no length prints as the pointer to its first element.
    return c_print_pointer(type, realelt != nullptr ? realelt : builtin_type_void, address, stream,
                           format, recurse, pretty);
  }
  case TYPE_CODE_PTR: {
    // Format 's' is let through, because c_print_pointer handles it by printing the string.
    if (format && format != 's')
      return print_formatted_contents(contents, type, format, stream, recurse);
    struct type *target = TYPE_TARGET_TYPE(type);
    if (target == nullptr)
      target = builtin_type_void;
    // Tested on the pointer type itself, not on its target: a pointer type that carries the table
    // entry's name holds a code address and is shown as a function.
    if (vtblprint && cp_is_vtbl_ptr_type(type)) {
      c_print_function_pointer(unpack_pointer(type, contents), stream);
      flush_outermost(stream, recurse);
      return 0;
    }
    struct type *elttype = check_typedef(target);
    if (TYPE_CODE(elttype) == TYPE_CODE_METHOD) {
      cp_print_class_method(contents, type, stream);
    } else if (TYPE_CODE(elttype) == TYPE_CODE_MEMBER) {
      cp_print_class_member(contents, TYPE_DOMAIN_TYPE(elttype), stream, "&");
    } else {
      CORE_ADDR addr = unpack_pointer(type, contents);
      return c_print_pointer(type, elttype, addr, stream, format, recurse, pretty);
    }
    flush_outermost(stream, recurse);
    return 0;
  }
  case TYPE_CODE_MEMBER: {
    // A member type that stands for a pointer to member: a data member
    // pointer is the member's byte offset, a method pointer the method's
    // address (odd: one plus its virtual-table offset) and an adjustment.
    struct type *target = TYPE_TARGET_TYPE(type);
    bool method = target != nullptr &&
                  (TYPE_CODE(target) == TYPE_CODE_METHOD || TYPE_CODE(target) == TYPE_CODE_FUNC);
    // A method pointer takes two 4-byte words, of which only the first is printed, and a data
    // member pointer takes one. If the type's length is shorter than that, the contents do not
    // hold the whole pointer, so the bytes are read from the target at ADDRESS instead.
    int need = method ? 8 : 4;
    unsigned char bytes[8];
    if (TYPE_LENGTH(type) >= need)
      memcpy(bytes, contents, (size_t)need);
    else if (address == 0)
      error("not implemented: member type in c_val_print");
    else if (value_target.read_memory(address, bytes, need) != 0) {
      fputs_filtered("<unreadable pointer to member>", stream);
      break;
    }
    if (method)
      print_method_pointer(TYPE_DOMAIN_TYPE(type), extract_unsigned_integer(bytes, 4), type,
                           stream);
    else
      cp_print_class_member(bytes, TYPE_DOMAIN_TYPE(type), stream, "&");
    break;
  }
  case TYPE_CODE_REF: {
    struct type *target = TYPE_TARGET_TYPE(type);
    struct type *elttype = target != nullptr ? check_typedef(target) : builtin_type_void;
    if (TYPE_CODE(elttype) == TYPE_CODE_MEMBER) {
      cp_print_class_member(contents, TYPE_DOMAIN_TYPE(elttype), stream, "");
      flush_outermost(stream, recurse);
      return 0;
    }
    // The length is capped at 8 bytes, so a damaged reference type cannot ask for more than the
    // integer holds.
    CORE_ADDR addr =
        extract_unsigned_integer(contents, TYPE_LENGTH(type) > 8 ? 8 : TYPE_LENGTH(type));
    if (addressprint) {
      fputs_filtered("@", stream);
      print_address_numeric_here(addr, stream);
      if (deref_ref)
        fputs_filtered(": ", stream);
    }
    // RECURSE is passed on unchanged, because the object is shown as the reference's own value and
    // not as a part nested in it, so it keeps the same indentation.
    if (deref_ref) {
      if (TYPE_CODE(elttype) != TYPE_CODE_UNDEF) {
        struct value *deref = value_at(target, addr, nullptr);
        val_print(VALUE_TYPE(deref), VALUE_CONTENTS_ALL(deref), VALUE_EMBEDDED_OFFSET(deref),
                  VALUE_ADDRESS(deref) + VALUE_OFFSET(deref), stream, format, deref_ref, recurse,
                  pretty);
      } else {
        fputs_filtered("???", stream);
      }
    }
    flush_outermost(stream, recurse);
    return 0;
  }
  case TYPE_CODE_UNION:
    // A union at the top level is expanded in any case; inside another value it is expanded only
    // when unionprint is on.
    if (recurse && !unionprint) {
      fputs_filtered("{...}", stream);
      flush_outermost(stream, recurse);
      return 0;
    }
    [[fallthrough]];
  case TYPE_CODE_STRUCT:
    // An entry stored as a structure is shown as the function in its field 2. It therefore needs
    // more than two fields, and that field has to lie within the entry's bytes.
    if (vtblprint && cp_is_vtbl_ptr_type(type) && TYPE_NFIELDS(type) > 2) {
      int bitpos = TYPE_FIELD_BITPOS(type, 2);
      struct type *ftype = TYPE_FIELD_TYPE(type, 2);
      if (ftype != nullptr && field_fits(0, bitpos, TYPE_LENGTH(ftype), TYPE_LENGTH(type)))
        c_print_function_pointer(unpack_pointer(ftype, contents + bitpos / 8), stream);
    } else {
      // VALADDR goes along unshifted, because cp_print_value_fields applies the offset itself;
      // passing contents here would count it twice.
      cp_print_value_fields(type, type, valaddr, embedded_offset, address, stream, format, recurse,
                            pretty, nullptr, 0);
    }
    flush_outermost(stream, recurse);
    return 0;
  case TYPE_CODE_ENUM: {
    if (format)
      return print_formatted_contents(contents, type, format, stream, recurse);
    LONGEST val = unpack_long(type, contents);
    int len = TYPE_FIELDS(type) != nullptr ? TYPE_NFIELDS(type) : 0;
    int i = 0;
    // The first match wins, so of two enumerators with equal values the earlier one is shown. A
    // value that matches none, such as two flags or-ed together, prints in decimal.
    for (; i < len; i++) {
      QUIT;
      if (val == enum_field_value(type, i))
        break;
    }
    if (i < len && TYPE_FIELD_NAME(type, i) != nullptr)
      fputs_filtered(TYPE_FIELD_NAME(type, i), stream);
    else
      print_longest(stream, 'd', 0, val);
    flush_outermost(stream, recurse);
    return 0;
  }
  case TYPE_CODE_FUNC:
    if (format)
      return print_formatted_contents(contents, type, format, stream, recurse);
    fputs_filtered("{", stream);
    type_print(type, "", stream, -1);
    fputs_filtered("} ", stream);
    // A function's value is where its code lies, so ADDRESS is shown and the contents are not
    // used.
    print_code_address(address, stream);
    flush_outermost(stream, recurse);
    return 0;
  case TYPE_CODE_BOOL: {
    // A format passed by the caller goes before the output_format setting. The range, integer and
    // character cases follow the same rule, while enumerations and floating values look only at
    // the caller's format.
    int f = format ? format : output_format;
    if (f)
      return print_formatted_contents(contents, type, f, stream, recurse);
    LONGEST val = unpack_long(type, contents);
    // Only 0 and 1 have names; another value in the byte is shown as a number, so it is not
    // mistaken for true.
    if (val == 0)
      fputs_filtered("false", stream);
    else if (val == 1)
      fputs_filtered("true", stream);
    else
      print_longest(stream, 'd', 0, val);
    flush_outermost(stream, recurse);
    return 0;
  }
  case TYPE_CODE_RANGE:
  case TYPE_CODE_INT: {
    int f = format ? format : output_format;
    if (f)
      return print_formatted_contents(contents, type, f, stream, recurse);
    val_print_type_code_int(type, contents, stream);
    // A one-byte integer may well be a character, so it is shown both ways, as in "65 'A'".
    if (TYPE_LENGTH(type) == 1) {
      fputs_filtered(" ", stream);
      current_language->printchar((int)unpack_long(type, contents), stream);
    }
    flush_outermost(stream, recurse);
    return 0;
  }
  case TYPE_CODE_CHAR: {
    int f = format ? format : output_format;
    if (f)
      return print_formatted_contents(contents, type, f, stream, recurse);
    LONGEST val = unpack_long(type, contents);
    fprintf_filtered(stream, TYPE_UNSIGNED(type) ? "%u" : "%d", (int)val);
    fputs_filtered(" ", stream);
    current_language->printchar((int)val, stream);
    flush_outermost(stream, recurse);
    return 0;
  }
  case TYPE_CODE_FLT:
    if (format)
      return print_formatted_contents(contents, type, format, stream, recurse);
    print_floating(contents, type, stream);
    flush_outermost(stream, recurse);
    return 0;
  case TYPE_CODE_METHOD: {
    struct value *v = value_addr(value_at(type, address, nullptr));
    cp_print_class_method(VALUE_CONTENTS(v), lookup_pointer_type(type), stream);
    return 0;
  }
  case TYPE_CODE_VOID: fputs_filtered("void", stream); break;
  case TYPE_CODE_ERROR: fputs_filtered("<error type>", stream); break;
  case TYPE_CODE_UNDEF: fputs_filtered("<incomplete type>", stream); break;
  case TYPE_CODE_COMPLEX: {
    struct type *part = TYPE_TARGET_TYPE(type);
    // The two halves lie one after the other: with an 8-byte part the second is read at byte 8, so
    // the type must have at least 16 bytes or the read would run past the contents.
    if (part == nullptr || 2 * TYPE_LENGTH(part) > TYPE_LENGTH(type)) {
      fputs_filtered("<invalid complex type>", stream);
      break;
    }
    if (format)
      print_scalar_formatted(contents, part, format, 0, stream);
    else
      print_floating(contents, part, stream);
    fputs_filtered(" + ", stream);
    if (format)
      print_scalar_formatted(contents + TYPE_LENGTH(part), part, format, 0, stream);
    else
      print_floating(contents + TYPE_LENGTH(part), part, stream);
    fputs_filtered(" * I", stream);
    break;
  }
  default: error("Invalid C/C++ type code %d in symbol table.", (int)TYPE_CODE(type));
  }
  flush_outermost(stream, recurse);
  return 0;
}

int c_value_print(struct value *val, struct ui_file *stream, int format, int pretty)
{
  // rt is the resolved type used for the tests, while type keeps a typedef's name for the printed
  // prefix. The stacks are cleared as well as cut back, because a print that ended in an error
  // leaves its entries behind, and these would hide bases and static members in the next one.
  struct type *type = VALUE_TYPE(val);
  struct type *rt = check_typedef(type);
  // Each top-level print opens fresh regions of the scratch stacks.
  printed_virtual_bases.clear();
  printed_static_members.clear();
  if (TYPE_CODE(rt) == TYPE_CODE_PTR || TYPE_CODE(rt) == TYPE_CODE_REF) {
    struct type *target = TYPE_TARGET_TYPE(rt);
    // Only an unnamed pointer type whose target is named exactly "char" goes without a prefix; a
    // typedef of char * still gets its name in parentheses.
    if (TYPE_CODE(rt) == TYPE_CODE_PTR && TYPE_NAME(type) == nullptr && target != nullptr &&
        TYPE_NAME(target) != nullptr && strcmp(TYPE_NAME(target), "char") == 0) {
      // A plain char pointer: its string says enough.
    } else if (objectprint && target != nullptr &&
               TYPE_CODE(check_typedef(target)) == TYPE_CODE_STRUCT) {
      if (TYPE_CODE(rt) == TYPE_CODE_REF) {
        // Look at the referenced object through a pointer; the value
        // still prints as the reference.
        val = value_copy(val);
        // The type is changed on the copy made above, so the caller's value keeps its reference
        // type.
        VALUE_TYPE(val) = lookup_pointer_type(target);
      }
      fputs_filtered("(", stream);
      // If the run-time lookup fails, real stays null, and the declared type follows the
      // parenthesis that is already out.
      int full = 0, top = 0, using_enc = 0;
      struct type *real = nullptr;
      catch_error_quietly_unless_lost(
          [&] { real = value_rtti_target_type(val, &full, &top, &using_enc); });
      if (real != nullptr) {
        type = TYPE_CODE(rt) == TYPE_CODE_PTR ? lookup_pointer_type(real)
                                              : lookup_reference_type(real);
        if (TYPE_CODE(rt) == TYPE_CODE_PTR) {
          // top is the distance from the start of the full object to the part pointed to: a
          // pointer of 0x1010 with a top of 16 becomes 0x1000. The value is rebuilt so that the
          // printed address agrees with the printed type.
          CORE_ADDR p = unpack_pointer(VALUE_TYPE(val), VALUE_CONTENTS(val)) - (CORE_ADDR)top;
          val = value_from_pointer(lookup_pointer_type(real), p);
        }
      }
      type_print(type, "", stream, -1);
      fputs_filtered(") ", stream);
    } else {
      fputs_filtered("(", stream);
      type_print(type, "", stream, -1);
      fputs_filtered(") ", stream);
    }
  }
  // Handles objects shown by value. If the run-time type is found, the full object takes the place
  // of the part and is printed from offset 0 as its enclosing type, marked "[incomplete object]"
  // when full is 0.
  if (objectprint && TYPE_CODE(check_typedef(VALUE_TYPE(val))) == TYPE_CODE_STRUCT) {
    int full = 0, top = 0, using_enc = 0;
    struct type *real = nullptr;
    catch_error_quietly_unless_lost([&] { real = value_rtti_type(val, &full, &top, &using_enc); });
    if (real != nullptr) {
      val = value_full_object(val, real, full, top, using_enc);
      fprintf_filtered(stream, "(%s%s) ", TYPE_NAME(real) != nullptr ? TYPE_NAME(real) : "",
                       full ? "" : " [incomplete object]");
      return val_print(VALUE_ENCLOSING_TYPE(val), VALUE_CONTENTS_ALL(val), 0,
                       VALUE_ADDRESS(val) + VALUE_OFFSET(val), stream, format, 1, 0, pretty);
    }
    // No run-time type was found, yet the value is part of a larger one. The enclosing type is
    // printed instead, with a question mark after its name.
    if (VALUE_ENCLOSING_TYPE(val) != VALUE_TYPE(val)) {
      struct type *enc = VALUE_ENCLOSING_TYPE(val);
      fprintf_filtered(stream, "(%s ?) ", TYPE_NAME(enc) != nullptr ? TYPE_NAME(enc) : "");
      return val_print(enc, VALUE_CONTENTS_ALL(val), 0, VALUE_ADDRESS(val) + VALUE_OFFSET(val),
                       stream, format, 1, 0, pretty);
    }
  }
  // A function prints by its address: its bytes are never read.
  const unsigned char *contents = TYPE_CODE(check_typedef(type)) == TYPE_CODE_FUNC
                                      ? VALUE_CONTENTS_ALL_RAW(val)
                                      : VALUE_CONTENTS_ALL(val);
  // DEREF_REF is 1, so a reference shows the object behind it, and RECURSE is 0, which makes this
  // the outermost value.
  return val_print(type, contents, VALUE_EMBEDDED_OFFSET(val),
                   VALUE_ADDRESS(val) + VALUE_OFFSET(val), stream, format, 1, 0, pretty);
}

void _initialize_cp_valprint(void)
{
  cmd_entry *c = add_set_cmd("static-members", class_support, var_boolean, &static_field_print,
                             "Set printing of C++ static members.", &setprintlist);
  deprecated_add_show_from_set(c, &showprintlist);
  // Static members are shown from the start. The other two switches are globals without an
  // initializer, so they begin at 0 and stay off until set.
  static_field_print = 1;
  c = add_set_cmd("vtbl", class_support, var_boolean, &vtblprint,
                  "Set printing of C++ virtual function tables.", &setprintlist);
  deprecated_add_show_from_set(c, &showprintlist);
  c = add_set_cmd("object", class_support, var_boolean, &objectprint,
                  "Set printing of object's derived type based on vtable info.", &setprintlist);
  deprecated_add_show_from_set(c, &showprintlist);
  // Besides saving early growth, this gives the vector storage before a base is recorded.
  // cp_print_base_classes passes data() down, where a null pointer would be taken as a request for
  // a new region; clear and the cut-backs keep the storage. With 8-byte pointers there is room for
  // 16 entries, and the vector grows past that if needed.
  printed_virtual_bases.reserve(128 / sizeof(struct type *));
  printed_static_members.reserve(128 / sizeof(CORE_ADDR));
}
