// The test architecture, the scripted unwinder and the fixture.

#include "tests/frame/frame_fixture.h"

#include <cstring>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/corefile.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame-base.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/targets/inferior.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/reggroups.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"
#include "tests/support/test-target.h"

// Plays a stack from a table through the debugger's real frame code, so that tests can state any
// chain of frames as data. The frame code hands a callback the inner neighbour; row_of turns the
// pc unwound from it into a row, and the id and register callbacks answer from that row and the
// one after it. SetUp makes the test architecture current, registers the unwinder with it and
// pushes the test target. A test must then call set_script before it asks for a frame, because a
// pc with no row is an error. TearDown undoes this in roughly the opposite order.
std::vector<script_frame> frame_script;
int FrameTest::this_id_calls;

namespace {

// Indexed by the register numbers of the header's enum, so both must keep the same order.
const char *const names[] = {"pc", "sp", "fp", "ro", "pair"};

const char *test_register_name_frame_fixture(int regnum)
{
  return regnum >= 0 && regnum < 5 ? names[regnum] : nullptr;
}

type *test_register_type(kivarch *, int regnum)
{
  // The four raw registers take 4 bytes each, which puts the 8-byte pair at offset 16 of the
  // register layout.
  return regnum == PAIR_REGNUM ? builtin_type_int64 : builtin_type_int32;
}

// "pair" is sp in its low half and fp in its high half.
void test_pseudo_read(kivarch *, regcache *cache, int, void *buf)
{
  unsigned char *p = static_cast<unsigned char *>(buf);
  // The target is little-endian, so bytes 0 to 3 are the low half: sp 0x8000 and fp 0xcafe read as
  // 0x0000cafe00008000.
  regcache_raw_read(cache, SP_REGNUM, p);
  regcache_raw_read(cache, FP_REGNUM, p + 4);
}

void test_pseudo_write(kivarch *, regcache *cache, int, const void *buf)
{
  const unsigned char *p = static_cast<const unsigned char *>(buf);
  regcache_raw_write(cache, SP_REGNUM, p);
  regcache_raw_write(cache, FP_REGNUM, p + 4);
}

int test_cannot_store(int regnum)
{
  return regnum == RO_REGNUM;
}

CORE_ADDR test_unwind_pc(kivarch *, frame_info *next_frame)
{
  return static_cast<CORE_ADDR>(frame_unwind_register_unsigned(next_frame, PC_REGNUM));
}

CORE_ADDR stay(CORE_ADDR pc)
{
  return pc;
}

const unsigned char *one_byte(CORE_ADDR *, int *len)
{
  // Static because the caller receives a pointer to it that must outlive this call.
  static const unsigned char insn[] = {0xcc};
  *len = 1;
  return insn;
}

int no_insn(CORE_ADDR, disassemble_info *)
{
  return 1;
}

// The row of the frame whose inner neighbour is NEXT_FRAME.
size_t row_of(frame_info *next_frame)
{
  // Rows are told apart by pc alone and the first match wins, so a script needs a different pc in
  // each row, even where two rows share an id.
  CORE_ADDR pc = static_cast<CORE_ADDR>(frame_unwind_register_unsigned(next_frame, PC_REGNUM));
  for (size_t i = 0; i < frame_script.size(); i++)
    if (frame_script[i].pc == pc)
      return i;
  error("The script has no frame at pc 0x%x.", static_cast<unsigned>(pc));
}

void scripted_this_id(frame_info *next_frame, void **, frame_id *this_id)
{
  // Counted before the row is looked up, so an attempt that ends in an error counts as well.
  FrameTest::this_id_calls++;
  const script_frame &row = frame_script[row_of(next_frame)];
  switch (row.id) {
  // Leaves *this_id as the caller set it; the tests rely on that being the null id, which ends the
  // chain.
  case script_frame::OUTERMOST: return;
  // The error does not return, so control does not fall into the normal case.
  case script_frame::FAILS:
    error("Corrupt unwind information at 0x%x.", static_cast<unsigned>(row.pc));
  // An id_stack of 0 means unset, and the id then uses the row's own sp.
  case script_frame::NORMAL:
    *this_id = frame_id_build(row.id_stack != 0 ? row.id_stack : row.sp, row.func);
    return;
  }
}

void scripted_prev_register(frame_info *next_frame, void **, int regnum, int *optimizedp,
                            int *lvalp, CORE_ADDR *addrp, int *realnump, void *bufferp)
{
  // This is the row of the frame being unwound; the values handed out belong to its caller, one
  // row further on.
  size_t row = row_of(next_frame);
  *optimizedp = 0;
  *lvalp = 0;
  *addrp = 0;
  *realnump = -1;
  // The last row acts as its own caller, which keeps the index inside the table. A last row with a
  // normal id therefore yields one more frame with the same pc and id.
  const script_frame &caller =
      row + 1 < frame_script.size() ? frame_script[row + 1] : frame_script[row];
  unsigned char buf[8] = {0};
  switch (regnum) {
  case PC_REGNUM: store_unsigned_integer(buf, 4, caller.pc); break;
  case SP_REGNUM: store_unsigned_integer(buf, 4, caller.sp); break;
  case FP_REGNUM:
    // Saved in memory at this frame's stack address.
    *lvalp = 1;
    *addrp = frame_script[row].sp;
    if (bufferp != nullptr)
      read_memory(*addrp, static_cast<unsigned char *>(bufferp), 4);
    // The buffer is already filled from memory; going on to the copy below would overwrite it with
    // the zeroes of buf.
    return;
  case RO_REGNUM: *optimizedp = 1; break;
  // The pair register: the caller's sp and the same fp that set_script stores in memory, 0x5001
  // for row 0.
  default:
    store_unsigned_integer(buf, 4, caller.sp);
    store_unsigned_integer(buf + 4, 4, 0x5000 + row + 1);
    break;
  }
  // A null buffer asks for the location alone. The size is 4 or 8 bytes, so buf is large enough
  // for both.
  if (bufferp != nullptr)
    memcpy(bufferp, buf, register_size(current_kivarch, regnum));
}

int scripted_sniffer(const frame_unwind *, frame_info *, void **)
{
  // scripted_unwinder has already picked the record by the time this could be asked, so it
  // accepts.
  return 1;
}

const frame_unwind scripted_normal = {NORMAL_FRAME, scripted_this_id, scripted_prev_register,
                                      nullptr, scripted_sniffer};
const frame_unwind scripted_sigtramp = {SIGTRAMP_FRAME, scripted_this_id, scripted_prev_register,
                                        nullptr, scripted_sniffer};

// Normal frames and signal trampolines, by the script's row.
const frame_unwind *scripted_unwinder(frame_info *next_frame)
{
  size_t row = row_of(next_frame);
  return frame_script[row].type == SIGTRAMP_FRAME ? &scripted_sigtramp : &scripted_normal;
}

void initialize_once(void)
{
  static bool done = false;
  if (done)
    return;
  // Set before the initialisers run, so they are not run a second time even if one of them raises
  // an error.
  done = true;
  if (builtin_type_int32 == nullptr)
    _initialize_kivtypes();
  _initialize_reggroup();
  _initialize_regcache();
  _initialize_frame();
  _initialize_frame_unwind();
  _initialize_frame_base();
}

} // namespace

