// The fixture of the run-control tests: the program infrun_steps loaded
// with full symbols over the scripted test target, a stack region the
// tests lay frames into, and helpers that queue the stop events a real
// program would report (a breakpoint trap leaves the pc one byte past the
// breakpoint, as on the i386).
#ifndef TESTS_INFRUN_INFRUN_FIXTURE_H
#define TESTS_INFRUN_INFRUN_FIXTURE_H

#include <fstream>
#include <string>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/run/infrun-stop.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/source.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/run/thread.h"
#include "tests/i386/i386-fixture.h"

// i386 register numbers.
enum { R_EAX = 0, R_ESP = 4, R_EBP = 5, R_EIP = 8 };

// The stack the tests lay frames into.
constexpr CORE_ADDR STACK_LO = 0x0ff00000;
constexpr CORE_ADDR STACK_SIZE = 0x10000;

class InfrunTest : public I386ProgramTest {
 protected:
  InfrunTest() : I386ProgramTest(INFRUN_FIXTURE_DIR "/infrun_steps") {}

  void SetUp() override
  {
    I386ProgramTest::SetUp();
    static bool up = false;
    if (!up) {
      up = true;
      _initialize_language();
      _initialize_c_language();
      _initialize_source();
      _initialize_breakpoint();
      _initialize_thread();
      _initialize_infrun();
    }
    test_target_add_memory(STACK_LO, std::vector<unsigned char>(STACK_SIZE));
    init_thread_list();
    init_wait_for_inferior();
    reset_signal_tables();
    // Frames print their arguments in C, as after loading a C program.
    set_language(language_c);
    last_wait_ptid = minus_one_ptid;
    last_wait_status = {};
    step_multi = 0;
  }

  void TearDown() override
  {
    breakpoint *b, *tmp;
    ALL_BREAKPOINTS_SAFE(b, tmp)
    delete_breakpoint(b);
    step_resume_breakpoint = nullptr;
    bpstat_clear(&stop_bpstat);
    init_thread_list();
    reset_signal_tables();
    step_stop_if_no_debug = 0;
    scheduler_locking_mode = "off";
    stop_after_trap = 0;
    proceed_to_finish = 0;
    stop_stack_dummy = 0;
    I386ProgramTest::TearDown();
  }

  // A case of a table starts afresh: the program loaded over a reset test
  // target with its stack, the target pushed, PTID the current thread.
  // The answer is the load's error, empty when it loaded.
  std::string restart_program(ptid_t ptid = pid_to_ptid(42))
  {
    test_target_reset();
    test_target_set_register_count(42);
    std::string err = test_target_load_file(program_.c_str());
    if (!err.empty())
      return err;
    test_target_add_memory(STACK_LO, std::vector<unsigned char>(STACK_SIZE));
    push_target(&test_target_ops);
    inferior_ptid = ptid;
    return "";
  }

  // ---- The program.

  static CORE_ADDR function(const char *name)
  {
    minimal_symbol *m = lookup_minimal_symbol(name, nullptr, nullptr);
    return m != nullptr ? m->ginfo.value.address : 0;
  }

  // The line of the fixture source that carries the comment /* MARKER */.
  static int marker_line(const std::string &marker)
  {
    std::ifstream in(INFRUN_SOURCE_DIR "/infrun_steps.c");
    std::string text;
    for (int line = 1; std::getline(in, text); line++)
      if (text.find("/* " + marker + " */") != std::string::npos)
        return line;
    return 0;
  }

  // The first address of the marked line.
  static CORE_ADDR line_pc(const std::string &marker)
  {
    symtab *s = lookup_symtab("infrun_steps.c");
    CORE_ADDR pc = 0;
    if (s == nullptr || !find_line_pc(s, marker_line(marker), &pc))
      return 0;
    return pc;
  }

  // The address of the call of CALLEE in [LO, HI).
  static CORE_ADDR call_site(CORE_ADDR lo, CORE_ADDR hi, CORE_ADDR callee)
  {
    for (CORE_ADDR pc = lo; pc + 5 <= hi; pc++) {
      unsigned char b[5];
      if (target_read_memory(pc, b, 5) != 0)
        return 0;
      uint32_t rel = b[1] | (b[2] << 8) | (b[3] << 16) | ((uint32_t)b[4] << 24);
      if (b[0] == 0xe8 && pc + 5 + rel == callee)
        return pc;
    }
    return 0;
  }

