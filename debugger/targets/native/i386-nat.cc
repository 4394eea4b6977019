// The x86 debug-register mirror: see i386-nat.h.
#include "debugger/targets/native/i386-nat.h"

#include <cstdio>

#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/maint.h"
#include "debugger/base/utils.h"

// Shares the four debug address registers among watchpoints and hardware breakpoints by way of a
// mirror. A request becomes a kind/length code, is split into aligned pieces if needed, and is
// matched against the slots; i386_dr_low is called only when a slot is taken or given up. After a
// stop the status is read into dr_status_mirror, and its hit bits are compared with the control
// mirror to tell data watchpoints from breakpoints. i386_cleanup_dregs resets the mirror without
// writing to the program, so it suits a program whose debug registers are still clear.
struct i386_dr_low_ops i386_dr_low = {nullptr, nullptr, nullptr, nullptr, nullptr};

CORE_ADDR dr_mirror[DR_NADDR];
int dr_ref_count[DR_NADDR];
unsigned long dr_control_mirror;
unsigned long dr_status_mirror;
int maint_show_dr;

namespace {

// DR7 layout.
constexpr int DR_CONTROL_SHIFT = 16; // the first register's kind/length field
constexpr int DR_CONTROL_SIZE = 4;   // bits per field
constexpr int DR_ENABLE_SIZE = 2;    // local + global enable bits per register
constexpr unsigned long DR_LOCAL_SLOWDOWN = 0x100;
constexpr unsigned long DR_CONTROL_RESERVED = 0xfc00;

// Access kinds and lengths of a field.
constexpr unsigned DR_RW_EXECUTE = 0x0;
constexpr unsigned DR_RW_WRITE = 0x1;
constexpr unsigned DR_RW_READ = 0x3; // the hardware has no read-only kind
constexpr unsigned DR_LEN_1 = 0x0;
constexpr unsigned DR_LEN_2 = 0x4;
constexpr unsigned DR_LEN_4 = 0xc;

// A slot is free when both its enable bits are clear; for slot 2 the mask is 0x30. The address
// says nothing, since 0 is a valid one to watch.
bool dr_vacant(int i)
{
  return (dr_control_mirror & (3UL << (DR_ENABLE_SIZE * i))) == 0;
}

unsigned dr_get_rw_len(int i)
{
  return (dr_control_mirror >> (DR_CONTROL_SHIFT + DR_CONTROL_SIZE * i)) & 0xf;
}

// Clears the old field before setting the new one, as OR alone would mix two codes. Slot 1 with
// code 0xd (write, 4 bytes) uses shift 20 and sets 0x00d00000.
void dr_set_rw_len(int i, unsigned code)
{
  int shift = DR_CONTROL_SHIFT + DR_CONTROL_SIZE * i;
  dr_control_mirror &= ~(0xfUL << shift);
  dr_control_mirror |= (unsigned long)code << shift;
}

bool dr_triggered(int i)
{
  return (dr_status_mirror >> i) & 1;
}

// Whether a slot holds a data watchpoint: only those make a stop a
// watchpoint's (an execution breakpoint's kind field is all zero).
bool data_watchpoint_in(int i)
{
  return !dr_vacant(i) && dr_get_rw_len(i) != 0;
}

// Set once a data watchpoint has been planted in this program: from then
// on a thread may still hold the trap of one removed since.
bool data_watchpoints_used;

// Set when a stop's status register was not read because no slot held a
// data watchpoint; the shown mirror then reads it first.
bool dr_status_unread;

void low_set_control(unsigned long v)
{
  if (i386_dr_low.set_control)
    i386_dr_low.set_control(v);
}
void low_set_addr(int i, CORE_ADDR a)
{
  if (i386_dr_low.set_addr)
    i386_dr_low.set_addr(i, a);
}
void low_reset_addr(int i)
{
  if (i386_dr_low.reset_addr)
    i386_dr_low.reset_addr(i);
}
unsigned long low_get_status()
{
  return i386_dr_low.get_status ? i386_dr_low.get_status() : 0;
}

// Combines kind in the low two bits with length in the high two: a 4-byte write is 0xc | 0x1 =
// 0xd. hw_read shares the code of hw_access, so a read watchpoint also triggers on writes, and the
// two can share a slot. Lengths other than 1, 2 and 4 are internal errors.
unsigned length_and_rw_bits(int len, int type)
{
  unsigned rw;
  switch (type) {
  case hw_execute: rw = DR_RW_EXECUTE; break;
  case hw_write: rw = DR_RW_WRITE; break;
  case hw_read:
  case hw_access: rw = DR_RW_READ; break;
  default:
    internal_error(__FILE__, __LINE__,
                   "Invalid hardware breakpoint type %d in i386_length_and_rw_bits.\n", type);
  }
  switch (len) {
  case 1: return DR_LEN_1 | rw;
  case 2: return DR_LEN_2 | rw;
  case 4: return DR_LEN_4 | rw;
  default:
    internal_error(__FILE__, __LINE__,
                   "Invalid hardware breakpoint length %d in i386_length_and_rw_bits.\n", len);
  }
}

const char *type_name(int type)
{
  switch (type) {
  case hw_write: return "data-write";
  case hw_read: return "data-read";
  case hw_access: return "data-read/write";
  case hw_execute: return "instruction-execute";
  default: return "??unknown??";
  }
}

void show_dr(const char *func, CORE_ADDR addr, int len, int type)
{
  if (!maint_show_dr)
    return;
  // Makes up for the status read that i386_stopped_data_address skipped, so that the printed DR6
  // belongs to the latest stop.
  if (dr_status_unread) {
    dr_status_unread = false;
    dr_status_mirror = low_get_status();
  }
  printf_unfiltered("%s", func);
  if (addr || len)
    printf_unfiltered(" (addr=%lx, len=%d, type=%s)", (unsigned long)addr, len, type_name(type));
  printf_unfiltered(":\n");
  printf_unfiltered("\tCONTROL (DR7): %08lx          STATUS (DR6): %08lx\n", dr_control_mirror,
                    dr_status_mirror);
  for (int i = 0; i < DR_NADDR; i += 2)
    printf_unfiltered("\tDR%d: addr=0x%lx, ref.count=%d  DR%d: addr=0x%lx, ref.count=%d\n", i,
                      (unsigned long)dr_mirror[i], dr_ref_count[i], i + 1,
                      (unsigned long)dr_mirror[i + 1], dr_ref_count[i + 1]);
}

// Returns 0 when the request is placed and -1 when all four slots are taken, leaving the mirror as
// it was. An enabled slot with the same address and code just gains a reference, with no write to
// the program.
int insert_aligned(CORE_ADDR addr, unsigned code)
{
  for (int i = 0; i < DR_NADDR; i++)
    if (!dr_vacant(i) && dr_mirror[i] == addr && dr_get_rw_len(i) == code) {
      dr_ref_count[i]++;
      return 0;
    }
  int i = 0;
  while (i < DR_NADDR && !dr_vacant(i))
    i++;
  if (i == DR_NADDR)
    return -1;
  dr_mirror[i] = addr;
  dr_ref_count[i] = 1;
  dr_set_rw_len(i, code);
  // Sets only the local enable bit. Slot 0 watching a 4-byte write ends up as 0x000d0101 in an
  // otherwise empty control register, counting the slowdown bit.
  dr_control_mirror |= 1UL << (DR_ENABLE_SIZE * i);
  dr_control_mirror |= DR_LOCAL_SLOWDOWN;
  dr_control_mirror &= ~DR_CONTROL_RESERVED;
  // The address goes out before the control value that enables it; the other order would briefly
  // arm the slot with its previous address.
  low_set_addr(i, addr);
  low_set_control(dr_control_mirror);
  return 0;
}

// Address and code must both match, so a 2-byte watch is not removed by a 4-byte request. Returns
// -1 if no slot matches.
int remove_aligned(CORE_ADDR addr, unsigned code)
{
  int retval = -1;
  for (int i = 0; i < DR_NADDR; i++)
    if (!dr_vacant(i) && dr_mirror[i] == addr && dr_get_rw_len(i) == code) {
      retval = 0;
      // Two inserts of the same request need two removes; the slot is released, and the program
      // written to, only at the last one.
      if (--dr_ref_count[i] == 0) {
        dr_mirror[i] = 0;
        dr_control_mirror &= ~(3UL << (DR_ENABLE_SIZE * i));
        dr_set_rw_len(i, 0);
        // Disables the slot first and clears its address second, so that it is never armed at
        // address 0.
        low_set_control(dr_control_mirror);
        low_reset_addr(i);
      }
    }
  return retval;
}

enum dr_op { WP_INSERT, WP_REMOVE, WP_COUNT };

// The aligned piece length by remaining length (1, 2, 3, 4+) and address
// modulo 4.
const int size_try_array[4][4] = {
    {1, 1, 1, 1},
    {2, 1, 2, 1},
    {2, 1, 2, 1},
    {4, 1, 2, 1},
};

// Walks the range in aligned pieces, each the largest the table gives for the bytes left and the
// address modulo 4. Five bytes from 0x1001 become 1 at 0x1001, 2 at 0x1002 and 2 at 0x1004.
// WP_COUNT touches no slot and returns the number of pieces; the other operations return 0 or the
// last failure.
int handle_nonaligned(dr_op what, CORE_ADDR addr, int len, int type)
{
  int retval = 0, count = 0;
  while (len > 0) {
    int row = len > 4 ? 3 : len - 1;
    int size = size_try_array[row][addr % 4];
    if (what == WP_COUNT)
      count++;
    else if (what == WP_INSERT || what == WP_REMOVE) {
      unsigned code = length_and_rw_bits(size, type);
      int r = what == WP_INSERT ? insert_aligned(addr, code) : remove_aligned(addr, code);
      // Remembers the failure but goes on, so a removal still releases the remaining pieces.
      if (r)
        retval = r;
    } else
      internal_error(__FILE__, __LINE__,
                     "Invalid value %d of operation in i386_handle_nonaligned_watchpoint.\n",
                     (int)what);
    addr += size;
    len -= size;
  }
  return what == WP_COUNT ? count : retval;
}

bool single_piece(CORE_ADDR addr, int len)
{
  // The length test comes first and keeps a length of 0 away from the modulo. Four bytes at 0x1002
  // fail the alignment test and are split into 2 and 2.
  return (len == 1 || len == 2 || len == 4) && addr % len == 0;
}

} // namespace

