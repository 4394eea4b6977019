// The core-file target: memory from the core's loaded sections, registers
// from its register sections (".reg", ".reg2", ".reg-xfp", one ".reg/ID"
// set per thread), threads from its per-thread register sections, and the
// auxiliary vector and stack cookie from their own sections.  A core file
// is untrusted input: every section is checked against the file's size
// before it is read, and read in bounded pieces.

#include "debugger/targets/corelow.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "cordovan/tilde.h"
#include "debugger/command/arch-utils.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/inferior.h"
#include "debugger/base/kivarch.h"
#include "debugger/command/observer.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/arch/i386/regset.h"
#include "debugger/targets/run/signals.h"
#include "debugger/targets/solib/solib.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/targets/run/thread.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

target_struct core_ops;

// The architecture chosen for the open core file, or null.
static kivarch *core_kivarch;
// The registered core readers, newest first, and the one chosen for the
// open core file.
static core_fns *core_file_fns;
static core_fns *core_vec;

void deprecated_add_core_fns(core_fns *cf)
{
  cf->next = core_file_fns;
  core_file_fns = cf;
}

int default_core_sniffer(core_fns *our_fns, kox *abfd)
{
  return our_fns->core_flavour == abfd->target_vector->flavour;
}

int default_check_format(kox *)
{
  return 0;
}

// The reader for ABFD, or null when the architecture's register sets read
// its register sections.
static core_fns *sniff_core_kox(kox *abfd)
{
  if (core_kivarch != nullptr && kivarch_regset_from_core_section_p(core_kivarch))
    return nullptr;
  // With no reader registered there is nothing to choose, nor to warn
  // about: fetching the registers says so if it comes to that.
  if (core_file_fns == nullptr)
    return nullptr;
  core_fns *yummy = nullptr;
  int matches = 0;
  for (core_fns *cf = core_file_fns; cf != nullptr; cf = cf->next)
    if (cf->core_sniffer(cf, abfd)) {
      yummy = cf;
      ++matches;
    }
  if (matches > 1)
    warning("\"%s\": ambiguous core format, %d handlers match", abfd->filename, matches);
  else if (matches == 0) {
    warning("\"%s\": no core file handler recognizes format, using default", abfd->filename);
    yummy = core_file_fns;
  }
  return yummy;
}

// Whether some registered reader recognises ABFD.
static int core_check_format_any(kox *abfd)
{
  for (core_fns *cf = core_file_fns; cf != nullptr; cf = cf->next)
    if (cf->check_format(abfd))
      return 1;
  return 0;
}

// Core memory through a page cache.  A backtrace reads the stack a word
// at a time, and each read of the file is a seek and a read of its own;
// whole pages are read once instead.  Only pages that one section covers
// entirely are kept, so every other read takes the uncached path with its
// usual answers (partial counts, holes).  Writes go to the sections and
// drop the pages they touch; a new section table drops them all.
namespace {

constexpr CORE_ADDR core_page_size = 4096;
constexpr int core_page_slots = 256;

struct core_page {
  bool valid = false;
  CORE_ADDR start = 0;
  unsigned char bytes[core_page_size];
};

struct core_page_cache {
  std::vector<core_page> slots;
  const section_table *sections = nullptr;
  const section_table *sections_end = nullptr;

  void clear()
  {
    slots.clear();
    sections = sections_end = nullptr;
  }
};

core_page_cache &core_pages()
{
  static core_page_cache cache;
  return cache;
}

core_page *core_page_for(CORE_ADDR start, target_struct *target)
{
  core_page_cache &cache = core_pages();
  if (cache.sections != target->to_sections || cache.sections_end != target->to_sections_end) {
    cache.clear();
    cache.sections = target->to_sections;
    cache.sections_end = target->to_sections_end;
  }
  if (cache.slots.empty())
    cache.slots.resize(core_page_slots);
  core_page &slot = cache.slots[(start / core_page_size) % core_page_slots];
  if (slot.valid && slot.start == start)
    return &slot;
  slot.valid = false;
  if (xfer_memory(start, slot.bytes, static_cast<int>(core_page_size), 0, nullptr, target) !=
      static_cast<int>(core_page_size))
    return nullptr;
  slot.valid = true;
  slot.start = start;
  return &slot;
}

int core_xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write,
                     mem_attrib *attrib, target_struct *target)
{
  if (len <= 0 || write) {
    int n = xfer_memory(memaddr, myaddr, len, write, attrib, target);
    if (write && len > 0) {
      core_page_cache &cache = core_pages();
      for (core_page &p : cache.slots)
        if (p.valid && p.start < memaddr + static_cast<CORE_ADDR>(len) &&
            memaddr < p.start + core_page_size)
          p.valid = false;
    }
    return n;
  }
  CORE_ADDR start = memaddr - memaddr % core_page_size;
  core_page *page = start + core_page_size > start ? core_page_for(start, target) : nullptr;
  if (page == nullptr)
    return xfer_memory(memaddr, myaddr, len, write, attrib, target);
  CORE_ADDR in_page = memaddr - start;
  int n =
      static_cast<int>(std::min<CORE_ADDR>(static_cast<CORE_ADDR>(len), core_page_size - in_page));
  memcpy(myaddr, page->bytes + in_page, static_cast<size_t>(n));
  return n;
}

} // namespace

