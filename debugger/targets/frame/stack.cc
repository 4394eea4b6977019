// Frame printing and the stack commands.

#include "debugger/targets/frame/stack.h"

#include "debugger/targets/solib/solib.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "debugger/symbols/block.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/corefile.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/linespec.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/annotate.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/argv.h"
#include "utility/cplus-dem.h"

// Prints frames of the call chain, and carries out the commands that list, select, inspect and pop
// them. A frame argument is resolved by parse_frame_specification, a relative move by
// find_relative_frame; select_frame stores the result, and print_stack_frame shows it by running
// print_frame_info under an error guard. Printing also updates state that later commands read: the
// current source position and the default breakpoint. Frame pointers last only until the next
// flush, so return_command keeps a frame_id while it pops frames. _initialize_stack installs the
// hooks and registers the commands.
void (*deprecated_print_frame_info_listing_hook)(symtab *s, int line, int stopline, int noerror);

// ---------------------------------------------------------------------------
// Frame arguments.

// The number of argument words FRAME's architecture reports, or -1 when
// it cannot tell.
static int frame_num_args(frame_info *frame)
{
  // The predicate is asked before the count, which keeps -1 (cannot tell) apart from 0 (the
  // architecture reports no words).
  kivarch *arch = current_kivarch;
  if (arch == nullptr || !kivarch_frame_num_args_p(arch))
    return -1;
  int num = kivarch_frame_num_args(arch, frame);
  // A negative count would be mistaken by the callers for "cannot tell", so it is treated as an
  // internal fault.
  if (num < 0)
    internal_error(__FILE__, __LINE__, "stack");
  return num;
}

// Prints the NUM words of FRAME's argument area from START on as plain
// integers: the arguments no symbol describes.
static void print_frame_nameless_args(frame_info *frame, long start, int num, int first,
                                      ui_file *stream)
{
  // NUM is the reported count less the words the named arguments took, so it may be zero or
  // negative; nothing is printed then.
  for (int i = 0; i < num; i++) {
    QUIT;
    // Address 0 stands for an unknown argument area, as it does in frame_info_command.
    CORE_ADDR argsaddr = get_frame_args_address(frame);
    if (argsaddr == 0)
      return;
    // Words are read 4 bytes wide, matching the step of START below: START 8 with NUM 2 shows the
    // words at offsets 8 and 12.
    long arg_value = (long)read_memory_integer(argsaddr + start, 4);
    // FIRST comes in as 0 when named arguments were already printed, so the comma also joins the
    // two lists.
    if (!first)
      fprintf_filtered(stream, ", ");
    fprintf_filtered(stream, "%ld", arg_value);
    first = 0;
    start += 4;
  }
}

// Prints one argument SYM of FRAME as an unnamed tuple {name, value}.
static void print_one_frame_arg(symbol *sym, frame_info *frame, ui_stream *stb)
{
  annotate_arg_begin();
  // Opened through a cleanup, so that an error while the value is read still closes the tuple when
  // the cleanup chain is run.
  cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
  fprintf_symbol_filtered(stb->stream, SYMBOL_PRINT_NAME(sym), SYMBOL_LANGUAGE(sym),
                          DEMANGLE_PARAMS | DEMANGLE_ANSI);
  // STB serves twice: the name is handed over as a field here before the value is written to the
  // same stream below.
  ui_out_field_stream(uiout, "name", stb);
  annotate_arg_name_end();
  ui_out_text(uiout, "=");

  value *val = read_var_value(sym, frame);
  if (val != nullptr) {
    // A lazy value has no contents yet; they must be fetched before VALUE_CONTENTS is passed to
    // val_print.
    if (VALUE_LAZY(val))
      value_fetch_lazy(val);
    annotate_arg_value(VALUE_TYPE(val));
    // A reference argument shows the object it refers to after its
    // address ("ref=@0x...: 21"), as print does.
    val_print(VALUE_TYPE(val), VALUE_CONTENTS(val), VALUE_EMBEDDED_OFFSET(val), VALUE_ADDRESS(val),
              stb->stream, 0, 1, 2, 0);
    ui_out_field_stream(uiout, "value", stb);
  } else
    ui_out_text(uiout, "???");
  do_cleanups(tuple);
  annotate_arg_end();
}

// Prints the arguments of FUNC (may be null) in FRAME: the named ones,
// then, when the architecture says how many words there are (NUM >= 0),
// the words no symbol covered.
static void print_frame_args(symbol *func, frame_info *frame, int num, ui_file *stream)
{
  int first = 1;
  // -1 means that no stack argument has been seen, which is different from one that ends at a low
  // offset; the start of the nameless words depends on it.
  long highest_offset = -1;
  int args_printed = 0;
  ui_stream *stb = ui_out_stream_new(uiout);
  cleanup *old_chain = make_cleanup_ui_out_stream_delete(stb);

  if (func != nullptr) {
    const block *b = SYMBOL_BLOCK_VALUE(func);
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym)
    {
      QUIT;
      if (deprecated_interactive_hook != nullptr)
        deprecated_interactive_hook();
      int aclass = SYMBOL_CLASS(sym);
      if (!address_class_is_argument(aclass))
        continue;
      // Only arguments of these two classes move the start of the nameless words and reduce their
      // number.
      if (aclass == LOC_ARGUMENT || aclass == LOC_REF_ARG) {
        // Keep track of the highest stack word an argument reaches.
        long current_offset = SYMBOL_VALUE(sym);
        int arg_size = TYPE_LENGTH(SYMBOL_TYPE(sym));
        // The argument's end, rounded up to a 4-byte word: offset 8 with size 1 gives 12, offset 8
        // with size 8 gives 16.
        current_offset = (current_offset + arg_size + 3) & ~3L;
        if (highest_offset == -1 || current_offset > highest_offset)
          highest_offset = current_offset;
        // The size in whole words, rounded up: 1 byte counts as one word, 8 bytes as two.
        args_printed += (arg_size + 3) / 4;
      }

      // The block may hold the argument twice: as passed (on the stack) and
      // as the function keeps it (a register).  The stack slot is what the
      // caller passed, so a register copy found by name is not preferred.
      if (*SYMBOL_LINKAGE_NAME(sym) != '\0') {
        // An argument without a name cannot be looked up and is printed from the block's own
        // symbol, as is one whose lookup finds nothing.
        symbol *nsym = lookup_symbol(SYMBOL_LINKAGE_NAME(sym), b, DOMAIN_VAR, nullptr, nullptr);
        if (nsym != nullptr && SYMBOL_CLASS(nsym) != LOC_IN_REGISTER)
          sym = nsym;
      }

      if (!first)
        ui_out_text(uiout, ", ");
      ui_out_wrap_hint(uiout, "    ");
      print_one_frame_arg(sym, frame, stb);
      first = 0;
    }
  }

  // The nameless words begin where the highest named one ends, or after the architecture's skip
  // when none was on the stack. With 4-byte arguments at offsets 8 and 12 and NUM 3,
  // highest_offset is 16 and args_printed is 2, so one word at offset 16 is left to print.
  if (num != -1) {
    long start =
        highest_offset == -1 ? (long)kivarch_frame_args_skip(current_kivarch) : highest_offset;
    print_frame_nameless_args(frame, start, num - args_printed, first, stream);
  }
  do_cleanups(old_chain);
}

// ---------------------------------------------------------------------------
// The location line.

