// The Pascal value printer: scalars, characters, booleans as true and
// false, sets as [1, 3..5], the two Pascal string layouts, pointers with
// the strings they point to, records and classes with their base classes
// and static members, and pointers to members and methods.

#include <cstring>
#include <vector>

#include "debugger/base/ui/annotate.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/pascal/p-lang.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/cplus-dem.h"

int pascal_static_field_print;

static const char pascal_vtbl_ptr_name[] = "__vtbl_ptr_type";

int pascal_object_is_vtbl_ptr_type(type *t)
{
  const char *name = type_name_no_tag(t);
  return name != nullptr && strcmp(name, pascal_vtbl_ptr_name) == 0;
}

int pascal_object_is_vtbl_member(type *t)
{
  if (TYPE_CODE(t) != TYPE_CODE_PTR)
    return 0;
  t = TYPE_TARGET_TYPE(t);
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_ARRAY)
    return 0;
  t = TYPE_TARGET_TYPE(t);
  if (t == nullptr)
    return 0;
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_PTR)
    return pascal_object_is_vtbl_ptr_type(t);
  return 0;
}

// The most characters a Pascal string's length field may claim before
// the printer refuses to read them.
static const LONGEST max_pascal_string = 64 * 1024 * 1024;

static void pascal_object_print_class_method(const unsigned char *valaddr, type *t,
                                             ui_file *stream);
static void pascal_object_print_class_member(const unsigned char *valaddr, type *domain,
                                             ui_file *stream, const char *prefix);

// The scalar type under a chain of subranges (a set of a named subrange
// of a subrange), which prints the members.
static type *scalar_of(type *t)
{
  for (int i = 0; i < 16; i++) {
    type *r = check_typedef(t);
    if (TYPE_CODE(r) != TYPE_CODE_RANGE || TYPE_TARGET_TYPE(r) == nullptr)
      break;
    t = TYPE_TARGET_TYPE(r);
  }
  return t;
}

// The set or bit string of TYPE at VALADDR.
static void print_set(type *t, const unsigned char *valaddr, ui_file *stream)
{
  bool bitstring = TYPE_CODE(t) == TYPE_CODE_BITSTRING;
  type *range = TYPE_INDEX_TYPE(t);
  if (range == nullptr || TYPE_STUB(range)) {
    fputs_filtered("<incomplete type>", stream);
    return;
  }
  fputs_filtered(bitstring ? "B'" : "[", stream);
  LONGEST low, high;
  if (get_discrete_bounds(range, &low, &high) < 0) {
    fputs_filtered("<error value>", stream);
  } else {
    // Members are counted from the low bound, one bit each, in the
    // target's bit order within the bytes.
    auto member = [&](LONGEST i) -> int {
      LONGEST bit = i - low;
      if (bit < 0 || bit / 8 >= TYPE_LENGTH(t))
        return -1;
      return (valaddr[bit / 8] >> (bit % 8)) & 1;
    };
    int need_comma = 0;
    for (LONGEST i = low; i <= high; i++) {
      QUIT;
      int elt = member(i);
      if (elt < 0) {
        fputs_filtered("<error value>", stream);
        break;
      }
      if (bitstring) {
        fprintf_filtered(stream, "%d", elt);
        continue;
      }
      if (!elt)
        continue;
      if (need_comma)
        fputs_filtered(", ", stream);
      print_type_scalar(scalar_of(range), i, stream);
      need_comma = 1;
      if (i + 1 <= high && member(i + 1) == 1) {
        LONGEST j = i + 1;
        while (j + 1 <= high && member(j + 1) == 1)
          j++;
        fputs_filtered("..", stream);
        print_type_scalar(scalar_of(range), j, stream);
        i = j;
      }
    }
  }
  fputs_filtered(bitstring ? "'" : "]", stream);
}

// Prints LENGTH characters at ADDR of a Pascal string whose length was
// read from memory: refused when absurd.
static int print_string_at(CORE_ADDR addr, LONGEST length, int char_size, ui_file *stream)
{
  if (length < 0 || length > max_pascal_string) {
    fprintf_filtered(stream, "<invalid string length %lld>", (long long)length);
    return 0;
  }
  return val_print_string(addr, (int)length, char_size, stream);
}

