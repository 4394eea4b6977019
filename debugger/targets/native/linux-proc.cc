// The Linux /proc readers: see linux-proc.h.
#include "debugger/targets/native/linux-proc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/native/i386-linux-nat.h"
#include "debugger/targets/run/infcmd.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/targets/native/inftarg.h"
#include "debugger/targets/auxv.h"
#include "debugger/targets/regcache.h"
#include "debugger/base/utils.h"
#include "kox/elfcore.h"
#include "utility/argv.h"
#include "utility/xmalloc.h"

// Turns the text files and links under /proc/PID into what the debugger needs: executable names,
// memory regions, register and process notes for a core file, signal sets and the output of "info
// proc". Paths start from linux_proc_root and are rebuilt for each request, so no open file or
// path outlives a call. Where no process id is passed in, the process is taken from the global
// inferior_ptid, which the core-note writer also switches from LWP to LWP to steer register
// fetches. Longer-lived buffers and files are mostly put on the cleanup chain, so that an error
// raised midway still releases them.
const char *linux_proc_root = "/proc";
void (*linux_proc_iterate_lwps)(int (*fn)(ptid_t ptid, void *data), void *data);

namespace {

// With pid 42 and leaf "maps" the result is "/proc/42/maps"; a null leaf gives the directory
// "/proc/42" itself.
std::string proc_path(long long pid, const char *leaf)
{
  std::string p = std::string(linux_proc_root) + "/" + std::to_string(pid);
  if (leaf) {
    p += "/";
    p += leaf;
  }
  return p;
}

// readlink into BUF (SIZE bytes) with a terminating zero; the length read,
// or -1.  A target longer than the buffer is cut.
ssize_t bounded_readlink(const char *path, char *buf, size_t size)
{
  // readlink does not terminate what it writes, so one byte is held back for the zero stored
  // below.
  ssize_t n = readlink(path, buf, size - 1);
  if (n < 0) {
    buf[0] = 0;
    return -1;
  }
  buf[n] = 0;
  return n;
}

void xfree_cleanup(void *p)
{
  xfree(p);
}

int current_pid()
{
  return ptid_get_pid(inferior_ptid);
}

} // namespace

// Both buffers stay on the caller's cleanup chain, since either may be the one returned. An empty
// link target counts as unreadable too, and then the /proc path is the answer.
char *child_pid_to_exec_file(int pid)
{
  char *name1 = (char *)xcalloc(LINUX_PROC_PATH_MAX, 1);
  make_cleanup(xfree_cleanup, name1);
  char *name2 = (char *)xcalloc(LINUX_PROC_PATH_MAX, 1);
  make_cleanup(xfree_cleanup, name2);
  snprintf(name1, LINUX_PROC_PATH_MAX, "%s", proc_path(pid, "exe").c_str());
  if (bounded_readlink(name1, name2, LINUX_PROC_PATH_MAX) > 0)
    return name2;
  return name1;
}

// The outputs are cleared first, so a line that converts only in part leaves the remaining ones
// zero or empty. For example "08048000-08056000 r-xp 00000000 03:0c 64593 /bin/cat" gives start
// 0x8048000, end 0x8056000, inode 64593 and the name "/bin/cat".
int parse_maps_line(FILE *f, unsigned long long *start, unsigned long long *end, char *permissions,
                    unsigned long long *offset, char *device, unsigned long long *inode,
                    char *filename)
{
  char line[LINUX_PROC_PATH_MAX + 128];
  *start = *end = *offset = *inode = 0;
  permissions[0] = device[0] = filename[0] = 0;
  if (!fgets(line, sizeof line, f))
    return 0;
  size_t len = strlen(line);
  if (len > 0 && line[len - 1] == '\n')
    line[--len] = 0;
  else {
    // Longer than the buffer: the name is cut, the rest of the line skipped.
    int c;
    // Eating the rest here makes the next call begin at a fresh line instead of taking the tail of
    // this one for a region. A last line without a newline also comes this way and meets EOF at
    // once.
    while ((c = getc(f)) != EOF && c != '\n') {
    }
  }
  int consumed = 0;
  // The widths 7 and 31 are LINUX_PROC_PERM_MAX and LINUX_PROC_DEV_MAX less the terminating zero,
  // and must change with them. %n is not counted in the result, so 6 means that all fields were
  // converted and that consumed was set.
  int n = sscanf(line, "%llx-%llx %7s %llx %31s %llu%n", start, end, permissions, offset, device,
                 inode, &consumed);
  // A blank line, or one that does not start with a hexadecimal number, ends the reading just as
  // the end of the file does.
  if (n <= 0)
    return 0;
  if (n == 6 && *inode != 0) {
    // The name is copied from the line rather than scanned with %s because it may contain blanks;
    // only the padding in front of it is dropped.
    const char *rest = line + consumed;
    while (*rest == ' ' || *rest == '\t')
      rest++;
    snprintf(filename, LINUX_PROC_PATH_MAX, "%s", rest);
  }
  return 1;
}

