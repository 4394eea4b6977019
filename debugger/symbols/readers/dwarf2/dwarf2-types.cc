// Types from DWARF 2 DIEs: fundamental types, pointers, references,
// qualifiers, typedefs, strings, subranges, sets, arrays, subroutines,
// base types and enumerations, and read_type_die, which builds any type
// DIE by its tag (classes are in dwarf2-classes.cc).

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/base/kivarch.h"

// ---------------------------------------------------------------------------
// Types.

// The scope state while a unit is read (processing_current_prefix and
// processing_has_namespace_info) is the C++ name module's.

// How deep type DIEs may refer to one another while a type is built; deeper
// (or cyclic) chains are damage.
constexpr int DWARF2_MAX_TYPE_DEPTH = 1000;
static int type_depth;

// The fundamental types the reader falls back on when the unit's language
// does not make them: the C family's sizes on an i386 target.
static type *make_fallback_fundamental_type(objfile *objf, int id)
{
  struct row {
    int code, length, flags;
    const char *name;
  };
  static const row rows[DWARF2_FT_NUM] = {
      {TYPE_CODE_VOID, 1, 0, "void"},
      {TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "bool"},
      {TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN, "char"},
      {TYPE_CODE_INT, 1, 0, "signed char"},
      {TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char"},
      {TYPE_CODE_INT, 2, 0, "short"},
      {TYPE_CODE_INT, 2, 0, "short"},
      {TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short"},
      {TYPE_CODE_INT, 4, 0, "int"},
      {TYPE_CODE_INT, 4, 0, "int"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int"},
      {TYPE_CODE_INT, 4, 0, "long"},
      {TYPE_CODE_INT, 4, 0, "long"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long"},
      {TYPE_CODE_INT, 8, 0, "long long"},
      {TYPE_CODE_INT, 8, 0, "signed long long"},
      {TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long"},
      {TYPE_CODE_FLT, 4, 0, "float"},
      {TYPE_CODE_FLT, 8, 0, "double"},
      {TYPE_CODE_FLT, 12, 0, "long double"},
      {TYPE_CODE_COMPLEX, 8, 0, "complex"},
      {TYPE_CODE_COMPLEX, 16, 0, "double complex"},
      {TYPE_CODE_COMPLEX, 24, 0, "long double complex"},
      {TYPE_CODE_STRING, 1, 0, "string"},
      {TYPE_CODE_INT, 4, 0, "fixed decimal"},
      {TYPE_CODE_FLT, 4, 0, "floating decimal"},
      {TYPE_CODE_INT, 1, 0, "byte"},
      {TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned byte"},
      {TYPE_CODE_TEMPLATE_ARG, 0, 0, "template argument"},
  };
  const row &r = rows[id];
  return init_type(r.code, r.length, r.flags, r.name, objf);
}

type *dwarf2_cached_fundamental_type(objfile *objf, int id, dwarf2_unit *unit)
{
  if (id < 0 || id >= DWARF2_FT_NUM)
    error("Dwarf Error: internal error - invalid fundamental type id %d [in module %s]", id,
          module_name());
  if (unit->ftypes[id] == nullptr) {
    const language_defn *lang = unit->language_defn;
    if (lang != nullptr && lang->create_fundamental_type != nullptr)
      unit->ftypes[id] = lang->create_fundamental_type(objf, id);
    else
      unit->ftypes[id] = make_fallback_fundamental_type(objf, id);
  }
  return unit->ftypes[id];
}

const char *dwarf2_name(dwarf2_die *die, dwarf2_unit *unit)
{
  return die_name(die, unit);
}

const char *dwarf2_linkage_name(dwarf2_die *die, dwarf2_unit *unit)
{
  return linkage_name(die, unit);
}

// DIE's type, built by read_type_die when not built yet.
type *dwarf2_build_type_of_die(dwarf2_die *die, dwarf2_unit *unit)
{
  read_type_die(die, unit);
  if (die->type == nullptr) {
    dwarf2_dump_die(die);
    error("Dwarf Error: Cannot find type of die [in module %s]", module_name());
  }
  return die->type;
}

type *dwarf2_type_of_die(dwarf2_die *die, dwarf2_unit *unit)
{
  return type_of_die(die, unit);
}

type *dwarf2_die_type(dwarf2_die *die, dwarf2_unit *unit)
{
  return die_type(die, unit);
}

type *dwarf2_containing_type(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_containing_type, unit);
  type *t = nullptr;
  if (attr != nullptr) {
    dwarf2_die *target = dwarf2_follow_ref(die, attr, unit);
    t = dwarf2_type_of_die(target, unit);
  }
  if (t == nullptr) {
    if (attr != nullptr)
      dwarf2_dump_die(die);
    error("Dwarf Error: Problem turning containing type into kiv type [in module %s]",
          module_name());
  }
  return t;
}

static void read_tag_pointer_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *target = die_type(die, unit);
  if (die->type != nullptr)
    return;
  type *t = lookup_pointer_type(target);
  int byte_size = attr_int(die, DW_AT_byte_size, unit->header.address_size, unit);
  int addr_class = attr_int(die, DW_AT_address_class, 0, unit);
  if (TYPE_LENGTH(t) != byte_size || addr_class != 0) {
    if (current_kivarch != nullptr && kivarch_address_class_type_flags_p(current_kivarch)) {
      int flags = kivarch_address_class_type_flags(current_kivarch, byte_size, addr_class);
      if ((flags & ~TYPE_FLAG_ADDRESS_CLASS_ALL) != 0) {
        // The architecture's answer is outside the address-class bits:
        // keep the plain pointer rather than stop.
        complaint(&symfile_complaints, "invalid pointer size %d", byte_size);
      } else {
        t = make_type_with_address_space(t, flags);
      }
    } else if (TYPE_LENGTH(t) != byte_size) {
      complaint(&symfile_complaints, "invalid pointer size %d", byte_size);
    }
  }
  TYPE_LENGTH(t) = byte_size;
  dwarf2_set_die_type(die, t, unit);
}

static void read_tag_ptr_to_member_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *t = alloc_type(unit->objfile);
  type *to_type = die_type(die, unit);
  type *domain = dwarf2_containing_type(die, unit);
  if (die->type != nullptr)
    return;
  smash_to_member_type(t, domain, to_type);
  // An object of the type holds a data member's offset, or a member
  // function's address (or table slot) and an adjustment: as many bytes as
  // the file gives, else an address's or two.  Its value is read, copied
  // and assigned whole.
  bool method = to_type != nullptr &&
                (TYPE_CODE(to_type) == TYPE_CODE_FUNC || TYPE_CODE(to_type) == TYPE_CODE_METHOD);
  int length = unit->header.address_size * (method ? 2 : 1);
  int given = attr_int(die, DW_AT_byte_size, length, unit);
  if (given > 0 && given <= 16)
    length = given;
  TYPE_LENGTH(t) = length;
  dwarf2_set_die_type(die, t, unit);
}

static void read_tag_reference_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *target = die_type(die, unit);
  if (die->type != nullptr)
    return;
  type *t = lookup_reference_type(target);
  TYPE_LENGTH(t) = attr_int(die, DW_AT_byte_size, unit->header.address_size, unit);
  dwarf2_set_die_type(die, t, unit);
}

static void read_tag_cv_type(dwarf2_die *die, dwarf2_unit *unit, bool is_const)
{
  if (die->type != nullptr)
    return;
  type *base = die_type(die, unit);
  if (die->type != nullptr)
    return;
  type *t = is_const ? make_cv_type(1, TYPE_VOLATILE(base) != 0, base, nullptr)
                     : make_cv_type(TYPE_CONST(base) != 0, 1, base, nullptr);
  dwarf2_set_die_type(die, t, unit);
}

// init_type for a type of the unit named NAME by the objfile's shared copy
// of it: the units of a C++ program repeat the same typedefs (size_type,
// value_type...) by the thousand.
static type *init_named_type(int code, int length, int flags, const char *name, objfile *objf)
{
  type *t = init_type(code, length, flags, nullptr, objf);
  if (name != nullptr) {
    TYPE_NAME(t) = objfile_intern(objf, name);
    if (strcmp(name, "char") == 0)
      TYPE_FLAGS(t) |= TYPE_FLAG_NOSIGN;
  }
  return t;
}

static void read_typedef(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  const char *name = die_name(die, unit);
  type *t = init_named_type(TYPE_CODE_TYPEDEF, 0, TYPE_FLAG_TARGET_STUB, name, unit->objfile);
  dwarf2_set_die_type(die, t, unit);
  type *target = die_type(die, unit);
  // A chain of typedefs that comes back here would never resolve: this
  // one, whose target would close it, names no type instead.  The walk is
  // bounded, as the chain's other links may still be in the making.
  type *p = target;
  for (int depth = 0; p != nullptr && TYPE_CODE(p) == TYPE_CODE_TYPEDEF && depth < 100000;
       depth++) {
    if (p == t) {
      complaint(&symfile_complaints, "typedef at DIE 0x%lx refers to itself",
                static_cast<unsigned long>(die->offset));
      target = builtin_type_error;
      break;
    }
    p = TYPE_TARGET_TYPE(p);
  }
  TYPE_TARGET_TYPE(t) = target;
}

// An array or string type with a bound in the frame has no size of its
// own (its range holds frame offsets, not bounds): the Fortran printers
// size it from the frame.
static void dwarf2_size_frame_bound_array(type *t)
{
  auto in_frame = [](int kind) {
    return kind == BOUND_BY_VALUE_ON_STACK || kind == BOUND_BY_REF_ON_STACK;
  };
  if (in_frame(TYPE_ARRAY_UPPER_BOUND_TYPE(t)) || in_frame(TYPE_ARRAY_LOWER_BOUND_TYPE(t))) {
    TYPE_LENGTH(t) = 0;
    TYPE_FLAGS(t) &= ~TYPE_FLAG_TARGET_STUB;
  }
}

static bool attr_is_constant_form(unsigned form)
{
  return form == DW_FORM_data1 || form == DW_FORM_data2 || form == DW_FORM_data4 ||
         form == DW_FORM_data8 || form == DW_FORM_sdata || form == DW_FORM_udata;
}

static void read_tag_string_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  int length = 1;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_string_length, unit);
  // A length computed at run time (an expression, a reference) is not the
  // string's size; the byte size then is that of the length's storage.
  bool run_time_length = attr != nullptr && !attr_is_constant_form(attr->form);
  if (attr == nullptr)
    attr = dwarf2_find_attr(die, DW_AT_byte_size, unit);
  if (attr != nullptr && !run_time_length)
    length = static_cast<int>(dwarf2_attr_constant(attr, 1));
  type *index = dwarf2_cached_fundamental_type(unit->objfile, 8, unit);
  type *range = create_range_type(nullptr, index, 1, length);
  // A Fortran string whose length is known only at run time describes it
  // with a subrange child.
  if ((attr == nullptr || run_time_length) && unit->language == language_fortran)
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling)
      if (child->tag == DW_TAG_subrange_type) {
        read_type_die(child, unit);
        if (child->type != nullptr && TYPE_CODE(child->type) == TYPE_CODE_RANGE)
          range = child->type;
        break;
      }
  type *t;
  if (unit->language == language_fortran) {
    t = create_string_type(nullptr, range);
    TYPE_ARRAY_UPPER_BOUND_TYPE(t) = TYPE_ARRAY_UPPER_BOUND_TYPE(range);
    TYPE_ARRAY_LOWER_BOUND_TYPE(t) = TYPE_ARRAY_LOWER_BOUND_TYPE(range);
    dwarf2_size_frame_bound_array(t);
  } else {
    t = create_array_type(nullptr, dwarf2_cached_fundamental_type(unit->objfile, 2, unit), range);
    TYPE_CODE(t) = TYPE_CODE_STRING;
  }
  dwarf2_set_die_type(die, t, unit);
}