// The function FRAME is in: its name and language, and its symbol when
// the symbol (not a minimal symbol above its start) names it.
struct frame_function {
  const char *name = nullptr;
  int lang = language_unknown;
  // While this is null, print_frame_args has no block to search and names no arguments.
  symbol *func = nullptr;
  char *owned = nullptr; // a name allocated here

  frame_function() = default;
  // The destructor frees owned, so a copied object would free the same name twice.
  frame_function(const frame_function &) = delete;
  frame_function &operator=(const frame_function &) = delete;
  ~frame_function() { xfree(owned); }
};

// Looks the address up in both symbol tables and fills OUT from the one that fits better; OUT
// keeps its defaults when neither knows the address. The address within the block is used, not the
// pc, because a call may be the last instruction of its function, and its resume address then
// already lies in the next one.
static void find_frame_funname(frame_info *frame, frame_function *out)
{
  CORE_ADDR pc = get_frame_address_in_block(frame);
  symbol *func = find_pc_function(pc);
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(pc);
  if (func != nullptr) {
    // A minimal symbol above the function's start means the debugging
    // information does not cover this code (it was left out, or the
    // function is a stub): the minimal symbol describes it better.
    if (msymbol != nullptr &&
        SYMBOL_VALUE_ADDRESS(msymbol) > BLOCK_START(SYMBOL_BLOCK_VALUE(func))) {
      out->name = SYMBOL_LINKAGE_NAME(msymbol);
      out->lang = SYMBOL_LANGUAGE(msymbol);
      return;
    }
    out->func = func;
    out->name = SYMBOL_LINKAGE_NAME(func);
    out->lang = SYMBOL_LANGUAGE(func);
    if (out->lang == language_cplus) {
      // This is only a trial: the demangled text is freed and the linkage name kept, since
      // print_frame demangles it on output with the same flags. When the trial fails, the symbol's
      // print name is used.
      char *demangled = cplus_demangle(out->name, DEMANGLE_ANSI);
      if (demangled == nullptr)
        out->name = SYMBOL_PRINT_NAME(func);
      xfree(demangled);
    }
  } else if (msymbol != nullptr) {
    out->name = SYMBOL_LINKAGE_NAME(msymbol);
    out->lang = SYMBOL_LANGUAGE(msymbol);
  }
}

// Whether the location line shows FRAME's pc: when it is not where its
// source line starts.
static bool frame_show_address(frame_info *frame, const symtab_and_line &sal)
{
  // A calling frame resumes after its call instruction, often in the middle of a line, so the
  // address is usually shown for outer frames.
  return get_frame_pc(frame) != sal.pc;
}

// Writes the location line as one "frame" tuple, alternating named fields with the plain text that
// joins them. SAL must already be filled in for FRAME; a null symtab in it means there is no
// source position, which forces the address out (when addresses are on) and brings in the library
// name.
static void print_frame(frame_info *frame, int print_level, enum print_what print_what,
                        int print_args, const symtab_and_line &sal)
{
  frame_function fn;
  find_frame_funname(frame, &fn);

  ui_stream *stb = ui_out_stream_new(uiout);
  // The tuple's cleanup is pushed after the stream's, so running old_chain closes the tuple first
  // and then deletes the stream.
  cleanup *old_chain = make_cleanup_ui_out_stream_delete(stb);
  make_cleanup_ui_out_tuple_begin_end(uiout, "frame");

  if (print_level) {
    ui_out_text(uiout, "#");
    ui_out_field_fmt_int(uiout, 2, ui_left, "level", frame_relative_level(frame));
  }
  // With addresses switched on, any one of three reasons is enough: no source position, a pc away
  // from the start of its line, or a caller that asked for the address.
  if (addressprint && (sal.symtab == nullptr || frame_show_address(frame, sal) ||
                       print_what == PRINT_LOCATION_AND_ADDRESS)) {
    annotate_frame_address();
    ui_out_field_core_addr(uiout, "addr", get_frame_pc(frame));
    annotate_frame_address_end();
    ui_out_text(uiout, " in ");
  }
  annotate_frame_function_name();
  // Parameter types are left out by not passing DEMANGLE_PARAMS, because the actual arguments
  // follow in parentheses.
  fprintf_symbol_filtered(stb->stream, fn.name != nullptr ? fn.name : "??", fn.lang, DEMANGLE_ANSI);
  ui_out_field_stream(uiout, "func", stb);
  ui_out_wrap_hint(uiout, "   ");
  annotate_frame_args();
  ui_out_text(uiout, " (");
  if (print_args) {
    // Asked before the guarded call, so an error here leaves print_frame instead of being reported
    // within the line.
    int numargs = frame_num_args(frame);
    cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "args");
    // catch_errors takes a plain function and one pointer, so the arguments travel to it in this
    // local struct.
    struct args {
      symbol *func;
      frame_info *frame;
      int numargs;
    } a{fn.func, frame, numargs};
    // An argument that cannot be read is reported; the line goes on.  A
    // lost connection does not let it: the frame went with the program.
    unsigned long losses = connection_losses();
    catch_errors(
        [](void *p) {
          auto *a = static_cast<args *>(p);
          print_frame_args(a->func, a->frame, a->numargs, kiv_stdout);
          return 0;
        },
        &a, "", RETURN_MASK_ALL);
    // The count of losses was taken before the guarded call, so just a connection lost during that
    // call is raised again; other errors let the line be finished.
    rethrow_connection_loss(losses);
    // The list is closed here whether or not the arguments could be read, so the fields that
    // follow belong to the frame tuple again.
    do_cleanups(list);
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
  }
  ui_out_text(uiout, ")");
  if (sal.symtab != nullptr && sal.symtab->filename != nullptr) {
    annotate_frame_source_begin();
    ui_out_wrap_hint(uiout, "   ");
    ui_out_text(uiout, " at ");
    annotate_frame_source_file();
    ui_out_field_string(uiout, "file", sal.symtab->filename);
    annotate_frame_source_file_end();
    ui_out_text(uiout, ":");
    annotate_frame_source_line();
    ui_out_field_int(uiout, "line", sal.line);
    annotate_frame_source_end();
  }
  // Without a source position, the shared library the pc lies in.
  if (fn.name == nullptr || sal.symtab == nullptr || sal.symtab->filename == nullptr) {
    const char *lib = solib_address(get_frame_pc(frame));
    if (lib != nullptr) {
      annotate_frame_where();
      ui_out_wrap_hint(uiout, "  ");
      ui_out_text(uiout, " from ");
      ui_out_field_string(uiout, "from", lib);
    }
  }
  do_cleanups(old_chain);
  ui_out_text(uiout, "\n");
}

// The one-line description of a dummy or signal-trampoline frame.
static void print_special_frame(frame_info *frame, int print_level, frame_type type)
{
  annotate_frame_begin(print_level ? frame_relative_level(frame) : 0, get_frame_pc(frame));
  cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "frame");
  if (print_level) {
    ui_out_text(uiout, "#");
    ui_out_field_fmt_int(uiout, 2, ui_left, "level", frame_relative_level(frame));
  }
  // Machine-readable output gets the address as a field, while the console line shows only the
  // marker text.
  if (ui_out_is_mi_like_p(uiout)) {
    annotate_frame_address();
    ui_out_field_core_addr(uiout, "addr", get_frame_pc(frame));
    annotate_frame_address_end();
  }
  // print_frame_info calls this for just these two types, so whatever is not a dummy frame is a
  // signal trampoline.
  if (type == DUMMY_FRAME) {
    annotate_function_call();
    ui_out_field_string(uiout, "func", "<function called from kiv>");
  } else {
    annotate_signal_handler_caller();
    ui_out_field_string(uiout, "func", "<signal handler called>");
  }
  ui_out_text(uiout, "\n");
  annotate_frame_end();
  do_cleanups(tuple);
}

