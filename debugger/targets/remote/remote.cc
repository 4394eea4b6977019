// The remote targets: the four vectors, connecting, closing, detaching,
// killing and mourning, resuming and waiting, and the register, memory,
// thread and breakpoint operations of the vectors.  The packet texts are
// built and decoded in the remote-*.cc files; this file moves them over
// the connection and applies them to the debugger's state.

#include "debugger/targets/remote/remote.h"
#include "debugger/targets/remote/remote-fileio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <unordered_set>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/corefile.h"
#include "debugger/base/io/event-loop.h"
#include "debugger/command/event-top.h"
#include "debugger/command/top.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/memattr.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote-settings.h"
#include "debugger/base/io/serial.h"
#include "debugger/targets/solib/solib.h"
#include "debugger/symbols/symfile.h"
#include "debugger/targets/run/thread.h"
#include "debugger/symbols/types/typeprint.h" // catch_error_quietly
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"

target_struct remote_ops;
target_struct extended_remote_ops;
target_struct remote_async_ops;
target_struct extended_async_remote_ops;

int remote_wait_forever = 1;
int remote_general_thread = -2;
int remote_continue_thread = -2;
int remote_use_threadinfo_query;
int remote_use_threadextra_query;

// Whether the debugger's terminal input is watched (asynchronous
// vectors).
static int remote_async_terminal_ours;
// Whether the UDP warning was printed.
static int remote_udp_warned;
// Set when the program was terminated by a signal: a later kill sends
// nothing.
static int remote_kill_kludge;
// The last "g" block as received.  A "G" starts from it, so that the
// bytes of the block that belong to no register of the debugger (a stub's
// own registers) go back as they came.
static std::vector<unsigned char> remote_last_g_block;

// How many non-block replies a "g" may be followed by before the stub is
// taken to be confused.
enum { MAX_BAD_REGISTER_PACKETS = 4 };
// How many rounds of a thread listing are accepted: far more threads
// than a program has, and a bound against a stub that never says "l".
enum { MAX_THREAD_LIST_ROUNDS = 100000 };
// How many thread ids one listing may bring: more than a process has
// threads by default, and a bound against a stub that lists new ids for
// ever.
enum { MAX_LISTED_THREADS = 32768 };

// ---------------------------------------------------------------------
// Sending and receiving.

static long rps(void)
{
  return remote_get_arch_state()->remote_packet_size;
}

static long remote_packet_size_of_target(void)
{
  return rps();
}

// A receive buffer of SIZE bytes.
struct reply_buffer {
  std::vector<char> bytes;
  explicit reply_buffer(long size) : bytes(size > 16 ? size : 16, '\0') {}
  char *data() { return bytes.data(); }
  long size() const { return static_cast<long>(bytes.size()); }
};

static void send(const std::string &packet)
{
  putpkt(packet.c_str());
}

// Reads one reply into BUF (not waiting for ever).
static void receive(reply_buffer &buf)
{
  getpkt(buf.data(), buf.size(), 0);
}

// Sends PACKET and reads the reply into BUF; an "E" reply is an error.
static void exchange(const std::string &packet, reply_buffer &buf)
{
  if (static_cast<long>(packet.size()) >= buf.size())
    internal_error(__FILE__, __LINE__, "remote packet of %ld bytes does not fit its buffer",
                   static_cast<long>(packet.size()));
  memcpy(buf.data(), packet.c_str(), packet.size() + 1);
  remote_exchange(buf.data(), buf.size());
}

static void check_connected(const char *message)
{
  if (remote_desc == nullptr)
    error("%s", message);
}

// ---------------------------------------------------------------------
// Threads.

void remote_select_thread(int th, int gen)
{
  int *state = gen ? &remote_general_thread : &remote_continue_thread;
  if (*state == th)
    return;
  reply_buffer buf(rps());
  send(remote_thread_select_packet(th, gen));
  receive(buf); // not examined
  *state = th;
}

static char *remote_target_pid_to_str(ptid_t ptid)
{
  static char buf[32];
  snprintf(buf, sizeof buf, "Thread %d", ptid_get_pid(ptid));
  return buf;
}

void remote_record_thread(int th)
{
  remote_general_thread = th;
  ptid_t ptid = pid_to_ptid(th);
  if (!in_thread_list(ptid)) {
    add_thread(ptid);
    ui_out_text(uiout, "[New ");
    ui_out_text(uiout, target_pid_to_str(ptid));
    ui_out_text(uiout, "]\n");
  }
}

static int remote_target_thread_alive(ptid_t ptid)
{
  reply_buffer buf(rps());
  send(remote_thread_alive_packet(ptid_get_pid(ptid)));
  receive(buf);
  return buf.data()[0] == 'O' && buf.data()[1] == 'K';
}

static ptid_t remote_query_current_thread(ptid_t oldpid)
{
  reply_buffer buf(rps());
  send("qC");
  receive(buf);
  if (buf.data()[0] == 'Q' && buf.data()[1] == 'C') {
    int64_t th;
    const char *end = unpack_varlen_hex(buf.data() + 2, &th);
    if (end != buf.data() + 2)
      return pid_to_ptid(static_cast<int>(th));
  }
  return oldpid;
}

static void add_thread_if_new(int th)
{
  ptid_t ptid = pid_to_ptid(th);
  if (!in_thread_list(ptid))
    add_thread(ptid);
}

// The legacy listing with "qL".
static void remote_legacy_find_new_threads(void)
{
  long size = rps();
  int max_count = 32;
  if (max_count * 16 + 26 >= size)
    max_count = static_cast<int>(size / 16) - 2;
  std::string reference(16, '0');
  reply_buffer buf(size);
  for (int round = 0; round < 1001; round++) {
    char packet[64];
    snprintf(packet, sizeof packet, "qL%c%02x%s", round == 0 ? '1' : '0', max_count,
             reference.c_str());
    send(packet);
    receive(buf);
    remote_legacy_thread_list list;
    if (!remote_parse_legacy_thread_list(buf.data(), max_count, size, &list) ||
        (list.count == 0 && !list.done)) {
      warning("RMT ERROR : failed to get remote thread list\n");
      return;
    }
    if (list.count > max_count) {
      warning("RMT ERROR: threadlist response longer than requested\n");
      return;
    }
    for (int th : list.threads)
      add_thread_if_new(th);
    if (list.done)
      return;
    if (list.threads.empty())
      return;
    char last[17];
    snprintf(last, sizeof last, "%016x", static_cast<unsigned>(list.threads.back()));
    reference = last;
  }
  warning("Remote fetch threadlist -infinite loop-\n");
}

static void remote_target_find_new_threads(void)
{
  check_connected("Command can only be used when connected to the remote target.");
  if (remote_use_threadinfo_query) {
    reply_buffer buf(rps());
    send("qfThreadInfo");
    receive(buf);
    if (buf.data()[0] != '\0') {
      // The ids already known, looked up in a set: a search of the
      // thread list for each listed id would make a long listing
      // quadratically slow.
      std::unordered_set<int> known;
      iterate_over_threads(
          [](thread_info *tp, void *data) {
            static_cast<std::unordered_set<int> *>(data)->insert(ptid_get_pid(tp->ptid));
            return 0;
          },
          &known);
      std::vector<int> threads;
      long listed = 0;
      int first = 0;
      for (int round = 0; remote_parse_thread_list_reply(buf.data(), threads); round++) {
        if (round >= MAX_THREAD_LIST_ROUNDS)
          error("The remote target's thread list does not end.");
        listed += static_cast<long>(threads.size());
        if (listed > MAX_LISTED_THREADS)
          error("The remote target lists more than %d threads.", MAX_LISTED_THREADS);
        if (round == 0 && !threads.empty())
          first = threads.front();
        for (int th : threads)
          if (known.insert(th).second)
            add_thread(pid_to_ptid(th));
        threads.clear();
        send("qsThreadInfo");
        receive(buf);
      }
      // No stop reply has named a thread yet (the stub names none before
      // its thread support starts, and a program it attached to is listed
      // before it is ever resumed): the stub lists the thread that stopped
      // first.
      if (listed > 0 && ptid_equal(inferior_ptid, pid_to_ptid(REMOTE_NULL_PID)))
        inferior_ptid = pid_to_ptid(first);
      return;
    }
  }
  remote_use_threadinfo_query = 0;
  remote_legacy_find_new_threads();
  if (ptid_equal(inferior_ptid, pid_to_ptid(REMOTE_NULL_PID)))
    inferior_ptid = remote_query_current_thread(inferior_ptid);
}

