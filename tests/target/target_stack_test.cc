// The target stack: pushing by stratum, replacing, unpushing and popping,
// the merged vector with its inherited slots and its defaults, the
// registry, and the commands target, info target and monitor.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/run/infcmd.h"
#include "debugger/targets/regcache.h"
#include "debugger/command/top.h"
#include "tests/target/target_fixture.h"

namespace {

// Every close of a fake vector: (short name, quitting).
std::vector<std::pair<std::string, int>> closes;

// Taking the vector as an argument lets one function serve all the fakes. Entries are appended in
// the order the closes happen, and the name is copied into a string, so a record stays readable
// after its vector is gone.
void record_close_self(target_struct *self, int quitting)
{
  closes.emplace_back(self->to_shortname, quitting);
}

// A vector of stratum S that records its closes.
struct fake {
  // Value-initialised, so a slot the constructor or a test does not set is null or 0. The merge
  // reads that as "not supplied" and looks further down the stack.
  target_struct ops{};

  // The name pointer is stored, not copied, so it must outlive the fake; the string literals used
  // here do. The magic number has to be set because push_target raises an internal error without
  // it.
  fake(const char *name, strata s)
  {
    ops.to_shortname = name;
    ops.to_longname = name;
    ops.to_doc = "";
    ops.to_stratum = s;
    ops.to_close_self = record_close_self;
    ops.to_xfer_partial = default_partial_transfer;
    ops.to_magic = OPS_MAGIC;
  }
};

// Puts the current architecture aside while it lives.
struct no_architecture {
  // The member initialiser runs before the constructor body, so the old architecture is saved
  // before the global is cleared.
  kivarch *saved = current_kivarch;
  no_architecture() { current_kivarch = nullptr; }
  ~no_architecture() { current_kivarch = saved; }
};

// The close record is a global shared by the tests. Clearing it after the base set-up means a test
// counts only the closes it causes itself.
class TargetStackTest : public TargetTest {
 protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    closes.clear();
  }
};

TEST_F(TargetStackTest, PushOrdersByStratumAndReplacesTheSameStratum)
{
  // Declared out of stratum order on purpose: the order seen later must come from the strata and
  // the pushes, not from the declarations.
  fake exec("exec", file_stratum), core("core", core_stratum), proc("child", process_stratum),
      proc2("remote", process_stratum), thread("thread", thread_stratum);

  // The result tells where the vector landed: 0 when it is now on top, 1 when something of a
  // higher stratum stays above it. Here core_stratum sorts below process_stratum, so core slides
  // in under child and gives 1.
  EXPECT_EQ(push_target(&exec.ops), 0);
  EXPECT_EQ(push_target(&proc.ops), 0);
  // A core file pushed while a process runs goes beneath the process.
  EXPECT_EQ(push_target(&core.ops), 1);
  EXPECT_EQ(stack_names(), "child core exec None");
  EXPECT_EQ(push_target(&thread.ops), 0);
  EXPECT_TRUE(closes.empty());

  // The same stratum replaces the old vector, closing it with quitting 0.
  EXPECT_EQ(push_target(&proc2.ops), 1);
  EXPECT_EQ(stack_names(), "thread remote core exec None");
  // Fatal if it fails, because the next line reads closes[0], which does not exist in an empty
  // record.
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0], std::make_pair(std::string("child"), 0));
  // A replaced vector is fully unlinked. The merged vector is a separate object whose beneath
  // points at the real top of the stack, not at itself.
  EXPECT_EQ(proc.ops.beneath, nullptr);
  EXPECT_EQ(current_target.beneath, &thread.ops);
}

TEST_F(TargetStackTest, SameStratumOnTopIsReplacedAndPushReturnsZero)
{
  fake a("a", process_stratum), b("b", process_stratum);
  push_target(&a.ops);
  // A replacement gives 0 here but 1 in the test above. The result depends only on whether
  // something remains above the new vector, not on whether an old one was closed.
  EXPECT_EQ(push_target(&b.ops), 0);
  EXPECT_EQ(stack_names(), "b None");
  EXPECT_EQ(closes, (std::vector<std::pair<std::string, int>>{{"a", 0}}));
}

TEST_F(TargetStackTest, PushingTheSameVectorTwiceKeepsOneCopyClosedOnceBetween)
{
  fake a("a", file_stratum);
  EXPECT_EQ(push_target(&a.ops), 0);
  // The second push first takes the vector off, which closes it, and then links it in again. A
  // vector has a single beneath field, so it cannot stand at two places in the stack. Its close
  // operation must therefore leave it fit to be pushed again.
  EXPECT_EQ(push_target(&a.ops), 0);
  EXPECT_EQ(stack_names(), "a None");
  EXPECT_EQ(closes.size(), 1u);
}

