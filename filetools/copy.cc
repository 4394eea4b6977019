// File copying engine.
#include "filetools/copy.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "filetools/htable.h"
#include "filetools/quote.h"
#include "filetools/support.h"

namespace {

// ---- Remembered copies ---------------------------------------------------

struct copied_entry {
  ino_t ino;
  dev_t dev;
  char *name;
};

htable *copied_files_table = nullptr;

size_t copied_hash(const void *e, size_t n)
{
  return ((const copied_entry *)e)->ino % n;
}

bool copied_equal(const void *a, const void *b)
{
  auto x = (const copied_entry *)a, y = (const copied_entry *)b;
  return x->ino == y->ino && x->dev == y->dev;
}

void copied_free(void *e)
{
  free(((copied_entry *)e)->name);
  free(e);
}

// ---- Created files ---------------------------------------------------------

struct created_entry {
  char *name;
  ino_t ino;
  dev_t dev;
};

size_t created_hash(const void *e, size_t n)
{
  auto c = (const created_entry *)e;
  return (string_hash_rot9(c->name, n) | (size_t)c->ino) % n;
}

bool created_equal(const void *a, const void *b)
{
  auto x = (const created_entry *)a, y = (const created_entry *)b;
  return x->ino == y->ino && x->dev == y->dev && same_file_name(x->name, y->name);
}

void created_free(void *e)
{
  free(((created_entry *)e)->name);
  free(e);
}

// Names used in messages about the whole command-line copy.
const char *top_level_src = "";
const char *top_level_dst = "";

// Devices and inodes of the directories being copied, outermost first.
struct dir_chain {
  dev_t dev;
  ino_t ino;
  const dir_chain *parent;
};

bool same_inode(const struct stat &a, const struct stat &b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool is_writable_by_me(const char *name)
{
  return euidaccess(name, W_OK) == 0;
}

bool ask_overwrite(const char *dst, const struct stat &dst_st)
{
  if (!is_writable_by_me(dst))
    fprintf(stderr, _("%s: overwrite %s, overriding mode %04lo? "), program_invocation_name,
            quote_name(dst), (unsigned long)(dst_st.st_mode & 07777));
  else
    fprintf(stderr, _("%s: overwrite %s? "), program_invocation_name, quote_name(dst));
  return read_yes_no();
}

// Same-file rules: whether copying SRC onto the existing DST is safe.
bool same_file_verdict(const char *src, const struct stat &src_st, const char *dst,
                       const struct stat &dst_st, const copy_options *x, bool *return_now,
                       bool *unlink_src)
{
  bool same = same_inode(src_st, dst_st);
  *return_now = false;
  *unlink_src = false;
  if (same && x->hard_link) {
    *return_now = true;
    return true;
  }
  struct stat src_l, dst_l;
  if (x->dereference == DEREF_NEVER) {
    if (S_ISLNK(src_st.st_mode) && S_ISLNK(dst_st.st_mode))
      return !same_file_name(src, dst);
    src_l = src_st;
    dst_l = dst_st;
  } else {
    if (!same)
      return true;
    if (lstat(dst, &dst_l) != 0 || lstat(src, &src_l) != 0)
      return true;
    if (S_ISLNK(src_l.st_mode) && S_ISLNK(dst_l.st_mode) && x->unlink_dest_before_opening)
      return true;
  }
  bool same_link = same_inode(src_l, dst_l);
  if (x->backup_type != no_backups) {
    if (!same_link)
      return !(!x->move_mode && x->dereference != DEREF_NEVER && S_ISLNK(src_l.st_mode) &&
               !S_ISLNK(dst_l.st_mode));
    return !same_file_name(src, dst);
  }
  if (x->move_mode || x->unlink_dest_before_opening) {
    if (S_ISLNK(dst_l.st_mode))
      return true;
    if (same_link && dst_l.st_nlink > 1 && !same_file_name(src, dst)) {
      if (x->move_mode) {
        *unlink_src = true;
        *return_now = true;
      }
      return true;
    }
  }
  if (!S_ISLNK(src_l.st_mode) && !S_ISLNK(dst_l.st_mode)) {
    if (!same_link)
      return true;
    if (x->hard_link) {
      *return_now = true;
      return true;
    }
  }
  if (x->unlink_dest_before_opening && S_ISLNK(dst_l.st_mode))
    return dst_l.st_dev == src_l.st_dev;
  if (x->dereference != DEREF_NEVER)
    return false;
  struct stat src_f, dst_f;
  if (stat(src, &src_f) != 0 || stat(dst, &dst_f) != 0)
    return true;
  if (!same_inode(src_f, dst_f))
    return true;
  if (x->hard_link) {
    *return_now = true;
    return true;
  }
  return false;
}

// Writes BUF, or skips over it when it is all zeros and holes are wanted.
enum block_result { BLOCK_WRITTEN, BLOCK_HOLE, BLOCK_FAILED };

block_result put_block(int fd, const char *buf, size_t n, bool make_holes, const char *dst)
{
  if (make_holes) {
    size_t i = 0;
    while (i < n && buf[i] == 0)
      i++;
    if (i == n) {
      if (lseek(fd, (off_t)n, SEEK_CUR) < 0) {
        report(0, errno, _("cannot lseek %s"), quote_name(dst));
        return BLOCK_FAILED;
      }
      return BLOCK_HOLE;
    }
  }
  if (write_all(fd, buf, n) != n) {
    report(0, errno, _("writing %s"), quote_name(dst));
    return BLOCK_FAILED;
  }
  return BLOCK_WRITTEN;
}

bool copy_contents(int src_fd, int dst_fd, const char *src, const char *dst,
                   const struct stat &src_st, const struct stat &dst_st, const copy_options *x)
{
  size_t bufsize = dst_st.st_blksize;
  if (bufsize == 0 || bufsize > 4194304)
    bufsize = 512;
  bool make_holes = false;
  if (S_ISREG(dst_st.st_mode)) {
    if (x->sparse_mode == SPARSE_ALWAYS)
      make_holes = true;
    else if (x->sparse_mode == SPARSE_AUTO && S_ISREG(src_st.st_mode) &&
             (off_t)src_st.st_blocks < src_st.st_size / 512)
      make_holes = true;
  }
  std::vector<char> buf(bufsize);
  off_t total = 0;
  bool last_was_hole = false;
  for (;;) {
    ssize_t n = read(src_fd, buf.data(), bufsize);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      report(0, errno, _("reading %s"), quote_name(src));
      return false;
    }
    if (n == 0)
      break;
    total += n;
    block_result r = put_block(dst_fd, buf.data(), (size_t)n, make_holes, dst);
    if (r == BLOCK_FAILED)
      return false;
    last_was_hole = r == BLOCK_HOLE;
  }
  // A file ending in a hole still needs its full length.
  if (last_was_hole && (write_all(dst_fd, "", 1) != 1 || ftruncate(dst_fd, total) < 0)) {
    report(0, errno, _("writing %s"), quote_name(dst));
    return false;
  }
  return true;
}

int open_destination(const char *dst, const copy_options *x, mode_t mode, bool *dst_known_absent)
{
  int fd = -1;
  if (!*dst_known_absent) {
    fd = open(dst, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 && x->unlink_dest_after_failed_open) {
      if (unlink(dst) != 0 && errno != ENOENT) {
        report(0, errno, _("cannot remove %s"), quote_name(dst));
        return -1;
      }
      *dst_known_absent = true;
    }
  }
  // A name known to be absent is created afresh, never opened through a
  // link planted in its place.  A dangling link there (which looked absent
  // through stat) is removed first when the options remove destinations.
  if (*dst_known_absent) {
    fd = open(dst, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST && x->unlink_dest_before_opening && unlink(dst) == 0)
      fd = open(dst, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  }
  if (fd < 0)
    report(0, errno, _("cannot create regular file %s"), quote_name(dst));
  return fd;
}

bool copy_regular_file(const char *src, const char *dst, const copy_options *x, mode_t mode,
                       bool *dst_known_absent, const struct stat &src_st_before)
{
  int src_fd = open(src, O_RDONLY | O_CLOEXEC);
  if (src_fd < 0) {
    report(0, errno, _("cannot open %s for reading"), quote_name(src));
    return false;
  }
  bool ok = false;
  int dst_fd = -1;
  struct stat src_st, dst_st;
  if (fstat(src_fd, &src_st) != 0) {
    report(0, errno, _("cannot fstat %s"), quote_name(src));
  } else if (!same_inode(src_st, src_st_before)) {
    report(0, 0, _("skipping file %s, as it was replaced while being copied"), quote_name(src));
  } else if ((dst_fd = open_destination(dst, x, mode, dst_known_absent)) >= 0) {
    if (fstat(dst_fd, &dst_st) != 0)
      report(0, errno, _("cannot fstat %s"), quote_name(dst));
    else
      ok = copy_contents(src_fd, dst_fd, src, dst, src_st, dst_st, x);
    if (close(dst_fd) != 0) {
      report(0, errno, _("closing %s"), quote_name(dst));
      ok = false;
    }
  }
  if (close(src_fd) != 0) {
    report(0, errno, _("closing %s"), quote_name(src));
    ok = false;
  }
  return ok;
}

bool copy_node(const char *src, const char *dst, bool dst_known_absent, dev_t top_dev,
               const dir_chain *ancestors, const copy_options *x, bool command_line,
               bool *copied_into_self, bool *rename_succeeded);

bool copy_directory_entries(const char *src, const char *dst, bool dst_known_absent, dev_t top_dev,
                            const dir_chain *ancestors, const copy_options *x,
                            bool *copied_into_self)
{
  std::string names;
  if (!read_dir_names(src, names)) {
    report(0, errno, _("cannot access %s"), quote_name(src));
    return false;
  }
  copy_options sub = *x;
  if (x->dereference == DEREF_COMMAND_LINE)
    sub.dereference = DEREF_NEVER;
  bool ok = true;
  for (const char *n = names.c_str(); *n; n += strlen(n) + 1) {
    std::string s = join_names(src, n, nullptr);
    std::string d = join_names(dst, n, nullptr);
    bool into_self = false, renamed;
    ok &= copy_node(s.c_str(), d.c_str(), dst_known_absent, top_dev, ancestors, &sub, false,
                    &into_self, &renamed);
    *copied_into_self |= into_self;
  }
  return ok;
}

// Everything copy_node knows about one copy while it runs.
struct node_copy {
  const char *src;
  const char *dst;
  const copy_options *x;
  struct stat src_st;
  struct stat dst_st;
  bool dst_exists = false;
  bool new_dst = false;
  std::string backup;
  const char *earlier = nullptr;

  // Undo after a failure once the destination was touched.
  bool undo()
  {
    if (!earlier)
      forget_copied(src_st.st_ino, src_st.st_dev);
    if (!backup.empty()) {
      if (rename(backup.c_str(), dst) != 0)
        report(0, errno, _("cannot un-backup %s"), quote_name(dst));
      else if (x->verbose)
        printf(_("%s -> %s (unbackup)\n"), quote_name_slot(0, backup.c_str()),
               quote_name_slot(1, dst));
    }
    return false;
  }
};

// Renames the destination DST to its backup name.  A numbered backup never
// replaces a file of that name (another run may have taken the number since
// it was chosen); where the system cannot rename without replacing, the
// plain rename is the best there is.
int rename_to_backup(const char *dst, const char *backup, bool numbered)
{
  if (numbered) {
    int r = renameat2(AT_FDCWD, dst, AT_FDCWD, backup, RENAME_NOREPLACE);
    if (r == 0 || (errno != EINVAL && errno != ENOSYS))
      return r;
  }
  return rename(dst, backup);
}

// Step 4 of copying a name: the checks against an existing destination and
// the backup or removal it may need.  Gives false on failure; *DONE set
// means the copy is complete (skipped or already satisfied).
bool prepare_existing_destination(node_copy &c, bool command_line, bool *done)
{
  const copy_options *x = c.x;
  const char *src = c.src, *dst = c.dst;
  bool src_dir = S_ISDIR(c.src_st.st_mode), dst_dir = S_ISDIR(c.dst_st.st_mode);
  bool return_now, unlink_src;
  bool ok = same_file_verdict(src, c.src_st, dst, c.dst_st, x, &return_now, &unlink_src);
  if (unlink_src && unlink(src) != 0) {
    report(0, errno, _("cannot remove %s"), quote_name(src));
    return false;
  }
  if (return_now) {
    *done = true;
    return true;
  }
  if (!ok) {
    report(0, 0, _("%s and %s are the same file"), quote_name_slot(0, src),
           quote_name_slot(1, dst));
    return false;
  }
  if (!dst_dir) {
    if (src_dir) {
      report(0, 0, _("cannot overwrite non-directory %s with directory %s"),
             quote_name_slot(0, dst), quote_name_slot(1, src));
      return false;
    }
    if (command_line && x->backup_type != numbered_backups &&
        created_file_seen(x->created_files, dst, &c.dst_st)) {
      report(0, 0, _("will not overwrite just-created %s with %s"), quote_name_slot(0, dst),
             quote_name_slot(1, src));
      return false;
    }
  }
  if (!src_dir && dst_dir) {
    report(0, 0, _("cannot overwrite directory %s with non-directory"), quote_name(dst));
    return false;
  }
  if (x->update && !src_dir && c.src_st.st_mtime <= c.dst_st.st_mtime) {
    *done = true;
    return true;
  }
  if (!src_dir) {
    bool ask = false, skip = false;
    bool unwritable = !S_ISLNK(c.dst_st.st_mode) && !is_writable_by_me(dst);
    if (x->move_mode) {
      if (x->interactive == I_ALWAYS_NO && unwritable)
        skip = true;
      else if (x->interactive == I_ASK ||
               (x->interactive == I_UNSPECIFIED && x->stdin_tty && unwritable))
        ask = true;
    } else if (x->interactive == I_ALWAYS_NO) {
      skip = true;
    } else if (x->interactive == I_ASK) {
      ask = true;
    }
    if (skip || (ask && !ask_overwrite(dst, c.dst_st))) {
      *done = true;
      return true;
    }
  }
  if (x->move_mode) {
    if (dst_dir) {
      report(0, 0, _("cannot overwrite directory %s"), quote_name(dst));
      return false;
    }
    if (src_dir) {
      report(0, 0, _("cannot move directory onto non-directory: %s -> %s"), quote_name_slot(0, src),
             quote_name_slot(1, dst));
      return false;
    }
  }
  if (dst_dir)
    return true;
  if (x->backup_type != no_backups) {
    bool numbered = false;
    c.backup = backup_file_name(dst, x->backup_type, &numbered);
    if (c.backup.empty()) {
      report(0, errno, _("cannot backup %s"), quote_name(dst));
      return false;
    }
    if (c.backup == src) {
      report(0, 0,
             x->move_mode ? _("backing up %s would destroy source;  %s not moved")
                          : _("backing up %s would destroy source;  %s not copied"),
             quote_name_slot(0, dst), quote_name_slot(1, src));
      c.backup.clear();
      return false;
    }
    if (rename_to_backup(dst, c.backup.c_str(), numbered) != 0) {
      if (errno != ENOENT) {
        report(0, errno, _("cannot backup %s"), quote_name(dst));
        c.backup.clear();
        return false;
      }
      c.backup.clear();
    }
    c.new_dst = true;
  } else if (x->unlink_dest_before_opening ||
             (x->dereference == DEREF_NEVER && !S_ISREG(c.src_st.st_mode))) {
    if (unlink(dst) != 0 && errno != ENOENT) {
      report(0, errno, _("cannot remove %s"), quote_name(dst));
      return false;
    }
    c.new_dst = true;
  }
  return true;
}

void print_verbose(const node_copy &c)
{
  printf("%s -> %s", quote_name_slot(0, c.src), quote_name_slot(1, c.dst));
  if (!c.backup.empty())
    printf(_(" (backup: %s)"), quote_name(c.backup.c_str()));
  putchar('\n');
}

// Step 8: move mode renames; gives true when the rename settled the copy
// (*RESULT then holds its outcome), false to go on copying.
bool try_rename(node_copy &c, bool command_line, bool *copied_into_self, bool *rename_succeeded,
                bool *result)
{
  const copy_options *x = c.x;
  if (rename(c.src, c.dst) == 0) {
    if (x->verbose && S_ISDIR(c.src_st.st_mode))
      printf("%s -> %s\n", quote_name_slot(0, c.src), quote_name_slot(1, c.dst));
    *rename_succeeded = true;
    if (command_line)
      record_created_file(x->created_files, c.dst, nullptr);
    *result = true;
    return true;
  }
  int e = errno;
  if (e == EINVAL || e == EIO || e == ENOTEMPTY) {
    report(0, 0, _("cannot move %s to a subdirectory of itself, %s"),
           quote_name_slot(0, top_level_src), quote_name_slot(1, top_level_dst));
    *copied_into_self = true;
    *result = true;
    return true;
  }
  if (e == EXDEV) {
    if (unlink(c.dst) != 0 && errno != ENOENT) {
      report(0, errno, _("inter-device move failed: %s to %s; unable to remove target"),
             quote_name_slot(0, c.src), quote_name_slot(1, c.dst));
      forget_copied(c.src_st.st_ino, c.src_st.st_dev);
      *result = false;
      return true;
    }
    c.new_dst = true;
    return false;
  }
  report(0, e, _("cannot move %s to %s"), quote_name_slot(0, c.src), quote_name_slot(1, c.dst));
  forget_copied(c.src_st.st_ino, c.src_st.st_dev);
  *result = false;
  return true;
}

// Step 7: hard-link the destination to an earlier copy of the same source.
bool link_to_earlier(node_copy &c, bool *copied_into_self)
{
  if (S_ISDIR(c.src_st.st_mode)) {
    if (same_file_name(c.src, c.earlier)) {
      report(0, 0, _("cannot copy a directory, %s, into itself, %s"),
             quote_name_slot(0, top_level_src), quote_name_slot(1, top_level_dst));
      *copied_into_self = true;
    } else {
      report(0, 0, _("will not create hard link %s to directory %s"), quote_name_slot(0, c.dst),
             quote_name_slot(1, c.earlier));
    }
    return false;
  }
  if (link(c.earlier, c.dst) == 0)
    return true;
  if (errno == EEXIST) {
    if (unlink(c.dst) != 0) {
      report(0, errno, _("cannot remove %s"), quote_name(c.dst));
      return false;
    }
    if (link(c.earlier, c.dst) == 0)
      return true;
  }
  report(0, errno, _("cannot create hard link %s to %s"), quote_name_slot(0, c.dst),
         quote_name_slot(1, c.earlier));
  return false;
}

enum made_kind { MADE_COPY, MADE_LINK, MADE_FAILED };

made_kind make_directory_copy(node_copy &c, dev_t top_dev, const dir_chain *ancestors,
                              bool *copied_into_self, mode_t *restore_mode)
{
  const copy_options *x = c.x;
  for (const dir_chain *a = ancestors; a; a = a->parent) {
    if (a->dev == c.src_st.st_dev && a->ino == c.src_st.st_ino) {
      report(0, 0, _("cannot copy cyclic symbolic link %s"), quote_name(c.src));
      return MADE_FAILED;
    }
  }
  dir_chain here = {c.src_st.st_dev, c.src_st.st_ino, ancestors};
  if (c.new_dst || !S_ISDIR(c.dst_st.st_mode)) {
    if (mkdir(c.dst, c.src_st.st_mode & 07777) != 0) {
      report(0, errno, _("cannot create directory %s"), quote_name(c.dst));
      return MADE_FAILED;
    }
    struct stat st;
    if (lstat(c.dst, &st) != 0) {
      report(0, errno, _("cannot stat %s"), quote_name(c.dst));
      return MADE_FAILED;
    }
    // Entries must be writable into it while we copy; the real mode is
    // restored at the end.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) {
      *restore_mode = st.st_mode;
      if (chmod(c.dst, st.st_mode | S_IRWXU) != 0) {
        report(0, errno, _("setting permissions for %s"), quote_name(c.dst));
        return MADE_FAILED;
      }
    }
    if (!remember_created(c.dst))
      return MADE_FAILED;
    if (x->verbose)
      printf("%s -> %s\n", quote_name_slot(0, c.src), quote_name_slot(1, c.dst));
  }
  if (x->one_file_system && top_dev != c.src_st.st_dev)
    return MADE_COPY;
  if (!copy_directory_entries(c.src, c.dst, c.new_dst, top_dev, &here, x, copied_into_self))
    return MADE_FAILED;
  return MADE_COPY;
}

made_kind make_symlink_copy(node_copy &c)
{
  std::string text;
  if (!read_link_text(c.src, text)) {
    report(0, errno, _("cannot read symbolic link %s"), quote_name(c.src));
    return MADE_FAILED;
  }
  if (symlink(text.c_str(), c.dst) != 0) {
    std::string existing;
    bool same_text = c.x->update && c.dst_exists && S_ISLNK(c.dst_st.st_mode) &&
                     read_link_text(c.dst, existing) && existing == text;
    if (!same_text) {
      report(0, errno, _("cannot create symbolic link %s"), quote_name(c.dst));
      return MADE_FAILED;
    }
  }
  if (c.x->preserve_ownership && lchown(c.dst, c.src_st.st_uid, c.src_st.st_gid) != 0 &&
      !((errno == EPERM || errno == EINVAL) && c.x->myeuid != 0)) {
    report(0, errno, _("failed to preserve ownership for %s"), quote_name(c.dst));
    return MADE_FAILED;
  }
  return MADE_LINK;
}

// A relative link target works only from the destination's own directory.
bool relative_link_allowed(const char *src, const char *dst)
{
  if (src[0] == '/')
    return true;
  std::string dir = dir_part(dst);
  if (dir == ".")
    return true;
  struct stat a, b;
  return stat(dir.c_str(), &a) == 0 && stat(".", &b) == 0 && same_inode(a, b);
}

// Step 9: make the destination according to the source's type.
made_kind make_by_type(node_copy &c, dev_t top_dev, const dir_chain *ancestors,
                       bool *copied_into_self, mode_t *restore_mode)
{
  const copy_options *x = c.x;
  mode_t type = c.src_st.st_mode & S_IFMT;
  mode_t mode = c.src_st.st_mode & 07777;
  if (type == S_IFDIR)
    return make_directory_copy(c, top_dev, ancestors, copied_into_self, restore_mode);
  if (x->symbolic_link) {
    if (!relative_link_allowed(c.src, c.dst)) {
      report(0, 0, _("%s: can make relative symbolic links only in current directory"),
             quote_name(c.dst));
      return MADE_FAILED;
    }
    if (symlink(c.src, c.dst) != 0) {
      report(0, errno, _("cannot create symbolic link %s to %s"), quote_name_slot(0, c.dst),
             quote_name_slot(1, c.src));
      return MADE_FAILED;
    }
    return MADE_LINK;
  }
  if (x->hard_link) {
    if (link(c.src, c.dst) != 0) {
      report(0, errno, _("cannot create link %s"), quote_name(c.dst));
      return MADE_FAILED;
    }
    return MADE_LINK;
  }
  if (type == S_IFREG || (x->copy_as_regular && type != S_IFLNK)) {
    bool absent = c.new_dst || !c.dst_exists;
    return copy_regular_file(c.src, c.dst, x, mode, &absent, c.src_st) ? MADE_COPY : MADE_FAILED;
  }
  if (type == S_IFIFO) {
    if (mkfifo(c.dst, mode) != 0) {
      report(0, errno, _("cannot create fifo %s"), quote_name(c.dst));
      return MADE_FAILED;
    }
    return MADE_COPY;
  }
  if (type == S_IFCHR || type == S_IFBLK || type == S_IFSOCK) {
    if (mknod(c.dst, c.src_st.st_mode, c.src_st.st_rdev) != 0) {
      report(0, errno, _("cannot create special file %s"), quote_name(c.dst));
      return MADE_FAILED;
    }
    return MADE_COPY;
  }
  if (type == S_IFLNK)
    return make_symlink_copy(c);
  report(0, 0, _("%s has unknown file type"), quote_name(c.src));
  return MADE_FAILED;
}

// Steps 11 to 13: times, owner and mode of a finished copy.
bool set_copy_attributes(node_copy &c, mode_t restore_mode, bool have_restore)
{
  const copy_options *x = c.x;
  const char *dst = c.dst;
  if (x->preserve_timestamps &&
      set_file_times(dst, c.src_st.st_atim.tv_sec, c.src_st.st_atim.tv_nsec,
                     c.src_st.st_mtim.tv_sec, c.src_st.st_mtim.tv_nsec) != 0) {
    report(0, errno, _("preserving times for %s"), quote_name(dst));
    if (x->require_preservation)
      return false;
  }
  if (x->preserve_ownership && (c.new_dst || !c.dst_exists || c.dst_st.st_uid != c.src_st.st_uid ||
                                c.dst_st.st_gid != c.src_st.st_gid)) {
    // A change of owner clears set-id bits; keep the mode to put it back.
    if ((c.src_st.st_mode & (S_ISUID | S_ISGID)) && !x->preserve_mode && !x->move_mode &&
        !x->set_mode) {
      struct stat st;
      if (lstat(dst, &st) != 0) {
        report(0, errno, _("cannot stat %s"), quote_name(dst));
        return false;
      }
      restore_mode = st.st_mode;
      have_restore = true;
    }
    if (chown(dst, c.src_st.st_uid, c.src_st.st_gid) != 0 &&
        !((errno == EPERM || errno == EINVAL) && x->myeuid != 0)) {
      report(0, errno, _("failed to preserve ownership for %s"), quote_name(dst));
      if (x->require_preservation)
        return false;
    }
  }
  if (x->preserve_mode || x->move_mode) {
    if (chmod(dst, c.src_st.st_mode & 07777) != 0) {
      report(0, errno, _("preserving permissions for %s"), quote_name(dst));
      if (x->require_preservation)
        return false;
    }
  } else if (x->set_mode) {
    if (chmod(dst, x->mode) != 0) {
      report(0, errno, _("setting permissions for %s"), quote_name(dst));
      if (x->require_preservation)
        return false;
    }
  } else if (have_restore) {
    if (chmod(dst, restore_mode & 07777) != 0) {
      report(0, errno, _("preserving permissions for %s"), quote_name(dst));
      if (x->require_preservation)
        return false;
    }
  }
  return true;
}

bool copy_node(const char *src, const char *dst, bool dst_known_absent, dev_t top_dev,
               const dir_chain *ancestors, const copy_options *x, bool command_line,
               bool *copied_into_self, bool *rename_succeeded)
{
  *copied_into_self = false;
  *rename_succeeded = false;
  node_copy c;
  c.src = src;
  c.dst = dst;
  c.x = x;
  auto status = x->dereference == DEREF_NEVER ? lstat : stat;
  if (status(src, &c.src_st) != 0) {
    report(0, errno, _("cannot stat %s"), quote_name(src));
    return false;
  }
  bool src_dir = S_ISDIR(c.src_st.st_mode);
  if (src_dir && !x->recursive) {
    report(0, 0, _("omitting directory %s"), quote_name(src));
    return false;
  }
  if (command_line && !src_dir && x->seen_sources) {
    if (x->backup_type == no_backups && created_file_seen(x->seen_sources, src, &c.src_st)) {
      report(0, 0, _("warning: source file %s specified more than once"), quote_name(src));
      return true;
    }
    record_created_file(x->seen_sources, src, &c.src_st);
  }
  if (!dst_known_absent) {
    if (status(dst, &c.dst_st) == 0) {
      c.dst_exists = true;
    } else if (errno != ENOENT) {
      report(0, errno, _("cannot stat %s"), quote_name(dst));
      return false;
    }
  }
  c.new_dst = !c.dst_exists;
  if (c.dst_exists) {
    bool done = false;
    if (!prepare_existing_destination(c, command_line, &done))
      return false;
    if (done)
      return true;
  }
  if (x->verbose && !src_dir)
    print_verbose(c);

  if (x->move_mode && c.src_st.st_nlink == 1) {
    c.earlier = copied_file_lookup(c.src_st.st_ino, c.src_st.st_dev);
  } else if ((x->preserve_links &&
              (c.src_st.st_nlink > 1 || (command_line && x->dereference == DEREF_COMMAND_LINE) ||
               x->dereference == DEREF_ALWAYS)) ||
             (x->recursive && src_dir)) {
    c.earlier = remember_copied(dst, c.src_st.st_ino, c.src_st.st_dev);
  }
  if (c.earlier) {
    if (!link_to_earlier(c, copied_into_self))
      return c.undo();
    return true;
  }
  if (x->move_mode) {
    bool result;
    if (try_rename(c, command_line, copied_into_self, rename_succeeded, &result))
      return result;
  }
  mode_t restore_mode = 0;
  made_kind made = make_by_type(c, top_dev, ancestors, copied_into_self, &restore_mode);
  if (made == MADE_FAILED)
    return c.undo();
  if (command_line)
    record_created_file(x->created_files, dst, nullptr);
  if (made == MADE_LINK)
    return true;
  if (!set_copy_attributes(c, restore_mode, restore_mode != 0))
    return c.undo();
  return true;
}

} // namespace