static char *remote_threads_extra_info(thread_info *tp)
{
  static char display[101];
  if (remote_desc == nullptr)
    internal_error(__FILE__, __LINE__, "remote_threads_extra_info");
  int th = ptid_get_pid(tp->ptid);
  reply_buffer buf(rps());
  std::string text;
  if (remote_use_threadextra_query) {
    char packet[64];
    snprintf(packet, sizeof packet, "qThreadExtraInfo,%x", static_cast<unsigned>(th));
    send(packet);
    receive(buf);
    if (buf.data()[0] != '\0') {
      text = remote_parse_thread_extra_info(buf.data());
      snprintf(display, sizeof display, "%s", text.c_str());
      return display;
    }
  }
  remote_use_threadextra_query = 0;
  char packet[64];
  snprintf(packet, sizeof packet, "qP%08x%016x", 31u, static_cast<unsigned>(th));
  send(packet);
  receive(buf);
  text = remote_parse_legacy_thread_info(buf.data(), buf.size());
  if (text.empty())
    return nullptr;
  snprintf(display, sizeof display, "%s", text.c_str());
  return display;
}

// ---------------------------------------------------------------------
// Registers.

// Fetches register REG with "p": 1 when the stub answered with its value,
// 0 when it does not know the packet.
static int fetch_register_using_p(remote_register_entry *reg)
{
  reply_buffer buf(rps());
  char packet[32];
  snprintf(packet, sizeof packet, "p%llx", static_cast<unsigned long long>(reg->pnum));
  exchange(packet, buf);
  const char *p = buf.data();
  if (*p == '\0')
    return 0;
  int size = remote_register_size(reg->regnum);
  unsigned char value[MAX_REGISTER_SIZE] = {0};
  size_t len = strlen(p);
  if (len % 2 != 0)
    error("fetch_register_using_p: early buf termination");
  if (len > 2 * static_cast<size_t>(size))
    error("Remote reply to \"p\" holds more than the %d bytes of register %d: %s", size,
          reg->regnum, p);
  hex_to_bytes(p, value, size);
  regcache_raw_supply(current_regcache, reg->regnum, value);
  return 1;
}

// The top of the x87 stack by the status word in BLOCK, for a stub that
// keeps the data registers in physical order; -1 otherwise.
static int x87_top_of_block(remote_arch_state *rs, const std::vector<unsigned char> &block)
{
  if (!rs->x87_physical_order)
    return -1;
  remote_register_entry *fstat = packet_reg_from_regnum(rs, rs->fstat_regnum);
  if (fstat == nullptr || fstat->offset + 2 > static_cast<long>(block.size()))
    return -1;
  unsigned word = block[fstat->offset] | block[fstat->offset + 1] << 8;
  return (word >> 11) & 7;
}

// Where register R lives in the block: itself, or for stN of a stub with
// physical order, the physical register TOP + N.
static remote_register_entry *x87_slot(remote_arch_state *rs, remote_register_entry *r, int top)
{
  if (top < 0)
    return r;
  int st0 = rs->st0_regnum;
  if (st0 < 0 || r->regnum < st0 || r->regnum >= st0 + 8)
    return r;
  remote_register_entry *slot = packet_reg_from_regnum(rs, st0 + ((r->regnum - st0 + top) & 7));
  return slot != nullptr ? slot : r;
}

static void fetch_registers_using_g(remote_arch_state *rs)
{
  // Kept from one fetch to the next: a step fetches the block each time,
  // and a fresh buffer of this size costs more to clear than the reply
  // takes to parse.  Only the reply's text, up to its end, is read.
  static reply_buffer buf(REMOTE_LARGE_REPLY_SIZE);
  if (rs->remote_packet_size > buf.size())
    buf = reply_buffer(rs->remote_packet_size);
  exchange("g", buf);
  if (buf.data()[0] == '\0')
    error("The remote target does not support the \"g\" packet.");
  for (int bad = 0;; bad++) {
    int c = buf.data()[0];
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == 'x')
      break;
    if (bad >= MAX_BAD_REGISTER_PACKETS)
      error("Remote reply to \"g\" is not a register block: %s", buf.data());
    if (remote_debug)
      fprintf_unfiltered(kiv_stdlog, "Bad register packet; fetching a new packet\n");
    receive(buf);
  }
  // Only a register block sizes the memory packets: a stray reply must not
  // shrink them.
  if (rs->actual_register_packet_size == 0)
    rs->actual_register_packet_size = static_cast<long>(strlen(buf.data()));
  remote_register_block block = remote_parse_register_block(buf.data(), rs->sizeof_g_packet);
  remote_last_g_block = block.bytes;
  if (block.parsed != remote_g_reply_bytes) {
    remote_g_reply_bytes = block.parsed;
    if (kivarch_register_bytes_ok_p(current_kivarch) &&
        !kivarch_register_bytes_ok(current_kivarch, block.parsed))
      warning("Remote reply is too short: %s", buf.data());
  }
  long len = static_cast<long>(strlen(buf.data()));
  int top = x87_top_of_block(rs, block.bytes);
  for (int i = 0; i < rs->num_regs; i++) {
    remote_register_entry *r = x87_slot(rs, &rs->regs[i], top);
    if (!r->in_g_packet)
      continue;
    if (r->offset * 2 >= len || r->offset + register_size(current_kivarch, r->regnum) >
                                    static_cast<long>(block.bytes.size())) {
      regcache_raw_supply(current_regcache, rs->regs[i].regnum, nullptr);
    } else if (buf.data()[r->offset * 2] == 'x') {
      regcache_raw_supply(current_regcache, rs->regs[i].regnum, nullptr);
      set_register_cached(rs->regs[i].regnum, REG_UNAVAILABLE);
    } else {
      regcache_raw_supply(current_regcache, rs->regs[i].regnum, block.bytes.data() + r->offset);
    }
  }
}

static void remote_fetch_registers(int regnum)
{
  remote_arch_state *rs = remote_get_arch_state();
  remote_select_thread(ptid_get_pid(inferior_ptid), 1);
  if (regnum >= 0) {
    remote_register_entry *reg = packet_reg_from_regnum(rs, regnum);
    if (reg == nullptr)
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "remote_fetch_registers",
                     "reg != NULL");
    if (!reg->in_g_packet)
      internal_error(__FILE__, __LINE__,
                     "Attempt to fetch a non G-packet register when this remote does not "
                     "support the p-packet.");
    // A register the stub does not have, and the layout of a stub whose
    // x87 registers need the status word, come from the whole block.
    if (reg->pnum < 0 || rs->x87_physical_order) {
      fetch_registers_using_g(rs);
      return;
    }
    switch (remote_protocol_p.support) {
    case PACKET_ENABLE:
      if (fetch_register_using_p(reg))
        return;
      error("Protocol error: p packet not recognized by stub");
    case PACKET_SUPPORT_UNKNOWN:
      if (fetch_register_using_p(reg)) {
        remote_protocol_p.support = PACKET_ENABLE;
        return;
      }
      remote_protocol_p.support = PACKET_DISABLE;
      break;
    default: break;
    }
  }
  fetch_registers_using_g(rs);
}

static void remote_target_prepare_to_store(void)
{
  if (remote_protocol_P.support == PACKET_ENABLE)
    return;
  remote_arch_state *rs = remote_get_arch_state();
  unsigned char tmp[MAX_REGISTER_SIZE];
  for (int i = 0; i < rs->num_regs; i++)
    if (rs->regs[i].in_g_packet)
      regcache_raw_read(current_regcache, rs->regs[i].regnum, tmp);
}

// Stores one register with "P": non-zero when the stub knew the packet.
static int store_register_using_P(remote_register_entry *reg)
{
  int size = remote_register_size(reg->regnum);
  unsigned char value[MAX_REGISTER_SIZE];
  regcache_raw_collect(current_regcache, reg->regnum, value);
  char packet[32 + 2 * MAX_REGISTER_SIZE];
  int n = snprintf(packet, sizeof packet, "P%llx=", static_cast<unsigned long long>(reg->pnum));
  bytes_to_hex(value, packet + n, size);
  reply_buffer buf(rps());
  exchange(packet, buf);
  return buf.data()[0] != '\0';
}