int pascal_val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
                     ui_file *stream, int format, int deref_ref, int recurse, int pretty)
{
  const unsigned char *contents = valaddr + embedded_offset;
  type *original = t;
  t = check_typedef(t);
  int printed = 0;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: {
    type *elttype = TYPE_TARGET_TYPE(t) != nullptr ? check_typedef(TYPE_TARGET_TYPE(t)) : nullptr;
    if (TYPE_LENGTH(t) > 0 && elttype != nullptr && TYPE_LENGTH(elttype) > 0) {
      int eltlen = TYPE_LENGTH(elttype);
      unsigned int len = (unsigned int)(TYPE_LENGTH(t) / eltlen);
      if (prettyprint_arrays)
        print_spaces_filtered(2 + 2 * recurse, stream);
      bool charlike =
          TYPE_CODE(elttype) == TYPE_CODE_INT ||
          (current_language->language == language_m2 && TYPE_CODE(elttype) == TYPE_CODE_CHAR);
      if (eltlen == 1 && charlike && (format == 0 || format == 's')) {
        unsigned int print_len = len;
        if (stop_print_at_null) {
          unsigned int temp_len = 0;
          while (temp_len < len && temp_len < print_max && contents[temp_len] != 0)
            ++temp_len;
          print_len = temp_len;
        }
        current_language->printstr(stream, contents, print_len, 1, 0);
        printed = print_len;
      } else {
        unsigned int first = 0;
        fputs_filtered("{", stream);
        if (pascal_object_is_vtbl_ptr_type(elttype)) {
          first = 1;
          fprintf_filtered(stream, "%d vtable entries", len - 1);
        }
        val_print_array_elements(t, contents, address + embedded_offset, stream, format, deref_ref,
                                 recurse, pretty, first);
        fputs_filtered("}", stream);
      }
      break;
    }
    // An array of unknown length prints as a pointer to its first
    // element.
    CORE_ADDR addr = address + embedded_offset;
    if (addressprint && format != 's')
      print_address_numeric(addr, 1, stream);
    break;
  }

  case TYPE_CODE_PTR: {
    if (format && format != 's') {
      print_scalar_formatted(contents, t, format, 0, stream);
      break;
    }
    if (vtblprint && pascal_object_is_vtbl_ptr_type(t)) {
      print_address_demangle(extract_typed_address(contents, t), stream, demangle);
      break;
    }
    type *elttype = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_CODE(elttype) == TYPE_CODE_METHOD) {
      pascal_object_print_class_method(contents, t, stream);
      break;
    }
    if (TYPE_CODE(elttype) == TYPE_CODE_MEMBER) {
      pascal_object_print_class_member(contents, TYPE_DOMAIN_TYPE(elttype), stream, "&");
      break;
    }
    CORE_ADDR addr = unpack_pointer(t, contents);
    if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
      print_address_demangle(addr, stream, demangle);
      return 0;
    }
    if (addressprint && format != 's')
      print_address_numeric(addr, 1, stream);
    int length_pos, length_size, string_pos, char_size;
    if (TYPE_LENGTH(elttype) == 1 && TYPE_CODE(elttype) == TYPE_CODE_INT &&
        (format == 0 || format == 's') && addr != 0) {
      printed = val_print_string(addr, -1, 1, stream);
    } else if (is_pascal_string_type(elttype, &length_pos, &length_size, &string_pos, &char_size,
                                     nullptr) &&
               addr != 0) {
      unsigned char buf[8];
      if (length_size > (int)sizeof buf)
        length_size = (int)sizeof buf;
      value_read_memory(addr + (CORE_ADDR)length_pos, buf, length_size);
      LONGEST length = (LONGEST)extract_unsigned_integer(buf, length_size);
      printed = print_string_at(addr + (CORE_ADDR)string_pos, length, char_size, stream);
    } else if (pascal_object_is_vtbl_member(t)) {
      minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(addr);
      if (msymbol != nullptr && SYMBOL_VALUE_ADDRESS(msymbol) == addr) {
        fputs_filtered(" <", stream);
        fputs_filtered(SYMBOL_PRINT_NAME(msymbol), stream);
        fputs_filtered(">", stream);
      }
      if (vtblprint && addr != 0) {
        symbol *wsym = msymbol != nullptr ? lookup_symbol(SYMBOL_LINKAGE_NAME(msymbol), nullptr,
                                                          DOMAIN_VAR, nullptr, nullptr)
                                          : nullptr;
        type *wtype = wsym != nullptr ? SYMBOL_TYPE(wsym) : TYPE_TARGET_TYPE(t);
        value *vt_val = value_at(wtype, addr, nullptr);
        val_print(VALUE_TYPE(vt_val), VALUE_CONTENTS(vt_val), 0, VALUE_ADDRESS(vt_val), stream,
                  format, deref_ref, recurse + 1, pretty);
        if (pretty) {
          fputs_filtered("\n", stream);
          print_spaces_filtered(2 + 2 * recurse, stream);
        }
      }
    }
    return printed;
  }

  case TYPE_CODE_MEMBER: error("not implemented: member type in pascal_val_print");

  case TYPE_CODE_REF: {
    type *elttype = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_CODE(elttype) == TYPE_CODE_MEMBER) {
      pascal_object_print_class_member(contents, TYPE_DOMAIN_TYPE(elttype), stream, "");
      break;
    }
    if (addressprint) {
      fputs_filtered("@", stream);
      print_address_numeric(
          (CORE_ADDR)extract_unsigned_integer(contents, TYPE_LENGTH(builtin_type_void_data_ptr)), 1,
          stream);
      if (deref_ref)
        fputs_filtered(": ", stream);
    }
    if (deref_ref) {
      if (TYPE_CODE(elttype) != TYPE_CODE_UNDEF) {
        value *deref = value_at(TYPE_TARGET_TYPE(t), unpack_pointer(t, contents), nullptr);
        val_print(VALUE_TYPE(deref), VALUE_CONTENTS(deref), 0, VALUE_ADDRESS(deref), stream, format,
                  deref_ref, recurse + 1, pretty);
      } else {
        fputs_filtered("???", stream);
      }
    }
    break;
  }

  case TYPE_CODE_UNION:
    if (recurse && !unionprint) {
      fputs_filtered("{...}", stream);
      break;
    }
    [[fallthrough]];
  case TYPE_CODE_STRUCT: {
    if (vtblprint && pascal_object_is_vtbl_ptr_type(t)) {
      // The address in the third field of a virtual-table entry.
      if (TYPE_NFIELDS(t) > 2) {
        type *ftype = TYPE_FIELD_TYPE(t, 2);
        print_address_demangle(extract_typed_address(contents + TYPE_FIELD_BITPOS(t, 2) / 8, ftype),
                               stream, demangle);
      }
      break;
    }
    int length_pos, length_size, string_pos, char_size;
    if (is_pascal_string_type(t, &length_pos, &length_size, &string_pos, &char_size, nullptr)) {
      LONGEST length = (LONGEST)extract_unsigned_integer(contents + length_pos, length_size);
      // The characters must lie inside the record.
      LONGEST room = TYPE_LENGTH(t) - string_pos;
      if (length > room)
        length = room < 0 ? 0 : room;
      current_language->printstr(stream, contents + string_pos, (unsigned int)length, char_size, 0);
      break;
    }
    pascal_object_print_value_fields(t, contents, address + embedded_offset, stream, format,
                                     recurse, pretty, nullptr, 0);
    break;
  }

  case TYPE_CODE_ENUM: {
    if (format) {
      print_scalar_formatted(contents, t, format, 0, stream);
      break;
    }
    LONGEST val = unpack_long(t, contents);
    int i;
    for (i = 0; i < TYPE_NFIELDS(t); i++)
      if (val == TYPE_FIELD_BITPOS(t, i))
        break;
    if (i < TYPE_NFIELDS(t))
      fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
    else
      print_longest(stream, 'd', 0, val);
    break;
  }

  case TYPE_CODE_FUNC:
    if (format) {
      print_scalar_formatted(contents, t, format, 0, stream);
      break;
    }
    fputs_filtered("{", stream);
    type_print(original, "", stream, -1);
    fputs_filtered("} ", stream);
    print_address_demangle(address + embedded_offset, stream, demangle);
    break;

  case TYPE_CODE_BOOL: {
    int fmt = format ? format : output_format;
    if (fmt) {
      print_scalar_formatted(contents, t, fmt, 0, stream);
      break;
    }
    LONGEST val = unpack_long(t, contents);
    if (val == 0)
      fputs_filtered("false", stream);
    else if (val == 1)
      fputs_filtered("true", stream);
    else {
      fputs_filtered("true (", stream);
      fprintf_filtered(stream, "%ld)", (long)val);
    }
    break;
  }

  case TYPE_CODE_RANGE:
  case TYPE_CODE_INT: {
    int fmt = format ? format : output_format;
    if (fmt)
      print_scalar_formatted(contents, t, fmt, 0, stream);
    else
      val_print_type_code_int(t, contents, stream);
    break;
  }

  case TYPE_CODE_CHAR: {
    int fmt = format ? format : output_format;
    if (fmt) {
      print_scalar_formatted(contents, t, fmt, 0, stream);
      break;
    }
    LONGEST val = unpack_long(t, contents);
    if (TYPE_UNSIGNED(t))
      fprintf_filtered(stream, "%u", (unsigned int)val);
    else
      fprintf_filtered(stream, "%d", (int)val);
    fputs_filtered(" ", stream);
    current_language->printchar((int)val, stream);
    break;
  }

  case TYPE_CODE_FLT:
    if (format)
      print_scalar_formatted(contents, t, format, 0, stream);
    else
      print_floating(contents, t, stream);
    break;

  case TYPE_CODE_BITSTRING:
  case TYPE_CODE_SET: print_set(t, contents, stream); break;

  case TYPE_CODE_VOID: fputs_filtered("void", stream); break;
  case TYPE_CODE_ERROR: fputs_filtered("<error type>", stream); break;
  case TYPE_CODE_UNDEF: fputs_filtered("<incomplete type>", stream); break;

  default: error("Invalid pascal type code %d in symbol table.", TYPE_CODE(t));
  }
  kiv_flush(stream);
  return printed;
}

