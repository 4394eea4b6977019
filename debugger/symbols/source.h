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

struct objfile;
struct symtab;
struct symtab_and_line;

// Opens the source file FILENAME of OBJFILE compiled in DIRNAME along the
// source path: a descriptor, or negative.  *FULLNAME caches the full name.
int find_and_open_source(struct objfile *objfile, const char *filename, const char *dirname,
                         char **fullname);
// Opens S's source file: a descriptor, or -1.
int open_source_file(struct symtab *s);
// The full name of S's source file (cached in S), or null when not found.
char *symtab_to_fullname(struct symtab *s);
// Builds S's table of line start offsets from the open file DESC.
void find_source_lines(struct symtab *s, int desc);

// Lists lines LINE up to STOPLINE (exclusive) of S; NOERROR: a missing
// file shows the line and file instead of the system error.
void print_source_lines(struct symtab *s, int line, int stopline, int noerror);
int get_first_line_listed(void);
int get_lines_to_list(void);
// The position listing continues from.
struct symtab_and_line get_current_source_symtab_and_line(void);
// Sets the position from SAL; returns the previous one.
struct symtab_and_line set_current_source_symtab_and_line(const struct symtab_and_line *sal);
// An error without symbols; otherwise chooses a default source file when
// there is no current one.
void set_default_source_symtab_and_line(void);
void clear_current_source_symtab_and_line(void);
// Forgets which source file the last listing tried to open.
void init_last_source_visited(void);
// OBJF is being freed: the current position, the last file looked at and
// the kept text of the last file listed let go of its symbol tables.
void source_forget_objfile(struct objfile *objf);
// Makes S (null: a default) the current source file.
void select_source_symtab(struct symtab *s);

void init_source_path(void);
// Adds the directories of DIRNAME (separated by ':', blanks or tabs) to
// the front of *WHICH_PATH in their order; one already there moves.
void mod_path(char *dirname, char **which_path);
// The same for one directory (PARSE_SEPARATORS 0) or several (1).
void add_path(const char *dirname, char **which_path, int parse_separators);
// The "directory" command: adds DIRNAME's directories to the front of the
// source path; none resets it.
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