static void remote_target_store_registers(int regnum)
{
  remote_arch_state *rs = remote_get_arch_state();
  remote_select_thread(ptid_get_pid(inferior_ptid), 1);
  if (regnum >= 0) {
    remote_register_entry *reg = packet_reg_from_regnum(rs, regnum);
    if (reg == nullptr)
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.",
                     "remote_target_store_registers", "reg != NULL");
    // A register the stub does not have is not written; an x87 data
    // register of a stub in physical order goes with the whole block.
    if (reg->pnum < 0)
      return;
    if (rs->x87_physical_order)
      goto whole_block;
    switch (remote_protocol_P.support) {
    case PACKET_ENABLE:
      if (store_register_using_P(reg))
        return;
      error("Protocol error: P packet not recognized by stub");
    case PACKET_SUPPORT_UNKNOWN:
      if (store_register_using_P(reg)) {
        remote_protocol_P.support = PACKET_ENABLE;
        return;
      }
      remote_protocol_P.support = PACKET_DISABLE;
      break;
    default: break;
    }
  }
whole_block:
  std::vector<unsigned char> block(rs->sizeof_g_packet, 0);
  if (static_cast<long>(remote_last_g_block.size()) == rs->sizeof_g_packet)
    block = remote_last_g_block;
  int top = -1;
  if (rs->x87_physical_order) {
    int fstat = rs->fstat_regnum;
    if (fstat >= 0) {
      unsigned char word[4] = {0, 0, 0, 0};
      regcache_raw_collect(current_regcache, fstat, word);
      top = ((word[0] | word[1] << 8) >> 11) & 7;
    }
  }
  for (int i = 0; i < rs->num_regs; i++) {
    remote_register_entry *r = x87_slot(rs, &rs->regs[i], top);
    // A register the stub does not describe lies past the block.
    if (r->in_g_packet &&
        r->offset + register_size(current_kivarch, r->regnum) <= static_cast<long>(block.size()))
      regcache_raw_collect(current_regcache, rs->regs[i].regnum, block.data() + r->offset);
  }
  long count =
      remote_g_reply_bytes <= rs->sizeof_g_packet ? remote_g_reply_bytes : rs->sizeof_g_packet;
  std::string packet(1 + 2 * count, '\0');
  packet[0] = 'G';
  std::vector<char> hex(2 * count + 1);
  bytes_to_hex(block.data(), hex.data(), static_cast<int>(count));
  memcpy(&packet[1], hex.data(), 2 * count);
  reply_buffer buf(packet.size() + 1 > static_cast<size_t>(rps()) ? packet.size() + 1 : rps());
  exchange(packet, buf);
}

// ---------------------------------------------------------------------
// Memory.

// Learns with a zero-length "X" whether the stub takes binary writes.
static void check_binary_download(CORE_ADDR addr)
{
  if (remote_protocol_binary_download.support != PACKET_SUPPORT_UNKNOWN)
    return;
  char packet[32];
  int n = snprintf(packet, sizeof packet,
                   "X%llx,0:", static_cast<unsigned long long>(mask_remote_address(addr)));
  putpkt_binary(packet, n);
  reply_buffer buf(rps());
  receive(buf);
  if (buf.data()[0] != '\0') {
    if (remote_debug)
      fprintf_unfiltered(kiv_stdlog, "binary downloading suppported by target\n");
    remote_protocol_binary_download.support = PACKET_ENABLE;
  } else {
    if (remote_debug)
      fprintf_unfiltered(kiv_stdlog, "binary downloading NOT suppported by target\n");
    remote_protocol_binary_download.support = PACKET_DISABLE;
  }
}

int remote_write_bytes(CORE_ADDR memaddr, const unsigned char *myaddr, int len)
{
  check_binary_download(memaddr);
  int binary;
  switch (remote_protocol_binary_download.support) {
  case PACKET_ENABLE: binary = 1; break;
  case PACKET_DISABLE: binary = 0; break;
  case PACKET_SUPPORT_UNKNOWN:
    internal_error(__FILE__, __LINE__, "remote_write_bytes: bad internal state");
  default: internal_error(__FILE__, __LINE__, "bad switch");
  }
  int placed = 0;
  std::string packet =
      remote_build_write_packet(binary, memaddr, myaddr, len, remote_write_packet_size(), &placed);
  putpkt_binary(packet.data(), static_cast<int>(packet.size()));
  reply_buffer buf(rps());
  receive(buf);
  if (buf.data()[0] == 'E') {
    errno = EIO;
    return 0;
  }
  return placed;
}

int remote_read_bytes(CORE_ADDR memaddr, unsigned char *myaddr, int len)
{
  long max = remote_read_packet_size();
  long chunk_max = max / 2 > 0 ? max / 2 : 1;
  // The reply carries two characters per byte and the buffer keeps a NUL.
  reply_buffer buf(2 * chunk_max + 1 > rps() ? 2 * chunk_max + 1 : rps());
  int done = 0;
  while (done < len) {
    int todo = static_cast<int>(len - done < chunk_max ? len - done : chunk_max);
    char packet[64];
    snprintf(packet, sizeof packet, "m%llx,%x",
             static_cast<unsigned long long>(mask_remote_address(memaddr + done)),
             static_cast<unsigned>(todo));
    send(packet);
    receive(buf);
    int got = remote_parse_memory_reply(buf.data(), myaddr + done, todo);
    if (got < 0) {
      errno = EIO;
      return 0;
    }
    done += got;
    if (got < todo)
      return done;
  }
  return done;
}

static int remote_target_xfer_memory(CORE_ADDR mem_addr, unsigned char *buffer, int mem_len,
                                     int should_write, mem_attrib *, target_struct *)
{
  CORE_ADDR targ_addr = mem_addr;
  int targ_len = mem_len;
  kivarch_remote_translate_xfer_address(current_kivarch, current_regcache, mem_addr, mem_len,
                                        &targ_addr, &targ_len);
  if (targ_len <= 0)
    return 0;
  if (should_write)
    return remote_write_bytes(targ_addr, buffer, targ_len);
  return remote_read_bytes(targ_addr, buffer, targ_len);
}

// Whether the stub answered "qXfer:auxv:read" with an empty reply on this
// connection.
static int remote_xfer_auxv_unknown;

// Reads the auxiliary vector with "qXfer:auxv:read", the form newer stubs
// serve: "m" or "l" (the last piece) and the bytes in binary with escapes.
static LONGEST remote_xfer_auxv(unsigned char *readbuf, ULONGEST offset, LONGEST len)
{
  if (remote_xfer_auxv_unknown)
    return -1;
  long size = rps();
  reply_buffer buf(size);
  std::vector<unsigned char> data(static_cast<size_t>(size));
  LONGEST total = 0;
  while (len > 0) {
    // Escapes can double the bytes: ask for what fits at worst.
    LONGEST n = (size - 8) / 2 < len ? (size - 8) / 2 : len;
    char packet[96];
    snprintf(packet, sizeof packet, "qXfer:auxv:read::%llx,%llx",
             static_cast<unsigned long long>(offset), static_cast<unsigned long long>(n));
    if (!putpkt(packet))
      return total > 0 ? total : -1;
    long got_len = getpkt_sane(buf.data(), buf.size(), 0);
    if (got_len < 0)
      return total > 0 ? total : -1;
    const char *reply = buf.data();
    if (got_len == 0) {
      remote_xfer_auxv_unknown = 1;
      return total > 0 ? total : -1;
    }
    if (reply[0] != 'm' && reply[0] != 'l')
      return total > 0 ? total : -1;
    int got = remote_unescape_input(reinterpret_cast<const unsigned char *>(reply) + 1,
                                    static_cast<int>(got_len - 1), data.data(),
                                    static_cast<int>(data.size()));
    if (got < 0)
      error("Remote reply to an auxiliary-vector read ends inside an escape");
    if (got > n)
      error("Remote reply to an auxiliary-vector read holds more than the %lld bytes asked for",
            static_cast<long long>(n));
    memcpy(readbuf + total, data.data(), static_cast<size_t>(got));
    total += got;
    offset += got;
    len -= got;
    if (reply[0] == 'l' || got == 0)
      break;
  }
  return total;
}

