// File-name arithmetic, directories, time stamps and backup names.
#include "filetools/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "filetools/quote.h"
#include "filetools/support.h"

// Splits and joins file names, reads directories, sets times, picks backup names and creates
// directory trees. The splitting functions rest on last_component, which finds where the final
// part of a name begins. Backup naming scans the directory for the highest number in use, adds one
// and fits the suffix to the name-length limit; the simple suffix is a global that callers set
// beforehand. make_dir_path changes the mask and working directory of the whole process while it
// runs and puts them back through dir_walk, so nothing else may depend on either meanwhile.
const char *simple_backup_suffix = "~";

// Returns a pointer into name, trailing slashes included: /usr/lib/ gives lib/, and an empty name
// gives an empty string. The base moves only when a character follows a slash, so trailing slashes
// do not move it.
const char *last_component(const char *name)
{
  const char *p = name;
  while (*p == '/')
    p++;
  if (*p == '\0')
    return p == name ? p : p - 1; // slashes only: the last one
  const char *base = p;
  bool after_slash = false;
  for (; *p; p++) {
    if (*p == '/') {
      after_slash = true;
    } else if (after_slash) {
      base = p;
      after_slash = false;
    }
  }
  return base;
}

// Leaves trailing slashes out, so lib/ counts 3. The result is at least 1, even for an empty name.
size_t last_component_length(const char *name)
{
  const char *base = last_component(name);
  size_t len = strlen(base);
  while (len > 1 && base[len - 1] == '/')
    len--;
  return len ? len : 1;
}

// /usr/lib gives 4 and lib gives 0. In /lib the loop takes away the only slash, so the root is put
// back as length 1.
size_t dir_length(const char *name)
{
  size_t len = last_component(name) - name;
  while (len > 0 && name[len - 1] == '/')
    len--;
  if (len == 0 && name[0] == '/')
    len = 1;
  return len;
}

std::string dir_part(const char *name)
{
  size_t len = dir_length(name);
  return len ? std::string(name, len) : std::string(".");
}

// Cuts the name in place but keeps a first slash, so / stays as it is. Returns the slash it
// overwrote, or NUL when nothing was cut.
char strip_slashes(char *name)
{
  size_t len = strlen(name);
  size_t keep = len;
  while (keep > 1 && name[keep - 1] == '/')
    keep--;
  if (keep == len)
    return '\0';
  char removed = name[keep];
  name[keep] = '\0';
  return removed;
}

// Leading slashes of name are dropped when dir is empty or already ends in one: a/ and /b give
// a/b, with name_start 2. A null dir leaves them alone.
std::string join_names(const char *dir, const char *name, size_t *name_start)
{
  std::string result;
  if (dir) {
    result = dir;
    if (!result.empty() && result.back() != '/')
      result += '/';
    else
      while (*name == '/')
        name++;
  }
  size_t len = strlen(name);
  while (len > 1 && name[len - 1] == '/')
    len--;
  if (name_start)
    *name_start = result.size();
  result.append(name, len);
  return result;
}

