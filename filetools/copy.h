// File copying engine: copies one file-system object under the control of
// an options record, with the safety rules of a copy command (no copying a
// file onto itself, backups, prompts, attribute preservation, hard links,
// undoing a failed copy's backup).
#ifndef FILETOOLS_COPY_H
#define FILETOOLS_COPY_H

#include <sys/stat.h>
#include <sys/types.h>

#include "filetools/paths.h"

struct htable;

enum dereference_mode {
  DEREF_NEVER = 2,
  DEREF_COMMAND_LINE = 3,
  DEREF_ALWAYS = 4,
};

enum interactive_mode {
  I_ALWAYS_NO = 2,
  I_ASK = 3,
  I_UNSPECIFIED = 4,
};

enum sparse_mode {
  SPARSE_AUTO = 2,
  SPARSE_ALWAYS = 3,
};

struct copy_options {
  backup_kind backup_type;
  int copy_as_regular;
  int dereference;
  int unlink_dest_before_opening;
  int unlink_dest_after_failed_open;
  int hard_link;
  int interactive;
  int move_mode;
  uid_t myeuid;
  int one_file_system;
  int preserve_ownership;
  int preserve_mode;
  int preserve_timestamps;
  int preserve_links;
  int require_preservation;
  int recursive;
  int set_mode;
  mode_t mode;
  int sparse_mode;
  int symbolic_link;
  int update;
  int verbose;
  int stdin_tty;
  htable *created_files;
  htable *seen_sources;
};

// Copies SRC to DST; 0 on success, 1 on failure.  RENAME_SUCCEEDED may be null.
int copy_one_file(const char *src, const char *dst, bool dst_known_absent,
                  const copy_options *options, bool *copied_into_self, bool *rename_succeeded);

// Remembered copies: source inode and device to the destination name.
void copied_files_init();
const char *remember_copied(const char *dst, ino_t ino, dev_t dev);
const char *copied_file_lookup(ino_t ino, dev_t dev);
void forget_copied(ino_t ino, dev_t dev);
bool remember_created(const char *name);

// Created destination files (and seen sources): names with their file ids.
void created_files_init(copy_options *options);
htable *created_files_table_new();
bool created_file_seen(const htable *table, const char *name, const struct stat *st);
void record_created_file(htable *table, const char *name, const struct stat *st);

#endif