TEST_F(TargetStackTest, CoreBelowProcessIsHiddenWhereTheProcessSuppliesASlot)
{
  fake core("core", core_stratum), proc("child", process_stratum);
  // Static because the slots are plain function pointers: only a lambda without captures converts
  // to one, and such a lambda can reach static variables but not locals.
  static std::string detached;
  core.ops.to_detach = [](char *, int) { detached = "core"; };
  proc.ops.to_detach = [](char *, int) { detached = "child"; };
  core.ops.to_has_memory = 1;
  core.ops.to_has_all_memory = 1;
  push_target(&proc.ops);
  // The order of pushes does not matter to the merge. Core arrives last yet lands underneath, so
  // its detach must not displace the one from child.
  EXPECT_EQ(push_target(&core.ops), 1);
  target_detach(nullptr, 0);
  EXPECT_EQ(detached, "child");
  // A value the top vector leaves at 0 comes from below.
  EXPECT_EQ(current_target.to_has_all_memory, 1);
  // Inheritance works slot by slot: the memory flags come from core because child left them at 0,
  // while the stratum and the name are those of the top vector.
  EXPECT_EQ(current_target.to_has_memory, 1);
  EXPECT_EQ(current_target.to_stratum, process_stratum);
  EXPECT_STREQ(current_target.to_shortname, "child");
}

TEST_F(TargetStackTest, UnpushAbsentReturnsZeroAndClosesNothing)
{
  fake a("a", file_stratum), b("b", core_stratum);
  push_target(&a.ops);
  // Unpushing reports 1 when the vector was found and removed and 0 when it was not on the stack.
  // An absent vector is not an error, so callers may unpush without checking first.
  EXPECT_EQ(unpush_target(&b.ops), 0);
  EXPECT_TRUE(closes.empty());
  EXPECT_EQ(unpush_target(&a.ops), 1);
  EXPECT_EQ(closes.size(), 1u);
  // What remains is the dummy target, which lies under the pushed vectors and gives the merged
  // vector its name again.
  EXPECT_EQ(stack_names(), "None");
  EXPECT_STREQ(current_target.to_shortname, "None");
}

TEST_F(TargetStackTest, UnpushRebuildsTheMergedVectorFromWhatRemains)
{
  fake exec("exec", file_stratum), proc("child", process_stratum);
  exec.ops.to_has_memory = 1;
  proc.ops.to_has_execution = 1;
  push_target(&exec.ops);
  push_target(&proc.ops);
  EXPECT_TRUE(target_has_execution());
  unpush_target(&proc.ops);
  // The flag was supplied by child alone. The merged vector is computed afresh from the remaining
  // stack, otherwise this value would outlive the vector it came from. The memory flag from exec
  // is still there to be merged.
  EXPECT_FALSE(target_has_execution());
  EXPECT_TRUE(target_has_memory());
  EXPECT_EQ(current_target.beneath, &exec.ops);
}

// At namespace scope so that the captureless lambda in the next test can count in it.
int pop_closes;

TEST_F(TargetStackTest, PopClosesTheTopTwiceAndRemovesIt)
{
  fake a("a", file_stratum);
  // With close_self null, target_close falls back on to_close, the slot counted here.
  a.ops.to_close_self = nullptr;
  a.ops.to_close = [](int) { pop_closes++; };
  pop_closes = 0;
  push_target(&a.ops);
  pop_target();
  // A plain unpush closes a vector once, as shown above, but a pop closes it twice. A close
  // operation must therefore tolerate a second call on a vector it has already shut down.
  EXPECT_EQ(pop_closes, 2);
  EXPECT_EQ(stack_names(), "None");
}

TEST_F(TargetStackTest, BadMagicIsAnInternalErrorAndPushesNothing)
{
  fake a("broken", file_stratum);
  a.ops.to_magic = 0;
  // The magic number is checked before the stack is touched, so after the error the stack still
  // holds just the dummy target.
  EXPECT_EQ(unwind_reason([&] { push_target(&a.ops); }), UNWIND_ERROR);
  EXPECT_NE(err().find("Magic number of broken target struct wrong\n"), std::string::npos);
  EXPECT_NE(err().find("failed internal consistency check"), std::string::npos);
  EXPECT_EQ(stack_names(), "None");
}

TEST_F(TargetStackTest, TargetClosePrefersCloseSelf)
{
  fake a("a", file_stratum);
  static int plain;
  // Statics keep their value if the test runs again in the same process, so the count is reset by
  // hand.
  plain = 0;
  a.ops.to_close = [](int) { plain++; };
  // The vector is never pushed: target_close works on the vector it is given and passes quitting
  // through unchanged. The three calls walk the choice in order: close_self when set, then
  // to_close, then nothing.
  target_close(&a.ops, 1);
  EXPECT_EQ(plain, 0);
  EXPECT_EQ(closes, (std::vector<std::pair<std::string, int>>{{"a", 1}}));
  a.ops.to_close_self = nullptr;
  target_close(&a.ops, 1);
  EXPECT_EQ(plain, 1);
  a.ops.to_close = nullptr;
  target_close(&a.ops, 1); // nothing to call
}

