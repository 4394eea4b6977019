// The register cache: the per-architecture layout, the live cache filled
// from and written through the target stack, read-only snapshots, the
// current-thread shortcuts and the maintenance dump.

#include "debugger/targets/regcache.h"

#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/command/observer.h"
#include "debugger/symbols/reggroups.h"
#include "debugger/targets/target.h"
#include "debugger/symbols/types/typeprint.h" // catch_error_quietly
#include "debugger/base/ui/ui-file.h"

regcache *current_regcache;
unsigned char *deprecated_registers;
signed char *deprecated_register_valid;
ptid_t cached_registers_ptid = {-1, 0, 0};
void (*deprecated_registers_changed_hook)(void);

namespace {

kivarch_data_key *regcache_descr_handle;

// Whether REGNUM belongs to GROUP.  An architecture without group rules
// (none installed) saves and restores its raw registers.
bool in_group(kivarch *arch, int regnum, reggroup *group)
{
  if (arch->register_reggroup_p == nullptr)
    return (group == save_reggroup || group == restore_reggroup) && regnum < kivarch_num_regs(arch);
  return kivarch_register_reggroup_p(arch, regnum, group) != 0;
}

// Raises an internal error naming this module with the failed condition.
#define regcache_assert(expr)                                                                      \
  ((void)((expr) ? 0                                                                               \
                 : (internal_error("regcache", __LINE__, "%s: Assertion `%s' failed.", __func__,   \
                                   #expr),                                                         \
                    0)))

void *init_regcache_descr(kivarch *arch)
{
  regcache_descr *descr =
      static_cast<regcache_descr *>(kivarch_obstack_zalloc(arch, sizeof(regcache_descr)));
  descr->kivarch = arch;
  descr->nr_raw_registers = kivarch_num_regs(arch);
  descr->nr_cooked_registers = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  descr->raw_valid_count = descr->nr_cooked_registers;
  descr->cooked_valid_count = descr->nr_cooked_registers;
  long n = descr->nr_cooked_registers;
  descr->register_types =
      static_cast<type **>(kivarch_obstack_zalloc(arch, sizeof(type *) * (n > 0 ? n : 1)));
  descr->register_offsets =
      static_cast<long *>(kivarch_obstack_zalloc(arch, sizeof(long) * (n > 0 ? n : 1)));
  descr->sizeof_register =
      static_cast<long *>(kivarch_obstack_zalloc(arch, sizeof(long) * (n > 0 ? n : 1)));
  long offset = 0;
  for (long i = 0; i < n; i++) {
    // An architecture that does not type its registers gets word-sized
    // integer registers.
    type *t = kivarch_register_type_p(arch) ? kivarch_register_type(arch, static_cast<int>(i))
                                            : builtin_type_int32;
    regcache_assert(t != nullptr);
    long size = TYPE_LENGTH(t);
    regcache_assert(size <= MAX_REGISTER_SIZE);
    descr->register_types[i] = t;
    descr->sizeof_register[i] = size;
    descr->register_offsets[i] = offset;
    offset += size;
  }
  descr->raw_buffer_size = offset;
  descr->cooked_buffer_size = offset;
  return descr;
}

regcache_descr *descr_of(kivarch *arch)
{
  // A program that never brought this module up has no register layout:
  // a clear internal error, not a crash.
  regcache_assert(regcache_descr_handle != nullptr);
  return static_cast<regcache_descr *>(kivarch_data(arch, regcache_descr_handle));
}

// Switching threads empties the live cache, lazily at the first access.
void thread_check(regcache *cache)
{
  if (cache == current_regcache && !ptid_equal(cached_registers_ptid, inferior_ptid)) {
    registers_changed();
    cached_registers_ptid = inferior_ptid;
  }
}

const char *register_display_name(kivarch *arch, int regnum)
{
  const char *name = kivarch_register_name(arch, regnum);
  return name != nullptr && *name != '\0' ? name : nullptr;
}

void regcache_xfer_part(regcache *cache, int regnum, int offset, int len, void *in, const void *out,
                        void (*read)(regcache *, int, void *),
                        void (*write)(regcache *, int, const void *))
{
  regcache_descr *descr = cache->descr;
  long size = descr->sizeof_register[regnum];
  regcache_assert(offset >= 0 && offset <= size);
  regcache_assert(len >= 0 && offset + len <= size);
  if (offset == 0 && len == 0)
    return;
  unsigned char reg[MAX_REGISTER_SIZE];
  if (in != nullptr || offset > 0 || offset + len < size) {
    regcache_assert(read != nullptr);
    read(cache, regnum, reg);
  }
  if (in != nullptr)
    memcpy(in, reg + offset, len);
  if (out != nullptr) {
    memcpy(reg + offset, out, len);
    regcache_assert(write != nullptr);
    write(cache, regnum, reg);
  }
}

void check_raw(const regcache *cache, int regnum)
{
  regcache_assert(cache != nullptr);
  regcache_assert(regnum >= 0 && regnum < cache->descr->nr_raw_registers);
}

void check_cooked(const regcache *cache, int regnum)
{
  regcache_assert(cache != nullptr);
  regcache_assert(regnum >= 0 && regnum < cache->descr->nr_cooked_registers);
}

// The reader of regcache_cpy: a register a read-only source never had is
// skipped; anything else is a cooked read (which may fetch).
int do_cooked_read(void *src, int regnum, void *buf)
{
  regcache *cache = static_cast<regcache *>(src);
  if (cache->readonly_p && !cache->valid_flags[regnum])
    return 0;
  regcache_cooked_read(cache, regnum, buf);
  return 1;
}

// A new architecture's live cache.
void build_regcache(void)
{
  current_regcache = regcache_xmalloc(current_kivarch);
  current_regcache->readonly_p = 0;
  deprecated_registers = current_regcache->register_bytes;
  deprecated_register_valid = current_regcache->valid_flags;
}

void regcache_observer_target_changed(target_struct *)
{
  registers_changed();
}

void regcache_xfree_cleanup(void *cache)
{
  regcache_xfree(static_cast<regcache *>(cache));
}

// One row (REGNUM >= 0) or the header (-1) of the dump.
void dump_row(regcache *cache, ui_file *file, regcache_dump_what what, int regnum,
              long *expected_offset, int *footnote_nr, int *offset_footnote, int *type_footnote)
{
  kivarch *arch = cache->descr->kivarch;
  regcache_descr *descr = cache->descr;
  // The cooked value is read first, so that a register that cannot be
  // read leaves no half-printed row.
  unsigned char cooked[MAX_REGISTER_SIZE];
  if (regnum >= 0 && what == regcache_dump_cooked)
    regcache_cooked_read(cache, regnum, cooked);
  if (regnum < 0) {
    fprintf_unfiltered(file, " %-10s", "Name");
    fprintf_unfiltered(file, " %4s", "Nr");
    fprintf_unfiltered(file, " %4s", "Rel");
    fprintf_unfiltered(file, " %6s  ", "Offset");
    fprintf_unfiltered(file, " %5s ", "Size");
    fprintf_unfiltered(file, " %-15s", "Type");
    switch (what) {
    case regcache_dump_raw: fprintf_unfiltered(file, " %s", "Raw value"); break;
    case regcache_dump_cooked: fprintf_unfiltered(file, " %s", "Cooked value"); break;
    case regcache_dump_groups: fprintf_unfiltered(file, " %s", "Groups"); break;
    case regcache_dump_none: break;
    }
    fprintf_unfiltered(file, "\n");
    return;
  }

  const char *name = kivarch_register_name(arch, regnum);
  fprintf_unfiltered(file, " %-10s", name == nullptr ? "" : (*name == '\0' ? "''" : name));
  fprintf_unfiltered(file, " %4d", regnum);
  int num_regs = kivarch_num_regs(arch);
  fprintf_unfiltered(file, " %4d", regnum < num_regs ? regnum : regnum - num_regs);

  long offset = descr->register_offsets[regnum];
  long size = descr->sizeof_register[regnum];
  fprintf_unfiltered(file, " %6ld", offset);
  long legacy = kivarch_deprecated_register_byte_p(arch)
                    ? kivarch_deprecated_register_byte(arch, regnum)
                    : offset;
  if (offset != *expected_offset || legacy != *expected_offset ||
      (regnum > 0 &&
       offset != descr->register_offsets[regnum - 1] + descr->sizeof_register[regnum - 1])) {
    if (*offset_footnote == 0)
      *offset_footnote = ++*footnote_nr;
    fprintf_unfiltered(file, "*%d", *offset_footnote);
  } else
    fprintf_unfiltered(file, "  ");
  *expected_offset = offset + size;
  fprintf_unfiltered(file, " %5ld", size);

  type *t = descr->register_types[regnum];
  const char *tname = t != nullptr ? TYPE_NAME(t) : nullptr;
  if (tname == nullptr) {
    if (*type_footnote == 0)
      *type_footnote = ++*footnote_nr;
    char note[16];
    snprintf(note, sizeof note, "*%d", *type_footnote);
    fprintf_unfiltered(file, " %-15s", note);
  } else {
    if (strncmp(tname, "builtin_type", 12) == 0)
      tname += 12;
    fprintf_unfiltered(file, " %-15s", tname);
  }

  auto print_bytes = [&](const unsigned char *bytes) {
    fprintf_unfiltered(file, "0x");
    int order = kivarch_byte_order(arch);
    if (order == KIVARCH_BIG_ENDIAN) {
      for (long i = 0; i < size; i++)
        fprintf_unfiltered(file, "%02x", bytes[i]);
    } else if (order == KIVARCH_LITTLE_ENDIAN) {
      for (long i = size - 1; i >= 0; i--)
        fprintf_unfiltered(file, "%02x", bytes[i]);
    } else
      internal_error("regcache", __LINE__, "Bad switch");
  };

  fprintf_unfiltered(file, " ");
  switch (what) {
  case regcache_dump_raw:
    if (regnum >= num_regs)
      fprintf_unfiltered(file, "<cooked>");
    else if (!cache->valid_flags[regnum])
      fprintf_unfiltered(file, "<invalid>");
    else {
      unsigned char buf[MAX_REGISTER_SIZE];
      regcache_raw_read(cache, regnum, buf);
      print_bytes(buf);
    }
    break;
  case regcache_dump_cooked: print_bytes(cooked); break;
  case regcache_dump_groups: {
    const char *sep = "";
    for (reggroup *group = reggroup_next(arch, nullptr); group != nullptr;
         group = reggroup_next(arch, group)) {
      if (in_group(arch, regnum, group)) {
        fprintf_unfiltered(file, "%s%s", sep, reggroup_name(group));
        sep = ",";
      }
    }
    break;
  }
  case regcache_dump_none: break;
  }
  fprintf_unfiltered(file, "\n");
}

void regcache_print(const char *command, char *args, regcache_dump_what what)
{
  print_to_file_or_stdout(args, command,
                          [what](ui_file *file) { regcache_dump(current_regcache, file, what); });
}

void maintenance_print_registers(char *args, int)
{
  regcache_print("maintenance print registers", args, regcache_dump_none);
}

void maintenance_print_raw_registers(char *args, int)
{
  regcache_print("maintenance print raw-registers", args, regcache_dump_raw);
}

void maintenance_print_cooked_registers(char *args, int)
{
  regcache_print("maintenance print cooked-registers", args, regcache_dump_cooked);
}

void maintenance_print_register_groups(char *args, int)
{
  regcache_print("maintenance print register-groups", args, regcache_dump_groups);
}

void reg_flush_command(char *, int from_tty)
{
  registers_changed();
  if (from_tty)
    printf_filtered("Register cache flushed.\n");
}

} // namespace

/* ---------------------------------------------------------------- */
/* The layout.                                                      */

regcache_descr *regcache_descr_of(kivarch *arch)
{
  return descr_of(arch);
}

type *register_type(kivarch *arch, int regnum)
{
  regcache_descr *descr = descr_of(arch);
  regcache_assert(regnum >= 0 && regnum < descr->nr_cooked_registers);
  return descr->register_types[regnum];
}

int register_size(kivarch *arch, int regnum)
{
  regcache_descr *descr = descr_of(arch);
  regcache_assert(regnum >= 0 && regnum < descr->nr_cooked_registers);
  return static_cast<int>(descr->sizeof_register[regnum]);
}

int register_offset_hack(kivarch *arch, int regnum)
{
  regcache_descr *descr = descr_of(arch);
  regcache_assert(regnum >= 0 && regnum < descr->nr_cooked_registers);
  return static_cast<int>(descr->register_offsets[regnum]);
}

/* ---------------------------------------------------------------- */
/* Allocation.                                                      */

regcache *regcache_xmalloc(kivarch *arch)
{
  regcache_assert(arch != nullptr);
  regcache_descr *descr = descr_of(arch);
  regcache *cache = static_cast<regcache *>(xcalloc(1, sizeof(regcache)));
  cache->descr = descr;
  cache->register_bytes = static_cast<unsigned char *>(
      xcalloc(descr->raw_buffer_size > 0 ? descr->raw_buffer_size : 1, 1));
  cache->valid_flags = static_cast<signed char *>(
      xcalloc(descr->raw_valid_count > 0 ? descr->raw_valid_count : 1, 1));
  cache->readonly_p = 1;
  return cache;
}

void regcache_xfree(regcache *cache)
{
  if (cache == nullptr)
    return;
  xfree(cache->register_bytes);
  xfree(cache->valid_flags);
  xfree(cache);
}

cleanup *make_cleanup_regcache_xfree(regcache *cache)
{
  return make_cleanup(regcache_xfree_cleanup, cache);
}

kivarch *get_regcache_arch(const regcache *cache)
{
  return cache->descr->kivarch;
}

int regcache_valid_p(regcache *cache, int regnum)
{
  check_raw(cache, regnum);
  return cache->valid_flags[regnum];
}

unsigned char *deprecated_grub_regcache_for_registers(regcache *cache)
{
  return cache->register_bytes;
}

int deprecated_register_bytes(void)
{
  return static_cast<int>(current_regcache->descr->raw_buffer_size);
}

/* ---------------------------------------------------------------- */
/* Raw access.                                                      */

void regcache_raw_read(regcache *cache, int regnum, void *buf)
{
  check_raw(cache, regnum);
  regcache_assert(buf != nullptr);
  if (!cache->readonly_p) {
    regcache_assert(cache == current_regcache);
    thread_check(cache);
    if (cache->valid_flags[regnum] == REG_UNKNOWN) {
      if (!target_has_registers())
        error("No registers.");
      target_fetch_registers(regnum);
      // A fetch that supplied nothing would leave stale or zero bytes
      // posing as the register's value.
      if (cache->valid_flags[regnum] == REG_UNKNOWN) {
        const char *name = register_display_name(cache->descr->kivarch, regnum);
        if (name != nullptr)
          error("The target supplied no value for register %s.", name);
        error("The target supplied no value for register %d.", regnum);
      }
    }
  }
  memcpy(buf, cache->register_bytes + cache->descr->register_offsets[regnum],
         cache->descr->sizeof_register[regnum]);
}

void regcache_raw_write(regcache *cache, int regnum, const void *buf)
{
  check_raw(cache, regnum);
  regcache_assert(buf != nullptr);
  regcache_assert(!cache->readonly_p);
  kivarch *arch = cache->descr->kivarch;
  // A register the target cannot store must not look written.
  if (kivarch_cannot_store_register(arch, regnum)) {
    const char *name = register_display_name(arch, regnum);
    if (name != nullptr)
      error("Cannot store register %s.", name);
    error("Cannot store register %d.", regnum);
  }
  regcache_assert(cache == current_regcache);
  thread_check(cache);
  unsigned char *slot = cache->register_bytes + cache->descr->register_offsets[regnum];
  long size = cache->descr->sizeof_register[regnum];
  if (cache->valid_flags[regnum] && memcmp(slot, buf, size) == 0)
    return;
  target_prepare_to_store();
  // Keep the old bytes until the target has taken the new ones, so that a
  // failing store leaves the cache as the target has it.
  unsigned char old[MAX_REGISTER_SIZE];
  signed char old_flag = cache->valid_flags[regnum];
  memcpy(old, slot, size);
  memcpy(slot, buf, size);
  cache->valid_flags[regnum] = REG_VALID;
  // Quietly: the error is raised again below, and printed once.
  bool failed = !catch_error_quietly_unless_lost([&] { target_store_registers(regnum); });
  if (failed) {
    char *last = error_last_message();
    std::string message = last;
    xfree(last);
    memcpy(slot, old, size);
    cache->valid_flags[regnum] = old_flag;
    error("%s", message.c_str());
  }
}

void regcache_raw_read_signed(regcache *cache, int regnum, LONGEST *val)
{
  check_raw(cache, regnum);
  unsigned char buf[MAX_REGISTER_SIZE];
  regcache_raw_read(cache, regnum, buf);
  *val = extract_signed_integer(buf, static_cast<int>(cache->descr->sizeof_register[regnum]));
}

void regcache_raw_read_unsigned(regcache *cache, int regnum, ULONGEST *val)
{
  check_raw(cache, regnum);
  unsigned char buf[MAX_REGISTER_SIZE];
  regcache_raw_read(cache, regnum, buf);
  *val = extract_unsigned_integer(buf, static_cast<int>(cache->descr->sizeof_register[regnum]));
}

void regcache_raw_write_signed(regcache *cache, int regnum, LONGEST val)
{
  check_raw(cache, regnum);
  unsigned char buf[MAX_REGISTER_SIZE];
  store_signed_integer(buf, static_cast<int>(cache->descr->sizeof_register[regnum]), val);
  regcache_raw_write(cache, regnum, buf);
}

void regcache_raw_write_unsigned(regcache *cache, int regnum, ULONGEST val)
{
  check_raw(cache, regnum);
  unsigned char buf[MAX_REGISTER_SIZE];
  store_unsigned_integer(buf, static_cast<int>(cache->descr->sizeof_register[regnum]), val);
  regcache_raw_write(cache, regnum, buf);
}

void regcache_raw_read_part(regcache *cache, int regnum, int offset, int len, void *buf)
{
  check_raw(cache, regnum);
  regcache_xfer_part(cache, regnum, offset, len, buf, nullptr, regcache_raw_read,
                     regcache_raw_write);
}

void regcache_raw_write_part(regcache *cache, int regnum, int offset, int len, const void *buf)
{
  check_raw(cache, regnum);
  regcache_xfer_part(cache, regnum, offset, len, nullptr, buf, regcache_raw_read,
                     regcache_raw_write);
}

/* ---------------------------------------------------------------- */
/* Cooked access.                                                   */

void regcache_cooked_read(regcache *cache, int regnum, void *buf)
{
  check_cooked(cache, regnum);
  regcache_assert(buf != nullptr);
  regcache_descr *descr = cache->descr;
  if (regnum < descr->nr_raw_registers)
    regcache_raw_read(cache, regnum, buf);
  else if (cache->readonly_p && cache->valid_flags[regnum])
    memcpy(buf, cache->register_bytes + descr->register_offsets[regnum],
           descr->sizeof_register[regnum]);
  else
    kivarch_pseudo_register_read(descr->kivarch, cache, regnum, buf);
}

void regcache_cooked_write(regcache *cache, int regnum, const void *buf)
{
  check_cooked(cache, regnum);
  regcache_assert(buf != nullptr);
  if (regnum < cache->descr->nr_raw_registers)
    regcache_raw_write(cache, regnum, buf);
  else
    kivarch_pseudo_register_write(cache->descr->kivarch, cache, regnum, buf);
}

void regcache_cooked_read_signed(regcache *cache, int regnum, LONGEST *val)
{
  check_cooked(cache, regnum);
  unsigned char buf[MAX_REGISTER_SIZE];
  regcache_cooked_read(cache, regnum, buf);
  *val = extract_signed_integer(buf, static_cast<int>(cache->descr->sizeof_register[regnum]));
}

void regcache_cooked_read_unsigned(regcache *cache, int regnum, ULONGEST *val)
{
  check_cooked(cache, regnum);
  unsigned char buf[MAX_REGISTER_SIZE];
  regcache_cooked_read(cache, regnum, buf);
  *val = extract_unsigned_integer(buf, static_cast<int>(cache->descr->sizeof_register[regnum]));
}

void regcache_cooked_write_signed(regcache *cache, int regnum, LONGEST val)
{
  check_cooked(cache, regnum);
  unsigned char buf[MAX_REGISTER_SIZE];
  store_signed_integer(buf, static_cast<int>(cache->descr->sizeof_register[regnum]), val);
  regcache_cooked_write(cache, regnum, buf);
}

void regcache_cooked_write_unsigned(regcache *cache, int regnum, ULONGEST val)
{
  check_cooked(cache, regnum);
  unsigned char buf[MAX_REGISTER_SIZE];
  store_unsigned_integer(buf, static_cast<int>(cache->descr->sizeof_register[regnum]), val);
  regcache_cooked_write(cache, regnum, buf);
}

void regcache_cooked_read_part(regcache *cache, int regnum, int offset, int len, void *buf)
{
  check_cooked(cache, regnum);
  regcache_xfer_part(cache, regnum, offset, len, buf, nullptr, regcache_cooked_read,
                     regcache_cooked_write);
}

void regcache_cooked_write_part(regcache *cache, int regnum, int offset, int len, const void *buf)
{
  check_cooked(cache, regnum);
  regcache_xfer_part(cache, regnum, offset, len, nullptr, buf, regcache_cooked_read,
                     regcache_cooked_write);
}

/* ---------------------------------------------------------------- */
/* The target side.                                                 */

void regcache_raw_supply(regcache *cache, int regnum, const void *buf)
{
  check_raw(cache, regnum);
  regcache_assert(!cache->readonly_p);
  thread_check(cache);
  unsigned char *slot = cache->register_bytes + cache->descr->register_offsets[regnum];
  long size = cache->descr->sizeof_register[regnum];
  if (buf != nullptr)
    memcpy(slot, buf, size);
  else
    memset(slot, 0, size);
  cache->valid_flags[regnum] = REG_VALID;
}

void regcache_raw_collect(const regcache *cache, int regnum, void *buf)
{
  check_raw(cache, regnum);
  regcache_assert(buf != nullptr);
  memcpy(buf, cache->register_bytes + cache->descr->register_offsets[regnum],
         cache->descr->sizeof_register[regnum]);
}

int register_cached(int regnum)
{
  check_raw(current_regcache, regnum);
  return current_regcache->valid_flags[regnum];
}

void set_register_cached(int regnum, int state)
{
  check_raw(current_regcache, regnum);
  current_regcache->valid_flags[regnum] = static_cast<signed char>(state);
}

void registers_changed(void)
{
  cached_registers_ptid = minus_one_ptid;
  if (current_regcache != nullptr) {
    for (long i = 0; i < current_regcache->descr->nr_raw_registers; i++)
      current_regcache->valid_flags[i] = REG_UNKNOWN;
  }
  if (deprecated_registers_changed_hook != nullptr)
    deprecated_registers_changed_hook();
}

void deprecated_registers_fetched(void)
{
  for (long i = 0; i < current_regcache->descr->nr_raw_registers; i++)
    current_regcache->valid_flags[i] = REG_VALID;
}

/* ---------------------------------------------------------------- */
/* Snapshots.                                                       */

void regcache_save(regcache *dst, regcache_cooked_read_ftype *cooked_read, void *src)
{
  regcache_assert(dst != nullptr);
  regcache_assert(dst->readonly_p);
  regcache_descr *descr = dst->descr;
  memset(dst->register_bytes, 0, descr->cooked_buffer_size);
  memset(dst->valid_flags, 0, descr->cooked_valid_count);
  kivarch *arch = descr->kivarch;
  for (int regnum = 0; regnum < descr->nr_cooked_registers; regnum++) {
    bool member = in_group(arch, regnum, save_reggroup);
    if (!member)
      continue;
    unsigned char *slot = dst->register_bytes + descr->register_offsets[regnum];
    if (cooked_read(src, regnum, slot))
      dst->valid_flags[regnum] = REG_VALID;
  }
}

void regcache_restore(regcache *dst, regcache_cooked_read_ftype *cooked_read, void *src)
{
  regcache_assert(dst != nullptr);
  regcache_assert(!dst->readonly_p);
  regcache_descr *descr = dst->descr;
  kivarch *arch = descr->kivarch;
  for (int regnum = 0; regnum < descr->nr_cooked_registers; regnum++) {
    bool member = in_group(arch, regnum, restore_reggroup);
    // A register the target cannot store cannot be restored either; an
    // explicit write of it is what reports that.
    if (!member ||
        (regnum < descr->nr_raw_registers && kivarch_cannot_store_register(arch, regnum)))
      continue;
    unsigned char buf[MAX_REGISTER_SIZE];
    if (cooked_read(src, regnum, buf))
      regcache_cooked_write(dst, regnum, buf);
  }
}

void regcache_cpy(regcache *dst, regcache *src)
{
  regcache_assert(src != nullptr && dst != nullptr);
  regcache_assert(src->descr->kivarch == dst->descr->kivarch);
  regcache_assert(src != dst);
  regcache_assert(src->readonly_p || dst->readonly_p);
  if (!src->readonly_p)
    regcache_save(dst, do_cooked_read, src);
  else if (!dst->readonly_p)
    regcache_restore(dst, do_cooked_read, src);
  else
    regcache_cpy_no_passthrough(dst, src);
}

void regcache_cpy_no_passthrough(regcache *dst, regcache *src)
{
  regcache_assert(src != nullptr && dst != nullptr);
  regcache_assert(src->descr->kivarch == dst->descr->kivarch);
  regcache_assert(dst != current_regcache);
  memcpy(dst->register_bytes, src->register_bytes, dst->descr->raw_buffer_size);
  memcpy(dst->valid_flags, src->valid_flags, dst->descr->raw_valid_count);
}

regcache *regcache_dup(regcache *src)
{
  regcache_assert(current_regcache != nullptr);
  regcache *cache = regcache_xmalloc(src->descr->kivarch);
  cleanup *c = make_cleanup_regcache_xfree(cache);
  regcache_cpy(cache, src);
  discard_cleanups(c);
  return cache;
}

regcache *regcache_dup_no_passthrough(regcache *src)
{
  regcache_assert(current_regcache != nullptr);
  regcache *cache = regcache_xmalloc(src->descr->kivarch);
  regcache_cpy_no_passthrough(cache, src);
  return cache;
}

/* ---------------------------------------------------------------- */
/* The current thread.                                              */

void deprecated_read_register_gen(int regnum, void *buf)
{
  regcache_assert(current_regcache != nullptr);
  regcache_assert(current_regcache->descr->kivarch == current_kivarch);
  regcache_cooked_read(current_regcache, regnum, buf);
}

void deprecated_write_register_gen(int regnum, const void *buf)
{
  regcache_assert(current_regcache != nullptr);
  regcache_assert(current_regcache->descr->kivarch == current_kivarch);
  regcache_cooked_write(current_regcache, regnum, buf);
}

ULONGEST read_register(int regnum)
{
  unsigned char buf[MAX_REGISTER_SIZE];
  deprecated_read_register_gen(regnum, buf);
  return extract_unsigned_integer(buf, register_size(current_kivarch, regnum));
}

void write_register(int regnum, LONGEST val)
{
  unsigned char buf[MAX_REGISTER_SIZE];
  int size = register_size(current_kivarch, regnum);
  store_signed_integer(buf, size, val);
  deprecated_write_register_gen(regnum, buf);
}

ULONGEST read_register_pid(int regnum, ptid_t ptid)
{
  if (ptid_equal(ptid, inferior_ptid))
    return read_register(regnum);
  cleanup *c = save_inferior_ptid();
  inferior_ptid = ptid;
  ULONGEST val = read_register(regnum);
  do_cleanups(c);
  return val;
}

void write_register_pid(int regnum, CORE_ADDR val, ptid_t ptid)
{
  if (ptid_equal(ptid, inferior_ptid)) {
    write_register(regnum, val);
    return;
  }
  cleanup *c = save_inferior_ptid();
  inferior_ptid = ptid;
  write_register(regnum, val);
  do_cleanups(c);
}

CORE_ADDR read_pc_pid(ptid_t ptid)
{
  // The current thread's pc (most reads) needs no switch of threads and
  // so nothing to restore.
  cleanup *c = nullptr;
  if (!ptid_equal(ptid, inferior_ptid)) {
    c = save_inferior_ptid();
    inferior_ptid = ptid;
  }
  CORE_ADDR pc;
  if (kivarch_read_pc_p(current_kivarch))
    pc = kivarch_read_pc(current_kivarch, ptid);
  else if (kivarch_pc_regnum(current_kivarch) >= 0)
    pc = kivarch_addr_bits_remove(current_kivarch, static_cast<CORE_ADDR>(read_register_pid(
                                                       kivarch_pc_regnum(current_kivarch), ptid)));
  else
    internal_error("regcache", __LINE__, "read_pc_pid: Unable to find PC");
  if (c != nullptr)
    do_cleanups(c);
  return pc;
}

CORE_ADDR read_pc(void)
{
  return read_pc_pid(inferior_ptid);
}

void generic_target_write_pc(CORE_ADDR pc, const ptid_t &ptid)
{
  if (kivarch_pc_regnum(current_kivarch) < 0)
    internal_error("regcache", __LINE__, "generic_target_write_pc");
  write_register_pid(kivarch_pc_regnum(current_kivarch), pc, ptid);
}

void write_pc_pid(CORE_ADDR pc, ptid_t ptid)
{
  cleanup *c = save_inferior_ptid();
  inferior_ptid = ptid;
  kivarch_write_pc(current_kivarch, pc, ptid);
  do_cleanups(c);
}

void write_pc(CORE_ADDR pc)
{
  write_pc_pid(pc, inferior_ptid);
}

CORE_ADDR read_sp(void)
{
  if (kivarch_read_sp_p(current_kivarch))
    return kivarch_read_sp(current_kivarch);
  if (kivarch_unwind_sp_p(current_kivarch))
    return get_frame_sp(get_current_frame());
  if (kivarch_sp_regnum(current_kivarch) < 0)
    internal_error("regcache", __LINE__, "read_sp: Unable to find SP");
  return static_cast<CORE_ADDR>(read_register(kivarch_sp_regnum(current_kivarch)));
}

static long legacy_register_byte(int regnum)
{
  if (kivarch_deprecated_register_byte_p(current_kivarch))
    return kivarch_deprecated_register_byte(current_kivarch, regnum);
  return current_regcache->descr->register_offsets[regnum];
}

void deprecated_read_register_bytes(int start, void *buf, int len)
{
  regcache_descr *descr = current_regcache->descr;
  int end = start + len;
  for (int regnum = 0; regnum < descr->nr_cooked_registers; regnum++) {
    long reg_start = legacy_register_byte(regnum);
    long reg_end = reg_start + descr->sizeof_register[regnum];
    if (reg_end <= start || end <= reg_start)
      continue;
    unsigned char reg_buf[MAX_REGISTER_SIZE];
    const char *name = kivarch_register_name(current_kivarch, regnum);
    if (name != nullptr && *name != '\0')
      deprecated_read_register_gen(regnum, reg_buf);
    else
      memcpy(reg_buf, deprecated_registers + reg_start, descr->sizeof_register[regnum]);
    if (buf != nullptr) {
      long lo = reg_start > start ? reg_start : start;
      long hi = reg_end < end ? reg_end : end;
      memcpy(static_cast<unsigned char *>(buf) + (lo - start), reg_buf + (lo - reg_start), hi - lo);
    }
  }
}

void deprecated_write_register_bytes(int start, const void *buf, int len)
{
  regcache_descr *descr = current_regcache->descr;
  int end = start + len;
  target_prepare_to_store();
  for (int regnum = 0; regnum < descr->nr_cooked_registers; regnum++) {
    long reg_start = legacy_register_byte(regnum);
    long reg_end = reg_start + descr->sizeof_register[regnum];
    if (reg_end <= start || end <= reg_start)
      continue;
    const unsigned char *src = static_cast<const unsigned char *>(buf);
    if (start <= reg_start && reg_end <= end)
      deprecated_write_register_gen(regnum, src + (reg_start - start));
    else {
      unsigned char reg_buf[MAX_REGISTER_SIZE];
      deprecated_read_register_gen(regnum, reg_buf);
      long lo = reg_start > start ? reg_start : start;
      long hi = reg_end < end ? reg_end : end;
      memcpy(deprecated_registers + lo, src + (lo - start), hi - lo);
      target_store_registers(regnum);
    }
  }
}

/* ---------------------------------------------------------------- */
/* The dump.                                                        */

void regcache_dump(regcache *cache, ui_file *file, regcache_dump_what what_to_dump)
{
  kivarch *arch = cache->descr->kivarch;
  regcache_assert(cache->descr->nr_cooked_registers ==
                  kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch));
  long expected_offset = 0;
  int footnote_nr = 0, offset_footnote = 0, type_footnote = 0;
  (void)arch;
  for (int regnum = -1; regnum < cache->descr->nr_cooked_registers; regnum++)
    dump_row(cache, file, what_to_dump, regnum, &expected_offset, &footnote_nr, &offset_footnote,
             &type_footnote);
  if (offset_footnote)
    fprintf_unfiltered(file, "*%d: Inconsistent register offsets.\n", offset_footnote);
  if (type_footnote)
    fprintf_unfiltered(file, "*%d: Register type's name NULL.\n", type_footnote);
}