static void core_close(int)
{
  if (core_kox != nullptr) {
    inferior_ptid = null_ptid;
    init_thread_list();
    char *name = const_cast<char *>(core_kox->filename);
    if (!kox_close(core_kox))
      warning("cannot close \"%s\": %s", name, kox_errmsg(kox_get_error()));
    xfree(name);
    core_kox = nullptr;
    xfree(core_ops.to_sections);
    core_ops.to_sections = nullptr;
    core_ops.to_sections_end = nullptr;
    core_pages().clear();
  }
  core_vec = nullptr;
  core_kivarch = nullptr;
}

// NAME made absolute against the current directory.
static char *absolute_name(const char *name)
{
  if (name[0] == '/')
    return xstrdup(name);
  std::string full(current_directory);
  if (full.empty() || full.back() != '/')
    full += '/';
  full += name;
  return xstrdup(full.c_str());
}

static void close_kox_cleanup(void *abfd)
{
  kox *k = static_cast<kox *>(abfd);
  char *name = const_cast<char *>(k->filename);
  kox_close(k);
  xfree(name);
}

// Whether SEC's SIZE bytes lie inside the file; a section that claims more
// than the file holds is damage.
static bool section_fits_file(kox *abfd, kox_section *sec)
{
  kox_size_type filesize = kox_get_size(abfd);
  if (filesize == 0)
    return true; // size unknown: the reads themselves will tell
  if (sec->file_offset < 0 || static_cast<uint64_t>(sec->file_offset) > filesize)
    return false;
  return sec->size <= filesize - static_cast<uint64_t>(sec->file_offset);
}

// Reads LEN bytes of SEC from OFFSET into BUF in pieces of at most 64 KiB;
// false on a failed read.
static bool read_section_bounded(kox *abfd, kox_section *sec, unsigned char *buf, uint64_t offset,
                                 uint64_t len)
{
  constexpr uint64_t piece = 64 * 1024;
  while (len > 0) {
    uint64_t n = std::min(len, piece);
    if (!kox_get_section_contents(abfd, sec, buf, static_cast<file_ptr>(offset), n))
      return false;
    buf += n;
    offset += n;
    len -= n;
  }
  return true;
}

int core_read_section(const char *name, std::vector<unsigned char> *contents)
{
  if (core_kox == nullptr)
    return -1;
  kox_section *sec = kox_get_section_by_name(core_kox, name);
  if (sec == nullptr)
    return -1;
  if (!section_fits_file(core_kox, sec))
    return 0;
  contents->resize(sec->size);
  return read_section_bounded(core_kox, sec, contents->data(), 0, sec->size) ? 1 : 0;
}

// Lets register set SET supply every register it holds from CONTENTS.
static void core_supply_regset(const regset *set, const unsigned char *contents, size_t size)
{
  set->supply_regset(set, current_regcache, -1, contents, size);
}

// The register section NAME of the current thread ("NAME/PID" when the
// thread has a pid), supplied to the register cache.
static void get_core_register_section(const char *name, int which, const char *human_name,
                                      bool required)
{
  std::string section_name(name);
  if (ptid_get_pid(inferior_ptid) != 0)
    section_name += "/" + std::to_string(ptid_get_pid(inferior_ptid));

  kox_section *section = kox_get_section_by_name(core_kox, section_name.c_str());
  if (section == nullptr) {
    if (required)
      warning("Couldn't find %s registers in core file.\n", human_name);
    return;
  }
  std::vector<unsigned char> contents;
  bool readable = section_fits_file(core_kox, section);
  if (readable) {
    contents.resize(section->size);
    readable = read_section_bounded(core_kox, section, contents.data(), 0, section->size);
  }
  if (!readable) {
    warning("Couldn't read %s registers from `%s' section in core file.\n", human_name, name);
    return;
  }

  if (core_kivarch != nullptr && kivarch_regset_from_core_section_p(core_kivarch)) {
    const regset *set = kivarch_regset_from_core_section(core_kivarch, name, contents.size());
    if (set == nullptr) {
      if (required)
        warning("Couldn't recognize %s registers in core file.\n", human_name);
      return;
    }
    core_supply_regset(set, contents.data(), contents.size());
    return;
  }
  if (core_vec == nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "get_core_register_section",
                   "core_vec");
  core_vec->core_read_registers(reinterpret_cast<char *>(contents.data()),
                                static_cast<unsigned>(contents.size()), which,
                                static_cast<CORE_ADDR>(section->vma));
}

