// The command-line front end: the prompt stack, the settings that change
// how input is read, and the signal handlers that turn interrupts and
// terminal stops into work done outside signal context.
#ifndef DEBUGGER_EVENT_TOP_H
#define DEBUGGER_EVENT_TOP_H

// The variable of "set prompt".
extern char *new_async_prompt;
// The annotation word used around the prompt.
extern const char *async_annotation_suffix;
// The "editing" setting.
extern int async_command_editing_p;

// The prompt stack holds at most this many entries.
enum { MAX_PROMPT_DEPTH = 10 };

// Empties the stack and puts {"", PROMPT, ""} at its base.
void init_prompt_stack(const char *prompt);
// Pushes copies of the three texts; a null PROMPT repeats the one below.
// Pushing onto a full stack is an error.
void push_prompt(const char *prefix, const char *prompt, const char *suffix);
// Pops the top entry (never the base), keeping a prompt set meanwhile.
void pop_prompt(void);
// The prompt text of the top entry, and its replacement.
char *top_prompt(void);
void set_top_prompt(const char *prompt);
// The text shown: prefix + prompt + suffix of the top entry (fresh).
char *full_top_prompt(void);

void set_async_prompt(void);
void set_async_editing_command(void);
void set_async_annotation_level(void);

void async_init_signals(void);
void handle_sigint(int sig);
void handle_stop_sig(int sig);
// Acts, in normal context, on the signals the handlers only noted: a
// hang-up ends the debugger (without asking); a terminal stop stops it
// and, once it is continued, shows PROMPT again.  Called by readers whose
// wait was interrupted.
void handle_pending_signals(const char *prompt);
// Whether a noted signal waits for handle_pending_signals.
int async_signal_pending(void);

// Shows TEXT, or the top prompt for null, and (with editing) starts
// editing a new line after it; nothing while the program runs in the
// foreground or the interpreter shows no prompt.
void display_kiv_prompt(const char *text);
// Attaches the command input to the event loop (with the line editor on a
// terminal), and detaches it.
void kiv_setup_cordovan(void);
void kiv_disable_cordovan(void);
// The descriptor of the command input (-1 until it is attached) and the
// event loop's handler of its input, for a target that stops watching the
// terminal while its program has it and watches it again afterwards.
int kiv_input_fd(void);
void stdin_event_handler(int error, void *client_data);
// Blocks terminal input while the program runs in the foreground, and
// gives it back.
void async_disable_stdin(void);
void async_enable_stdin(void);

// The reader the input descriptor's handler calls and the receiver of
// each complete line (a heap string, null at the end of input).  An
// interpreter with its own line syntax installs its receiver after
// kiv_setup_cordovan, and may read plainly with kiv_cordovan2.
extern void (*call_cordovan)(void *client_data);
extern void (*input_handler)(char *line);
// Reads one line from the command input without the line editor.
void kiv_cordovan2(void *client_data);

// The default command loop of the console: the first prompt, then the
// event loop.
void cli_command_loop(void);

#endif
