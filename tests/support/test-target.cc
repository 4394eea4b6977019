// The test target: memory from object files and an overlay, a register
// array, scripted stop events and injected memory failures.

#include "tests/support/test-target.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <utility>

#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/regcache.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "kox/kox.h"

target_struct test_target_ops;

namespace {

// A run of memory the target serves, with the name info target shows.
struct piece {
  CORE_ADDR addr;
  std::vector<unsigned char> bytes;
  std::string name;

  uint64_t end() const { return uint64_t{addr} + bytes.size(); }
};

struct stop_event {
  ptid_t ptid;
  target_waitstatus status;
  std::vector<test_target_reg> regs;
  std::function<void()> before;
};

struct state {
  std::vector<std::string> files;
  std::vector<piece> pieces;
  std::map<CORE_ADDR, unsigned char> overlay; // bytes written
  std::vector<std::pair<CORE_ADDR, CORE_ADDR>> failures;
  std::vector<uint32_t> registers = std::vector<uint32_t>(16);
  std::vector<int> fetches, stores;
  std::vector<int> withheld, refused;
  std::deque<stop_event> events;
  std::vector<test_target_resume> resumes;
  int closes = 0, kills = 0;
  // Threads with registers of their own, by lwp (or pid when no lwp).
  std::map<long, std::vector<uint32_t>> thread_registers;
  std::vector<std::pair<CORE_ADDR, CORE_ADDR>> refused_writes;
  std::vector<ptid_t> wait_ptids;
};

state st;

// The name of a thread, "LWP N" (defined with the scripting block below).
char *test_pid_to_str(ptid_t ptid);

long thread_key(ptid_t ptid)
{
  return ptid.lwp != 0 ? ptid.lwp : -(long)ptid.pid;
}

// The register array of the current thread.
std::vector<uint32_t> &current_registers(void)
{
  auto it = st.thread_registers.find(thread_key(inferior_ptid));
  return it != st.thread_registers.end() ? it->second : st.registers;
}

const piece *find_piece(CORE_ADDR addr)
{
  for (const piece &p : st.pieces)
    if (addr >= p.addr && addr < p.end())
      return &p;
  return nullptr;
}

int test_xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write, mem_attrib *,
                     target_struct *)
{
  const piece *p = find_piece(memaddr);
  if (p == nullptr || len <= 0) {
    errno = EIO;
    return 0;
  }
  int n = static_cast<int>(std::min<uint64_t>(len, p->end() - memaddr));
  for (const auto &[lo, hi] : st.failures) {
    if (memaddr >= lo && memaddr < hi) {
      errno = EIO;
      return 0;
    }
    if (lo > memaddr && lo - memaddr < static_cast<CORE_ADDR>(n))
      n = static_cast<int>(lo - memaddr);
  }
  if (write)
    for (const auto &[lo, hi] : st.refused_writes)
      if (memaddr < hi && lo < memaddr + n) {
        errno = EIO;
        return 0;
      }
  for (int i = 0; i < n; i++) {
    CORE_ADDR a = memaddr + i;
    if (write) {
      st.overlay[a] = myaddr[i];
    } else {
      auto it = st.overlay.find(a);
      myaddr[i] = it != st.overlay.end() ? it->second : p->bytes[a - p->addr];
    }
  }
  return n;
}

void test_close(int)
{
  st.closes++;
}

void test_files_info(target_struct *)
{
  for (const std::string &f : st.files)
    printf_filtered("\tObject file `%s'.\n", f.c_str());
  for (const piece &p : st.pieces)
    printf_filtered("\t0x%08x - 0x%08x is %s\n", (unsigned)p.addr, (unsigned)p.end(),
                    p.name.c_str());
}

void test_resume(ptid_t ptid, int step, enum target_signal signal)
{
  st.resumes.push_back({ptid, step, signal});
}