// A Fortran bound that lives in the frame of the routine using the array:
// an expression reading an integer at a frame-base offset (DW_OP_fbreg N,
// DW_OP_deref), or a reference to an artificial variable at one (location
// DW_OP_fbreg N).  One more DW_OP_deref means the slot holds the integer's
// address.  Sets *KIND (a BOUND_BY_*_ON_STACK) and *OFFSET; false for any
// other form, which leaves the bound unknown.
static bool fortran_frame_bound(dwarf2_die *die, dwarf2_attribute *attr, dwarf2_unit *unit,
                                int *kind, int *offset)
{
  dwarf2_block *expr;
  int implied_derefs;
  if (is_block_form(attr->form)) {
    expr = DW_BLOCK(attr);
    implied_derefs = 1;
  } else if (attr->form == DW_FORM_ref1 || attr->form == DW_FORM_ref2 ||
             attr->form == DW_FORM_ref4 || attr->form == DW_FORM_ref8 ||
             attr->form == DW_FORM_ref_udata || attr->form == DW_FORM_ref_addr) {
    dwarf2_die *var = dwarf2_follow_ref(die, attr, unit);
    dwarf2_attribute *loc = var != nullptr ? dwarf2_find_attr(var, DW_AT_location, unit) : nullptr;
    if (loc == nullptr || !is_block_form(loc->form))
      return false;
    expr = DW_BLOCK(loc);
    implied_derefs = 0;
  } else {
    return false;
  }
  const unsigned char *p = expr->data, *end = expr->data + expr->size;
  if (expr->size < 2 || *p != DW_OP_fbreg)
    return false;
  unsigned n = 0;
  int64_t off = dwarf2_read_sleb128(p + 1, end, &n);
  p += 1 + n;
  int derefs = 0;
  while (p < end && *p == DW_OP_deref) {
    derefs++;
    p++;
  }
  if (p != end || n == 0 || off < INT_MIN || off > INT_MAX)
    return false;
  switch (derefs - implied_derefs) {
  case 0: *kind = BOUND_BY_VALUE_ON_STACK; break;
  case 1: *kind = BOUND_BY_REF_ON_STACK; break;
  default: return false;
  }
  *offset = static_cast<int>(off);
  return true;
}

