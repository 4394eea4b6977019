// Ada records: components found by Ada name through wrapper fields and
// variant parts, the variant that a record value selects, the tag of a
// tagged object and the name of its specific type, and dereferencing into
// fixed-size values.

#include <cctype>
#include <cstring>
#include <string>
#include <type_traits>

#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

// Wrapper fields and variant parts nest; a damaged type that contains
// itself must not recurse without end.
static const int max_nesting = 64;

// A field matches when its name equals TARGET or goes on with a "___" suffix, so "x" finds "x" and
// "x___XVL" but not "xy" or "x__y". A longer name ending in "___XVN" is refused, since that suffix
// marks a variant part rather than a component. Null on either side is a mismatch.
int ada_field_name_matches_p(const char *field_name, const char *target)
{
  if (field_name == nullptr || target == nullptr)
    return 0;
  size_t len = strlen(target);
  return strncmp(field_name, target, len) == 0 &&
         (field_name[len] == '\0' ||
          (strncmp(field_name + len, "___", 3) == 0 && !ada_ends_with(field_name, "___XVN")));
}

// Looks at TYPE's own fields and does not go into wrappers or variant parts; field_type_1 does
// that. The lowest matching index wins. On failure a nonzero MAYBE_MISSING gives -1 and zero
// raises an error, so a caller that passes zero need not test the result.
int ada_get_field_index(struct type *type, const char *field_name, int maybe_missing)
{
  for (int i = 0; i < TYPE_NFIELDS(type); i++)
    if (ada_field_name_matches_p(TYPE_FIELD_NAME(type, i), field_name))
      return i;
  if (!maybe_missing)
    error("Unable to find field %s in struct %s.  Aborting", field_name,
          TYPE_NAME(type) != nullptr ? TYPE_NAME(type) : "<unnamed>");
  return -1;
}

// An index outside the type counts as ignored. Names with a leading underscore are ignored too,
// "_tag" among them, but "_parent" is kept because the inherited components lie inside it.
int ada_is_ignored_field(struct type *type, int field_num)
{
  if (field_num < 0 || field_num >= TYPE_NFIELDS(type))
    return 1;
  const char *name = TYPE_FIELD_NAME(type, field_num);
  return name == nullptr || (name[0] == '_' && strncmp(name, "_parent", 7) != 0);
}

int ada_is_parent_field(struct type *type, int field_num)
{
  const char *name = TYPE_FIELD_NAME(ada_check_typedef(type), field_num);
  return name != nullptr && (strncmp(name, "PARENT", 6) == 0 || strncmp(name, "_parent", 7) == 0);
}

// A wrapper's own name is no component name, so the searches below go on into its type. S, R and O
// also open the variant names that ada_in_variant reads. The comparison is case-sensitive: "size"
// is an ordinary component, "S3" is a wrapper.
int ada_is_wrapper_field(struct type *type, int field_num)
{
  const char *name = TYPE_FIELD_NAME(type, field_num);
  return name != nullptr &&
         (strncmp(name, "PARENT", 6) == 0 || strcmp(name, "REP") == 0 ||
          strncmp(name, "_parent", 7) == 0 || name[0] == 'S' || name[0] == 'R' || name[0] == 'O');
}

// Both the mark in the name and the pointer type are needed. The field type is tested as it
// stands, without resolving typedefs.
int ada_dynamic_component_p(struct type *type, int field_num)
{
  const char *name = TYPE_FIELD_NAME(type, field_num);
  struct type *ft = TYPE_FIELD_TYPE(type, field_num);
  return name != nullptr && strstr(name, "___XVL") != nullptr && ft != nullptr &&
         TYPE_CODE(ft) == TYPE_CODE_PTR;
}

// A variant part is a union, either stored in place or reached through a pointer whose field name
// carries "___XVL". The searches below must therefore peel off that pointer before they walk the
// variants. A pointer to a union without the mark is an ordinary component.
int ada_is_variant_part(struct type *type, int field_num)
{
  struct type *ft = ada_check_typedef(TYPE_FIELD_TYPE(type, field_num));
  if (ft == nullptr)
    return 0;
  if (TYPE_CODE(ft) == TYPE_CODE_UNION)
    return 1;
  if (ada_dynamic_component_p(type, field_num)) {
    struct type *target = ada_check_typedef(TYPE_TARGET_TYPE(ft));
    return target != nullptr && TYPE_CODE(target) == TYPE_CODE_UNION;
  }
  return 0;
}

