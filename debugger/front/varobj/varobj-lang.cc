// The language operations of variable objects.  C: arrays have their
// elements as children, structures and unions their members, pointers
// the members of what they point to or the one pointed-to object.  C++:
// a class has its base classes as children, then one group child per
// access kind ("public", "private", "protected") holding those members.
// Java: the C++ operations with "-" for "." in child names.

#include "debugger/front/varobj/varobj-lang.h"

#include <cstring>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/front/varobj/wrapper.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/frame/frame.h"
#include "utility/xstrdup.h"

namespace {

// The object's type with typedefs resolved (null when it has none).
type *get_type(varobj *var)
{
  return var->type != nullptr ? check_typedef(var->type) : nullptr;
}

// The element type of an array or the type a pointer or reference leads to, with typedefs
// resolved; null when T is null or has no target.
type *get_target_type(type *t)
{
  if (t == nullptr || TYPE_TARGET_TYPE(t) == nullptr)
    return nullptr;
  return check_typedef(TYPE_TARGET_TYPE(t));
}

// The type, further dereferenced once when it is a pointer or reference.
type *get_type_deref(varobj *var)
{
  type *t = get_type(var);
  // Only one level is followed: for a pointer to a pointer to a structure the result is still a
  // pointer, so struct_or_union rejects it.
  if (t != nullptr && (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF))
    t = get_target_type(t);
  return t;
}

// Accepts null, so the result of get_target_type or get_type_deref can be passed without a check.
bool struct_or_union(type *t)
{
  return t != nullptr && (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION);
}

// A copy of a field's name (members without one get the empty name).
char *field_name(type *t, int index)
{
  // The result is a fresh copy even for an index out of range, so callers can free it in every
  // case.
  if (index < 0 || index >= TYPE_NFIELDS(t))
    return xstrdup("???");
  const char *name = TYPE_FIELD_NAME(t, index);
  return xstrdup(name != nullptr ? name : "");
}

// Indexed by the object's format, so the order must follow the format numbering. The letter is
// handed to val_print, and 0 asks for no particular format.
const char format_code[] = {0, 't', 'd', 'x', 'o'};

// ---------------------------------------------------------------------
// C.

int c_number_of_children(varobj *var)
{
  type *t = get_type(var);
  if (t == nullptr)
    return 0;
  type *target = get_target_type(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY:
    // The count is the array's size over the element's: 40 bytes of 4-byte elements give 10. An
    // unknown upper bound or a zero size gives -1, which keeps "cannot tell" apart from 0 and
    // avoids dividing by zero.
    if (target != nullptr && TYPE_LENGTH(t) > 0 && TYPE_LENGTH(target) > 0 &&
        TYPE_ARRAY_UPPER_BOUND_TYPE(t) != BOUND_CANNOT_BE_DETERMINED)
      return (int)(TYPE_LENGTH(t) / TYPE_LENGTH(target));
    return -1;
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: return TYPE_NFIELDS(t);
  case TYPE_CODE_PTR:
    // A pointer to a structure skips the level of the pointed-to object and offers its members
    // directly. Pointers to functions, to void or to an unknown type have nothing to show below
    // them.
    if (struct_or_union(target))
      return TYPE_NFIELDS(target);
    if (target == nullptr || TYPE_CODE(target) == TYPE_CODE_FUNC ||
        TYPE_CODE(target) == TYPE_CODE_VOID)
      return 0;
    return 1;
  default: return 0;
  }
}

char *c_name_of_variable(varobj *var)
{
  return xstrdup(var->name);
}

// Must choose its cases as c_number_of_children does, since the value and type functions look
// members up by this name. A pointer p to an int has the one child "*p". The caller frees the
// result.
char *c_name_of_child(varobj *parent, int index)
{
  type *t = get_type(parent);
  if (t == nullptr)
    return xstrdup("???");
  type *target = get_target_type(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: return xstrprintf("%d", index);
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: return field_name(t, index);
  case TYPE_CODE_PTR:
    if (struct_or_union(target))
      return field_name(target, index);
    return xstrprintf("*%s", parent->name);
  default: return xstrdup("???");
  }
}

// Evaluates the root expression again. A null result means that the frame is gone or the
// evaluation failed; only the second sets the error flag.
value *c_value_of_root(varobj **var_handle)
{
  varobj *var = *var_handle;
  // The frame the expression was made for, when it needs one.
  if (var->root->valid_block != nullptr) {
    frame_info *fi = nullptr;
    catch_error_quietly([&] { fi = frame_find_by_id(var->root->frame); });
    if (fi == nullptr)
      return nullptr;
    // The expression is evaluated in the selected frame, so its own frame is selected first. The
    // selection is not put back here.
    select_frame(fi);
  }
  value *new_val;
  if (!kiv_evaluate_expression(var->root->exp, &new_val)) {
    var->error = 1;
    return nullptr;
  }
  release_value(new_val);
  var->error = 0;
  // A value whose contents cannot be read is still returned, with the error flag set;
  // c_value_of_variable then gives no text for a scalar.
  if (VALUE_LAZY(new_val) && !kiv_value_fetch_lazy(new_val))
    var->error = 1;
  return new_val;
}

value *member_of(value *object, const char *name, const char *err)
{
  value *result = nullptr;
  // The lookup takes the object by address, so it works on a copy of the pointer. A negative
  // return means failure and becomes null.
  value *temp = object;
  if (kiv_value_struct_elt(uiout, &result, &temp, nullptr, name, nullptr, err) < 0)
    return nullptr;
  return result;
}

value *c_value_of_child(varobj *parent, int index)
{
  value *temp = parent->value;
  if (temp == nullptr)
    return nullptr;
  type *t = get_type(parent);
  if (t == nullptr)
    return nullptr;
  type *target = get_target_type(t);
  value *result = nullptr;
  // The name is made before the switch and freed after it, so the cases leave by break and not by
  // return.
  char *name = c_name_of_child(parent, index);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: {
    value *indval = value_from_longest(builtin_type_int, (LONGEST)index);
    if (!kiv_value_subscript(temp, indval, &result))
      result = nullptr;
    break;
  }
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: result = member_of(temp, name, "vstructure"); break;
  case TYPE_CODE_PTR:
    if (struct_or_union(target))
      result = member_of(temp, name, "vstructure");
    else if (!kiv_value_ind(temp, &result))
      result = nullptr;
    break;
  default: break;
  }
  xfree(name);
  if (result != nullptr)
    release_value(result);
  return result;
}

