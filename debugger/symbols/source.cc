// Source files: the search path for source files.

#include "debugger/symbols/source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <algorithm>
#include <memory>
#include <vector>

#include <regex.h>
#include <unistd.h>

#include "cordovan/tilde.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/symbols/block.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/linespec.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"
#include "debugger/symbols/types/kivtypes.h"
#include "kox/kox.h"
#include "utility/lbasename.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Finds source files along a search path, keeps the current listing position, and carries out the
// commands that list, search, edit and describe source lines. A symtab's file is located by
// find_and_open_source, which fills in "$cdir" and lets openp walk the directories; the full name
// found is cached in the symtab. print_source_lines reads the file into one kept text, builds the
// table of line starts and moves the shared listing position, from which a plain listing, the
// searches and "info line" continue. Changing the search path or the current directory has to drop
// the cached names, line tables and text, because they depend on both.
char *source_path;

void init_source_path(void)
{
  // The path is heap text owned by this variable; add_path likewise frees and replaces it, so a
  // pointer to the old text must not be kept across either call.
  xfree(source_path);
  // $cdir is the compilation directory, $cwd the current directory.
  source_path = xstrdup("$cdir:$cwd");
  // Full names cached in the symtabs were found along the old path and could otherwise go on
  // naming files that the new path would not choose.
  forget_cached_source_info();
}

static std::vector<std::string> split_path(const std::string &path);

// Whether NAME may be opened as a regular file: it is one, or its status
// cannot be read for another reason than its not existing.
static bool file_may_be_regular(const char *name)
{
  struct stat st;
  // Only ENOENT rules a name out here. After another failure, such as a denied permission, the
  // name goes on to open, whose own result then decides.
  if (stat(name, &st) != 0)
    return errno != ENOENT;
  return S_ISREG(st.st_mode);
}

// A plain open with O_RDONLY succeeds on a directory, so without the check a directory bearing the
// wanted name would end the search in openp before the real file was reached.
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
  // An absolute name is tried as it stands even without OPF_TRY_CWD_FIRST. If that fails and the
  // name has a "/", the path is searched only under OPF_SEARCH_IN_PATH; a bare name goes on to the
  // search in either case.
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
    // With these parts gone the name can be appended to a directory: "./src/a.c" becomes
    // "src/a.c", and "/src/a.c" is looked for as "src/a.c" below each directory of the path.
    while (string[0] == '.' && string[1] == '/')
      string += 2;
    for (std::string dir : split_path(path)) {
      if (dir == "$cwd")
        dir = current_directory != nullptr ? current_directory : ".";
      // Trailing slashes go so that the joined name has just one. The root "/" becomes empty, and
      // the candidate is then "/" plus the name, which is still right.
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
  // The caller gets a heap string to free, or null when nothing was opened. A relative result is
  // first made absolute with the current directory: "a.c" found in "/work" is reported as
  // "/work/a.c", so the cached name does not depend on a later change of directory.
  if (filename_opened != nullptr) {
    if (fd < 0)
      *filename_opened = nullptr;
    else if (found[0] == '/')
      *filename_opened = xfullpath(found.c_str());
    else {
      std::string full(current_directory != nullptr ? current_directory : "");
      if (full.empty() || full.back() != '/')
        full += '/';
      full += found;
      *filename_opened = xfullpath(full.c_str());
    }
  }
  return fd;
}

// The listing state.
static symtab *cur_source_symtab;
// The line the next plain listing starts at. While lines are printed it is also the number shown,
// so after a listing of 41 to 50 it is 51.
static int cur_source_line;
// Where the last listing began; "list -" shows the lines that end just before it.
static int first_listed_line;
// The last line really printed, which may come before the requested end when the file is short.
// The searches start next to it, and "info line" without an argument describes it.
static int last_listed_line;
static symtab *last_visited_symtab;
// Zero after a successful visit, negative after a failed one. While it is negative and the symtab
// stays the same, print_source_lines does not try the file again.
static int last_visit_error;
// "set listsize".
static unsigned int lines_to_list = 10;

