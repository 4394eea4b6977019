// Source files: the search path for source files.

#include "debugger/source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "cordovan/tilde.h"
#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/symtab.h"
#include "debugger/top.h"
#include "debugger/utils.h"
#include "utility/xstrdup.h"

// Heap string owned by this file. It is freed and replaced whenever the path changes, so a pointer
// kept from an earlier read goes stale.
char *source_path;

// The listing position.
static symtab *cur_source_symtab;
static int cur_source_line;

symtab_and_line get_current_source_symtab_and_line(void)
{
  symtab_and_line cursal;
  init_sal(&cursal);
  cursal.symtab = cur_source_symtab;
  cursal.line = cur_source_line;
  return cursal;
}

symtab_and_line set_current_source_symtab_and_line(const symtab_and_line *sal)
{
  // Read before the assignments below, so that a caller can pass the result back later to restore
  // the old position.
  symtab_and_line previous = get_current_source_symtab_and_line();
  cur_source_symtab = sal->symtab;
  cur_source_line = sal->line;
  return previous;
}

void init_source_path(void)
{
  xfree(source_path);
  // $cdir is the compilation directory, $cwd the current directory.
  source_path = xstrdup("$cdir:$cwd");
  forget_cached_source_info();
}

static std::vector<std::string> split_path(const std::string &path);

// Whether NAME may be opened as a regular file: it is one, or its status
// cannot be read for another reason than its not existing.
static bool file_may_be_regular(const char *name)
{
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes while a directory is refused.
  // After a failure such as EACCES the answer is yes, and open decides.
  if (stat(name, &st) != 0)
    return errno != ENOENT;
  return S_ISREG(st.st_mode);
}

static int open_if_regular(const char *name, int mode, int prot)
{
  return file_may_be_regular(name) ? open(name, mode, prot) : -1;
}

int openp(const char *path, int opts, const char *string, int mode, int prot,
          char **filename_opened)
{
  if (path == nullptr)
    path = ".";
  std::string found;
  int fd = -1;
  // An absolute name is tried as it stands even without OPF_TRY_CWD_FIRST. If this attempt fails,
  // "a.c" goes on to the search, but "sub/a.c" does so only with OPF_SEARCH_IN_PATH.
  if ((opts & OPF_TRY_CWD_FIRST) || string[0] == '/') {
    fd = open_if_regular(string, mode, prot);
    if (fd >= 0)
      found = string;
    else if (!(opts & OPF_SEARCH_IN_PATH) && strchr(string, '/') != nullptr)
      goto done;
  }
  if (fd < 0) {
    // Search for the name without its leading "/" and "./" parts.
    while (*string == '/')
      string++;
    while (string[0] == '.' && string[1] == '/')
      string += 2;
    // Each element is copied because it is edited below. Only "$cwd" is replaced here, at search
    // time, so it follows later directory changes.
    for (std::string dir : split_path(path)) {
      if (dir == "$cwd")
        dir = current_directory != nullptr ? current_directory : ".";
      // Root "/" shrinks to an empty string, and the slash added next turns it into "/a.c" again.
      while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
      std::string candidate = dir + "/" + string;
      fd = open_if_regular(candidate.c_str(), mode, prot);
      if (fd >= 0) {
        found = candidate;
        break;
      }
    }
  }
done:
  if (filename_opened != nullptr) {
    if (fd < 0)
      *filename_opened = nullptr;
    else if (found[0] == '/')
      *filename_opened = xfullpath(found.c_str());
    else {
      // A relative hit is anchored first: with current directory "/w", "src/a.c" becomes
      // "/w/src/a.c" before xfullpath sees it.
      std::string full(current_directory != nullptr ? current_directory : "");
      if (full.empty() || full.back() != '/')
        full += '/';
      full += found;
      *filename_opened = xfullpath(full.c_str());
    }
  }
  return fd;
}

void forget_cached_source_info(void)
{
  // No object file is loaded, so no source file position is cached.
}

// Empty pieces are dropped, so "a::b:" yields just "a" and "b", and an empty path yields nothing.
static std::vector<std::string> split_path(const std::string &path)
{
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos)
      end = path.size();
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// NAME made absolute against the debugger's current directory, without a
// trailing slash.
static std::string absolute_directory(const std::string &name)
{
  char *expanded = tilde_expand(name.c_str());
  std::string dir(expanded);
  free(expanded);
  // Names starting with '$' stay symbolic, so "$cwd" is stored as written for openp to resolve.
  if (dir[0] != '/' && dir[0] != '$') {
    std::string base(current_directory);
    if (base.empty() || base.back() != '/')
      base += '/';
    dir = base + dir;
  }
  // directory_command finds duplicates by comparing text, so "/src/" must become "/src". The size
  // test keeps root as "/".
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  return dir;
}

static void show_directories(char *, int)
{
  printf_filtered("Source directories searched: %s\n", source_path);
}

void directory_command(char *dirname, int from_tty)
{
  dont_repeat();
  if (dirname == nullptr) {
    // Only an interactive user is asked. If the answer is no, the path stays as it was and is
    // still shown below.
    if (!from_tty || query("Reinitialize source path to empty? "))
      init_source_path();
  } else {
    // Words separated by blanks or ':' are directories; the first one
    // given ends up first in the path.
    std::string text(dirname);
    for (char &c : text)
      if (c == ' ' || c == '\t')
        c = ':';
    std::vector<std::string> added;
    for (const std::string &word : split_path(text))
      added.push_back(absolute_directory(word));

    std::vector<std::string> path = split_path(source_path);
    // Going backwards while inserting at the front keeps the typed order: "a b" puts b first, then
    // a before it.
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
      // Earlier copies are removed, so naming a listed directory moves it: "$cwd" turns
      // "$cdir:$cwd" into "$cwd:$cdir". erase returns the next element, so p advances only when
      // nothing is erased.
      for (auto p = path.begin(); p != path.end();)
        p = *p == *it ? path.erase(p) : p + 1;
      path.insert(path.begin(), *it);
    }
    std::string joined;
    for (const std::string &d : path)
      joined += (joined.empty() ? "" : ":") + d;
    xfree(source_path);
    source_path = xstrdup(joined.c_str());
    forget_cached_source_info();
  }
  if (from_tty)
    show_directories(nullptr, from_tty);
}

void _initialize_source(void)
{
  // The path must be set before directory_command can run, since that splits source_path without a
  // null check.
  init_source_path();
  // A "$cwd" element means another directory after a change, so positions found through it no
  // longer hold.
  directory_changed_hook = forget_cached_source_info;
  add_com("directory", class_files, directory_command,
          "Add directory DIR to beginning of search path for source files.\n"
          "Forget cached info on source file locations and line positions.\n"
          "DIR can also be $cwd for the current working directory, or $cdir "
          "for the\ndirectory in which the source file was compiled into "
          "object code.\nWith no argument, reset the search path to "
          "$cdir:$cwd, the default.");
  add_cmd("directories", no_class, show_directories,
          "Current search path for finding source files.\n$cwd in the path "
          "means the current working directory.\n$cdir in the path means "
          "the compilation directory of the source file.",
          &showlist);
}