int ada_is_others_clause(struct type *type, int field_num)
{
  const char *name = TYPE_FIELD_NAME(type, field_num);
  return name != nullptr && name[0] == 'O';
}

// Typedefs are not resolved here, so a typedef of a record yields -1, just as a record without a
// variant part does.
int ada_first_variant_part(struct type *type)
{
  if (type == nullptr || TYPE_CODE(type) != TYPE_CODE_STRUCT)
    return -1;
  for (int i = 0; i < TYPE_NFIELDS(type); i++)
    if (ada_is_variant_part(type, i))
      return i;
  return -1;
}

// Null covers both a type that is no record and a record without a parent field.
struct type *ada_parent_type(struct type *type)
{
  type = ada_check_typedef(type);
  if (type == nullptr || TYPE_CODE(type) != TYPE_CODE_STRUCT)
    return nullptr;
  for (int i = 0; i < TYPE_NFIELDS(type); i++)
    if (ada_is_parent_field(type, i))
      return ada_check_typedef(TYPE_FIELD_TYPE(type, i));
  return nullptr;
}

// The discriminant's name stands between a "___" or "." and the closing "___XVN":
// "rec___kind___XVN" gives "kind". The result lives in one static string that a later call
// overwrites, so the callers here copy it into a std::string at once. A type name without the mark
// gives an empty string.
const char *ada_variant_discrim_name(struct type *type0)
{
  static std::string result;
  struct type *type = type0;
  if (type != nullptr && TYPE_CODE(type) == TYPE_CODE_PTR)
    type = TYPE_TARGET_TYPE(type);
  const char *name = ada_type_name(type);
  // A name shorter than the six-character mark cannot hold it, and this test keeps the start of
  // the backward scan inside the string.
  if (name == nullptr || strlen(name) < 6)
    return "";
  const char *discrim_end = nullptr;
  for (const char *p = name + strlen(name) - 6; p >= name; p--)
    if (strncmp(p, "___XVN", 6) == 0) {
      discrim_end = p;
      break;
    }
  if (discrim_end == nullptr)
    return "";
  const char *discrim_start = nullptr;
  for (const char *p = discrim_end - 1; p >= name + 1; p--) {
    // P stands on the last of the three underscores, so the name begins at P + 1. In
    // "rec___kind___XVN" the mark starts at index 10, P stops at 5 and characters 6 to 9 are
    // copied.
    if (p >= name + 2 && strncmp(p - 2, "___", 3) == 0) {
      discrim_start = p + 1;
      break;
    }
    if (*p == '.') {
      discrim_start = p + 1;
      break;
    }
  }
  if (discrim_start == nullptr)
    discrim_start = name + 3 <= discrim_end ? name + 3 : name;
  if (discrim_start > discrim_end)
    return "";
  result.assign(discrim_start, (size_t)(discrim_end - discrim_start));
  return result.c_str();
}

// A discriminant that OUTER_TYPE does not have is treated as an int rather than as an error.
struct type *ada_variant_discrim_type(struct type *var_type, struct type *outer_type)
{
  std::string name = ada_variant_discrim_name(var_type);
  struct type *t = ada_field_type(outer_type, name.c_str(), 1, 1, nullptr);
  return t != nullptr ? t : builtin_type_int;
}