kivarch *make_test_arch(void)
{
  initialize_once();
  kivarch_info info;
  kivarch_info_init(&info);
  info.kox_arch_info = &kox_i386_arch;
  info.byte_order = KIVARCH_LITTLE_ENDIAN;
  info.osabi = 0;
  kivarch *arch = kivarch_alloc(&info, nullptr);
  set_kivarch_num_regs(arch, 4);
  set_kivarch_num_pseudo_regs(arch, 1);
  set_kivarch_register_name(arch, test_register_name_frame_fixture);
  set_kivarch_register_type(arch, test_register_type);
  set_kivarch_pseudo_register_read(arch, test_pseudo_read);
  set_kivarch_pseudo_register_write(arch, test_pseudo_write);
  set_kivarch_cannot_store_register(arch, test_cannot_store);
  set_kivarch_pc_regnum(arch, PC_REGNUM);
  set_kivarch_sp_regnum(arch, SP_REGNUM);
  set_kivarch_unwind_pc(arch, test_unwind_pc);
  set_kivarch_skip_prologue(arch, stay);
  // A lower address is inner, as on a stack that grows down: 0x8000 is inner to 0x8100.
  set_kivarch_inner_than(arch, core_addr_lessthan);
  set_kivarch_breakpoint_from_pc(arch, one_byte);
  set_kivarch_print_insn(arch, no_insn);
  // Comes after all the setters, since it checks the finished record.
  verify_kivarch(arch);
  arch->initialized_p = 1;
  return arch;
}

