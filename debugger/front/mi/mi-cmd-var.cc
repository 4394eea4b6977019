// The MI variable-object commands: the machine interface's surface over
// the variable objects, with its argument checks, error texts and the
// shape of each answer (tuples under MI version 1 where later versions
// give lists).

#include <cctype>
#include <cstring>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-out.h"
#include "debugger/front/varobj/varobj.h"
#include "utility/xstrdup.h"

// The object called NAME; an error "WHO: Variable object not found" (with
// a final period when PERIOD) when there is none.
static varobj *find_varobj(const char *name, const char *who, bool period = false)
{
  varobj *var = varobj_lookup(name);
  if (var == nullptr)
    error("%s: Variable object not found%s", who, period ? "." : "");
  return var;
}

// Opens a tuple under MI version 1, a list from version 2 on.
static cleanup *open_tuple_or_list(const char *name)
{
  if (mi_version(uiout) <= 1)
    return make_cleanup_ui_out_tuple_begin_end(uiout, name);
  return make_cleanup_ui_out_list_begin_end(uiout, name);
}

// Cleanup callback for heap blocks. Besides strings it is given arrays of varobj pointers, where
// it frees the array alone and leaves the objects in place.
static void free_heap_string(void *text)
{
  xfree(text);
}

// Whether WORD, a front end's frame address, is a number that fits an
// address: hex digits after "0x" or "0X", else decimal digits (the empty
// word and a bare "0x" read as 0).
static bool frame_address_word_p(const char *word)
{
  // The prefix decides the base for the whole word: "10" is read as ten and "0x10" as sixteen,
  // while "1F" without the prefix is refused at the F.
  bool hex = word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const char *p = hex ? word + 2 : word;
  unsigned long long value = 0;
  for (; *p != '\0'; p++) {
    // The casts keep a char with a negative value out of the ctype calls, for which it would be
    // undefined.
    if (hex ? !isxdigit((unsigned char)*p) : !isdigit((unsigned char)*p))
      return false;
    // Letters map to 10 and up in either case: for "0x1F" the digits are 1 and 15, and the value
    // becomes 1 * 16 + 15 = 31.
    int digit = isdigit((unsigned char)*p) ? *p - '0' : tolower((unsigned char)*p) - 'a' + 10;
    value = value * (hex ? 16 : 10) + (unsigned long long)digit;
    if (value > (CORE_ADDR)-1)
      return false;
  }
  return true;
}

// Creates a variable object from a name, a frame word and an expression, then reports its name,
// child count and type. The name is held as a heap copy under a cleanup, so an error on the way
// out can still release it.
mi_cmd_result mi_cmd_var_create(char *, char **argv, int argc)
{
  if (argc != 3)
    error("mi_cmd_var_create: Usage: NAME FRAME EXPRESSION.");
  char *name = xstrdup(argv[0]);
  cleanup *old_chain = make_cleanup(free_heap_string, name);
  char *frame = argv[1];
  char *expr = argv[2];

  // A name of "-" asks for a generated one. The cleanup holds the old pointer itself, not the
  // variable, so it has to be replaced along with the string; otherwise the first copy would be
  // freed twice and the new name leaked.
  if (strcmp(name, "-") == 0) {
    xfree(name);
    name = varobj_gen_name();
    // The cleanup frees whatever NAME holds now.
    discard_cleanups(old_chain);
    old_chain = make_cleanup(free_heap_string, name);
  } else if (!isalpha((unsigned char)*name))
    error("mi_cmd_var_create: name of object must begin with a letter");

  // Stays 0 for "*" and "@", where the frame is chosen by var_type and not by address.
  CORE_ADDR frameaddr = 0;
  varobj_type var_type;
  if (strcmp(frame, "*") == 0)
    var_type = USE_CURRENT_FRAME;
  else if (strcmp(frame, "@") == 0)
    var_type = USE_SELECTED_FRAME;
  else {
    var_type = USE_SPECIFIED_FRAME;
    // The word is checked before conversion, so that a malformed address is reported with the text
    // the front end sent.
    if (!frame_address_word_p(frame))
      error("mi_cmd_var_create: invalid frame address \"%s\"", frame);
    frameaddr = string_to_core_addr(frame);
  }
  if (varobjdebug)
    fprintf_unfiltered(kiv_stdlog, "Name=\"%s\", Frame=\"%s\" (0x%s), Expression=\"%s\"\n", name,
                       frame, paddr(frameaddr), expr);

  varobj *var = varobj_create(name, expr, frameaddr, var_type);
  if (var == nullptr)
    error("mi_cmd_var_create: unable to create variable object");

  // Reports the name because the front end cannot know it in advance when it asked for a generated
  // one.
  ui_out_field_string(uiout, "name", name);
  ui_out_field_int(uiout, "numchild", varobj_get_num_children(var));
  char *type = varobj_get_type(var);
  // An object without a type still gets the field, as an empty string.
  ui_out_field_string(uiout, "type", type != nullptr ? type : "");
  xfree(type);
  do_cleanups(old_chain);
  return MI_RESULT_DONE;
}