/* ---------------------------------------------------------------- */

void _initialize_regcache(void)
{
  regcache_descr_handle = kivarch_data_register_post_init(init_regcache_descr);
  deprecated_register_kivarch_swap(&current_regcache, sizeof(current_regcache), nullptr);
  deprecated_register_kivarch_swap(&deprecated_registers, sizeof(deprecated_registers), nullptr);
  deprecated_register_kivarch_swap(&deprecated_register_valid, sizeof(deprecated_register_valid),
                                   build_regcache);
  observer_attach_target_changed(regcache_observer_target_changed);
  kivarch_upper_defaults.write_pc = generic_target_write_pc;

  add_com("flushregs", class_maintenance, reg_flush_command,
          "Force kiv to flush its register cache (maintainer command)");
  add_cmd("registers", class_maintenance, maintenance_print_registers,
          "Print the internal register configuration.Takes an optional file parameter.",
          &maintenanceprintlist);
  add_cmd("raw-registers", class_maintenance, maintenance_print_raw_registers,
          "Print the internal register configuration including raw values.Takes an optional "
          "file parameter.",
          &maintenanceprintlist);
  add_cmd("cooked-registers", class_maintenance, maintenance_print_cooked_registers,
          "Print the internal register configuration including cooked values.Takes an optional "
          "file parameter.",
          &maintenanceprintlist);
  add_cmd("register-groups", class_maintenance, maintenance_print_register_groups,
          "Print the internal register configuration including each register's group.Takes an "
          "optional file parameter.",
          &maintenanceprintlist);
}