ptid_t test_wait(ptid_t ptid, target_waitstatus *status)
{
  st.wait_ptids.push_back(ptid);
  if (st.events.empty())
    error("The test target has no stop event queued.");
  stop_event ev = st.events.front();
  st.events.pop_front();
  if (ev.before)
    ev.before();
  *status = ev.status;
  if (!ev.regs.empty()) {
    std::vector<uint32_t> &regs = st.thread_registers.count(thread_key(ev.ptid))
                                      ? st.thread_registers[thread_key(ev.ptid)]
                                      : st.registers;
    for (const test_target_reg &r : ev.regs)
      if (r.regno >= 0 && r.regno < (int)regs.size())
        regs[r.regno] = r.value;
  }
  return ev.ptid;
}

bool listed(const std::vector<int> &list, int regno)
{
  return std::find(list.begin(), list.end(), regno) != list.end();
}

// The registers of the array that exist in the live cache.
int suppliable_registers(void)
{
  if (current_regcache == nullptr)
    return 0;
  return std::min<int>(static_cast<int>(current_registers().size()),
                       static_cast<int>(current_regcache->descr->nr_raw_registers));
}

void supply_one(int regno)
{
  if (listed(st.withheld, regno))
    return;
  unsigned char buf[MAX_REGISTER_SIZE];
  store_unsigned_integer(buf, register_size(current_kivarch, regno), current_registers()[regno]);
  regcache_raw_supply(current_regcache, regno, buf);
}

void test_fetch_registers(int regno)
{
  st.fetches.push_back(regno);
  int n = suppliable_registers();
  if (regno < 0) {
    for (int i = 0; i < n; i++)
      supply_one(i);
  } else if (regno < n)
    supply_one(regno);
}

void test_store_registers(int regno)
{
  st.stores.push_back(regno);
  int n = suppliable_registers();
  for (int i = regno < 0 ? 0 : regno; i < (regno < 0 ? n : std::min(regno + 1, n)); i++) {
    if (listed(st.refused, i))
      error("The test target refuses to store register %d.", i);
    unsigned char buf[MAX_REGISTER_SIZE];
    regcache_raw_collect(current_regcache, i, buf);
    int size = register_size(current_kivarch, i);
    // The array keeps 32 bits; wider registers keep their low 8 bytes.
    current_registers()[i] =
        static_cast<uint32_t>(extract_unsigned_integer(buf, size < 8 ? size : 8));
  }
}

void test_prepare_to_store(void)
{
}

void test_mourn_inferior(void)
{
  unpush_target(&test_target_ops);
  generic_mourn_inferior();
}

void test_kill(void)
{
  st.kills++;
  test_mourn_inferior();
}

int test_thread_alive(ptid_t)
{
  return 1;
}

// Adds the contents of every section of ABFD that the program's memory
// holds: allocated sections with contents (loadable sections of an
// executable, memory segments of a core), and allocated sections without
// contents (.bss) as zeros.
std::string add_sections(kox *abfd)
{
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_ALLOCATED) == 0 || s->size == 0)
      continue;
    piece p{s->vma, std::vector<unsigned char>(s->size), s->name};
    if ((s->flags & KOX_SEC_HAS_CONTENTS) != 0 &&
        !kox_get_section_contents(abfd, s, p.bytes.data(), 0, s->size))
      return std::string(s->name) + ": " + kox_errmsg(kox_get_error());
    st.pieces.push_back(std::move(p));
  }
  return "";
}

} // namespace

void test_target_reset(void)
{
  st = state();
  target_struct &t = test_target_ops;
  t = target_struct{};
  t.to_shortname = "test";
  t.to_longname = "Test target";
  t.to_doc = "Use the test target (unit tests only).";
  t.to_close = test_close;
  t.to_resume = test_resume;
  t.to_wait = test_wait;
  t.to_fetch_registers = test_fetch_registers;
  t.to_store_registers = test_store_registers;
  t.to_prepare_to_store = test_prepare_to_store;
  t.to_xfer_memory = test_xfer_memory;
  t.to_files_info = test_files_info;
  t.to_kill = test_kill;
  t.to_mourn_inferior = test_mourn_inferior;
  t.to_thread_alive = test_thread_alive;
  t.to_pid_to_str = test_pid_to_str;
  t.to_stratum = process_stratum;
  t.to_has_memory = 1;
  t.to_has_stack = 1;
  t.to_has_registers = 1;
  t.to_has_execution = 1;
  t.to_xfer_partial = default_partial_transfer;
  t.to_magic = OPS_MAGIC;
}