// A trailing 'm' stands for a minus sign: "12m" gives -12 and leaves NEW_K just past the 'm'.
// Without a digit at K the result is 0 and both outputs stay untouched; ada_range_type_from_name
// relies on that when it tries the same position again as a component name. Either output pointer
// may be null.
int ada_scan_number(const char *str, int k, LONGEST *r, int *new_k)
{
  if (!isdigit((unsigned char)str[k]))
    return 0;
  // Adding up in an unsigned type lets an overlong number wrap instead of overflowing a signed
  // one.
  ULONGEST v = 0;
  while (isdigit((unsigned char)str[k])) {
    v = v * 10 + (ULONGEST)(str[k] - '0');
    k++;
  }
  LONGEST rv = (LONGEST)v;
  if (str[k] == 'm') {
    rv = -rv;
    k++;
  }
  if (r != nullptr)
    *r = rv;
  if (new_k != nullptr)
    *new_k = k;
  return 1;
}

// A variant's name is a list of choices read from left to right: S with one value, R with two
// bounds joined by T, or O for others. For "S3R5T9" and VAL 7, S3 fails and P moves to 2, then 5
// <= 7 <= 9 accepts. The end of the name, or text that does not parse, means no match.
int ada_in_variant(LONGEST val, struct type *type, int field_num)
{
  if (field_num < 0 || field_num >= TYPE_NFIELDS(type))
    return 0;
  const char *name = TYPE_FIELD_NAME(type, field_num);
  if (name == nullptr)
    return 0;
  int p = 0;
  for (;;) {
    switch (name[p]) {
    case '\0': return 0;
    case 'S': {
      LONGEST w;
      // P goes in by value as the start and comes back through its address, so a choice that
      // parses but does not match leaves P at the next one.
      if (!ada_scan_number(name, p + 1, &w, &p))
        return 0;
      if (val == w)
        return 1;
      break;
    }
    case 'R': {
      LONGEST l, u;
      if (!ada_scan_number(name, p + 1, &l, &p) || name[p] != 'T' ||
          !ada_scan_number(name, p + 1, &u, &p))
        return 0;
      if (l <= val && val <= u)
        return 1;
      break;
    }
    case 'O': return 1;
    default: return 0;
    }
  }
}

// Returns the index of the variant that the discriminant stored in OUTER_VALADDR selects. The
// result is -1 when no variant fits, the discriminant is not found or there are no contents to
// read. VAR_TYPE has to be the union itself, not a pointer to it, because its fields are walked
// directly.
int ada_which_variant_applies(struct type *var_type, struct type *outer_type,
                              const unsigned char *outer_valaddr)
{
  // This must start at zero, because ada_field_type adds the component's offset to it.
  int disp = 0;
  std::string discrim = ada_variant_discrim_name(var_type);
  struct type *discrim_type = ada_field_type(outer_type, discrim.c_str(), 1, 1, &disp);
  if (discrim_type == nullptr || outer_valaddr == nullptr)
    return -1;
  LONGEST val = unpack_long(discrim_type, outer_valaddr + disp);
  int others = -1;
  for (int i = 0; i < TYPE_NFIELDS(var_type); i++) {
    // The others clause is remembered rather than returned, since a later variant may name the
    // value itself. With variants S1, O and S4 and the value 4, the result is index 2, not 1.
    if (ada_is_others_clause(var_type, i))
      others = i;
    else if (ada_in_variant(val, var_type, i))
      return i;
  }
  return others;
}

/* Tags.  */

int ada_is_tagged_type(struct type *type, int refok)
{
  // The lookup is quiet, so a type that is no record simply counts as untagged. A nonzero REFOK
  // lets pointers and references to a tagged record count as well.
  return ada_field_type(type, "_tag", refok, 1, nullptr) != nullptr;
}

int ada_is_tag_type(struct type *type)
{
  type = ada_check_typedef(type);
  if (type == nullptr || TYPE_CODE(type) != TYPE_CODE_PTR)
    return 0;
  const char *name = ada_type_name(TYPE_TARGET_TYPE(type));
  return name != nullptr && strcmp(name, "ada__tags__dispatch_table") == 0;
}

struct type *ada_tag_type(struct value *val)
{
  return ada_field_type(VALUE_TYPE(val), "_tag", 1, 1, nullptr);
}

// The non-null last argument turns a missing tag into an error.
struct value *ada_value_tag(struct value *val)
{
  return ada_value_struct_elt(val, "_tag", "record");
}