// The merged vector with only the dummy target: each slot's default.
TEST_F(TargetStackTest, DummyOnlyDefaultsRaiseTheirMessages)
{
  // The quoted name is the short name of the merged vector, which is that of the dummy target
  // while nothing else is stacked.
  const std::string wrong = "You can't do that when your target is `None'";
  const std::string noproc = "You can't do that without a process to debug.";
  target_waitstatus ws;
  char *none = nullptr;
  // Each entry pairs one call with the exact message it must raise. Some operations appear twice,
  // once through the slot and once through the target_ function, to show that both routes end in
  // the same default.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { current_target.to_open(none, 0); }, wrong},
      {[&] { current_target.to_disconnect(none, 0); }, wrong},
      {[&] { target_disconnect(none, 0); }, wrong},
      {[&] { current_target.to_load(none, 0); }, wrong},
      {[&] { target_load(none, 0); }, wrong},
      {[&] { current_target.to_insert_fork_catchpoint(1); }, wrong},
      {[&] { current_target.to_remove_fork_catchpoint(1); }, wrong},
      {[&] { current_target.to_insert_vfork_catchpoint(1); }, wrong},
      {[&] { current_target.to_remove_vfork_catchpoint(1); }, wrong},
      {[&] { current_target.to_insert_exec_catchpoint(1); }, wrong},
      {[&] { current_target.to_remove_exec_catchpoint(1); }, wrong},
      {[&] { current_target.to_rcmd(none, kiv_stdout); }, wrong},
      {[&] { current_target.to_async(nullptr, nullptr); }, wrong},
      {[&] { target_kill(); }, noproc},
      {[&] { target_resume(pid_to_ptid(1), 0, TARGET_SIGNAL_0); }, noproc},
      {[&] { target_wait(minus_one_ptid, &ws); }, noproc},
      {[&] { target_store_registers(-1); }, noproc},
      {[&] { target_prepare_to_store(); }, noproc},
      {[&] { target_mourn_inferior(); }, noproc},
      {[&] { current_target.to_enable_exception_callback(EX_EVENT_THROW, 1); }, noproc},
      {[&] { current_target.to_get_current_exception_event(); }, noproc},
      {[&] { current_target.to_find_memory_regions(nullptr, nullptr); }, "No target."},
      {[&] { current_target.to_make_corefile_notes(nullptr, nullptr); }, "No target."},
      {[&] { current_target.to_attach(none, 0); },
       "Don't know how to attach.  Try \"help target\"."},
      {[&] { current_target.to_create_inferior(none, none, nullptr, 0); },
       "Don't know how to run.  Try \"help target\"."},
      // Without an architecture there is no breakpoint instruction; an
      // earlier suite of this program may have selected the i386.
      {[&] {
         no_architecture none_selected;
         unsigned char shadow[16];
         current_target.to_insert_breakpoint(0x1000, shadow);
       },
       "Software breakpoints not implemented for this target."},
  };
  // Many entries expect the same text, so the index is printed to tell which call failed.
  for (size_t i = 0; i < cases.size(); i++)
    EXPECT_EQ(error_of(cases[i].first), cases[i].second) << "case " << i;

  // With a thread selected the exception slots say there is no support.
  inferior_ptid = pid_to_ptid(7);
  // The table above got the "without a process" message from these same two slots. The difference
  // is inferior_ptid alone: the default looks at it first and chooses its message accordingly.
  EXPECT_EQ(error_of([] { current_target.to_enable_exception_callback(EX_EVENT_CATCH, 0); }),
            "No run-time support for this");
  EXPECT_EQ(error_of([] { current_target.to_get_current_exception_event(); }),
            "No run-time support for this");
}