// The text of the source file listed last.  Stepping lists a line at every
// stop; with the text kept, a listing costs one status call, and the file
// is read again only when it changed (another file, size or time).
namespace {

// The kept text together with the identity its file had when it was read. The text may be used for
// a symtab only after source_text_is_current has compared all of it with the file on disk.
struct source_text {
  symtab *s = nullptr;
  std::string fullname;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long mtime_sec = 0;
  long mtime_nsec = 0;
  bool valid = false;
  // Shared, so that a listing in progress can hold on to its text while a nested listing puts
  // another one here.
  std::shared_ptr<const std::string> text;
};

source_text &last_source_text()
{
  // A static local is constructed at the first call, so the cache exists whenever it is first
  // asked for.
  static source_text cache;
  return cache;
}

bool same_status(const source_text &c, const struct stat &st)
{
  // The nanoseconds matter: two saves within the same second that leave the size alone differ only
  // there.
  return c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
         c.mtime_sec == (long)st.st_mtim.tv_sec && c.mtime_nsec == (long)st.st_mtim.tv_nsec;
}

// Whether the kept text is that of S's file as it is now.
bool source_text_is_current(symtab *s)
{
  const source_text &c = last_source_text();
  // The name is compared as well as the symtab, since the same symtab may have been resolved to
  // another file after the search path changed. A symtab whose cached name was dropped never
  // matches, so its file is searched for anew.
  if (!c.valid || c.s != s || s->fullname == nullptr || c.fullname != s->fullname)
    return false;
  struct stat st;
  return stat(s->fullname, &st) == 0 && same_status(c, st);
}

// The text of S's open file DESC, of SIZE bytes when it was looked at (a
// file that shrank since gives what is there).
std::string read_source_text(symtab *s, int desc, off_t size)
{
  std::string text;
  text.resize(size);
  size_t got = 0;
  while (got < text.size()) {
    // pread takes an explicit offset and leaves the descriptor's own position alone. It may return
    // fewer bytes than asked for, so the loop goes on from what it has got; a result of 0 means
    // the file ended early, and the final resize then drops the unused tail.
    ssize_t n = pread(desc, &text[got], text.size() - got, (off_t)got);
    if (n < 0)
      perror_with_name(s->filename);
    if (n == 0)
      break;
    got += (size_t)n;
  }
  text.resize(got);
  return text;
}

// Reads the whole of S's open file DESC into the kept text; its status in
// *ST.
void load_source_text(symtab *s, int desc, struct stat *st)
{
  source_text &c = last_source_text();
  // The cache is marked invalid before anything can fail, so that an error in fstat or in reading
  // cannot leave a half-updated entry that looks current.
  c.valid = false;
  if (fstat(desc, st) < 0)
    perror_with_name(s->filename);
  c.text = std::make_shared<const std::string>(read_source_text(s, desc, st->st_size));
  c.s = s;
  c.fullname = s->fullname != nullptr ? s->fullname : "";
  c.dev = st->st_dev;
  c.ino = st->st_ino;
  c.size = st->st_size;
  c.mtime_sec = (long)st->st_mtim.tv_sec;
  c.mtime_nsec = (long)st->st_mtim.tv_nsec;
  // Without a full name there is nothing to check the file's status by later, so such a text
  // serves the present listing only.
  c.valid = s->fullname != nullptr;
}

// Warns when S's file, last changed at MTIME_NOW, is newer than its
// object file.
void warn_if_newer_than_objfile(symtab *s, time_t mtime_now)
{
  kox *abfd = s->objfile != nullptr ? s->objfile->obfd : nullptr;
  long mtime = abfd != nullptr ? kox_get_mtime(abfd) : 0;
  // A modification time of 0 stands for an unknown one, as when there is no object file, and gives
  // no warning.
  if (mtime != 0 && mtime < mtime_now)
    warning("Source file is more recent than executable.\n");
}

// The line starts of S from its file's TEXT.
void set_line_starts(symtab *s, const std::string &text)
{
  // Line 1 starts at 0; every newline but a final one starts a line.
  std::vector<int> starts{0};
  // For "a\nb\n" the newline at 1 adds a start at 2, while the one at 3 is the last character and
  // adds none: the starts are 0 and 2, two lines. An empty text still counts as one line starting
  // at 0.
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n' && i + 1 < text.size())
      starts.push_back((int)(i + 1));
  xfree(s->line_charpos);
  s->line_charpos = static_cast<int *>(xmalloc(starts.size() * sizeof(int)));
  memcpy(s->line_charpos, starts.data(), starts.size() * sizeof(int));
  s->nlines = (int)starts.size();
}

} // namespace

void forget_cached_source_info(void)
{
  // Assigning a fresh value clears the valid mark and lets go of the text, though a listing under
  // way keeps its own reference to it.
  last_source_text() = source_text();
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    for (symtab *s = objf->symtabs; s != nullptr; s = s->next) {
      xfree(s->line_charpos);
      // Null is what print_source_lines and search_command test for before building the table
      // again, so the pointer has to be cleared along with the freeing.
      s->line_charpos = nullptr;
      xfree(s->fullname);
      s->fullname = nullptr;
    }
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
      xfree(p->fullname);
      p->fullname = nullptr;
    }
  }
}