// For annotations: the source position of LINE of S as the marker that
// editors read (the file's full name, the line, its character offset),
// in place of the line's text.  0 when the file cannot be read.
static int identify_source_line(symtab *s, int line, int mid_statement, CORE_ADDR pc)
{
  // The table of line offsets is kept in the symtab, so once it is filled a later call does not
  // open the file again. The descriptor is needed just to build it and is closed straight after.
  if (s->line_charpos == nullptr) {
    int desc = open_source_file(s);
    if (desc < 0)
      return 0;
    find_source_lines(s, desc);
    close(desc);
  }
  if (s->fullname == nullptr || line < 1 || line > s->nlines)
    return 0;
  annotate_source(s->fullname, line, s->line_charpos[line - 1], mid_statement, pc);
  // The current source position moves to this line even though only a marker is written, not the
  // text.
  symtab_and_line cursal;
  init_sal(&cursal);
  cursal.symtab = s;
  cursal.line = line;
  set_current_source_symtab_and_line(&cursal);
  return 1;
}

// Dummy and signal frames get their one-line form and leave early, without touching the source
// position or the default breakpoint. Other frames get the location line, the source text or both,
// according to PRINT_WHAT, and then set those defaults. Errors pass through to the caller:
// print_stack_frame guards against them, but backtrace_command_1 calls this directly, so there an
// error ends the listing.
void print_frame_info(frame_info *frame, int print_level, enum print_what print_what,
                      int print_args)
{
  frame_type type = get_frame_type(frame);
  if (type == DUMMY_FRAME || type == SIGTRAMP_FRAME) {
    print_special_frame(frame, print_level, type);
    return;
  }

  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  annotate_frame_begin(print_level ? frame_relative_level(frame) : 0, get_frame_pc(frame));

  // Without a symtab there is no source text to show, so the location line is printed even for
  // PRINT_SOURCE_LINE.
  int location_print = print_what == PRINT_LOCATION || print_what == PRINT_SOURCE_AND_LOCATION ||
                       print_what == PRINT_LOCATION_AND_ADDRESS || sal.symtab == nullptr;
  if (location_print)
    print_frame(frame, print_level, print_what, print_args, sal);

  if (sal.symtab != nullptr)
    set_current_source_symtab_and_line(&sal);

  if ((print_what == PRINT_SOURCE_LINE || print_what == PRINT_SOURCE_AND_LOCATION) &&
      sal.symtab != nullptr) {
    // Set only when the source line stands alone, because a location line already shows the
    // address itself. For example, with a line starting at 0x1000 and the pc at 0x1004, the
    // address goes in front of the text.
    bool mid_statement = print_what == PRINT_SOURCE_LINE && get_frame_pc(frame) != sal.pc;
    // The order matters: the marker is tried first when annotating, and if the file cannot be
    // read, control falls through to the listing hook or the plain text.
    if (annotation_level > 0 &&
        identify_source_line(sal.symtab, sal.line, mid_statement, get_frame_pc(frame))) {
      // An editor driving the debugger shows the line itself.
    } else if (deprecated_print_frame_info_listing_hook != nullptr)
      deprecated_print_frame_info_listing_hook(sal.symtab, sal.line, sal.line + 1, 0);
    else {
      if (addressprint && mid_statement) {
        ui_out_field_core_addr(uiout, "addr", get_frame_pc(frame));
        ui_out_text(uiout, "\t");
      }
      // The stop line is one past the last line wanted, so just sal.line is printed.
      print_source_lines(sal.symtab, sal.line, sal.line + 1, 0);
    }
    // A following "list" centres on the frame's line.
    set_default_source_symtab_and_line();
    symtab_and_line cursal = sal;
    cursal.line = std::max(sal.line - get_lines_to_list() / 2, 1);
    set_current_source_symtab_and_line(&cursal);
  }
  // Commands without a location ("break", "clear") use the frame's place.
  if (print_what != PRINT_LOCATION)
    set_default_breakpoint(1, get_frame_pc(frame), sal.symtab, sal.line);
  annotate_frame_end();
  kiv_flush(kiv_stdout);
}

// The guarded form of print_frame_info, with arguments shown. It returns normally after an
// ordinary error, even if only part of the frame was printed, so commands that have just selected
// a frame keep their selection.
void print_stack_frame(frame_info *frame, int print_level, enum print_what print_what)
{
  struct args {
    frame_info *frame;
    int print_level;
    enum print_what print_what;
  } a{frame, print_level, print_what};
  // What fails to print is reported and the caller goes on, unless the
  // connection to the program was lost: then nothing of it is left to go
  // on with.
  unsigned long losses = connection_losses();
  catch_errors(
      [](void *p) {
        auto *a = static_cast<args *>(p);
        print_frame_info(a->frame, a->print_level, a->print_what, 1);
        return 0;
      },
      &a, "", RETURN_MASK_ALL);
  rethrow_connection_loss(losses);
}

void show_stack_frame(frame_info *)
{
}

// ---------------------------------------------------------------------------
// Choosing frames.

frame_info *find_relative_frame(frame_info *frame, int *level_offset_ptr)
{
  // Each step taken brings the offset nearer to zero, so what is left tells the caller how many
  // levels were missing. An offset of 5 from level 0 in a chain of levels 0 to 2 returns level 2
  // and leaves 3.
  while (*level_offset_ptr > 0) {
    frame_info *prev = get_prev_frame(frame);
    if (prev == nullptr)
      break;
    (*level_offset_ptr)--;
    frame = prev;
  }
  // At most one of the two loops moves, since the one above stops at zero at the lowest. Here a
  // null neighbour means the innermost frame was reached.
  while (*level_offset_ptr < 0) {
    frame_info *next = get_next_frame(frame);
    if (next == nullptr)
      break;
    (*level_offset_ptr)++;
    frame = next;
  }
  return frame;
}

// Resolves an argument in a fixed order: nothing given means the selected frame, then a level,
// then the base address of a frame in the chain, and last a frame made from the address. A number
// that fits both a level and an address is therefore taken as a level.
frame_info *parse_frame_specification(const char *frame_exp)
{
  int numargs = 0;
  int level = 0;
  CORE_ADDR addrs[4] = {};

  if (frame_exp != nullptr) {
    const char *p = frame_exp;
    while (*p == ' ' || *p == '\t')
      p++;
    // Every word is evaluated before the number of words is judged, so a second one is refused
    // only after the loop. The limit inside the loop keeps addrs within its four entries.
    while (*p != '\0') {
      if (numargs > 3)
        error("Too many args in frame specification");
      const char *end = p;
      // Blanks end a word, so "$sp+8" is one argument, but with blanks around the plus sign it
      // would be split into three.
      while (*end != '\0' && *end != ' ' && *end != '\t')
        end++;
      std::string word(p, end);
      value *v = parse_and_eval(word.c_str());
      // The first word is kept both as a signed level and as an address, because which of them is
      // meant is known only after the chain has been searched.
      if (numargs == 0)
        level = (int)value_as_long(v);
      addrs[numargs++] = value_as_address(v);
      p = end;
      while (*p == ' ' || *p == '\t')
        p++;
    }
  }

  // There is no fallback to the innermost frame here: an empty argument with nothing selected is
  // an error.
  if (numargs == 0) {
    if (deprecated_selected_frame == nullptr)
      error("No selected frame.");
    return deprecated_selected_frame;
  }
  if (numargs > 1)
    error("Too many args in frame specification");

  // A level, when the chain is that deep.
  int remaining = level;
  // A negative level cannot move inward from the innermost frame, so remaining stays nonzero and
  // the number is then tried as an address.
  frame_info *fid = find_relative_frame(get_current_frame(), &remaining);
  if (remaining == 0)
    return fid;

  // Otherwise a stack address: the outermost of the frames sharing it.
  CORE_ADDR addr = addrs[0];
  frame_info *found = nullptr;
  // Neighbouring frames may share a base, so the search goes on while the base matches and stops
  // at the first frame after the run, leaving the outermost match in found.
  for (frame_info *f = get_current_frame(); f != nullptr; f = get_prev_frame(f)) {
    if (get_frame_base(f) == addr)
      found = f;
    else if (found != nullptr)
      break;
  }
  if (found != nullptr)
    return found;
  // Nothing is mapped in the first page, so no stack lies there: such a
  // number is a level past the outermost frame, not a frame's address.
  if (addr < 0x1000)
    error("No frame at level %d.", level);
  // The address belongs to no frame in the chain, so a frame is made from it alone, with 0 given
  // for the pc.
  return create_new_frame(addr, 0);
}

