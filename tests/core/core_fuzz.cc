// Fuzz target for the core-file target: a core image from the input is
// opened as the core target does (kox's ELF core reader, the section
// table, the thread list), then every thread's register sections, memory
// at the start, middle and end of every loaded section, and the auxiliary
// vector are read, and the core is closed again.  Every input must end in
// a result or a clean error (a C++ exception here) without reading out of
// bounds, allocating what the file merely claims, or leaking.
//
// The target is compiled from the core target's sources, the thread list,
// the auxiliary-vector reader, the section-table transfer and the object
// library.  The debugger services they call are provided below: errors
// throw, warnings are dropped, the target stack holds the core alone.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "debugger/targets/auxv.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/corelow.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/arch/i386/regset.h"
#include "debugger/base/kivarch.h"
#include "debugger/command/observer.h"
#include "debugger/command/osabi.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/solib/solib.h"
#include "debugger/symbols/source.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/symbols/symfile.h"
#include "debugger/targets/run/thread.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/symbols/values/valprint.h"
#include "kox/kox.h"
#include "cordovan/shell.h"
#include "utility/argv.h"

// ---- Services on the fuzzed paths.

kox *core_kox;

const char *veltarget;
char *current_directory = const_cast<char *>("/");
int write_files;
int info_verbose;
int addressprint = 1;
int xdb_commands;
target_struct current_target;
ui_file *kiv_stdout;
ui_out *uiout;
kivarch *current_kivarch;
cmd_entry *cmdlist, *setlist, *showlist;
void (*deprecated_exec_file_display_hook)(char *);
kox *(*osabi_auto_file_hook)(void);

namespace {

cleanup *cleanup_chain;
target_struct *stacked; // the core vector when pushed

[[noreturn]] void fail(const std::string &message)
{
  throw kiv_exception{-1, message};
}

std::string vformat(const char *fmt, va_list ap)
{
  char buf[1024];
  vsnprintf(buf, sizeof buf, fmt, ap);
  return buf;
}

} // namespace

void error(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  std::string m = vformat(fmt, ap);
  va_end(ap);
  fail(m);
}

void internal_error(const char *, int, const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  std::string m = vformat(fmt, ap);
  va_end(ap);
  // A consistency check that fires on file contents is a fault.
  fprintf(stderr, "internal error: %s\n", m.c_str());
  abort();
}

void warning(const char *, ...)
{
}
void perror_with_name(const char *name)
{
  fail(name);
}
void nomem(long)
{
  abort();
}
void printf_filtered(const char *, ...)
{
}
void printf_unfiltered(const char *, ...)
{
}
void fprintf_filtered(ui_file *, const char *, ...)
{
}
void puts_filtered(const char *)
{
}
void wrap_here(const char *)
{
}

cleanup *make_cleanup(make_cleanup_ftype *function, void *arg)
{
  cleanup *old = cleanup_chain;
  cleanup_chain = new cleanup{cleanup_chain, function, arg};
  return old;
}

void do_cleanups(cleanup *old)
{
  while (cleanup_chain != old) {
    cleanup *c = cleanup_chain;
    cleanup_chain = c->next;
    c->function(c->arg);
    delete c;
  }
}

void discard_cleanups(cleanup *old)
{
  while (cleanup_chain != old) {
    cleanup *c = cleanup_chain;
    cleanup_chain = c->next;
    delete c;
  }
}

int catch_errors(catch_errors_ftype *func, void *arg, const char *, int)
{
  cleanup *old = cleanup_chain;
  try {
    return func(arg);
  } catch (const kiv_exception &) {
    do_cleanups(old);
    return 0;
  }
}

char *paddr_d(LONGEST v)
{
  static char b[32];
  snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
  return b;
}
char *paddr_nz(CORE_ADDR v)
{
  static char b[32];
  snprintf(b, sizeof b, "%x", v);
  return b;
}
char *hex_string_custom(LONGEST v, int)
{
  return paddr_d(v);
}

ULONGEST extract_unsigned_integer(const void *addr, int len)
{
  ULONGEST v = 0;
  for (int i = len - 1; i >= 0; --i)
    v = (v << 8) | static_cast<const unsigned char *>(addr)[i];
  return v;
}