// Finds the tag's place in the layout of TYPE and applies the same byte offset to contents and
// address. A null VALADDR or a zero ADDRESS is passed on as it is, because adding the offset would
// make it look like a real location.
struct value *ada_tag_from_contents(struct type *type, const unsigned char *valaddr,
                                    CORE_ADDR address)
{
  struct type *tag_type;
  int byte_offset, bit_offset, bit_size;
  if (!ada_find_field("_tag", type, 0, &tag_type, &byte_offset, &bit_offset, &bit_size))
    return nullptr;
  return value_from_contents_and_address(tag_type,
                                         valaddr != nullptr ? valaddr + byte_offset : nullptr,
                                         address != 0 ? address + byte_offset : 0);
}

// Follows the tag's "tsd" to its "expanded_name" and copies that string from the debuggee in lower
// case. The result is a static buffer that a later call may overwrite even if it fails, and text
// past 1023 characters is cut off. Null means that TAG is no tag, a component is missing or a read
// failed.
const char *ada_tag_name(struct value *tag)
{
  static char name[1024];
  if (!ada_is_tag_type(VALUE_TYPE(tag)))
    return nullptr;
  // FINISHED tells that no error was raised, FOUND that the lambda reached its end instead of
  // returning early. NAME is complete only when both hold.
  bool found = false;
  bool finished = catch_error_quietly([&] {
    struct value *tsd = ada_value_struct_elt(tag, "tsd", nullptr);
    if (tsd == nullptr)
      return;
    struct value *expanded = ada_value_struct_elt(tsd, "expanded_name", nullptr);
    if (expanded == nullptr)
      return;
    CORE_ADDR addr = value_as_address(expanded);
    int i;
    // Stopping one short of the buffer size leaves room for the terminator, at index 1023 at the
    // latest.
    for (i = 0; i < (int)sizeof name - 1; i++) {
      unsigned char c;
      value_read_memory(addr + i, &c, 1);
      if (c == 0)
        break;
      name[i] = (char)tolower(c);
    }
    name[i] = '\0';
    found = true;
  });
  return finished && found ? name : nullptr;
}

// The name read from the tag has to be encoded first, because types are looked up by their encoded
// names.
struct type *ada_specific_type_of_tag(struct value *tag)
{
  const char *name = ada_tag_name(tag);
  if (name == nullptr)
    return nullptr;
  return ada_find_any_type(ada_encode(name));
}

/* Components.  */

static void type_error_message(struct type *type, const char *what)
{
  // Pending normal output goes out first so that the message follows it. The message is left open
  // here, and the caller completes it through error().
  kiv_flush(kiv_stdout);
  fputs_filtered("Type ", kiv_stderr);
  if (type == nullptr)
    fputs_filtered("(null)", kiv_stderr);
  else
    type_print(type, "", kiv_stderr, -1);
  fputs_filtered(what, kiv_stderr);
}

