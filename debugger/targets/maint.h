// Commands for the people who maintain KIV: the "maintenance" prefix (alias
// "mt") with its info, print, set and show lists, internal errors and core
// dumps on request, the demangler, section listings, address translation,
// command deprecation, timing and space statistics and profiling; and the
// watchdog setting of the target code.
#ifndef DEBUGGER_MAINT_H
#define DEBUGGER_MAINT_H

struct cmd_entry;

// "maintenance set" and "maintenance show".
extern cmd_entry *maintenance_set_cmdlist;
extern cmd_entry *maintenance_show_cmdlist;

// Seconds a low-level step or continue of the target may take before it
// is an error; 0 waits for ever ("set watchdog").
extern int watchdog;

// "maintenance print statistics": the object-file statistics, then those
// of the symbol byte caches.
void maintenance_print_statistics(char *args, int from_tty);

void _initialize_maint_cmds(void);
void _initialize_maint_dwarf2(void);

#endif
