// The Ada type printer: types in Ada declaration syntax for ptype, whatis
// and the choice menu: arrays with their index ranges, records with their
// variant parts as case statements, access types, enumeration literals,
// ranges, modular types, fixed-point deltas and subprogram profiles.

#include <cstring>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/ada/ada-print.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"

namespace {

// Types nest through their components, and a damaged type may contain
// itself: the printer stops past this depth.
const int max_type_depth = 64;
// Both ada_print_type and print_component_list hand this counter to type_print_depth_guard, so the
// recursion that runs through the two of them is measured against one limit rather than two.
int type_depth;

// Backing store for the string that printable_type_name returns. The next call overwrites it, so a
// caller has to use the returned pointer before it prints another type.
std::string type_name_buffer;

} // namespace

// Turns an encoded type name into dotted form: the text from "___" on is dropped, then each "__"
// becomes a dot, so "pkg__vec___XA" gives "pkg.vec". A null result means there is no name fit to
// show; ada_print_type then writes out the full declaration, while print_record_declaration falls
// back to the raw name.
static const char *printable_type_name(struct type *type)
{
  const char *raw = ada_type_name(type);
  if (raw == nullptr)
    return nullptr;
  type_name_buffer = raw;
  // This cut has to come before the rfind below. "___" also contains "__", so the last "__" would
  // otherwise be found inside the suffix, and the suffix's first letter would be judged instead of
  // the name's.
  size_t cut = type_name_buffer.find("___");
  if (cut != std::string::npos)
    type_name_buffer.resize(cut);
  size_t last = type_name_buffer.rfind("__");
  if (last == std::string::npos)
    return type_name_buffer.c_str();
  // The last component must begin with a lower-case letter: "pkg__vec" passes, while "pkg__T12b"
  // is treated as nameless. The size test also rejects a name that ends in "__". The cast is
  // needed because islower is undefined for negative char values.
  if (last + 2 >= type_name_buffer.size() || !islower((unsigned char)type_name_buffer[last + 2]))
    return nullptr;
  std::string out;
  for (size_t i = 0; i < type_name_buffer.size(); i++) {
    // Only a pair of underscores becomes a dot, and the extra i++ steps over the second one.
    // Single underscores stay, so "my_pkg__item" becomes "my_pkg.item".
    if (type_name_buffer[i] == '_' && i + 1 < type_name_buffer.size() &&
        type_name_buffer[i + 1] == '_') {
      out += '.';
      i++;
    } else {
      out += type_name_buffer[i];
    }
  }
  type_name_buffer = out;
  return type_name_buffer.c_str();
}

// Prints "low .. high" for a range type. The bounds are kept in the bit positions of the type's
// fields, so a range whose fields hold 1 and 10 prints "1 .. 10".
static void print_static_range(struct type *type, struct ui_file *stream)
{
  struct type *target = TYPE_TARGET_TYPE(type);
  // Bounds print as plain integers unless the target is a discrete type. With an enumeration as
  // target, ada_print_scalar can show the bounds as literal names instead of numbers.
  struct type *bound_type = builtin_type_int;
  if (target != nullptr) {
    switch (TYPE_CODE(target)) {
    case TYPE_CODE_ENUM:
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL: bound_type = target; break;
    default: break;
    }
  }
  // With fewer than two fields there are no two bounds to read, so the type's name stands in for
  // the range. A missing name becomes an empty string, which keeps a null pointer away from the
  // %.*s format.
  if (TYPE_NFIELDS(type) < 2) {
    const char *name = TYPE_NAME(type) != nullptr ? TYPE_NAME(type) : "";
    fprintf_filtered(stream, "%.*s", ada_name_prefix_len(name), name);
    return;
  }
  ada_print_scalar(bound_type, (LONGEST)TYPE_FIELD_BITPOS(type, 0), stream);
  fputs_filtered(" .. ", stream);
  // The upper bound is taken from the last field, not from field 1. For an ordinary two-field
  // range they are the same, but print_named_range can pass on whatever type it found by name,
  // which may have more fields.
  ada_print_scalar(bound_type, (LONGEST)TYPE_FIELD_BITPOS(type, TYPE_NFIELDS(type) - 1), stream);
}

