// Java values in Java notation: object references by their run-time
// class, arrays with their length and runs of equal elements folded,
// java.lang.String objects as their text, objects as their fields.
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/annotate.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/lang/java/jv-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/cplus-dem.h"
#include "debugger/symbols/values/valarith.h"

namespace {

// An array count larger than this is damage, not an array of the
// program.
const LONGEST max_java_array_length = 0x7fffffff;

// Reads an array object straight from the program's memory: header, length, then elements. Equal
// neighbours fold into one entry, so an int array of 7, 7, 7, 9 prints as {length: 4, 0..2: 7, 3:
// 9}. The type must have a tag that ends in a pair of brackets; java_value_print checks for the
// closing one before it calls.
void java_print_array(struct type *type, CORE_ADDR address, struct ui_file *stream, int format,
                      int pretty)
{
  const char *name = TYPE_TAG_NAME(type);
  int name_len = (int)std::strlen(name);
  // Cuts the trailing brackets off: int[] has five characters, so the first three are looked up. A
  // null result means the elements are references.
  struct type *el_type = java_primitive_type_from_name(name, name_len - 2);
  CORE_ADDR base = address + (CORE_ADDR)get_java_object_header_size();
  unsigned char lenbuf[4];
  value_read_memory(base, lenbuf, 4);
  LONGEST length = extract_signed_integer(lenbuf, 4);
  fprintf_filtered(stream, "{length: %ld", (long)length);
  // The length has been printed as read, which lets the user see a damaged one; zero then keeps
  // both loops from reading elements.
  if (length < 0 || length > max_java_array_length)
    length = 0;
  CORE_ADDR next_element = base + 4;
  unsigned int things_printed = 0;
  int i = 0;
  if (el_type == nullptr) {
    int ptr_size = kivarch_ptr_bit(current_kivarch) / 8;
    // print_max limits entries, not elements: a long array of equal values takes a single entry
    // and prints completely.
    while (i < length && things_printed < print_max) {
      QUIT;
      fputs_filtered(", ", stream);
      wrap_here(n_spaces(2));
      // Room for a pointer of up to 64 bits; ptr_size says how many of the bytes are used.
      unsigned char buf[8];
      value_read_memory(next_element, buf, ptr_size);
      CORE_ADDR element = (CORE_ADDR)extract_unsigned_integer(buf, ptr_size);
      int reps = 1;
      next_element += (CORE_ADDR)ptr_size;
      // Looks ahead until an element differs or the array ends. next_element then stands on the
      // first element of the next run, which the outer loop reads again.
      while (i + reps < length) {
        value_read_memory(next_element, buf, ptr_size);
        if ((CORE_ADDR)extract_unsigned_integer(buf, ptr_size) != element)
          break;
        reps++;
        next_element += (CORE_ADDR)ptr_size;
      }
      if (reps == 1)
        fprintf_filtered(stream, "%d: ", i);
      else
        fprintf_filtered(stream, "%d..%d: ", i, i + reps - 1);
      // References print as addresses and are not followed, so an array that contains itself does
      // no harm.
      if (element == 0)
        fputs_filtered("null", stream);
      else
        fprintf_filtered(stream, "@%s", paddr_nz(element));
      things_printed++;
      i += reps;
    }
  } else {
    int el_len = TYPE_LENGTH(el_type);
    std::vector<unsigned char> cur((size_t)el_len), next((size_t)el_len);
    while (i < length && things_printed < print_max) {
      QUIT;
      fputs_filtered(", ", stream);
      wrap_here(n_spaces(2));
      // The lookahead moves next_element past the run, so the address of the run's first element
      // is kept for val_print.
      CORE_ADDR start = next_element;
      value_read_memory(next_element, cur.data(), el_len);
      next_element += (CORE_ADDR)el_len;
      int reps = 1;
      while (i + reps < length) {
        value_read_memory(next_element, next.data(), el_len);
        // Compares bytes, not values: 0.0 and -0.0 stay separate entries although they are
        // numerically equal.
        if (std::memcmp(cur.data(), next.data(), (size_t)el_len) != 0)
          break;
        reps++;
        next_element += (CORE_ADDR)el_len;
      }
      if (reps == 1)
        fprintf_filtered(stream, "%d: ", i);
      else
        fprintf_filtered(stream, "%d..%d: ", i, i + reps - 1);
      val_print(el_type, cur.data(), 0, start, stream, format, 1, 1, pretty);
      things_printed++;
      i += reps;
    }
  }
  // Elements are left over only when the entry limit ended the loop. A damaged length was set to
  // zero and so adds no dots.
  if (i < length)
    fputs_filtered("...", stream);
  fputs_filtered("}", stream);
}

// A type without a tag matches no name.
bool tag_is(struct type *t, const char *name)
{
  return TYPE_TAG_NAME(t) != nullptr && std::strcmp(TYPE_TAG_NAME(t), name) == 0;
}

// Prints one object's bases and fields, calling itself for each base shown. valaddr holds the
// object's bytes in the debugger and address is where they lie in the program; both must advance
// together. A base gets them unchanged, because its part starts at the object's first byte.
// Without pretty, a field x of 1 over a Base whose field b is 2 gives {<Base> = {b: 2}, x: 1}.
void java_print_fields(struct type *type, const unsigned char *valaddr, CORE_ADDR address,
                       struct ui_file *stream, int format, int recurse, int pretty)
{
  type = check_typedef(type);
  // Types read from damaged memory may nest without end.
  if (recurse > 64) {
    fputs_filtered("{...}", stream);
    return;
  }
  fputs_filtered("{", stream);
  // A damaged file's base class may be no class at all: without class
  // data it has no bases and no field flags to ask for.
  bool has_class = type_code_has_cplus_data(TYPE_CODE(type)) && HAVE_CPLUS_STRUCT(type);
  int len = TYPE_NFIELDS(type);
  int n_baseclasses = has_class ? TYPE_N_BASECLASSES(type) : 0;
  // Keeps the count between zero and len, so that neither loop below can index past the fields.
  if (n_baseclasses < 0 || n_baseclasses > len)
    n_baseclasses = n_baseclasses < 0 ? 0 : len;
  for (int i = 0; i < n_baseclasses; i++) {
    struct type *baseclass = check_typedef(TYPE_FIELD_TYPE(type, i));
    const char *basename = TYPE_NAME(baseclass);
    // Virtual bases are the interfaces, which the type printer lists under implements; they are
    // not shown as part of the object.
    if (BASETYPE_VIA_VIRTUAL(type, i))
      continue;
    // The common root class would only repeat itself in the output of object after object.
    if (basename != nullptr && std::strcmp(basename, "java.lang.Object") == 0)
      continue;
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 * (recurse + 1), stream);
    }
    fputs_filtered("<", stream);
    fputs_filtered(basename != nullptr ? basename : "", stream);
    fputs_filtered("> = ", stream);
    java_print_fields(baseclass, valaddr, address, stream, format, recurse + 1, pretty);
    fputs_filtered(", ", stream);
  }
  bool fields_seen = false;
  for (int i = n_baseclasses; i < len; i++) {
    QUIT;
    // Static fields are filtered before the separator is written, so a skipped one leaves no stray
    // comma.
    if (TYPE_FIELD_STATIC(type, i)) {
      const char *name = TYPE_FIELD_NAME(type, i);
      if (!static_field_print)
        continue;
      if (name != nullptr && std::strcmp(name, "class") == 0)
        continue;
    }
    if (fields_seen)
      fputs_filtered(", ", stream);
    else if (n_baseclasses > 0 && pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 + 2 * recurse, stream);
      fputs_filtered("members of ", stream);
      fputs_filtered(TYPE_NAME(type) != nullptr ? TYPE_NAME(type) : "", stream);
      fputs_filtered(": ", stream);
    }
    fields_seen = true;
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 + 2 * recurse, stream);
    } else {
      wrap_here(n_spaces(2 + 2 * recurse));
    }
    bool is_static = TYPE_FIELD_STATIC(type, i);
    if (inspect_it) {
      if (TYPE_CODE(TYPE_FIELD_TYPE(type, i)) == TYPE_CODE_PTR)
        fputs_filtered("\"( ptr \"", stream);
      else
        fputs_filtered("\"( nodef \"", stream);
      if (is_static)
        fputs_filtered("static ", stream);
      fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(type, i), language_cplus,
                              DEMANGLE_PARAMS | DEMANGLE_ANSI);
      fputs_filtered("\" \"", stream);
      fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(type, i), language_cplus,
                              DEMANGLE_PARAMS | DEMANGLE_ANSI);
      fputs_filtered("\") \"", stream);
    } else {
      annotate_field_begin(TYPE_FIELD_TYPE(type, i));
      if (is_static)
        fputs_filtered("static ", stream);
      fprintf_symbol_filtered(stream, TYPE_FIELD_NAME(type, i), language_cplus,
                              DEMANGLE_PARAMS | DEMANGLE_ANSI);
      annotate_field_name_end();
      fputs_filtered(": ", stream);
      annotate_field_value();
    }
    cplus_struct_type *cp = has_class ? TYPE_CPLUS_SPECIFIC(type) : nullptr;
    // Without class data cp is null and no field counts as ignored.
    bool ignored =
        cp != nullptr && cp->ignore_field_bits != nullptr && B_TST(cp->ignore_field_bits, i);
    // The order of the tests below matters. A member outside the object is rejected before its
    // bytes are touched, bitfields are unpacked apart because they need not start on a byte
    // boundary, and a static field is looked up by itself since valaddr does not contain it.
    struct type *ftype = TYPE_FIELD_TYPE(type, i);
    if (!is_static && !ignored && ftype != nullptr && !val_print_field_inside(type, i)) {
      // A damaged member that lies past the object's bytes is not read.
      val_print_invalid_field(type, i, stream);
    } else if (!is_static && TYPE_FIELD_BITSIZE(type, i) != 0) {
      if (ignored) {
        fputs_filtered("<optimized out or zero length>", stream);
      } else {
        // The extracted bits go into a value of their own, which has no address in the program;
        // hence the zero address.
        struct value *v = value_from_longest(ftype, unpack_field_as_long(type, valaddr, i));
        val_print(ftype, VALUE_CONTENTS(v), 0, 0, stream, format, 0, recurse + 1, pretty);
      }
    } else if (ignored) {
      fputs_filtered("<optimized out or zero length>", stream);
    } else if (is_static) {
      struct value *v = value_static_field(type, i);
      if (v == nullptr) {
        fputs_filtered("<optimized out>", stream);
      } else {
        struct type *t = check_typedef(VALUE_TYPE(v));
        // A static object is printed through its address and not expanded. Otherwise a class with
        // a static member of its own type would lead back into itself again and again.
        if (TYPE_CODE(t) == TYPE_CODE_STRUCT)
          v = value_addr(v);
        val_print(VALUE_TYPE(v), VALUE_CONTENTS(v), 0, VALUE_ADDRESS(v), stream, format, 0,
                  recurse + 1, pretty);
      }
    } else if (ftype == nullptr) {
      fputs_filtered("<unknown type>", stream);
    } else {
      // Bit positions become byte offsets: a field at bit 96 is read 12 bytes into valaddr and
      // reported at address plus 12.
      int off = TYPE_FIELD_BITPOS(type, i) / 8;
      val_print(ftype, valaddr + off, 0, address + (CORE_ADDR)off, stream, format, 0, recurse + 1,
                pretty);
    }
    // Pairs with annotate_field_begin, which is called only in the same mode.
    if (!inspect_it)
      annotate_field_end();
  }
  // Puts the closing brace two columns left of the fields: at recurse 1 the fields start at column
  // 4 and the brace at 2.
  if (pretty && fields_seen) {
    fputs_filtered("\n", stream);
    print_spaces_filtered(2 * recurse, stream);
  }
  fputs_filtered("}", stream);
}

} // namespace

