// The core-file command, the executable-display hooks, reopening a changed
// executable, and the checked memory accessors.

#include "debugger/targets/corefile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/targets/exec.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/targets/target.h"
#include "debugger/targets/inferior.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

kox *core_kox;
void (*deprecated_exec_file_display_hook)(char *filename);

// The text of the "veltarget" setting.
static char *veltarget_text;

void set_veltarget(const char *name)
{
  char *copy = xstrdup(name);
  xfree(veltarget_text);
  veltarget_text = copy;
  veltarget = strcmp(veltarget_text, "auto") == 0 ? nullptr : veltarget_text;
}

static void set_veltarget_command(char *, int, cmd_entry *)
{
  set_veltarget(veltarget_text != nullptr ? veltarget_text : "");
}

void core_file_command(char *filename, int from_tty)
{
  dont_repeat();
  target_struct *t = find_core_target();
  if (t == nullptr)
    error("KIV can't read core files on this machine.");
  if (filename != nullptr)
    t->to_open(filename, from_tty);
  else
    t->to_detach(nullptr, from_tty);
}

/* ---------------------------------------------------------------- */
/* The executable-display hooks.                                    */

static std::vector<void (*)(char *)> &exec_file_extra_hooks()
{
  static std::vector<void (*)(char *)> hooks;
  return hooks;
}

static void call_extra_exec_file_hooks(char *filename)
{
  for (void (*hook)(char *) : exec_file_extra_hooks())
    hook(filename);
}

void specify_exec_file_hook(void (*hook)(char *filename))
{
  std::vector<void (*)(char *)> &hooks = exec_file_extra_hooks();
  if (deprecated_exec_file_display_hook == nullptr) {
    deprecated_exec_file_display_hook = hook;
    return;
  }
  // A second hook: the first one moves into the list and the dispatcher
  // takes its place.  The list counts only while the dispatcher is the
  // hook: one set in its place directly starts a list of its own.
  if (deprecated_exec_file_display_hook != call_extra_exec_file_hooks) {
    hooks.clear();
    hooks.push_back(deprecated_exec_file_display_hook);
    deprecated_exec_file_display_hook = call_extra_exec_file_hooks;
  }
  hooks.push_back(hook);
}

void close_exec_file(void)
{
}

void reopen_exec_file(void)
{
  if (exec_kox == nullptr || current_target.to_shortname == nullptr ||
      strcmp(current_target.to_shortname, "exec") != 0)
    return;
  char *filename = xstrdup(exec_kox->filename);
  cleanup *chain = make_cleanup(xfree, filename);
  long mtime = kox_get_mtime(exec_kox);
  struct stat st;
  if (mtime != 0 && stat(filename, &st) == 0 && mtime != st.st_mtime)
    exec_open(filename, 0);
  do_cleanups(chain);
}

void validate_files(void)
{
  if (exec_kox == nullptr || core_kox == nullptr)
    return;
  if (!core_file_matches_executable_p(core_kox, exec_kox))
    warning("core file may not match specified executable file.");
  else if (kox_get_mtime(exec_kox) > kox_get_mtime(core_kox))
    warning("exec file is newer than core file.");
}

char *get_exec_file(int must_exist)
{
  if (exec_kox != nullptr)
    return const_cast<char *>(exec_kox->filename);
  if (!must_exist)
    return nullptr;
  error("No executable file specified.\nUse the \"file\" or \"exec-file\" command.");
}

/* ---------------------------------------------------------------- */
/* Memory.                                                          */

static void free_ui_file_cleanup(void *file)
{
  ui_file_delete(static_cast<ui_file *>(file));
}

void memory_error(int errcode, CORE_ADDR memaddr)
{
  ui_file *stream = mem_fileopen();
  make_cleanup(free_ui_file_cleanup, stream);
  if (errcode == EIO)
    fprintf_unfiltered(stream, "Cannot access memory at address 0x%s", paddr_nz(memaddr));
  else
    fprintf_unfiltered(stream, "Error accessing memory address 0x%s: %s.", paddr_nz(memaddr),
                       safe_strerror(errcode));
  error_stream(stream);
}

void read_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len)
{
  int status = target_read_memory(memaddr, myaddr, len);
  if (status != 0)
    memory_error(status, memaddr);
}

void write_memory(CORE_ADDR memaddr, const unsigned char *myaddr, int len)
{
  int status = target_write_memory(memaddr, myaddr, len);
  if (status != 0)
    memory_error(status, memaddr);
}

// Integers in target byte order.  LEN above 8 is refused before any byte
// is touched.
static void check_integer_length(int len)
{
  if (len > (int)sizeof(LONGEST))
    error("That operation is not available on integers of more than %d bytes.",
          (int)sizeof(LONGEST));
}

static bool target_big_endian(void)
{
  return kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
}

static ULONGEST unpack_unsigned(const unsigned char *bytes, int len)
{
  ULONGEST v = 0;
  for (int i = 0; i < len; i++) {
    int at = target_big_endian() ? i : len - 1 - i;
    v = (v << 8) | bytes[at];
  }
  return v;
}