void i386_cleanup_dregs(void)
{
  for (int i = 0; i < DR_NADDR; i++) {
    dr_mirror[i] = 0;
    dr_ref_count[i] = 0;
  }
  dr_control_mirror = 0;
  dr_status_mirror = 0;
  dr_status_unread = false;
  // This is the one place that clears the flag; removing the last watchpoint leaves it set,
  // because a thread may still hold that watchpoint's trap.
  data_watchpoints_used = false;
}

int i386_insert_watchpoint(CORE_ADDR addr, int len, int type)
{
  int retval;
  if (single_piece(addr, len))
    retval = insert_aligned(addr, length_and_rw_bits(len, type));
  else
    retval = handle_nonaligned(WP_INSERT, addr, len, type);
  if (retval == 0)
    data_watchpoints_used = true;
  show_dr("insert_watchpoint", addr, len, type);
  return retval;
}

int i386_remove_watchpoint(CORE_ADDR addr, int len, int type)
{
  int retval;
  if (single_piece(addr, len))
    retval = remove_aligned(addr, length_and_rw_bits(len, type));
  else
    retval = handle_nonaligned(WP_REMOVE, addr, len, type);
  show_dr("remove_watchpoint", addr, len, type);
  return retval;
}

// Counts pieces only and ignores slots already in use, so a later insert can still fail. Four
// bytes at 0x1001 need three pieces (1, 2, 1) and are accepted. The kind passed has no effect on
// the count.
int i386_region_ok_for_watchpoint(CORE_ADDR addr, int len)
{
  if (len <= 0)
    return 0;
  return handle_nonaligned(WP_COUNT, addr, len, hw_write) <= DR_NADDR ? 1 : 0;
}

