// The breakpoint fixture: start-up, the program, its stack and helpers.
#include "tests/breakpoint/breakpoint_fixture.h"

#include <cstring>

#include "debugger/command/arch-utils.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/front/init.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "tests/support/test-target.h"
#include "utility/xstrdup.h"

// Makes the debugger see an i386 program stopped in leaf, called by caller, called by main.
// SetUpTestSuite initialises the debugger a single time; SetUp loads symbols and memory, pushes
// the test target and writes registers and stack frames by hand; TearDown deletes the breakpoints
// and puts the hooks back. Symbols and code must be in place before the stack is built, because
// return addresses are found by scanning the program's code. The helpers make breakpoint records
// directly, without going through the commands.
std::vector<int> BreakpointTest::announced;

namespace {

const CORE_ADDR STACK_LO = 0x7f000000, STACK_HI = 0x7f001000;
// Bases rise from callee to caller because the i386 stack grows down. They lie between STACK_LO
// and STACK_HI, so the words poked at each base and 4 above it are in the stack's memory.
const CORE_ADDR LEAF_EBP = 0x7f000100, CALLER_EBP = 0x7f000200, MAIN_EBP = 0x7f000300;

// SetUp fills these and TearDown writes them back, so a test may replace a hook without affecting
// the next test.
breakpoint_services saved_services;
hw_debug_ops saved_hw_ops;

void record_announcement(breakpoint *b)
{
  BreakpointTest::announced.push_back(b->number);
}

// The return address of CALLER's call of CALLEE.
CORE_ADDR return_address(const char *caller, const char *callee)
{
  CORE_ADDR from = BreakpointTest::sym(caller), to = BreakpointTest::sym(callee);
  CORE_ADDR lo = 0, hi = 0;
  EXPECT_TRUE(find_pc_partial_function(from, nullptr, &lo, &hi)) << caller;
  std::vector<unsigned char> code(hi > from ? hi - from : 1);
  read_memory(from, code.data(), static_cast<int>(code.size()));
  for (size_t i = 0; i + 5 <= code.size(); ++i) {
    // An i386 near call is the byte 0xe8 and a 32-bit distance counted from the next instruction.
    // With from 0x1000, i 0x20 and rel -0x45, the call goes to 0x1025 - 0x45 = 0xfe0 and returns
    // to 0x1025. Checking the destination also passes over 0xe8 bytes inside other instructions.
    if (code[i] != 0xe8)
      continue;
    int32_t rel;
    memcpy(&rel, &code[i + 1], 4);
    if (static_cast<CORE_ADDR>(from + i + 5 + static_cast<uint32_t>(rel)) == to)
      return static_cast<CORE_ADDR>(from + i + 5);
  }
  ADD_FAILURE() << "no call of " << callee << " in " << caller;
  return 0;
}

void set_registers(CORE_ADDR pc, CORE_ADDR sp, CORE_ADDR fp)
{
  test_target_set_register(I386_EIP_REGNUM, pc);
  test_target_set_register(I386_ESP_REGNUM, sp);
  test_target_set_register(I386_EBP_REGNUM, fp);
  // Registers and frames are cached; without dropping both, the debugger would go on showing the
  // previous stop.
  registers_changed();
  flush_cached_frames();
}

} // namespace

std::string BreakpointTest::prog()
{
  return std::string(BP_FIXTURE_DIR) + "/bp_prog";
}

std::string BreakpointTest::moved_prog()
{
  return std::string(BP_FIXTURE_DIR) + "/bp_prog_moved";
}

void BreakpointTest::SetUpTestSuite()
{
  // gtest calls this for each suite derived from the fixture, but the debugger is initialised once
  // per process.
  static bool started = false;
  if (started)
    return;
  started = true;
  ui_file *out = mem_fileopen();
  kiv_stdout = kiv_stderr = kiv_stdlog = kiv_stdtarg = out;
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  initialize_current_architecture();
  init_cli_cmds();
  set_language(language_c);
}

void BreakpointTest::SetUp()
{
  KivStateTest::SetUp();
  ASSERT_EQ(load_symbols(prog()), "");
  set_language(language_c);
  test_target_reset();
  ASSERT_EQ(test_target_load_file(prog().c_str()), "");
  test_target_add_memory(STACK_LO, std::vector<unsigned char>(STACK_HI - STACK_LO, 0));
  inferior_ptid = pid_to_ptid(4242);
  push_target(&test_target_ops);
  init_thread_list();
  // No default location: a stop an earlier test printed would leave one.
  set_default_breakpoint(0, 0, nullptr, 0);
  saved_services = breakpoint_services_hooks;
  saved_hw_ops = breakpoint_hw_ops;
  breakpoint_services_hooks.announce_breakpoint = record_announcement;
  announced.clear();
  // Comes after the target is pushed, since stop_in_leaf reads code and writes the stack through
  // it. Count 0 makes the test's first breakpoint number 1.
  std::string problem = error_of([] {
    set_breakpoint_count(0);
    stop_in_leaf();
  });
  ASSERT_EQ(problem, "") << err();
  clear();
}