TEST_F(TargetStackTest, DummyOnlyDefaultsThatAnswerOrDoNothing)
{
  CORE_ADDR addr = 0;
  int code = 5;
  char name[] = "main";
  // From here to the check of out() the calls must return without raising and without printing. A
  // caller may use them with no real target on the stack.
  target_detach(nullptr, 0); // does nothing
  target_fetch_registers(-1);
  target_terminal_init();
  target_terminal_inferior();
  target_terminal_ours_for_output();
  target_terminal_ours();
  current_target.to_terminal_save_ours();
  current_target.to_post_attach(1);
  current_target.to_post_startup_inferior(pid_to_ptid(1));
  current_target.to_acknowledge_created_inferior(1);
  current_target.to_notice_signals(pid_to_ptid(1));
  current_target.to_find_new_threads();
  current_target.to_stop();
  current_target.to_close(0);
  target_files_info();
  EXPECT_EQ(out(), "");

  // Two kinds of refusal: the query answers 0 for "cannot", while the insert and remove slots give
  // -1 for "failed".
  EXPECT_EQ(current_target.to_can_use_hw_breakpoint(1, 1, 0), 0);
  EXPECT_EQ(current_target.to_insert_hw_breakpoint(0x10, nullptr), -1);
  EXPECT_EQ(current_target.to_remove_hw_breakpoint(0x10, nullptr), -1);
  EXPECT_EQ(current_target.to_insert_watchpoint(0x10, 4, 0), -1);
  EXPECT_EQ(current_target.to_remove_watchpoint(0x10, 4, 0), -1);
  EXPECT_EQ(current_target.to_stopped_by_watchpoint(), 0);
  EXPECT_EQ(current_target.to_stopped_data_address(&current_target, &addr), 0);
  // The default accepts a region by its size alone, and the limit lies between these two values: 4
  // bytes pass, 5 do not.
  EXPECT_EQ(current_target.to_region_size_ok_for_hw_watchpoint(4), 1);
  EXPECT_EQ(current_target.to_region_size_ok_for_hw_watchpoint(5), 0);
  EXPECT_EQ(current_target.to_lookup_symbol(name, &addr), 1);
  EXPECT_EQ(current_target.to_reported_exec_events_per_exec_call(), 1);
  EXPECT_EQ(current_target.to_has_exited(1, 0, &code), 0);
  EXPECT_EQ(current_target.to_can_run(), 0);
  EXPECT_EQ(current_target.to_thread_alive(pid_to_ptid(1)), 0);
  EXPECT_EQ(current_target.to_extra_thread_info(nullptr), nullptr);
  EXPECT_EQ(current_target.to_pid_to_exec_file(1), nullptr);
  EXPECT_EQ(target_can_async_p(), 0);
  EXPECT_EQ(target_is_async_p(), 0);
  EXPECT_STREQ(target_pid_to_str(pid_to_ptid(42)), "process 42");
  EXPECT_EQ(current_target.to_xfer_partial, default_partial_transfer);
  EXPECT_EQ(current_target.to_magic, OPS_MAGIC);
  EXPECT_EQ(current_target.to_stratum, dummy_stratum);
  EXPECT_FALSE(target_has_execution() || target_has_stack() || target_has_memory() ||
               target_has_registers() || target_has_all_memory());

  // Cleared first so that the EIO seen below can only come from this call. The default transfer
  // reports failure in two parts: a result of 0 bytes moved, and the reason in errno.
  errno = 0;
  unsigned char buf[4];
  EXPECT_EQ(current_target.to_xfer_memory(0x1000, buf, 4, 0, nullptr, &current_target), 0);
  EXPECT_EQ(errno, EIO);

  // Kept last because this default does print, which would upset the check above that the silent
  // defaults wrote nothing.
  current_target.to_terminal_info(nullptr, 1);
  EXPECT_EQ(out(), "No saved terminal information.\n");
}

// On i386 every one of the 81 slots is one word.
static_assert(sizeof(void *) != 4 || sizeof(target_struct) == 81 * 4);

// A vector that supplies every slot (each filled with one byte pattern)
// passes every inheritable slot into the merged vector: no word of it may
// keep a default.  (On a 64-bit host the words left are the padding after
// int slots, which stays 0.)
TEST_F(TargetStackTest, EveryInheritableSlotComesFromTheStack)
{
  target_struct t;
  // The pattern also lands in the pointers, so none of the slots may be called while this vector
  // is stacked. Pushing only copies them. The link, the stratum and the magic number need real
  // values, since push_target uses those itself.
  memset(&t, 0x5a, sizeof t);
  t.beneath = nullptr;
  t.to_stratum = process_stratum;
  t.to_magic = OPS_MAGIC;
  push_target(&t);
  // Read as 32-bit words, so that on a 64-bit host both halves of a pointer are compared with the
  // pattern.
  const auto *words = reinterpret_cast<const uint32_t *>(&current_target);
  // Tells whether a word lies inside a field. For a field at offset 8 of size 8, words 2 and 3
  // (bytes 8 and 12) are inside, and word 4 (byte 16) is not.
  auto in = [](size_t word, size_t offset, size_t size) {
    return word * 4 >= offset && word * 4 < offset + size;
  };
  for (size_t i = 0; i < sizeof current_target / 4; i++) {
    // Skipped are the slots that do not carry the pattern: beneath, which links to the stack, the
    // three that are never inherited, and the stratum and magic number set to real values above.
    if (in(i, offsetof(target_struct, beneath), sizeof(void *)) ||
        in(i, offsetof(target_struct, to_private_data), sizeof(void *)) ||
        in(i, offsetof(target_struct, to_close_self), sizeof(void *)) ||
        in(i, offsetof(target_struct, to_xfer_partial), sizeof(void *)) ||
        in(i, offsetof(target_struct, to_stratum), 4) ||
        in(i, offsetof(target_struct, to_magic), 4))
      continue;
    EXPECT_TRUE(words[i] == 0x5a5a5a5au || (sizeof(void *) == 8 && words[i] == 0))
        << "word " << i << " = " << std::hex << words[i];
  }
  EXPECT_EQ(current_target.to_private_data, nullptr);
  EXPECT_EQ(current_target.to_close_self, nullptr);
  EXPECT_EQ(current_target.to_xfer_partial, default_partial_transfer);
  // Taken off again without calling any of its (invalid) operations.
  t.to_close_self = nullptr;
  // Unpushing closes the vector. With either close slot still holding the pattern, that would jump
  // to a meaningless address.
  t.to_close = nullptr;
  EXPECT_EQ(unpush_target(&t), 1);
}