// Finds the block that names are looked up in. Without a selected frame it falls back on the pc
// register; without a stack or registers it returns null and leaves *ADDR_IN_BLOCK unset.
// ADDR_IN_BLOCK may itself be null.
const block *get_selected_block(CORE_ADDR *addr_in_block)
{
  if (!target_has_stack() || !target_has_registers())
    return nullptr;
  if (deprecated_selected_frame == nullptr) {
    CORE_ADDR pc = read_pc();
    if (addr_in_block != nullptr)
      *addr_in_block = pc;
    return block_for_pc(pc);
  }
  return get_frame_block(deprecated_selected_frame, addr_in_block);
}

// Gives the language of the source file that holds the selected frame's code, or language_unknown
// when there is no selection, no symtab or an error on the way. A lost connection is the exception
// and still reaches the caller.
int get_frame_language(void)
{
  if (deprecated_selected_frame == nullptr)
    return language_unknown;
  // Asked after every command: a frame that cannot be unwound has no
  // language rather than an error.
  int lang = language_unknown;
  catch_error_quietly_unless_lost([&] {
    symtab *s = find_pc_symtab(get_frame_address_in_block(deprecated_selected_frame));
    if (s != nullptr)
      lang = s->language;
  });
  return lang;
}

// ---------------------------------------------------------------------------
// Locals and arguments.

static bool is_local_class(int aclass)
{
  // Argument classes are left out, because print_frame_arg_vars shows those. Function statics
  // count as locals, since they are declared in the function's blocks.
  switch (aclass) {
  case LOC_LOCAL:
  case LOC_IN_REGISTER:
  case LOC_STATIC:
  case LOC_BASEREG:
  case LOC_COMPUTED_LOCATION: return true;
  default: return false;
  }
}

// Prints the locals of the single block B, one per line behind NUM_TABS tabs. The result tells the
// caller whether anything was printed, so that "No locals." appears only when every block it
// visited was empty.
static int print_block_frame_locals(const block *b, frame_info *frame, int num_tabs,
                                    ui_file *stream)
{
  int values_printed = 0;
  dict_iterator iter;
  symbol *sym;
  ALL_BLOCK_SYMBOLS(b, iter, sym)
  {
    if (!is_local_class(SYMBOL_CLASS(sym)))
      continue;
    values_printed = 1;
    for (int j = 0; j < num_tabs; j++)
      fputs_filtered("\t", stream);
    fputs_filtered(SYMBOL_PRINT_NAME(sym), stream);
    fputs_filtered(" = ", stream);
    print_variable_value(sym, frame, stream);
    fprintf_filtered(stream, "\n");
  }
  return values_printed;
}

// Walks from the innermost block outward, so where an inner variable hides an outer one of the
// same name, both are printed, the inner one first.
void print_frame_local_vars(frame_info *frame, int num_tabs, ui_file *stream)
{
  const block *b = get_frame_block(frame, nullptr);
  if (b == nullptr) {
    fprintf_filtered(stream, "No symbol table info available.\n");
    return;
  }
  int values_printed = 0;
  // The frame's block and the ones around it, up to the function's own.
  while (b != nullptr) {
    if (print_block_frame_locals(b, frame, num_tabs, stream))
      values_printed = 1;
    // Tested after the function's outermost block has been printed, so its locals are included
    // while the file's static and global blocks around it are not.
    if (BLOCK_FUNCTION(b) != nullptr)
      break;
    b = BLOCK_SUPERBLOCK(b);
  }
  if (!values_printed)
    fprintf_filtered(stream, "No locals.\n");
}

// Lists the named arguments of the function's outermost block, one per line. Unlike
// print_frame_args, it shows no words that lack a symbol.
void print_frame_arg_vars(frame_info *frame, ui_file *stream)
{
  symbol *func = get_frame_function(frame);
  if (func == nullptr) {
    fprintf_filtered(stream, "No symbol table info available.\n");
    return;
  }
  const block *b = SYMBOL_BLOCK_VALUE(func);
  int values_printed = 0;
  dict_iterator iter;
  symbol *sym;
  ALL_BLOCK_SYMBOLS(b, iter, sym)
  {
    if (!address_class_is_argument(SYMBOL_CLASS(sym)))
      continue;
    values_printed = 1;
    fputs_filtered(SYMBOL_PRINT_NAME(sym), stream);
    fputs_filtered(" = ", stream);
    // The value of the symbol the name finds, which prefers the copy the
    // function works with over the slot the caller passed.
    symbol *sym2 = lookup_symbol(SYMBOL_LINKAGE_NAME(sym), b, DOMAIN_VAR, nullptr, nullptr);
    // When the name finds nothing, the symbol from the block itself is printed.
    print_variable_value(sym2 != nullptr ? sym2 : sym, frame, stream);
    fprintf_filtered(stream, "\n");
  }
  if (!values_printed)
    fprintf_filtered(stream, "No arguments.\n");
}

// Works on the selected frame and raises an error without one, instead of falling back on the
// innermost frame; args_info does the same.
void locals_info(char *, int)
{
  if (deprecated_selected_frame == nullptr)
    error("No frame selected.");
  print_frame_local_vars(deprecated_selected_frame, 0, kiv_stdout);
}

void args_info(char *, int)
{
  if (deprecated_selected_frame == nullptr)
    error("No frame selected.");
  print_frame_arg_vars(deprecated_selected_frame, kiv_stdout);
}

// ---------------------------------------------------------------------------
// Backtrace.

// Splits the backtrace argument into the "full" qualifier and the count
// expression.  The qualifier is found in any letter case; the expression
// keeps the case it was typed in (register and variable names depend on
// it).
static bool parse_backtrace_args(const char *arg, std::string *count_exp)
{
  // The caller passes a non-null argument, so a null vector can only mean that memory ran out.
  char **argv = buildargv(arg);
  if (argv == nullptr)
    nomem(0);
  bool full = false;
  for (int i = 0; argv[i] != nullptr; i++) {
    // The lower-case copy is used for the comparison alone; the word as typed is what goes into
    // the expression.
    std::string lower(argv[i]);
    for (char &c : lower)
      c = (char)tolower((unsigned char)c);
    // Only the first match is taken as the qualifier; a later one becomes part of the expression.
    // "FULL $N" returns true and leaves "$N " in count_exp.
    if (!full && subset_compare(lower.c_str(), "full")) {
      full = true;
      continue;
    }
    *count_exp += argv[i];
    *count_exp += ' ';
  }
  freeargv(argv);
  return full;
}