static void read_subrange_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *base = die_type(die, unit);
  if (die->type != nullptr)
    return;
  if (TYPE_CODE(base) == TYPE_CODE_VOID)
    base = alloc_type(nullptr);
  int64_t low = unit->language == language_fortran ? 1 : 0;
  int lower_kind = BOUND_SIMPLE;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_lower_bound, unit);
  int lower_offset = 0;
  if (attr != nullptr && unit->language == language_fortran &&
      fortran_frame_bound(die, attr, unit, &lower_kind, &lower_offset))
    low = lower_offset;
  else if (attr != nullptr)
    low = dwarf2_attr_constant(attr, 0);
  int64_t high;
  // Fortran arrays whose bounds are known only at run time: the bound's
  // kind and its frame offset, read by the Fortran printers.
  int upper_kind = BOUND_SIMPLE;
  int frame_offset = 0;
  attr = dwarf2_find_attr(die, DW_AT_upper_bound, unit);
  if (attr == nullptr) {
    high = -1;
    if (unit->language == language_fortran) {
      upper_kind = BOUND_CANNOT_BE_DETERMINED; // an assumed size, "*"
      high = low;
    }
  } else if (unit->language == language_fortran &&
             fortran_frame_bound(die, attr, unit, &upper_kind, &frame_offset)) {
    high = frame_offset;
  } else if (attr->form == DW_FORM_block1 ||
             (unit->language == language_fortran && !attr_is_constant_form(attr->form))) {
    high = low - 1; // a bound computed at run time: an empty range
  } else {
    high = dwarf2_attr_constant(attr, 1);
  }
  type *t = create_range_type(nullptr, base, static_cast<int>(low), static_cast<int>(high));
  TYPE_ARRAY_UPPER_BOUND_TYPE(t) = upper_kind;
  TYPE_ARRAY_LOWER_BOUND_TYPE(t) = lower_kind;
  if (upper_kind != BOUND_SIMPLE || lower_kind != BOUND_SIMPLE)
    TYPE_LENGTH(t) = TYPE_LENGTH(check_typedef(base)); // not an empty range
  const char *name = die_name(die, unit);
  if (name != nullptr)
    TYPE_NAME(t) = objfile_strdup(unit->objfile, name);
  attr = dwarf2_find_attr(die, DW_AT_byte_size, unit);
  if (attr != nullptr)
    TYPE_LENGTH(t) = static_cast<int>(DW_UNSND(attr));
  dwarf2_set_die_type(die, t, unit);
}

