// The thread list: numbering, lookups, the saved stepping state, pruning
// of dead threads, and the commands info threads, thread and thread apply
// over the test target.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "debugger/targets/run/thread.h"
#include "tests/core/core_fixture.h"

namespace {

// The threads the fake target says are dead, by pid.
std::set<int> dead_pids;
// The extra information the fake target gives, by pid (absent: none).
std::vector<std::pair<int, std::string>> extra_info;
// Breakpoints handed to the deletion hook, in call order. They are only recorded, which lets a
// test use a made-up pointer.
std::vector<breakpoint *> deleted_breakpoints;

// A thread is alive unless its pid is listed, so a test names only the dead ones. The lwp plays no
// part.
int fake_thread_alive(ptid_t ptid)
{
  return dead_pids.count(ptid_get_pid(ptid)) == 0;
}

// The returned pointer refers to the string held in extra_info, so it is good only until that
// vector changes. An empty text gives a non-null pointer to "", which is distinct from the null
// that means no information.
char *fake_extra_thread_info(thread_info *tp)
{
  for (auto &e : extra_info)
    if (e.first == ptid_get_pid(tp->ptid))
      return e.second.data();
  return nullptr;
}

// Runs the thread list over the shared test target, with the globals above deciding which threads
// are alive, what extra text they have, and where deleted breakpoints are noted. The list is
// cleared at both ends of a test, so numbering starts at 1 each time.
class ThreadTest : public I386TargetTest {
 protected:
  void SetUp() override
  {
    I386TargetTest::SetUp();
    dead_pids.clear();
    extra_info.clear();
    deleted_breakpoints.clear();
    thread_delete_breakpoint_hook = [](breakpoint *bp) { deleted_breakpoints.push_back(bp); };
    test_target_ops.to_thread_alive = fake_thread_alive;
    test_target_ops.to_extra_thread_info = fake_extra_thread_info;
    // The list and its commands, without registers or frames to switch.
    test_target_ops.to_has_registers = 0;
    push_target(&test_target_ops);
    _initialize_thread();
    // A command to apply: prints its argument and a newline.
    add_com(
        "say", class_run, [](char *arg, int) { printf_filtered("%s\n", arg); }, "Say.");
    init_thread_list();
  }

  void TearDown() override
  {
    init_thread_list();
    thread_delete_breakpoint_hook = nullptr;
    I386TargetTest::TearDown();
  }

  // Adds threads with pids 101, 102, ... and makes the first current.
  static void add_threads(int n)
  {
    // On a fresh list pid 101 + i becomes thread i + 1, so 102 is thread 2; the expected texts
    // below rely on this pairing.
    for (int i = 0; i < n; ++i)
      add_thread(pid_to_ptid(101 + i));
    inferior_ptid = pid_to_ptid(101);
  }
};

TEST_F(ThreadTest, NumbersAreNeverReusedUntilTheListIsCleared)
{
  add_threads(3);
  // The highest number is the one removed: if the next number were taken from the threads still
  // listed, it would be 3 again and not 4.
  delete_thread(pid_to_ptid(103));
  EXPECT_EQ(add_thread(pid_to_ptid(200))->num, 4);
  EXPECT_FALSE(valid_thread_id(3));
  EXPECT_TRUE(valid_thread_id(4));
  init_thread_list();
  EXPECT_EQ(add_thread(pid_to_ptid(300))->num, 1);
}

TEST_F(ThreadTest, LookupsByNumberAndIdentity)
{
  add_threads(2);
  add_thread(ptid_build(101, 7, 0)); // same pid, another lwp
  EXPECT_EQ(pid_to_thread_id(ptid_build(101, 7, 0)), 3);
  EXPECT_EQ(pid_to_thread_id(pid_to_ptid(101)), 1);
  // Zero can stand for "not found" because numbering starts at 1.
  EXPECT_EQ(pid_to_thread_id(pid_to_ptid(999)), 0);
  EXPECT_TRUE(ptid_equal(thread_id_to_pid(2), pid_to_ptid(102)));
  EXPECT_TRUE(ptid_equal(thread_id_to_pid(42), minus_one_ptid));
  EXPECT_TRUE(in_thread_list(pid_to_ptid(102)));
  EXPECT_FALSE(in_thread_list(pid_to_ptid(103)));
  EXPECT_EQ(thread_by_number(2), find_thread_pid(pid_to_ptid(102)));
  delete_thread(pid_to_ptid(999)); // unknown: nothing happens
  int seen = 0;
  // Newest first; the walk stops at the first thread the callback accepts.
  thread_info *found = iterate_over_threads(
      [](thread_info *tp, void *data) {
        ++*static_cast<int *>(data);
        return tp->num == 2 ? 1 : 0;
      },
      &seen);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->num, 2);
  EXPECT_EQ(seen, 2);
}