TEST_F(TargetStackTest, SlotsNeverInheritedStayAtTheirFixedValues)
{
  fake a("a", process_stratum);
  static int dummy_private;
  a.ops.to_private_data = &dummy_private;
  // The fake already holds default_partial_transfer. It needs a different function here, or the
  // comparison below would hold even if the slot were inherited.
  a.ops.to_xfer_partial = [](target_struct *, enum target_object, const char *, void *,
                             const void *, ULONGEST, LONGEST) -> LONGEST { return 0; };
  push_target(&a.ops);
  EXPECT_EQ(current_target.to_private_data, nullptr);
  EXPECT_EQ(current_target.to_close_self, nullptr);
  EXPECT_EQ(current_target.to_xfer_partial, default_partial_transfer);
  // Since the merged slot keeps the default, a vector's own transfer function and private data are
  // reached through the stack that starts here, not through the merged vector.
  EXPECT_EQ(current_target.beneath, &a.ops);
}

TEST_F(TargetStackTest, AsyncMaskChangesOnlyTheMergedVectorUntilTheNextRebuild)
{
  fake a("a", process_stratum), b("b", file_stratum);
  a.ops.to_async_mask_value = 1;
  push_target(&a.ops);
  // The call returns the previous mask, 1, and stores the new one, 0, in the merged vector only.
  // The stacked vector still says 1, so the rebuild caused by the next push brings 1 back, even
  // though the vector pushed is an unrelated one further down.
  EXPECT_EQ(target_async_mask(0), 1);
  EXPECT_EQ(current_target.to_async_mask_value, 0);
  EXPECT_EQ(a.ops.to_async_mask_value, 1);
  push_target(&b.ops);
  EXPECT_EQ(current_target.to_async_mask_value, 1);
}

// Registry: find_run_target, find_core_target, the default attach and run,
// and the "target" subcommands.
int runnable_opened;

TEST_F(TargetStackTest, RegistryFindsTheOneRunnableAndTheOneCoreTarget)
{
  // The registry is global and may already hold vectors, so the test checks by how much it grows,
  // not its absolute size.
  unsigned before = target_struct_size;
  // Static because the registry keeps the addresses of these vectors after the test has returned.
  static fake runner("runner", process_stratum), core("kcore", core_stratum);
  static int can_run;
  static std::string attached;
  // Answers from a variable, so one registered vector can be switched between runnable and not
  // runnable during the test.
  runner.ops.to_can_run = [] { return can_run; };
  runner.ops.to_attach = [](char *args, int) { attached = args; };
  runner.ops.to_open = [](char *, int) { runnable_opened++; };
  runner.ops.to_doc = "Use a runner.";
  // Left null to show that add_target fills this slot with the default itself.
  runner.ops.to_xfer_partial = nullptr;
  core.ops.to_doc = "Use a core.";
  can_run = 0;
  add_target(&runner.ops);
  add_target(&core.ops);
  EXPECT_EQ(target_struct_size, before + 2);
  EXPECT_EQ(runner.ops.to_xfer_partial, default_partial_transfer);

  EXPECT_EQ(find_core_target(), &core.ops);
  EXPECT_EQ(find_run_target(), nullptr);
  char args[] = "123";
  // With no vector answering that it can run, the default attach has nothing to pass the request
  // to and raises.
  EXPECT_EQ(error_of([&] { find_default_attach(args, 0); }),
            "Don't know how to attach.  Try \"help target\".");
  can_run = 1;
  EXPECT_EQ(find_run_target(), &runner.ops);
  // Through the dummy target: the runner is called without being pushed.
  current_target.to_attach(args, 0);
  EXPECT_EQ(attached, "123");
  EXPECT_EQ(stack_names(), "None");
  // The runner stays registered. Left at 1, it would be found by the default attach and run in
  // other tests, which expect those to raise.
  can_run = 0;

  // "target runner" runs the vector's to_open.
  runnable_opened = 0;
  // Registering a vector also created a subcommand with its short name, and that subcommand leads
  // to to_open.
  run("target runner");
  EXPECT_EQ(runnable_opened, 1);
}