// Prints the bound that starts at str[*n] and moves *n past it and past the "__" after it, so a
// second call with the same n prints the next bound. For "_1__10" with n = 1, the first call
// prints 1 and leaves n at 4, and the second prints 10.
static void print_encoded_bound(const char *str, int *n, struct type *type, struct ui_file *stream)
{
  LONGEST b;
  if (ada_scan_number(str, *n, &b, n)) {
    // ada_print_scalar uses an unsigned format for an unsigned integer type, which would show a
    // negative bound as a huge positive number. Printing it as builtin_type_long keeps the sign.
    if (b < 0 && TYPE_CODE(type) == TYPE_CODE_INT)
      ada_print_scalar(builtin_type_long, b, stream);
    else
      ada_print_scalar(type, b, stream);
    // The last bound has no separator after it. The && stops at the terminating null, so the
    // second character is not read beyond the end of the string.
    if (str[*n] == '_' && str[*n + 1] == '_')
      *n += 2;
    return;
  }
  // The bound is not a number, so its text is copied as it stands up to the next "__" or the end
  // of the string. For "_n__10" with n = 1 this prints "n" and leaves n at 4, where the 10 begins.
  const char *end = strstr(str + *n, "__");
  int bound_len = end == nullptr ? (int)strlen(str + *n) : (int)(end - str - *n);
  fprintf_filtered(stream, "%.*s", bound_len, str + *n);
  *n += bound_len;
  if (end != nullptr)
    *n += 2;
}

// Used for a bound that is not written in the type name but held in a variable of the program,
// named by the prefix plus "___L" or "___U". A failed lookup prints "?", so the rest of the
// declaration still appears.
static void print_bound_variable(const std::string &prefix, const char *suffix, struct type *type,
                                 struct ui_file *stream)
{
  std::string name = prefix + suffix;
  int ok;
  LONGEST v = get_int_var_value(name.c_str(), &ok);
  if (ok)
    ada_print_scalar(type, v, stream);
  else
    fputs_filtered("?", stream);
}

// Prints a range described by a type name. After "___XD", the letters L and U tell which bounds
// are spelled out in the name; a bound without its letter is looked up as a variable.
// "t___XDLU_1__10" prints "1 .. 10", while "t___XDU_8" takes the lower bound from the variable
// t___L and prints 8 as the upper.
static void print_named_range(const char *name, struct ui_file *stream)
{
  struct type *raw = ada_find_any_type(name);
  struct type *base = builtin_type_int;
  // The bounds are printed as values of the range's target type, so a range type is replaced by
  // its target here. If no type has this name, int is kept.
  if (raw != nullptr)
    base = TYPE_CODE(raw) == TYPE_CODE_RANGE ? TYPE_TARGET_TYPE(raw) : raw;
  const char *subtype_info = strstr(name, "___XD");
  // The name holds no bounds, so they must come from the type itself. If the lookup found no type
  // either, both bounds are unknown.
  if (subtype_info == nullptr) {
    if (raw == nullptr)
      fputs_filtered("? .. ?", stream);
    else
      print_static_range(raw, stream);
    return;
  }
  std::string prefix(name, (size_t)(subtype_info - name));
  // Steps over the five characters of "___XD" to reach the L and U letters.
  subtype_info += 5;
  bool have_l = *subtype_info == 'L';
  if (have_l)
    subtype_info++;
  bool have_u = *subtype_info == 'U';
  // The bounds start after the first underscore that follows the letters, and for that reason n
  // starts at 1. The same n serves both print_encoded_bound calls: the call for L leaves it at the
  // upper bound, and without an L it still points at the first bound.
  const char *bounds_str = strchr(subtype_info, '_');
  int n = 1;
  if (have_l && bounds_str != nullptr)
    print_encoded_bound(bounds_str, &n, base, stream);
  else
    print_bound_variable(prefix, "___L", base, stream);
  fputs_filtered(" .. ", stream);
  if (have_u && bounds_str != nullptr)
    print_encoded_bound(bounds_str, &n, base, stream);
  else
    print_bound_variable(prefix, "___U", base, stream);
}