// Deletes an object, or with -c only its children, and reports how many objects the deletion
// counted.
mi_cmd_result mi_cmd_var_delete(char *, char **argv, int argc)
{
  if (argc < 1 || argc > 2)
    error("mi_cmd_var_delete: Usage: [-c] EXPRESSION.");
  const char *name = argv[0];
  int children_only = 0;
  if (argc == 1) {
    // A lone "-c" is tested before the general check for a leading dash, which would otherwise
    // claim it with a less precise message.
    if (strcmp(name, "-c") == 0)
      error("mi_cmd_var_delete: Missing required argument after '-c': variable object name");
    if (*name == '-')
      error("mi_cmd_var_delete: Illegal variable object name");
  } else {
    if (strcmp(name, "-c") != 0)
      error("mi_cmd_var_delete: Invalid option.");
    children_only = 1;
    name = argv[1];
  }
  varobj *var = find_varobj(name, "mi_cmd_var_delete", true);
  int numdel = varobj_delete(var, nullptr, children_only);
  ui_out_field_int(uiout, "ndeleted", numdel);
  return MI_RESULT_DONE;
}

// Sets the display format from a name or a leading part of one, and reports the format in effect.
mi_cmd_result mi_cmd_var_set_format(char *, char **argv, int argc)
{
  if (argc != 2)
    error("mi_cmd_var_set_format: Usage: NAME FORMAT.");
  varobj *var = find_varobj(argv[0], "mi_cmd_var_set_format");
  size_t len = strlen(argv[1]);
  int format = -1;
  // Compares only as many characters as were typed, and the first match in enumeration order wins,
  // so a short prefix shared by two formats would select the earlier one.
  for (int f = FORMAT_NATURAL; f <= FORMAT_OCTAL && format < 0; f++)
    if (strncmp(argv[1], varobj_format_string[f], len) == 0)
      format = f;
  if (format < 0)
    error("mi_cmd_var_set_format: Unknown display format: must be: \"natural\", \"binary\", "
          "\"decimal\", \"hexadecimal\", or \"octal\"");
  // The answer uses the format the call returns, which need not be the one requested.
  format = varobj_set_display_format(var, format);
  ui_out_field_string(uiout, "format", varobj_format_string[format]);
  return MI_RESULT_DONE;
}