int find_and_open_source(objfile *, const char *filename, const char *dirname, char **fullname)
{
  // A cached name is tried first and spares the search. If it no longer opens, it is dropped and
  // the whole path is searched again, so a moved file can still be found.
  if (*fullname != nullptr) {
    int fd = open(*fullname, O_RDONLY);
    if (fd >= 0)
      return fd;
    xfree(*fullname);
    *fullname = nullptr;
  }
  // "$cdir" as a whole element of the path stands for the compilation
  // directory.
  std::string path(source_path);
  if (dirname != nullptr) {
    size_t at = 0;
    while ((at = path.find("$cdir", at)) != std::string::npos) {
      // Only a complete element counts. With DIRNAME "/build", "$cdir:$cwd" becomes "/build:$cwd",
      // whereas an element such as "$cdirs" is stepped over. The replacement is made in a local
      // copy, so source_path keeps "$cdir" for files compiled elsewhere.
      bool starts = at == 0 || path[at - 1] == ':';
      bool ends = at + 5 == path.size() || path[at + 5] == ':';
      if (starts && ends) {
        path.replace(at, 5, dirname);
        break;
      }
      at += 5;
    }
  }
  char *found = nullptr;
  int fd = openp(path.c_str(), OPF_SEARCH_IN_PATH, filename, O_RDONLY, 0, &found);
  if (fd < 0) {
    // The second attempt drops the directory part: "lib/a.c" not found as "/src/lib/a.c" is then
    // looked for as "/src/a.c". When the name has no directory part, lbasename returns the same
    // pointer and the search is not repeated.
    const char *base = lbasename(filename);
    if (base != filename)
      fd = openp(path.c_str(), OPF_SEARCH_IN_PATH, base, O_RDONLY, 0, &found);
  }
  if (fd >= 0) {
    xfree(*fullname);
    *fullname = found;
  }
  return fd;
}

int open_source_file(symtab *s)
{
  if (s == nullptr)
    return -1;
  return find_and_open_source(s->objfile, s->filename, s->dirname, &s->fullname);
}

char *symtab_to_fullname(symtab *s)
{
  if (s == nullptr)
    return nullptr;
  // The file is opened only to have its full name found and cached; the result stays owned by the
  // symtab, and forget_cached_source_info frees it.
  int fd = open_source_file(s);
  if (fd < 0)
    return nullptr;
  close(fd);
  return s->fullname;
}

// Serves search_command when no listing has built the table yet. It reads the file without
// touching the kept text.
void find_source_lines(symtab *s, int desc)
{
  struct stat st;
  if (fstat(desc, &st) < 0)
    perror_with_name(s->filename);
  warn_if_newer_than_objfile(s, st.st_mtime);

  set_line_starts(s, read_source_text(s, desc, st.st_size));
}

int get_first_line_listed(void)
{
  return first_listed_line;
}

int get_lines_to_list(void)
{
  // Signed, so that callers can subtract it from a line number and limit the result to 1; unsigned
  // arithmetic would wrap to a huge number instead.
  return (int)lines_to_list;
}

symtab_and_line get_current_source_symtab_and_line(void)
{
  symtab_and_line cursal{};
  cursal.symtab = cur_source_symtab;
  cursal.line = cur_source_line;
  return cursal;
}

symtab_and_line set_current_source_symtab_and_line(const symtab_and_line *sal)
{
  symtab_and_line previous{};
  previous.symtab = cur_source_symtab;
  previous.line = cur_source_line;
  cur_source_symtab = sal->symtab;
  cur_source_line = sal->line;
  return previous;
}

void init_last_source_visited(void)
{
  last_visited_symtab = nullptr;
}

void clear_current_source_symtab_and_line(void)
{
  cur_source_symtab = nullptr;
  cur_source_line = 0;
}

void source_forget_objfile(objfile *objf)
{
  if (cur_source_symtab != nullptr && cur_source_symtab->objfile == objf)
    clear_current_source_symtab_and_line();
  if (last_visited_symtab != nullptr && last_visited_symtab->objfile == objf)
    init_last_source_visited();
  source_text &c = last_source_text();
  // The symtab is tested rather than the valid mark, because a text kept without a full name is
  // not valid but still points to its symtab. Clearing the pointer keeps the next call from
  // looking into a freed symtab.
  if (c.s != nullptr && c.s->objfile == objf) {
    c.valid = false;
    c.s = nullptr;
  }
}

// Whether NAME (at least three characters) ends in ".h".
static bool header_name(const char *name)
{
  size_t len = strlen(name);
  return len > 2 && strcmp(name + len - 2, ".h") == 0;
}