int kivarch_ptr_bit(kivarch *)
{
  return 32;
}
// The architecture's register sets: each takes the block of the size the
// GNU/Linux sections have and reads every byte of it, so a section handed
// over at a size other than its own shows.
namespace {
void supply_block(const regset *set, regcache *, int, const void *regs, size_t len)
{
  static unsigned char sink[512];
  size_t want = reinterpret_cast<size_t>(set->descr);
  if (len != want)
    abort();
  memcpy(sink, regs, len);
}
const regset gregset = {reinterpret_cast<const void *>(size_t{68}), supply_block, nullptr, nullptr};
const regset fpregset = {reinterpret_cast<const void *>(size_t{108}), supply_block, nullptr,
                         nullptr};
const regset fxregset = {reinterpret_cast<const void *>(size_t{512}), supply_block, nullptr,
                         nullptr};
} // namespace

int kivarch_regset_from_core_section_p(kivarch *)
{
  return 1;
}
const regset *kivarch_regset_from_core_section(kivarch *, const char *name, size_t size)
{
  if (strcmp(name, ".reg") == 0 && size == 68)
    return &gregset;
  if (strcmp(name, ".reg2") == 0 && size == 108)
    return &fpregset;
  if (strcmp(name, ".reg-xfp") == 0 && size == 512)
    return &fxregset;
  return nullptr;
}
kivarch *kivarch_from_kox(kox *)
{
  return nullptr;
}
void set_kivarch_from_file(kox *)
{
}
void validate_files(void)
{
}
void observer_notify_inferior_created(target_struct *, int)
{
}
void flush_cached_frames(void)
{
}
void reinit_frame_cache(void)
{
}
void registers_changed(void)
{
}
void deprecated_registers_fetched(void)
{
}
int kivarch_num_regs(kivarch *)
{
  return 16;
}
int register_cached(int)
{
  return 0;
}
void set_register_cached(int, int)
{
}
void regcache_raw_supply(regcache *, int, const void *)
{
}
ptid_t cached_registers_ptid;
regcache *current_regcache;
ui_file *kiv_stderr;
frame_info *get_current_frame(void)
{
  return nullptr;
}
void select_frame(frame_info *)
{
}
// No frames: the fuzzer reads what the core holds, not the stack.
frame_info *get_selected_frame(void)
{
  return nullptr;
}
frame_info *deprecated_safe_get_selected_frame(void)
{
  return nullptr;
}
const frame_id null_frame_id = {};
int frame_id_p(frame_id)
{
  return 0;
}
frame_id get_frame_id(frame_info *)
{
  return null_frame_id;
}
frame_info *frame_find_by_id(frame_id)
{
  return nullptr;
}
void print_stack_frame(frame_info *, int, enum print_what)
{
}
// No shared libraries: the core's own memory is what is fuzzed.
int auto_solib_add = 1;
void solib_add(const char *, int, target_struct *, int)
{
}
void re_enable_breakpoints_in_shlibs(void)
{
}
void show_stack_frame(frame_info *)
{
}
int target_has_registers(void)
{
  return stacked != nullptr;
}

void target_preopen(int)
{
}
void add_target(target_struct *)
{
}
int push_target(target_struct *t)
{
  stacked = t;
  current_target = *t;
  return 0;
}
int unpush_target(target_struct *t)
{
  if (stacked != t)
    return 0;
  stacked = nullptr;
  t->to_close(0);
  memset(&current_target, 0, sizeof current_target);
  return 1;
}
target_struct *find_target_beneath(target_struct *)
{
  return nullptr;
}
void find_default_attach(char *, int)
{
}
void find_default_create_inferior(char *, char *, char **, int)
{
}
int target_has_stack(void)
{
  return stacked != nullptr;
}
char *target_pid_to_str(ptid_t ptid)
{
  static char b[32];
  snprintf(b, sizeof b, "process %d", ptid_get_pid(ptid));
  return b;
}
LONGEST target_read_partial(target_struct *ops, enum target_object object, const char *annex,
                            void *buf, ULONGEST offset, LONGEST len)
{
  return ops->to_xfer_partial(ops, object, annex, buf, nullptr, offset, len);
}

int val_print_string(CORE_ADDR addr, int, int, ui_file *)
{
  // The strings info auxv shows: read up to 64 bytes through the core.
  unsigned char b[64];
  int n = stacked != nullptr ? stacked->to_xfer_memory(addr, b, sizeof b, 0, nullptr, stacked) : 0;
  return n;
}