// Lists frames from the innermost outward; a null or empty COUNT_EXP lists them all. The chain is
// unwound as the loop goes, so a small count avoids reading the whole stack, apart from one frame
// more, which tells whether others follow.
static void backtrace_command_1(const char *count_exp, int show_locals, int from_tty)
{
  if (!target_has_stack())
    error("No stack.");
  frame_info *trailing = get_current_frame();
  if (trailing == nullptr)
    error("No stack.");

  long count = -1; // all frames
  if (count_exp != nullptr && *count_exp != '\0') {
    count = (long)parse_and_eval_long(count_exp);
    if (count < 0) {
      // The outermost -COUNT frames: lead by that many, then walk both to
      // the end of the chain.
      frame_info *lead = trailing;
      // For -2 in a chain of levels 0 to 4, lead first moves to level 2; both then step together
      // until lead runs off the end, which leaves trailing at level 3 with two frames to show. If
      // the chain is shorter than the count, lead is null at once and the listing starts at the
      // innermost frame.
      for (long n = -count; lead != nullptr && n > 0; n--) {
        QUIT;
        lead = get_prev_frame(lead);
      }
      while (lead != nullptr) {
        QUIT;
        trailing = get_prev_frame(trailing);
        lead = get_prev_frame(lead);
      }
      // The starting frame is now settled, so the listing runs from there to the end of the chain.
      count = -1;
    }
  }

  if (info_verbose) {
    // Read every frame's symbols first, so that the reading messages do
    // not break the listing up.
    long n = count;
    // n is a copy, so this pass covers the same frames while count stays intact for the listing
    // below.
    for (frame_info *fi = trailing; fi != nullptr && n--; fi = get_prev_frame(fi)) {
      QUIT;
      find_pc_symtab(get_frame_address_in_block(fi));
    }
  }

  frame_info *fi = trailing;
  // A count of 2 passes the test at 2 and 1 and stops at 0, after two frames. A count of -1 moves
  // away from 0, so the end of the chain stops the loop.
  for (; fi != nullptr && count--; fi = get_prev_frame(fi)) {
    QUIT;
    print_frame_info(fi, 1, PRINT_LOCATION, 1);
    if (show_locals)
      print_frame_local_vars(fi, 1, kiv_stdout);
  }
  // A frame is left here only when the count ran out first; the note is left out when the command
  // does not come from the terminal.
  if (fi != nullptr && from_tty)
    printf_filtered("(More stack frames follow...)\n");
}

static void backtrace_command(char *arg, int from_tty)
{
  std::string count_exp;
  bool full = false;
  if (arg != nullptr)
    full = parse_backtrace_args(arg, &count_exp);
  else
    count_exp.clear();
  // Without the qualifier the argument is passed on exactly as typed, not rebuilt from its words,
  // so quotes and spacing survive. A bare "full" leaves an empty expression, which lists all
  // frames.
  const char *exp = arg == nullptr ? nullptr : full ? count_exp.c_str() : arg;
  backtrace_command_1(exp, full, from_tty);
}

// The whole argument is the count here; a "full" qualifier is not looked for.
static void backtrace_full_command(char *arg, int from_tty)
{
  backtrace_command_1(arg, 1, from_tty);
}

// ---------------------------------------------------------------------------
// Selecting frames.

void select_frame_command(char *level_exp, int)
{
  // Checked before the argument is evaluated, so that without a stack the user gets this error and
  // not one from the expression.
  if (!target_has_stack())
    error("No stack.");
  select_frame(parse_frame_specification(level_exp));
}

// The selection is made before the printing, so it stands even if the frame cannot be printed in
// full. An error in the selection leaves the command before anything is printed.
void frame_command(char *level_exp, int from_tty)
{
  select_frame_command(level_exp, from_tty);
  print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_AND_LOCATION);
}

// Prints the selected frame again without changing the selection, and takes no argument.
static void current_frame_command(char *, int)
{
  if (!target_has_stack() || deprecated_selected_frame == nullptr)
    error("No stack.");
  print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_AND_LOCATION);
}

// Moves the selection COUNT_EXP (default DEFAULT_COUNT) levels; without
// an explicit count, running off the end of the chain is an error.
static void move_selection(const char *count_exp, int sign, const char *end_message)
{
  int count = sign;
  // A negative count reverses the direction: "up" with -2 moves two levels inward.
  if (count_exp != nullptr)
    count = sign * (int)parse_and_eval_long(count_exp);
  if (!target_has_stack() || deprecated_selected_frame == nullptr)
    error("No stack.");
  int remaining = count;
  frame_info *fi = find_relative_frame(deprecated_selected_frame, &remaining);
  // An explicit count that is too large stops quietly at the end of the chain: 10 levels up from
  // level 1 in a chain of levels 0 to 3 selects level 3, with 8 left over.
  if (remaining != 0 && count_exp == nullptr)
    error("%s", end_message);
  select_frame(fi);
}

static void up_silently_command(char *count_exp, int)
{
  move_selection(count_exp, 1, "Initial frame selected; you cannot go up.");
}

// When the move fails, its error leaves the command here, so no frame is printed and the selection
// stays as it was; down_command works the same way.
static void up_command(char *count_exp, int from_tty)
{
  up_silently_command(count_exp, from_tty);
  print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_AND_LOCATION);
}

static void down_silently_command(char *count_exp, int)
{
  move_selection(count_exp, -1, "Bottom (i.e., innermost) frame selected; you cannot go down.");
}

static void down_command(char *count_exp, int from_tty)
{
  down_silently_command(count_exp, from_tty);
  print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_AND_LOCATION);
}

// ---------------------------------------------------------------------------
// info frame.

static void print_numeric(CORE_ADDR addr)
{
  print_address_numeric(addr, 1, kiv_stdout);
}

// The stack pointer of FRAME's caller: its value, or where it is kept.
// Returns whether a line was printed.
static bool print_previous_sp(frame_info *frame, kivarch *arch)
{
  // A negative number means the architecture names no stack pointer register.
  int sp_regnum = kivarch_sp_regnum(arch);
  if (sp_regnum < 0)
    return false;
  int optimized, lval, realnum;
  CORE_ADDR addr;
  // With a null buffer this asks only where the value is kept; the value itself is needed in just
  // one of the cases below.
  frame_register_unwind(frame, sp_regnum, &optimized, &lval, &addr, &realnum, nullptr);
  if (optimized)
    return false;
  // The value is stored nowhere but was worked out by the unwinder, so it has to be shown itself,
  // and a second call fetches it.
  if (lval == LVAL_NONE) {
    unsigned char buf[16];
    int size = register_size(arch, sp_regnum);
    // A register wider than the buffer is refused before the unwinder writes to it.
    if (size > (int)sizeof buf)
      return false;
    frame_register_unwind(frame, sp_regnum, &optimized, &lval, &addr, &realnum, buf);
    printf_filtered(" Previous frame's sp is ");
    print_numeric((CORE_ADDR)extract_unsigned_integer(buf, size));
    printf_filtered("\n");
    return true;
  }
  if (lval == LVAL_MEMORY) {
    printf_filtered(" Previous frame's sp at ");
    print_numeric(addr);
    printf_filtered("\n");
    return true;
  }
  // The register that holds the value may be a different one from the stack pointer, so realnum is
  // printed and not sp_regnum.
  if (lval == LVAL_REGISTER) {
    printf_filtered(" Previous frame's sp in %s\n", kivarch_register_name(arch, realnum));
    return true;
  }
  return false;
}