static void get_core_registers(int)
{
  bool have_regsets = core_kivarch != nullptr && kivarch_regset_from_core_section_p(core_kivarch);
  if (!have_regsets && (core_vec == nullptr || core_vec->core_read_registers == nullptr)) {
    fprintf_filtered(kiv_stderr, "Can't fetch registers from this type of core file\n");
    return;
  }
  get_core_register_section(".reg", 0, "general-purpose", true);
  get_core_register_section(".reg2", 2, "floating-point", false);
  get_core_register_section(".reg-xfp", 3, "extended floating-point", false);
  // What the core's sections did not supply is not in it: such a register
  // is unavailable, rather than whatever the cache held before (the
  // registers of a core opened earlier).
  int nregs = kivarch_num_regs(current_kivarch);
  for (int regnum = 0; regnum < nregs; regnum++)
    if (register_cached(regnum) == REG_UNKNOWN) {
      regcache_raw_supply(current_regcache, regnum, nullptr);
      set_register_cached(regnum, REG_UNAVAILABLE);
    }
}

// One thread per ".reg/ID" section; the one sharing ".reg"'s file position
// is the thread that dumped core and becomes current.
static void add_core_threads(void)
{
  init_thread_list();
  kox_section *reg = kox_get_section_by_name(core_kox, ".reg");
  for (kox_section *s = core_kox->sections; s != nullptr; s = s->next) {
    if (strncmp(s->name, ".reg/", 5) != 0)
      continue;
    char *end;
    errno = 0;
    long id = strtol(s->name + 5, &end, 10);
    if (*end != '\000' || end == s->name + 5 || errno != 0 || id <= 0 || id > 0x7fffffff)
      continue; // not a thread's register set
    ptid_t ptid = pid_to_ptid(static_cast<int>(id));
    if (in_thread_list(ptid))
      continue;
    add_thread(ptid);
    if (reg != nullptr && reg->file_offset == s->file_offset)
      inferior_ptid = ptid;
  }
}

static void core_open(char *filename, int from_tty)
{
  target_preopen(from_tty);
  if (filename == nullptr)
    error(core_kox != nullptr ? "No core file specified.  (Use `detach' to stop debugging a core "
                                "file.)"
                              : "No core file specified.");

  char *expanded = tilde_expand(filename);
  make_cleanup(xfree, expanded);
  char *name = absolute_name(expanded);
  cleanup *old_chain = make_cleanup(xfree, name);
  int fd = open(name, write_files ? O_RDWR : O_RDONLY);
  if (fd < 0)
    perror_with_name(expanded);
  kox *temp = kox_fdopenr(name, veltarget, fd);
  if (temp == nullptr) {
    close(fd);
    error("\"%s\": can't open as a core file: %s", name, kox_errmsg(kox_get_error()));
  }
  discard_cleanups(old_chain); // the handle keeps the name
  // Reopened on demand after the cached descriptors are closed.
  temp->cacheable = true;
  old_chain = make_cleanup(close_kox_cleanup, temp);
  if (!kox_check_format(temp, kox_core) && !core_check_format_any(temp))
    error("\"%s\" is not a core dump: %s", name, kox_errmsg(kox_get_error()));
  discard_cleanups(old_chain);

  unpush_target(&core_ops);
  core_kox = temp;
  old_chain = make_cleanup([](void *) { core_close(0); }, nullptr);
  core_kivarch = kivarch_from_kox(core_kox);
  core_vec = sniff_core_kox(core_kox);
  validate_files();
  if (build_section_table(core_kox, &core_ops.to_sections, &core_ops.to_sections_end) != 0)
    error("\"%s\": Can't find sections: %s", core_kox->filename, kox_errmsg(kox_get_error()));
  if (exec_kox == nullptr)
    set_kivarch_from_file(core_kox);
  discard_cleanups(old_chain);
  bool ontop = push_target(&core_ops) == 0;

  observer_notify_inferior_created(&core_ops, from_tty);

  const char *command = kox_core_file_failing_command(core_kox);
  if (command != nullptr)
    printf_filtered("Core was generated by `%s'.\n", command);
  int siggy = kox_core_file_failing_signal(core_kox);
  if (siggy > 0)
    printf_filtered("Program terminated with signal %d, %s.\n", siggy,
                    target_signal_to_string(target_signal_from_host(siggy)));

  add_core_threads();

  if (ontop) {
    // Problems reading the registers are reported; the core stays open.
    bool failed = catch_error([] {
      // The live cache now holds the current thread's registers.
      registers_changed();
      cached_registers_ptid = inferior_ptid;
      current_target.to_fetch_registers(-1);
    });
    // The libraries the program had loaded, as its memory records them;
    // a failure leaves the core open without them.
    catch_error([from_tty] {
      solib_add(nullptr, from_tty, &current_target, auto_solib_add);
      re_enable_breakpoints_in_shlibs();
    });
    if (!failed)
      catch_error([] {
        flush_cached_frames();
        select_frame(get_current_frame());
        print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_AND_LOCATION);
      });
  } else
    warning("you won't be able to access this core file until you terminate\n"
            "your %s; do ``info files''",
            current_target.to_longname);
}