int pascal_value_print(value *val, ui_file *stream, int format, int pretty)
{
  type *t = VALUE_TYPE(val);
  if (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF) {
    type *target = TYPE_TARGET_TYPE(t);
    // A pointer to char needs no type to explain the string it shows.
    if (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_NAME(t) == nullptr && target != nullptr &&
        TYPE_NAME(target) != nullptr && strcmp(TYPE_NAME(target), "char") == 0) {
    } else {
      fputs_filtered("(", stream);
      type_print(t, "", stream, -1);
      fputs_filtered(") ", stream);
    }
  }
  return val_print(t, VALUE_CONTENTS_ALL(val), VALUE_EMBEDDED_OFFSET(val),
                   VALUE_ADDRESS(val) + VALUE_OFFSET(val), stream, format, 1, 0, pretty);
}

/* ---------------------------------------------------------------- */
/* Records and classes.                                             */

// The virtual bases and static members printed so far by the outermost
// record being printed.
static std::vector<type *> printed_virtual_bases;
static std::vector<CORE_ADDR> printed_static_members;

static void pascal_object_print_static_field(type *t, const unsigned char *valaddr,
                                             CORE_ADDR address, ui_file *stream, int format,
                                             int recurse, int pretty)
{
  if (TYPE_CODE(check_typedef(t)) == TYPE_CODE_STRUCT) {
    for (CORE_ADDR a : printed_static_members)
      if (a == address) {
        fputs_filtered("<same as static member of an already seen type>", stream);
        return;
      }
    printed_static_members.push_back(address);
    pascal_object_print_value_fields(t, valaddr, address, stream, format, recurse, pretty, nullptr,
                                     1);
    return;
  }
  val_print(t, valaddr, 0, address, stream, format, 0, recurse, pretty);
}