bool is_directory(const char *name)
{
  struct stat st;
  return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// Names match when their last components are equal and their directories have the same device and
// inode. So a/x matches ./a/x, but two hard links with different names do not match. A directory
// that cannot be examined ends the program.
bool same_file_name(const char *a, const char *b)
{
  const char *base_a = last_component(a);
  const char *base_b = last_component(b);
  size_t len_a = last_component_length(a);
  size_t len_b = last_component_length(b);
  if (len_a != len_b || memcmp(base_a, base_b, len_a) != 0)
    return false;
  std::string dir_a = dir_part(a), dir_b = dir_part(b);
  struct stat sa, sb;
  if (stat(dir_a.c_str(), &sa) != 0)
    report(EXIT_FAILURE, errno, "%s", quote_name(dir_a.c_str()));
  if (stat(dir_b.c_str(), &sb) != 0)
    report(EXIT_FAILURE, errno, "%s", quote_name(dir_b.c_str()));
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Stores each entry followed by a NUL, then one more NUL, so an empty name marks the end and an
// empty directory gives a single NUL.
bool read_dir_names(const char *dir, std::string &names)
{
  DIR *d = opendir(dir);
  if (!d)
    return false;
  names.clear();
  names.reserve(512);
  errno = 0;
  while (struct dirent *e = readdir(d)) {
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
      continue;
    names.append(n, strlen(n) + 1);
    // readdir returns null both at the end and on error, and only errno tells them apart, so
    // anything append left there is cleared.
    errno = 0;
  }
  // closedir may change errno, so an error from readdir is kept and takes precedence.
  int saved = errno;
  if (closedir(d) != 0 && saved == 0)
    saved = errno;
  if (saved != 0) {
    errno = saved;
    return false;
  }
  names.push_back('\0');
  return true;
}

// Returns 0 on success and 1 on failure. The descriptor still leads back if the directory is
// renamed, and close-on-exec keeps it out of programs started meanwhile.
int save_cwd(saved_cwd *cwd)
{
  cwd->name = nullptr;
  cwd->desc = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return cwd->desc < 0 ? 1 : 0;
}

int restore_cwd(const saved_cwd *cwd)
{
  if (cwd->desc >= 0)
    return fchdir(cwd->desc);
  return chdir(cwd->name);
}

void free_cwd(saved_cwd *cwd)
{
  if (cwd->desc >= 0)
    close(cwd->desc);
  free(cwd->name);
  cwd->desc = -1;
  cwd->name = nullptr;
}

// Nanoseconds are cut to whole microseconds, not rounded: 1999 becomes 1.
int set_file_times(const char *name, time_t atime, long ansec, time_t mtime, long mnsec)
{
  struct timeval tv[2];
  tv[0].tv_sec = atime;
  tv[0].tv_usec = ansec / 1000;
  tv[1].tv_sec = mtime;
  tv[1].tv_usec = mnsec / 1000;
  return utimes(name, tv);
}

bool read_link_text(const char *name, std::string &text)
{
  for (size_t size = 128;; size *= 2) {
    if (size >= (1u << 30))
      memory_exhausted_die();
    text.resize(size);
    ssize_t n = readlink(name, text.data(), size);
    if (n < 0)
      return false;
    // readlink cuts a long target without notice, so a full buffer counts as too small: a target
    // of exactly 128 bytes is read again with 256.
    if ((size_t)n < size) {
      text.resize(n);
      return true;
    }
  }
}

// Decimal numbers of any length, as digit strings without leading zeros
// ("" is zero), so that no backup number is too large to count past.
static bool decimal_less(const std::string &a, const std::string &b)
{
  // Without leading zeros the longer number is the larger, so 9 sorts before 10, which plain text
  // order would reverse.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// 199 has its nines turned to zeros and its 1 raised, giving 200. 99 runs out of digits and
// becomes 100, and the empty string becomes 1.
static std::string decimal_plus_one(std::string n)
{
  size_t i = n.size();
  while (i > 0 && n[i - 1] == '9')
    n[--i] = '0';
  if (i == 0)
    return "1" + n;
  n[i - 1]++;
  return n;
}

// The highest N of the existing backups BASE.~N~ in DIR ("" when none or
// the directory cannot be read).
static std::string highest_backup_number(const std::string &dir, const char *base, size_t base_len)
{
  DIR *d = opendir(dir.c_str());
  if (!d)
    return "";
  std::string highest;
  while (struct dirent *e = readdir(d)) {
    const char *n = e->d_name;
    size_t len = strlen(n);
    // A backup adds at least .~N~, four characters; the check also keeps the indexing below inside
    // the name.
    if (e->d_ino == 0 || len < base_len + 4)
      continue;
    if (memcmp(n, base, base_len) != 0 || n[base_len] != '.' || n[base_len + 1] != '~' ||
        n[len - 1] != '~')
      continue;
    const char *digits = n + base_len + 2;
    // For base a, the name a.~12~ has length 6, and 6 - 1 - 3 leaves 2 digits.
    size_t ndigits = len - base_len - 3;
    if (ndigits == 0 || strspn(digits, "0123456789") != ndigits)
      continue;
    size_t zeros = strspn(digits, "0"); // stops at the closing '~'
    std::string v(digits + zeros, digits + ndigits);
    if (decimal_less(highest, v))
      highest = v;
  }
  if (closedir(d) != 0)
    return "";
  return highest;
}

// Appends SUFFIX to FILE within the directory's name-length limit.  When
// the suffix does not fit, a simple backup is named with "~" instead.  A
// numbered backup cannot fall back like that: every later backup would get
// the same name and replace the one before.  Nor is a name cut short to
// make room, since the cut name may well be another file's.  Either case
// gives an empty name with errno ENAMETOOLONG.
static std::string add_suffix_limited(const std::string &file, const std::string &suffix,
                                      bool numbered)
{
  const char *base = last_component(file.c_str());
  size_t base_len = strlen(base);
  // Short results are accepted without asking pathconf.
  if (base_len + suffix.size() < 15)
    return file + suffix;
  std::string dir = dir_part(file.c_str());
  errno = 0;
  long name_max = pathconf(dir.c_str(), _PC_NAME_MAX);
  // pathconf returns -1 both for an error and for "no limit"; errno, cleared just before, tells
  // which.
  if (name_max < 0)
    name_max = errno ? 255 : LONG_MAX;
  if (base_len + suffix.size() <= (size_t)name_max)
    return file + suffix;
  if (numbered || base_len + 1 > (size_t)name_max) {
    errno = ENAMETOOLONG;
    return "";
  }
  return file + "~";
}

std::string backup_file_name(const char *file, backup_kind kind, bool *numbered)
{
  std::string suffix = simple_backup_suffix;
  bool is_numbered = false;
  if (kind == numbered_backups || kind == numbered_existing_backups) {
    const char *base = last_component(file);
    std::string highest = highest_backup_number(dir_part(file), base, strlen(base));
    // The "existing" kind numbers a backup only where a numbered one was found: a.~9~ leads to
    // a.~10~. The "numbered" kind starts at a.~1~.
    is_numbered = kind == numbered_backups || !highest.empty();
    if (is_numbered)
      suffix = ".~" + decimal_plus_one(highest) + "~";
  }
  if (numbered)
    *numbered = is_numbered;
  return add_suffix_limited(file, suffix, is_numbered);
}

// Names and kinds are paired by index, so both tables must change together.
static const char *const backup_names[] = {"none", "off",      "simple", "never", "existing",
                                           "nil",  "numbered", "t",      nullptr};
static const backup_kind backup_kinds[] = {no_backups,
                                           no_backups,
                                           simple_backups,
                                           simple_backups,
                                           numbered_existing_backups,
                                           numbered_existing_backups,
                                           numbered_backups,
                                           numbered_backups};

// An empty text counts as not given; VERSION_CONTROL is tried next, and numbered_existing_backups
// is the default. context changes along with the source of the word.
backup_kind backup_method(const char *context, const char *text, void (*usage_exit)())
{
  if (!text || !*text) {
    text = getenv("VERSION_CONTROL");
    if (!text || !*text)
      return numbered_existing_backups;
    context = "$VERSION_CONTROL";
  }
  long i = match_argument_or_die(context, text, backup_names, (const char *)backup_kinds,
                                 sizeof backup_kinds[0], usage_exit);
  return backup_kinds[i];
}

namespace {

// Working state of make_dir_path: the file-creation mask to put back and
// the directory to return to.
struct dir_walk {
  mode_t old_mask;
  saved_cwd cwd;
  bool cwd_saved;

  // Puts the mask and working directory back; false when returning failed.
  bool finish()
  {
    umask(old_mask);
    bool ok = true;
    if (cwd_saved) {
      if (restore_cwd(&cwd) != 0) {
        report(0, errno, "%s", _("failed to return to initial working directory"));
        ok = false;
      }
      free_cwd(&cwd);
      cwd_saved = false;
    }
    return ok;
  }
};

// mkdir that accepts an existing directory; *CREATED says whether it made one.
bool make_one_dir(const char *name, const char *full, mode_t mode, bool *created)
{
  *created = mkdir(name, mode) == 0;
  if (*created)
    return true;
  // stat would overwrite errno, so the reason mkdir failed is saved for the message.
  int saved = errno;
  struct stat st;
  if (stat(name, &st) != 0) {
    report(0, saved, _("cannot create directory %s"), quote_name(full));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    report(0, 0, _("%s exists but is not a directory"), quote_name(full));
    return false;
  }
  return true;
}

bool change_owner(const char *name, const char *full, uid_t owner, gid_t group)
{
  if ((owner != (uid_t)-1 || group != (gid_t)-1) && chown(name, owner, group) != 0) {
    report(0, errno, _("cannot change owner and/or group of %s"), quote_name(full));
    return false;
  }
  return true;
}

// Sets the owner before the mode, since chown may clear set-ID bits that chmod then restores. The
// mode is still tried when chown fails, and either failure gives 1.
int update_existing_dir(const char *path, const struct stat &st, mode_t mode, uid_t owner,
                        gid_t group, bool keep_existing)
{
  if (!S_ISDIR(st.st_mode)) {
    report(0, 0, _("%s exists but is not a directory"), quote_name(path));
    return 1;
  }
  if (keep_existing)
    return 0;
  int result = 0;
  if (!change_owner(path, path, owner, group))
    result = 1;
  if (chmod(path, mode) != 0) {
    report(0, errno, _("cannot change permissions of %s"), quote_name(path));
    result = 1;
  }
  return result;
}

} // namespace

// Returns 0 on success and 1 on failure; directories made before a failure stay. Parents that
// already exist keep their owner and mode. If the starting directory could be saved, it enters
// each parent and uses short relative names, otherwise it works with the growing prefix.
int make_dir_path(const char *path, mode_t mode, mode_t parent_mode, uid_t owner, gid_t group,
                  bool keep_existing, const char *verbose_format)
{
  struct stat st;
  if (stat(path, &st) == 0)
    return update_existing_dir(path, st, mode, owner, group, keep_existing);

  dir_walk walk;
  walk.old_mask = umask(0);
  std::string full = path;
  strip_slashes(full.data());
  // strip_slashes only wrote a NUL into the buffer, so the string's size has to follow.
  full.resize(strlen(full.c_str()));

  // Parents we could not enter or write with their final mode get 0700
  // while we work and their real mode at the end.
  bool ids_given = owner != (uid_t)-1 || group != (gid_t)-1;
  // A parent_mode of 0555 would deny the owner the right to create the next level. Set-ID bits are
  // postponed when ids are given, because chown may clear them.
  bool fix_later = (parent_mode & S_IWUSR) == 0 || (parent_mode & S_IXUSR) == 0 ||
                   (ids_given && (parent_mode & 07000));
  mode_t work_mode = fix_later ? 0700 : parent_mode;
  std::vector<std::string> to_fix;

  walk.cwd_saved = save_cwd(&walk.cwd) == 0;
  bool stepping = walk.cwd_saved;
  if (stepping && full[0] == '/' && chdir("/") != 0)
    stepping = false;

  size_t pos = 0;
  while (pos < full.size() && full[pos] == '/')
    pos++;
  size_t component = pos;
  for (;;) {
    size_t slash = full.find('/', pos);
    if (slash == std::string::npos)
      break;
    std::string prefix = full.substr(0, slash);
    // For a/b/c the second round makes b when stepping, or a/b when not; messages name a/b either
    // way.
    std::string here = stepping ? full.substr(component, slash - component) : prefix;
    bool created;
    bool ok = make_one_dir(here.c_str(), prefix.c_str(), work_mode, &created);
    if (ok && created) {
      if (verbose_format)
        report(0, 0, verbose_format, quote_name(prefix.c_str()));
      ok = change_owner(here.c_str(), prefix.c_str(), owner, group);
      if (fix_later)
        to_fix.push_back(prefix);
    }
    if (ok && stepping && chdir(here.c_str()) != 0) {
      report(0, errno, _("cannot chdir to directory %s"), quote_name(prefix.c_str()));
      ok = false;
    }
    if (!ok) {
      walk.finish();
      return 1;
    }
    pos = slash;
    while (pos < full.size() && full[pos] == '/')
      pos++;
    component = pos;
  }

  // The final directory is made under the caller's own mask, unlike its parents.
  umask(walk.old_mask);
  std::string last = stepping ? full.substr(component) : full;
  int result = 0;
  if (mkdir(last.c_str(), mode) != 0) {
    report(0, errno, _("cannot create directory %s"), quote_name(full.c_str()));
    walk.finish();
    return 1;
  }
  if (verbose_format)
    report(0, 0, verbose_format, quote_name(full.c_str()));
  if (!change_owner(last.c_str(), full.c_str(), owner, group))
    result = 1;
  // mkdir need not honour bits above 0777 and chown may clear them, so 02755 needs this chmod
  // while 0755 does not.
  if ((mode & ~(mode_t)0777) && chmod(last.c_str(), mode) != 0) {
    report(0, errno, _("cannot change permissions of %s"), quote_name(full.c_str()));
    result = 1;
  }
  // to_fix holds names relative to the starting directory, so the return must succeed before they
  // are used.
  if (!walk.finish())
    return 1;
  for (const std::string &dir : to_fix) {
    if (chmod(dir.c_str(), parent_mode) != 0) {
      report(0, errno, _("cannot change permissions of %s"), quote_name(dir.c_str()));
      result = 1;
    }
  }
  return result;
}
