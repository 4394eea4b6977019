// Maintenance dumps of the symbol tables: full, partial and minimal
// symbols, the object files and their symbol tables, a consistency check
// and statistics.  The maintenance commands call these.
#ifndef DEBUGGER_SYMMISC_H
#define DEBUGGER_SYMMISC_H

#include <cstdio>

// "maintenance print symbols|psymbols|msymbols OUTFILE [SOURCE]".
void maintenance_print_symbols(char *args, int from_tty);
void maintenance_print_psymbols(char *args, int from_tty);
void maintenance_print_msymbols(char *args, int from_tty);
void maintenance_print_objfiles(char *args, int from_tty);
// "maintenance info symtabs|psymtabs [REGEXP]".
void maintenance_info_symtabs(char *regexp, int from_tty);
void maintenance_info_psymtabs(char *regexp, int from_tty);
void maintenance_check_symtabs(char *args, int from_tty);

// Statistics of every object file and of their symbol byte caches.
void print_objfile_statistics(void);
void print_symbol_bcache_statistics(void);

// The C library's standard streams, for dumps called by hand.
extern FILE *std_in;
extern FILE *std_out;
extern FILE *std_err;

// Releases what SYMTAB owns outside its objfile's pool (through its free
// routine); the rest goes with the pool.
void free_symtab(struct symtab *s);

void _initialize_symmisc(void);

#endif