// A type the compiler names but does not describe (C++'s
// decltype(nullptr), "auto" in a declaration): a void type of that name,
// so that what refers to it still reads.
static void read_unspecified_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  const char *name = die_name(die, unit);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_byte_size, unit);
  int length = attr != nullptr ? static_cast<int>(DW_UNSND(attr)) : 1;
  type *t = init_type(TYPE_CODE_VOID, length, 0, name != nullptr ? name : "void", unit->objfile);
  dwarf2_set_die_type(die, t, unit);
}

// A Pascal or Modula-2 set: a bit for each member of its domain.
static void read_set_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *domain = die_type(die, unit);
  if (die->type != nullptr)
    return;
  type *t = create_set_type(nullptr, domain);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_byte_size, unit);
  if (attr != nullptr)
    TYPE_LENGTH(t) = static_cast<int>(DW_UNSND(attr));
  const char *name = die_name(die, unit);
  if (name != nullptr)
    TYPE_NAME(t) = objfile_strdup(unit->objfile, name);
  dwarf2_set_die_type(die, t, unit);
}

static void read_array_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *element = die_type(die, unit);
  if (die->type != nullptr)
    return;
  std::vector<type *> ranges;
  if (die->child == nullptr) {
    type *index = dwarf2_cached_fundamental_type(unit->objfile, 8, unit);
    ranges.push_back(create_range_type(nullptr, index, 0, -1));
  } else {
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling) {
      if (child->tag != DW_TAG_subrange_type)
        continue;
      read_type_die(child, unit);
      if (child->type != nullptr)
        ranges.push_back(child->type);
    }
  }
  if (ranges.empty()) {
    type *index = dwarf2_cached_fundamental_type(unit->objfile, 8, unit);
    ranges.push_back(create_range_type(nullptr, index, 0, -1));
  }
  // Row-major arrays are built from the last dimension outward.
  bool column_major;
  dwarf2_attribute *order = dwarf2_find_attr(die, DW_AT_ordering, unit);
  if (order != nullptr)
    column_major = DW_UNSND(order) == 1; // DW_ORD_col_major
  else if (unit->language == language_fortran && unit->producer != nullptr &&
           strstr(unit->producer, "GNU F77") != nullptr)
    column_major = false;
  else
    column_major =
        unit->language_defn != nullptr && unit->language_defn->array_ordering == array_column_major;
  type *t = element;
  // Each array type takes the bound kinds of its range (Fortran bounds
  // read at run time).
  auto make = [](type *element, type *range) {
    type *a = create_array_type(nullptr, element, range);
    TYPE_ARRAY_UPPER_BOUND_TYPE(a) = TYPE_ARRAY_UPPER_BOUND_TYPE(range);
    TYPE_ARRAY_LOWER_BOUND_TYPE(a) = TYPE_ARRAY_LOWER_BOUND_TYPE(range);
    dwarf2_size_frame_bound_array(a);
    return a;
  };
  if (column_major) {
    for (type *r : ranges)
      t = make(t, r);
  } else {
    for (size_t i = ranges.size(); i-- > 0;)
      t = make(t, ranges[i]);
  }
  if (attr_flag_set(die, DW_AT_GNU_vector, unit))
    TYPE_FLAGS(t) |= TYPE_FLAG_VECTOR;
  // Ada finds the bounds of an array component through a parallel type
  // named after the array ("T4s" and "T4s___XA"), so its arrays keep their
  // names.
  const char *name = unit->language == language_ada ? die_name(die, unit) : nullptr;
  if (name != nullptr)
    TYPE_NAME(t) = objfile_strdup(unit->objfile, name);
  dwarf2_set_die_type(die, t, unit);
}