static LONGEST remote_read_auxv(unsigned char *readbuf, ULONGEST offset, LONGEST len)
{
  // Turned off by the user: no form of the request is sent.
  if (remote_protocol_qPart_auxv.detect == AUTO_BOOLEAN_FALSE)
    return -1;
  // The stub does not know the old request: the new one may serve.
  if (remote_protocol_qPart_auxv.support == PACKET_DISABLE)
    return len <= 0 ? 0 : remote_xfer_auxv(readbuf, offset, len);
  if (len <= 0)
    return 0;
  long size = rps();
  reply_buffer buf(size);
  LONGEST total = 0;
  while (len > 0) {
    LONGEST n = (size - 2) / 2 < len ? (size - 2) / 2 : len;
    char packet[96];
    snprintf(packet, sizeof packet, "qPart:auxv:read::%llx,%llx",
             static_cast<unsigned long long>(offset), static_cast<unsigned long long>(n));
    if (!putpkt(packet))
      return total > 0 ? total : -1;
    receive(buf);
    enum packet_result result = packet_ok(buf.data(), &remote_protocol_qPart_auxv);
    if (result == PACKET_UNKNOWN && total == 0)
      return remote_xfer_auxv(readbuf, offset, len);
    if (result != PACKET_OK)
      return total > 0 ? total : -1;
    if (strcmp(buf.data(), "OK") == 0)
      break;
    int got = hex_to_bytes(buf.data(), readbuf + total, static_cast<int>(len));
    if (strlen(buf.data()) > 2 * static_cast<size_t>(len))
      error("Remote reply to an auxiliary-vector read holds more than the %lld bytes asked for",
            static_cast<long long>(len));
    if (got == 0)
      break; // no progress: the end as far as the stub says anything
    total += got;
    offset += got;
    len -= got;
  }
  return total;
}

static LONGEST remote_xfer_partial(target_struct *ops, enum target_object object, const char *annex,
                                   void *readbuf, const void *writebuf, ULONGEST offset,
                                   LONGEST len)
{
  // An extended connection between programs has no process memory: the
  // files beneath answer for the program's addresses.
  if (object == TARGET_OBJECT_MEMORY && !ops->to_has_memory)
    return ops->beneath != nullptr
               ? target_xfer_partial(ops->beneath, object, annex, readbuf, writebuf, offset, len)
               : -1;
  if (object == TARGET_OBJECT_MEMORY) {
    errno = 0;
    unsigned char *buf = static_cast<unsigned char *>(readbuf);
    std::vector<unsigned char> copy;
    if (writebuf != nullptr) {
      const unsigned char *w = static_cast<const unsigned char *>(writebuf);
      copy.assign(w, w + len);
      buf = copy.data();
    }
    int xfered =
        remote_target_xfer_memory(static_cast<CORE_ADDR>(offset), buf, static_cast<int>(len),
                                  writebuf != nullptr, nullptr, ops);
    if (xfered > 0)
      return xfered;
    if (xfered == 0 && errno == 0)
      return 0;
    return -1;
  }
  if (writebuf != nullptr)
    return -1;
  if (object == TARGET_OBJECT_AUXV)
    return remote_read_auxv(static_cast<unsigned char *>(readbuf), offset, len);
  if (object == TARGET_OBJECT_KOD || object == TARGET_OBJECT_R_QUERY) {
    long size = rps();
    if (offset == 0 && len == 0)
      return size;
    if (len < size)
      return -1;
    check_connected("remote query is only available after target open");
    kiv_assert(annex != nullptr);
    kiv_assert(readbuf != nullptr);
    std::string packet = std::string("q") + (object == TARGET_OBJECT_KOD ? 'K' : 'R');
    for (long i = 0; annex[i] != '\0'; i++) {
      kiv_assert(i < size - 8);
      kiv_assert(isprint(static_cast<unsigned char>(annex[i])) && annex[i] != '$' &&
                 annex[i] != '#');
      packet += annex[i];
    }
    if (!putpkt(packet.c_str()))
      return -1;
    getpkt(static_cast<char *>(readbuf), size, 0);
    return static_cast<LONGEST>(strlen(static_cast<char *>(readbuf)));
  }
  return -1;
}

// ---------------------------------------------------------------------
// Breakpoints and watchpoints.

static int breakpoint_length(CORE_ADDR addr)
{
  int len = 0;
  CORE_ADDR pc = addr;
  kivarch_breakpoint_from_pc(current_kivarch, &pc, &len);
  return len;
}

static int remote_target_insert_breakpoint(CORE_ADDR addr, unsigned char *shadow)
{
  packet_support_config *config = &remote_protocol_Z[Z_PACKET_SOFTWARE_BP];
  if (config->support != PACKET_DISABLE) {
    char packet[64];
    snprintf(packet, sizeof packet, "Z0,%llx,%d",
             static_cast<unsigned long long>(mask_remote_address(addr)), breakpoint_length(addr));
    send(packet);
    reply_buffer buf(rps());
    receive(buf);
    switch (packet_ok(buf.data(), config)) {
    case PACKET_ERROR: return -1;
    case PACKET_OK: return 0;
    case PACKET_UNKNOWN: break;
    }
  }
  return memory_insert_breakpoint(addr, shadow);
}

static int remote_target_remove_breakpoint(CORE_ADDR addr, unsigned char *shadow)
{
  if (remote_protocol_Z[Z_PACKET_SOFTWARE_BP].support == PACKET_DISABLE)
    return memory_remove_breakpoint(addr, shadow);
  char packet[64];
  snprintf(packet, sizeof packet, "z0,%llx,%d",
           static_cast<unsigned long long>(mask_remote_address(addr)), breakpoint_length(addr));
  send(packet);
  reply_buffer buf(rps());
  receive(buf);
  return buf.data()[0] == 'E';
}

// Sends a "Z" or "z" packet of KIND for ADDR and LEN: 0 on "OK", -1 on
// an error or an empty reply.
static int remote_z_packet(char letter, int kind, CORE_ADDR addr, int len, const char *refusal)
{
  packet_support_config *config = &remote_protocol_Z[kind];
  if (config->support == PACKET_DISABLE)
    error(refusal, config->name, config->title);
  char packet[64];
  snprintf(packet, sizeof packet, "%c%d,%llx,%x", letter, kind,
           static_cast<unsigned long long>(mask_remote_address(addr)), static_cast<unsigned>(len));
  send(packet);
  reply_buffer buf(rps());
  receive(buf);
  return packet_ok(buf.data(), config) == PACKET_OK ? 0 : -1;
}

static int remote_insert_hw_breakpoint(CORE_ADDR addr, unsigned char *)
{
  return remote_z_packet('Z', Z_PACKET_HARDWARE_BP, addr, breakpoint_length(addr),
                         "Can't set hardware breakpoint without the '%s' (%s) packet\n");
}

static int remote_remove_hw_breakpoint(CORE_ADDR addr, unsigned char *)
{
  return remote_z_packet('z', Z_PACKET_HARDWARE_BP, addr, breakpoint_length(addr),
                         "Can't clear hardware breakpoint without the '%s' (%s) packet\n");
}

// The "Z" kind of watchpoint type TYPE (0 write, 1 read, 2 access).
static int watchpoint_to_z(int type)
{
  switch (type) {
  case 0: return Z_PACKET_WRITE_WP;
  case 1: return Z_PACKET_READ_WP;
  case 2: return Z_PACKET_ACCESS_WP;
  default: internal_error(__FILE__, __LINE__, "hw_bp_to_z: bad watchpoint type %d", type);
  }
}

static int remote_insert_watchpoint(CORE_ADDR addr, int len, int type)
{
  return remote_z_packet('Z', watchpoint_to_z(type), addr, len,
                         "Can't set hardware watchpoints without the '%s' (%s) packet\n");
}

static int remote_remove_watchpoint(CORE_ADDR addr, int len, int type)
{
  return remote_z_packet('z', watchpoint_to_z(type), addr, len,
                         "Can't clear hardware watchpoints without the '%s' (%s) packet\n");
}

