// Breakpoint shadows of kivserver.

#include "server/shadows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "server/low-target.h"
#include "server/packet-io.h"

namespace {

// Plants breakpoint instructions in the program's memory and keeps the bytes they replaced, so
// that reads show the program's own code and writes change it without removing a breakpoint.
// set_breakpoint_instruction has to run before the first insertion, because bp_insn and bp_len
// serve the whole list. A stop address goes to run_breakpoint_handler. Stepping over a breakpoint
// lifts it and plants a temporary one, whose handler puts the first back.
server_breakpoint *breakpoints = nullptr;
unsigned char bp_insn[8];
int bp_len = 0;

void write_insn(server_breakpoint *bp)
{
  the_target->poke_memory(bp->address, bp_insn, bp_len);
}

void write_saved(server_breakpoint *bp)
{
  the_target->poke_memory(bp->address, bp->saved, bp_len);
}

// Calls COPY(buffer offset, saved-bytes offset, count) for the part of each
// breakpoint's instruction area inside [START, START + LEN).
template <typename F>
void for_each_overlap(uint64_t start, int len, F copy)
{
  // Both ranges are half-open. With a 4-byte instruction at 0x1000 and a request for 8 bytes from
  // 0x1002, lo is 0x1002 and hi 0x1004: buffer offset 0, saved offset 2, count 2.
  uint64_t end = start + (uint64_t)len;
  for (server_breakpoint *bp = breakpoints; bp != nullptr; bp = bp->next) {
    uint64_t lo = std::max(bp->address, start);
    uint64_t hi = std::min(bp->address + (uint64_t)bp_len, end);
    if (lo >= hi)
      continue;
    copy(bp, (size_t)(lo - start), (size_t)(lo - bp->address), (size_t)(hi - lo));
  }
}

} // namespace

void set_breakpoint_instruction(const unsigned char *bytes, int length)
{
  // The limit of 8 also covers the saved array of a breakpoint, which has the same size.
  if (length < 0 || length > (int)sizeof bp_insn)
    error("Breakpoint instruction of %d bytes", length);
  memcpy(bp_insn, bytes, (size_t)length);
  bp_len = length;
}

server_breakpoint *insert_server_breakpoint(uint64_t addr, void (*handler)(uint64_t))
{
  if (bp_len == 0)
    error("Target does not support breakpoints.");
  auto *bp = new server_breakpoint;
  bp->address = addr;
  bp->handler = handler;
  // Reads go straight to the target: a second breakpoint at the same
  // address must save the program's byte, not the first one's saved copy.
  the_target->peek_memory(addr, bp->saved, bp_len);
  write_insn(bp);
  bp->next = breakpoints;
  breakpoints = bp;
  return bp;
}

void delete_server_breakpoint(server_breakpoint *bp)
{
  // p points at the link that leads to the current record, so unlinking the head needs no special
  // case.
  for (server_breakpoint **p = &breakpoints; *p != nullptr; p = &(*p)->next) {
    if (*p == bp) {
      *p = bp->next;
      write_saved(bp);
      delete bp;
      return;
    }
  }
  server_warning("Could not find breakpoint in list.");
}

server_breakpoint *find_server_breakpoint(uint64_t addr)
{
  for (server_breakpoint *bp = breakpoints; bp != nullptr; bp = bp->next)
    if (bp->address == addr)
      return bp;
  return nullptr;
}

int run_breakpoint_handler(uint64_t stop_addr)
{
  server_breakpoint *bp = find_server_breakpoint(stop_addr);
  if (bp == nullptr)
    return 0;
  if (bp->lifted) {
    server_warning("Hit a removed breakpoint?");
    return 0;
  }
  // The handler may delete this very breakpoint, as step_over_done_handler does, so bp must not be
  // used after the call. A breakpoint without a handler still counts as hit.
  if (bp->handler != nullptr)
    bp->handler(stop_addr);
  return 1;
}

void lift_server_breakpoint(uint64_t addr)
{
  server_breakpoint *bp = find_server_breakpoint(addr);
  if (bp == nullptr)
    error("Could not find breakpoint in list (uninserting).");
  write_saved(bp);
  // The record stays in the list while lifted: later writes keep its saved bytes up to date but
  // put no breakpoint instruction in memory.
  bp->lifted = 1;
}

void restore_server_breakpoint(uint64_t addr)
{
  server_breakpoint *bp = find_server_breakpoint(addr);
  if (bp == nullptr)
    error("Could not find breakpoint in list (uninserting).");
  if (!bp->lifted)
    error("Breakpoint already inserted at reinsert time.");
  write_insn(bp);
  bp->lifted = 0;
}

void step_over_by_breakpoint(uint64_t stop_addr, uint64_t next_addr)
{
  insert_server_breakpoint(next_addr, step_over_done_handler);
  server_breakpoint *orig = find_server_breakpoint(stop_addr);
  if (orig == nullptr)
    error("Could not find original breakpoint in list.");
  server_breakpoint *tmp = find_server_breakpoint(next_addr);
  if (tmp == nullptr)
    error("Could not find breakpoint in list (reinserting by breakpoint).");
  // The link tells step_over_done_handler which breakpoint to put back when the program reaches
  // next_addr.
  tmp->replant = orig;
  lift_server_breakpoint(stop_addr);
}

void step_over_done_handler(uint64_t stop_addr)
{
  server_breakpoint *tmp = find_server_breakpoint(stop_addr);
  if (tmp == nullptr)
    error("lost the stopping breakpoint.");
  server_breakpoint *orig = tmp->replant;
  if (orig == nullptr)
    error("no breakpoint to reinsert");
  // The original is replanted before the temporary breakpoint goes, since the link to it is lost
  // with tmp.
  write_insn(orig);
  orig->lifted = 0;
  delete_server_breakpoint(tmp);
}

void hide_breakpoints_in_read(uint64_t addr, unsigned char *buf, int len)
{
  for_each_overlap(addr, len, [buf](server_breakpoint *bp, size_t boff, size_t soff, size_t n) {
    memcpy(buf + boff, bp->saved + soff, n);
  });
}

void keep_breakpoints_in_write(uint64_t addr, unsigned char *buf, int len)
{
  for_each_overlap(addr, len, [buf](server_breakpoint *bp, size_t boff, size_t soff, size_t n) {
    // The new bytes must be saved before the instruction covers them in the buffer; the other way
    // round, the saved copy would hold the breakpoint itself.
    memcpy(bp->saved + soff, buf + boff, n);
    if (!bp->lifted)
      memcpy(buf + boff, bp_insn + soff, n);
  });
}

void delete_all_server_breakpoints(void)
{
  while (breakpoints != nullptr)
    delete_server_breakpoint(breakpoints);
}

void forget_server_breakpoints(void)
{
  while (breakpoints != nullptr) {
    // The link is read first because the record is freed on the next line.
    server_breakpoint *next = breakpoints->next;
    delete breakpoints;
    breakpoints = next;
  }
}

int server_read_memory(uint64_t addr, unsigned char *buf, int len)
{
  int res = the_target->peek_memory(addr, buf, len);
  hide_breakpoints_in_read(addr, buf, len);
  return res;
}

int server_write_memory(uint64_t addr, const unsigned char *buf, int len)
{
  // The filter alters its buffer, so it works on a copy and the caller's bytes stay as they were.
  std::vector<unsigned char> copy(buf, buf + len);
  keep_breakpoints_in_write(addr, copy.data(), len);
  return the_target->poke_memory(addr, copy.data(), len);
}