// Never reached on the fuzzed paths (command registration, the exec
// file's own commands): stop the run if that ever changes.
#define UNREACHED abort()
cmd_entry *add_cmd(const char *, int, cmd_cfunc_ftype *, const char *, cmd_entry **)
{
  UNREACHED;
}
cmd_entry *add_com(const char *, int, cmd_cfunc_ftype *, const char *)
{
  UNREACHED;
}
cmd_entry *add_com_alias(const char *, const char *, int, int)
{
  UNREACHED;
}
cmd_entry *add_info(const char *, cmd_cfunc_ftype *, const char *)
{
  UNREACHED;
}
cmd_entry *add_prefix_cmd(const char *, int, cmd_cfunc_ftype *, const char *, cmd_entry **,
                          const char *, int, cmd_entry **)
{
  UNREACHED;
}
void set_cmd_completer(cmd_entry *, completer_ftype *)
{
  UNREACHED;
}
char **filename_completer(char *, char *)
{
  UNREACHED;
}
void execute_command(char *, int)
{
  UNREACHED;
}
LONGEST parse_and_eval_long(const char *)
{
  UNREACHED;
}
CORE_ADDR parse_and_eval_address(const char *)
{
  UNREACHED;
}
cleanup *make_cleanup_ui_out_tuple_begin_end(ui_out *, const char *)
{
  UNREACHED;
}
void ui_out_field_int(ui_out *, const char *, int)
{
  UNREACHED;
}
void ui_out_text(ui_out *, const char *)
{
  UNREACHED;
}
cleanup *make_cleanup_freeargv(char **)
{
  UNREACHED;
}
int openp(const char *, int, const char *, int, int, char **)
{
  UNREACHED;
}
void symbol_file_command(char *, int)
{
  UNREACHED;
}
void symfile_layout_relocatable(kox *)
{
  UNREACHED;
}
void add_setshow_boolean_cmd(const char *, int, int *, const char *, const char *, const char *,
                             const char *, cmd_sfunc_ftype *, cmd_sfunc_ftype *, cmd_entry **,
                             cmd_entry **)
{
  UNREACHED;
}

// Tilde expansion of the file name: the fuzzer never names one.
const char *sh_get_env_value(const char *)
{
  return nullptr;
}
const char *sh_get_home_dir(void)
{
  return nullptr;
}

// ---- The harness.

namespace {

void quiet_kox(const char *, ...)
{
}

std::string image_path()
{
  static std::string path = [] {
    static char p[] = "/tmp/kiv-core-fuzz-XXXXXX";
    int fd = mkstemp(p);
    if (fd < 0)
      abort();
    close(fd);
    // Every run made one file in /tmp and left it there.
    std::atexit([] { unlink(p); });
    return std::string(p);
  }();
  return path;
}

void read_everything()
{
  std::vector<unsigned char> contents;
  // Each thread's register sections, as the register fetch reads them.
  iterate_over_threads(
      [](thread_info *tp, void *data) {
        inferior_ptid = tp->ptid;
        auto *c = static_cast<std::vector<unsigned char> *>(data);
        std::string id = "/" + std::to_string(ptid_get_pid(tp->ptid));
        for (const char *base : {".reg", ".reg2", ".reg-xfp"})
          core_read_section((base + id).c_str(), c);
        core_ops.to_fetch_registers(-1);
        return 0;
      },
      &contents);
  for (const char *name : {".reg", ".reg2", ".reg-xfp", ".auxv"})
    core_read_section(name, &contents);

  // Memory at the start, middle and end of every loaded section.
  for (section_table *p = core_ops.to_sections; p < core_ops.to_sections_end; ++p) {
    unsigned char buf[16];
    CORE_ADDR size = p->endaddr - p->addr;
    for (CORE_ADDR at : {p->addr, p->addr + size / 2, p->endaddr - 1})
      core_ops.to_xfer_memory(at, buf, sizeof buf, 0, nullptr, &core_ops);
  }

  unsigned char *auxv = nullptr;
  LONGEST n = target_auxv_read(&core_ops, &auxv);
  xfree(auxv);
  (void)n;
  fprint_target_auxv(kiv_stdout, &core_ops);
  CORE_ADDR value;
  target_auxv_search(&core_ops, 6, &value);
  unsigned char cookie[8];
  core_ops.to_xfer_partial(&core_ops, TARGET_OBJECT_WCOOKIE, nullptr, cookie, nullptr, 0,
                           sizeof cookie);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool initialised = [] {
    _initialize_corelow();
    kox_set_error_handler(quiet_kox);
    return true;
  }();
  (void)initialised;

  std::string path = image_path();
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr)
    abort();
  fwrite(data, 1, size, f);
  fclose(f);

  try {
    core_ops.to_open(path.data(), 0);
    read_everything();
  } catch (const kiv_exception &) {
    do_cleanups(nullptr);
  }
  unpush_target(&core_ops);
  init_thread_list();
  inferior_ptid = null_ptid;
  return 0;
}