TEST_F(TargetStackTest, RegistryStartsWithTenAndDoubles)
{
  static std::vector<fake> many;
  many.clear();
  // The registry stores pointers into this vector. Without the reserve, growth would move the
  // fakes and leave the earlier pointers dangling.
  many.reserve(12);
  unsigned before = target_struct_size;
  for (int i = 0; i < 12; i++) {
    many.emplace_back("many", file_stratum);
    add_target(&many.back().ops);
  }
  EXPECT_EQ(target_struct_size, before + 12);
  EXPECT_GE(target_struct_allocsize, target_struct_size);
  // Sizes are 10, 20, 40, ...
  unsigned size = 10;
  // Finds the smallest size in the series that holds the count: 12 registered vectors need 20,
  // while exactly 10 still fit in 10. The table thus grows only when it is full.
  while (size < target_struct_size)
    size *= 2;
  EXPECT_EQ(target_struct_allocsize, size);
  // Vectors are appended, so the last of the twelve sits at index before + 11.
  EXPECT_EQ(target_structs[before + 11], &many.back().ops);
}

// Program kills offered before attaching, running or opening a target.
// The dummy target supplies attach and run, so the merged vector falls
// back on kill_then_attach / kill_then_create_inferior only when no
// stacked vector has them: shown here with the dummy taken off.
class KillFirstTest : public TargetStackTest {
 protected:
  // The dummy is remembered before it is taken off, because TearDown must push the same vector
  // back. The program's files_info prints a line so that the tests can see it in the question put
  // to the user.
  void SetUp() override
  {
    TargetStackTest::SetUp();
    dummy_ = target_stack_top;
    unpush_target(dummy_);
    proc_.ops.to_has_execution = 1;
    proc_.ops.to_files_info = [](target_struct *) { printf_unfiltered("\tthe child\n"); };
    kills = 0;
  }

  // A test may have unpushed the program already; unpushing it again simply returns 0. The dummy
  // goes back before the base class tears down, so that code meets the usual stack.
  void TearDown() override
  {
    deprecated_query_hook = nullptr;
    unpush_target(&proc_.ops);
    push_target(dummy_);
    TargetStackTest::TearDown();
  }

  // Static so that the captureless lambdas in the slots can name it. Its slots therefore carry
  // over from test to test, and each test sets to_kill before pushing.
  static fake proc_;
  static int kills;
  target_struct *dummy_ = nullptr;
};

fake KillFirstTest::proc_("child", process_stratum);
int KillFirstTest::kills;

TEST_F(KillFirstTest, AttachAsksThenKills)
{
  // The kill also unpushes the vector, which clears the merged execution flag. That is how the
  // caller sees that the program is gone.
  proc_.ops.to_kill = [] {
    kills++;
    unpush_target(&proc_.ops);
  };
  push_target(&proc_.ops);

  // A "no" keeps the program.
  deprecated_query_hook = [](const char *, va_list) { return 0; };
  char args[] = "1";
  // The refusal raises before anything is killed, so the vector is still stacked for the second
  // attempt below.
  EXPECT_EQ(error_of([&] { current_target.to_attach(args, 1); }), "Program not killed.");
  EXPECT_EQ(out(), "You are already running a program:\n\tthe child\n");
  EXPECT_EQ(kills, 0);

  // A "yes" kills it; with the stack now empty the attach itself finds
  // no target that has execution.
  deprecated_query_hook = [](const char *, va_list) { return 1; };
  // After the kill the request goes on to the rebuilt merged vector. No vector is left to supply a
  // name, hence the (null) in the message.
  EXPECT_EQ(error_of([&] { current_target.to_attach(args, 1); }),
            "You can't do that when your target is `(null)'");
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(stack_names(), "");
}

TEST_F(KillFirstTest, KillThatLeavesTheProgramIsReported)
{
  // This kill only counts and leaves the vector stacked with its execution flag set. The check
  // made after the kill still sees a running program and raises; it does not try again.
  proc_.ops.to_kill = [] { kills++; };
  push_target(&proc_.ops);
  char exec[] = "prog";
  EXPECT_EQ(error_of([&] { current_target.to_create_inferior(exec, exec, nullptr, 0); }),
            "Killing the program did not help.");
  EXPECT_EQ(kills, 1);
}

TEST_F(TargetStackTest, PreopenKillsWithoutAskingAndPopsATargetThatWillNotDie)
{
  static fake proc("child", process_stratum);
  static int kills;
  kills = 0;
  proc.ops.to_has_execution = 1;
  proc.ops.to_kill = [] { kills++; };
  push_target(&proc.ops);
  // The hook would answer "no". That the kill happens all the same proves the question was not
  // asked.
  deprecated_query_hook = [](const char *, va_list) { return 0; };
  target_preopen(0); // not interactive: no question
  deprecated_query_hook = nullptr;
  EXPECT_EQ(kills, 1);
  // The kill left the execution flag set, so target_preopen removed the vector itself. Here a
  // stubborn program is popped, where attach and run raise an error instead.
  EXPECT_EQ(stack_names(), "None");

  // Pushed again because the call above popped it. Now the question is asked, and the "no" raises
  // before the kill, so the count stays at 1.
  push_target(&proc.ops);
  deprecated_query_hook = [](const char *, va_list) { return 0; };
  EXPECT_EQ(error_of([] { target_preopen(1); }), "Program not killed.");
  deprecated_query_hook = nullptr;
  EXPECT_EQ(kills, 1);

  // Without a program nothing is asked or killed.
  unpush_target(&proc.ops);
  target_preopen(1);
  EXPECT_EQ(kills, 1);
}

