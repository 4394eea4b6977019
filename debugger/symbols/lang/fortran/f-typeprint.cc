// The Fortran type printer: a base part ("integer", "real*8",
// "character*10", "PTR TO -> ( "), the variable name, and a suffix with
// the array dimensions in Fortran form, lower bounds other than 1 shown,
// bounds read from the selected frame when they are not constants.

#include "debugger/symbols/lang/fortran/f-lang.h"

#include <cstring>

#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/symbols/types/kivtypes.h"

// How many array levels the suffix printer is inside: the first opens the
// parenthesis, the others separate dimensions.
static int array_print_depth;

static void f77_type_print_suffix(type *t, ui_file *stream, int show, int passed_a_ptr);

static void honour_quit(void)
{
  QUIT;
  if (deprecated_interactive_hook != nullptr)
    deprecated_interactive_hook();
}

void f_print_type(type *t, const char *varstring, ui_file *stream, int show, int level)
{
  f_type_print_base(t, stream, show, level);
  bool named = varstring != nullptr && *varstring != '\0';
  if (t != nullptr) {
    int code = TYPE_CODE(t);
    bool declarator = code == TYPE_CODE_PTR || code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD ||
                      code == TYPE_CODE_ARRAY || code == TYPE_CODE_MEMBER || code == TYPE_CODE_REF;
    if (named || ((show > 0 || TYPE_NAME(t) == nullptr) && declarator))
      fputs_filtered(" ", stream);
  } else if (named) {
    fputs_filtered(" ", stream);
  }
  f_type_print_varspec_prefix(t, stream, show, 0);
  fputs_filtered(varstring != nullptr ? varstring : "", stream);
  array_print_depth = 0;
  f77_type_print_suffix(t, stream, show, 0);
}

void f_type_print_varspec_prefix(type *t, ui_file *stream, int show, int passed_a_ptr)
{
  while (t != nullptr) {
    if (TYPE_NAME(t) != nullptr && show <= 0)
      return;
    honour_quit();
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR:
      t = TYPE_TARGET_TYPE(t);
      show = 0;
      passed_a_ptr = 1;
      continue;
    case TYPE_CODE_ARRAY:
      t = TYPE_TARGET_TYPE(t);
      show = 0;
      passed_a_ptr = 0;
      continue;
    case TYPE_CODE_FUNC:
      f_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 0);
      if (passed_a_ptr)
        fputs_filtered("(", stream);
      return;
    default: return;
    }
  }
}

// The dimension of array type T: "lower:" unless the lower bound is 1,
// then the upper bound ("*" for an assumed size, "???" when unreadable).
static void print_dimension(type *t, ui_file *stream)
{
  int lower_bound = 0;
  if (f77_get_dynamic_lowerbound(t, &lower_bound) == BOUND_FETCH_ERROR)
    fputs_filtered("???:", stream);
  else if (lower_bound != 1)
    fprintf_filtered(stream, "%d:", lower_bound);
  if (TYPE_ARRAY_UPPER_BOUND_TYPE(t) == BOUND_CANNOT_BE_DETERMINED) {
    fputs_filtered("*", stream);
    return;
  }
  int upper_bound = 0;
  if (f77_get_dynamic_upperbound(t, &upper_bound) == BOUND_FETCH_ERROR)
    fputs_filtered("???", stream);
  else
    fprintf_filtered(stream, "%d", upper_bound);
}

static void f77_type_print_suffix(type *t, ui_file *stream, int show, int passed_a_ptr)
{
  if (t == nullptr || (TYPE_NAME(t) != nullptr && show <= 0))
    return;
  honour_quit();
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: {
    array_print_depth++;
    if (array_print_depth == 1)
      fputs_filtered("(", stream);
    type *element = TYPE_TARGET_TYPE(t);
    bool nested = element != nullptr && TYPE_CODE(element) == TYPE_CODE_ARRAY;
    // The innermost array type holds the first dimension.
    if (nested)
      f77_type_print_suffix(element, stream, 0, 0);
    print_dimension(t, stream);
    if (!nested)
      f77_type_print_suffix(element, stream, 0, 0);
    fputs_filtered(array_print_depth == 1 ? ")" : ",", stream);
    array_print_depth--;
    break;
  }
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
    f77_type_print_suffix(TYPE_TARGET_TYPE(t), stream, 0, 1);
    fputs_filtered(")", stream);
    break;
  case TYPE_CODE_FUNC:
    f77_type_print_suffix(TYPE_TARGET_TYPE(t), stream, 0, passed_a_ptr);
    if (passed_a_ptr)
      fputs_filtered(")", stream);
    fputs_filtered("()", stream);
    break;
  default: break;
  }
}

void f_type_print_base(type *t, ui_file *stream, int show, int level)
{
  honour_quit();
  wrap_here("    ");
  if (t == nullptr) {
    fputs_filtered("<type unknown>", stream);
    return;
  }
  // A named type is printed by name unless asked to expand it; a real
  // by its kind, whatever the compiler called it.
  if (TYPE_NAME(t) != nullptr && show <= 0) {
    if (TYPE_CODE(t) == TYPE_CODE_FLT)
      fprintf_filtered(stream, "real*%d", TYPE_LENGTH(t));
    else
      fputs_filtered(TYPE_NAME(t), stream);
    return;
  }
  if (TYPE_CODE(t) != TYPE_CODE_TYPEDEF)
    t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_TYPEDEF: f_type_print_base(TYPE_TARGET_TYPE(t), stream, 0, level); break;
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_FUNC: f_type_print_base(TYPE_TARGET_TYPE(t), stream, show, level); break;
  case TYPE_CODE_PTR:
    fputs_filtered("PTR TO -> ( ", stream);
    f_type_print_base(TYPE_TARGET_TYPE(t), stream, 0, level);
    break;
  case TYPE_CODE_REF:
    fputs_filtered("REF TO -> ( ", stream);
    f_type_print_base(TYPE_TARGET_TYPE(t), stream, 0, level);
    break;
  case TYPE_CODE_VOID: fputs_filtered("VOID", stream); break;
  case TYPE_CODE_UNDEF: fputs_filtered("struct <unknown>", stream); break;
  case TYPE_CODE_ERROR: fputs_filtered("<unknown type>", stream); break;
  case TYPE_CODE_RANGE: fputs_filtered("<range type>", stream); break;
  case TYPE_CODE_CHAR: fputs_filtered("character", stream); break;
  case TYPE_CODE_INT:
    if (TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), "char") == 0)
      fputs_filtered("character", stream);
    else
      goto default_case;
    break;
  case TYPE_CODE_FLT: fprintf_filtered(stream, "real*%d", TYPE_LENGTH(t)); break;
  case TYPE_CODE_COMPLEX: fprintf_filtered(stream, "complex*%d", TYPE_LENGTH(t)); break;
  case TYPE_CODE_STRING: {
    // An assumed-length dummy argument has no length to show.
    if (TYPE_ARRAY_UPPER_BOUND_TYPE(t) == BOUND_CANNOT_BE_DETERMINED) {
      fputs_filtered("character*(*)", stream);
      break;
    }
    int upper_bound = 0;
    if (f77_get_dynamic_upperbound(t, &upper_bound) == BOUND_FETCH_ERROR)
      fputs_filtered("character*???", stream);
    else
      fprintf_filtered(stream, "character*%d", upper_bound);
    break;
  }
  default:
  default_case:
    if (TYPE_NAME(t) == nullptr)
      error("Invalid type code (%d) in symbol table.", TYPE_CODE(t));
    fputs_filtered(TYPE_NAME(t), stream);
    break;
  }
}