// Prints the literals in parentheses and adds " => value" only where enum_value_follows reports
// that the value does not follow from the one before.
static void print_enum_literals(struct type *type, struct ui_file *stream)
{
  fputs_filtered("(", stream);
  for (int i = 0; i < TYPE_NFIELDS(type); i++) {
    QUIT;
    if (i != 0)
      fputs_filtered(", ", stream);
    wrap_here("    ");
    fputs_filtered(ada_enum_name(TYPE_FIELD_NAME(type, i)), stream);
    LONGEST val = TYPE_FIELD_BITPOS(type, i);
    // The first literal has no predecessor, so i is tested before field i - 1 is read, and 0 is
    // passed in its place.
    if (!enum_value_follows(i == 0, i > 0 ? TYPE_FIELD_BITPOS(type, i - 1) : 0, val))
      fprintf_filtered(stream, " => %lld", (long long)val);
  }
  fputs_filtered(")", stream);
}

static void print_fixed_point_info(struct type *type, struct ui_file *stream)
{
  DOUBLEST delta = ada_delta(type);
  DOUBLEST small = ada_fixed_to_float(type, 1);
  if (delta < 0.0) {
    fputs_filtered("delta ??", stream);
    return;
  }
  fprintf_filtered(stream, "delta %g", (double)delta);
  if (delta != small)
    fprintf_filtered(stream, " <'small = %g>", (double)small);
}

// Prints "array (indices) of element". The indices come from one of three sources: a parallel
// ___XA type, the array type's own ranges, or just the number of dimensions. n_indices records
// what was printed and tells ada_array_element_type which element type to return.
static void print_array_declaration(struct type *type, struct ui_file *stream, int show, int level)
{
  int bitsize = 0, n_indices = 0;
  fputs_filtered("array (", stream);
  if (show < 0) {
    fputs_filtered("...", stream);
    n_indices = 1;
  } else {
    // A packed array is replaced by its simple form first, because the code below reads ranges and
    // element sizes from an ordinary array type. When that fails, nothing more can be printed, so
    // the function ends before the element type is looked up.
    if (ada_is_packed_array_type(type))
      type = ada_coerce_to_simple_array_type(type);
    if (type == nullptr) {
      fputs_filtered("<undecipherable array type>", stream);
      return;
    }
    if (ada_is_simple_array_type(type)) {
      // When a parallel ___XA type exists, its field names describe the index ranges and take the
      // place of the bounds in the array type.
      struct type *range_desc = ada_find_parallel_type(type, "___XA");
      struct type *arr_type = ada_check_typedef(type);
      // For a pointer to an array, the walk over the dimensions has to start at the array behind
      // it.
      if (TYPE_CODE(arr_type) == TYPE_CODE_PTR)
        arr_type = ada_check_typedef(TYPE_TARGET_TYPE(arr_type));
      if (range_desc == nullptr) {
        int k = 0;
        // Each nested array counts as one more dimension, so 1 .. 3 over 1 .. 4 prints "1 .. 3, 1
        // .. 4" and leaves k at 2. Without an ___XA type, an array of arrays therefore reads like
        // a two-dimensional array. The cap on k ends the walk if a type contains itself.
        for (; arr_type != nullptr && TYPE_CODE(arr_type) == TYPE_CODE_ARRAY && k < max_type_depth;
             k++) {
          if (k > 0)
            fputs_filtered(", ", stream);
          print_static_range(ada_check_typedef(TYPE_INDEX_TYPE(arr_type)), stream);
          // A nonzero bit size on field 0 marks packed elements. If several dimensions have one,
          // the innermost wins, being read last.
          if (TYPE_FIELD_BITSIZE(arr_type, 0) > 0)
            bitsize = (int)TYPE_FIELD_BITSIZE(arr_type, 0);
          arr_type = ada_check_typedef(TYPE_TARGET_TYPE(arr_type));
        }
        n_indices = k;
      } else {
        // Here the ___XA type sets the number of dimensions. arr_type is followed alongside only
        // to find the packed element size, so it may run out of arrays before k does.
        for (int k = 0; k < TYPE_NFIELDS(range_desc); k++) {
          if (k > 0)
            fputs_filtered(", ", stream);
          print_named_range(TYPE_FIELD_NAME(range_desc, k), stream);
          if (arr_type != nullptr && TYPE_CODE(arr_type) == TYPE_CODE_ARRAY) {
            if (TYPE_FIELD_BITSIZE(arr_type, 0) > 0)
              bitsize = (int)TYPE_FIELD_BITSIZE(arr_type, 0);
            arr_type = ada_check_typedef(TYPE_TARGET_TYPE(arr_type));
          }
        }
        n_indices = TYPE_NFIELDS(range_desc);
      }
    } else {
      // The bounds are not part of this type, so each dimension prints as "<>": two dimensions
      // give "array (<>, <>) of".
      int arity = ada_array_arity(type);
      for (int k = 0; k < arity; k++)
        fputs_filtered(k == 0 ? "<>" : ", <>", stream);
      n_indices = -1;
    }
  }
  fputs_filtered(") of ", stream);
  wrap_here("");
  // A show of 0 is passed on unchanged instead of dropping to -1, so an unnamed element type is
  // still written out and not elided. A show of 1 becomes 0, which prints a named element type by
  // its name.
  ada_print_type(ada_array_element_type(type, n_indices), "", stream, show == 0 ? 0 : show - 1,
                 level + 1);
  if (bitsize > 0)
    fprintf_filtered(stream, " <packed: %d-bit elements>", bitsize);
}