int copy_one_file(const char *src, const char *dst, bool dst_known_absent,
                  const copy_options *options, bool *copied_into_self, bool *rename_succeeded)
{
  top_level_src = src;
  top_level_dst = dst;
  bool renamed;
  bool ok = copy_node(src, dst, dst_known_absent, 0, nullptr, options, true, copied_into_self,
                      rename_succeeded ? rename_succeeded : &renamed);
  return ok ? 0 : 1;
}

void copied_files_init()
{
  copied_files_table = htable_create(103, nullptr, copied_hash, copied_equal, copied_free);
  if (!copied_files_table)
    memory_exhausted_die();
}

const char *remember_copied(const char *dst, ino_t ino, dev_t dev)
{
  if (!copied_files_table)
    copied_files_init();
  auto e = (copied_entry *)alloc_or_die(sizeof(copied_entry));
  *e = {ino, dev, strdup_or_die(dst)};
  auto found = (copied_entry *)htable_insert(copied_files_table, e);
  if (!found)
    memory_exhausted_die();
  if (found != e) {
    copied_free(e);
    return found->name;
  }
  return nullptr;
}

const char *copied_file_lookup(ino_t ino, dev_t dev)
{
  if (!copied_files_table)
    return nullptr;
  copied_entry key = {ino, dev, nullptr};
  auto found = (copied_entry *)htable_find(copied_files_table, &key);
  return found ? found->name : nullptr;
}