// The registers FRAME's unwinder says were saved in memory.
static int print_saved_registers(frame_info *frame, kivarch *arch)
{
  int count = 0;
  int sp_regnum = kivarch_sp_regnum(arch);
  // Pseudo registers are numbered after the raw ones, so the sum of the two counts covers both
  // kinds.
  int numregs = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  for (int i = 0; i < numregs; i++) {
    // The stack pointer has its own line, printed by print_previous_sp.
    if (i == sp_regnum)
      continue;
    const char *name = kivarch_register_name(arch, i);
    // A null or empty name marks a number that stands for no register the user could refer to.
    if (name == nullptr || *name == '\0')
      continue;
    int optimized, lval, realnum;
    CORE_ADDR addr;
    frame_register_unwind(frame, i, &optimized, &lval, &addr, &realnum, nullptr);
    // Registers that are unavailable, or that the frame did not save in memory, have no address to
    // show and are passed over.
    if (optimized || lval != LVAL_MEMORY)
      continue;
    // The heading is printed with the first register found, so a frame that saved none prints
    // nothing and the function returns 0.
    puts_filtered(count == 0 ? " Saved registers:\n " : ",");
    wrap_here(" ");
    printf_filtered(" %s at ", name);
    print_numeric(addr);
    count++;
  }
  return count;
}

// Describes one frame without selecting it. The source position, function, name and caller are
// looked up before the first line is printed, so an error in those lookups leaves no half-finished
// description.
static void frame_info_command(char *addr_exp, int from_tty)
{
  if (!target_has_stack())
    error("No stack.");
  kivarch *arch = current_kivarch;
  const char *pc_regname =
      kivarch_pc_regnum(arch) >= 0 ? kivarch_register_name(arch, kivarch_pc_regnum(arch)) : "pc";

  frame_info *fi = parse_frame_specification(addr_exp);
  if (fi == nullptr)
    error("Invalid frame specified.");
  // This decides the opening words: the level is printed only for the selected frame, not for one
  // named by an argument.
  bool selected_frame_p = addr_exp == nullptr || *addr_exp == '\0';

  symtab_and_line sal;
  find_frame_sal(fi, &sal);
  symbol *func = get_frame_function(fi);
  symtab *s = find_pc_symtab(get_frame_pc(fi));
  const char *funname = nullptr;
  char *owned = nullptr;
  if (func != nullptr) {
    funname = SYMBOL_LINKAGE_NAME(func);
    if (SYMBOL_LANGUAGE(func) == language_cplus) {
      // As in find_frame_funname, this tests whether the name demangles; funname stays the linkage
      // name, which is demangled as it is printed.
      owned = cplus_demangle(funname, DEMANGLE_ANSI);
      if (owned == nullptr)
        funname = SYMBOL_PRINT_NAME(func);
    }
  } else {
    minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(get_frame_pc(fi));
    if (msymbol != nullptr)
      funname = SYMBOL_LINKAGE_NAME(msymbol);
  }
  frame_info *calling_frame_info = get_prev_frame(fi);

  if (selected_frame_p && frame_relative_level(fi) >= 0)
    printf_filtered("Stack level %d, frame at ", frame_relative_level(fi));
  else
    printf_filtered("Stack frame at ");
  print_numeric(get_frame_base(fi));
  printf_filtered(":\n");
  printf_filtered(" %s = ", pc_regname);
  print_numeric(get_frame_pc(fi));
  wrap_here("   ");
  if (funname != nullptr) {
    printf_filtered(" in ");
    fprintf_symbol_filtered(kiv_stdout, funname, func != nullptr ? SYMBOL_LANGUAGE(func) : 0,
                            DEMANGLE_PARAMS | DEMANGLE_ANSI);
  }
  xfree(owned);
  wrap_here("   ");
  if (sal.symtab != nullptr)
    printf_filtered(" (%s:%d)", sal.symtab->filename, sal.line);
  puts_filtered("; ");
  wrap_here("    ");
  printf_filtered("saved %s ", pc_regname);
  // The saved pc is asked of the frame itself, so it is shown even when there is no calling frame.
  print_numeric(frame_pc_unwind(fi));
  printf_filtered("\n");

  frame_info *next = get_next_frame(fi);
  if (calling_frame_info != nullptr) {
    printf_filtered(" called by frame at ");
    print_numeric(get_frame_base(calling_frame_info));
  }
  // The comma needs both neighbours, while the newline below needs either one.
  if (next != nullptr && calling_frame_info != nullptr)
    puts_filtered(",");
  wrap_here("   ");
  if (next != nullptr) {
    printf_filtered(" caller of frame at ");
    print_numeric(get_frame_base(next));
  }
  if (next != nullptr || calling_frame_info != nullptr)
    puts_filtered("\n");
  if (s != nullptr)
    printf_filtered(" source language %s.\n", language_str(s->language));

  CORE_ADDR arg_list = get_frame_args_address(fi);
  if (arg_list == 0)
    printf_filtered(" Arglist at unknown address.\n");
  else {
    printf_filtered(" Arglist at ");
    print_numeric(arg_list);
    printf_filtered(",");
    // The count is in words, not in declared arguments. When it is -1, print_frame_args shows only
    // the named ones.
    int numargs = frame_num_args(fi);
    if (numargs < 0)
      puts_filtered(" args: ");
    else if (numargs == 0)
      puts_filtered(" no args.");
    else if (numargs == 1)
      puts_filtered(" 1 arg: ");
    else
      printf_filtered(" %d args: ", numargs);
    print_frame_args(func, fi, numargs, kiv_stdout);
    puts_filtered("\n");
  }

  CORE_ADDR locals = get_frame_locals_address(fi);
  if (locals == 0)
    printf_filtered(" Locals at unknown address,");
  else {
    printf_filtered(" Locals at ");
    print_numeric(locals);
    printf_filtered(",");
  }

  // The locals line is still open here. print_previous_sp ends its own line, whereas
  // print_saved_registers leaves its list open, so a newline is due when registers were listed or
  // when no sp line was printed. With an sp line and no registers, nothing more is needed.
  bool sp_printed = print_previous_sp(fi, arch);
  int count = print_saved_registers(fi, arch);
  if (count != 0 || !sp_printed)
    puts_filtered("\n");
  (void)from_tty;
}

// ---------------------------------------------------------------------------
// info catch.

// Prints the labels of block B; the first "default" label counts, later
// ones are skipped.  Returns whether anything was printed.
static int print_block_frame_labels(const block *b, int *have_default, ui_file *stream)
{
  int values_printed = 0;
  dict_iterator iter;
  symbol *sym;
  ALL_BLOCK_SYMBOLS(b, iter, sym)
  {
    // have_default belongs to the caller and lasts for the whole walk, so a default label found in
    // one block also suppresses those in blocks visited later.
    if (strcmp(SYMBOL_LINKAGE_NAME(sym), "default") == 0) {
      if (*have_default)
        continue;
      *have_default = 1;
    }
    if (SYMBOL_CLASS(sym) != LOC_CODE_LABEL)
      continue;
    values_printed = 1;
    fputs_filtered(SYMBOL_PRINT_NAME(sym), stream);
    if (addressprint) {
      fprintf_filtered(stream, " ");
      print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, stream);
    }
    symtab_and_line sal = find_pc_line(SYMBOL_VALUE_ADDRESS(sym), 0);
    fprintf_filtered(stream, " in file %s, line %d\n",
                     sal.symtab != nullptr ? sal.symtab->filename : "??", sal.line);
  }
  return values_printed;
}