// Reads the format without changing it; the stored number indexes the same name table that
// mi_cmd_var_set_format matches against.
mi_cmd_result mi_cmd_var_show_format(char *, char **argv, int argc)
{
  if (argc != 1)
    error("mi_cmd_var_show_format: Usage: NAME.");
  varobj *var = find_varobj(argv[0], "mi_cmd_var_show_format");
  ui_out_field_string(uiout, "format", varobj_format_string[varobj_get_display_format(var)]);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_info_num_children(char *, char **argv, int argc)
{
  if (argc != 1)
    error("mi_cmd_var_info_num_children: Usage: NAME.");
  varobj *var = find_varobj(argv[0], "mi_cmd_var_info_num_children");
  ui_out_field_int(uiout, "numchild", varobj_get_num_children(var));
  return MI_RESULT_DONE;
}

// Lists an object's direct children, each as a tuple with name, expression, child count, optional
// value and type. The name is the last argument because the print mode, when given, comes first.
mi_cmd_result mi_cmd_var_list_children(char *, char **argv, int argc)
{
  if (argc != 1 && argc != 2)
    error("mi_cmd_var_list_children: Usage: [PRINT_VALUES] NAME");
  varobj *var = varobj_get_handle(argc == 1 ? argv[0] : argv[1]);

  bool values = false;
  if (argc == 2) {
    if (strcmp(argv[0], "0") == 0 || strcmp(argv[0], "--no-values") == 0)
      values = false;
    else if (strcmp(argv[0], "1") == 0 || strcmp(argv[0], "--all-values") == 0)
      values = true;
    else
      error("Unknown value for PRINT_VALUES: must be: 0 or \"--no-values\", 1 or "
            "\"--all-values\"");
  }

  varobj **childlist;
  int numchild = varobj_list_children(var, &childlist);
  // Releases only the array of pointers; the children themselves remain usable by name in later
  // commands.
  cleanup *old_chain = make_cleanup(free_heap_string, childlist);
  ui_out_field_int(uiout, "numchild", numchild);
  // With no children the answer is the count alone, and no empty "children" entry is opened.
  if (numchild > 0) {
    cleanup *children = open_tuple_or_list("children");
    // The array ends with a null pointer, so the walk does not use numchild.
    for (varobj **cc = childlist; *cc != nullptr; cc++) {
      cleanup *child = make_cleanup_ui_out_tuple_begin_end(uiout, "child");
      ui_out_field_string(uiout, "name", varobj_get_objname(*cc));
      char *exp = varobj_get_expression(*cc);
      ui_out_field_string(uiout, "exp", exp);
      xfree(exp);
      ui_out_field_int(uiout, "numchild", varobj_get_num_children(*cc));
      if (values) {
        char *value = varobj_get_value(*cc);
        ui_out_field_string(uiout, "value", value);
        xfree(value);
      }
      char *type = varobj_get_type(*cc);
      // A child without a type simply lacks the field, unlike in mi_cmd_var_create, which writes
      // an empty string.
      if (type != nullptr)
        ui_out_field_string(uiout, "type", type);
      xfree(type);
      do_cleanups(child);
    }
    do_cleanups(children);
  }
  do_cleanups(old_chain);
  return MI_RESULT_DONE;
}

// Reports the object's type as text; the string belongs to this function once returned and is
// freed after it is written.
mi_cmd_result mi_cmd_var_info_type(char *, char **argv, int argc)
{
  if (argc != 1)
    error("mi_cmd_var_info_type: Usage: NAME.");
  varobj *var = find_varobj(argv[0], "mi_cmd_var_info_type");
  char *type = varobj_get_type(var);
  ui_out_field_string(uiout, "type", type);
  xfree(type);
  return MI_RESULT_DONE;
}

// Gives the language name along with the expression, since the same text can mean different things
// in different languages.
mi_cmd_result mi_cmd_var_info_expression(char *, char **argv, int argc)
{
  if (argc != 1)
    error("mi_cmd_var_info_expression: Usage: NAME.");
  varobj *var = find_varobj(argv[0], "mi_cmd_var_info_expression");
  ui_out_field_string(uiout, "lang", varobj_language_string[varobj_get_language(var)]);
  char *exp = varobj_get_expression(var);
  ui_out_field_string(uiout, "exp", exp);
  xfree(exp);
  return MI_RESULT_DONE;
}

// Tests a single bit of the attribute mask and turns it into a word; mi_cmd_var_assign tests the
// same bit before it writes.
mi_cmd_result mi_cmd_var_show_attributes(char *, char **argv, int argc)
{
  if (argc != 1)
    error("mi_cmd_var_show_attributes: Usage: NAME.");
  varobj *var = find_varobj(argv[0], "mi_cmd_var_show_attributes");
  bool editable = (varobj_get_attributes(var) & VAROBJ_ATTR_EDITABLE) != 0;
  ui_out_field_string(uiout, "attr", editable ? "editable" : "noneditable");
  return MI_RESULT_DONE;
}

// Reports the object's current value as text, without running varobj_update first; refreshing is
// left to mi_cmd_var_update.
mi_cmd_result mi_cmd_var_evaluate_expression(char *, char **argv, int argc)
{
  if (argc != 1)
    error("mi_cmd_var_evaluate_expression: Usage: NAME.");
  varobj *var = find_varobj(argv[0], "mi_cmd_var_evaluate_expression");
  char *value = varobj_get_value(var);
  ui_out_field_string(uiout, "value", value);
  xfree(value);
  return MI_RESULT_DONE;
}

// Assigns the value of an expression to an object, after checking that the object exists and is
// editable.
mi_cmd_result mi_cmd_var_assign(char *, char **argv, int argc)
{
  if (argc != 2)
    error("mi_cmd_var_assign: Usage: NAME EXPRESSION.");
  varobj *var = find_varobj(argv[0], "mi_cmd_var_assign");
  if (!(varobj_get_attributes(var) & VAROBJ_ATTR_EDITABLE))
    error("mi_cmd_var_assign: Variable object is not editable");
  if (!varobj_set_value(var, argv[1]))
    error("mi_cmd_var_assign: Could not assign expression to varible object");
  // The value is fetched again after the assignment, so the answer shows what the object now holds
  // and not the expression text: assigning 1+2 to an int would show 3 in decimal.
  char *value = varobj_get_value(var);
  ui_out_field_string(uiout, "value", value);
  xfree(value);
  return MI_RESULT_DONE;
}

// Updates one root and reports what changed; with VALUES each changed
// object's new value comes with it.
static void mi_varobj_update_one(varobj *var, bool values)
{
  varobj **changelist = nullptr;
  // The object is passed by address, so the branches below name whatever object the call leaves in
  // var. The result is a code when negative and otherwise tells whether there are changes to list.
  int nv = varobj_update(&var, &changelist);
  cleanup *old_chain = make_cleanup(free_heap_string, changelist);
  bool tuples = mi_version(uiout) > 1;
  // Under MI version 1 this returns null and the fields go straight into the enclosing changelist
  // tuple, which is why each branch tests the entry before closing it.
  auto open_entry = [tuples]() -> cleanup * {
    return tuples ? make_cleanup_ui_out_tuple_begin_end(uiout, nullptr) : nullptr;
  };
  // A result of -1 is reported as out of scope, with the name and no value or type.
  if (nv == -1) {
    cleanup *entry = open_entry();
    ui_out_field_string(uiout, "name", varobj_get_objname(var));
    ui_out_field_string(uiout, "in_scope", "false");
    if (entry != nullptr)
      do_cleanups(entry);
  } else if (nv == -2) {
    // A result of -2 is reported as a changed type. The new type and child count are sent, so that
    // the front end can replace what it knew about the object.
    cleanup *entry = open_entry();
    ui_out_field_string(uiout, "name", varobj_get_objname(var));
    ui_out_field_string(uiout, "in_scope", "true");
    char *type = varobj_get_type(var);
    ui_out_field_string(uiout, "new_type", type);
    xfree(type);
    ui_out_field_int(uiout, "new_num_children", varobj_get_num_children(var));
    if (entry != nullptr)
      do_cleanups(entry);
  } else if (nv > 0) {
    // Other changes arrive as a null-terminated array. A result of 0 matches no branch, so an
    // unchanged object adds nothing to the list.
    for (varobj **cc = changelist; *cc != nullptr; cc++) {
      cleanup *entry = open_entry();
      ui_out_field_string(uiout, "name", varobj_get_objname(*cc));
      if (values) {
        char *value = varobj_get_value(*cc);
        ui_out_field_string(uiout, "value", value);
        xfree(value);
      }
      ui_out_field_string(uiout, "in_scope", "true");
      ui_out_field_string(uiout, "type_changed", "false");
      if (entry != nullptr)
        do_cleanups(entry);
    }
  }
  do_cleanups(old_chain);
}

mi_cmd_result mi_cmd_var_update(char *, char **argv, int argc)
{
  // -var-update [PRINT_VALUES] NAME: the values of the changed objects
  // come with the change list when asked for.
  if (argc != 1 && argc != 2)
    error("mi_cmd_var_update: Usage: NAME.");
  // Modes 1 and 2 act alike here: both print the value of each changed object, whatever its type.
  bool values = false;
  if (argc == 2) {
    if (strcmp(argv[0], "0") == 0 || strcmp(argv[0], "--no-values") == 0)
      values = false;
    else if (strcmp(argv[0], "1") == 0 || strcmp(argv[0], "--all-values") == 0 ||
             strcmp(argv[0], "2") == 0 || strcmp(argv[0], "--simple-values") == 0)
      values = true;
    else
      error("Unknown value for PRINT_VALUES: must be: 0 or \"--no-values\", 1 or "
            "\"--all-values\", 2 or \"--simple-values\"");
  }
  // The name is the last argument in both forms, with or without the print mode before it.
  const char *name = argv[argc - 1];
  varobj *var = nullptr;
  // From here on a null var stands for "*", meaning all roots. A named object is looked up before
  // the change list opens, so an unknown name fails without leaving a half-written list.
  if (strcmp(name, "*") != 0)
    var = find_varobj(name, "mi_cmd_var_update");

  cleanup *changes = open_tuple_or_list("changelist");
  if (var == nullptr) {
    varobj **rootlist;
    varobj_list(&rootlist);
    // Frees the array of roots after the loop, not the roots.
    cleanup *old_chain = make_cleanup(free_heap_string, rootlist);
    // Each root adds its entries to the same open change list, so one answer covers them all.
    for (varobj **cr = rootlist; *cr != nullptr; cr++)
      mi_varobj_update_one(*cr, values);
    do_cleanups(old_chain);
  } else
    mi_varobj_update_one(var, values);
  do_cleanups(changes);
  return MI_RESULT_DONE;
}