static void pack_unsigned(unsigned char *bytes, int len, ULONGEST v)
{
  for (int i = 0; i < len; i++) {
    int at = target_big_endian() ? len - 1 - i : i;
    bytes[at] = (unsigned char)(v & 0xff);
    v >>= 8;
  }
}

ULONGEST read_memory_unsigned_integer(CORE_ADDR memaddr, int len)
{
  check_integer_length(len);
  unsigned char buf[sizeof(ULONGEST)];
  read_memory(memaddr, buf, len);
  return unpack_unsigned(buf, len);
}

LONGEST read_memory_integer(CORE_ADDR memaddr, int len)
{
  ULONGEST v = read_memory_unsigned_integer(memaddr, len);
  if (len > 0 && len < (int)sizeof(ULONGEST) && (v >> (8 * len - 1)) & 1)
    v |= ~(ULONGEST)0 << (8 * len);
  return (LONGEST)v;
}

struct integer_read {
  CORE_ADDR memaddr;
  int len;
  LONGEST result;
};

static int do_read_integer(void *arg)
{
  auto *r = static_cast<integer_read *>(arg);
  r->result = read_memory_integer(r->memaddr, r->len);
  return 1;
}

int safe_read_memory_integer(CORE_ADDR memaddr, int len, LONGEST *return_value)
{
  integer_read r = {memaddr, len, 0};
  if (!catch_errors(do_read_integer, &r, "", RETURN_MASK_ALL))
    return 0;
  *return_value = r.result;
  return 1;
}

CORE_ADDR read_memory_typed_address(CORE_ADDR addr, type *type)
{
  return (CORE_ADDR)read_memory_unsigned_integer(addr, TYPE_LENGTH(type));
}

void read_memory_string(CORE_ADDR memaddr, char *myaddr, int len)
{
  char *cp = myaddr;
  while (len > 0) {
    int cnt = len > 8 ? 8 : len;
    read_memory(memaddr, reinterpret_cast<unsigned char *>(cp), cnt);
    for (int i = 0; i < cnt; i++)
      if (cp[i] == '\0')
        return;
    memaddr += cnt;
    cp += cnt;
    len -= cnt;
  }
  if (cp > myaddr)
    cp[-1] = '\0';
}

void write_memory_unsigned_integer(CORE_ADDR addr, int len, ULONGEST val)
{
  check_integer_length(len);
  unsigned char buf[sizeof(ULONGEST)];
  pack_unsigned(buf, len, val);
  write_memory(addr, buf, len);
}

void write_memory_signed_integer(CORE_ADDR addr, int len, LONGEST val)
{
  write_memory_unsigned_integer(addr, len, (ULONGEST)val);
}

/* ---------------------------------------------------------------- */
/* Downloading.                                                     */

int download_write_size = 512;
int (*deprecated_ui_load_progress_hook)(const char *section, unsigned long num);
void (*deprecated_show_load_progress)(const char *section, unsigned long section_sent,
                                      unsigned long section_size, unsigned long total_sent,
                                      unsigned long total_size);

struct load_progress {
  uint32_t load_offset;
  uint32_t write_count;
  uint32_t data_count;
  uint32_t total_size;
};

static void load_one_section(kox *abfd, kox_section *s, load_progress *p)
{
  uint32_t size = (uint32_t)s->size;
  if (!(s->flags & KOX_SEC_LOADED) || size == 0)
    return;
  uint32_t block = download_write_size > 0 && (uint32_t)download_write_size < size
                       ? (uint32_t)download_write_size
                       : size;
  std::vector<unsigned char> buffer(size);
  if (!kox_get_section_contents(abfd, s, buffer.data(), 0, size))
    error("\"%s\": can't read section %s: %s", abfd->filename, s->name,
          kox_errmsg(kox_get_error()));
  CORE_ADDR lma = (CORE_ADDR)s->lma + p->load_offset;
  ui_out_message(uiout, 0, "Loading section %s, size 0x%s lma 0x%s\n", s->name, paddr_nz(size),
                 paddr_nz(lma));
  uint32_t sent = 0;
  while (sent < size) {
    uint32_t len = size - sent < block ? size - sent : block;
    int err = 0;
    int written = target_write_memory_partial(lma + sent, buffer.data() + sent, (int)len, &err);
    if (err != 0 || written <= 0)
      error("Memory access error while loading section %s.", s->name);
    sent += (uint32_t)written;
    p->data_count += (uint32_t)written;
    p->write_count++;
    if (quit_flag)
      error("Canceled the download");
    if (deprecated_ui_load_progress_hook != nullptr &&
        deprecated_ui_load_progress_hook(s->name, sent) != 0)
      error("Canceled the download");
    if (deprecated_show_load_progress != nullptr)
      deprecated_show_load_progress(s->name, sent, size, p->data_count, p->total_size);
  }
}

static void close_kox_cleanup(void *abfd)
{
  kox_close(static_cast<kox *>(abfd));
}