// Decodes the choices of one variant from its field name: S and a number for a single value, R low
// T high for a range, O for others. "S1R3T5O" prints "1 | 3 .. 5 | others". A null name prints
// nothing.
static void print_variant_choices(struct type *type, int field_num, struct type *val_type,
                                  struct ui_file *stream)
{
  const char *name = TYPE_FIELD_NAME(type, field_num);
  int p = 0;
  bool have_output = false;
  if (name == nullptr)
    return;
  // A leading V carries a number that is not needed here. It is scanned only to move p to the
  // first choice.
  if (name[0] == 'V') {
    if (!ada_scan_number(name, 1, nullptr, &p))
      goto bad;
  }
  for (;;) {
    switch (name[p]) {
    case '\0': return;
    case 'S':
    case 'R':
    case 'O':
      if (have_output)
        fputs_filtered(" | ", stream);
      have_output = true;
      break;
    default: return;
    }
    switch (name[p]) {
    case 'S': {
      LONGEST w;
      if (!ada_scan_number(name, p + 1, &w, &p))
        goto bad;
      ada_print_scalar(val_type, w, stream);
      break;
    }
    case 'R': {
      LONGEST l, u;
      // Each step depends on the p left by the one before: the low bound is scanned, the T
      // checked, then the high bound scanned. The || operators guarantee that order and stop at
      // the first failure.
      if (!ada_scan_number(name, p + 1, &l, &p) || name[p] != 'T' ||
          !ada_scan_number(name, p + 1, &u, &p))
        goto bad;
      ada_print_scalar(val_type, l, stream);
      fputs_filtered(" .. ", stream);
      ada_print_scalar(val_type, u, stream);
      break;
    }
    case 'O':
      fputs_filtered("others", stream);
      p += 1;
      break;
    }
  }
bad:
  fputs_filtered("??", stream);
}

// Declared ahead because component lists contain variant parts and variant parts contain component
// lists, so the functions call each other.
static int print_component_list(struct type *type, struct type *outer_type, struct ui_file *stream,
                                int show, int level);

// Prints one "when choices =>" line per member of the variant union, followed by that member's
// components.
static void print_variant_alternatives(struct type *var_type, struct type *outer_type,
                                       struct ui_file *stream, int show, int level)
{
  struct type *type = ada_check_typedef(var_type);
  // The variant part may be reached through a pointer. If that pointer does not lead to a union,
  // no alternatives are printed and the enclosing case stays empty.
  if (TYPE_CODE(type) == TYPE_CODE_PTR) {
    type = ada_check_typedef(TYPE_TARGET_TYPE(type));
    if (type == nullptr || TYPE_CODE(type) != TYPE_CODE_UNION)
      return;
  }
  // A parallel ___XVU type, when present, supplies the alternatives in place of the union. The
  // discriminant's type is still looked up through the original var_type.
  struct type *parallel = ada_find_parallel_type(type, "___XVU");
  if (parallel != nullptr)
    type = parallel;
  for (int i = 0; i < TYPE_NFIELDS(type); i++) {
    fprintf_filtered(stream, "\n%*swhen ", level + 4, "");
    print_variant_choices(type, i, ada_variant_discrim_type(var_type, outer_type), stream);
    fputs_filtered(" =>", stream);
    // Zero means that the variant has no components to show, and a negative result that its type
    // is only a stub. Both print as " null;".
    if (print_component_list(TYPE_FIELD_TYPE(type, i), outer_type, stream, show, level + 4) <= 0)
      fputs_filtered(" null;", stream);
  }
}

