// A target for unit tests: memory served from an object file (the loadable
// sections of an executable, or the memory sections of a core file),
// writes kept in an overlay, a register array, and a scripted queue of
// stop events that to_wait hands out.  A memory failure (EIO) can be
// injected at an address range, so that frames, values, breakpoints and
// run control can be tested through the real target stack without a live
// process.
#ifndef TESTS_SUPPORT_TEST_TARGET_H
#define TESTS_SUPPORT_TEST_TARGET_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debugger/targets/target.h"

// The vector: short name "test", process stratum, memory, stack,
// registers and execution.  Tests may change its flags (stratum, the
// has-flags) before pushing it.
extern target_struct test_target_ops;

// One call of to_resume.
struct test_target_resume {
  ptid_t ptid;
  int step;
  enum target_signal signal;
};

// Fills test_target_ops afresh and forgets every file, write, register,
// event, failure and record of earlier tests.
void test_target_reset(void);

// Serves memory from the object file PATH (an executable or a core file,
// opened through kox): "" on success, else the reason.
std::string test_target_load_file(const char *path);
// Serves LEN bytes at ADDR from BYTES (in addition to any file).
void test_target_add_memory(CORE_ADDR addr, const std::vector<unsigned char> &bytes);
// Makes every transfer touching [LO, HI) fail with EIO from LO on.
void test_target_fail_memory(CORE_ADDR lo, CORE_ADDR hi);

// The register array (i386 numbering; 16 general registers by default).
void test_target_set_register_count(int count);
uint32_t test_target_register(int regno);
void test_target_set_register(int regno, uint32_t value);
// A fetch supplies the asked registers of the array into the live register
// cache (those it has), except withheld ones; a store takes them back from
// the cache, and fails with an error for a refused one.
void test_target_withhold_register(int regno);
void test_target_refuse_store(int regno);
// The register numbers to_fetch_registers and to_store_registers were
// asked for, in order (-1: all).
const std::vector<int> &test_target_fetch_requests(void);
const std::vector<int> &test_target_store_requests(void);

// Appends a stop event that a later to_wait returns.
void test_target_queue_stop(ptid_t ptid, const target_waitstatus &status);
const std::vector<test_target_resume> &test_target_resumes(void);
// How often to_close and to_kill were called.
int test_target_close_count(void);
int test_target_kill_count(void);

// ---------------------------------------------------------------------
// Scripting run control: per-thread registers, register changes that come
// with a stop event, and memory that refuses writes.

// One register value a stop event brings.
struct test_target_reg {
  int regno;
  uint32_t value;
};

// Gives the thread PTID a register array of its own (a copy of the
// default one) and sets REGNO in it.  Fetches and stores for that thread
// use its array; every other thread uses the default one.
void test_target_set_thread_register(ptid_t ptid, int regno, uint32_t value);
uint32_t test_target_thread_register(ptid_t ptid, int regno);
// Appends a stop event; when to_wait hands it out, it first calls
// BEFORE (when given: a test may look at the program's memory as it ran,
// or change the target), then stores REGS into the reporting thread's
// registers (the program ran there).
void test_target_queue_event(ptid_t ptid, const target_waitstatus &status,
                             const std::vector<test_target_reg> &regs,
                             std::function<void()> before = nullptr);
// The threads to_wait was asked to wait for, in order.
const std::vector<ptid_t> &test_target_wait_ptids(void);
// The stop events not yet handed out.
int test_target_events_left(void);
// Makes every write touching [LO, HI) fail with EIO; reads still work.
void test_target_refuse_writes(CORE_ADDR lo, CORE_ADDR hi);
// The bytes written into the overlay at ADDR (empty when none).
std::vector<unsigned char> test_target_written(CORE_ADDR addr, int len);

#endif