// Searches by type alone, going into wrappers and variant parts as it meets them; the first hit
// wins and comes back with typedefs resolved. *DISPP is added to, not set, and only on success, so
// nested calls work on a zeroed DISP of their own.
static struct type *field_type_1(struct type *type, const char *name, int refok, int noerr,
                                 int *dispp, int depth)
{
  if (name == nullptr)
    goto bad;
  // Peels pointers and references down to the record; the count ends a chain that loops back on
  // itself. Nested calls pass a zero REFOK, so pointers met further down are not followed.
  if (refok && type != nullptr) {
    for (int guard = 0; guard < max_nesting; guard++) {
      type = ada_check_typedef(type);
      if (TYPE_CODE(type) != TYPE_CODE_PTR && TYPE_CODE(type) != TYPE_CODE_REF)
        break;
      type = TYPE_TARGET_TYPE(type);
    }
  }
  if (type == nullptr || (TYPE_CODE(ada_check_typedef(type)) != TYPE_CODE_STRUCT &&
                          TYPE_CODE(ada_check_typedef(type)) != TYPE_CODE_UNION)) {
    // The recursion depends on this quiet miss, since a wrapper or a variant may turn out not to
    // be a record.
    if (noerr)
      return nullptr;
    type_error_message(type, "");
    error(" is not a structure or union type");
  }
  if (depth > max_nesting)
    goto bad;
  type = ada_static_instance(type);
  for (int i = 0; i < TYPE_NFIELDS(type); i++) {
    const char *t_field_name = TYPE_FIELD_NAME(type, i);
    if (t_field_name == nullptr)
      continue;
    if (ada_field_name_matches_p(t_field_name, name)) {
      if (dispp != nullptr)
        *dispp += TYPE_FIELD_BITPOS(type, i) / 8;
      return ada_check_typedef(TYPE_FIELD_TYPE(type, i));
    }
    if (ada_is_wrapper_field(type, i)) {
      int disp = 0;
      struct type *t = field_type_1(TYPE_FIELD_TYPE(type, i), name, 0, 1, &disp, depth + 1);
      if (t != nullptr) {
        // For a wrapper at bit 64 with the component 4 bytes into it, this adds 4 + 8 = 12.
        if (dispp != nullptr)
          *dispp += disp + TYPE_FIELD_BITPOS(type, i) / 8;
        return t;
      }
    } else if (ada_is_variant_part(type, i)) {
      struct type *field_type = ada_check_typedef(TYPE_FIELD_TYPE(type, i));
      if (TYPE_CODE(field_type) == TYPE_CODE_PTR)
        field_type = ada_check_typedef(TYPE_TARGET_TYPE(field_type));
      // Inactive variants are searched too, because a type holds no discriminant value to choose
      // by.
      for (int j = TYPE_NFIELDS(field_type) - 1; j >= 0; j--) {
        int disp = 0;
        struct type *t = field_type_1(TYPE_FIELD_TYPE(field_type, j), name, 0, 1, &disp, depth + 1);
        if (t != nullptr) {
          if (dispp != nullptr)
            *dispp += disp + TYPE_FIELD_BITPOS(type, i) / 8;
          return t;
        }
      }
    }
  }
bad:
  if (!noerr) {
    type_error_message(type, " has no component named ");
    error("%s", name != nullptr ? name : "<null>");
  }
  return nullptr;
}

struct type *ada_field_type(struct type *type, const char *name, int refok, int noerr, int *dispp)
{
  return field_type_1(type, name, refok, noerr, dispp, 0);
}

// Does the work of field_type_1 but also reports where in a byte the component starts and its bit
// size. OFFSET is the byte position of TYPE in the outermost record and grows on the way down.
// Fields are tried from last to first, so of two matching fields in one record the later one wins.
static int find_field_1(const char *name, struct type *type, int offset, struct type **field_type_p,
                        int *byte_offset_p, int *bit_offset_p, int *bit_size_p, int depth)
{
  type = ada_check_typedef(type);
  if (type == nullptr || depth > max_nesting)
    return 0;
  if (field_type_p != nullptr)
    *field_type_p = nullptr;
  for (int i = TYPE_NFIELDS(type) - 1; i >= 0; i--) {
    int bit_pos = TYPE_FIELD_BITPOS(type, i);
    // The bit position splits into whole bytes and a rest: 37 becomes byte 4, bit 5.
    int fld_offset = offset + bit_pos / 8;
    const char *t_field_name = TYPE_FIELD_NAME(type, i);
    if (t_field_name == nullptr)
      continue;
    if (ada_field_name_matches_p(t_field_name, name)) {
      *field_type_p = TYPE_FIELD_TYPE(type, i);
      *byte_offset_p = fld_offset;
      *bit_offset_p = bit_pos % 8;
      *bit_size_p = TYPE_FIELD_BITSIZE(type, i);
      return 1;
    }
    if (ada_is_wrapper_field(type, i)) {
      if (find_field_1(name, TYPE_FIELD_TYPE(type, i), fld_offset, field_type_p, byte_offset_p,
                       bit_offset_p, bit_size_p, depth + 1))
        return 1;
    } else if (ada_is_variant_part(type, i)) {
      struct type *field_type = ada_check_typedef(TYPE_FIELD_TYPE(type, i));
      if (TYPE_CODE(field_type) == TYPE_CODE_PTR)
        field_type = ada_check_typedef(TYPE_TARGET_TYPE(field_type));
      for (int j = TYPE_NFIELDS(field_type) - 1; j >= 0; j--) {
        if (find_field_1(name, TYPE_FIELD_TYPE(field_type, j),
                         fld_offset + TYPE_FIELD_BITPOS(field_type, j) / 8, field_type_p,
                         byte_offset_p, bit_offset_p, bit_size_p, depth + 1))
          return 1;
      }
    }
  }
  return 0;
}

