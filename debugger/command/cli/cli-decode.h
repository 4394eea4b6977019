// The command table: every command and every set/show setting is an entry
// in a name-sorted singly linked list; a prefix command ("info", "set",
// "show print") owns a further list of its sub-commands.  This module
// creates, removes and looks up entries, prints help and apropos listings,
// warns about deprecated commands and completes command names.
#ifndef DEBUGGER_CLI_CLI_DECODE_H
#define DEBUGGER_CLI_CLI_DECODE_H

#include <regex.h>

#include "debugger/base/utils.h" // enum auto_boolean

struct ui_file;
struct command_line;
struct cmd_entry;

// Command classes.  A help class is an entry of that class without a
// dispatcher in the top-level list.
enum command_class {
  all_classes = -2,  // argument of help_list only
  all_commands = -1, // argument of help_list only
  no_class = -1,
  class_run = 0,
  class_vars = 1, // "data"
  class_stack = 2,
  class_files = 3,
  class_support = 4,
  class_info = 5, // "status"
  class_breakpoint = 6,
  class_trace = 7,
  class_alias = 8,
  class_obscure = 9,
  class_user = 10,
  class_maintenance = 11,
  class_pseudo = 12,
  class_tui = 13,
  class_xdb = 14
};

// What kind of variable a set/show entry works on.
enum var_types {
  var_boolean = 0,         // int: 1 on, 0 off
  var_auto_boolean = 1,    // int holding an auto_boolean
  var_uinteger = 2,        // unsigned int; UINT_MAX means unlimited
  var_integer = 3,         // int; INT_MAX means unlimited
  var_string = 4,          // char *, escapes processed
  var_string_noescape = 5, // char *, taken as typed
  var_filename = 6,        // char *, tilde-expanded
  var_zinteger = 7,        // int; 0 is an ordinary value
  var_enum = 8             // const char *, one of the entry's keywords
};

enum cmd_types { not_set_cmd = 0, set_cmd = 1, show_cmd = 2 };

// Flag bits of an entry.
enum {
  CMD_DEPRECATED = 0x1,      // the command is deprecated
  CMD_DEPRECATED_WARN = 0x2, // warn the user on the next use
  CMD_OWNS_REPLACEMENT = 0x4 // the replacement text belongs to the entry
};

// A plain command routine: (argument text or null, from-terminal flag).
typedef void cmd_cfunc_ftype(char *args, int from_tty);
// A set/show routine: (argument text or null, from-terminal flag, entry).
typedef void cmd_sfunc_ftype(char *args, int from_tty, cmd_entry *c);
// The routine that runs an entry; it calls the entry's handler.
typedef void cmd_dispatch_ftype(cmd_entry *c, char *args, int from_tty);
// (text, word) -> null-terminated array of fresh strings, or null.
typedef char **completer_ftype(char *text, char *word);
typedef void pre_show_hook_ftype(cmd_entry *c);

struct cmd_entry {
  cmd_entry *next;
  const char *name; // by reference, not copied
  cmd_dispatch_ftype *dispatcher;
  union {
    cmd_cfunc_ftype *plain;
    cmd_sfunc_ftype *setshow;
  } handler;
  void *context;
  const char *doc;
  const char *replacement;
  pre_show_hook_ftype *pre_show_hook;
  cmd_entry *hook_pre;     // user command run before this one
  cmd_entry *hook_post;    // user command run after this one
  cmd_entry **sub_list;    // a prefix command's own list
  const char *prefix_name; // "info ", "show print "
  completer_ftype *completer;
  void *var;
  const char *const *enums; // allowed words of an enum setting
  command_line *user_commands;
  cmd_entry *hookee_pre;  // the command this pre-hook hooks
  cmd_entry *hookee_post; // the command this post-hook hooks
  cmd_entry *aliased;     // for an alias, the entry it stands for
  // The small members last, together: start-up makes some 600 entries.
  int cmd_class; // enum command_class
  int flags;
  int hook_in;  // set while a hook of this command runs
  int type;     // enum cmd_types
  int var_type; // enum var_types
  signed char allow_unknown;
  char abbrev_flag;   // hidden from help and completion
  bool doc_allocated; // doc was built here and is freed with the entry
};

// Whether the text UI's windows are shown, which makes "+", "<", ">" and
// "$" command names too (installed by the text UI).
extern int (*tui_active_hook)(void);

// The marker lookup_cmd_1 returns for an ambiguous word.
extern cmd_entry *const CMD_LIST_AMBIGUOUS;

// Creating entries.
cmd_entry *add_cmd(const char *name, int theclass, cmd_cfunc_ftype *fun, const char *doc,
                   cmd_entry **list);
cmd_entry *add_com(const char *name, int theclass, cmd_cfunc_ftype *fun, const char *doc);
cmd_entry *add_info(const char *name, cmd_cfunc_ftype *fun, const char *doc);
cmd_entry *add_prefix_cmd(const char *name, int theclass, cmd_cfunc_ftype *fun, const char *doc,
                          cmd_entry **sub_list, const char *prefix_name, int allow_unknown,
                          cmd_entry **list);