void select_source_symtab(symtab *s)
{
  if (s != nullptr) {
    cur_source_symtab = s;
    cur_source_line = 1;
    return;
  }
  // A null argument asks for a default only, so a position already chosen is kept.
  if (cur_source_symtab != nullptr)
    return;

  // The program's main function, when its position is known.
  symbol *mainsym = lookup_symbol(main_name(), nullptr, DOMAIN_VAR, nullptr, nullptr);
  if (mainsym != nullptr && SYMBOL_CLASS(mainsym) == LOC_FUNCTION_BLOCK) {
    symtab_and_line sal = find_function_start_sal(mainsym, 1);
    if (sal.symtab != nullptr) {
      cur_source_symtab = sal.symtab;
      cur_source_line = std::max(sal.line - (int)(lines_to_list - 1), 1);
      return;
    }
  }

  // Else the last file that is not a header.
  cur_source_line = 1;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    // There is no early exit, so the last match over all the object files wins. Partial symtabs
    // are looked at only if this finds nothing, since using one means reading its full symbols in.
    for (symtab *t = objf->symtabs; t != nullptr; t = t->next)
      if (!header_name(t->filename))
        cur_source_symtab = t;
  }
  if (cur_source_symtab != nullptr)
    return;

  // A partial symtab that is read in but has no symtab was read and gave
  // no symbols (its unit's debugging information is empty or damaged):
  // there is nothing to list from it.
  partial_symtab *chosen = nullptr;
  ALL_OBJFILES(objf)
  {
    for (partial_symtab *p = objfile_psymtab_files(objf); p != nullptr; p = p->next)
      if (!header_name(p->filename) && !p->readin)
        chosen = p;
  }
  if (chosen != nullptr)
    cur_source_symtab = psymtab_to_symtab(chosen);
  if (cur_source_symtab != nullptr)
    return;
  error("Can't find a default source file");
}

void set_default_source_symtab_and_line(void)
{
  if (!have_full_symbols() && !have_partial_symbols())
    error_no_symbol_table();
  if (cur_source_symtab == nullptr)
    select_source_symtab(nullptr);
}

// Takes a pointer to the descriptor, so the variable it points to must still exist when the
// cleanup runs.
static void close_fd_cleanup(void *fd)
{
  close(*static_cast<int *>(fd));
}

// Emits C as a listing shows it: control characters as ^X, DEL as ^?.
static void emit_source_char(int c, char *buf)
{
  // Adding 64 turns a control code into its letter: 1 gives "^A". Tab, newline and carriage return
  // pass unchanged. The longest result is two characters and the terminator, which fits the
  // callers' four-byte buffer.
  if (c < 32 && c != '\t' && c != '\n' && c != '\r')
    snprintf(buf, 4, "^%c", c + 64);
  else if (c == 127)
    snprintf(buf, 4, "^?");
  else
    snprintf(buf, 4, "%c", c);
}

void print_source_lines(symtab *s, int line, int stopline, int noerror)
{
  // The position is set before the file is opened, so it moves to the requested place even when
  // the file is missing or the line is out of range.
  cur_source_symtab = s;
  cur_source_line = line;
  first_listed_line = line;

  int desc = -1;
  bool kept = false;
  if (ui_out_test_flags(uiout, ui_source_list)) {
    // The file is looked for when the symtab differs from the last one visited or the last visit
    // succeeded. Otherwise the earlier failure is reused, and stepping through code without its
    // source neither searches the path nor repeats the system error at every stop.
    if (s != last_visited_symtab || last_visit_error == 0) {
      last_visited_symtab = s;
      kept = source_text_is_current(s);
      if (!kept)
        desc = open_source_file(s);
    } else {
      desc = last_visit_error;
      noerror = 1;
    }
  } else {
    // Output that does not want source text gets just the line number and the file name, through
    // the same branch as a missing file.
    desc = -1;
    noerror = 1;
  }

  if (!kept && desc < 0) {
    last_visit_error = desc;
    if (!noerror) {
      char *name = xstrprintf("%d\t%s", line, s->filename);
      print_sys_errmsg(name, errno);
      xfree(name);
    } else
      ui_out_field_int(uiout, "line", line);
    ui_out_text(uiout, "\tin ");
    ui_out_field_string(uiout, "file", s->filename);
    ui_out_text(uiout, "\n");
    return;
  }
  last_visit_error = 0;
  source_text &c = last_source_text();
  struct stat st;
  if (!kept) {
    // The cleanup closes the descriptor if reading ends in an error; otherwise do_cleanups closes
    // it at once, since printing works from memory.
    cleanup *chain = make_cleanup(close_fd_cleanup, &desc);
    load_source_text(s, desc, &st);
    do_cleanups(chain);
  } else {
    // Only the modification time is filled in for a kept text, and nothing below may use another
    // member of the status.
    st.st_mtime = (time_t)c.mtime_sec;
  }
  // Held here: printing may run hooks that list another file.
  std::shared_ptr<const std::string> kept_text = c.text;
  const std::string &text = *kept_text;
  if (s->line_charpos == nullptr) {
    warn_if_newer_than_objfile(s, st.st_mtime);
    set_line_starts(s, text);
  }
  // Continuing past the end arrives here: after all of a three-line file is listed the position is
  // 4, and the next plain listing reports that 4 is out of range.
  if (line < 1 || line > s->nlines)
    error("Line number %d out of range; %s has %d lines.", line, s->filename, s->nlines);

  size_t pos = (size_t)s->line_charpos[line - 1];
  // The cast to unsigned char keeps a byte of value 255 distinct from EOF, and the bounds test
  // ends the text cleanly when its last line has no newline.
  auto next_char = [&]() { return pos < text.size() ? (unsigned char)text[pos++] : EOF; };
  int ch = 0;
  while (stopline > line && ch != EOF) {
    ch = next_char();
    if (ch == EOF)
      break;
    // Recorded before the increment below, so it names the line being printed while
    // cur_source_line already names the next one.
    last_listed_line = cur_source_line;
    char num[20];
    snprintf(num, sizeof num, "%d\t", cur_source_line++);
    ui_out_text(uiout, num);
    while (ch != EOF) {
      char buf[4];
      emit_source_char(ch, buf);
      ui_out_text(uiout, buf);
      if (ch == '\n')
        break;
      ch = next_char();
    }
    line++;
  }
}