// The catch labels of FRAME: those of the blocks that follow each of the
// frame's enclosing blocks (up to the function's) in the block vector and
// end inside it, leaving out the blocks the pc has already passed.
static void print_frame_label_vars(frame_info *frame, ui_file *stream)
{
  const block *bl = get_frame_block(frame, nullptr);
  if (bl == nullptr) {
    fprintf_filtered(stream, "No symbol table info available.\n");
    return;
  }
  CORE_ADDR pc = get_frame_pc(frame);
  int index;
  // BLOCK_END is one past the block, so stepping back 4 gives an address inside it: an end of
  // 0x1040 looks up 0x103c.
  blockvector *bv = blockvector_for_pc(BLOCK_END(bl) - 4, &index);
  // One mark per block of the vector: the range searched for an outer block takes in blocks
  // already searched for an inner one, and the marks keep their labels from being printed twice.
  std::vector<char> blocks_printed(bv != nullptr ? BLOCKVECTOR_NBLOCKS(bv) : 0, 0);
  int values_printed = 0;
  int have_default = 0;

  while (bl != nullptr) {
    CORE_ADDR end = BLOCK_END(bl) - 4;
    // The marks and index both refer to one block vector, so every enclosing block has to come
    // from that same vector.
    if (bv != blockvector_for_pc(end, &index))
      error("blockvector blotch");
    // The search starts just after the position of bl, so the lookup must have found bl itself and
    // not some other block that covers the address.
    if (BLOCKVECTOR_BLOCK(bv, index) != bl)
      error("blockvector botch");
    int last_index = BLOCKVECTOR_NBLOCKS(bv);
    index += 1;
    while (index < last_index && BLOCK_END(BLOCKVECTOR_BLOCK(bv, index)) < pc)
      index++;
    while (index < last_index && BLOCK_END(BLOCKVECTOR_BLOCK(bv, index)) < end) {
      if (!blocks_printed[index]) {
        if (print_block_frame_labels(BLOCKVECTOR_BLOCK(bv, index), &have_default, stream))
          values_printed = 1;
        blocks_printed[index] = 1;
      }
      index++;
    }
    // A default label catches whatever reaches it, so the handlers of the blocks further out are
    // not listed.
    if (have_default)
      return;
    if (BLOCK_FUNCTION(bl) != nullptr)
      break;
    bl = BLOCK_SUPERBLOCK(bl);
  }
  if (!values_printed)
    fprintf_filtered(stream, "No catches.\n");
}

static void catch_info(char *, int)
{
  // The block labels are consulted only when the target has no callback for catch events or its
  // callback gives null.
  if (current_target.to_enable_exception_callback != nullptr &&
      current_target.to_enable_exception_callback(EX_EVENT_CATCH, 1) != nullptr) {
    printf_filtered("Info catch not supported with this target/compiler combination.\n");
    return;
  }
  if (deprecated_selected_frame == nullptr)
    error("No frame selected.");
  print_frame_label_vars(deprecated_selected_frame, kiv_stdout);
}

// ---------------------------------------------------------------------------
// return.

void return_command(char *retval_exp, int from_tty)
{
  // The order of the steps below matters. The value is evaluated and fetched while the frame still
  // exists, the user confirms before anything changes, the frames are popped, and only then is the
  // value stored, because popping restores the caller's registers and would overwrite it.
  if (!target_has_registers())
    error("No selected frame.");
  frame_info *thisframe = get_selected_frame();
  symbol *thisfun = get_frame_function(thisframe);
  kivarch *arch = current_kivarch;

  value *return_value = nullptr;
  const char *query_prefix = "";
  if (retval_exp != nullptr) {
    return_value = parse_and_eval(retval_exp);
    type *return_type = nullptr;
    // The target type of a function's type is what it returns. Without a symbol, or without a
    // known return type, the value is converted to int.
    if (thisfun != nullptr)
      return_type = TYPE_TARGET_TYPE(SYMBOL_TYPE(thisfun));
    if (return_type == nullptr)
      return_type = builtin_type_int;
    // Typedefs are stripped first, so that the tests on the type code below see the underlying
    // type.
    return_type = check_typedef(return_type);
    return_value = value_cast(return_type, return_value);
    // The value may live in the frame about to be popped.
    if (VALUE_LAZY(return_value))
      value_fetch_lazy(return_value);

    // In each of the cases that clear return_value the frames are still popped, but nothing is
    // stored. For the two that ignore a value the user gave, query_prefix puts the reason in front
    // of the confirmation question.
    int code = TYPE_CODE(return_type);
    if (code == TYPE_CODE_VOID)
      return_value = nullptr; // evaluated for its side effects only
    else if (!kivarch_return_value_p(arch) &&
             (code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION)) {
      query_prefix = "A structure or union return type is not supported by this architecture.\n"
                     "If you continue, the return value that you specified will be ignored.\n";
      return_value = nullptr;
    } else if (using_struct_return(return_type)) {
      query_prefix = "The location at which to store the function's return value is unknown.\n"
                     "If you continue, the return value that you specified will be ignored.\n";
      return_value = nullptr;
    }
  }

  if (from_tty) {
    int confirmed = thisfun == nullptr
                        ? query("%sMake selected stack frame return now? ", query_prefix)
                        : query("%sMake %s return now? ", query_prefix, SYMBOL_PRINT_NAME(thisfun));
    if (!confirmed)
      error("Not confirmed");
  }

  // Pop the frames inside the selected one, then the selected one.
  frame_id selected_id = get_frame_id(thisframe);
  // Each pop changes the registers and makes the cached frames stale, so the current frame is
  // fetched afresh and compared by id. With level 2 selected, the loop pops levels 0 and 1, and
  // the call after it pops the selected frame.
  while (true) {
    frame_info *frame = get_current_frame();
    frame_id current_id = get_frame_id(frame);
    if (frame_id_eq(current_id, selected_id))
      break;
    // If the selected frame is inner to the current one, it has been passed without a match; going
    // on would unwind the rest of the stack.
    if (frame_id_inner(selected_id, current_id))
      error("Problem while popping stack frames (corrupt stack?)");
    frame_pop(frame);
  }
  frame_pop(get_current_frame());

  if (return_value != nullptr) {
    type *return_type = VALUE_TYPE(return_value);
    // The first call passes no buffers and only asks for the convention; the second one writes the
    // value into the register cache.
    if (kivarch_return_value(arch, return_type, nullptr, nullptr, nullptr) !=
        RETURN_VALUE_REGISTER_CONVENTION)
      internal_error(__FILE__, __LINE__, "stack");
    kivarch_return_value(arch, return_type, current_regcache, nullptr,
                         VALUE_CONTENTS(return_value));
  }

  // Returning into an inferior call's dummy frame finishes that call.
  if (get_frame_type(get_current_frame()) == DUMMY_FRAME)
    frame_pop(get_current_frame());

  // The commands take a writable char pointer, which a string literal cannot give. Level 0 is now
  // the frame that was returned to.
  std::string zero = "0";
  if (from_tty)
    frame_command(zero.data(), 1);
  else
    select_frame_command(zero.data(), 0);
}

