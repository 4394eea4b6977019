// The core-file command, the executable-display hooks, reopening a changed
// executable, and the checked memory accessors.

#include "debugger/corefile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/completer.h"
#include "debugger/exec.h"
#include "debugger/kivarch.h"
#include "debugger/kivtypes.h"
#include "debugger/target.h"
#include "debugger/top.h"
#include "debugger/ui-file.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Connects the core-file and veltarget commands to the core target, keeps the executable-display
// hooks, and gives the debugger memory access that raises errors instead of returning status
// codes. The integer readers and writers check the length, convert between target byte order and a
// host integer in a local buffer, and go through read_memory or write_memory, which hand a failed
// status to memory_error. safe_read_memory_integer catches that error and turns it into a zero
// return.
kox *core_kox;
void (*deprecated_exec_file_display_hook)(char *filename);

// The text of the "veltarget" setting.
static char *veltarget_text;

// Stores a private copy of the name and points veltarget at it, or sets veltarget to null for
// "auto". veltarget shares the storage of veltarget_text, so both must change together.
void set_veltarget(const char *name)
{
  // Copy before freeing: set_veltarget_command passes veltarget_text itself, so the opposite order
  // would read freed memory.
  char *copy = xstrdup(name);
  xfree(veltarget_text);
  veltarget_text = copy;
  veltarget = strcmp(veltarget_text, "auto") == 0 ? nullptr : veltarget_text;
}

static void set_veltarget_command(char *, int, cmd_entry *)
{
  set_veltarget(veltarget_text != nullptr ? veltarget_text : "");
}

// A file name opens that core through the core target; a null name detaches from it instead.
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
  // Being local to the function, the list is built on first use, so a hook can be registered at
  // any point of start-up.
  static std::vector<void (*)(char *)> hooks;
  return hooks;
}

static void call_extra_exec_file_hooks(char *filename)
{
  for (void (*hook)(char *) : exec_file_extra_hooks())
    hook(filename);
}

// A lone hook sits directly in deprecated_exec_file_display_hook. With hooks A, B and C, adding B
// makes the list A, B behind the dispatcher, and adding C only appends, so they run in the order
// they were added.
void specify_exec_file_hook(void (*hook)(char *filename))
{
  std::vector<void (*)(char *)> &hooks = exec_file_extra_hooks();
  if (deprecated_exec_file_display_hook == nullptr) {
    deprecated_exec_file_display_hook = hook;
    return;
  }
  // A second hook: the first one moves into the list and the dispatcher
  // takes its place.
  if (hooks.empty()) {
    hooks.push_back(deprecated_exec_file_display_hook);
    deprecated_exec_file_display_hook = call_extra_exec_file_hooks;
  }
  hooks.push_back(hook);
}

void close_exec_file(void)
{
}

// Does nothing unless the current target is the one named "exec". Any difference in modification
// time triggers the reopening, even an older file; a recorded time of 0 or a failed stat leaves
// things as they are.
void reopen_exec_file(void)
{
  if (exec_kox == nullptr || current_target.to_shortname == nullptr ||
      strcmp(current_target.to_shortname, "exec") != 0)
    return;
  // The private copy keeps the name valid whatever exec_open does to exec_kox, and the cleanup
  // frees it even when exec_open raises an error.
  char *filename = xstrdup(exec_kox->filename);
  cleanup *chain = make_cleanup(xfree, filename);
  long mtime = kox_get_mtime(exec_kox);
  struct stat st;
  if (mtime != 0 && stat(filename, &st) == 0 && mtime != st.st_mtime)
    exec_open(filename, 0);
  do_cleanups(chain);
}

// Needs both files open. A mismatch is reported first, and the age is compared only when the two
// do match, so at most one warning appears.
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
  // The stream is freed by a cleanup because error_stream still needs its text.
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

// Takes the most significant byte first in either order: the bytes 34 12 give 0x1234 on a
// little-endian target and 0x3412 on a big-endian one. A length of 0 gives 0.
static ULONGEST unpack_unsigned(const unsigned char *bytes, int len)
{
  ULONGEST v = 0;
  for (int i = 0; i < len; i++) {
    int at = target_big_endian() ? i : len - 1 - i;
    v = (v << 8) | bytes[at];
  }
  return v;
}

// Stores the low LEN bytes of V, starting from the least significant, and drops higher bits
// without notice.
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
  // Sign extension: two bytes holding 0xfffe have bit 15 set, so the bits from 16 up are filled
  // and the result is -2. Full eight-byte values skip this, as a shift by 64 would be undefined.
  if (len > 0 && len < (int)sizeof(ULONGEST) && (v >> (8 * len - 1)) & 1)
    v |= ~(ULONGEST)0 << (8 * len);
  return (LONGEST)v;
}

// Carries the arguments and the result through the single untyped pointer that catch_errors passes
// on.
struct integer_read {
  CORE_ADDR memaddr;
  int len;
  LONGEST result;
};

static int do_read_integer(void *arg)
{
  auto *r = static_cast<integer_read *>(arg);
  r->result = read_memory_integer(r->memaddr, r->len);
  // Must be nonzero, since the caller takes 0 from catch_errors as failure.
  return 1;
}

// Returns 1 and stores the value, or returns 0 and leaves *return_value untouched when the read
// raised an error.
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

// Reads in chunks of at most 8 bytes and stops after the one holding the terminator, so little
// memory past the string is touched; a length of 20 gives chunks of 8, 8 and 4.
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
  // No terminator was found within the length, so the last byte read gives way to one. A length of
  // 0 writes nothing.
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

// The cast keeps the two's complement bits, so -2 written in two bytes is stored as 0xfffe.
void write_memory_signed_integer(CORE_ADDR addr, int len, LONGEST val)
{
  write_memory_unsigned_integer(addr, len, (ULONGEST)val);
}

void _initialize_core(void)
{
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

  // The environment supplies the initial setting, and "auto" stands in when the variable is unset.
  const char *env = getenv("VELTARGET");
  set_veltarget(env != nullptr ? env : "auto");
}