type *c_type_of_child(varobj *parent, int index)
{
  type *declared = parent->type != nullptr ? check_typedef(parent->type) : nullptr;
  type *result = nullptr;
  char *name = c_name_of_child(parent, index);
  // A parent without a type is treated as TYPE_CODE_UNDEF and reaches the default case, which
  // warns and leaves the result null.
  switch (declared != nullptr ? (int)TYPE_CODE(declared) : (int)TYPE_CODE_UNDEF) {
  case TYPE_CODE_ARRAY: result = get_target_type(declared); break;
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: result = lookup_struct_elt_type(declared, name, 1); break;
  case TYPE_CODE_PTR: {
    type *target = get_target_type(declared);
    if (struct_or_union(target))
      result = lookup_struct_elt_type(target, name, 1);
    else
      result = TYPE_TARGET_TYPE(declared);
    break;
  }
  default: warning("Child of parent whose type does not allow children"); break;
  }
  xfree(name);
  return result;
}

// Aggregates, functions and class members cannot be assigned as a whole; scalars and pointers can.
// An object without a type counts as not editable.
int c_variable_editable(varobj *var)
{
  type *t = get_type(var);
  if (t == nullptr)
    return 0;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_FUNC:
  case TYPE_CODE_MEMBER:
  case TYPE_CODE_METHOD: return 0;
  default: return 1;
  }
}

// Structures and arrays are answered from the type alone, even when no value could be read: an
// array with 10 children shows "[10]". Other types are printed from the value, and null means
// there is none to show. The caller frees the text.
char *c_value_of_variable(varobj *var)
{
  type *t = get_type(var);
  if (t != nullptr) {
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION: return xstrdup("{...}");
    case TYPE_CODE_ARRAY: return xstrprintf("[%d]", var->num_children);
    default: break;
    }
  }
  // An object whose value could not be read shows no value rather than
  // whatever its buffer holds.
  value *val = var->value;
  if (val == nullptr || var->error)
    return nullptr;
  if (VALUE_LAZY(val) && !kiv_value_fetch_lazy(val))
    return nullptr;
  ui_file *stb = mem_fileopen();
  cleanup *old_chain = make_cleanup_ui_file_delete(stb);
  char *text = nullptr;
  // If printing raises an error, the text stays null and control still reaches do_cleanups, which
  // disposes of the stream. The text is copied out before that.
  if (catch_error_quietly([&] {
        val_print(VALUE_TYPE(val), VALUE_CONTENTS_ALL(val), VALUE_EMBEDDED_OFFSET(val),
                  VALUE_ADDRESS(val) + (CORE_ADDR)VALUE_OFFSET(val), stb, format_code[var->format],
                  1, 0, 2);
      }))
    text = ui_file_xstrdup(stb, nullptr);
  do_cleanups(old_chain);
  return text;
}