// Whether the function type of DIE, a subprogram or subroutine type, may
// be one type with the equal types of other functions of its unit: a
// function's may, not a method declaration's (which becomes the method's
// own type) nor a subroutine type's (a typedef may name it).
static bool function_type_may_be_shared(const dwarf2_die *die)
{
  if (die->tag != DW_TAG_subprogram || die->reading_params)
    return false;
  const dwarf2_die *p = die->parent;
  return p == nullptr || (p->tag != DW_TAG_class_type && p->tag != DW_TAG_structure_type &&
                          p->tag != DW_TAG_union_type);
}

static uint64_t function_type_hash(const type *ret, int flags, const std::vector<field> &params)
{
  uint64_t h = reinterpret_cast<uintptr_t>(ret) * 0x9e3779b97f4a7c15ull ^ unsigned(flags);
  for (const field &f : params)
    h = (h ^ (reinterpret_cast<uintptr_t>(f.type) + f.artificial)) * 0x100000001b3ull;
  return h ^ params.size();
}

static void end_reading_params(void *arg)
{
  static_cast<dwarf2_die *>(arg)->reading_params = 0;
}

// Reads the parameters of function DIE into PARAMS, adding to *FLAGS the
// varargs flag; false when a request for DIE's type meanwhile made it.
static bool read_function_params(dwarf2_die *die, dwarf2_unit *unit, std::vector<field> *params,
                                 int *flags)
{
  // Ended by a cleanup, not by a destructor: an error in a parameter's type
  // runs the cleanups before the stack unwinds, and an expansion's cleanup
  // frees the DIEs of the units it loaded.  This one, made later, runs
  // first, while DIE is still there.
  die->reading_params = 1;
  cleanup *back_to = make_cleanup(end_reading_params, die);
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
       child = child->sibling) {
    if (child->tag == DW_TAG_formal_parameter) {
      field f{};
      f.type = die_type(child, unit);
      f.artificial = attr_flag_set(child, DW_AT_artificial, unit) ? 1 : 0;
      params->push_back(f);
    } else if (child->tag == DW_TAG_unspecified_parameters) {
      *flags |= TYPE_FLAG_VARARGS;
    }
  }
  do_cleanups(back_to);
  // A parameter's type asked for this function's type: it is made already.
  if (die->type != nullptr)
    return false;
  if (params->size() > 0x7fff)
    params->resize(0x7fff);
  return true;
}

static bool same_params(const type *t, const std::vector<field> &params)
{
  if (TYPE_NFIELDS(t) != static_cast<int>(params.size()))
    return false;
  for (size_t i = 0; i < params.size(); i++)
    if (TYPE_FIELD_TYPE(t, i) != params[i].type ||
        TYPE_FIELD_ARTIFICIAL(t, i) != params[i].artificial)
      return false;
  return true;
}

static dwarf2_function_types *unit_function_types(dwarf2_unit *unit)
{
  if (unit->function_types == nullptr) {
    unit->function_types = new dwarf2_function_types;
    unit->function_types->slots.resize(256);
  }
  return unit->function_types;
}

// Files T under hash H in TABLE (open addressing, at most half full).
static void file_function_type(dwarf2_function_types *table, uint64_t h, type *t)
{
  if (2 * (table->count + 1) > table->slots.size()) {
    std::vector<dwarf2_function_types::slot> old(table->slots.size() * 2);
    old.swap(table->slots);
    table->count = 0;
    for (const dwarf2_function_types::slot &s : old)
      if (s.type != nullptr)
        file_function_type(table, s.hash, s.type);
  }
  size_t mask = table->slots.size() - 1;
  size_t i = h & mask;
  while (table->slots[i].type != nullptr)
    i = (i + 1) & mask;
  table->slots[i] = {h, t};
  table->count++;
}

// The first type filed under hash H in TABLE that MATCH accepts, or null.
template <typename F>
static type *find_function_type(dwarf2_function_types *table, uint64_t h, F match)
{
  size_t mask = table->slots.size() - 1;
  for (size_t i = h & mask; table->slots[i].type != nullptr; i = (i + 1) & mask)
    if (table->slots[i].hash == h && match(table->slots[i].type))
      return table->slots[i].type;
  return nullptr;
}