void generic_load(char *args, int)
{
  if (args == nullptr)
    error_no_arg("file name to load");
  std::string filename(args);
  load_progress progress = {0, 0, 0, 0};
  size_t blank = filename.find(' ');
  if (blank != std::string::npos) {
    const char *offset_text = args + blank;
    char *end;
    unsigned long offset = strtoul(offset_text, &end, 0);
    if (end == offset_text)
      error("Invalid download offset:%s\n", offset_text);
    progress.load_offset = (uint32_t)offset;
    filename.resize(blank);
  }

  kox *abfd = kox_openr(filename.c_str(), veltarget);
  if (abfd == nullptr)
    perror_with_name(filename.c_str());
  cleanup *old_chain = make_cleanup(close_kox_cleanup, abfd);
  if (!kox_check_format(abfd, kox_object))
    error("\"%s\" is not an object file: %s", filename.c_str(), kox_errmsg(kox_get_error()));

  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    progress.total_size += (uint32_t)s->size;
  time_t start_time = time(nullptr);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    load_one_section(abfd, s, &progress);
  time_t end_time = time(nullptr);

  CORE_ADDR entry = (CORE_ADDR)abfd->start_address;
  ui_out_text(uiout, "Start address ");
  ui_out_field_fmt(uiout, "address", "0x%s", paddr_nz(entry));
  ui_out_text(uiout, ", load size ");
  ui_out_field_fmt(uiout, "load-size", "%lu", (unsigned long)progress.data_count);
  ui_out_text(uiout, "\n");
  // The pc goes to the entry point where the architecture can write it.
  if (current_kivarch->write_pc != nullptr)
    kivarch_write_pc(current_kivarch, entry, inferior_ptid);
  print_transfer_performance(kiv_stdout, progress.data_count, progress.write_count,
                             (unsigned long)(end_time - start_time));
  do_cleanups(old_chain);
}

void print_transfer_performance(ui_file *, unsigned long data_count, unsigned long write_count,
                                unsigned long time_count)
{
  // The arithmetic is that of 32-bit unsigned words.
  uint32_t bytes = (uint32_t)data_count;
  ui_out_text(uiout, "Transfer rate: ");
  if (time_count > 0) {
    ui_out_field_fmt(uiout, "transfer-rate", "%lu",
                     (unsigned long)(uint32_t)(bytes * 8u / (uint32_t)time_count));
    ui_out_text(uiout, " bits/sec");
  } else {
    ui_out_field_fmt(uiout, "transferred-bits", "%lu", (unsigned long)(uint32_t)(bytes * 8u));
    ui_out_text(uiout, " bits in <1 sec");
  }
  if (write_count > 0) {
    ui_out_text(uiout, ", ");
    ui_out_field_fmt(uiout, "write-rate", "%lu",
                     (unsigned long)(uint32_t)(bytes / (uint32_t)write_count));
    ui_out_text(uiout, " bytes/write");
  }
  ui_out_text(uiout, ".\n");
}

void report_transfer_performance(unsigned long data_count, time_t start_time, time_t end_time)
{
  print_transfer_performance(kiv_stdout, data_count, 0, (unsigned long)(end_time - start_time));
}

void load_command(char *arg, int from_tty)
{
  if (arg == nullptr)
    arg = get_exec_file(1);
  target_load(arg, from_tty);
}

void _initialize_core(void)
{
  cmd_entry *load = add_cmd("load", class_files, load_command,
                            "Dynamically load FILE into the running program, and record its "
                            "symbols\nfor access from KIV.",
                            &cmdlist);
  set_cmd_completer(load, filename_completer);
  add_setshow_zinteger_cmd("download-write-size", class_obscure, &download_write_size,
                           "Set the write size used when downloading a program.\n"
                           "Only used when downloading a program onto a remote\n"
                           "target. Specify zero, or a negative value, to disable\n"
                           "blocked writes. The actual size of each transfer is also\n"
                           "limited by the size of the target packet and the memory\n"
                           "cache.\n",
                           "Show the write size used when downloading a program.\n"
                           "Only used when downloading a program onto a remote\n"
                           "target. Specify zero, or a negative value, to disable\n"
                           "blocked writes. The actual size of each transfer is also\n"
                           "limited by the size of the target packet and the memory\n"
                           "cache.\n",
                           nullptr, nullptr, nullptr, nullptr, &setlist, &showlist);

  cmd_entry *c = add_cmd("core-file", class_files, core_file_command,
                         "Use FILE as core dump for examining memory and registers.\n"
                         "No arg means have no core file.  This command has been superseded by "
                         "the\n`target core' and `detach' commands.",
                         &cmdlist);
  set_cmd_completer(c, filename_completer);

  c = add_set_cmd("veltarget", class_files, var_string_noescape, &veltarget_text,
                  "Set the current KOX target.\n"
                  "Use `set veltarget auto' to specify automatic detection.",
                  &setlist);
  set_cmd_sfunc(c, set_veltarget_command);
  deprecated_add_show_from_set(c, &showlist);

  const char *env = getenv("VELTARGET");
  set_veltarget(env != nullptr ? env : "auto");
}