static void core_detach(char *args, int from_tty)
{
  if (args != nullptr)
    error("Too many arguments");
  unpush_target(&core_ops);
  reinit_frame_cache();
  if (from_tty)
    printf_filtered("No core file now.\n");
}

static void core_files_info(target_struct *t)
{
  print_section_info(t, core_kox);
}

// A read of the whole-file section NAME at OFFSET, bounded by LEN and the
// section's end; WARNING is given when the file cannot be read.
static LONGEST core_read_note_section(const char *name, const char *warning_text, void *readbuf,
                                      ULONGEST offset, LONGEST len)
{
  kox_section *section = kox_get_section_by_name(core_kox, name);
  if (section == nullptr)
    return -1;
  if (!section_fits_file(core_kox, section)) {
    warning("%s", warning_text);
    return -1;
  }
  uint64_t size = section->size;
  if (offset >= size)
    return 0;
  uint64_t n = std::min<uint64_t>(size - offset, static_cast<uint64_t>(len));
  if (!read_section_bounded(core_kox, section, static_cast<unsigned char *>(readbuf), offset, n)) {
    warning("%s", warning_text);
    return -1;
  }
  return static_cast<LONGEST>(n);
}

static LONGEST core_xfer_partial(target_struct *ops, enum target_object object, const char *annex,
                                 void *readbuf, const void *writebuf, ULONGEST offset, LONGEST len)
{
  switch (object) {
  case TARGET_OBJECT_MEMORY:
    if (readbuf != nullptr)
      return ops->to_xfer_memory(static_cast<CORE_ADDR>(offset),
                                 static_cast<unsigned char *>(readbuf), static_cast<int>(len), 0,
                                 nullptr, ops);
    if (writebuf != nullptr)
      return ops->to_xfer_memory(
          static_cast<CORE_ADDR>(offset),
          const_cast<unsigned char *>(static_cast<const unsigned char *>(writebuf)),
          static_cast<int>(len), 1, nullptr, ops);
    return -1;
  case TARGET_OBJECT_AUXV:
    if (readbuf == nullptr || core_kox == nullptr)
      return -1;
    return core_read_note_section(".auxv", "Couldn't read NT_AUXV note in core file.", readbuf,
                                  offset, len);
  case TARGET_OBJECT_WCOOKIE:
    if (readbuf == nullptr || core_kox == nullptr)
      return -1;
    return core_read_note_section(".wcookie", "Couldn't read StackGhost cookie in core file.",
                                  readbuf, offset, len);
  default: {
    target_struct *beneath = find_target_beneath(ops);
    if (beneath != nullptr && beneath->to_xfer_partial != nullptr)
      return beneath->to_xfer_partial(beneath, object, annex, readbuf, writebuf, offset, len);
    return -1;
  }
  }
}

static int ignore_breakpoint(CORE_ADDR, unsigned char *)
{
  return 0;
}

static int core_thread_alive(ptid_t)
{
  return 1;
}

void _initialize_corelow(void)
{

  core_ops.to_shortname = "core";
  core_ops.to_longname = "Local core dump file";
  core_ops.to_doc = "Use a core file as a target.  Specify the filename of the core file.";
  core_ops.to_open = core_open;
  core_ops.to_close = core_close;
  core_ops.to_attach = find_default_attach;
  core_ops.to_detach = core_detach;
  core_ops.to_fetch_registers = get_core_registers;
  core_ops.to_xfer_memory = core_xfer_memory;
  core_ops.to_xfer_partial = core_xfer_partial;
  core_ops.to_files_info = core_files_info;
  core_ops.to_insert_breakpoint = ignore_breakpoint;
  core_ops.to_remove_breakpoint = ignore_breakpoint;
  core_ops.to_create_inferior = find_default_create_inferior;
  core_ops.to_thread_alive = core_thread_alive;
  core_ops.to_stratum = core_stratum;
  core_ops.to_has_memory = 1;
  core_ops.to_has_stack = 1;
  core_ops.to_has_registers = 1;
  core_ops.to_magic = OPS_MAGIC;
  add_target(&core_ops);
}
