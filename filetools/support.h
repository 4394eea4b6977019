// Support routines shared by the file utilities (install, test): messages,
// the program-wide failure status, the standard-output check at exit,
// allocation that ends the program when memory runs out, complete writes,
// number reading, argument matching, the yes-or-no reader and the version text.
#ifndef FILETOOLS_SUPPORT_H
#define FILETOOLS_SUPPORT_H

#include <cstddef>
#include <cstdio>
#include <string>

// Message catalogue of the file utilities.
#define FILETOOLS_DOMAIN "marrowkit"
#define FILETOOLS_LOCALEDIR "/quillhaven/tools/share/locale"
const char *translate(const char *msgid);
#define _(text) translate(text)
#define N_(text) text

// Exit status of the fatal routines below; test makes it 2.
extern int failure_status;
// Called before the memory message when set.
extern void (*memory_failure_hook)();

// Report through the C library's error(): program name, message, and the
// system text for ERRNUM when non-zero; a non-zero STATUS ends the program.
void report(int status, int errnum, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Start-up common to both programs: locale, message domain, and lack of
// memory in containers made fatal.
void init_program_locale();

void set_stdout_check_name(const char *name);
void check_stdout_at_exit();
[[noreturn]] void memory_exhausted_die();

void *alloc_or_die(size_t size);
void *alloc_array_or_die(size_t count, size_t size);
void *alloc_zeroed_or_die(size_t size);
void *calloc_or_die(size_t count, size_t size);
void *realloc_or_die(void *block, size_t size);
void *realloc_array_or_die(void *block, size_t count, size_t size);
void *grow_or_die(void *block, size_t *size);
void *grow_array_or_die(void *block, size_t *count, size_t elsize);
void *memdup_or_die(const void *bytes, size_t size);
char *strdup_or_die(const char *text);
void free_if_set(void *block);

long write_retrying(int fd, const void *bytes, size_t count);
size_t write_all(int fd, const void *bytes, size_t count);

// Results of read_unsigned (bits may be combined with READ_BAD_SUFFIX).
enum read_result {
  READ_OK = 0,
  READ_OVERFLOW = 1,
  READ_BAD_SUFFIX = 2,
  READ_INVALID = 4,
};
int read_unsigned(const char *text, char **end, int base, unsigned long *value,
                  const char *suffixes);

// Match ARG against the null-terminated NAMES; VALUES holds one value of
// VALSIZE bytes per name.  Gives the index, -1 invalid, -2 ambiguous.
long match_argument(const char *arg, const char *const *names, const char *values, size_t valsize);
void report_bad_argument(const char *context, const char *arg, long problem);
void list_valid_arguments(const char *const *names, const char *values, size_t valsize);
long match_argument_or_die(const char *context, const char *arg, const char *const *names,
                           const char *values, size_t valsize, void (*exit_fn)());

bool read_yes_no();

// Version text; AUTHORS is a null-terminated list.
void print_version_text(FILE *stream, const char *command, const char *package, const char *version,
                        const char *const *authors);

// The current directory name as a new string, or null with errno set.
char *current_dir_name();

#endif