cmd_entry *add_abbrev_prefix_cmd(const char *name, int theclass, cmd_cfunc_ftype *fun,
                                 const char *doc, cmd_entry **sub_list, const char *prefix_name,
                                 int allow_unknown, cmd_entry **list);
cmd_entry *add_alias_cmd(const char *name, const char *oldname, int theclass, int abbrev_flag,
                         cmd_entry **list);
cmd_entry *add_com_alias(const char *name, const char *oldname, int theclass, int abbrev_flag);
cmd_entry *add_info_alias(const char *name, const char *oldname, int abbrev_flag);
cmd_entry *add_set_or_show_cmd(const char *name, int type, int theclass, int var_type, void *var,
                               const char *doc, cmd_entry **list);
cmd_entry *add_set_cmd(const char *name, int theclass, int var_type, void *var, const char *doc,
                       cmd_entry **list);
cmd_entry *add_set_enum_cmd(const char *name, int theclass, const char *const *enumlist,
                            const char **var, const char *doc, cmd_entry **list);
cmd_entry *deprecated_add_show_from_set(cmd_entry *setcmd, cmd_entry **list);

// Each makes a set entry in SET_LIST and a show entry in SHOW_LIST.
// FMT is accepted for the callers' sake and not used.
void add_setshow_boolean_cmd(const char *name, int theclass, int *var, const char *set_doc,
                             const char *show_doc, const char *help_doc, const char *fmt,
                             cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                             cmd_entry **set_list, cmd_entry **show_list);
void add_setshow_auto_boolean_cmd(const char *name, int theclass, enum auto_boolean *var,
                                  const char *set_doc, const char *show_doc, const char *help_doc,
                                  const char *fmt, cmd_sfunc_ftype *set_func,
                                  cmd_sfunc_ftype *show_func, cmd_entry **set_list,
                                  cmd_entry **show_list);
void add_setshow_uinteger_cmd(const char *name, int theclass, unsigned int *var,
                              const char *set_doc, const char *show_doc, const char *help_doc,
                              const char *fmt, cmd_sfunc_ftype *set_func,
                              cmd_sfunc_ftype *show_func, cmd_entry **set_list,
                              cmd_entry **show_list);
void add_setshow_zinteger_cmd(const char *name, int theclass, int *var, const char *set_doc,
                              const char *show_doc, const char *help_doc, const char *fmt,
                              cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                              cmd_entry **set_list, cmd_entry **show_list);
void add_setshow_string_cmd(const char *name, int theclass, char **var, const char *set_doc,
                            const char *show_doc, const char *help_doc, const char *fmt,
                            cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                            cmd_entry **set_list, cmd_entry **show_list);
void add_setshow_filename_cmd(const char *name, int theclass, char **var, const char *set_doc,
                              const char *show_doc, const char *help_doc, const char *fmt,
                              cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                              cmd_entry **set_list, cmd_entry **show_list);

// Entry accessors.
void set_cmd_cfunc(cmd_entry *c, cmd_cfunc_ftype *fun);
void set_cmd_sfunc(cmd_entry *c, cmd_sfunc_ftype *fun);
int cmd_cfunc_eq(cmd_entry *c, cmd_cfunc_ftype *fun);
void set_cmd_context(cmd_entry *c, void *context);
void *get_cmd_context(cmd_entry *c);
int cmd_type(cmd_entry *c);
void set_cmd_completer(cmd_entry *c, completer_ftype *completer);
cmd_entry *deprecate_cmd(cmd_entry *c, const char *replacement);
int cmd_func_p(cmd_entry *c);
void cmd_func(cmd_entry *c, char *args, int from_tty);
void not_just_help_class_command(char *args, int from_tty);

// Removing.
void delete_cmd(const char *name, cmd_entry **list);

// Looking up.  LINE is advanced past the words that were consumed.
cmd_entry *lookup_cmd_1(char **line, cmd_entry *list, cmd_entry **result_list,
                        int ignore_help_classes);
cmd_entry *lookup_cmd(char **line, cmd_entry *list, const char *cmdtype, int allow_unknown,
                      int ignore_help_classes);
int lookup_cmd_composition(char *text, cmd_entry **alias, cmd_entry **prefix_cmd, cmd_entry **cmd);
void deprecated_cmd_warning(char **text);

// Help.
void help_cmd(char *command, ui_file *stream);
void help_list(cmd_entry *list, const char *cmdtype, int theclass, ui_file *stream);
void help_cmd_list(cmd_entry *list, int theclass, const char *prefix, int recurse, ui_file *stream);
void print_doc_line(ui_file *stream, const char *doc);
void apropos_cmd(ui_file *stream, cmd_entry *commandlist, struct re_pattern_buffer *regex,
                 const char *prefix);

// Completion.
char **complete_on_cmdlist(cmd_entry *list, char *text, char *word);
char **complete_on_enum(const char *const *enumlist, char *text, char *word);

#endif
