// The event loop: descriptors, signal tokens and timers, the order in
// which their events run, and the switch from poll to select.  The switch
// cannot be undone, so the tests that need select come last.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "debugger/base/io/event-loop.h"
#include "tests/support/kiv-state.h"

namespace {

std::vector<std::string> trace;

struct pipe_pair {
  int fds[2];
  pipe_pair() { EXPECT_EQ(pipe(fds), 0); }
  ~pipe_pair()
  {
    delete_file_handler(fds[0]);
    close(fds[0]);
    if (fds[1] >= 0)
      close(fds[1]);
  }
  int in() const { return fds[0]; }
  void put(const char *s) { ASSERT_GT(write(fds[1], s, strlen(s)), 0); }
  void close_writer()
  {
    close(fds[1]);
    fds[1] = -1;
  }
};

// Records a call and reads one byte (or notes the end of input).
void reading_handler(int error, void *data)
{
  int fd = *(int *)data;
  char c;
  ssize_t n = read(fd, &c, 1);
  trace.push_back(std::string("fd") + (error ? "!" : "") +
                  (n == 1 ? std::string(1, c) : std::string("<eof>")));
}

// Records a call without reading, so the descriptor stays readable.
void peeking_handler(int error, void *)
{
  trace.push_back(error ? "peek!" : "peek");
}

void note(void *data)
{
  trace.push_back((const char *)data);
}

class EventLoopTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    trace.clear();
  }
};

TEST_F(EventLoopTest, NothingToWaitForEndsTheLoop)
{
  EXPECT_EQ(kiv_do_one_event(nullptr), -1);
  start_event_loop(); // returns at once
  SUCCEED();
}

TEST_F(EventLoopTest, SignalTokenRunsBeforeAQueuedFileEvent)
{
  pipe_pair p;
  int fd = p.in();
  add_file_handler(fd, reading_handler, &fd);
  async_signal_handler *first = create_async_signal_handler(note, (void *)"t1");
  async_signal_handler *second = create_async_signal_handler(note, (void *)"t2");
  p.put("ab");
  // The wait queues the file event and handles it at once.
  EXPECT_EQ(kiv_do_one_event(nullptr), 1);
  // The next wait queues another; a token marked now runs first.
  EXPECT_EQ(kiv_do_one_event(nullptr), 1);
  mark_async_signal_handler(second);
  mark_async_signal_handler(first);
  EXPECT_EQ(kiv_do_one_event(nullptr), 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"fda", "fdb", "t1", "t2"}));
  delete_async_signal_handler(&first);
  delete_async_signal_handler(&second);
  EXPECT_EQ(first, nullptr);
}

TEST_F(EventLoopTest, DescriptorThatStaysReadableQueuesOneEventPerWait)
{
  pipe_pair p;
  add_file_handler(p.in(), peeking_handler, nullptr);
  p.put("x");
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(kiv_do_one_event(nullptr), 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"peek", "peek", "peek"}));
}

TEST_F(EventLoopTest, ClosedPipeDeliversItsInputBeforeItsEnd)
{
  pipe_pair p;
  int fd = p.in();
  add_file_handler(fd, reading_handler, &fd);
  p.put("z");
  p.close_writer();
  EXPECT_EQ(kiv_do_one_event(nullptr), 1);
  EXPECT_EQ(kiv_do_one_event(nullptr), 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"fdz", "fd<eof>"}));
  EXPECT_EQ(out(), "");
}

TEST_F(EventLoopTest, InvalidDescriptorIsReportedAndFlagged)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  add_file_handler(fds[0], peeking_handler, nullptr);
  // Closed behind the loop's back: poll reports it as invalid.
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(kiv_do_one_event(nullptr), 1);
  delete_file_handler(fds[0]);
  EXPECT_EQ(trace, (std::vector<std::string>{"peek!"}));
  EXPECT_EQ(out(), "Invalid or non-`poll'able fd " + std::to_string(fds[0]) + "\n");
}

TEST_F(EventLoopTest, TimersRunInDueOrderAndEqualOnesInCreationOrder)
{
  pipe_pair p; // something to wait on
  add_file_handler(p.in(), peeking_handler, nullptr);
  create_timer(60, note, (void *)"late");
  create_timer(20, note, (void *)"a");
  create_timer(20, note, (void *)"b");
  int gone = create_timer(20, note, (void *)"deleted");
  delete_timer(gone);
  delete_timer(12345); // unknown: ignored
  while (trace.size() < 3)
    kiv_do_one_event(nullptr);
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "late"}));
}

TEST_F(EventLoopTest, ShortTimerIsWaitedForNotSpunFor)
{
  pipe_pair p;
  add_file_handler(p.in(), peeking_handler, nullptr);
  auto start = std::chrono::steady_clock::now();
  create_timer(300, note, (void *)"due");
  int turns = 0;
  while (trace.empty()) {
    kiv_do_one_event(nullptr);
    turns++;
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(290));
  // One wait until it is due, one turn to run it (plus slack for a wait
  // that ends a little early).
  EXPECT_LE(turns, 4);
}

TEST_F(EventLoopTest, ErrorOfAHandlerEndsOnlyThatHandler)
{
  pipe_pair p;
  int fd = p.in();
  static int calls;
  calls = 0;
  add_file_handler(
      fd,
      [](int, void *data) {
        int fd = *(int *)data;
        char c;
        if (read(fd, &c, 1) != 1) {
          delete_file_handler(fd); // end of input: the loop ends
          return;
        }
        calls++;
        error("handler failed on %c", c);
      },
      &fd);
  p.put("12");
  p.close_writer();
  start_event_loop();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(err(), "handler failed on 1\nhandler failed on 2\n");
}

// The switch to select is for good: the test runs in a child process, so
// the other tests keep waiting with poll.
TEST_F(EventLoopTest, SwitchToSelectKeepsEarlierDescriptorsAndRefusesHighOnes)
{
  run_in_child([] {
    ASSERT_FALSE(event_loop_uses_select());
    pipe_pair p;
    int fd = p.in();
    add_file_handler(fd, reading_handler, &fd);

    // A descriptor poll rejects switches the loop to select.
    int closed = dup(fd);
    close(closed);
    add_file_handler(closed, peeking_handler, nullptr);
    EXPECT_TRUE(event_loop_uses_select());
    delete_file_handler(closed);

    // The descriptor registered before the switch is still served.
    p.put("s");
    EXPECT_EQ(kiv_do_one_event(nullptr), 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"fds"}));

    // Negative descriptors and ones past select's limit are refused.
    for (int bad : {-1, (int)FD_SETSIZE, (int)FD_SETSIZE + 100}) {
      std::string msg;
      try {
        add_file_handler(bad, peeking_handler, nullptr);
      } catch (const kiv_exception &e) {
        msg = e.message;
      }
      EXPECT_NE(msg, "") << bad;
    }

    // A real descriptor past the limit, where the limits allow one.
    struct rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur <= (rlim_t)FD_SETSIZE + 1 && rl.rlim_max > FD_SETSIZE + 1) {
      rl.rlim_cur = FD_SETSIZE + 2;
      setrlimit(RLIMIT_NOFILE, &rl);
    }
    int high = fcntl(fd, F_DUPFD, (int)FD_SETSIZE);
    if (high >= 0) {
      EXPECT_THROW(add_file_handler(high, peeking_handler, nullptr), kiv_exception);
      close(high);
    }

    // Timers below a second are waited for in select mode too.
    create_timer(50, note, (void *)"tick");
    while (trace.size() < 2)
      kiv_do_one_event(nullptr);
    EXPECT_EQ(trace.back(), "tick");
  });
}

} // namespace