void BreakpointTest::TearDown()
{
  bpstat_clear(&stop_bpstat);
  breakpoint *b, *next;
  ALL_BREAKPOINTS_SAFE(b, next)
  {
    // Cleared first so that deletion takes the breakpoint as not planted, with no code byte to put
    // back.
    b->loc->inserted = 0;
    delete_breakpoint(b);
  }
  breakpoint_services_hooks = saved_services;
  breakpoint_hw_ops = saved_hw_ops;
  flush_cached_frames();
  registers_changed();
  unpush_target(&test_target_ops);
  init_thread_list();
  inferior_ptid = null_ptid;
  KivStateTest::TearDown();
}

std::string BreakpointTest::load_symbols(const std::string &path)
{
  // Kept between tests, so symbols are read again just when the path changes. A failed load leaves
  // it as it was.
  static std::string loaded;
  if (loaded == path)
    return "";
  std::string problem = error_of([&] { symbol_file_add_main(xstrdup(path.c_str()), 0); });
  if (problem.empty())
    loaded = path;
  return problem;
}

CORE_ADDR BreakpointTest::sym(const char *name)
{
  minimal_symbol *m = lookup_minimal_symbol(name, nullptr, nullptr);
  EXPECT_NE(m, nullptr) << name;
  return m != nullptr ? SYMBOL_VALUE_ADDRESS(m) : 0;
}

CORE_ADDR BreakpointTest::body(const char *name)
{
  symbol *s = lookup_symbol(name, nullptr, DOMAIN_VAR, nullptr, nullptr);
  EXPECT_NE(s, nullptr) << name;
  return s != nullptr ? find_function_start_sal(s, 1).pc : 0;
}

breakpoint *BreakpointTest::user_breakpoint(CORE_ADDR addr, enum bptype type)
{
  symtab_and_line sal = find_pc_line(addr, 0);
  // find_pc_line gives the start of the line's code, so the exact address is put back.
  sal.pc = addr;
  breakpoint *b = set_raw_breakpoint(sal, type);
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->location_text = xstrprintf("*0x%x", addr);
  return b;
}

breakpoint *BreakpointTest::user_watchpoint(const char *text, enum bptype type)
{
  const char *s = text;
  // The parser records here the innermost block of the locals it meets; one left by an earlier
  // parse would tie a global expression to a frame.
  innermost_block = nullptr;
  expression *exp = parse_exp_1(&s, nullptr, 0);
  symtab_and_line sal;
  init_sal(&sal);
  breakpoint *b = set_raw_breakpoint(sal, type);
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->exp = exp;
  b->exp_text = xstrdup(text);
  b->exp_block = innermost_block;
  return b;
}

void BreakpointTest::set_condition(breakpoint *b, const char *text)
{
  const char *s = text;
  b->cond = parse_exp_1(&s, nullptr, 0);
  b->cond_text = xstrdup(text);
}

int BreakpointTest::byte_at(CORE_ADDR addr)
{
  unsigned char c;
  if (target_read_memory(addr, &c, 1) != 0)
    return -1;
  return c;
}

void BreakpointTest::poke32(CORE_ADDR addr, uint32_t value)
{
  unsigned char buf[4];
  memcpy(buf, &value, 4);
  ASSERT_EQ(target_write_memory(addr, buf, 4), 0);
}

uint32_t BreakpointTest::peek32(CORE_ADDR addr)
{
  unsigned char buf[4] = {0};
  EXPECT_EQ(target_read_memory(addr, buf, 4), 0);
  uint32_t v;
  memcpy(&v, buf, 4);
  return v;
}

void BreakpointTest::stop_in_leaf(void)
{
  // An i386 frame holds its caller's frame base at ebp and the return address at ebp + 4. Leaf's
  // frame at 0x7f000100 leads to 0x7f000200, then to 0x7f000300, where the zeros end the chain.
  poke32(LEAF_EBP, CALLER_EBP);
  poke32(LEAF_EBP + 4, return_address("caller", "leaf"));
  poke32(CALLER_EBP, MAIN_EBP);
  poke32(CALLER_EBP + 4, return_address("main", "caller"));
  poke32(MAIN_EBP, 0);
  poke32(MAIN_EBP + 4, 0);
  set_registers(body("leaf"), LEAF_EBP - 0x10, LEAF_EBP);
}

void BreakpointTest::stop_in_main(void)
{
  // The stack words stay as they were; moving the registers to main's frame is what makes the two
  // inner frames unreachable.
  set_registers(return_address("main", "caller"), MAIN_EBP - 0x10, MAIN_EBP);
}

frame_id BreakpointTest::current_id(void)
{
  return get_frame_id(get_current_frame());
}

frame_id BreakpointTest::caller_id(void)
{
  frame_info *prev = get_prev_frame(get_current_frame());
  EXPECT_NE(prev, nullptr);
  return prev != nullptr ? get_frame_id(prev) : null_frame_id;
}

std::string BreakpointTest::table(void)
{
  std::string t;
  // Gives, for example, "1:breakpoint 2:watchpoint", and an empty string for an empty chain.
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
    t += (t.empty() ? "" : " ") + std::to_string(b->number) + ":" + bptype_name(b->type);
  return t;
}