// Prints a whole value in stages: it finds the run-time class of a reference, writes the type
// name, then handles arrays and strings itself and leaves the rest to val_print.
int java_value_print(struct value *val, struct ui_file *stream, int format, int pretty)
{
  struct type *type = VALUE_TYPE(val);
  CORE_ADDR address = VALUE_ADDRESS(val) + VALUE_OFFSET(val);
  if (is_object_type(type)) {
    CORE_ADDR obj_addr = unpack_pointer(type, VALUE_CONTENTS(val));
    // A null reference has no object to ask for its class and keeps its declared type.
    if (obj_addr != 0) {
      struct type *rt = type_from_class(java_class_from_object(val));
      if (rt != nullptr) {
        // The declared type may be just a superclass, so the reference is read again from the same
        // place as a pointer to the actual class. The tests below depend on this: a String held in
        // an Object variable is recognized only after it.
        type = lookup_pointer_type(rt);
        val = value_at(type, address, nullptr);
      }
    }
  }
  // The name comes directly before what val_print adds, so a reference reads as the class name
  // followed by @ and the address. Null gets no type name.
  if (TYPE_CODE(type) == TYPE_CODE_PTR && !value_logical_not(val))
    type_print(TYPE_TARGET_TYPE(type), "", stream, -1);

  struct type *ct = check_typedef(type);
  const char *name = TYPE_CODE(ct) == TYPE_CODE_STRUCT ? TYPE_TAG_NAME(ct) : nullptr;
  if (name != nullptr) {
    size_t n = std::strlen(name);
    // The length test keeps an empty tag from being indexed at -1.
    if (n > 0 && name[n - 1] == ']') {
      java_print_array(ct, address, stream, format, pretty);
      return 0;
    }
  }
  // The text form applies to the default format and to s; with another format a string is printed
  // like an ordinary pointer. The value must be non-null and have an address in the program.
  if (TYPE_CODE(ct) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(ct) != nullptr &&
      TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(ct))) == TYPE_CODE_STRUCT &&
      tag_is(check_typedef(TYPE_TARGET_TYPE(ct)), "java.lang.String") &&
      (format == 0 || format == 's') && address != 0 && !value_logical_not(val)) {
    // Marks the value chain so that the temporaries made for the three fields can be released
    // together, once their contents are held in plain numbers.
    struct value *mark = value_mark();
    struct value *obj = value_ind(val);
    struct value *temp = obj;
    CORE_ADDR data = value_as_address(value_struct_elt(&temp, nullptr, "data", nullptr, nullptr));
    // value_struct_elt receives the address of its argument and may replace it, so each lookup
    // starts again from obj.
    temp = obj;
    CORE_ADDR boffset =
        (CORE_ADDR)value_as_long(value_struct_elt(&temp, nullptr, "boffset", nullptr, nullptr));
    temp = obj;
    LONGEST count = value_as_long(value_struct_elt(&temp, nullptr, "count", nullptr, nullptr));
    value_free_to_mark(mark);
    // A count that is negative or whose characters would run past the end
    // of the address space is damage, not a string of the program.
    int ptr_bit = kivarch_ptr_bit(current_kivarch);
    // The highest address of the program. Shifting a 64-bit one by 64 is undefined in C++, so that
    // width gets its own case.
    ULONGEST space = ptr_bit >= 64 ? ~(ULONGEST)0 : ((ULONGEST)1 << ptr_bit) - 1;
    // boffset counts bytes, not characters, from the object that data refers to.
    CORE_ADDR chars = data + boffset;
    // chars is compared with space first, so the subtraction cannot go below zero. With 32-bit
    // pointers and chars at 0xfffffff0 there is room for 16 bytes: 8 characters pass, while 9 need
    // 18 and raise the error.
    if (count < 0 || count > max_java_array_length || (ULONGEST)chars > space ||
        (ULONGEST)count * 2 > space - (ULONGEST)chars + 1)
      error("java.lang.String of %ld characters.", (long)count);
    // Only what the element limit lets print is read: one character more
    // than the limit still shows that the string goes on.
    if (print_max != UINT_UNLIMITED && count > (LONGEST)print_max)
      count = (LONGEST)print_max + 1;
    // The width is 2 because a Java char is a 16-bit unit.
    val_print_string(chars, (int)count, 2, stream);
    return 0;
  }
  return val_print(type, VALUE_CONTENTS(val), 0, address, stream, format, 1, 0, pretty);
}