// A list for a function's parameters, kept from one function to the next:
// the lists of the functions whose types are read at once (a parameter's
// type may be a class whose methods are read) are one per depth.
struct params_scratch {
  static std::deque<std::vector<field>> &lists()
  {
    static std::deque<std::vector<field>> pool;
    return pool;
  }
  static size_t &depth()
  {
    static size_t d = 0;
    return d;
  }
  std::vector<field> &list;
  params_scratch() : list(take()) {}
  ~params_scratch() { depth()--; }
  static std::vector<field> &take()
  {
    if (depth() == lists().size())
      lists().emplace_back();
    std::vector<field> &l = lists()[depth()++];
    l.clear();
    return l;
  }
};

// The key under which the unit's function and method types are filed by
// their parameters alone.
static uint64_t params_key(const std::vector<field> &params)
{
  return function_type_hash(nullptr, 0, params) * 0xc4ceb9fe1a85ec53ull + 1;
}

// PARAMS in T's storage: the parameter list of an earlier function or
// method type of the unit in the same storage with the same parameters
// (the lists are never written once made), else a new one.  T is filed
// for later types to find its list.
static field *copy_params(type *t, const std::vector<field> &params, dwarf2_unit *unit)
{
  if (params.empty())
    return nullptr;
  auto *made = unit_function_types(unit);
  uint64_t key = params_key(params);
  type *other = find_function_type(made, key, [&](type *o) {
    return TYPE_OBJFILE(o) == TYPE_OBJFILE(t) && TYPE_OBJFILE(t) != nullptr &&
           same_params(o, params);
  });
  if (other != nullptr)
    return TYPE_FIELDS(other);
  auto *fields = static_cast<field *>(type_zalloc(t, params.size() * sizeof(field)));
  std::copy(params.begin(), params.end(), fields);
  file_function_type(made, key, t);
  return fields;
}

// The type of a function: its return and parameter types are read first,
// and a function type of the unit with the same ones and the same flags is
// taken if there is one.  The C++ functions of a unit (the methods of the
// standard library's classes it instantiates) share a few signatures.
static void read_shared_function_type(dwarf2_die *die, type *ret, dwarf2_unit *unit)
{
  int flags = 0;
  if (attr_flag_set(die, DW_AT_prototyped, unit) || unit_is_cplus_or_java(unit) ||
      unit->language == language_ada)
    flags |= TYPE_FLAG_PROTOTYPED;
  params_scratch scratch;
  std::vector<field> &params = scratch.list;
  if (!read_function_params(die, unit, &params, &flags))
    return;
  auto *made = unit_function_types(unit);
  uint64_t h = function_type_hash(ret, flags, params);
  // A function type without parameters stays the function's own: the end
  // of the function's block gives such a type the block's arguments.
  type *found = params.empty() ? nullptr : find_function_type(made, h, [&](type *t) {
    return TYPE_CODE(t) == TYPE_CODE_FUNC && TYPE_TARGET_TYPE(t) == ret && TYPE_FLAGS(t) == flags &&
           same_params(t, params);
  });
  if (found != nullptr) {
    dwarf2_set_die_type(die, found, unit);
    return;
  }
  type *ftype = make_function_type(ret, nullptr);
  TYPE_FLAGS(ftype) |= flags;
  TYPE_NFIELDS(ftype) = static_cast<short>(params.size());
  TYPE_FIELDS(ftype) = copy_params(ftype, params, unit);
  dwarf2_set_die_type(die, ftype, unit);
  if (!params.empty())
    file_function_type(made, h, ftype);
}

void dwarf2_read_method_type(dwarf2_die *die, type *domain, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *ret = die_type(die, unit);
  if (die->type != nullptr)
    return;
  int flags = 0;
  params_scratch scratch;
  std::vector<field> &params = scratch.list;
  if (!read_function_params(die, unit, &params, &flags))
    return;
  bool varargs = (flags & TYPE_FLAG_VARARGS) != 0;
  auto *made = unit_function_types(unit);
  uint64_t h = function_type_hash(ret, flags, params) ^
               reinterpret_cast<uintptr_t>(domain) * 0xff51afd7ed558ccdull;
  type *found = find_function_type(made, h, [&](type *t) {
    return TYPE_CODE(t) == TYPE_CODE_METHOD && TYPE_DOMAIN_TYPE(t) == domain &&
           TYPE_TARGET_TYPE(t) == ret && (TYPE_VARARGS(t) != 0) == varargs &&
           same_params(t, params);
  });
  if (found != nullptr) {
    dwarf2_set_die_type(die, found, unit);
    return;
  }
  type *m = alloc_type(unit->objfile);
  // The list is filed under the method type, which has its fields only
  // once made.
  smash_to_method_type(m, domain, ret, nullptr, 0, varargs);
  TYPE_NFIELDS(m) = static_cast<short>(params.size());
  TYPE_FIELDS(m) = copy_params(m, params, unit);
  dwarf2_set_die_type(die, m, unit);
  file_function_type(made, h, m);
}

