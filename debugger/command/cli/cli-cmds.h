// The command lists every module registers into, and the basic built-in
// commands: help classes, help, quit, source, cd, pwd, echo, info, show.
#ifndef DEBUGGER_CLI_CLI_CMDS_H
#define DEBUGGER_CLI_CLI_CMDS_H

struct cmd_entry;

// List heads (address of the first entry; empty after init_cmd_lists).
extern cmd_entry *cmdlist;
extern cmd_entry *infolist;
extern cmd_entry *togglelist;
extern cmd_entry *stoplist;
extern cmd_entry *deletelist;
extern cmd_entry *enablebreaklist;
extern cmd_entry *setlist;
extern cmd_entry *unsetlist;
extern cmd_entry *showlist;
extern cmd_entry *sethistlist;
extern cmd_entry *showhistlist;
extern cmd_entry *unsethistlist;
extern cmd_entry *maintenancelist;
extern cmd_entry *maintenanceinfolist;
extern cmd_entry *maintenanceprintlist;
extern cmd_entry *enablelist;
extern cmd_entry *disablelist;
extern cmd_entry *setprintlist;
extern cmd_entry *showprintlist;
extern cmd_entry *setchecklist;
extern cmd_entry *showchecklist;
extern cmd_entry *setdebuglist;
extern cmd_entry *showdebuglist;

// Called after "cd" changed the current directory (the source module
// forgets the full names it found relative to the old one).
extern void (*directory_changed_hook)(void);
// The "list" command's work, installed by the source-file module: it
// decodes locations and lists lines, both of the symbol layer.
extern void (*list_command_hook)(char *arg, int from_tty);
// The body of "edit", installed by the source module.
extern void (*edit_command_hook)(char *arg, int from_tty);

#include "debugger/base/utils.h"

struct ui_out;

// The disassemble command lists code through the modules above the command
// language that own the function bounds and the disassembly listing; the
// start-up installs them.  find_pc_partial_function_hook answers the name
// and [*ADDRESS, *ENDADDR) of the function containing PC (0: none);
// kiv_disassembly_hook lists [LOW, HIGH).
extern int (*find_pc_partial_function_hook)(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                                            CORE_ADDR *endaddr);
extern void (*kiv_disassembly_hook)(ui_out *uiout, const char *file_string, int line,
                                    int mixed_source_and_assembly, int how_many, CORE_ADDR low,
                                    CORE_ADDR high);
// Without an argument the command lists the function around the pc of the
// selected frame, which the frame layer answers through this hook (0: no
// frame is selected).
extern int (*selected_frame_pc_hook)(CORE_ADDR *pc);
// The text UI's disassembly window, installed by the text UI: while its
// windows are on, the listing of a function starts so that the address is
// centred; a shown disassembly window takes the listing (1) instead of the
// command's output (0).
extern CORE_ADDR (*tui_get_low_disassembly_address_hook)(CORE_ADDR low, CORE_ADDR pc);
extern int (*tui_show_assembly_hook)(CORE_ADDR addr);

// Mode switches set by the command-line options.
extern int dbx_commands;
extern int xdb_commands;

extern int max_user_call_depth;
extern int info_verbose;
extern int remote_debug;
extern int remote_timeout;
extern int baud_rate;

// The debugger's notion of the current directory (absolute after the first
// cd).
extern char *current_directory;

// The first size tried for the system's current directory; longer names
// are read into a larger buffer.
enum { KIV_DIRBUF_SIZE = 1024 };
// The system's current directory as a fresh string of any length, or null
// (with errno set) when it cannot be read.
char *kiv_getcwd();

#include <string>

// DIR with "." components removed and ".." resolved against the component
// before it; leading ".." components directly under the root stay.
std::string canonicalize_directory(const std::string &dir);

void init_cmd_lists();
// The head of every command list above, for code that saves and restores
// them all.
extern cmd_entry **const all_cmd_lists[];
extern const size_t all_cmd_lists_count;
void init_cli_cmds();

// Raises "Argument required (WHY)."
[[noreturn]] void error_no_arg(const char *why);
int is_complete_command(cmd_entry *c);

// Runs the editor (EDITOR, else /bin/ex) at LINE of FILENAME, which is
// relative to DIRNAME (the current directory when null); a null FILENAME
// edits "unknown".  The shell (SHELL, else /bin/sh) runs the command
// "EDITOR +LINE 'PATH'", the path quoted so that it stays one word.
void edit_source_file(const char *dirname, const char *filename, int line);
// TEXT quoted as one word for a POSIX shell.
std::string shell_quote(const char *text);

void cd_command(char *dir, int from_tty);
void source_command(char *arg, int from_tty);
void quit_command(char *args, int from_tty);
void apropos_command(char *arg, int from_tty);
void pwd_command(char *args, int from_tty);
void echo_command(char *text, int from_tty);

#endif