  static void put_word(CORE_ADDR addr, uint32_t v)
  {
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 24)};
    ASSERT_EQ(target_write_memory(addr, b, 4), 0);
  }

  static unsigned char byte_at(CORE_ADDR addr)
  {
    unsigned char b = 0;
    target_read_memory(addr, &b, 1);
    return b;
  }

  // ---- The current thread's registers.

  static void set_frame(CORE_ADDR pc, uint32_t esp, uint32_t ebp)
  {
    test_target_set_register(R_EIP, pc);
    test_target_set_register(R_ESP, esp);
    test_target_set_register(R_EBP, ebp);
    registers_changed();
    flush_cached_frames();
  }

  // Sets up a source step of the line holding PC in the frame of the
  // registers given, as the step commands do.
  static void start_step(CORE_ADDR pc, uint32_t esp, uint32_t ebp, enum step_over_calls_kind kind)
  {
    set_frame(pc, esp, ebp);
    clear_proceed_status();
    symtab_and_line sal = find_pc_line(pc, 0);
    step_range_start = sal.pc;
    step_range_end = sal.end;
    step_frame_id = get_frame_id(get_current_frame());
    step_over_calls = kind;
  }

  // An instruction step ("stepi", or "nexti" with KIND over every call).
  static void start_stepi(CORE_ADDR pc, uint32_t esp, uint32_t ebp, enum step_over_calls_kind kind)
  {
    set_frame(pc, esp, ebp);
    clear_proceed_status();
    step_range_start = step_range_end = 1;
    step_frame_id = get_frame_id(get_current_frame());
    step_over_calls = kind;
  }

  // ---- Events.

  static target_waitstatus stopped(enum target_signal sig)
  {
    target_waitstatus st{};
    st.kind = TARGET_WAITKIND_STOPPED;
    st.value.sig = sig;
    return st;
  }

  static target_waitstatus exited(int code)
  {
    target_waitstatus st{};
    st.kind = TARGET_WAITKIND_EXITED;
    st.value.integer = code;
    return st;
  }

  // The program stopped with SIG at PC, its stack and frame pointers at
  // ESP and EBP.
  static void event(enum target_signal sig, CORE_ADDR pc, uint32_t esp, uint32_t ebp,
                    ptid_t ptid = pid_to_ptid(42), std::function<void()> before = nullptr)
  {
    test_target_queue_event(ptid, stopped(sig), {{R_EIP, pc}, {R_ESP, esp}, {R_EBP, ebp}},
                            std::move(before));
  }
  // A single step (or a trap of hardware) that ended at PC.
  static void step_to(CORE_ADDR pc, uint32_t esp, uint32_t ebp, ptid_t ptid = pid_to_ptid(42))
  {
    event(TARGET_SIGNAL_TRAP, pc, esp, ebp, ptid);
  }
  // The breakpoint instruction at ADDR ran: the pc is one byte past it.
  static void hit(CORE_ADDR addr, uint32_t esp, uint32_t ebp, ptid_t ptid = pid_to_ptid(42),
                  std::function<void()> before = nullptr)
  {
    event(TARGET_SIGNAL_TRAP, addr + 1, esp, ebp, ptid, std::move(before));
  }

  // ---- Running.

  // proceed as the execution commands call it; the message of an error
  // it raises, "" when it returns.
  std::string run_proceed(int step, CORE_ADDR addr = (CORE_ADDR)-1,
                          enum target_signal sig = TARGET_SIGNAL_DEFAULT)
  {
    try {
      proceed(addr, sig, step);
    } catch (const kiv_exception &e) {
      return e.message;
    } catch (const std::exception &e) {
      return std::string("exception in proceed: ") + e.what();
    }
    return "";
  }

  // The step flags and signals of the resumptions so far.
  static std::vector<int> resume_steps(void)
  {
    std::vector<int> steps;
    for (const test_target_resume &r : test_target_resumes())
      steps.push_back(r.step);
    return steps;
  }
  static std::vector<int> resume_signals(void)
  {
    std::vector<int> sigs;
    for (const test_target_resume &r : test_target_resumes())
      sigs.push_back(r.signal);
    return sigs;
  }

  // The step-resume breakpoints still in the chain.  (Other internal
  // breakpoints may be there: the longjmp breakpoints the program's load
  // made once the breakpoint module is up, which a test before this one in
  // the same process brought up.)
  static int step_resume_breakpoints_left(void)
  {
    int n = 0;
    for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
      n += b->type == bp_step_resume;
    return n;
  }

  // A user breakpoint at ADDR, restricted to thread THREAD (-1: any).
  static breakpoint *user_breakpoint(CORE_ADDR addr, int thread = -1)
  {
    symtab_and_line sal = find_pc_line(addr, 0);
    sal.pc = addr;
    breakpoint *b = set_raw_breakpoint(sal, bp_breakpoint);
    set_breakpoint_count(breakpoint_count + 1);
    b->number = breakpoint_count;
    b->thread = thread;
    return b;
  }
};

#endif