// The indentation grows through the calls: with level 0, "case" stands at column 4, each "when" at
// 8 and the components at 12. TYPE, the record that holds the variant part, is passed down as the
// outer type in which the discriminant is looked up.
static void print_case_part(struct type *type, int field_num, struct ui_file *stream, int show,
                            int level)
{
  fprintf_filtered(stream, "\n%*scase %s is", level + 4, "",
                   ada_variant_discrim_name(TYPE_FIELD_TYPE(type, field_num)));
  print_variant_alternatives(TYPE_FIELD_TYPE(type, field_num), type, stream, show, level + 4);
  fprintf_filtered(stream, "\n%*send case;", level + 4, "");
}

// Prints the components one per line and tells the caller how to close the record: a positive
// result if something was printed, 0 for an empty list or one past the depth limit, and -1 for a
// stub type without fields.
static int print_component_list(struct type *type0, struct type *outer_type, struct ui_file *stream,
                                int show, int level)
{
  type_print_depth_guard guard(type_depth, max_type_depth);
  if (guard.too_deep)
    return 0;
  struct type *type = ada_check_typedef(type0);
  if (type == nullptr)
    return 0;
  int len = TYPE_NFIELDS(type);
  if (len == 0 && TYPE_STUB(type))
    return -1;
  int flds = 0;
  for (int i = 0; i < len; i++) {
    QUIT;
    // The parent is left out here because print_record_declaration deals with it, either by naming
    // it or by printing its components first.
    if (ada_is_parent_field(type, i) || ada_is_ignored_field(type, i))
      continue;
    // A wrapper's components are printed at the same level as the record's own, so the wrapper
    // itself does not show in the declaration.
    if (ada_is_wrapper_field(type, i))
      flds += print_component_list(TYPE_FIELD_TYPE(type, i), outer_type, stream, show, level);
    else if (ada_is_variant_part(type, i)) {
      print_case_part(type, i, stream, show, level);
      // Makes the result positive, so a record with nothing but a variant part is not reported as
      // empty.
      flds = 1;
    } else {
      flds += 1;
      fprintf_filtered(stream, "\n%*s", level + 4, "");
      // A template describes a component whose size varies by a pointer
      // to its type; the component itself is of that type.
      struct type *ftype = TYPE_FIELD_TYPE(type, i);
      if (ada_dynamic_component_p(type, i))
        ftype = TYPE_TARGET_TYPE(ftype);
      // Components are shown one step less expanded than their record. When a record is expanded
      // with show 1, a component of a named record type prints by name, which also ends the
      // recursion for linked types.
      ada_print_type(ftype, TYPE_FIELD_NAME(type, i), stream, show - 1, level + 4);
      fputs_filtered(";", stream);
    }
  }
  (void)outer_type;
  return flds;
}

// Prints a record in one of three ways depending on its parent: a named parent gives "new P with
// record", an unnamed parent has its components merged into this record, and a tagged type without
// a parent gives "tagged record".
static void print_record_declaration(struct type *type0, struct ui_file *stream, int show,
                                     int level)
{
  // The parallel ___XVE type, if there is one, describes the record in place of the type itself;
  // its parent and components are used below.
  struct type *type = ada_find_parallel_type(type0, "___XVE");
  if (type == nullptr)
    type = type0;
  struct type *parent_type = ada_parent_type(type);
  if (ada_type_name(parent_type) != nullptr) {
    const char *pname = printable_type_name(parent_type);
    // printable_type_name may reject a name that does exist, so the raw name is the fallback.
    fprintf_filtered(stream, "new %s with ", pname != nullptr ? pname : ada_type_name(parent_type));
  } else if (parent_type == nullptr && ada_is_tagged_type(type, 0)) {
    fputs_filtered("tagged ", stream);
  }
  fputs_filtered("record", stream);
  if (show < 0) {
    fputs_filtered(" ... end record", stream);
    return;
  }
  int flds = 0;
  // The unnamed parent's components go first, ahead of the extension's own. A named parent was
  // already mentioned in the heading, so its components are not repeated.
  if (parent_type != nullptr && ada_type_name(parent_type) == nullptr)
    flds += print_component_list(parent_type, type, stream, show, level);
  flds += print_component_list(type, type, stream, show, level);
  // "end record" gets its own line only if components were printed above it. Otherwise the record
  // closes on the same line, as incomplete or as null.
  if (flds > 0)
    fprintf_filtered(stream, "\n%*send record", level, "");
  else if (flds < 0)
    fputs_filtered(" <incomplete type> end record", stream);
  else
    fputs_filtered(" null; end record", stream);
}

