// The MI stack commands: listing frames, the stack's depth, a frame's
// arguments and locals, and selecting a frame.

#include <cstdlib>
#include <cstring>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/targets/target.h"

// Answers stack queries by walking from the innermost frame outward with get_prev_frame and
// writing fields to uiout. The two commands that take a frame range use walk_to_level to reach the
// first frame, loop to the upper level or the end of the stack, and complain about a short stack
// only after closing their list. Locals and arguments share list_frame_variables, steered by a
// list_kind and a print_values, whose numbers are also the ones accepted as command arguments.
// Output lists and tuples are opened as cleanups, and running the cleanup closes them.
enum print_values { PRINT_NO_VALUES = 0, PRINT_ALL_VALUES = 1, PRINT_SIMPLE_VALUES = 2 };

// The interrupt check and the front end's hook, once per frame walked.
static void frame_walk_step(void)
{
  // Lets a user's interrupt break off a long walk, such as one through deep recursion.
  QUIT;
  if (deprecated_interactive_hook != nullptr)
    deprecated_interactive_hook();
}

// The frame at LOW (-1: 0) counting from the innermost, or an error
// naming WHO when the stack is shallower.
static frame_info *walk_to_level(int low, const char *who)
{
  frame_info *fi = get_current_frame();
  // A negative level takes no step and stays at the innermost frame; level 2 takes two steps
  // outward.
  for (int i = 0; fi != nullptr && i < low; i++)
    fi = get_prev_frame(fi);
  if (fi == nullptr)
    error("%s: Not enough frames in stack.", who);
  return fi;
}

// Without arguments both bounds are -1 and the whole stack is listed; with two, levels low to high
// are listed, both included.
mi_cmd_result mi_cmd_stack_list_frames(char *, char **argv, int argc)
{
  if (!target_has_stack())
    error("mi_cmd_stack_list_frames: No stack.");
  if (argc != 0 && argc != 2)
    error("mi_cmd_stack_list_frames: Usage: [FRAME_LOW FRAME_HIGH]");
  int low = -1, high = -1;
  if (argc == 2) {
    low = (int)strtol(argv[0], nullptr, 10);
    high = (int)strtol(argv[1], nullptr, 10);
  }
  frame_info *fi = walk_to_level(low, "mi_cmd_stack_list_frames");
  // The counter must match the frame walk_to_level returned, so -1 becomes level 0.
  int i = low < 0 ? 0 : low;
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "stack");
  for (; fi != nullptr && (i <= high || high == -1); i++, fi = get_prev_frame(fi)) {
    frame_walk_step();
    print_frame_info(fi, 1, PRINT_LOCATION_AND_ADDRESS, 0);
  }
  do_cleanups(list);
  // Runs after the frames that do exist have been written: with three frames and the range 0 5 the
  // loop stops at i = 3, and 3 < 5 raises the error.
  if (high != -1 && i < high)
    error("mi_cmd_stack_list_frames: Not enough frames in stack.");
  return MI_RESULT_DONE;
}

// Counts frames by walking them. MAX_DEPTH stops the walk early, so a deep stack need not be
// unwound in full: with 10 frames and a limit of 4 the answer is 4, without a limit it is 10.
mi_cmd_result mi_cmd_stack_info_depth(char *, char **argv, int argc)
{
  if (!target_has_stack())
    error("mi_cmd_stack_info_depth: No stack.");
  if (argc > 1)
    error("mi_cmd_stack_info_depth: Usage: [MAX_DEPTH]");
  int frame_high = argc == 1 ? (int)strtol(argv[0], nullptr, 10) : -1;
  int i = 0;
  for (frame_info *fi = get_current_frame(); fi != nullptr && (i < frame_high || frame_high == -1);
       fi = get_prev_frame(fi)) {
    frame_walk_step();
    i++;
  }
  ui_out_field_int(uiout, "depth", i);
  return MI_RESULT_DONE;
}

// Chooses both the symbols list_frame_variables reports and the name of its output list.
enum list_kind { LIST_LOCALS, LIST_ARGS };

// Sorts a symbol into locals or arguments by its storage class. Statics count as locals; a class
// not named here belongs to neither list, so its symbols are left out.
static bool wanted_class(list_kind kind, int aclass)
{
  switch (aclass) {
  case LOC_STATIC:
  case LOC_IN_REGISTER:
  case LOC_LOCAL:
  case LOC_BASEREG:
  case LOC_COMPUTED_LOCATION: return kind == LIST_LOCALS;
  case LOC_ARGUMENT:
  case LOC_REF_ARG:
  case LOC_REG_ARGUMENT:
  case LOC_REGPARM_ADDR:
  case LOC_FRAME_ARGUMENT:
  case LOC_BASEREG_ARGUMENT:
  case LOC_COMPUTED_ARGUMENT: return kind == LIST_ARGS;
  default: return false;
  }
}

// Decides whether the simple-values mode prints a value. Typedefs are resolved first, so a typedef
// of a struct is treated as the struct.
static bool simple_type(type *t)
{
  switch (TYPE_CODE(check_typedef(t))) {
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: return false;
  default: return true;
  }
}