// Whether the stub takes the "Z" packets of KIND.  While that is not yet
// known, a watch of one byte at address 0 is planted and lifted again: an
// empty reply marks the packet unsupported (and nothing was planted), an
// error reply still shows that the stub knows it.
static int remote_z_packet_usable(int kind)
{
  packet_support_config *config = &remote_protocol_Z[kind];
  if (config->support == PACKET_SUPPORT_UNKNOWN && remote_desc != nullptr) {
    char packet[32];
    snprintf(packet, sizeof packet, "Z%d,0,1", kind);
    send(packet);
    reply_buffer buf(rps());
    receive(buf);
    if (packet_ok(buf.data(), config) == PACKET_OK) {
      packet[0] = 'z';
      send(packet);
      receive(buf);
    }
  }
  return config->support != PACKET_DISABLE;
}

// The resource check of run control: the limits first, then whether the
// stub has the packet the kind needs at all.  A kind the stub refuses
// answers "not supported", so that watchpoints are made in software
// instead of failing when they are planted.
static int remote_can_use_hw_breakpoint(int type, int cnt, int othertype)
{
  int answer = remote_target_can_use_hw_breakpoint(type, cnt, othertype);
  if (answer != 1)
    return answer;
  return remote_z_packet_usable(remote_hw_type_to_z(type)) ? 1 : 0;
}

// Whether the stub can watch BYTE_COUNT bytes: a region the size of an
// address at most, and only when it takes write watchpoints at all, so
// that against a stub without them a watchpoint is made in software from
// the start instead of failing when it is planted.
static int remote_region_ok_for_hw_watchpoint(int byte_count)
{
  if (byte_count > kivarch_addr_bit(current_kivarch) / 8)
    return 0;
  return remote_z_packet_usable(Z_PACKET_WRITE_WP);
}

static int remote_target_stopped_by_watchpoint(void)
{
  return remote_stopped_by_watchpoint_flag;
}