static void read_subroutine_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *ret = die_type(die, unit);
  if (die->type != nullptr)
    return;
  if (function_type_may_be_shared(die)) {
    read_shared_function_type(die, ret, unit);
    return;
  }
  type *ftype = make_function_type(ret, nullptr);
  // Every Ada subprogram has a declared profile (the compiler writes no
  // DW_AT_prototyped): a Float argument is passed as a Float.
  if (attr_flag_set(die, DW_AT_prototyped, unit) || unit_is_cplus_or_java(unit) ||
      unit->language == language_ada)
    TYPE_FLAGS(ftype) |= TYPE_FLAG_PROTOTYPED;
  // Set the type first: a parameter may refer back to this function type.
  dwarf2_set_die_type(die, ftype, unit);
  // The parameters are counted first, then their fields filled in, in the
  // order of the children.
  size_t nparams = 0;
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
       child = child->sibling) {
    if (child->tag == DW_TAG_formal_parameter)
      nparams++;
    else if (child->tag == DW_TAG_unspecified_parameters)
      TYPE_FLAGS(ftype) |= TYPE_FLAG_VARARGS;
  }
  if (nparams != 0) {
    auto *fields = static_cast<field *>(type_zalloc(ftype, nparams * sizeof(field)));
    size_t i = 0;
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling) {
      if (child->tag != DW_TAG_formal_parameter)
        continue;
      fields[i].type = die_type(child, unit);
      fields[i].artificial = attr_flag_set(child, DW_AT_artificial, unit) ? 1 : 0;
      i++;
    }
    TYPE_FIELDS(ftype) = fields;
    TYPE_NFIELDS(ftype) = static_cast<short>(std::min<size_t>(nparams, 0x7fff));
  }
}

int dwarf2_fundamental_type_id(int encoding, int size)
{
  switch (encoding) {
  case DW_ATE_address: return 0;
  case DW_ATE_boolean: return 1;
  case DW_ATE_complex_float: return size == 16 ? 21 : size > 16 ? 22 : 20;
  case DW_ATE_float: return size == 8 ? 18 : 17;
  case DW_ATE_signed: return size == 1 ? 3 : size == 2 ? 6 : 9;
  case DW_ATE_signed_char: return 3;
  case DW_ATE_unsigned: return size == 1 ? 4 : size == 2 ? 7 : 10;
  case DW_ATE_unsigned_char: return 4;
  default: return 9;
  }
}

bool dwarf2_named_base_type_form(int encoding, int size, dwarf2_unit *unit, int *code_out,
                                 int *flags_out, type **target_out)
{
  int code = TYPE_CODE_INT, flags = 0;
  type *target = nullptr;
  bool known = true;
  switch (encoding) {
  case DW_ATE_address:
    code = TYPE_CODE_PTR;
    flags = TYPE_FLAG_UNSIGNED;
    target = dwarf2_cached_fundamental_type(unit->objfile, 0, unit);
    break;
  case DW_ATE_boolean:
    code = TYPE_CODE_BOOL;
    flags = TYPE_FLAG_UNSIGNED;
    break;
  case DW_ATE_complex_float:
    code = TYPE_CODE_COMPLEX;
    // The parts are the floating type of half the size: float, double
    // or the target's long double (12 bytes on i386, so 24 in all).
    for (int id = 17; id <= 19 && target == nullptr; id++) {
      type *part = dwarf2_cached_fundamental_type(unit->objfile, id, unit);
      if (part != nullptr && 2 * TYPE_LENGTH(part) == size)
        target = part;
    }
    break;
  case DW_ATE_float: code = TYPE_CODE_FLT; break;
  case DW_ATE_signed:
  case DW_ATE_signed_char: break;
  case DW_ATE_unsigned:
  case DW_ATE_unsigned_char: flags = TYPE_FLAG_UNSIGNED; break;
  default: known = false; break;
  }
  *code_out = code;
  *flags_out = flags;
  *target_out = target;
  return known;
}

static void read_base_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  int encoding = attr_int(die, DW_AT_encoding, 0, unit);
  int size = attr_int(die, DW_AT_byte_size, 0, unit);
  const char *name = die_name(die, unit);
  type *t;
  if (name != nullptr) {
    int code, flags;
    type *target;
    if (!dwarf2_named_base_type_form(encoding, size, unit, &code, &flags, &target))
      complaint(&symfile_complaints, "unsupported DW_AT_encoding: '%s'",
                dwarf2_encoding_name(encoding));
    t = init_named_type(code, size, flags, name, unit->objfile);
    TYPE_TARGET_TYPE(t) = target;
  } else {
    int id = dwarf2_fundamental_type_id(encoding, size);
    t = dwarf2_cached_fundamental_type(unit->objfile, id, unit);
  }
  dwarf2_set_die_type(die, t, unit);
}