// ---------------------------------------------------------------------
// C++.

enum { V_PUBLIC, V_PRIVATE, V_PROTECTED };

// A class may have no bit vector for an access kind; then none of its fields has that access.
bool field_bit(B_TYPE bits, int i)
{
  return bits != nullptr && B_TST(bits, i);
}

// The access kind of field I of class T.
int field_access(type *t, int i)
{
  if (field_bit(TYPE_CPLUS_SPECIFIC(t)->protected_field_bits, i))
    return V_PROTECTED;
  if (field_bit(TYPE_CPLUS_SPECIFIC(t)->private_field_bits, i))
    return V_PRIVATE;
  // A field found in neither vector is public, so public needs no vector of its own.
  return V_PUBLIC;
}

// Whether field I of T is T's own virtual-table pointer.
bool vptr_field(type *t, int i)
{
  return TYPE_VPTR_BASETYPE(t) == t && TYPE_VPTR_FIELDNO(t) == i;
}

// Counts the members by access kind, starting after the base classes, which take the first field
// slots. One base, a virtual-table pointer, two public members and one private member give 2, 1
// and 0.
void cplus_class_num_children(type *t, int children[3])
{
  children[V_PUBLIC] = children[V_PRIVATE] = children[V_PROTECTED] = 0;
  for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++)
    if (!vptr_field(t, i))
      children[field_access(t, i)]++;
}

// Groups are told apart by name alone, and any name but "public" and "private" counts as
// protected. The names must stay those that cplus_name_of_child gives.
int access_of_group(const varobj *group)
{
  if (strcmp(group->name, "public") == 0)
    return V_PUBLIC;
  if (strcmp(group->name, "private") == 0)
    return V_PRIVATE;
  return V_PROTECTED;
}

// The class whose members VAR's children are: its own type, or for an
// access group its parent's.
type *class_type_of(varobj *var)
{
  return cplus_fake_child(var) && var->parent != nullptr ? get_type_deref(var->parent)
                                                         : get_type_deref(var);
}

int cplus_number_of_children(varobj *var)
{
  int kids[3];
  // A group has no members in a type of its own, so they are counted in the parent's class, taking
  // only the group's access kind.
  if (cplus_fake_child(var)) {
    type *t = class_type_of(var);
    if (!struct_or_union(t))
      return 0;
    cplus_class_num_children(t, kids);
    return kids[access_of_group(var)];
  }
  type *t = get_type_deref(var);
  if (!struct_or_union(t))
    return c_number_of_children(var);
  cplus_class_num_children(t, kids);
  // Each base class is a child, and each access kind that has members adds one group. One base
  // with public and private members makes 3 children, however many members there are.
  int children = TYPE_N_BASECLASSES(t);
  for (int kind : {V_PUBLIC, V_PRIVATE, V_PROTECTED})
    if (kids[kind] != 0)
      children++;
  return children;
}

// Children are numbered with base classes first, then the groups in the order public, private,
// protected, with empty groups left out. cplus_number_of_children counts by the same rule, so the
// two must change together.
char *cplus_name_of_child(varobj *parent, int index)
{
  type *t = class_type_of(parent);
  if (!struct_or_union(t))
    return c_name_of_child(parent, index);

  if (cplus_fake_child(parent)) {
    // The INDEX-th member of the group's access, in declaration order.
    int access = access_of_group(parent);
    int seen = 0;
    for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++) {
      if (vptr_field(t, i) || field_access(t, i) != access)
        continue;
      // The counter goes up only for fields of the right access. With a public, b and c private,
      // index 1 in the private group passes b at count 0 and returns c at count 1.
      if (seen++ == index)
        return field_name(t, i);
    }
    return xstrdup("???");
  }

  if (index < TYPE_N_BASECLASSES(t))
    return field_name(t, index);

  int kids[3];
  cplus_class_num_children(t, kids);
  // K is the place among the groups that exist. With one base and only public and protected
  // members, index 1 gives k 0, "public", and index 2 gives k 1, "protected".
  int k = index - TYPE_N_BASECLASSES(t);
  switch (k) {
  case 0:
    if (kids[V_PUBLIC] != 0)
      return xstrdup("public");
    return xstrdup(kids[V_PRIVATE] != 0 ? "private" : "protected");
  case 1:
    if (kids[V_PUBLIC] != 0)
      return xstrdup(kids[V_PRIVATE] != 0 ? "private" : "protected");
    if (kids[V_PRIVATE] != 0)
      return xstrdup("protected");
    return c_name_of_child(parent, k);
  case 2: return xstrdup("protected");
  default: return c_name_of_child(parent, k);
  }
}

