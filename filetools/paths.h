// File-name arithmetic, directory listing and creation, time stamps and
// backup naming for install and its copying engine.
#ifndef FILETOOLS_PATHS_H
#define FILETOOLS_PATHS_H

#include <cstddef>
#include <ctime>
#include <string>
#include <sys/types.h>

enum backup_kind {
  no_backups = 0,
  simple_backups = 1,
  numbered_existing_backups = 2,
  numbered_backups = 3,
};

// Program-wide suffix of simple backups ("~" unless the caller replaces it).
extern const char *simple_backup_suffix;

const char *last_component(const char *name);
size_t last_component_length(const char *name);
size_t dir_length(const char *name);
std::string dir_part(const char *name);
// Removes trailing slashes in place (a lone "/" stays); gives the first
// removed character, or '\0' when nothing was removed.
char strip_slashes(char *name);
// DIR, one slash and NAME without trailing slashes; *NAME_START (when given)
// receives the offset where NAME begins.  A null DIR gives NAME itself.
std::string join_names(const char *dir, const char *name, size_t *name_start);
bool is_directory(const char *name);
bool same_file_name(const char *a, const char *b);
// All entry names but "." and "..", each followed by a zero byte, then one
// more zero byte.  False with errno set on failure.
bool read_dir_names(const char *dir, std::string &names);

struct saved_cwd {
  int desc;
  char *name;
};
int save_cwd(saved_cwd *cwd);
int restore_cwd(const saved_cwd *cwd);
void free_cwd(saved_cwd *cwd);

int set_file_times(const char *name, time_t atime, long ansec, time_t mtime, long mnsec);
// The text of a symbolic link; false with errno set when readlink fails.
bool read_link_text(const char *name, std::string &text);

// The backup name of FILE under KIND; *NUMBERED (when given) tells whether
// it is a numbered one.  Empty with errno set when no name can be made that
// is this file's alone: a numbered suffix that does not fit the directory's
// name-length limit, or a name already at that limit.
std::string backup_file_name(const char *file, backup_kind kind, bool *numbered = nullptr);
backup_kind backup_method(const char *context, const char *text, void (*usage_exit)());
backup_kind backup_method_or_die(const char *context, const char *text, void (*usage_exit)());

// Creates PATH with all missing parents; 0 on success, 1 on failure.
// Owner and group ids of (uid_t)-1 / (gid_t)-1 leave them unchanged.
int make_dir_path(const char *path, mode_t mode, mode_t parent_mode, uid_t owner, gid_t group,
                  bool keep_existing, const char *verbose_format);

#endif
