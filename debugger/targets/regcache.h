// The register cache.  A per-architecture descriptor fixes the layout of
// the raw registers (those the target transfers) and the pseudo registers
// the architecture composes from them.  One cache per architecture is live
// (current_regcache): it is filled on demand from the target stack and
// written back through it.  Every other cache is a read-only snapshot,
// used to save and restore registers and to pop frames.
#ifndef DEBUGGER_REGCACHE_H
#define DEBUGGER_REGCACHE_H

#include "debugger/targets/inferior.h"
#include "debugger/base/utils.h"

struct kivarch;
struct type;
struct cleanup;
struct ui_file;

// No register is wider than this many bytes.
enum { MAX_REGISTER_SIZE = 16 };

// The layout of one architecture's registers (raw ones first, then the
// pseudo ones, in one numbering).
struct regcache_descr {
  struct kivarch *kivarch;
  long nr_raw_registers;
  long raw_buffer_size; // bytes of every cooked register, raw and pseudo
  long raw_valid_count; // = nr_cooked_registers
  long nr_cooked_registers;
  long cooked_buffer_size;
  long cooked_valid_count;
  long *register_offsets;
  long *sizeof_register;
  struct type **register_types;
};

// A register's state in a cache.
enum {
  REG_UNKNOWN = 0,     // not yet fetched
  REG_VALID = 1,       // fetched, supplied or written
  REG_UNAVAILABLE = -1 // the target cannot supply it (any negative value)
};

struct regcache {
  regcache_descr *descr;
  unsigned char *register_bytes;
  signed char *valid_flags;
  // 1 for every snapshot; 0 only for the live cache.
  int readonly_p;
};

// The live cache of the current architecture (swapped with it).
extern regcache *current_regcache;
// The live cache's register bytes and valid flags (legacy direct access).
extern unsigned char *deprecated_registers;
extern signed char *deprecated_register_valid;
// The thread whose registers the live cache holds; minus_one_ptid at start
// and after every invalidation.
extern ptid_t cached_registers_ptid;
// Called after every invalidation when a front end installs it.
extern void (*deprecated_registers_changed_hook)(void);

void _initialize_regcache(void);

// The descriptor of ARCH (built on first use).
regcache_descr *regcache_descr_of(kivarch *arch);

// Layout.  A register number outside 0 .. raw+pseudo-1 is an internal
// error.
type *register_type(kivarch *arch, int regnum);
int register_size(kivarch *arch, int regnum);
int register_offset_hack(kivarch *arch, int regnum);

// Allocation.
regcache *regcache_xmalloc(kivarch *arch);
void regcache_xfree(regcache *cache);
cleanup *make_cleanup_regcache_xfree(regcache *cache);
kivarch *get_regcache_arch(const regcache *cache);
int regcache_valid_p(regcache *cache, int regnum);
unsigned char *deprecated_grub_regcache_for_registers(regcache *cache);
int deprecated_register_bytes(void);

// Raw access (below nr_raw_registers).  Reading the live cache fetches a
// register not yet fetched from the target; it is an error when the target
// supplies nothing for it.  Writing the live cache stores through the
// target unless the cached bytes are already equal; a register the target
// cannot store is the error "Cannot store register NAME.".
void regcache_raw_read(regcache *cache, int regnum, void *buf);
void regcache_raw_write(regcache *cache, int regnum, const void *buf);
void regcache_raw_read_signed(regcache *cache, int regnum, LONGEST *val);
void regcache_raw_read_unsigned(regcache *cache, int regnum, ULONGEST *val);
void regcache_raw_write_signed(regcache *cache, int regnum, LONGEST val);
void regcache_raw_write_unsigned(regcache *cache, int regnum, ULONGEST val);
void regcache_raw_read_part(regcache *cache, int regnum, int offset, int len, void *buf);
void regcache_raw_write_part(regcache *cache, int regnum, int offset, int len, const void *buf);

// Cooked access (raw and pseudo registers).
void regcache_cooked_read(regcache *cache, int regnum, void *buf);
void regcache_cooked_write(regcache *cache, int regnum, const void *buf);
void regcache_cooked_read_signed(regcache *cache, int regnum, LONGEST *val);
void regcache_cooked_read_unsigned(regcache *cache, int regnum, ULONGEST *val);
void regcache_cooked_write_signed(regcache *cache, int regnum, LONGEST val);
void regcache_cooked_write_unsigned(regcache *cache, int regnum, ULONGEST val);
void regcache_cooked_read_part(regcache *cache, int regnum, int offset, int len, void *buf);
void regcache_cooked_write_part(regcache *cache, int regnum, int offset, int len, const void *buf);

// The target side: a target that fetched a register supplies it (BUF null
// supplies zeros); collect copies the register out, valid or not.
void regcache_raw_supply(regcache *cache, int regnum, const void *buf);
void regcache_raw_collect(const regcache *cache, int regnum, void *buf);
// The live cache's valid flag of a raw register, and setting it.
int register_cached(int regnum);
void set_register_cached(int regnum, int state);

// Forgets every register of the live cache.
void registers_changed(void);
// Marks every raw register of the live cache valid.
void deprecated_registers_fetched(void);

// Snapshots.  A reading function fills BUF with register REGNUM of SRC and
// returns non-zero, or returns 0 when it has no value.
typedef int regcache_cooked_read_ftype(void *src, int regnum, void *buf);
void regcache_save(regcache *dst, regcache_cooked_read_ftype *cooked_read, void *src);
void regcache_restore(regcache *dst, regcache_cooked_read_ftype *cooked_read, void *src);
void regcache_cpy(regcache *dst, regcache *src);
void regcache_cpy_no_passthrough(regcache *dst, regcache *src);
regcache *regcache_dup(regcache *src);
regcache *regcache_dup_no_passthrough(regcache *src);

// The live cache of the current thread.
void deprecated_read_register_gen(int regnum, void *buf);
void deprecated_write_register_gen(int regnum, const void *buf);
ULONGEST read_register(int regnum);
void write_register(int regnum, LONGEST val);
ULONGEST read_register_pid(int regnum, ptid_t ptid);
void write_register_pid(int regnum, CORE_ADDR val, ptid_t ptid);
CORE_ADDR read_pc_pid(ptid_t ptid);
CORE_ADDR read_pc(void);
void write_pc_pid(CORE_ADDR pc, ptid_t ptid);
void write_pc(CORE_ADDR pc);
void generic_target_write_pc(CORE_ADDR pc, const ptid_t &ptid);
CORE_ADDR read_sp(void);
void deprecated_read_register_bytes(int start, void *buf, int len);
void deprecated_write_register_bytes(int start, const void *buf, int len);

// The register table of CACHE on FILE (the maintenance print commands).
enum regcache_dump_what {
  regcache_dump_none,
  regcache_dump_raw,
  regcache_dump_cooked,
  regcache_dump_groups
};
void regcache_dump(regcache *cache, ui_file *file, regcache_dump_what what_to_dump);

#endif