value *cplus_value_of_child(varobj *parent, int index)
{
  type *t = class_type_of(parent);
  if (!struct_or_union(t))
    return c_value_of_child(parent, index);

  if (cplus_fake_child(parent)) {
    // A group holds no value, so the member is read from the object one level up, by name.
    value *object = parent->parent != nullptr ? parent->parent->value : nullptr;
    if (object == nullptr)
      return nullptr;
    char *name = cplus_name_of_child(parent, index);
    value *result = member_of(object, name, "cplus_structure");
    xfree(name);
    if (result != nullptr)
      release_value(result);
    return result;
  }
  // The access groups themselves have no value.
  if (index >= TYPE_N_BASECLASSES(t))
    return nullptr;
  if (parent->value == nullptr)
    return nullptr;
  value *object = parent->value;
  type *own = check_typedef(VALUE_TYPE(object));
  // A parent that is a pointer or reference is followed once, so that the cast below works on the
  // object itself and not on the pointer.
  if (TYPE_CODE(own) == TYPE_CODE_PTR || TYPE_CODE(own) == TYPE_CODE_REF) {
    if (!kiv_value_ind(object, &object))
      return nullptr;
  }
  value *result = nullptr;
  // The base part is reached by casting the object to the base's type. If that fails, the C
  // function tries to find it as a member by its name.
  if (!catch_error_quietly([&] { result = value_cast(TYPE_FIELD_TYPE(t, index), object); }) ||
      result == nullptr)
    return c_value_of_child(parent, index);
  release_value(result);
  return result;
}

type *cplus_type_of_child(varobj *parent, int index)
{
  type *t = class_type_of(parent);
  type *result = nullptr;
  if (struct_or_union(t)) {
    if (cplus_fake_child(parent)) {
      char *name = cplus_name_of_child(parent, index);
      result = lookup_struct_elt_type(t, name, 1);
      xfree(name);
    } else if (index < TYPE_N_BASECLASSES(t))
      result = TYPE_FIELD_TYPE(t, index);
    else
      return nullptr;
  }
  return result != nullptr ? result : c_type_of_child(parent, index);
}

int cplus_variable_editable(varobj *var)
{
  return cplus_fake_child(var) ? 0 : c_variable_editable(var);
}

char *cplus_value_of_variable(varobj *var)
{
  // A group shows an empty text rather than null, which stands for a value that could not be read.
  return cplus_fake_child(var) ? xstrdup("") : c_value_of_variable(var);
}

// ---------------------------------------------------------------------
// Java.

char *replace_chars(char *text, char from, char to)
{
  // Changes the text in place and returns the same pointer, so it can wrap a call that allocates a
  // string without losing the copy to be freed.
  for (char *p = text; *p != '\0'; p++)
    if (*p == from)
      *p = to;
  return text;
}

char *java_name_of_variable(varobj *var)
{
  return replace_chars(xstrdup(var->name), '-', '.');
}

char *java_name_of_child(varobj *parent, int index)
{
  // A child named "java.lang.Object" becomes "java-lang-Object"; java_name_of_variable turns the
  // dashes back into dots for display.
  return replace_chars(cplus_name_of_child(parent, index), '.', '-');
}

} // namespace

// Indexed by the language number, so the rows must follow its order. The first two rows both use
// the C operations; the last two are C++ and Java, which differ only in the two name functions.
// Entries are matched by position, so each must stay in the order of the structure's members.
const language_specific languages[vlang_end] = {
    {c_number_of_children, c_name_of_variable, c_name_of_child, c_value_of_root, c_value_of_child,
     c_type_of_child, c_variable_editable, c_value_of_variable},
    {c_number_of_children, c_name_of_variable, c_name_of_child, c_value_of_root, c_value_of_child,
     c_type_of_child, c_variable_editable, c_value_of_variable},
    {cplus_number_of_children, c_name_of_variable, cplus_name_of_child, c_value_of_root,
     cplus_value_of_child, cplus_type_of_child, cplus_variable_editable, cplus_value_of_variable},
    {cplus_number_of_children, java_name_of_variable, java_name_of_child, c_value_of_root,
     cplus_value_of_child, cplus_type_of_child, cplus_variable_editable, cplus_value_of_variable},
};