// Lists the locals or arguments of FI, innermost block first, up to the
// function's outermost block.
static void list_frame_variables(frame_info *fi, list_kind kind, print_values values)
{
  // This one stream serves each type and value below; it is rewound before each use so that
  // earlier text does not carry over.
  ui_stream *stb = ui_out_stream_new(uiout);
  cleanup *old_chain = make_cleanup_ui_out_stream_delete(stb);
  make_cleanup_ui_out_list_begin_end(uiout, kind == LIST_LOCALS ? "locals" : "args");

  // Shadowing is not checked: when an inner and an outer block both declare x, both are listed,
  // the inner one first.
  for (const block *b = get_frame_block(fi, nullptr); b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym)
    {
      if (!wanted_class(kind, SYMBOL_CLASS(sym)))
        continue;
      cleanup *tuple = nullptr;
      // Without values an entry is a bare name field; a tuple is needed only to hold a type or
      // value beside the name.
      if (values != PRINT_NO_VALUES)
        tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
      ui_out_field_string(uiout, "name", SYMBOL_PRINT_NAME(sym));

      symbol *shown = sym;
      // An argument with a local copy is printed from the copy.
      if (kind == LIST_ARGS) {
        // The search starts in the block being listed; when it finds nothing, the argument's own
        // symbol is printed.
        symbol *local = lookup_symbol(SYMBOL_NATURAL_NAME(sym), b, DOMAIN_VAR, nullptr, nullptr);
        if (local != nullptr)
          shown = local;
      }
      if (values == PRINT_SIMPLE_VALUES) {
        ui_file_rewind(stb->stream);
        type_print(SYMBOL_TYPE(shown), "", stb->stream, -1);
        ui_out_field_stream(uiout, "type", stb);
      }
      // In simple mode an int gets name, type and value, while an array, struct or union stops at
      // name and type.
      if (values == PRINT_ALL_VALUES ||
          (values == PRINT_SIMPLE_VALUES && simple_type(SYMBOL_TYPE(shown)))) {
        ui_file_rewind(stb->stream);
        print_variable_value(shown, fi, stb->stream);
        ui_out_field_stream(uiout, "value", stb);
      }
      if (tuple != nullptr)
        do_cleanups(tuple);
    }
    // The block that carries the function is the last one wanted; going on would reach the
    // enclosing file-level blocks and list their statics as locals.
    if (BLOCK_FUNCTION(b) != nullptr)
      break;
  }
  // old_chain is the older of the two cleanups, so this closes the list and then deletes the
  // stream.
  do_cleanups(old_chain);
}

// Works on the selected frame, so the answer depends on the latest frame selection. The mode is
// matched as an exact digit or option word, and anything else is an error.
mi_cmd_result mi_cmd_stack_list_locals(char *, char **argv, int argc)
{
  if (argc != 1)
    error("mi_cmd_stack_list_locals: Usage: PRINT_VALUES");
  print_values values;
  if (strcmp(argv[0], "0") == 0 || strcmp(argv[0], "--no-values") == 0)
    values = PRINT_NO_VALUES;
  else if (strcmp(argv[0], "1") == 0 || strcmp(argv[0], "--all-values") == 0)
    values = PRINT_ALL_VALUES;
  else if (strcmp(argv[0], "2") == 0 || strcmp(argv[0], "--simple-values") == 0)
    values = PRINT_SIMPLE_VALUES;
  else
    error("Unknown value for PRINT_VALUES: must be: 0 or \"--no-values\", 1 or "
          "\"--all-values\", 2 or \"--simple-values\"");
  list_frame_variables(get_selected_frame(), LIST_LOCALS, values);
  return MI_RESULT_DONE;
}

// Gives each frame a tuple with its level and its argument list; the optional bounds work as in
// mi_cmd_stack_list_frames.
mi_cmd_result mi_cmd_stack_list_args(char *, char **argv, int argc)
{
  if (argc != 1 && argc != 3)
    error("mi_cmd_stack_list_args: Usage: PRINT_VALUES [FRAME_LOW FRAME_HIGH]");
  int low = -1, high = -1;
  if (argc == 3) {
    low = (int)strtol(argv[1], nullptr, 10);
    high = (int)strtol(argv[2], nullptr, 10);
  }
  // The mode is read as a number here: 1 and 2 keep their meaning, and another number, such as 7,
  // lists names alone.
  print_values values = (print_values)strtol(argv[0], nullptr, 10);
  if (values != PRINT_ALL_VALUES && values != PRINT_SIMPLE_VALUES)
    values = PRINT_NO_VALUES;

  frame_info *fi = walk_to_level(low, "mi_cmd_stack_list_args");
  int i = low < 0 ? 0 : low;
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "stack-args");
  for (; fi != nullptr && (i <= high || high == -1); i++, fi = get_prev_frame(fi)) {
    frame_walk_step();
    cleanup *frame = make_cleanup_ui_out_tuple_begin_end(uiout, "frame");
    ui_out_field_int(uiout, "level", i);
    list_frame_variables(fi, LIST_ARGS, values);
    do_cleanups(frame);
  }
  do_cleanups(list);
  if (high != -1 && i < high)
    error("mi_cmd_stack_list_args: Not enough frames in stack.");
  return MI_RESULT_DONE;
}

// Hands the frame specification on unparsed; a missing one is passed as null.
mi_cmd_result mi_cmd_stack_select_frame(char *, char **argv, int argc)
{
  if (!target_has_stack())
    error("mi_cmd_stack_select_frame: No stack.");
  if (argc > 1)
    error("mi_cmd_stack_select_frame: Usage: [FRAME_SPEC]");
  select_frame_command(argc == 0 ? nullptr : argv[0], 1);
  return MI_RESULT_DONE;
}
