// The i386 GNU/Linux register transfer over a scripted kernel: the block
// requests, the one-word fallback when the kernel lacks them, the FSAVE
// fallback when it lacks FXSAVE, the error messages, the debug registers
// written into every LWP and the thread-area callback.

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/targets/native/i386-linux-nat.h"
#include "debugger/targets/native/i386-nat.h"
#include "debugger/targets/native/inftarg.h"
#include "tests/i386/i386-fixture.h"

namespace {

// One traced thread as the kernel holds it.
struct fake_thread {
  // The general registers as the kernel orders them, 17 words or 68 bytes. This order differs from
  // the debugger's register numbers; greg_words maps one to the other.
  uint32_t gregs[17] = {};
  // The same floating-point state has two layouts here, 108 bytes for FSAVE and 512 for FXSAVE.
  // They are independent arrays, so a store through one does not show in the other.
  unsigned char fsave[108] = {};
  unsigned char fxsave[512] = {};
  uint32_t dr[8] = {};
  uint32_t thread_area[4] = {};
};

// Everything the fake answers from. SetUp assigns a fresh object, so threads, failure switches and
// log do not carry over between tests.
struct fake_kernel {
  std::map<int, fake_thread> threads;
  // With a switch on, both the get and the set request of that kind fail with EIO, which the code
  // under test takes as a kernel lacking them.
  bool getregs_eio = false, getfpxregs_eio = false;
  int fail_request = -1; // this request fails with EPERM
  std::vector<int> log;  // requests made, in order
};
fake_kernel kernel;

// Stands in for ptrace behind the native_ptrace pointer and keeps its convention: -1 with errno
// set on failure. A request is logged before it is checked, so refused attempts appear in the log
// as well.
long fake_ptrace(int request, int pid, CORE_ADDR addr, long data)
{
  kernel.log.push_back(request);
  auto it = kernel.threads.find(pid);
  if (it == kernel.threads.end() || request == kernel.fail_request) {
    // An unknown thread gives ESRCH even if the request is also the one chosen to fail.
    errno = it == kernel.threads.end() ? ESRCH : EPERM;
    return -1;
  }
  fake_thread &t = it->second;
  // For the block requests, data carries the address of the caller's buffer; for POKEUSER it is
  // the value itself.
  void *p = (void *)(uintptr_t)data;
  switch (request) {
  case KIV_PTRACE_GETREGS:
  case KIV_PTRACE_SETREGS:
    if (kernel.getregs_eio) {
      errno = EIO;
      return -1;
    }
    request == KIV_PTRACE_GETREGS ? memcpy(p, t.gregs, 68) : memcpy(t.gregs, p, 68);
    return 0;
  case KIV_PTRACE_GETFPXREGS:
  case KIV_PTRACE_SETFPXREGS:
    if (kernel.getfpxregs_eio) {
      errno = EIO;
      return -1;
    }
    request == KIV_PTRACE_GETFPXREGS ? memcpy(p, t.fxsave, 512) : memcpy(t.fxsave, p, 512);
    return 0;
  // The FSAVE requests have no EIO switch, since they are what the code falls back to.
  case KIV_PTRACE_GETFPREGS: memcpy(p, t.fsave, 108); return 0;
  case KIV_PTRACE_SETFPREGS: memcpy(t.fsave, p, 108); return 0;
  case KIV_PTRACE_PEEKUSER:
  case KIV_PTRACE_POKEUSER: {
    // Offsets 0 to 67 address the general registers and 252 to 283 the eight debug registers: 280
    // is (280 - 252) / 4 = 7, so dr[7]. Other or unaligned offsets leave word null and fail with
    // EIO.
    uint32_t *word = nullptr;
    if (addr < 68 && addr % 4 == 0)
      word = &t.gregs[addr / 4];
    else if (addr >= 252 && addr < 284 && addr % 4 == 0)
      word = &t.dr[(addr - 252) / 4];
    if (!word) {
      errno = EIO;
      return -1;
    }
    // A peek returns the word itself, which may look like the failure value, so a caller can tell
    // the two apart only by errno.
    errno = 0;
    if (request == KIV_PTRACE_PEEKUSER)
      return (long)*word;
    *word = (uint32_t)data;
    return 0;
  }
  case KIV_PTRACE_GET_THREAD_AREA:
    // For this request addr is an entry number, not an address, and only entry 6 exists.
    if (addr != 6) {
      errno = EINVAL;
      return -1;
    }
    memcpy(p, t.thread_area, 16);
    return 0;
  default: errno = EINVAL; return -1;
  }
}

// Routes the register code to fake_ptrace and the debug-register hooks to the Linux functions,
// with one prepared thread, 42. The tests compare three things: the register cache, the thread's
// own arrays and the log of requests.
class NatRegsTest : public I386Test {
 protected:
  void SetUp() override
  {
    I386Test::SetUp();
    kernel = fake_kernel();
    saved_ptrace_ = native_ptrace;
    native_ptrace = fake_ptrace;
    saved_low_ = i386_dr_low;
    // The hooks are filled in by position, so their order must match the members of
    // i386_dr_low_ops.
    i386_dr_low = {i386_linux_dr_set_control, i386_linux_dr_set_addr, i386_linux_dr_reset_addr,
                   i386_linux_dr_get_status, nullptr};
    push_test_target(); // inferior_ptid is process 42
    fake_thread &t = kernel.threads[42];
    // The value tells which word it came from: 0x1006 can only be word 6.
    for (int w = 0; w < 17; w++)
      t.gregs[w] = 0x1000 + w;
    for (int i = 0; i < 512; i++)
      t.fxsave[i] = 0;
    // The bytes are little-endian, 7f 03 for 0x037f. The FSAVE image gets the same control word,
    // so a fetch gives one answer whichever request served it.
    t.fxsave[0] = 0x7f; // control word 0x037f
    t.fxsave[1] = 0x03;
    t.fsave[0] = 0x7f;
    t.fsave[1] = 0x03;
  }
  void TearDown() override
  {
    native_ptrace = saved_ptrace_;
    i386_dr_low = saved_low_;
    // The tests change these globals, and the have_ptrace flags stay 0 once a fallback has been
    // taken. Without the reset, later tests would start on the fallback path.
    i386_linux_iterate_lwps = nullptr;
    have_ptrace_getregs = 1;
    have_ptrace_getfpxregs = 1;
    i386_cleanup_dregs();
    I386Test::TearDown();
  }
  static uint32_t cached(int regnum) { return reg_u32(current_regcache, regnum); }
  // Changes the cache only; the thread sees the value once store_inferior_registers is called.
  static void set_cached(int regnum, uint32_t v)
  {
    regcache_raw_supply(current_regcache, regnum, &v);
  }
  native_ptrace_ftype saved_ptrace_;
  i386_dr_low_ops saved_low_;
};

// Register number -> word of the kernel's block.
const std::pair<int, int> greg_words[] = {
    {0, 6},  {1, 1},   {2, 2},   {3, 0},  {4, 15}, {5, 5},  {6, 3},   {7, 4},   {8, 12},
    {9, 14}, {10, 13}, {11, 16}, {12, 7}, {13, 8}, {14, 9}, {15, 10}, {41, 11},
};

TEST_F(NatRegsTest, FetchAllWithBlockRequests)
{
  // -1 asks for all registers.
  fetch_inferior_registers(-1);
  for (auto [reg, word] : greg_words)
    EXPECT_EQ(cached(reg), 0x1000u + word) << "register " << reg;
  EXPECT_EQ(cached(I386_ST0_REGNUM + 8), 0x37fu);
  // One request per block is enough, and no word-wise access may appear.
  EXPECT_EQ(kernel.log, (std::vector<int>{KIV_PTRACE_GETREGS, KIV_PTRACE_GETFPXREGS}));

  // The block written back from the cache is the one read.
  uint32_t block[17] = {};
  // The 17 pairs of greg_words cover all 17 words, so a slot left unfilled would stay 0 and fail
  // the comparison.
  fill_gregset(block, -1);
  EXPECT_EQ(memcmp(block, kernel.threads[42].gregs, sizeof block), 0);
}

TEST_F(NatRegsTest, StoreOneRegisterChangesOnlyIt)
{
  fetch_inferior_registers(-1);
  uint32_t before[17];
  memcpy(before, kernel.threads[42].gregs, sizeof before);
  for (auto [reg, word] : greg_words) {
    SCOPED_TRACE(reg);
    // Undoes the previous round's store, so that each register is judged against the same starting
    // block.
    memcpy(kernel.threads[42].gregs, before, sizeof before);
    uint32_t old = cached(reg);
    set_cached(reg, 0xabcd0000u + reg);
    kernel.log.clear();
    store_inferior_registers(reg);
    // Storing one register reads the block, changes one word and writes the whole block back.
    // Without the read, the other 16 words would depend on the cache alone.
    EXPECT_EQ(kernel.log, (std::vector<int>{KIV_PTRACE_GETREGS, KIV_PTRACE_SETREGS}));
    for (int w = 0; w < 17; w++)
      EXPECT_EQ(kernel.threads[42].gregs[w], w == word ? 0xabcd0000u + reg : before[w]) << w;
    set_cached(reg, old);
  }
}

TEST_F(NatRegsTest, KernelWithoutBlockRequestsUsesTheUserArea)
{
  // The first refused block request clears have_ptrace_getregs, and the fetch still completes,
  // word by word.
  kernel.getregs_eio = true;
  fetch_inferior_registers(-1);
  EXPECT_EQ(have_ptrace_getregs, 0);
  for (auto [reg, word] : greg_words)
    EXPECT_EQ(cached(reg), 0x1000u + word) << "register " << reg;
  EXPECT_EQ(cannot_fetch_register(0), 0);
  EXPECT_EQ(cannot_fetch_register(20), 1) << "no user-area slot for st4";

  // From now on every access is word-wise; no block request is tried again.
  kernel.log.clear();
  // Register 8 is word 12 of the block, so the poke must land in gregs[12].
  set_cached(8, 0x08049999);
  store_inferior_registers(8);
  fetch_inferior_registers(3);
  EXPECT_EQ(kernel.log, (std::vector<int>{KIV_PTRACE_POKEUSER, KIV_PTRACE_PEEKUSER}));
  EXPECT_EQ(kernel.threads[42].gregs[12], 0x08049999u);

  // With the thread gone, the word-wise path fails with ESRCH, and its message can name the single
  // register concerned.
  kernel.threads.erase(42); // the process vanished
  EXPECT_EQ(error_of([] { fetch_inferior_registers(0); }),
            std::string("Couldn't read register eax (#0): ") + strerror(ESRCH) + ".");
  EXPECT_EQ(error_of([] { store_inferior_registers(1); }),
            std::string("Couldn't write register ecx (#1): ") + strerror(ESRCH) + ".");
}

TEST_F(NatRegsTest, KernelWithoutFxsaveFallsBackOnce)
{
  kernel.getfpxregs_eio = true;
  fetch_inferior_registers(I386_ST0_REGNUM + 8);
  EXPECT_EQ(kernel.log, (std::vector<int>{KIV_PTRACE_GETFPXREGS, KIV_PTRACE_GETFPREGS}));
  EXPECT_EQ(cached(I386_ST0_REGNUM + 8), 0x37fu);
  // The log is emptied to show that the refused FXSAVE request is not tried a second time.
  kernel.log.clear();
  fetch_inferior_registers(I386_ST0_REGNUM + 8);
  store_inferior_registers(I386_ST0_REGNUM + 8);
  // The fetch makes the first request. The store makes the other two, since it reads the block
  // before changing it.
  EXPECT_EQ(kernel.log,
            (std::vector<int>{KIV_PTRACE_GETFPREGS, KIV_PTRACE_GETFPREGS, KIV_PTRACE_SETFPREGS}));
}

TEST_F(NatRegsTest, RequestFailuresAreErrors)
{
  struct row {
    int failing;
    bool store;
    int regno;
    const char *message;
  };
  // Register 0 goes through the general block and register 20 through the floating-point block. In
  // the store rows the read before the write succeeds, so the write error is the one seen.
  const row rows[] = {
      {KIV_PTRACE_GETREGS, false, 0, "Couldn't get registers"},
      {KIV_PTRACE_SETREGS, true, 0, "Couldn't write registers"},
      {KIV_PTRACE_GETFPXREGS, false, 20, "Couldn't read floating-point and SSE registers"},
      {KIV_PTRACE_SETFPXREGS, true, 20, "Couldn't write floating-point and SSE registers"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.message);
    kernel.fail_request = r.failing;
    std::string msg = error_of(
        [&] { r.store ? store_inferior_registers(r.regno) : fetch_inferior_registers(r.regno); });
    EXPECT_EQ(msg, std::string(r.message) + ": " + strerror(EPERM) + ".");
    // EPERM is a real failure, not a missing request, so it must not switch the code to the
    // fallback.
    EXPECT_EQ(have_ptrace_getregs, 1);
    EXPECT_EQ(have_ptrace_getfpxregs, 1);
  }
  kernel.fail_request = -1;
  EXPECT_NE(problem_of([] {
              fetch_inferior_registers(50);
            }).find("Got request for bad register number 50."),
            std::string::npos);
  // -1 already means all registers, so -2 is the nearest negative number that is invalid.
  EXPECT_NE(problem_of([] {
              store_inferior_registers(-2);
            }).find("Got request to store bad register number -2."),
            std::string::npos);
}

TEST_F(NatRegsTest, DebugRegistersReachEveryLwp)
{
  // Static, because the iteration callback below is a plain function pointer and cannot capture a
  // local variable.
  static std::vector<int> lwps;
  lwps = {100, 101, 102};
  for (int lwp : lwps)
    kernel.threads[lwp];
  i386_linux_iterate_lwps = [](void (*fn)(int, void *), void *data) {
    for (int lwp : lwps)
      fn(lwp, data);
  };
  // The first watchpoint takes debug register 0 and the second takes 1. Every listed thread must
  // get both addresses and the same control word.
  ASSERT_EQ(i386_insert_watchpoint(0x0804a000, 4, hw_write), 0);
  ASSERT_EQ(i386_insert_watchpoint(0x0804a010, 1, hw_access), 0);
  for (int lwp : {100, 101, 102}) {
    SCOPED_TRACE(lwp);
    EXPECT_EQ(kernel.threads[lwp].dr[0], 0x0804a000u);
    EXPECT_EQ(kernel.threads[lwp].dr[1], 0x0804a010u);
    EXPECT_EQ(kernel.threads[lwp].dr[7], dr_control_mirror);
  }
  // A thread that appears later gets the same state.
  kernel.threads[103];
  lwps.push_back(103);
  // The new thread starts with zeroed debug registers. Adding it to the list only serves later
  // changes; this call copies the current state into it.
  i386_linux_new_lwp(103);
  EXPECT_EQ(kernel.threads[103].dr[1], 0x0804a010u);
  EXPECT_EQ(kernel.threads[103].dr[7], dr_control_mirror);

  ASSERT_EQ(i386_remove_watchpoint(0x0804a000, 4, hw_write), 0);
  // Removal clears register 0 in all four threads, including the one added later.
  for (int lwp : {100, 101, 102, 103})
    EXPECT_EQ(kernel.threads[lwp].dr[0], 0u);

  // The status is read from the thread that stopped.
  inferior_ptid = ptid_build(42, 101, 0);
  // Bit 1 of the status register reports a hit on debug register 1, hence the address 0x0804a010.
  // The second argument of ptid_build picks the thread whose status is read.
  kernel.threads[101].dr[6] = 0x2;
  CORE_ADDR addr = 0;
  EXPECT_EQ(i386_stopped_data_address(&addr), 1);
  EXPECT_EQ(addr, 0x0804a010u);
  inferior_ptid = ptid_build(42, 999, 0); // no such thread: status reads as 0
  EXPECT_EQ(i386_stopped_by_watchpoint(), 0);

  // Thread 102 is still in the list, so the next insertion reaches it and fails with ESRCH.
  kernel.threads.erase(102);
  EXPECT_EQ(error_of([] { i386_insert_watchpoint(0x0804a020, 4, hw_write); }),
            std::string("Couldn't write debug register: ") + strerror(ESRCH) + ".");
  // Only debug registers 0 to 3 hold addresses, so 4 is out of range.
  EXPECT_NE(problem_of([] { i386_linux_dr_set_addr(4, 0); }).find("regnum"), std::string::npos);
}

TEST_F(NatRegsTest, ThreadAreaBase)
{
  // The second word of the entry is the base address.
  kernel.threads[42].thread_area[1] = 0xf7d00740;
  void *base = nullptr;
  EXPECT_EQ(ps_get_thread_area(nullptr, 42, 6, &base), 0);
  EXPECT_EQ((uintptr_t)base, 0xf7d00740u);
  // Entry 7 and, below, thread 77 do not exist; both failures come back as 1, not as an error
  // message.
  EXPECT_EQ(ps_get_thread_area(nullptr, 42, 7, &base), 1);
  EXPECT_EQ(ps_get_thread_area(nullptr, 77, 6, &base), 1);
}

TEST_F(NatRegsTest, UserAreaLayout)
{
  // The result is the given base plus four bytes per word: register 8 is word 12, so 0x100 + 48 =
  // 0x130.
  for (auto [reg, word] : greg_words)
    EXPECT_EQ(register_u_addr(0x100, reg), 0x100u + 4 * word);
  // The size reaches to the end of the debug registers: 252 + 8 * 4 = 284.
  EXPECT_EQ(kernel_u_size(), 284);
}

} // namespace