int ada_find_field(const char *name, struct type *type, int offset, struct type **field_type_p,
                   int *byte_offset_p, int *bit_offset_p, int *bit_size_p)
{
  return find_field_1(name, type, offset, field_type_p, byte_offset_p, bit_offset_p, bit_size_p, 0);
}

// A bit size of zero marks a component that is not packed. Others may start or end inside a byte
// and are extracted from the contents of ARG. OFFSET is the byte position of the enclosing record
// in ARG.
static struct value *field_value(struct value *arg, int offset, int fieldno, struct type *type)
{
  if (TYPE_FIELD_BITSIZE(type, fieldno) == 0)
    return value_primitive_field(arg, offset, fieldno, type);
  int bit_pos = TYPE_FIELD_BITPOS(type, fieldno);
  return ada_value_primitive_packed_val(arg, VALUE_CONTENTS(arg), offset + bit_pos / 8, bit_pos % 8,
                                        TYPE_FIELD_BITSIZE(type, fieldno),
                                        TYPE_FIELD_TYPE(type, fieldno));
}

// Walks like find_field_1 but builds the component's value straight from ARG. ARG is handed down
// unchanged, so OFFSET has to carry the whole distance from its start.
static struct value *search_field_value_1(const char *name, struct value *arg, int offset,
                                          struct type *type, int depth)
{
  type = ada_check_typedef(type);
  if (type == nullptr || depth > max_nesting)
    return nullptr;
  for (int i = TYPE_NFIELDS(type) - 1; i >= 0; i--) {
    const char *t_field_name = TYPE_FIELD_NAME(type, i);
    if (t_field_name == nullptr)
      continue;
    if (ada_field_name_matches_p(t_field_name, name))
      return field_value(arg, offset, i, type);
    if (ada_is_wrapper_field(type, i)) {
      struct value *v = search_field_value_1(name, arg, offset + TYPE_FIELD_BITPOS(type, i) / 8,
                                             TYPE_FIELD_TYPE(type, i), depth + 1);
      if (v != nullptr)
        return v;
    } else if (ada_is_variant_part(type, i)) {
      struct type *field_type = ada_check_typedef(TYPE_FIELD_TYPE(type, i));
      if (TYPE_CODE(field_type) == TYPE_CODE_PTR)
        field_type = ada_check_typedef(TYPE_TARGET_TYPE(field_type));
      int var_offset = offset + TYPE_FIELD_BITPOS(type, i) / 8;
      for (int j = TYPE_NFIELDS(field_type) - 1; j >= 0; j--) {
        struct value *v =
            search_field_value_1(name, arg, var_offset + TYPE_FIELD_BITPOS(field_type, j) / 8,
                                 TYPE_FIELD_TYPE(field_type, j), depth + 1);
        if (v != nullptr)
          return v;
      }
    }
  }
  return nullptr;
}

struct value *ada_search_field_value(const char *name, struct value *arg, int offset,
                                     struct type *type)
{
  return search_field_value_1(name, arg, offset, type, 0);
}