void FrameTest::SetUp()
{
  KivStateTest::SetUp();
  log_ = mem_fileopen();
  saved_log_ = kiv_stdlog;
  kiv_stdlog = log_;

  std::string problem = error_of([&] {
    arch_ = make_test_arch();
    frame_unwind_append_sniffer(arch_, scripted_unwinder);
  });
  ASSERT_EQ(problem, "");
  saved_arch_ = current_kivarch_swap_out_hack();
  current_kivarch = arch_;
  // Takes no argument and works on the current architecture, so it has to follow the assignment
  // above.
  problem = error_of([] { init_swapped_globals(); });
  ASSERT_EQ(problem, "");

  initialize_targets();
  test_target_reset();
  // Raw registers only; pair is composed from sp and fp and is not supplied by the target.
  test_target_set_register_count(4);
  push_target(&test_target_ops);
  inferior_ptid = pid_to_ptid(42);
  frame_script.clear();
  this_id_calls = 0;
  // The largest unsigned value, in effect no limit.
  backtrace_limit = 0xffffffffu;
  backtrace_past_main = 0;
  frame_debug = 0;
  flush_cached_frames();
  registers_changed();
}

void FrameTest::TearDown()
{
  // Done first, while the architecture, the target and the log the frames were made with are still
  // in place.
  flush_cached_frames();
  frame_debug = 0;
  backtrace_limit = 0xffffffffu;
  backtrace_past_main = 0;
  inferior_ptid = null_ptid;
  unpush_target(&test_target_ops);
  current_kivarch_swap_out_hack();
  current_kivarch_swap_in_hack(saved_arch_);
  // Restored before log_ is deleted, or the global would point to a freed stream.
  kiv_stdlog = saved_log_;
  ui_file_delete(log_);
  KivStateTest::TearDown();
}

void FrameTest::set_script(const std::vector<script_frame> &script)
{
  frame_script = script;
  // An empty script makes at() throw instead of reading past the table.
  test_target_set_register(PC_REGNUM, script.at(0).pc);
  test_target_set_register(SP_REGNUM, script.at(0).sp);
  test_target_set_register(FP_REGNUM, 0x5000);
  for (size_t i = 0; i < script.size(); i++) {
    // Row i's stack address holds the fp of its caller, so row 0 stores 0x5001 as the bytes 01 50
    // 00 00.
    uint32_t fp = static_cast<uint32_t>(0x5000 + i + 1);
    test_target_add_memory(
        script[i].sp, {static_cast<unsigned char>(fp), static_cast<unsigned char>(fp >> 8), 0, 0});
  }
  // Both caches may hold values of the previous script. Frame pointers fetched before this call
  // are no longer valid.
  registers_changed();
  flush_cached_frames();
}

std::string FrameTest::log()
{
  return contents(log_);
}