static void pascal_object_print_value(type *t, const unsigned char *valaddr, CORE_ADDR address,
                                      ui_file *stream, int format, int recurse, int pretty,
                                      type **dont_print_vb)
{
  bool top = dont_print_vb == nullptr;
  if (top)
    printed_virtual_bases.clear();
  int n_baseclasses = TYPE_N_BASECLASSES(t);
  for (int i = 0; i < n_baseclasses; i++) {
    type *baseclass = check_typedef(TYPE_BASECLASS(t, i));
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      bool seen = false;
      for (type *b : printed_virtual_bases)
        if (b == baseclass)
          seen = true;
      if (seen)
        continue;
      printed_virtual_bases.push_back(baseclass);
    }
    int boffset = -1;
    catch_error_quietly([&] { boffset = baseclass_offset(t, i, valaddr, address); });
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 * recurse, stream);
    }
    fputs_filtered("<", stream);
    const char *basename = TYPE_NAME(baseclass);
    fputs_filtered(basename != nullptr ? basename : "", stream);
    fputs_filtered("> = ", stream);
    std::vector<unsigned char> outside;
    const unsigned char *base_valaddr = valaddr + (boffset > 0 ? boffset : 0);
    bool valid = boffset != -1;
    if (valid && (boffset < 0 || boffset >= TYPE_LENGTH(t))) {
      // The base lies outside the object: read it from the program.
      outside.resize((size_t)TYPE_LENGTH(baseclass));
      if (value_target.read_memory(address + (CORE_ADDR)boffset, outside.data(),
                                   TYPE_LENGTH(baseclass)) != 0)
        valid = false;
      base_valaddr = outside.data();
    } else if (valid && boffset + TYPE_LENGTH(baseclass) > TYPE_LENGTH(t)) {
      valid = false;
    }
    if (!valid)
      fputs_filtered("<invalid address>", stream);
    else
      pascal_object_print_value_fields(baseclass, base_valaddr, address + (CORE_ADDR)boffset,
                                       stream, format, recurse, pretty,
                                       printed_virtual_bases.data(), 0);
    fputs_filtered(", ", stream);
  }
  if (top)
    printed_virtual_bases.clear();
}

