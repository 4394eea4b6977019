// The top level: executing a command line, reading command lines (with
// continuation lines, comments, the "server " prefix, history expansion
// and the repeat of an empty line), the top-level settings, quitting and
// the version banner.  The start-up that calls every module's initialiser
// (kiv_init) is in init.h.
#ifndef DEBUGGER_TOP_H
#define DEBUGGER_TOP_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "debugger/base/utils.h" // LONGEST, CORE_ADDR

struct cmd_entry;
struct ui_file;

// The saved command line that an empty input line repeats.
extern char *line;
extern int linesize;
// 1 while the current line came with the "server " prefix.
extern int server_command;
// Where commands are read from: the standard input or a command file
// (null while a user-defined command runs).
extern FILE *instream;
// The command file being read and its last line read.
extern const char *source_file_name;
extern int source_line_number;
// The error prefix while command files are read: the prefix in force
// where the outermost file was sourced, then one "FILE:LINE: Error in
// sourced command file:" line per file, outermost first.  All the files
// share this buffer and each rewrites only its own line, from
// source_error_start on, so reading a line costs the same at any depth.
extern std::string source_error;
extern size_t source_error_start;

// Settings set by the command-line options.
extern int readnow_symbol_files;
extern int inhibit_kivinit;
extern int epoch_interface;
extern int write_files;
extern int use_windows;
extern int display_time;
extern int display_space;
extern char *interpreter_p;
extern char *lim_at_start;

extern int caution;             // "set confirm"
extern int history_expansion_p; // "set history expansion"
extern int sync_line_editing;
extern int save_history_on_exit; // "set history save"
extern int history_limit;        // "set history size"
extern char *saved_history_file; // "set history filename"
extern int exec_done_display_p;

// Front-end hooks.
extern void (*deprecated_init_ui_hook)(char *argv0);
extern void (*pre_init_ui_hook)(void);
extern char *(*deprecated_cordovan_hook)(const char *prompt);
extern void (*deprecated_call_command_hook)(cmd_entry *c, char *arg, int from_tty);
extern void (*window_hook)(FILE *stream, const char *prompt);
extern void (*after_char_processing_hook)(void);
// Called after the program was attached to or detached from.
extern void (*deprecated_attach_hook)(void);
extern void (*deprecated_detach_hook)(void);

// Run before and after every command by the modules of the layers above,
// which install them from their initialisers: the values module frees
// the temporary values of the last command, the language module
// announces a change of the current language.
extern void (*before_command_hook)(void);

// Expression arguments of commands: the value of TEXT, parsed and
// evaluated in the current language, as an integer or as a target
// address.  The expression evaluator installs the hooks behind them; until
// it does, an argument is an integer constant.
LONGEST parse_and_eval_long(const char *text);
CORE_ADDR parse_and_eval_address(const char *text);
extern LONGEST (*parse_and_eval_long_hook)(const char *text);
extern CORE_ADDR (*parse_and_eval_address_hook)(const char *text);
extern void (*after_command_hook)(void);

void execute_command(char *p, int from_tty);
char *command_line_input(const char *prompt, int repeat, const char *annotation_suffix);
void dont_repeat(void);
char *kiv_cordovan(const char *prompt);
char *kiv_cordovan_wrapper(const char *prompt);
// Counts a line that a command read from the command file being sourced
// by itself, so that errors still name the right line.
void note_command_file_line(void);
void read_command_file(FILE *stream);
// Runs COMMAND with the breakpoint commands of a stop it causes, and
// prints the statistics lines of --statistics.
void run_command_line(char *command, int from_tty);
// Memory in use since start-up, and the statistics lines of a command
// that started at START_TIME with START_SPACE in use.
long space_in_use(void);
void print_command_statistics(long start_time, long start_space);
void command_loop(void);

char *get_prompt(void);
void set_prompt(const char *s);
int input_from_terminal_p(void);
int quit_confirm(void);
[[noreturn]] void quit_force(char *args, int from_tty);
void init_history(void);
void print_kiv_version(ui_file *stream);

void show_commands(char *args, int from_tty);
void set_history(char *args, int from_tty);
void show_history(char *args, int from_tty);
void set_verbose(char *args, int from_tty, cmd_entry *c);

// Registers the top-level settings (prompt, editing, history, confirm,
// annotate...) and sets up the line reader.
void init_main(void);

#endif