// The answers of FUNC are not looked at: the walk goes on to the last line and the result is 0. A
// map that cannot be opened raises an error instead.
int proc_maps_regions(find_memory_region_ftype *func, void *data)
{
  std::string path = proc_path(current_pid(), "maps");
  FILE *f = fopen(path.c_str(), "r");
  if (!f)
    error("Could not open %s\n", path.c_str());
  // FUNC is foreign code and may raise an error; the cleanup closes the file in that case as well.
  struct cleanup *old = make_cleanup([](void *p) { fclose((FILE *)p); }, f);
  if (info_verbose)
    printf_filtered("Reading memory regions from %s\n", path.c_str());
  unsigned long long start, end, offset, inode;
  char perms[LINUX_PROC_PERM_MAX], device[LINUX_PROC_DEV_MAX];
  char *filename = (char *)xcalloc(LINUX_PROC_PATH_MAX, 1);
  make_cleanup(xfree_cleanup, filename);
  while (parse_maps_line(f, &start, &end, perms, &offset, device, &inode, filename)) {
    int read = strchr(perms, 'r') != nullptr;
    int write = strchr(perms, 'w') != nullptr;
    int exec = strchr(perms, 'x') != nullptr;
    // An end below the start would wrap to a huge unsigned size, so such a line is passed on with
    // size 0.
    unsigned long long size = end > start ? end - start : 0;
    if (info_verbose) {
      printf_filtered("Save segment, %lld bytes at 0x%s (%c%c%c)", size, paddr_nz(start),
                      read ? 'r' : ' ', write ? 'w' : ' ', exec ? 'x' : ' ');
      if (filename[0])
        printf_filtered(" for %s", filename);
      printf_filtered("\n");
    }
    func(start, size, read, write, exec, data);
  }
  do_cleanups(old);
  return 0;
}

// No blank is added when ARGS is null or empty. With LEN 80 at most 79 characters of the joined
// text are kept.
void linux_proc_psargs(char *out, size_t len, const char *exec_file, const char *args)
{
  std::string text = exec_file ? exec_file : "";
  if (args && *args) {
    text += " ";
    text += args;
  }
  snprintf(out, len, "%s", text.c_str());
}

namespace {

// The note buffer as it grows: each elfcore_write call takes buf and the address of size, and the
// pointer it returns replaces buf, because the block may have moved.
struct notes_state {
  kox *obfd;
  char *buf;
  int size;
};

// The cached registers are dropped first so that the fetch is made anew for whatever inferior_ptid
// names now. Set inferior_ptid before calling this; -1 asks for all registers.
void fetch_all_registers()
{
  registers_changed();
  if (current_target.to_fetch_registers)
    current_target.to_fetch_registers(-1);
}

// The register values come from the register cache, not from PTID, which only supplies the id
// written in the note. The caller must therefore have run fetch_all_registers for the same LWP
// just before.
void write_thread_notes(notes_state *s, ptid_t ptid)
{
  unsigned char gregs[I386_LINUX_GREGS_SIZE];
  unsigned char fpregs[I386_LINUX_FSAVE_SIZE];
  unsigned char fpxregs[I386_LINUX_FXSAVE_SIZE];
  // Zeroed so that bytes the fill functions leave alone do not carry stack contents into the core
  // file.
  memset(gregs, 0, sizeof gregs);
  memset(fpregs, 0, sizeof fpregs);
  memset(fpxregs, 0, sizeof fpxregs);
  fill_gregset(gregs, -1);
  fill_fpregset(fpregs, -1);
  fill_fpxregset(fpxregs, -1);
  // The signal is the one of the last stop, so each thread's note carries the same number.
  int sig = target_signal_to_host(stop_signal);
  // A ptid without an LWP part, as in a program with no LWP records, is written under its process
  // id.
  long lwp = ptid_get_lwp(ptid) ? ptid_get_lwp(ptid) : ptid_get_pid(ptid);
  char *b = elfcore_write_prstatus(s->obfd, s->buf, &s->size, lwp, sig, gregs);
  if (b)
    s->buf = b;
  if ((b = elfcore_write_prfpreg(s->obfd, s->buf, &s->size, fpregs, sizeof fpregs)))
    s->buf = b;
  if ((b = elfcore_write_prxfpreg(s->obfd, s->buf, &s->size, fpxregs, sizeof fpxregs)))
    s->buf = b;
  if (!s->buf)
    nomem(0);
}

} // namespace