// The whole of line LINE of the open source file STREAM.
static bool read_source_line(FILE *stream, std::string &text)
{
  text.clear();
  int c;
  while ((c = fgetc(stream)) != EOF) {
    text += (char)c;
    if (c == '\n')
      break;
  }
  return !text.empty();
}

static void search_command(char *regex, int forward)
{
  regex_t re;
  int rc = regcomp(&re, regex != nullptr ? regex : "", REG_NOSUB);
  if (rc != 0) {
    char msg[256];
    regerror(rc, &re, msg, sizeof msg);
    error("%s", msg);
  }
  // Set up only once regcomp has succeeded, since a failed compilation leaves no pattern to free.
  std::unique_ptr<regex_t, void (*)(regex_t *)> compiled(&re, regfree);

  if (cur_source_symtab == nullptr)
    select_source_symtab(nullptr);
  int desc = open_source_file(cur_source_symtab);
  if (desc < 0)
    perror_with_name(cur_source_symtab->filename);
  cleanup *chain = make_cleanup(close_fd_cleanup, &desc);
  if (cur_source_symtab->line_charpos == nullptr)
    find_source_lines(cur_source_symtab, desc);

  // The last listed line itself is not searched, so repeating a search moves on from its match:
  // after a match at 54 a forward search starts at 55 and a reverse one at 53.
  int line = forward ? last_listed_line + 1 : last_listed_line - 1;
  if (line < 1 || line > cur_source_symtab->nlines)
    error("Expression not found");
  if (lseek(desc, cur_source_symtab->line_charpos[line - 1], SEEK_SET) < 0)
    perror_with_name(cur_source_symtab->filename);
  // The stream gets a duplicate, so fclose leaves the original descriptor for the cleanup to
  // close. The two share one file offset, which is why the lseek above also positions the stream.
  FILE *stream = fdopen(dup(desc), "r");
  if (stream == nullptr)
    perror_with_name(cur_source_symtab->filename);
  std::string text;
  int found = 0;
  while (line >= 1 && read_source_line(stream, text)) {
    if (regexec(&re, text.c_str(), 0, nullptr, 0) == 0) {
      found = line;
      break;
    }
    if (forward)
      line++;
    else {
      line--;
      if (line < 1)
        break;
      // Reading a line moves the stream forward, so going backward needs a seek to the start of
      // the preceding line every time, taken from the line table.
      if (fseek(stream, cur_source_symtab->line_charpos[line - 1], SEEK_SET) < 0) {
        fclose(stream);
        perror_with_name(cur_source_symtab->filename);
      }
    }
  }
  fclose(stream);
  do_cleanups(chain);
  // Lines are numbered from 1, so 0 can stand for no match.
  if (found == 0) {
    printf_filtered("Expression not found\n");
    return;
  }
  print_source_lines(cur_source_symtab, found, found + 1, 0);
  set_internalvar(lookup_internalvar("_"), value_from_longest(builtin_type_int, found));
  // Printing the match left the position just after it. This moves it back so that a following
  // plain listing surrounds the match: with a list size of 10 and a match at 40, that listing
  // shows 35 to 44.
  cur_source_line = std::max(found - (int)lines_to_list / 2, 1);
}

static void forward_search_command(char *regex, int)
{
  search_command(regex, 1);
}

static void reverse_search_command(char *regex, int)
{
  search_command(regex, 0);
}

static void info_source_command(char *, int)
{
  symtab *s = cur_source_symtab;
  if (s == nullptr) {
    printf_filtered("No current source file.\n");
    return;
  }
  printf_filtered("Current source file is %s\n", s->filename);
  if (s->dirname != nullptr)
    printf_filtered("Compilation directory is %s\n", s->dirname);
  if (s->fullname != nullptr)
    printf_filtered("Located in %s\n", s->fullname);
  if (s->nlines != 0)
    printf_filtered("Contains %d line%s.\n", s->nlines, s->nlines == 1 ? "" : "s");
  printf_filtered("Source language is %s.\n", language_str(s->language));
  printf_filtered("Compiled with %s debugging format.\n", s->debugformat);
  printf_filtered("%s preprocessor macro info.\n",
                  s->macro_table != nullptr ? "Includes" : "Does not include");
}