// Prints the contents of a value by type code, without the leading type name that java_value_print
// adds. Types with no Java form of their own go to the C printer.
int java_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                   CORE_ADDR address, struct ui_file *stream, int format, int deref_ref,
                   int recurse, int pretty)
{
  type = check_typedef(type);
  // The offset is applied once here, which is why the calls below pass none or zero.
  valaddr += embedded_offset;
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_PTR: {
    // An explicit format other than s shows the raw pointer, even when it is null.
    if (format && format != 's') {
      print_scalar_formatted(valaddr, type, format, 0, stream);
      break;
    }
    CORE_ADDR addr = unpack_pointer(type, valaddr);
    if (addr == 0) {
      fputs_filtered("null", stream);
      return 0;
    }
    struct type *target = check_typedef(TYPE_TARGET_TYPE(type));
    if (TYPE_CODE(target) == TYPE_CODE_FUNC) {
      print_address_demangle(addr, stream, demangle);
      break;
    }
    // A reference ends at its address and its object is not read, so objects that refer to each
    // other in a circle cannot cause endless printing. With the s format nothing is printed here.
    if (addressprint && format != 's') {
      fputs_filtered("@", stream);
      print_longest(stream, 'x', 0, (ULONGEST)addr);
    }
    return 0;
  }
  case TYPE_CODE_CHAR:
  case TYPE_CODE_INT: {
    // The format of the command wins over the general output_format setting.
    int fmt = format ? format : output_format;
    if (fmt) {
      print_scalar_formatted(valaddr, type, fmt, 0, stream);
    } else if (TYPE_CODE(type) == TYPE_CODE_CHAR ||
               (TYPE_LENGTH(type) == 2 && TYPE_NAME(type) != nullptr &&
                std::strcmp(TYPE_NAME(type), "char") == 0)) {
      // A two-byte integer counts as a character only if its type is named char; a short of the
      // same size prints as a number.
      current_language->printchar((int)unpack_long(type, valaddr), stream);
    } else {
      val_print_type_code_int(type, valaddr, stream);
    }
    break;
  }
  case TYPE_CODE_STRUCT:
    java_print_fields(type, valaddr, address, stream, format, recurse, pretty);
    break;
  default:
    return c_val_print(type, valaddr, 0, address, stream, format, deref_ref, recurse, pretty);
  }
  kiv_flush(stream);
  return 0;
}