static int remote_target_stopped_data_address(target_struct *, CORE_ADDR *addr_p)
{
  if (remote_stopped_by_watchpoint_flag || stepped_after_stopped_by_watchpoint) {
    *addr_p = remote_watch_address;
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------
// Resuming and waiting.

static void remote_vcont_probe(void)
{
  send("vCont?");
  reply_buffer buf(rps());
  receive(buf);
  if (!remote_vcont_reply_usable(buf.data()))
    buf.data()[0] = '\0';
  packet_ok(buf.data(), &remote_protocol_vcont);
}

// Resumes with "vCont" when the stub has it: 1 when the packet was sent.
static int remote_vcont_resume(ptid_t ptid, int step, enum target_signal siggnal)
{
  if (remote_protocol_vcont.support == PACKET_SUPPORT_UNKNOWN)
    remote_vcont_probe();
  if (remote_protocol_vcont.support == PACKET_DISABLE)
    return 0;
  std::string packet =
      remote_vcont_packet(ptid_get_pid(inferior_ptid), ptid_get_pid(ptid), step, siggnal);
  if (static_cast<long>(packet.size()) >= rps())
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "remote_vcont_resume",
                   "outbuf && strlen (outbuf) < rs->remote_packet_size");
  send(packet);
  return 1;
}

static void remote_target_resume(ptid_t ptid, int step, enum target_signal siggnal)
{
  remote_last_sent_signal = siggnal;
  remote_last_sent_step = step;
  if (remote_vcont_resume(ptid, step, siggnal))
    return;
  int pid = ptid_get_pid(ptid);
  remote_select_thread(pid == -1 ? 0 : pid, 0);
  char packet[16];
  if (siggnal != TARGET_SIGNAL_0)
    snprintf(packet, sizeof packet, "%c%02x", step ? 'S' : 'C',
             static_cast<unsigned>(siggnal) & 0xff);
  else
    snprintf(packet, sizeof packet, "%c", step ? 's' : 'c');
  send(packet);
}

// The asynchronous vectors' resume: after the packet, a target that can
// run asynchronously hands its connection to the event loop, whose
// inferior-event handler then takes the stop reply.
static void async_remote_target_resume(ptid_t ptid, int step, enum target_signal siggnal)
{
  remote_target_resume(ptid, step, siggnal);
  if (target_can_async_p())
    current_target.to_async(inferior_event_handler, nullptr);
  if (target_is_async_p())
    target_executing = 1;
}

// Applies a decoded stop reply: its registers go to the register cache,
// its thread becomes the current one.
static void apply_stop_reply(const remote_stop_reply &r)
{
  for (const std::string &w : r.warnings)
    warning("%s", w.c_str());
  for (const remote_expedited_register &reg : r.registers)
    regcache_raw_supply(current_regcache, reg.regnum, reg.bytes.data());
  if (r.has_thread)
    remote_record_thread(r.thread);
  if (r.stopped_by_watchpoint) {
    remote_stopped_by_watchpoint_flag = 1;
    remote_watch_address = r.watch_address;
  }
  if (r.status.kind == TARGET_WAITKIND_SIGNALLED)
    remote_kill_kludge = 1;
}

// The wait of both kinds of vector.  ASYNC_FORM: an "O" reply returns at
// once with the ignore status instead of waiting on.
static ptid_t remote_wait_1(target_waitstatus *status, int async_form)
{
  status->kind = TARGET_WAITKIND_EXITED;
  status->value.integer = 0;
  remote_arch_state *rs = remote_get_arch_state();
  reply_buffer buf(rs->remote_packet_size);
  if (async_form)
    remote_stopped_by_watchpoint_flag = 0;
  for (;;) {
    getpkt(buf.data(), buf.size(), async_form ? remote_wait_forever : 1);
    if (!async_form)
      remote_stopped_by_watchpoint_flag = 0;
    char *p = buf.data();
    switch (p[0]) {
    case 'E': warning("Remote failure reply: %s", p); continue;
    case 'F': remote_fileio_request(p); continue;
    case 'O':
      remote_console_output(p + 1);
      if (async_form) {
        status->kind = TARGET_WAITKIND_IGNORE;
        status->value.integer = 0;
        return inferior_ptid;
      }
      continue;
    case 'T':
    case 'S':
    case 'W':
    case 'X': {
      remote_stop_reply r;
      remote_parse_stop_reply(p, rs, async_form, &r);
      apply_stop_reply(r);
      *status = r.status;
      return r.has_thread ? pid_to_ptid(r.thread) : inferior_ptid;
    }
    case '\0':
      if (remote_last_sent_signal != TARGET_SIGNAL_0) {
        target_terminal_ours_for_output();
        printf_filtered("Can't send signals to this remote system.  %s not sent.\n",
                        target_signal_to_name(remote_last_sent_signal));
        remote_last_sent_signal = TARGET_SIGNAL_0;
        target_terminal_inferior();
        send(remote_last_sent_step ? "s" : "c");
        continue;
      }
      [[fallthrough]];
    default: warning("Invalid remote reply: %s", p); continue;
    }
  }
}

static ptid_t remote_target_wait(ptid_t, target_waitstatus *status)
{
  return remote_wait_1(status, 0);
}

static ptid_t async_remote_target_wait(ptid_t, target_waitstatus *status)
{
  return remote_wait_1(status, 1);
}

static void remote_target_stop(void)
{
  if (remote_debug)
    fprintf_unfiltered(kiv_stdlog, "remote_stop called\n");
  remote_flush_ack();
  if (remote_break)
    serial_send_break(remote_desc);
  else
    serial_write(remote_desc, "\003", 1);
}

// ---------------------------------------------------------------------
// Connecting, closing and ending.

static void remote_target_close(int)
{
  remote_flush_ack();
  if (remote_desc != nullptr)
    serial_close(remote_desc);
  remote_desc = nullptr;
  // The threads of the connection went with it.
  init_thread_list();
}

static void remote_mourn_1(target_struct *target)
{
  unpush_target(target);
  generic_mourn_inferior();
}

static void remote_target_mourn(void)
{
  remote_mourn_1(&remote_ops);
}

static void async_remote_target_mourn(void)
{
  remote_mourn_1(&remote_async_ops);
}

// Whether the stub closed its end: the connection then has nothing left
// to say and cannot be written to.
static bool connection_lost(void)
{
  if (remote_desc == nullptr)
    return true;
  int fd = deprecated_serial_fd(remote_desc);
  if (fd < 0)
    return false;
  pollfd p = {fd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0)
    return false;
  return (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// Whether TARGET stands for a program: memory, registers and execution
// are the program's only while it exists.
static void remote_set_has_process(target_struct *target, bool has)
{
  int v = has ? 1 : 0;
  target->to_has_all_memory = v;
  target->to_has_memory = v;
  target->to_has_stack = v;
  target->to_has_registers = v;
  target->to_has_execution = v;
  target_vector_changed();
}

// The extended vector on the target stack, or null.
static target_struct *extended_vector_on_stack(void)
{
  target_struct *t = target_stack_top;
  while (t != nullptr && t != &extended_remote_ops && t != &extended_async_remote_ops)
    t = t->beneath;
  return t;
}

// The extended vectors stay connected after the program ends, for the
// next "run"; only a connection the stub closed takes them off the stack.
// The program itself is mourned: its breakpoints are out, its threads and
// registers gone, and until the next "run" memory is read from the files
// beneath (the program's addresses belonged to that process).
static void extended_remote_target_mourn(void)
{
  target_struct *t = extended_vector_on_stack();
  if (connection_lost()) {
    if (t != nullptr)
      remote_mourn_1(t);
    return;
  }
  generic_mourn_inferior();
  init_thread_list();
  if (t != nullptr)
    remote_set_has_process(t, false);
}

static bool remote_reply_pending(int ms);

// Whether the stub ends the connection within MS milliseconds.
static bool connection_closes_within(int ms)
{
  if (remote_desc == nullptr)
    return true;
  int fd = deprecated_serial_fd(remote_desc);
  if (fd < 0)
    return false;
  pollfd p = {fd, POLLRDHUP, 0};
  return poll(&p, 1, ms) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// A stub may answer "k" with the program's exit report and hold it until
// it is acknowledged, resending it for every other byte it receives: left
// unread, it would take the place of every later acknowledgement.  The
// report is read and acknowledged, and a stub that then goes away is given
// a moment to close, so that mourning sees the connection gone.
static void remote_take_kill_reply(void)
{
  if (!remote_reply_pending(250))
    return;
  reply_buffer buf(rps());
  if (getpkt_sane(buf.data(), buf.size(), 0) < 0)
    return;
  remote_flush_ack();
  if (buf.data()[0] != 'W' && buf.data()[0] != 'X')
    return;
  // The extended vectors stay for the next "run" unless the stub is gone:
  // say why they leave, since "run" cannot restart the program then.
  if (connection_closes_within(500) &&
      (target_stack_top == &extended_remote_ops || target_stack_top == &extended_async_remote_ops))
    puts_filtered("The remote stub closed the connection.\n");
}

static void remote_target_kill(void)
{
  if (remote_kill_kludge) {
    remote_kill_kludge = 0;
  } else {
    catch_error_quietly([] {
      if (putpkt("k"))
        remote_take_kill_reply();
    });
  }
  // A stub that closed the connection while its reply was read has been
  // mourned already, and the remote target is gone from the stack.
  if (remote_desc != nullptr)
    target_mourn_inferior();
}

static void async_remote_target_kill(void)
{
  if (remote_desc != nullptr && serial_is_async_p(remote_desc))
    serial_async(remote_desc, nullptr, nullptr);
  remote_target_kill();
}

static void remote_target_detach(char *args, int from_tty)
{
  if (args != nullptr)
    error("Argument given to \"detach\" when remotely debugging.");
  reply_buffer buf(rps());
  exchange("D", buf);
  if (remote_desc != nullptr && serial_is_async_p(remote_desc))
    serial_async(remote_desc, nullptr, nullptr);
  target_mourn_inferior();
  if (from_tty)
    puts_filtered("Ending remote debugging.\n");
}

static void remote_target_disconnect(char *args, int from_tty)
{
  if (args != nullptr)
    error("Argument given to \"detach\" when remotely debugging.");
  if (remote_desc != nullptr && serial_is_async_p(remote_desc))
    serial_async(remote_desc, nullptr, nullptr);
  target_mourn_inferior();
  // Disconnecting ends the connection on every vector, the extended ones
  // included, whose mourning keeps it.
  for (target_struct *t : {&extended_remote_ops, &extended_async_remote_ops})
    unpush_target(t);
  if (from_tty)
    puts_filtered("Ending remote debugging.\n");
}

static void remote_query_offsets(void)
{
  reply_buffer buf(rps());
  send("qOffsets");
  receive(buf);
  if (buf.data()[0] == '\0')
    return;
  if (buf.data()[0] == 'E') {
    warning("Remote failure reply: %s", buf.data());
    return;
  }
  remote_offsets o = remote_parse_offsets(buf.data());
  objfile *objf = symfile_objfile;
  if (objf == nullptr)
    return;
  std::vector<CORE_ADDR> offsets(objf->section_offsets, objf->section_offsets + objf->num_sections);
  if (objf->sect_index_text < 0)
    internal_error(__FILE__, __LINE__, "sect_index_text not initialized");
  if (objf->sect_index_data < 0)
    internal_error(__FILE__, __LINE__, "sect_index_data not initialized");
  offsets[objf->sect_index_text] = o.text;
  offsets[objf->sect_index_data] = o.data;
  if (objf->sect_index_bss >= 0)
    offsets[objf->sect_index_bss] = o.data;
  objfile_relocate(objf, offsets.data());
}

// Waits for the stop the stub reports after "?" and makes its thread
// current.
static void remote_take_first_stop(void)
{
  target_waitstatus status;
  ptid_t ptid = target_wait(minus_one_ptid, &status);
  if (status.kind == TARGET_WAITKIND_STOPPED)
    inferior_ptid = ptid;
}

// One file of the stub's register description, read in pieces with
// "qXfer:features:read"; an error when the stub has none.
static std::string remote_read_description_file(const std::string &name, void *)
{
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && strchr("-_.", c) == nullptr)
      error("Bad register description file name \"%s\"", name.c_str());
  std::string text;
  // The stub may send less than asked for, never more; a reply of up to
  // the large size is still taken whole.
  reply_buffer buf(REMOTE_LARGE_REPLY_SIZE);
  long chunk = rps() - 32;
  for (;;) {
    char packet[128];
    snprintf(packet, sizeof packet, "qXfer:features:read:%s:%lx,%lx", name.c_str(),
             static_cast<unsigned long>(text.size()), static_cast<unsigned long>(chunk));
    send(packet);
    receive(buf);
    const char *p = buf.data();
    if (p[0] != 'm' && p[0] != 'l')
      error("The remote stub has no register description \"%s\"", name.c_str());
    // The data is binary: '}' escapes the next byte.
    for (const char *q = p + 1; *q != '\0'; q++) {
      if (*q == '}' && q[1] != '\0')
        text += static_cast<char>(*++q ^ 0x20);
      else
        text += *q;
    }
    if (p[0] == 'l' || p[1] == '\0' || text.size() > 1000000)
      return text;
  }
}

// Asks the stub for its description of the registers and, when it gives
// one, lays the "g" block out by it; otherwise (most stubs of old) the
// block is the register cache's.
static void remote_read_register_layout(void)
{
  remote_arch_state *rs = remote_get_arch_state();
  remote_reset_register_layout(rs, current_kivarch);
  std::vector<remote_described_register> described;
  if (!catch_error_quietly_unless_lost([&] {
        described =
            remote_parse_register_description(remote_read_description_file("target.xml", nullptr),
                                              remote_read_description_file, nullptr);
      }))
    return;
  if (remote_apply_register_description(rs, current_kivarch, described))
    registers_changed();
}

static void remote_initial_exchange(void)
{
  immediate_quit++;
  serial_write(remote_desc, "+", 1);
  remote_select_thread(-1, 0);
  inferior_ptid = remote_query_current_thread(inferior_ptid);
  remote_query_offsets();
  send("?");
  immediate_quit--;
  remote_take_first_stop();
  remote_read_register_layout();
}

static void remote_open_connection(char *name, int from_tty, target_struct *target, int extended,
                                   int async)
{
  if (name == nullptr)
    error("To open a remote debug connection, you need to specify what\n"
          "serial device is attached to the remote system\n"
          "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).");
  if (!async)
    remote_wait_forever = 1;
  reopen_exec_file();
  reread_symbols();
  target_preopen(from_tty);
  unpush_target(target);

  if (strncmp(name, "udp:", 4) == 0 && !remote_udp_warned) {
    warning("The remote protocol may be unreliable over UDP.");
    warning("Some events may be lost, rendering further debugging impossible.");
    remote_udp_warned = 1;
  }
  remote_desc = serial_open(name);
  if (remote_desc == nullptr)
    perror_with_name(name);
  if (baud_rate != -1 && serial_setbaudrate(remote_desc, baud_rate) != 0) {
    int saved = errno;
    serial_close(remote_desc);
    remote_desc = nullptr;
    errno = saved;
    perror_with_name(name);
  }
  serial_raw(remote_desc);
  serial_flush_input(remote_desc);
  if (from_tty) {
    puts_filtered("Remote debugging using ");
    puts_filtered(name);
    puts_filtered("\n");
  }
  remote_set_has_process(target, true);
  push_target(target);
  reset_packet_configs();
  remote_use_threadinfo_query = 1;
  remote_use_threadextra_query = 1;
  remote_general_thread = -2;
  remote_continue_thread = -2;
  remote_kill_kludge = 0;
  remote_g_reply_bytes = 0;
  remote_last_g_block.clear();
  remote_xfer_auxv_unknown = 0;
  remote_get_arch_state()->actual_register_packet_size = 0;
  inferior_ptid = pid_to_ptid(REMOTE_NULL_PID);
  if (async) {
    remote_async_terminal_ours = 1;
    remote_wait_forever = 0;
  }
  // The libraries of an earlier process (a first connection, a native run)
  // are not this one's: its list and r_debug are read afresh.
  no_shared_libraries(nullptr, 0);

  int reason = catch_exceptions(
      uiout,
      [](ui_out *, void *) -> int {
        remote_initial_exchange();
        return 1;
      },
      nullptr, "Couldn't establish connection to remote target\n", RETURN_MASK_ALL);
  if (reason < 0) {
    immediate_quit = 0;
    // The connection may already be gone with the target (a lost
    // connection mourns it).
    unpush_target(target);
    if (async)
      remote_wait_forever = 1;
    throw_exception(reason);
  }
  if (async)
    remote_wait_forever = 1;
  if (extended) {
    reply_buffer buf(rps());
    send("!");
    receive(buf);
  }
  if (exec_kox != nullptr) {
    // The shared-library event breakpoint goes into the dynamic linker
    // and the libraries already loaded are read.
    solib_create_inferior_hook();
    remote_answer_symbol_queries();
  }
}

static void remote_target_open(char *name, int from_tty)
{
  remote_open_connection(name, from_tty, &remote_ops, 0, 0);
}

static void extended_remote_target_open(char *name, int from_tty)
{
  remote_open_connection(name, from_tty, &extended_remote_ops, 1, 0);
}

static void async_remote_target_open(char *name, int from_tty)
{
  remote_open_connection(name, from_tty, &remote_async_ops, 0, 1);
}

static void extended_async_remote_target_open(char *name, int from_tty)
{
  remote_open_connection(name, from_tty, &extended_async_remote_ops, 1, 1);
}

void push_remote_target(char *name, int from_tty)
{
  printf_filtered("Switching to remote protocol\n");
  remote_target_open(name, from_tty);
}

// Runs the program again on an extended target (the executable,
// arguments and environment stay the stub's): the breakpoints come out of
// the old image, "R0" restarts it and "?" brings the restarted program's
// first stop; then the breakpoints go back into the new image and run
// control starts the program from where it stands.
// Whether a reply is on its way within MS milliseconds: bytes the
// connection already holds, or input waiting on its descriptor.
static bool remote_reply_pending(int ms)
{
  if (remote_desc == nullptr)
    return false;
  if (remote_desc->bufcnt > 0)
    return true;
  int fd = deprecated_serial_fd(remote_desc);
  if (fd < 0)
    return false;
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0 && (p.revents & POLLIN) != 0;
}

static void extended_remote_restart(int async)
{
  remove_breakpoints();
  registers_changed();
  // The stop reply of the restarted program is read synchronously even on
  // an asynchronous connection: run control has not started waiting yet.
  int was_async = remote_desc != nullptr && serial_is_async_p(remote_desc);
  if (was_async)
    serial_async(remote_desc, nullptr, nullptr);
  send("R0");
  // A stub that restarts answers nothing to "R0"; one that does not know
  // the packet answers it at once, empty, and its program goes on from
  // where it was: then there is nothing to run.
  remote_arch_state *rs = remote_get_arch_state();
  reply_buffer buf(rs->remote_packet_size);
  if (remote_reply_pending(250)) {
    getpkt(buf.data(), buf.size(), 0);
    if (buf.data()[0] == '\0') {
      if (was_async)
        current_target.to_async(inferior_event_handler, nullptr);
      error("The remote stub cannot restart the program (it does not know the \"R\" packet).");
    }
  }
  send("?");
  for (;;) {
    getpkt(buf.data(), buf.size(), 1);
    char *p = buf.data();
    if (p[0] == 'O') {
      remote_console_output(p + 1);
      continue;
    }
    if (p[0] == '\0' || strchr("TSWX", p[0]) == nullptr) {
      warning("Invalid remote reply: %s", p);
      continue;
    }
    remote_stop_reply r;
    remote_parse_stop_reply(p, rs, 0, &r);
    apply_stop_reply(r);
    if (r.status.kind == TARGET_WAITKIND_STOPPED && r.has_thread)
      inferior_ptid = pid_to_ptid(r.thread);
    break;
  }
  if (target_struct *t = extended_vector_on_stack())
    remote_set_has_process(t, true);
  reinit_frame_cache();
  // The new process has its own addresses: a position-independent program
  // and its dynamic linker lie elsewhere, its libraries are not loaded yet.
  // The library state starts again from it, and the breakpoints are re-set
  // for where the program now lies.
  no_shared_libraries(nullptr, 0);
  if (exec_kox != nullptr) {
    solib_create_inferior_hook();
    remote_answer_symbol_queries();
  }
  // The asynchronous vectors run the restarted program from the event loop.
  if (was_async || (async && target_can_async_p()))
    current_target.to_async(inferior_event_handler, nullptr);
  insert_breakpoints();
  clear_proceed_status();
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_0, 0);
}

static void extended_remote_target_create_inferior(char *, char *, char **, int)
{
  extended_remote_restart(0);
}

static void extended_async_remote_target_create_inferior(char *, char *, char **, int)
{
  extended_remote_restart(1);
}

static void remote_target_files_info(target_struct *)
{
  puts_filtered("Debugging a target over a serial line.\n");
}

// ---------------------------------------------------------------------
// Asynchronous glue.

static void (*async_client_callback)(enum inferior_event_type, void *);
static void *async_client_context;

static int async_remote_can_async_p(void)
{
  return current_target.to_async_mask_value && remote_desc != nullptr &&
         serial_can_async_p(remote_desc);
}

static int async_remote_is_async_p(void)
{
  return current_target.to_async_mask_value && remote_desc != nullptr &&
         serial_is_async_p(remote_desc);
}

static void remote_async_serial_event(serial *, void *)
{
  async_client_callback(INF_EVENT_REGULAR, async_client_context);
}

static void remote_async(void (*callback)(enum inferior_event_type, void *), void *context)
{
  if (current_target.to_async_mask_value == 0)
    internal_error(__FILE__, __LINE__, "Calling remote_async when async is masked");
  if (callback != nullptr) {
    serial_async(remote_desc, remote_async_serial_event, nullptr);
    async_client_callback = callback;
    async_client_context = context;
  } else {
    serial_async(remote_desc, nullptr, nullptr);
  }
}

// ---------------------------------------------------------------------
// Interrupting an asynchronous program.  While a synchronous execution
// command lets the program have the terminal, the debugger stops reading
// its input and SIGINT belongs to the remote target: the first asks the
// stub to stop the program, a second asks whether to give up.  The
// signal handlers only re-arm SIGINT and mark tokens made beforehand; the
// work runs from the event loop.

static async_signal_handler *sigint_remote_token;
static async_signal_handler *sigint_remote_twice_token;

static void remote_async_sigint_twice_handler(int);

static void remote_async_sigint_handler(int)
{
  signal(SIGINT, remote_async_sigint_twice_handler);
  if (sigint_remote_token != nullptr)
    mark_async_signal_handler(sigint_remote_token);
}

static void remote_async_sigint_twice_handler(int)
{
  signal(SIGINT, handle_sigint);
  if (sigint_remote_twice_token != nullptr)
    mark_async_signal_handler(sigint_remote_twice_token);
}

static void remote_async_interrupt_event(void *)
{
  if (remote_debug)
    fprintf_unfiltered(kiv_stdlog, "remote_interrupt called\n");
  if (remote_desc != nullptr)
    current_target.to_stop();
}

void async_remote_interrupt_twice(void *)
{
  if (remote_debug)
    fprintf_unfiltered(kiv_stdlog, "remote_interrupt_twice called\n");
  if (target_executing) {
    remote_interrupt_query();
    signal(SIGINT, remote_async_sigint_handler);
  }
}

static void remote_async_sigint_twice_event(void *)
{
  inferior_event_handler_wrapper(nullptr);
}

static void async_remote_terminal_inferior(void)
{
  if (!sync_execution || !remote_async_terminal_ours)
    return;
  if (kiv_input_fd() >= 0)
    delete_file_handler(kiv_input_fd());
  remote_async_terminal_ours = 0;
  if (sigint_remote_token == nullptr)
    sigint_remote_token = create_async_signal_handler(remote_async_interrupt_event, nullptr);
  if (sigint_remote_twice_token == nullptr)
    sigint_remote_twice_token =
        create_async_signal_handler(remote_async_sigint_twice_event, nullptr);
  signal(SIGINT, remote_async_sigint_handler);
}

static void async_remote_terminal_ours(void)
{
  if (!sync_execution || remote_async_terminal_ours)
    return;
  signal(SIGINT, handle_sigint);
  delete_async_signal_handler(&sigint_remote_token);
  delete_async_signal_handler(&sigint_remote_twice_token);
  if (kiv_input_fd() >= 0)
    add_file_handler(kiv_input_fd(), stdin_event_handler, nullptr);
  remote_async_terminal_ours = 1;
}

// ---------------------------------------------------------------------
// The vectors.

static void init_remote_ops(void)
{
  target_struct &t = remote_ops;
  t.to_shortname = "remote";
  t.to_longname = "Remote serial target in kiv-specific protocol";
  t.to_doc = "Use a remote computer via a serial line, using a kiv-specific protocol.\n"
             "Specify the serial device it is connected to\n"
             "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).";
  t.to_open = remote_target_open;
  t.to_close = remote_target_close;
  t.to_detach = remote_target_detach;
  t.to_disconnect = remote_target_disconnect;
  t.to_resume = remote_target_resume;
  t.to_wait = remote_target_wait;
  t.to_fetch_registers = remote_fetch_registers;
  t.to_store_registers = remote_target_store_registers;
  t.to_prepare_to_store = remote_target_prepare_to_store;
  t.to_xfer_memory = remote_target_xfer_memory;
  t.to_files_info = remote_target_files_info;
  t.to_insert_breakpoint = remote_target_insert_breakpoint;
  t.to_remove_breakpoint = remote_target_remove_breakpoint;
  t.to_can_use_hw_breakpoint = remote_can_use_hw_breakpoint;
  t.to_region_size_ok_for_hw_watchpoint = remote_region_ok_for_hw_watchpoint;
  t.to_insert_hw_breakpoint = remote_insert_hw_breakpoint;
  t.to_remove_hw_breakpoint = remote_remove_hw_breakpoint;
  t.to_insert_watchpoint = remote_insert_watchpoint;
  t.to_remove_watchpoint = remote_remove_watchpoint;
  t.to_stopped_by_watchpoint = remote_target_stopped_by_watchpoint;
  t.to_stopped_data_address = remote_target_stopped_data_address;
  t.to_kill = remote_target_kill;
  t.to_load = generic_load;
  t.to_mourn_inferior = remote_target_mourn;
  t.to_thread_alive = remote_target_thread_alive;
  t.to_find_new_threads = remote_target_find_new_threads;
  t.to_pid_to_str = remote_target_pid_to_str;
  t.to_extra_thread_info = remote_threads_extra_info;
  t.to_stop = remote_target_stop;
  t.to_rcmd = remote_target_rcmd;
  t.to_xfer_partial = remote_xfer_partial;
  t.to_stratum = process_stratum;
  t.to_has_all_memory = 1;
  t.to_has_memory = 1;
  t.to_has_stack = 1;
  t.to_has_registers = 1;
  t.to_has_execution = 1;
  t.to_has_thread_control = 1;
  t.to_magic = OPS_MAGIC;
}

static void init_extended_remote_ops(void)
{
  extended_remote_ops = remote_ops;
  target_struct &t = extended_remote_ops;
  t.to_shortname = "extended-remote";
  t.to_longname = "Extended remote serial target in kiv-specific protocol";
  t.to_doc = "Use a remote computer via a serial line, using a kiv-specific protocol.\n"
             "Specify the serial device it is connected to (e.g. /dev/ttya).";
  t.to_open = extended_remote_target_open;
  t.to_create_inferior = extended_remote_target_create_inferior;
  t.to_mourn_inferior = extended_remote_target_mourn;
}

static void init_remote_async_ops(void)
{
  remote_async_ops = remote_ops;
  target_struct &t = remote_async_ops;
  t.to_shortname = "async";
  t.to_longname = "Remote serial target in async version of the kiv-specific protocol";
  t.to_doc = "Use a remote computer via a serial line, using a kiv-specific protocol.\n"
             "Specify the serial device it is connected to (e.g. /dev/ttya).";
  t.to_open = async_remote_target_open;
  t.to_resume = async_remote_target_resume;
  t.to_wait = async_remote_target_wait;
  t.to_terminal_inferior = async_remote_terminal_inferior;
  t.to_terminal_ours = async_remote_terminal_ours;
  t.to_kill = async_remote_target_kill;
  t.to_mourn_inferior = async_remote_target_mourn;
  t.to_can_async_p = async_remote_can_async_p;
  t.to_is_async_p = async_remote_is_async_p;
  t.to_async = remote_async;
  t.to_async_mask_value = 1;
}

static void init_extended_async_remote_ops(void)
{
  extended_async_remote_ops = remote_async_ops;
  target_struct &t = extended_async_remote_ops;
  t.to_shortname = "extended-async";
  t.to_longname = "Extended remote serial target in async kiv-specific protocol";
  t.to_doc = "Use a remote computer via a serial line, using an async kiv-specific protocol.\n"
             "Specify the serial device it is connected to (e.g. /dev/ttya).";
  t.to_open = extended_async_remote_target_open;
  t.to_create_inferior = extended_async_remote_target_create_inferior;
  t.to_mourn_inferior = extended_remote_target_mourn;
}

// The new-object-file hook that was in place before this module's.
static objfile *(*remote_prev_new_objfile_hook)(objfile *);

// A symbol file added while connected may hold what the stub asked about
// before (a thread library's symbols, say, once the program's libraries
// are loaded): its questions are answered again.  Without a connection the
// hook that was there before runs instead.
static objfile *remote_new_objfile_hook(objfile *objf)
{
  if (remote_desc != nullptr) {
    if (objf != nullptr)
      remote_answer_symbol_queries();
  } else if (remote_prev_new_objfile_hook != nullptr) {
    return remote_prev_new_objfile_hook(objf);
  }
  return nullptr;
}

// The hook that ran after each command before the remote target's.
static void (*previous_after_command_hook)(void);

// A command ends: nothing more is sent for now, so the last reply's
// acknowledgement goes out on its own.
static void remote_after_command(void)
{
  if (previous_after_command_hook != nullptr)
    previous_after_command_hook();
  remote_flush_ack();
}

void _initialize_remote(void)
{
  previous_after_command_hook = after_command_hook;
  after_command_hook = remote_after_command;
  _initialize_remote_regs();
  remote_packet_size_hook = remote_packet_size_of_target;
  init_remote_ops();
  add_target(&remote_ops);
  init_extended_remote_ops();
  add_target(&extended_remote_ops);
  init_remote_async_ops();
  add_target(&remote_async_ops);
  init_extended_async_remote_ops();
  add_target(&extended_async_remote_ops);
  remote_prev_new_objfile_hook = deprecated_target_new_objfile_hook;
  deprecated_target_new_objfile_hook = remote_new_objfile_hook;
  _initialize_remote_settings();
  _initialize_remote_commands();
}