static std::vector<std::string> split_path(const std::string &path)
{
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos)
      end = path.size();
    // Empty elements are dropped, so "a::b" gives "a" and "b", and an empty path gives no
    // directories at all.
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Adds the directories of DIRNAME to the front of *WHICH_PATH, keeping
// their order; with PARSE_SEPARATORS the text holds several, separated by
// ':', blanks or tabs.  A directory already in the path moves.
void add_path(const char *dirname, char **which_path, int parse_separators)
{
  std::vector<std::string> pieces;
  std::string text(dirname);
  if (parse_separators) {
    size_t i = 0;
    while (i < text.size()) {
      size_t end = text.find_first_of(": \t", i);
      if (end == std::string::npos)
        end = text.size();
      if (end > i)
        pieces.push_back(text.substr(i, end - i));
      i = end + 1;
    }
  } else
    pieces.push_back(text);

  std::vector<std::string> path =
      *which_path != nullptr ? split_path(*which_path) : std::vector<std::string>();
  size_t added = 0;
  for (std::string dir : pieces) {
    // Drops one trailing slash, so "/src/" and "/src" count as the same directory below; the
    // length test preserves "/" itself.
    if (dir.size() > 1 && dir.back() == '/')
      dir.pop_back();
    bool resolved = false;
    if (dir == ".") {
      dir = current_directory;
      resolved = true;
    } else {
      while (dir.size() > 2 && dir.compare(dir.size() - 2, 2, "/.") == 0) {
        dir.resize(dir.size() - 2);
        resolved = true;
      }
      if (dir == "/.") {
        dir = "/";
        resolved = true;
      }
    }
    if (!resolved) {
      // A name starting with "$", such as "$cdir", is stored as written, because its meaning is
      // settled only when a file is searched for. A name that is missing or is no directory draws
      // a warning but is still added.
      if (dir[0] == '~') {
        char *expanded = tilde_expand(dir.c_str());
        dir = expanded;
        xfree(expanded);
      } else if (dir[0] != '/' && dir[0] != '$') {
        std::string base(current_directory);
        dir = base + "/" + dir;
      }
      if (dir[0] != '$') {
        struct stat st;
        if (stat(dir.c_str(), &st) < 0) {
          int save_errno = errno;
          fprintf_unfiltered(kiv_stderr, "Warning: ");
          print_sys_errmsg(dir.c_str(), save_errno);
        } else if (!S_ISDIR(st.st_mode))
          warning("%s is not a directory.", dir.c_str());
      }
    }
    // Already added by this same text: skipped.  Elsewhere: moved here.
    if (std::find(path.begin(), path.begin() + added, dir) != path.begin() + added)
      continue;
    // The first ADDED elements are those placed by this call, and only the rest is cleared of DIR.
    // Adding "/c /a" to "/a:/b:/c" gives "/c:/a:/b" after the first directory, and the second then
    // lands at index 1, leaving the same path.
    path.erase(std::remove(path.begin() + added, path.end(), dir), path.end());
    path.insert(path.begin() + added, dir);
    added++;
  }
  std::string joined;
  for (const std::string &d : path)
    joined += (joined.empty() ? "" : ":") + d;
  xfree(*which_path);
  *which_path = xstrdup(joined.c_str());
}

// Adds the directories of DIRNAME to the front of *WHICH_PATH.
void mod_path(char *dirname, char **which_path)
{
  add_path(dirname, which_path, 1);
}

static void show_directories(char *, int)
{
  printf_filtered("Source directories searched: %s\n", source_path);
}

void directory_command(char *dirname, int from_tty)
{
  dont_repeat();
  if (dirname == nullptr) {
    // Asks only when the command was typed at the terminal; a script resets the path without a
    // question.
    if (!from_tty || query("Reinitialize source path to empty? "))
      init_source_path();
  } else {
    mod_path(dirname, &source_path);
    // Makes the next listing look for the file again, even if it could not be opened along the old
    // path.
    last_visited_symtab = nullptr;
  }
  if (from_tty)
    show_directories(nullptr, from_tty);
  forget_cached_source_info();
}

// Decodes the location at *ARG (advanced past it) with DEFAULT_SYMTAB and
// DEFAULT_LINE as the current position.  No position: false.  Several:
// each is shown and the caller does nothing more (false).
static bool decode_one_location(char **arg, symtab *default_symtab, int default_line,
                                symtab_and_line *sal)
{
  sal_list sals = decode_line_1(arg, 0, default_symtab, default_line, nullptr, nullptr);
  if (sals.nelts == 0) {
    // The array of positions is heap memory that this function must release, on the early returns
    // as well as after copying the single result.
    xfree(sals.sals);
    return false;
  }
  if (sals.nelts > 1) {
    for (int i = 0; i < sals.nelts; i++)
      printf_filtered("file: \"%s\", line number: %d\n",
                      sals.sals[i].symtab != nullptr ? sals.sals[i].symtab->filename : "",
                      sals.sals[i].line);
    xfree(sals.sals);
    return false;
  }
  *sal = sals.sals[0];
  xfree(sals.sals);
  return true;
}