void pascal_object_print_value_fields(type *t, const unsigned char *valaddr, CORE_ADDR address,
                                      ui_file *stream, int format, int recurse, int pretty,
                                      type **dont_print_vb, int dont_print_statmem)
{
  t = check_typedef(t);
  fputs_filtered("{", stream);
  // A damaged type that holds itself, as a member or as its own base
  // class, would nest for ever.
  if (recurse > 200) {
    fputs_filtered("...}", stream);
    return;
  }
  bool has_class = type_code_has_cplus_data(TYPE_CODE(t)) && HAVE_CPLUS_STRUCT(t);
  int n_baseclasses = has_class ? TYPE_N_BASECLASSES(t) : 0;
  if (n_baseclasses > 0)
    pascal_object_print_value(t, valaddr, address, stream, format, recurse + 1, pretty,
                              dont_print_vb);
  int len = TYPE_NFIELDS(t);
  if (len == n_baseclasses && n_baseclasses == 1) {
    fputs_filtered("<No data fields>", stream);
  } else {
    std::vector<CORE_ADDR> saved_statics;
    if (!dont_print_statmem) {
      saved_statics.swap(printed_static_members);
    }
    int fields_seen = 0;
    for (int i = n_baseclasses; i < len; i++) {
      if (!pascal_static_field_print && TYPE_FIELD_STATIC(t, i))
        continue;
      if (fields_seen)
        fputs_filtered(", ", stream);
      else if (n_baseclasses > 0 && pretty) {
        fputs_filtered("\n", stream);
        print_spaces_filtered(2 + 2 * recurse, stream);
        fputs_filtered("members of ", stream);
        fputs_filtered(TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "", stream);
        fputs_filtered(": ", stream);
      }
      fields_seen = 1;
      if (pretty) {
        fputs_filtered("\n", stream);
        print_spaces_filtered(2 + 2 * recurse, stream);
      } else {
        wrap_here(n_spaces(2 + 2 * recurse));
      }
      if (inspect_it) {
        if (TYPE_CODE(TYPE_FIELD_TYPE(t, i)) == TYPE_CODE_PTR)
          fputs_filtered("\"( ptr \"", stream);
        else
          fputs_filtered("\"( nodef \"", stream);
        if (TYPE_FIELD_STATIC(t, i))
          fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(t, i), current_language->language,
                                DEMANGLE_PARAMS | DEMANGLE_ANSI);
        fputs_filtered("\" \"", stream);
        fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(t, i), current_language->language,
                                DEMANGLE_PARAMS | DEMANGLE_ANSI);
        fputs_filtered("\") \"", stream);
      } else {
        annotate_field_begin(TYPE_FIELD_TYPE(t, i));
        if (TYPE_FIELD_STATIC(t, i))
          fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(t, i), current_language->language,
                                DEMANGLE_PARAMS | DEMANGLE_ANSI);
        annotate_field_name_end();
        fputs_filtered(" = ", stream);
        annotate_field_value();
      }

      cplus_struct_type *cp = has_class ? TYPE_CPLUS_SPECIFIC(t) : nullptr;
      if (!TYPE_FIELD_STATIC(t, i) && cp != nullptr && cp->ignore_field_bits != nullptr &&
          B_TST(cp->ignore_field_bits, i)) {
        fputs_filtered("<optimized out or zero length>", stream);
      } else if (!TYPE_FIELD_STATIC(t, i) && !val_print_field_inside(t, i)) {
        // A damaged member that lies past the object's bytes is not read.
        val_print_invalid_field(t, i, stream);
      } else if (!TYPE_FIELD_STATIC(t, i) && TYPE_FIELD_BITSIZE(t, i) != 0) {
        value *v = value_from_longest(TYPE_FIELD_TYPE(t, i), unpack_field_as_long(t, valaddr, i));
        val_print(TYPE_FIELD_TYPE(t, i), VALUE_CONTENTS(v), 0, 0, stream, format, 0, recurse + 1,
                  pretty);
      } else if (TYPE_FIELD_STATIC(t, i)) {
        value *v = nullptr;
        catch_error_quietly([&] { v = value_static_field(t, i); });
        if (v == nullptr)
          fputs_filtered("<optimized out>", stream);
        else
          pascal_object_print_static_field(TYPE_FIELD_TYPE(t, i), VALUE_CONTENTS(v),
                                           VALUE_ADDRESS(v), stream, format, recurse + 1, pretty);
      } else {
        int offset = TYPE_FIELD_BITPOS(t, i) / 8;
        val_print(TYPE_FIELD_TYPE(t, i), valaddr, offset, address + (CORE_ADDR)offset, stream,
                  format, 0, recurse + 1, pretty);
      }
      if (!inspect_it)
        annotate_field_end();
    }
    if (!dont_print_statmem)
      saved_statics.swap(printed_static_members);
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 * recurse, stream);
    }
  }
  fputs_filtered("}", stream);
}

