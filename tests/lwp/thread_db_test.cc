// The thread-debugging layer: the library's codes as text, loading the
// system library (and refusing what is not one), and the process-service
// callbacks it calls back into.
#include <gtest/gtest.h>

#include <string>

#include "debugger/targets/inferior.h"
#include "debugger/targets/native/thread-db.h"
#include "tests/support/kiv-state.h"

extern "C" {
int ps_pdread(ps_prochandle *, const void *, void *, size_t);
int ps_pdwrite(ps_prochandle *, const void *, const void *, size_t);
int ps_pglobal_lookup(ps_prochandle *, const char *, const char *, void **);
int ps_getpid(ps_prochandle *);
}

namespace {

using ThreadDbTest = KivStateTest;

TEST_F(ThreadDbTest, CodesAsText)
{
  struct {
    int code;
    const char *text;
  } errors[] = {
      {0, "generic 'call succeeded'"},      {12, "application not linked with libthread"},
      {16, "operation not applicable to"},  {20, "X register set not available for this thread"},
      {21, "unknown thread_db error '21'"}, {-3, "unknown thread_db error '-3'"}};
  for (const auto &c : errors)
    EXPECT_STREQ(td_error_text(c.code), c.text) << c.code;
  struct {
    int state;
    const char *text;
  } states[] = {{1, "unknown thread_db state 1"},
                {2, "stopped by debugger"},
                {4, "active"},
                {5, "zombie"},
                {7, "stopped by debugger AND blocked"},
                {8, "unknown thread_db state 8"}};
  for (const auto &c : states)
    EXPECT_STREQ(td_state_text(c.state), c.text) << c.state;
}

TEST_F(ThreadDbTest, LoadingRefusesWhatIsNotTheLibrary)
{
  std::string message;
  EXPECT_FALSE(load_thread_db_library("libkiv-no-such-library.so.1", &message));
  EXPECT_EQ(message.rfind("\n\ndlopen failed on 'libkiv-no-such-library.so.1' - ", 0), 0u)
      << message;
  EXPECT_NE(message.find("\nKIV will not be able to debug pthreads.\n\n"), std::string::npos);
  EXPECT_FALSE(thread_db_loaded());

  // A real library without the entry points.
  EXPECT_FALSE(load_thread_db_library("libm.so.6", &message));
  EXPECT_EQ(message.rfind("Symbol \"td_init\" not found in libthread_db: ", 0), 0u) << message;
  EXPECT_FALSE(thread_db_loaded());
  EXPECT_EQ(thread_db_library_path(), "libthread_db.so.1");
}

TEST_F(ThreadDbTest, LoadsTheSystemLibrary)
{
  // The library resolves the ps_ callbacks in this executable when it loads.
  std::string message;
  ASSERT_TRUE(load_thread_db_library("libthread_db.so.1", &message)) << message;
  EXPECT_EQ(message, "");
  EXPECT_TRUE(thread_db_loaded());
  std::string path = thread_db_library_path();
  EXPECT_NE(path.find("libthread_db"), std::string::npos) << path;
}

TEST_F(ThreadDbTest, CallbacksWithoutAProcess)
{
  ps_prochandle ph = {4321};
  EXPECT_EQ(ps_getpid(&ph), 4321);
  void *addr = &ph;
  EXPECT_EQ(ps_pglobal_lookup(&ph, "libpthread.so.0", "nptl_version", &addr), 5);
  EXPECT_EQ(addr, (void *)&ph); // untouched
  // No target: memory cannot be read or written, and inferior_ptid is back.
  ptid_t before = inferior_ptid;
  char buf[4];
  EXPECT_NE(ps_pdread(&ph, (const void *)0x1000, buf, sizeof buf), 0);
  EXPECT_NE(ps_pdwrite(&ph, (const void *)0x1000, buf, sizeof buf), 0);
  EXPECT_TRUE(ptid_equal(inferior_ptid, before));
}

} // namespace