// Gives the start address of the slot that triggered, not the exact byte accessed. If several data
// slots triggered, the highest-numbered one wins. ADDR_P may be null, and is left alone when there
// was no hit.
int i386_stopped_data_address(CORE_ADDR *addr_p)
{
  int rc = 0;
  CORE_ADDR addr = 0;
  bool any_watchpoint = false;
  for (int i = 0; i < DR_NADDR; i++)
    any_watchpoint = any_watchpoint || data_watchpoint_in(i);
  if (!any_watchpoint && !maint_show_dr) {
    // No slot can have stopped the program for a watchpoint: every step
    // asks, and the status is a read of the stopped thread.
    dr_status_unread = true;
    return 0;
  }
  dr_status_mirror = low_get_status();
  dr_status_unread = false;
  // A status bit alone is not enough: the processor can set it for a slot that is not enabled, and
  // a hardware breakpoint sets it too.
  for (int i = 0; i < DR_NADDR; i++)
    if (dr_triggered(i) && data_watchpoint_in(i)) {
      addr = dr_mirror[i];
      rc = 1;
      // The length of -1 is there for show_dr, which prints the address part whenever address or
      // length is nonzero.
      show_dr("watchpoint_hit", addr, -1, hw_write);
    }
  if (!rc)
    show_dr("stopped_data_addr", 0, 0, hw_write);
  if (rc && addr_p)
    *addr_p = addr;
  return rc;
}