// ---------------------------------------------------------------------------
// Commands of the other command styles.

// "func NAME": select the innermost frame inside the function NAME.
static void func_command(char *arg, int)
{
  if (arg == nullptr)
    return;
  frame_info *fp = get_current_frame();
  std::string spec(arg);
  // decode_line_1 moves the pointer it is given, so it works on a copy while arg stays whole for
  // the message below.
  char *p = spec.data();
  sal_list sals = decode_line_1(&p, 1, nullptr, 0, nullptr, nullptr);
  std::vector<std::pair<CORE_ADDR, CORE_ADDR>> funcs;
  for (int i = 0; i < sals.nelts; i++) {
    CORE_ADDR lo = 0, hi = 0;
    // A location without a known function gets the range 0 to 0, which no pc can fall into; funcs
    // keeps one entry per location.
    if (sals.sals[i].pc == 0 || find_pc_partial_function(sals.sals[i].pc, nullptr, &lo, &hi) == 0)
      lo = hi = 0;
    funcs.emplace_back(lo, hi);
  }
  xfree(sals.sals);

  bool found = false;
  // The walk goes outward from the innermost frame and stops with fp at the first match, so a
  // recursive function gives its most recent call.
  while (!found && fp != nullptr) {
    CORE_ADDR pc = get_frame_pc(fp);
    // The upper bound is excluded: for a function from 0x100 to 0x140, a pc of 0x140 belongs to
    // the next one.
    for (const auto &f : funcs)
      if (f.first <= pc && pc < f.second)
        found = true;
    if (!found)
      fp = get_prev_frame(fp);
  }
  if (!found)
    printf_filtered("'%s' not within current stack frame.\n", arg);
  else if (fp != deprecated_selected_frame) {
    // Reached only when the match is not selected yet; if it already is, the command prints
    // nothing.
    select_frame(fp);
    print_stack_frame(fp, 1, PRINT_SOURCE_AND_LOCATION);
  }
}

static void backtrace_with_locals_command(char *arg, int from_tty)
{
  backtrace_full_command(arg, from_tty);
}

// args_info runs first and raises the error when no frame is selected, so locals_info is then not
// reached.
static void args_and_locals_command(char *, int from_tty)
{
  args_info(nullptr, from_tty);
  locals_info(nullptr, from_tty);
}

// ---------------------------------------------------------------------------
// Start-up.

// The raw bytes of register REGNO as the register cache holds them, for
// the register records of "set debug target".
static int trace_register_bytes(int regno, unsigned char *buf, int size)
{
  // Only what the cache already holds: reading anything else would fetch
  // it, and the fetch would be traced in turn.
  kivarch *arch = current_kivarch;
  if (current_regcache == nullptr || arch == nullptr || regno >= kivarch_num_regs(arch) ||
      !regcache_valid_p(current_regcache, regno))
    return 0;
  // A register without a size, or one larger than the caller's buffer, is reported as having no
  // bytes instead of being cut short.
  int n = register_size(arch, regno);
  if (n <= 0 || n > size)
    return 0;
  // An error while reading is turned into 0 bytes, so tracing does not interrupt the operation
  // being traced.
  bool ok = !catch_error([&] { regcache_raw_read(current_regcache, regno, buf); });
  return ok ? n : 0;
}

// Variables with computed locations (DWARF expressions and location
// lists) are read through the functions their symbol carries; frame
// arguments and locals are mostly such variables.
static const block *selected_block_for_names(void)
{
  // The hook has no use for the address, so null is passed for it; the result may be null when
  // there is no stack.
  return get_selected_block(nullptr);
}

void _initialize_stack(void)
{
  // These hooks let other parts of the debugger ask about the selected frame or the register cache
  // by calling through a pointer.
  get_frame_language_hook = get_frame_language;
  cp_selected_block_hook = selected_block_for_names;
  target_register_trace_hook = trace_register_bytes;

  add_com("return", class_stack, return_command,
          "Make selected stack frame return to its caller.\n"
          "Control remains in the debugger, but when you continue\n"
          "execution will resume in the frame above the one now selected.\n"
          "If an argument is given, it is an expression for the value to return.");

  add_com("up", class_stack, up_command,
          "Select and print stack frame that called this one.\n"
          "An argument says how many frames up to go.");
  add_com("up-silently", class_support, up_silently_command,
          "Same as the `up' command, but does not print anything.\n"
          "This is useful in command scripts.");

  add_com("down", class_stack, down_command,
          "Select and print stack frame called by this one.\n"
          "An argument says how many frames down to go.");
  // "do" and "dow" are prefixes of both down and down-silently, so they are given to down
  // explicitly. Each alias is added after the command it names, because it is attached to an
  // existing command.
  add_com_alias("do", "down", class_stack, 1);
  add_com_alias("dow", "down", class_stack, 1);
  add_com("down-silently", class_support, down_silently_command,
          "Same as the `down' command, but does not print anything.\n"
          "This is useful in command scripts.");

  add_com("frame", class_stack, frame_command,
          "Select and print a stack frame.\n"
          "With no argument, print the selected stack frame.  (See also \"info frame\").\n"
          "An argument specifies the frame to select.\n"
          "It can be a stack frame number or the address of the frame.\n"
          "With argument, nothing is printed if input is coming from\n"
          "a command file or a user-defined command.");
  add_com_alias("f", "frame", class_stack, 1);

  // The settings for the other command styles are read here once, so they must be set before this
  // function runs; changing them later adds no commands.
  if (xdb_commands) {
    add_com("L", class_stack, current_frame_command, "Print the current stack frame.\n");
    add_com_alias("V", "frame", class_stack, 1);
  }
  add_com("select-frame", class_stack, select_frame_command,
          "Select a stack frame without printing anything.\n"
          "An argument specifies the frame to select.\n"
          "It can be a stack frame number or the address of the frame.\n");

  add_com("backtrace", class_stack, backtrace_command,
          "Print backtrace of all stack frames, or innermost COUNT frames.\n"
          "With a negative argument, print outermost -COUNT frames.\n"
          "Use of the 'full' qualifier also prints the values of the local variables.\n");
  add_com_alias("bt", "backtrace", class_stack, 0);
  if (xdb_commands) {
    add_com_alias("t", "backtrace", class_stack, 0);
    add_com("T", class_stack, backtrace_with_locals_command,
            "Print backtrace of all stack frames, or innermost COUNT frames \n"
            "and the values of the local variables.\n"
            "With a negative argument, print outermost -COUNT frames.\n"
            "Usage: T <count>\n");
  }
  add_com_alias("where", "backtrace", class_alias, 0);
  // "info stack" shares its function with backtrace, so it takes the same count and "full"
  // qualifier.
  add_info("stack", backtrace_command, "Backtrace of the stack, or innermost COUNT frames.");
  add_info_alias("s", "stack", 1);
  add_info("frame", frame_info_command, "All about selected stack frame, or frame at ADDR.");
  add_info_alias("f", "frame", 1);
  add_info("locals", locals_info, "Local variables of current stack frame.");
  add_info("args", args_info, "Argument variables of current stack frame.");
  if (xdb_commands)
    add_com("l", class_info, args_and_locals_command,
            "Argument and local variables of current stack frame.");
  if (dbx_commands)
    add_com("func", class_stack, func_command,
            "Select the stack frame that contains <func>.\n"
            "Usage: func <name>\n");
  add_info("catch", catch_info, "Exceptions that can be caught in the current stack frame.");
}