// Notes are appended in a fixed order: the process note, one group per thread, then the auxiliary
// vector. The process note is left out when no executable is known.
char *linux_corefile_notes(kox *obfd, int *note_size)
{
  notes_state s = {obfd, nullptr, 0};
  if (const char *exec = get_exec_file(0)) {
    // Sixteen characters and a zero: "/usr/bin/cat" becomes "cat", and a longer base name is cut.
    char fname[16 + 1];
    const char *base = strrchr(exec, '/');
    snprintf(fname, sizeof fname, "%s", base ? base + 1 : exec);
    char psargs[80];
    linux_proc_psargs(psargs, sizeof psargs, exec, get_inferior_args());
    if (char *b = elfcore_write_prpsinfo(obfd, s.buf, &s.size, fname, psargs))
      s.buf = b;
  }
  int count = 0;
  if (linux_proc_iterate_lwps) {
    struct ctx {
      notes_state *s;
      int *count;
    } c = {&s, &count};
    ptid_t saved = inferior_ptid;
    // The callback is a plain function pointer, so the lambda can capture nothing and reaches the
    // locals through c. It answers 0 because a nonzero answer would end the listing.
    linux_proc_iterate_lwps(
        [](ptid_t ptid, void *data) {
          ctx *c = (ctx *)data;
          inferior_ptid = ptid;
          fetch_all_registers();
          write_thread_notes(c->s, ptid);
          ++*c->count;
          return 0;
        },
        &c);
    inferior_ptid = saved;
  }
  // After the loop the register cache holds the last LWP's values. This loads those of the
  // restored inferior_ptid, and also provides the registers for the single-process case below.
  fetch_all_registers();
  if (count == 0)
    write_thread_notes(&s, inferior_ptid);
  unsigned char *auxv = nullptr;
  LONGEST auxv_len = target_auxv_read(&current_target, &auxv);
  if (auxv_len > 0) {
    if (char *b = elfcore_write_note(obfd, s.buf, &s.size, "CORE", 6, auxv, (int)auxv_len))
      s.buf = b;
  }
  xfree(auxv);
  make_cleanup(xfree_cleanup, s.buf);
  *note_size = s.size;
  return s.buf;
}

namespace {

// Accepts abbreviations: "map" matches "mappings", while "mappingsx" and the empty word do not.
bool prefix_of(const char *word, const char *full)
{
  size_t n = strlen(word);
  return n > 0 && strncmp(word, full, n) == 0;
}

void print_link(long long pid, const char *leaf, const char *label)
{
  std::string path = proc_path(pid, leaf);
  char buf[LINUX_PROC_PATH_MAX];
  if (bounded_readlink(path.c_str(), buf, sizeof buf) > 0)
    printf_filtered("%s = '%s'\n", label, buf);
  else
    warning("unable to read link '%s'", path.c_str());
}

// The fields are read strictly in file order, so each line below must keep its place or the labels
// would go with the wrong values. A field that fails to convert prints nothing.
void print_stat(FILE *f)
{
  int i;
  unsigned u;
  char c;
  char s[LINUX_PROC_PATH_MAX];
#define STAT_D(fmt)                                                                                \
  if (fscanf(f, "%d ", &i) > 0)                                                                    \
  printf_filtered(fmt, i)
#define STAT_U(fmt)                                                                                \
  if (fscanf(f, "%u ", &u) > 0)                                                                    \
  printf_filtered(fmt, u)
  STAT_D("Process: %d\n");
  if (fscanf(f, "%4095s ", s) > 0)
    printf_filtered("Exec file: %s\n", s);
  if (fscanf(f, "%c ", &c) > 0)
    printf_filtered("State: %c\n", c);
  STAT_D("Parent process: %d\n");
  STAT_D("Process group: %d\n");
  STAT_D("Session id: %d\n");
  STAT_D("TTY: %d\n");
  STAT_D("TTY owner process group: %d\n");
  STAT_U("Flags: 0x%x\n");
  STAT_U("Minor faults (no memory page): %u\n");
  STAT_U("Minor faults, children: %u\n");
  STAT_U("Major faults (memory page faults): %u\n");
  STAT_U("Major faults, children: %u\n");
  STAT_D("utime: %d\n");
  STAT_D("stime: %d\n");
  STAT_D("utime, children: %d\n");
  STAT_D("stime, children: %d\n");
  STAT_D("jiffies remaining in current time slice: %d\n");
  STAT_D("'nice' value: %d\n");
  STAT_U("jiffies until next timeout: %u\n");
  STAT_U("jiffies until next SIGALRM: %u\n");
  STAT_D("start time (jiffies since system boot): %d\n");
  STAT_U("Virtual memory size: %u\n");
  STAT_U("Resident set size: %u\n");
  STAT_U("rlim: %u\n");
  STAT_U("Start of text: 0x%x\n");
  STAT_U("End of text: 0x%x\n");
  STAT_U("Start of stack: 0x%x\n");
#undef STAT_D
#undef STAT_U
}

} // namespace