// A bare union has no record around it to supply a discriminant, so the case and its choices are
// written with "?". With level 0, "case" stands at column 4, "when" at 8 and the components at 12.
static void print_union_declaration(struct type *type, struct ui_file *stream, int show, int level)
{
  fputs_filtered("record (?) is", stream);
  if (show < 0) {
    fputs_filtered(" ... end record", stream);
    return;
  }
  if (TYPE_NFIELDS(type) == 0) {
    fputs_filtered(" null; end record", stream);
    return;
  }
  fprintf_filtered(stream, "\n%*scase ? is", level + 4, "");
  for (int i = 0; i < TYPE_NFIELDS(type); i++) {
    fprintf_filtered(stream, "\n%*swhen ? =>\n%*s", level + 8, "", level + 12, "");
    ada_print_type(TYPE_FIELD_TYPE(type, i), TYPE_FIELD_NAME(type, i), stream, show - 1,
                   level + 12);
    fputs_filtered(";", stream);
  }
  fprintf_filtered(stream, "\n%*send case;\n%*send record", level + 4, "", level, "");
}

// A missing or void target type makes it a procedure, anything else a function with a return type.
// An example is "function f (a1: integer; a2: integer) return integer".
static void print_subprogram_profile(struct type *type, struct ui_file *stream, const char *name)
{
  struct type *target = TYPE_TARGET_TYPE(type);
  bool is_procedure = target == nullptr || TYPE_CODE(target) == TYPE_CODE_VOID;
  fputs_filtered(is_procedure ? "procedure" : "function", stream);
  if (name != nullptr && *name != '\0')
    fprintf_filtered(stream, " %s", name);
  if (TYPE_NFIELDS(type) > 0) {
    fputs_filtered(" (", stream);
    for (int i = 0; i < TYPE_NFIELDS(type); i++) {
      if (i > 0) {
        fputs_filtered("; ", stream);
        wrap_here("    ");
      }
      // Parameters are numbered from 1 because no names are taken from the type. A show of -1
      // keeps their types short, so an unnamed record does not spill its components into the
      // profile.
      fprintf_filtered(stream, "a%d: ", i + 1);
      ada_print_type(TYPE_FIELD_TYPE(type, i), "", stream, -1, 0);
    }
    fputs_filtered(")", stream);
  }
  if (!is_procedure) {
    fputs_filtered(" return ", stream);
    ada_print_type(target, "", stream, 0, 0);
  }
}