void forget_copied(ino_t ino, dev_t dev)
{
  if (!copied_files_table)
    return;
  copied_entry key = {ino, dev, nullptr};
  if (void *found = htable_remove(copied_files_table, &key))
    copied_free(found);
}

bool remember_created(const char *name)
{
  struct stat st;
  if (stat(name, &st) != 0) {
    report(0, errno, "%s", quote_name(name));
    return false;
  }
  remember_copied(name, st.st_ino, st.st_dev);
  return true;
}

htable *created_files_table_new()
{
  htable *t = htable_create(61, nullptr, created_hash, created_equal, created_free);
  if (!t)
    memory_exhausted_die();
  return t;
}

void created_files_init(copy_options *options)
{
  options->created_files = created_files_table_new();
}

bool created_file_seen(const htable *table, const char *name, const struct stat *st)
{
  if (!table)
    return false;
  created_entry key = {const_cast<char *>(name), st->st_ino, st->st_dev};
  return htable_find(table, &key) != nullptr;
}

void record_created_file(htable *table, const char *name, const struct stat *st)
{
  if (!table)
    return;
  struct stat own;
  if (!st) {
    if (lstat(name, &own) != 0)
      return;
    st = &own;
  }
  auto e = (created_entry *)alloc_or_die(sizeof(created_entry));
  *e = {strdup_or_die(name), st->st_ino, st->st_dev};
  void *found = htable_insert(table, e);
  if (!found)
    memory_exhausted_die();
  if (found != e)
    created_free(e);
}