// Takes a record, a reference or pointer to one, or a longer chain of pointers. ERR is the noun
// for the error texts; when it is null, a wrong type or an unknown component gives a null result
// instead. That silences the checks made here, not errors raised by the functions called, which is
// why ada_tag_name wraps its calls.
struct value *ada_value_struct_elt(struct value *arg, const char *name, const char *err)
{
  struct type *t = ada_check_typedef(VALUE_TYPE(arg));
  if (TYPE_CODE(t) == TYPE_CODE_REF) {
    struct type *t1 = TYPE_TARGET_TYPE(t);
    if (t1 == nullptr) {
      if (err == nullptr)
        return nullptr;
      error("Bad value type in a %s.", err);
    }
    t1 = ada_check_typedef(t1);
    // A reference to a pointer is replaced by the pointer it refers to, so that the loop below can
    // follow it. A reference to a record is left alone for the address step further down.
    if (TYPE_CODE(t1) == TYPE_CODE_PTR) {
      arg = value_at_lazy(t1, value_as_address(arg), VALUE_KOX_SECTION(arg));
      t = t1;
    }
  }
  for (int guard = 0; TYPE_CODE(t) == TYPE_CODE_PTR; guard++) {
    struct type *t1 = TYPE_TARGET_TYPE(t);
    if (t1 == nullptr) {
      if (err == nullptr)
        return nullptr;
      error("Bad value type in a %s.", err);
    }
    t1 = ada_check_typedef(t1);
    // Goes on only while the target is itself a pointer. T thus ends as the last pointer of the
    // chain, and ARG still holds the record's address.
    if (TYPE_CODE(t1) == TYPE_CODE_PTR && guard < max_nesting) {
      arg = value_ind(arg);
      t = t1;
    } else {
      break;
    }
  }
  // A record passed by reference is reached as through a pointer: its
  // layout is worked out at the referenced address.
  bool through_reference = TYPE_CODE(t) == TYPE_CODE_REF;
  bool through_pointer = TYPE_CODE(t) == TYPE_CODE_PTR || through_reference;
  struct type *pointer_type = t;
  if (through_pointer)
    t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION) {
    if (err == nullptr)
      return nullptr;
    error("Attempt to extract a component of a value that is not a %s.", err);
  }

  struct value *v = nullptr;
  if (!through_pointer) {
    v = ada_search_field_value(name, arg, 0, t);
  } else {
    CORE_ADDR address = through_reference ? unpack_pointer(pointer_type, VALUE_CONTENTS(arg))
                                          : value_as_address(arg);
    // The layout may depend on data in the object itself, so the type is fixed at this address
    // before component offsets are taken from it.
    struct type *fixed = ada_to_fixed_type(ada_get_base_type(t), nullptr, address, nullptr);
    struct type *field_type;
    int byte_offset, bit_offset, bit_size;
    if (ada_find_field(name, fixed, 0, &field_type, &byte_offset, &bit_offset, &bit_size)) {
      // A packed component may not begin on a byte boundary, so the whole record is dereferenced
      // and the bits are taken from that.
      if (bit_size != 0) {
        struct value *rec = TYPE_CODE(VALUE_TYPE(arg)) == TYPE_CODE_REF ? ada_deref_reference(arg)
                                                                        : ada_value_ind(arg);
        v = ada_value_primitive_packed_val(rec, nullptr, byte_offset, bit_offset, bit_size,
                                           field_type);
      } else {
        // Other components are reached by address without dereferencing the whole record: a record
        // at 0x1000 and an offset of 8 give a reference to 0x1008.
        v = value_from_pointer(lookup_reference_type(field_type), address + byte_offset);
        v = ada_deref_reference(v);
      }
    }
  }
  if (v == nullptr && err != nullptr)
    error("There is no member named %s.", name);
  return v;
}

/* Dereferencing.  */

struct value *ada_value_ind(struct value *val)
{
  struct value *v = value_ind(val);
  v = ada_strip_wrappers(v);
  return ada_instance_value(v);
}

// A value that is no reference comes back unchanged, so callers need not test first. Otherwise the
// target is set up lazily at the address held in VAL and goes through the same two steps as in
// ada_value_ind.
struct value *ada_deref_reference(struct value *val)
{
  if (TYPE_CODE(VALUE_TYPE(val)) != TYPE_CODE_REF)
    return val;
  struct type *target = TYPE_TARGET_TYPE(VALUE_TYPE(val));
  CORE_ADDR addr = unpack_pointer(VALUE_TYPE(val), VALUE_CONTENTS(val));
  struct value *v = value_at_lazy(target, addr, VALUE_KOX_SECTION(val));
  v = ada_strip_wrappers(v);
  return ada_instance_value(v);
}
