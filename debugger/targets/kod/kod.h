// Kernel-object display: the setting "os" names the operating system of
// the target, loads its kernel-object library and adds an info
// sub-command of the system's name that lists kernel objects, which the
// library asks the target for through partial reads of the kernel-object
// kind.  The only library is Cisco's.
#ifndef DEBUGGER_KOD_H
#define DEBUGGER_KOD_H

// The value of "os": null or empty when no system is set.
extern char *operating_system;

typedef void kod_display_callback_ftype(const char *text);
// Performs QUERY; the reply goes to BUF, which holds *SIZE bytes (0: set
// *SIZE to the largest reply the target allows).
typedef void kod_query_callback_ftype(const char *query, char *buf, int *size);

// The Cisco library.  The open returns an own identification text.
char *cisco_kod_open(kod_display_callback_ftype *display, kod_query_callback_ftype *query);
void cisco_kod_request(char *arg, int from_tty);
void cisco_kod_close(void);

void kod_query_callback(const char *query, char *buf, int *size);
void kod_display_callback(const char *text);

void _initialize_kod(void);

#endif