/* ---------------------------------------------------------------- */
/* Pointers to members.                                             */

static void pascal_object_print_class_method(const unsigned char *valaddr, type *t, ui_file *stream)
{
  type *method_type = TYPE_TARGET_TYPE(t);
  type *domain = method_type != nullptr ? TYPE_DOMAIN_TYPE(method_type) : nullptr;
  if (domain == nullptr) {
    fputs_filtered("<unknown>", stream);
    return;
  }
  domain = check_typedef(domain);
  CORE_ADDR addr = unpack_pointer(lookup_pointer_type(builtin_type_void), valaddr);
  const char *physname = nullptr;
  const char *kind = "";
  int nmethods = HAVE_CPLUS_STRUCT(domain) ? TYPE_NFN_FIELDS(domain) : 0;
  if (addr & 0x80000000u) {
    unsigned int voffset = addr & 0x7fffffffu;
    for (int i = 0; i < nmethods && physname == nullptr; i++) {
      check_stub_method_group(domain, i);
      method_field *f = TYPE_FN_FIELDLIST1(domain, i);
      for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(domain, i); j++)
        if ((unsigned int)TYPE_FN_FIELD_VOFFSET(f, j) == voffset) {
          physname = TYPE_FN_FIELD_PHYSNAME(f, j);
          kind = "virtual ";
          break;
        }
    }
  } else {
    block *b = block_for_pc(addr);
    symbol *sym = b != nullptr ? block_function(b) : nullptr;
    if (sym == nullptr)
      error("invalid pointer to member function");
    for (int i = 0; i < nmethods && physname == nullptr; i++) {
      check_stub_method_group(domain, i);
      method_field *f = TYPE_FN_FIELDLIST1(domain, i);
      for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(domain, i); j++)
        if (TYPE_FN_FIELD_PHYSNAME(f, j) != nullptr &&
            strcmp(SYMBOL_LINKAGE_NAME(sym), TYPE_FN_FIELD_PHYSNAME(f, j)) == 0) {
          physname = TYPE_FN_FIELD_PHYSNAME(f, j);
          break;
        }
    }
  }
  if (physname != nullptr) {
    fputs_filtered("&", stream);
    fputs_filtered(kind, stream);
    char *demangled = cplus_demangle(physname, DEMANGLE_ANSI | DEMANGLE_PARAMS);
    if (demangled == nullptr) {
      fprintf_filtered(stream, "<badly mangled name %s>", physname);
    } else {
      fputs_filtered(demangled, stream);
      xfree(demangled);
    }
    return;
  }
  fputs_filtered("(", stream);
  type_print(t, "", stream, -1);
  fprintf_filtered(stream, ") %d", (int)addr >> 3);
}