void info_proc_command(char *args, int)
{
  long long pid = current_pid();
  bool mappings = false, status = false, stat = false;
  // A do-nothing cleanup that marks the chain, so that the final do_cleanups has a fixed point to
  // return to whether or not arguments were parsed.
  struct cleanup *old = make_cleanup(null_cleanup, nullptr);
  if (args && *args) {
    char **argv = buildargv(args);
    if (!argv)
      nomem(0);
    make_cleanup_freeargv(argv);
    // Words combine in any order, and the last number wins: "42 map" shows process 42 with its
    // mappings. "stat" and "status" are compared in full because the first is a prefix of the
    // second.
    for (char **w = argv; *w; w++) {
      const char *word = *w;
      if (isdigit((unsigned char)word[0]))
        pid = strtoll(word, nullptr, 10);
      else if (prefix_of(word, "mappings"))
        mappings = true;
      else if (strcmp(word, "status") == 0)
        status = true;
      else if (strcmp(word, "stat") == 0)
        stat = true;
      else if (prefix_of(word, "all"))
        mappings = status = stat = true;
      // "cmd", "cwd" and any prefix of "exe" are always shown; other words
      // are ignored.
    }
  }
  // Checked only after the words, since a process id among them makes a running program
  // unnecessary.
  if (pid == 0)
    error("No current process: you must name one.");
  std::string dir = proc_path(pid, nullptr);
  // The local flag named stat hides the type and the function, hence the struct keyword here and
  // the :: in the call.
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0)
    error("No /proc directory: '%s'", dir.c_str());

  printf_filtered("process %lld\n", pid);
  std::string path = proc_path(pid, "cmdline");
  if (FILE *f = fopen(path.c_str(), "r")) {
    char buf[LINUX_PROC_PATH_MAX];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    buf[n] = 0; // the first argument ends at its zero byte
    printf_filtered("cmdline = '%s'\n", buf);
    fclose(f);
  } else
    warning("unable to open /proc file '%s'", path.c_str());
  print_link(pid, "cwd", "cwd");
  print_link(pid, "exe", "exe");

  if (mappings) {
    path = proc_path(pid, "maps");
    if (FILE *f = fopen(path.c_str(), "r")) {
      make_cleanup([](void *p) { fclose((FILE *)p); }, f);
      printf_filtered("Mapped address spaces:\n\n");
      printf_filtered("\t%10s %10s %10s %10s %7s\n", "Start Addr", "  End Addr", "      Size",
                      "    Offset", "objfile");
      unsigned long long start, end, offset, inode;
      char perms[LINUX_PROC_PERM_MAX], device[LINUX_PROC_DEV_MAX];
      char *filename = (char *)xcalloc(LINUX_PROC_PATH_MAX, 1);
      make_cleanup(xfree_cleanup, filename);
      while (parse_maps_line(f, &start, &end, perms, &offset, device, &inode, filename))
        printf_filtered("\t%#10lx %#10lx %#10x %#10x %7s\n", (unsigned long)start,
                        (unsigned long)end, (unsigned)(end - start), (unsigned)offset, filename);
    } else
      warning("unable to open /proc file '%s'", path.c_str());
  }
  if (status) {
    path = proc_path(pid, "status");
    if (FILE *f = fopen(path.c_str(), "r")) {
      char line[LINUX_PROC_PATH_MAX];
      while (fgets(line, sizeof line, f))
        printf_filtered("%s", line);
      fclose(f);
    } else
      warning("unable to open /proc file '%s'", path.c_str());
  }
  if (stat) {
    path = proc_path(pid, "stat");
    if (FILE *f = fopen(path.c_str(), "r")) {
      print_stat(f);
      fclose(f);
    } else
      warning("unable to open /proc file '%s'", path.c_str());
  }
  do_cleanups(old);
}

