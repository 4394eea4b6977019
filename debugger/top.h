// The top level: executing a command line, reading command lines (with
// continuation lines, comments, the "server " prefix, history expansion
// and the repeat of an empty line), the top-level settings, quitting, the
// version banner and the initialisation of every module.
#ifndef DEBUGGER_TOP_H
#define DEBUGGER_TOP_H

#include <cstdio>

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
// The command file being read and its last line read; the error prefix
// buffer and the prefix put before it.
extern const char *source_file_name;
extern int source_line_number;
extern char *source_error;
extern const char *source_pre_error;

// Settings set by the command-line options.
extern int readnow_symbol_files;
extern int inhibit_kivinit;
extern int epoch_interface;
extern int write_files;
extern int annotation_level;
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

void execute_command(char *p, int from_tty);
char *command_line_input(const char *prompt, int repeat, const char *annotation_suffix);
void dont_repeat(void);
char *kiv_cordovan(const char *prompt);
char *kiv_cordovan_wrapper(const char *prompt);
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

void kiv_init(char *argv0);

#endif