// Says where the address of a "*ADDRESS" location is.
static void print_address_location(const symtab_and_line &sal)
{
  if (sal.symtab == nullptr)
    error("No source file for address %s.", hex_string(sal.pc));
  print_address_numeric(sal.pc, 1, kiv_stdout);
  block *b = block_for_pc(sal.pc);
  symbol *fn = b != nullptr ? block_function(b) : nullptr;
  if (fn != nullptr)
    printf_filtered(" is in %s (%s:%d).\n", SYMBOL_PRINT_NAME(fn), sal.symtab->filename, sal.line);
  else
    printf_filtered(" is at %s:%d.\n", sal.symtab->filename, sal.line);
}

static bool all_digits(const char *begin, const char *end)
{
  if (begin == end)
    return false;
  // END is exclusive. The caller passes the start of the argument and the place where decoding
  // stopped, so for "25,40" only "25" is examined.
  for (const char *p = begin; p < end; p++)
    if (*p < '0' || *p > '9')
      return false;
  return true;
}

// "list": continues, goes back, or lists around or between locations.
static void list_source_command(char *arg, int from_tty)
{
  int n = get_lines_to_list();

  // Only the forms that depend on the current position need a default file chosen beforehand; for
  // them this may read symbols in or report that none are loaded.
  if (arg == nullptr || *arg == '\0' || arg[0] == '+' || arg[0] == '-')
    set_default_source_symtab_and_line();

  if (arg == nullptr || *arg == '\0' || strcmp(arg, "+") == 0) {
    symtab_and_line cursal = get_current_source_symtab_and_line();
    print_source_lines(cursal.symtab, cursal.line, cursal.line + n, 0);
    return;
  }
  if (strcmp(arg, "-") == 0) {
    symtab_and_line cursal = get_current_source_symtab_and_line();
    int first = get_first_line_listed();
    print_source_lines(cursal.symtab, std::max(first - n, 1), first, 0);
    return;
  }

  if (!have_full_symbols() && !have_partial_symbols())
    error_no_symbol_table();

  char *text = arg;
  char *p = arg;
  bool dummy_beg = false, dummy_end = false;
  symtab_and_line sal{}, sal_end{};
  if (*p == ',') {
    dummy_beg = true;
  } else {
    if (!decode_one_location(&p, nullptr, 0, &sal))
      return;
  }
  const char *beg_end = p;
  while (*p == ' ' || *p == '\t')
    p++;
  bool have_comma = *p == ',';
  if (have_comma) {
    p++;
    while (*p == ' ' || *p == '\t')
      p++;
    if (*p == '\0') {
      dummy_end = true;
    } else {
      // The end is decoded with the start as its default position, so in "list foo.c:10,20" the 20
      // is taken as a line of foo.c.
      bool ok = dummy_beg ? decode_one_location(&p, nullptr, 0, &sal_end)
                          : decode_one_location(&p, sal.symtab, sal.line, &sal_end);
      if (!ok)
        return;
    }
  }

  if (*p != '\0')
    error("Junk at end of line specification.");
  if (!dummy_beg && !dummy_end && have_comma && sal.symtab != sal_end.symtab)
    error("Specified start and end are in different files.");
  if (dummy_beg && dummy_end)
    error("Two empty args do not say what lines to list.");

  if (!dummy_beg && text[0] == '*')
    print_address_location(sal);

  // A plain number without a file is left to the message about a missing default source file
  // further down; this one is for functions and other named locations.
  if (!dummy_beg && !all_digits(text, beg_end) && sal.symtab == nullptr)
    error("No line number known for %s.", text);

  // Pressing return repeats the command without its argument, so the
  // listing continues.
  if (from_tty)
    *arg = '\0';

  if (dummy_beg) {
    if (sal_end.symtab == nullptr)
      error("No default source file yet.  Do \"help list\".");
    print_source_lines(sal_end.symtab, std::max(sal_end.line - (n - 1), 1), sal_end.line + 1, 0);
    return;
  }
  if (sal.symtab == nullptr)
    error("No default source file yet.  Do \"help list\".");
  // With a list size of 10, "50," shows 50 to 59, "50,60" shows 50 to 60, and "50" alone shows 45
  // to 54. For a single location near the top the start is held at 1, so "3" shows 1 to 10.
  if (dummy_end)
    print_source_lines(sal.symtab, sal.line, sal.line + n, 0);
  else if (have_comma)
    print_source_lines(sal.symtab, sal.line, sal_end.line + 1, 0);
  else
    print_source_lines(sal.symtab, std::max(sal.line - n / 2, 1), std::max(sal.line - n / 2, 1) + n,
                       0);
}

