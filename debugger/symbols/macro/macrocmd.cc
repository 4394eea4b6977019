// The macro commands.

#include "debugger/symbols/macro/macrocmd.h"

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/macro/macroexp.h"
#include "debugger/symbols/macro/macrotab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

// Null until _initialize_macrocmd creates the table, so nothing may use it before that has run.
macro_table *macro_user_macros;

namespace {

// Head of the list of "macro" subcommands. It is passed by address to the prefix command and to
// the registrations below, and macro_command prints its help from it.
cmd_entry *macrolist;

// Frees a scope and an expansion when the command ends, by return or error.
struct scope_guard {
  // Owns both pointers, and either may be null: ms when the current place has no macro
  // information, text until an expansion has been stored. Put a new expansion into the guard
  // straight away, before output that might be interrupted.
  macro_scope *ms;
  char *text;
  ~scope_guard()
  {
    xfree(ms);
    xfree(text);
  }
};

void macro_command(char *, int)
{
  printf_unfiltered("\"macro\" must be followed by the name of a macro command.\n");
  help_list(macrolist, "macro ", -1, kiv_stdout);
}

void macro_expand_command(char *exp, int)
{
  // A command typed without an argument can arrive as null or as an empty string, so both are
  // tested, the null first.
  if (!exp || !*exp)
    error("You must follow the `macro expand' command with the expression you\n"
          "want to expand.");
  scope_guard g{default_macro_scope(), nullptr};
  if (g.ms) {
    // The lookup is bound to the default scope, so the expansion uses the definitions visible at
    // that place in the source. The text remains owned by the guard while it is printed.
    g.text = macro_expand(exp, standard_macro_lookup, g.ms);
    fputs_filtered("expands to: ", kiv_stdout);
    fputs_filtered(g.text, kiv_stdout);
    fputs_filtered("\n", kiv_stdout);
  } else
    fputs_filtered("KIV has no preprocessor macro information for that code.\n", kiv_stdout);
}

void macro_expand_once_command(char *exp, int)
{
  if (!exp || !*exp)
    error("You must follow the `macro expand-once' command with the expression\n"
          "you want to expand.");
  scope_guard g{default_macro_scope(), nullptr};
  if (g.ms)
    g.text = macro_expand_once(exp, standard_macro_lookup, g.ms);
  else
    fputs_filtered("KIV has no preprocessor macro information for that code.\n", kiv_stdout);
}

// "FILE:LINE" and then the inclusion chain up to the main file.
void show_pp_source_pos(ui_file *stream, macro_source *file, int line)
{
  fprintf_filtered(stream, "%s:%d\n", file->filename, line);
  while (file->includer) {
    fprintf_filtered(stream, "  included at %s:%d\n", file->includer->filename, file->include_line);
    file = file->includer;
  }
}

void info_macro_command(char *name, int)
{
  if (!name || !*name)
    error("You must follow the `info macro' command with the name of the macro\n"
          "whose definition you want to see.");
  scope_guard g{default_macro_scope(), nullptr};
  if (!g.ms)
    error("KIV has no preprocessor macro information for that code.");

  // The lookup takes a file and line because a macro can be defined, undefined and redefined along
  // the source; the answer is the definition in force at the scope's position.
  definition_body *d = macro_lookup_definition(g.ms->file, g.ms->line, name);
  if (d) {
    int line;
    // Uses the same file, line and name as the lookup above, so the place printed belongs to the
    // definition printed. It is called after a definition is known to exist.
    macro_source *file = macro_definition_location(g.ms->file, g.ms->line, name, &line);
    fprintf_filtered(kiv_stdout, "Defined at ");
    show_pp_source_pos(kiv_stdout, file, line);
    fprintf_filtered(kiv_stdout, "#define %s", name);
    // The parentheses depend on the kind of macro and not on the argument count, so a
    // function-like macro without parameters is shown as "F()" and differs from a plain "F".
    if (d->kind == macro_function_like) {
      fputs_filtered("(", kiv_stdout);
      for (int i = 0; i < d->argc; i++) {
        fputs_filtered(d->argv[i], kiv_stdout);
        // Separators go between parameters and not after the last: with argc 2 the comma follows
        // index 0 only, giving "(x, y)".
        if (i + 1 < d->argc)
          fputs_filtered(", ", kiv_stdout);
      }
      fputs_filtered(")", kiv_stdout);
    }
    fprintf_filtered(kiv_stdout, " %s\n", d->replacement);
  } else {
    fprintf_filtered(kiv_stdout,
                     "The symbol `%s' has no definition as a C/C++ preprocessor macro\n"
                     "at ",
                     name);
    // Shows the place that was searched, not one where the macro is defined, so that the user can
    // see which scope the answer holds for.
    show_pp_source_pos(kiv_stdout, g.ms->file, g.ms->line);
  }
}

void macro_define_command(char *, int)
{
  error("Command not implemented yet.");
}

void macro_undef_command(char *, int)
{
  error("Command not implemented yet.");
}

void macro_list_command(char *, int)
{
  error("Command not implemented yet.");
}

} // namespace

void _initialize_macrocmd(void)
{
  // Links macrolist to the word "macro" in the top-level command list. The subcommands that follow
  // are added to macrolist and so are reached through this prefix.
  add_prefix_cmd("macro", class_info, macro_command,
                 "Prefix for commands dealing with C preprocessor macros.", &macrolist, "macro ", 0,
                 &cmdlist);

  add_cmd("expand", no_class, macro_expand_command,
          "Fully expand any C/C++ preprocessor macro invocations in EXPRESSION.\n"
          "Show the expanded expression.",
          &macrolist);
  // The alias refers to its command by name within macrolist, so it is registered after "expand"
  // itself.
  add_alias_cmd("exp", "expand", no_class, 1, &macrolist);
  add_cmd("expand-once", no_class, macro_expand_once_command,
          "Expand C/C++ preprocessor macro invocations appearing directly in EXPRESSION.\n"
          "Show the expanded expression.\n"
          "\n"
          "This command differs from `macro expand' in that it only expands macro\n"
          "invocations that appear directly in EXPRESSION; if expanding a macro\n"
          "introduces further macro invocations, those are left unexpanded.\n"
          "\n"
          "`macro expand-once' helps you see how a particular macro expands,\n"
          "whereas `macro expand' shows you how all the macros involved in an\n"
          "expression work together to yield a pre-processed expression.",
          &macrolist);
  add_alias_cmd("exp1", "expand-once", no_class, 1, &macrolist);

  // Goes into infolist and not macrolist, which makes it "info macro" and not a subcommand of
  // "macro".
  add_cmd("macro", no_class, info_macro_command,
          "Show the definition of MACRO, and its source location.", &infolist);

  add_cmd("define", no_class, macro_define_command,
          "Define a new C/C++ preprocessor macro.\n"
          "The KIV command `macro define DEFINITION' is equivalent to placing a\n"
          "preprocessor directive of the form `#define DEFINITION' such that the\n"
          "definition is visible in all the inferior's source files.\n"
          "For example:\n"
          "  (kiv) macro define PI (3.1415926)\n"
          "  (kiv) macro define MIN(x,y) ((x) < (y) ? (x) : (y))",
          &macrolist);
  add_cmd("undef", no_class, macro_undef_command,
          "Remove the definition of the C/C++ preprocessor macro with the given name.", &macrolist);
  add_cmd("list", no_class, macro_list_command,
          "List all the macros defined using the `macro define' command.", &macrolist);

  macro_user_macros = new_macro_table(nullptr, nullptr);
}
