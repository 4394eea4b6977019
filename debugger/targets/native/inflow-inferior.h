// The terminal shared by the debugger and the native child: handing it to
// the program while it runs and taking it back at each stop, a separate
// terminal for the program, info terminal, and forwarding SIGINT to a
// program that is not in the debugger's process group.
#ifndef DEBUGGER_INFLOW_INFERIOR_H
#define DEBUGGER_INFLOW_INFERIOR_H

#include <string>

extern int inferior_process_group;
extern int terminal_is_ours;

void terminal_init_inferior_with_pgrp(int pgrp);
void terminal_init_inferior(void);
void terminal_save_ours(void);
void terminal_inferior(void);
void terminal_ours(void);
void terminal_ours_for_output(void);
void child_terminal_info(char *args, int from_tty);

// The terminal the next run uses (null: the debugger's), and the child's
// side of it between fork and exec.
void new_tty_prefork(const char *ttyname);
void new_tty(void);

void set_sigint_trap(void);
void clear_sigint_trap(void);
void set_sigio_trap(void);
void clear_sigio_trap(void);

// Puts the calling process in a process group of its own.
int kiv_setpgid(void);

// "O_RDWR | O_APPEND | 0x8000" for file-status flags.
std::string file_flags_text(int flags);

void _initialize_inflow(void);

#endif