// Answers yes for a hit in a live data slot, and otherwise also for a debug-register trap that
// outlived its watchpoint. The cheap flag is tested before debug_trap, which may have to ask about
// the thread.
int i386_stopped_by_watchpoint(void)
{
  CORE_ADDR addr = 0;
  if (i386_stopped_data_address(&addr))
    return 1;
  // The trap of a data watchpoint removed while the trap waited to be
  // reported (another thread's stop was reported first): a debug
  // register's hit that no hardware breakpoint in use explains.
  if (!data_watchpoints_used || i386_dr_low.debug_trap == nullptr || !i386_dr_low.debug_trap())
    return 0;
  // Reads the status again, since i386_stopped_data_address returns early without reading it when
  // no data slot is left.
  dr_status_mirror = low_get_status();
  dr_status_unread = false;
  // A hit in a slot that now holds a hardware breakpoint explains the trap, so it is not a
  // watchpoint's. Hits in vacant slots are passed over: a removed watchpoint leaves just that.
  for (int i = 0; i < DR_NADDR; i++)
    if (dr_triggered(i) && !dr_vacant(i) && !data_watchpoint_in(i))
      return 0;
  return 1;
}

bool i386_data_watchpoints_used(void)
{
  return data_watchpoints_used;
}

int i386_stopped_by_hwbp(void)
{
  dr_status_mirror = low_get_status();
  dr_status_unread = false;
  show_dr("stopped_by_hwbp", 0, 0, hw_execute);
  // Tests the four hit bits without looking at the kind of slot, so a data watchpoint's hit counts
  // as well.
  return (dr_status_mirror & 0xf) != 0;
}

// An execution breakpoint has length 1 and so code 0. No program memory is changed, which is why
// the shadow buffer is unused.
int i386_insert_hw_breakpoint(CORE_ADDR addr, void *)
{
  int retval = insert_aligned(addr, length_and_rw_bits(1, hw_execute)) ? 16 /* EBUSY */ : 0;
  show_dr("insert_hwbp", addr, 1, hw_execute);
  return retval;
}

int i386_remove_hw_breakpoint(CORE_ADDR addr, void *)
{
  int retval = remove_aligned(addr, length_and_rw_bits(1, hw_execute));
  show_dr("remove_hwbp", addr, 1, hw_execute);
  return retval;
}

void _initialize_i386_nat(void)
{
  // The command sets maint_show_dr directly. While it is on, i386_stopped_data_address reads the
  // status at each call, even with no data slot in use.
  add_setshow_boolean_cmd(
      "show-debug-regs", class_maintenance, &maint_show_dr,
      "Set whether to show variables that mirror the x86 debug registers.",
      "Show whether to show variables that mirror the x86 debug registers.",
      "Use \"on\" to enable, \"off\" to disable.\nIf enabled, the debug registers values are "
      "shown when KIV inserts\nor removes a hardware breakpoint or watchpoint, and when the "
      "inferior\ntriggers a breakpoint or watchpoint.",
      nullptr, nullptr, nullptr, &maintenance_set_cmdlist, &maintenance_show_cmdlist);
}