static void pascal_object_print_class_member(const unsigned char *valaddr, type *domain,
                                             ui_file *stream, const char *prefix)
{
  LONGEST val = unpack_long(builtin_type_int, valaddr);
  domain = check_typedef(domain);
  int n_baseclasses = type_code_has_cplus_data(TYPE_CODE(domain)) && HAVE_CPLUS_STRUCT(domain)
                          ? TYPE_N_BASECLASSES(domain)
                          : 0;
  int len = TYPE_NFIELDS(domain);
  LONGEST bitpos = val * 8;
  int i;
  for (i = n_baseclasses; i < len; i++) {
    QUIT;
    if (bitpos == TYPE_FIELD_BITPOS(domain, i))
      break;
    if (bitpos < TYPE_FIELD_BITPOS(domain, i)) {
      if (i != n_baseclasses)
        i--;
      break;
    }
  }
  if (i < len) {
    fputs_filtered(prefix, stream);
    const char *name = type_name_no_tag(domain);
    if (name != nullptr)
      fputs_filtered(name, stream);
    else
      pascal_type_print_base(domain, stream, 0, 0);
    fprintf_filtered(stream, "::");
    fputs_filtered(TYPE_FIELD_NAME(domain, i), stream);
    LONGEST excess = bitpos - TYPE_FIELD_BITPOS(domain, i);
    if (excess != 0) {
      if (excess % 8 == 0)
        fprintf_filtered(stream, " + %d bytes", (int)(excess / 8));
      else
        fprintf_filtered(stream, " + %d bits (offset in bits)", (int)excess);
    }
  } else {
    fprintf_filtered(stream, "%ld", (long)val);
  }
}

void _initialize_pascal_valprint(void)
{
  cmd_entry *c =
      add_set_cmd("pascal_static-members", class_support, var_boolean, &pascal_static_field_print,
                  "Set printing of pascal static members.", &setprintlist);
  deprecated_add_show_from_set(c, &showprintlist);
  pascal_static_field_print = 1;
}