TEST_F(TargetStackTest, GenericMournForgetsTheProgram)
{
  static int hook_calls, detach_calls;
  hook_calls = detach_calls = 0;
  // The globals start with values other than those expected afterwards, so each comparison below
  // shows a real change.
  inferior_ptid = pid_to_ptid(99);
  attach_flag = 1;
  cached_registers_ptid = pid_to_ptid(99);
  deprecated_registers_changed_hook = [] { hook_calls++; };
  deprecated_detach_hook = [] { detach_calls++; };
  generic_mourn_inferior();
  // The hooks are global and are taken out before the checks, so they do not stay behind for later
  // tests.
  deprecated_registers_changed_hook = nullptr;
  deprecated_detach_hook = nullptr;
  EXPECT_TRUE(ptid_equal(inferior_ptid, null_ptid));
  EXPECT_EQ(attach_flag, 0);
  EXPECT_TRUE(ptid_equal(cached_registers_ptid, minus_one_ptid));
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(detach_calls, 1);
}

TEST_F(TargetStackTest, StoreWaitstatusDecodesHostStatuses)
{
  // Host wait statuses: a low byte of 0x7f means stopped, with the signal in the next byte, so
  // 0x057f is signal 5, SIGTRAP. Low seven bits of 0 mean exited, with the code in the next byte,
  // so 0xff00 gives 255. Otherwise the low seven bits are the fatal signal and 0x80 marks a core
  // dump: 0x8b is 0x80 + 11, SIGSEGV.
  struct {
    int status;
    target_waitkind kind;
    int value;
  } const cases[] = {
      {0x057f, TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP},
      {0x0100, TARGET_WAITKIND_EXITED, 1},
      {0x0009, TARGET_WAITKIND_SIGNALLED, TARGET_SIGNAL_KILL},
      {0x0000, TARGET_WAITKIND_EXITED, 0},
      {0xff00, TARGET_WAITKIND_EXITED, 255},
      {0x0a7f, TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_USR1},      // host 10
      {0x137f, TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_STOP},      // host 19
      {0x008b, TARGET_WAITKIND_SIGNALLED, TARGET_SIGNAL_SEGV},    // 11 with core dumped
      {0x0010, TARGET_WAITKIND_SIGNALLED, TARGET_SIGNAL_UNKNOWN}, // host 16
  };
  for (const auto &c : cases) {
    target_waitstatus ws;
    store_waitstatus(&ws, c.status);
    EXPECT_EQ(ws.kind, c.kind) << std::hex << c.status;
    // Host signal numbers are translated to the debugger's own before they are stored. A signal is
    // read back through value.integer too, so one column serves exit codes and signals.
    EXPECT_EQ(ws.value.integer, c.value) << std::hex << c.status;
  }
}

TEST_F(TargetStackTest, TargetAloneAndHelpTarget)
{
  // Without an argument the command prints its hint and returns normally; an unknown name raises
  // an error instead.
  run("target");
  EXPECT_EQ(out(), "Argument required (target name).  Try `help target'\n");
  EXPECT_EQ(error_of([] { run("target nosuch"); }),
            "Undefined target command: \"nosuch\".  Try \"help target\".");
}

TEST_F(TargetStackTest, InfoTargetListsTheTargetsWithMemory)
{
  // The dummy target has no memory: nothing is printed.
  run("info target");
  EXPECT_EQ(out(), "");

  static fake exec("exec", file_stratum), proc("child", process_stratum);
  exec.ops.to_longname = "Local exec file";
  exec.ops.to_has_memory = 1;
  // Prints the name of the vector it is handed, which shows that each stacked vector is passed to
  // its own function, not the merged one.
  exec.ops.to_files_info = [](target_struct *t) { printf_unfiltered("\t[%s]\n", t->to_shortname); };
  proc.ops.to_longname = "Child process";
  proc.ops.to_has_memory = 1;
  // This flag brings out the "While running this" line: the vectors listed after it are not
  // consulted for memory while this one is active. The listing runs from the top of the stack
  // down.
  proc.ops.to_has_all_memory = 1;
  proc.ops.to_files_info = exec.ops.to_files_info;
  push_target(&exec.ops);
  push_target(&proc.ops);
  run("info files");
  EXPECT_EQ(out(), "Child process:\n\t[child]\n"
                   "\tWhile running this, KIV does not access memory from...\n"
                   "Local exec file:\n\t[exec]\n");
}