// "edit": runs the editor at a location, or past the current listing
// position without one.
static void edit_source_command(char *arg, int)
{
  symtab_and_line sal{};
  if (arg == nullptr || *arg == '\0') {
    set_default_source_symtab_and_line();
    sal = get_current_source_symtab_and_line();
    if (sal.symtab == nullptr)
      error("No default source file yet.");
    // Aims at the middle of the lines the next plain listing would show: from position 41 with a
    // list size of 10 the editor opens at 46.
    sal.line += get_lines_to_list() / 2;
  } else {
    char *p = arg;
    if (!decode_one_location(&p, nullptr, 0, &sal))
      return;
    if (*p != '\0')
      error("Junk at end of line specification.");
    if (arg[0] == '*')
      print_address_location(sal);
    if (sal.symtab == nullptr)
      error("No line number known for %s.", arg);
  }
  edit_source_file(sal.symtab->dirname, sal.symtab->filename, sal.line);
}

// "info line": the addresses of the code of a source line.
static void info_line_command(char *arg, int)
{
  std::vector<symtab_and_line> sals;
  if (arg == nullptr) {
    // The address stays 0, so if there is no current file the loop below reports missing line
    // information without naming an address.
    symtab_and_line sal{};
    sal.symtab = cur_source_symtab;
    sal.line = last_listed_line;
    sals.push_back(sal);
  } else {
    char *p = arg;
    sal_list list = decode_line_1(&p, 0, nullptr, 0, nullptr, nullptr);
    sals.assign(list.sals, list.sals + list.nelts);
    xfree(list.sals);
    if (*p != '\0')
      error("Junk at end of line specification: %s", p);
    dont_repeat();
  }

  // One location may stand for several places, and each is described in turn. The default address
  // and the last listed line are overwritten on the way, so the last place with an address range
  // decides them.
  for (symtab_and_line &sal : sals) {
    CORE_ADDR start_pc, end_pc;
    if (sal.symtab == nullptr) {
      printf_filtered("No line number information available");
      if (sal.pc != 0) {
        printf_filtered(" for address ");
        wrap_here("  ");
        print_address(sal.pc, kiv_stdout);
      } else
        printf_filtered(".");
      printf_filtered("\n");
    } else if (sal.line > 0 && find_line_pc_range(sal, &start_pc, &end_pc)) {
      printf_filtered("Line %d of \"%s\"", sal.line, sal.symtab->filename);
      wrap_here("  ");
      // Equal bounds mean that the line has no instructions of its own; the address is still
      // reported and still becomes the default for examining memory.
      if (start_pc == end_pc) {
        printf_filtered(" is at address ");
        print_address(start_pc, kiv_stdout);
        wrap_here("  ");
        printf_filtered(" but contains no code.\n");
      } else {
        printf_filtered(" starts at address ");
        print_address(start_pc, kiv_stdout);
        wrap_here("  ");
        printf_filtered(" and ends at ");
        print_address(end_pc, kiv_stdout);
        printf_filtered(".\n");
      }
      set_next_address(start_pc);
      // Pressing return then describes the following line.
      last_listed_line = sal.line + 1;
    } else {
      printf_filtered("Line number %d is out of range for \"%s\".\n", sal.line,
                      sal.symtab->filename);
    }
  }
}

void _initialize_source(void)
{
  clear_current_source_symtab_and_line();
  init_source_path();
  // "$cwd" and relative names resolve differently after a change of directory, so the cached names
  // and texts are dropped then too.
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
  add_info("source", info_source_command, "Information about the current source file.");
  list_command_hook = list_source_command;
  edit_command_hook = edit_source_command;
  cmd_entry *c = add_info(
      "line", info_line_command,
      "Core addresses of the code for a source line.\nLine can be specified as\n  LINENUM, to "
      "list around that line in current file,\n  FILE:LINENUM, to list around that line in that "
      "file,\n  FUNCTION, to list around beginning of that function,\n  FILE:FUNCTION, to "
      "distinguish among like-named static functions.\nDefault is to describe the last source "
      "line that was listed.\n\nThis sets the default address for \"x\" to the line's first "
      "instruction\nso that \"x/i\" suffices to start examining the machine code.\nThe address "
      "is also stored as the value of \"$_\".");
  set_cmd_completer(c, location_completer);
  add_com("forward-search", class_files, forward_search_command,
          "Search for regular expression (see regex(3)) from last line listed.\n"
          "The matching line number is also stored as the value of \"$_\".");
  add_com_alias("search", "forward-search", class_files, 0);
  add_com("reverse-search", class_files, reverse_search_command,
          "Search backward for regular expression (see regex(3)) from last line listed.\n"
          "The matching line number is also stored as the value of \"$_\".");
  // The commands read this variable each time they run, so a new size applies from the next
  // listing on.
  add_setshow_uinteger_cmd("listsize", class_support, &lines_to_list,
                           "Set number of source lines kiv will list by default.",
                           "Show number of source lines kiv will list by default.", nullptr,
                           nullptr, nullptr, nullptr, &setlist, &showlist);
}
