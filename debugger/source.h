// Source files: the search path for source files.
#ifndef DEBUGGER_SOURCE_H
#define DEBUGGER_SOURCE_H

// The directories searched for source files, separated by ':'.
extern char *source_path;

// Flags of openp.
enum {
  OPF_TRY_CWD_FIRST = 0x01,  // the name itself first; a name with "/" is not searched
  OPF_SEARCH_IN_PATH = 0x02, // search the path even for names with "/"
};

// Searches PATH (directories separated by ':'; "$cwd" is the current
// directory; null: ".") for STRING and opens it with MODE and PROT:
// the descriptor, or -1.  *FILENAME_OPENED, when asked for, receives the
// full name (heap) or null.
int openp(const char *path, int opts, const char *string, int mode, int prot,
          char **filename_opened);

void init_source_path(void);
// Adds the directories in DIRNAME to the front of the search path.
void directory_command(char *dirname, int from_tty);
// Forgets cached source-file positions and full names.
void forget_cached_source_info(void);

// The listing position: the symtab that listing continues in and the line
// the next plain listing starts at (none and 0 at first).
struct symtab_and_line get_current_source_symtab_and_line(void);
// Sets the listing position from SAL's symtab and line; returns the
// previous one (its other fields 0).
struct symtab_and_line set_current_source_symtab_and_line(const struct symtab_and_line *sal);

void _initialize_source(void);

#endif