TEST_F(TargetStackTest, MonitorNeedsATargetWithRcmd)
{
  const std::string unsupported = "\"monitor\" command not supported by this target.\n";
  EXPECT_EQ(error_of([] { run("monitor foo"); }), unsupported);

  // With tracing on, the wrapper stands in the merged slot: still refused.
  static fake proc("remote", process_stratum);
  proc = fake("remote", process_stratum); // no to_rcmd from an earlier run
  // The level is read when the merged vector is built, so it must be set before the push. The
  // command then has to look past the tracing wrapper to tell that no stacked vector supplies
  // to_rcmd.
  target_trace_level = 1;
  push_target(&proc.ops);
  EXPECT_EQ(error_of([] { run("monitor foo"); }), unsupported);

  static std::string sent;
  static ui_file *sent_to;
  proc.ops.to_rcmd = [](char *cmd, ui_file *f) {
    sent = cmd;
    sent_to = f;
  };
  // Setting the slot in the fake does not reach the merged vector. Pushing again rebuilds it, with
  // the wrapper now leading to the new function.
  push_target(&proc.ops);
  run("monitor reset halt");
  // The rest of the line arrives as one string with its inner space kept, and the target's output
  // is directed to kiv_stdtarg.
  EXPECT_EQ(sent, "reset halt");
  EXPECT_EQ(sent_to, kiv_stdtarg);
  EXPECT_NE(log().find("target_rcmd (reset halt, ...)\n"), std::string::npos);
}

// Tracing: installed at push time, records after each call.
TEST_F(TargetStackTest, TracingWrapsOperationsFromTheNextPush)
{
  static fake proc("child", process_stratum);
  static std::vector<target_waitstatus> statuses;
  proc.ops.to_kill = [] {};
  proc.ops.to_wait = [](ptid_t, target_waitstatus *ws) {
    *ws = statuses.back();
    // Statuses are handed out from the back, so the last element is the first one reported.
    statuses.pop_back();
    return pid_to_ptid(77);
  };
  proc.ops.to_resume = [](ptid_t, int, enum target_signal) {};
  push_target(&proc.ops);
  target_trace_level = 1;
  target_kill(); // not traced: tracing starts at the next push
  EXPECT_EQ(log(), "");

  // Replaces the vector with itself purely to rebuild the merged vector, this time with the
  // tracing wrappers installed.
  push_target(&proc.ops);
  target_kill();
  target_resume(pid_to_ptid(77), 1, TARGET_SIGNAL_INT);
  target_waitstatus ws;
  ws.kind = TARGET_WAITKIND_EXITED;
  ws.value.integer = 3;
  statuses = {ws};
  ws.kind = TARGET_WAITKIND_STOPPED;
  ws.value.sig = TARGET_SIGNAL_TRAP;
  // Inserting at the front gives syscall, stopped, exited. Taken from the back, the three waits
  // see exited, stopped and then syscall.
  statuses.insert(statuses.begin(), ws);
  ws.kind = TARGET_WAITKIND_SYSCALL_ENTRY;
  statuses.insert(statuses.begin(), ws);
  target_wait(minus_one_ptid, &ws);
  target_wait(minus_one_ptid, &ws);
  target_wait(minus_one_ptid, &ws);
  // The child does not supply this operation, yet the call is logged: the wrappers cover inherited
  // defaults as well.
  target_terminal_ours();
  EXPECT_EQ(log(), "target_kill ()\n"
                   "target_resume (77, step, SIGINT)\n"
                   "target_wait (-1, status) = 77,   status->kind = exited, status = 3\n"
                   "target_wait (-1, status) = 77,   status->kind = stopped, signal = SIGTRAP\n"
                   "target_wait (-1, status) = 77,   status->kind = unknown???\n"
                   "target_terminal_ours ()\n");

  // Unpushing rebuilds without tracing.
  unpush_target(&proc.ops);
  target_terminal_ours();
  // The log already ends with one such line. A second one directly after it would mean that the
  // wrapper was still in place after the rebuild.
  EXPECT_EQ(log().find("target_terminal_ours ()\ntarget_terminal_ours"), std::string::npos);
}

TEST_F(TargetStackTest, TracedCloseClosesTheTracedVector)
{
  fake a("a", file_stratum);
  a.ops.to_close_self = nullptr;
  static int n;
  n = 0;
  a.ops.to_close = [](int) { n++; };
  target_trace_level = 1;
  push_target(&a.ops);
  pop_target();
  // The same two closes as in the untraced pop: the wrapper passes each one on to the vector and
  // neither swallows nor adds a call.
  EXPECT_EQ(n, 2);
  EXPECT_NE(log().find("target_close (0)\n"), std::string::npos);
}

} // namespace