int linux_proc_xfer_memory(CORE_ADDR addr, unsigned char *myaddr, int len, int write, mem_attrib *,
                           target_struct *)
{
  // Short transfers (under three i386 words) are cheaper through ptrace
  // than an open and a read.
  if (write || len < 12)
    return 0;
  std::string path = proc_path(current_pid(), "mem");
  int fd = open(path.c_str(), O_RDONLY | O_LARGEFILE);
  if (fd < 0)
    return 0;
  // The 64-bit offset is needed for addresses of 0x80000000 and up, which a signed 32-bit offset
  // cannot hold.
  ssize_t n = pread64(fd, myaddr, len, (off64_t)addr);
  close(fd);
  // All or nothing: a read that stops early, say at the end of a mapping, counts as declined,
  // though MYADDR may already be partly filled.
  return n == len ? len : 0;
}

// For "0000000000004002" and a newline, the 4 has three digits after it, so its base is 13 and bit
// 2 gives signal 15; the final 2 has base 1 and gives signal 2. The text is checked before
// anything is added, so a bad one leaves SET as it was. Uppercase digits are refused.
void linux_proc_add_signal_set(const char *text, sigset_t *set)
{
  const char *end = text;
  while (isdigit((unsigned char)*end) || (*end >= 'a' && *end <= 'f'))
    end++;
  if (*end != '\n')
    error("Could not parse signal set: %s", text);
  int n = end - text;
  for (int i = 0; i < n; i++) {
    int c = text[i];
    int digit = isdigit(c) ? c - '0' : c - 'a' + 10;
    int base = 4 * (n - 1 - i) + 1;
    for (int bit = 0; bit < 4; bit++)
      if (digit & (1 << bit))
        sigaddset(set, base + bit); // numbers beyond the host's set are ignored
  }
}

void linux_proc_pending_signals(int pid, sigset_t *pending, sigset_t *blocked, sigset_t *ignored)
{
  sigemptyset(pending);
  sigemptyset(blocked);
  sigemptyset(ignored);
  std::string path = proc_path(pid, "status");
  FILE *f = fopen(path.c_str(), "r");
  if (!f)
    error("Could not open %s", path.c_str());
  // linux_proc_add_signal_set raises an error on a malformed line, and the file must be closed
  // then too.
  struct cleanup *old = make_cleanup([](void *p) { fclose((FILE *)p); }, f);
  char line[LINUX_PROC_PATH_MAX];
  while (fgets(line, sizeof line, f)) {
    // Signals pending for the thread and those pending for the whole process are merged into one
    // set. The 8 skips the seven-character label and its tab.
    if (strncmp(line, "SigPnd:\t", 8) == 0 || strncmp(line, "ShdPnd:\t", 8) == 0)
      linux_proc_add_signal_set(line + 8, pending);
    else if (strncmp(line, "SigBlk:\t", 8) == 0)
      linux_proc_add_signal_set(line + 8, blocked);
    else if (strncmp(line, "SigIgn:\t", 8) == 0)
      linux_proc_add_signal_set(line + 8, ignored);
  }
  do_cleanups(old);
}

// The assignments replace these entries of the child target's vector, so this must run after
// whatever fills that vector.
void _initialize_linux_proc(void)
{
  deprecated_child_ops.to_find_memory_regions = proc_maps_regions;
  deprecated_child_ops.to_make_corefile_notes = linux_corefile_notes;
  deprecated_child_ops.to_pid_to_exec_file = child_pid_to_exec_file;
  add_info("proc", info_proc_command,
           "Show /proc process information about any running process.\n"
           "Specify any process id, or use the program being debugged by default.\n"
           "Specify any of the following keywords for detailed info:\n"
           "  mappings -- list of mapped memory regions.\n"
           "  stat     -- list a bunch of random process info.\n"
           "  status   -- list a different bunch of random process info.\n"
           "  all      -- list all available /proc info.");
}