std::string test_target_load_file(const char *path)
{
  kox *abfd = kox_openr(path, nullptr);
  if (abfd == nullptr)
    return std::string(path) + ": " + kox_errmsg(kox_get_error());
  std::string err;
  if (!kox_check_format(abfd, kox_object) && !kox_check_format(abfd, kox_core))
    err = std::string(path) + ": " + kox_errmsg(kox_get_error());
  else
    err = add_sections(abfd);
  kox_close(abfd);
  if (err.empty())
    st.files.push_back(path);
  return err;
}

void test_target_add_memory(CORE_ADDR addr, const std::vector<unsigned char> &bytes)
{
  st.pieces.push_back(piece{addr, bytes, "memory"});
}

void test_target_fail_memory(CORE_ADDR lo, CORE_ADDR hi)
{
  st.failures.emplace_back(lo, hi);
}

void test_target_set_register_count(int count)
{
  st.registers.assign(count, 0);
}

uint32_t test_target_register(int regno)
{
  return st.registers.at(regno);
}

void test_target_set_register(int regno, uint32_t value)
{
  st.registers.at(regno) = value;
}

void test_target_withhold_register(int regno)
{
  st.withheld.push_back(regno);
}

void test_target_refuse_store(int regno)
{
  st.refused.push_back(regno);
}

const std::vector<int> &test_target_fetch_requests(void)
{
  return st.fetches;
}

const std::vector<int> &test_target_store_requests(void)
{
  return st.stores;
}

void test_target_queue_stop(ptid_t ptid, const target_waitstatus &status)
{
  st.events.push_back({ptid, status, {}, nullptr});
}

const std::vector<test_target_resume> &test_target_resumes(void)
{
  return st.resumes;
}

int test_target_close_count(void)
{
  return st.closes;
}

int test_target_kill_count(void)
{
  return st.kills;
}

// ---------------------------------------------------------------------
// Scripting run control.

namespace {

char *test_pid_to_str(ptid_t ptid)
{
  static char buf[64];
  if (ptid.lwp == 0)
    return normal_pid_to_str(ptid);
  snprintf(buf, sizeof buf, "LWP %d", ptid.lwp);
  return buf;
}

} // namespace

void test_target_set_thread_register(ptid_t ptid, int regno, uint32_t value)
{
  auto it = st.thread_registers.find(thread_key(ptid));
  if (it == st.thread_registers.end())
    it = st.thread_registers.emplace(thread_key(ptid), st.registers).first;
  if (regno >= 0 && regno < (int)it->second.size())
    it->second[regno] = value;
}

uint32_t test_target_thread_register(ptid_t ptid, int regno)
{
  auto it = st.thread_registers.find(thread_key(ptid));
  const std::vector<uint32_t> &regs = it != st.thread_registers.end() ? it->second : st.registers;
  return regno >= 0 && regno < (int)regs.size() ? regs[regno] : 0;
}

void test_target_queue_event(ptid_t ptid, const target_waitstatus &status,
                             const std::vector<test_target_reg> &regs, std::function<void()> before)
{
  st.events.push_back({ptid, status, regs, std::move(before)});
}

int test_target_events_left(void)
{
  return static_cast<int>(st.events.size());
}

void test_target_refuse_writes(CORE_ADDR lo, CORE_ADDR hi)
{
  st.refused_writes.emplace_back(lo, hi);
}

std::vector<unsigned char> test_target_written(CORE_ADDR addr, int len)
{
  std::vector<unsigned char> out;
  for (int i = 0; i < len; i++) {
    auto it = st.overlay.find(addr + i);
    if (it == st.overlay.end())
      return {};
    out.push_back(it->second);
  }
  return out;
}

const std::vector<ptid_t> &test_target_wait_ptids(void)
{
  return st.wait_ptids;
}