void ada_print_type(struct type *type0, const char *varstring, struct ui_file *stream, int show,
                    int level)
{
  type_print_depth_guard guard(type_depth, max_type_depth);
  if (guard.too_deep) {
    fputs_filtered("...", stream);
    return;
  }
  // Null is tested only after the base type and typedefs are resolved, since the result of that
  // resolution is what the rest of the function reads.
  struct type *type = ada_check_typedef(ada_get_base_type(type0));
  const char *type_name = printable_type_name(type);
  int varstring_len = varstring == nullptr ? 0 : (int)strlen(varstring);
  if (type == nullptr) {
    if (varstring_len > 0)
      fprintf_filtered(stream, "%.*s: ", varstring_len, varstring);
    fputs_filtered("<null type?>", stream);
    return;
  }
  if (show > 0)
    type = ada_check_typedef(type);
  // A function's name belongs after the "procedure" or "function" keyword, so
  // print_subprogram_profile writes it. Other types get "name: " in front.
  if (varstring_len > 0 && TYPE_CODE(type) != TYPE_CODE_FUNC)
    fprintf_filtered(stream, "%.*s: ", ada_name_prefix_len(varstring), varstring);
  // With show at 0 or below, a named type prints as its name alone. Only unnamed types, or a
  // positive show, go on to the declarations below.
  if (type_name != nullptr && show <= 0) {
    fprintf_filtered(stream, "%.*s", ada_name_prefix_len(type_name), type_name);
    return;
  }
  // The aligner is a wrapper around the real type and is not shown. The variable name has already
  // been written, so the inner call gets an empty one.
  if (ada_is_aligner_type(type)) {
    ada_print_type(ada_aligned_type(type), "", stream, show, level);
    return;
  }
  if (ada_is_packed_array_type(type)) {
    print_array_declaration(type, stream, show, level);
    return;
  }
  switch (TYPE_CODE(type)) {
  // show is passed on unchanged, so expanding an access type expands what it points to. The same
  // holds for references.
  case TYPE_CODE_PTR:
    fputs_filtered("access ", stream);
    ada_print_type(TYPE_TARGET_TYPE(type), "", stream, show, level);
    break;
  case TYPE_CODE_REF:
    fputs_filtered("<ref> ", stream);
    ada_print_type(TYPE_TARGET_TYPE(type), "", stream, show, level);
    break;
  case TYPE_CODE_ARRAY: print_array_declaration(type, stream, show, level); break;
  case TYPE_CODE_STRUCT:
    // Array descriptors are structures too, so both descriptor tests must come before the record
    // printer. Otherwise the descriptor's own fields would be listed instead of an array.
    if (ada_is_array_descriptor_type(type))
      print_array_declaration(type, stream, show, level);
    else if (ada_is_bogus_array_descriptor(type))
      fputs_filtered("array (?) of ? (<mal-formed descriptor>)", stream);
    else
      print_record_declaration(type, stream, show, level);
    break;
  case TYPE_CODE_UNION: print_union_declaration(type, stream, show, level); break;
  case TYPE_CODE_ENUM:
    if (show < 0)
      fputs_filtered("(...)", stream);
    else
      print_enum_literals(type, stream);
    break;
  case TYPE_CODE_FUNC: print_subprogram_profile(type, stream, varstring); break;
  case TYPE_CODE_INT:
    if (ada_is_fixed_point_type(type))
      print_fixed_point_info(type, stream);
    else if (ada_is_vax_floating_type(type))
      fprintf_filtered(stream, "<float format %c>", ada_vax_float_type_suffix(type));
    else if (ada_is_range_type_name(ada_type_name(type))) {
      fputs_filtered("range ", stream);
      print_named_range(ada_type_name(type), stream);
    } else {
      fprintf_filtered(stream, "<%d-byte integer>", TYPE_LENGTH(type));
    }
    break;
  case TYPE_CODE_RANGE:
    // Fixed-point, VAX floating and modular types can also carry the range code. They must be
    // recognised first, or their raw bounds would be printed as an ordinary range.
    if (ada_is_fixed_point_type(type))
      print_fixed_point_info(type, stream);
    else if (ada_is_vax_floating_type(type))
      fprintf_filtered(stream, "<float format %c>", ada_vax_float_type_suffix(type));
    else if (ada_is_modular_type(type))
      fprintf_filtered(stream, "mod %ld", (long)ada_modulus(type));
    else {
      fputs_filtered("range ", stream);
      print_static_range(type, stream);
    }
    break;
  case TYPE_CODE_FLT: fprintf_filtered(stream, "<%d-byte float>", TYPE_LENGTH(type)); break;
  default:
    // Types that have no form here go to the C printer; the angle brackets mark the text as not
    // being Ada syntax.
    fputs_filtered("<", stream);
    c_print_type(type, "", stream, show, level);
    fputs_filtered(">", stream);
    break;
  }
}

void ada_typedef_print(struct type *type, struct symbol *new_symbol, struct ui_file *stream)
{
  // The demangle setting selects the natural name or the linkage name. The type is then printed
  // with show 1, because at 0 a named type would print just its name after "is".
  const char *name = demangle ? SYMBOL_NATURAL_NAME(new_symbol) : SYMBOL_LINKAGE_NAME(new_symbol);
  fprintf_filtered(stream, "type %.*s is ", ada_name_prefix_len(name), name);
  type_print(type, "", stream, 1);
}