TEST_F(ThreadTest, SteppingStateRoundTripsAndUnknownThreadsChangeNothing)
{
  add_threads(2);
  // Any non-null value will do, since the pointer is stored, compared and passed to the recording
  // hook, but not dereferenced by the test.
  auto *bp = reinterpret_cast<breakpoint *>(0x1234);
  frame_id id{};
  id.stack_addr = 0xbfff0000;
  id.stack_addr_p = 1;
  // The values differ from one another so that two fields swapped between saving and loading would
  // show up.
  save_infrun_state(pid_to_ptid(102), 0x8048000, bp, 0x10, 0x20, id, 1, 2, 3, nullptr, 44, nullptr);
  CORE_ADDR pc = 0, start = 0, end = 0;
  breakpoint *got = nullptr;
  frame_id got_id{};
  int trap = 0, another = 0, solib = 0, line = 0;
  bpstats *cps = nullptr;
  symtab *st = nullptr;
  load_infrun_state(pid_to_ptid(102), &pc, &got, &start, &end, &got_id, &trap, &another, &solib,
                    &cps, &line, &st);
  EXPECT_EQ(pc, 0x8048000u);
  EXPECT_EQ(got, bp);
  EXPECT_EQ(start, 0x10u);
  EXPECT_EQ(end, 0x20u);
  EXPECT_TRUE(frame_id_eq(got_id, id));
  EXPECT_EQ(trap, 1);
  EXPECT_EQ(another, 2);
  EXPECT_EQ(solib, 3);
  EXPECT_EQ(line, 44);
  // A marker value: loading for a pid that is not in the list must leave the caller's variables as
  // they were.
  pc = 7;
  load_infrun_state(pid_to_ptid(555), &pc, &got, &start, &end, &got_id, &trap, &another, &solib,
                    &cps, &line, &st);
  EXPECT_EQ(pc, 7u);

  // Deleting the step-resume breakpoint clears every reference to it, once.
  breakpoint *handle = bp;
  // The caller's handle and thread 2's saved state hold the same pointer. Both become null while
  // the hook sees it once, and a second call on the null handle deletes nothing.
  delete_step_resume_breakpoint(&handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(thread_by_number(2)->step_resume_breakpoint, nullptr);
  EXPECT_EQ(deleted_breakpoints, std::vector<breakpoint *>{bp});
  delete_step_resume_breakpoint(&handle);
  EXPECT_EQ(deleted_breakpoints.size(), 1u);
}

TEST_F(ThreadTest, DeadThreadsArePruned)
{
  add_threads(3);
  dead_pids = {102};
  // The record stays in the list after it is marked, so tp remains usable up to
  // prune_dead_threads, which removes it. It must not be used after that.
  thread_info *tp = thread_by_number(2);
  EXPECT_EQ(thread_is_alive(tp), 0);
  EXPECT_TRUE(ptid_equal(tp->ptid, minus_one_ptid));
  // The fake target would call the marked identity alive, as only 102 is listed as dead, so this
  // answer has to come from the mark itself.
  EXPECT_EQ(thread_is_alive(tp), 0); // a marked record stays dead
  prune_dead_threads();
  EXPECT_FALSE(valid_thread_id(2));
  EXPECT_TRUE(valid_thread_id(1));
  EXPECT_TRUE(valid_thread_id(3));
}

TEST_F(ThreadTest, InfoThreadsMarksTheCurrentThreadAndShowsExtraInformation)
{
  add_threads(3);
  inferior_ptid = pid_to_ptid(102);
  // Covers the three forms: 101 has text, 102 has an empty text, and 103 has no entry and so gives
  // null.
  extra_info = {{101, "running"}, {102, ""}};
  run("info threads");
  // No parentheses without extra information; empty ones for an empty text.
  EXPECT_EQ(out(), "  3 process 103  \n"
                   "* 2 process 102 ()  \n"
                   "  1 process 101 (running)  \n");
  // Listing the threads must not leave a different one selected.
  EXPECT_TRUE(ptid_equal(inferior_ptid, pid_to_ptid(102)));
}

TEST_F(ThreadTest, ThreadCommandReportsAndSwitches)
{
  add_threads(3);
  dead_pids = {103};
  run("thread");
  EXPECT_EQ(out(), "[Current thread is 1 (process 101)]\n");
  clear();
  run("thread 2");
  EXPECT_EQ(out(), "[Switching to thread 2 (process 102)]\n");
  EXPECT_TRUE(ptid_equal(inferior_ptid, pid_to_ptid(102)));
  // An unknown number and a dead thread give different errors, and after both the earlier switch
  // to thread 2 still holds.
  EXPECT_EQ(error_of([] { run("thread 9"); }), "Thread ID 9 not known.");
  EXPECT_EQ(error_of([] { run("thread 3"); }), "Thread ID 3 has terminated.\n");
  EXPECT_TRUE(ptid_equal(inferior_ptid, pid_to_ptid(102)));
}

TEST_F(ThreadTest, ApplyParsesRangesAndSkipsDeadThreads)
{
  add_threads(3);
  // A list runs in the order written and keeps repeats, so "1-3 2" visits 1, 2, 3 and then 2
  // again, while "all" goes newest first. In "5x" the number ends at the first non-digit, leaving
  // x as the command; the unknown thread only draws a warning and the command is not run.
  struct {
    const char *line;
    const char *out;
    const char *err;
  } cases[] = {
      {"thread apply 1-3 2 say x",
       "\nThread 1 (process 101):\nx\n\nThread 2 (process 102):\nx\n"
       "\nThread 3 (process 103):\nx\n\nThread 2 (process 102):\nx\n",
       ""},
      {"thread apply 5x", "", "warning: Unknown thread 5.\n"},
      {"thread apply 2\tsay y", "\nThread 2 (process 102):\ny\n", ""},
      {"thread apply all say z",
       "\nThread 3 (process 103):\nz\n\nThread 2 (process 102):\nz\n"
       "\nThread 1 (process 101):\nz\n",
       ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // Clearing for each row means that out and err hold the text of one command only.
    clear();
    run(c.line);
    EXPECT_EQ(out(), c.out);
    EXPECT_EQ(err(), c.err);
    // The current thread is restored.
    EXPECT_TRUE(ptid_equal(inferior_ptid, pid_to_ptid(101)));
  }
  // A dead thread is skipped silently by "all" and with a warning by a list.
  dead_pids = {102};
  clear();
  run("thread apply all say z");
  EXPECT_EQ(out(), "\nThread 3 (process 103):\nz\n\nThread 1 (process 101):\nz\n");
  EXPECT_EQ(err(), "");
  // This thread gets number 4, as 1 to 3 are already used. Replacing dead_pids also makes 102
  // count as alive again.
  add_thread(pid_to_ptid(104));
  dead_pids = {104};
  clear();
  run("thread apply 4 say z");
  EXPECT_EQ(err(), "warning: Thread 4 has terminated.\n");
}

TEST_F(ThreadTest, ApplyErrors)
{
  add_threads(1);
  // "1 2" is read wholly as a list, which leaves no command. A parse error quotes the text from
  // the point where reading stopped: the whole argument for "-1 p 1", but only "x" for "1-x",
  // where the range has a start and no valid end.
  const struct {
    const char *line, *message;
  } cases[] = {
      {"thread apply", "Please specify a thread ID list"},
      {"thread apply 1 2", "Please specify a command following the thread ID list"},
      {"thread apply all", "Please specify a command following the thread ID list"},
      {"thread apply -1 p 1", "Error parsing -1 p 1"},
      {"thread apply 1-x", "Error parsing x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_of([&] { run(c.line); }), c.message) << c.line;
}

TEST_F(ThreadTest, MachineInterfaceListsIdsAndCatchesErrors)
{
  add_threads(2);
  EXPECT_EQ(kiv_list_thread_ids(uiout), 2);
  // The argument is a writable char array because the function takes a non-const pointer. The bad
  // number comes back as -1 instead of an error reaching the test, and the selection stays on
  // thread 1.
  char bad[] = "7";
  EXPECT_EQ(kiv_thread_select(uiout, bad), -1);
  EXPECT_TRUE(ptid_equal(inferior_ptid, pid_to_ptid(101)));
  char good[] = "2";
  EXPECT_EQ(kiv_thread_select(uiout, good), 2);
  EXPECT_TRUE(ptid_equal(inferior_ptid, pid_to_ptid(102)));
}

} // namespace