static void read_enum_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  objfile *objf = unit->objfile;
  const char *name = die_name(die, unit);
  char *tag_name = nullptr;
  if (name != nullptr) {
    if (processing_has_namespace_info)
      tag_name = dwarf2_join_names(objf, processing_current_prefix, name, unit);
    else
      tag_name = const_cast<char *>(name);
  }
  // The same enumeration as an earlier unit's is that unit's type.
  uint64_t share_key;
  if (dwarf2_shared_type(die, tag_name, unit, &share_key) != nullptr)
    return;
  type *t = alloc_type(objf);
  TYPE_CODE(t) = TYPE_CODE_ENUM;
  TYPE_TAG_NAME(t) = tag_name;
  TYPE_LENGTH(t) = attr_int(die, DW_AT_byte_size, 0, unit);
  dwarf2_set_die_type(die, t, unit);
  dwarf2_offer_type(t, share_key, unit);
}

// Ends a request for DIE's type (see read_type_die).
static void end_building_type(void *arg)
{
  static_cast<dwarf2_die *>(arg)->building_type--;
}

// Whether a type of TAG is named in its scope by its reader.
static bool type_names_scope(unsigned tag)
{
  switch (tag) {
  case DW_TAG_pointer_type:
  case DW_TAG_reference_type:
  case DW_TAG_const_type:
  case DW_TAG_volatile_type:
  case DW_TAG_array_type:
  case DW_TAG_ptr_to_member_type:
  case DW_TAG_string_type:
  case DW_TAG_set_type:
  case DW_TAG_subrange_type:
  case DW_TAG_base_type:
  case DW_TAG_unspecified_type:
  case DW_TAG_typedef: return false;
  default: return true;
  }
}

void read_type_die(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  // A type may be asked for again while it is built (a pointer to a class
  // whose methods take that pointer): the builders that attach their type
  // early end such a loop.  A third request of the same DIE is a loop
  // nothing ends.
  if (die->building_type >= 2) {
    complaint(&symfile_complaints, "type of DIE at 0x%lx refers to itself",
              static_cast<unsigned long>(die->offset));
    return;
  }
  if (type_depth >= DWARF2_MAX_TYPE_DEPTH)
    error("Dwarf Error: types nested too deeply at DIE 0x%lx [in module %s]",
          static_cast<unsigned long>(die->offset), module_name());
  const char *saved_prefix = processing_current_prefix;
  // Only the types named in their scope (classes, enumerations, functions'
  // types, whose readers look at the scope) need its prefix: the others
  // (pointers, qualifiers, arrays, typedefs, base types) name no scope,
  // and the types they are made of have their own.
  char *prefix = type_names_scope(die->tag) ? dwarf2_scope_prefix(die, unit) : nullptr;
  if (prefix != nullptr)
    processing_current_prefix = prefix;
  die->building_type++;
  // The request ends in a cleanup rather than in the handler below: an
  // error runs the cleanups before it unwinds, and an expansion's cleanup
  // frees the DIEs of the units it loaded.  This cleanup, made later, runs
  // first, while DIE is still there; the handler touches only what this
  // function owns.
  cleanup *back_to = make_cleanup(end_building_type, die);
  type_depth++;
  try {
    switch (die->tag) {
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type: dwarf2_read_class_type(die, unit); break;
    case DW_TAG_enumeration_type: read_enum_type(die, unit); break;
    case DW_TAG_subprogram:
    case DW_TAG_subroutine_type: read_subroutine_type(die, unit); break;
    case DW_TAG_array_type: read_array_type(die, unit); break;
    case DW_TAG_pointer_type: read_tag_pointer_type(die, unit); break;
    case DW_TAG_ptr_to_member_type: read_tag_ptr_to_member_type(die, unit); break;
    case DW_TAG_reference_type: read_tag_reference_type(die, unit); break;
    case DW_TAG_const_type: read_tag_cv_type(die, unit, true); break;
    case DW_TAG_volatile_type: read_tag_cv_type(die, unit, false); break;
    case DW_TAG_string_type: read_tag_string_type(die, unit); break;
    case DW_TAG_typedef: read_typedef(die, unit); break;
    case DW_TAG_subrange_type: read_subrange_type(die, unit); break;
    case DW_TAG_set_type: read_set_type(die, unit); break;
    case DW_TAG_base_type: read_base_type(die, unit); break;
    case DW_TAG_unspecified_type: read_unspecified_type(die, unit); break;
    default:
      complaint(&symfile_complaints, "unexepected tag in read_type_die: '%s'",
                dwarf2_tag_name(die->tag));
      break;
    }
  } catch (...) {
    type_depth--;
    processing_current_prefix = saved_prefix;
    xfree(prefix);
    throw;
  }
  do_cleanups(back_to);
  type_depth--;
  processing_current_prefix = saved_prefix;
  if (prefix != nullptr) // most types have no scope prefix
    xfree(prefix);
}
