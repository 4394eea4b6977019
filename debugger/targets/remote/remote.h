// The remote targets: the four target vectors that drive a program on
// another machine through the remote protocol ("remote",
// "extended-remote", "async", "extended-async"), and the packets they
// exchange with the server for resuming and waiting, registers, memory,
// threads, breakpoints and the queries.  The framing of packets, the
// per-packet configuration and the settings belong to the packet layer.
//
// Every reply is untrusted: the parsers below check each length against
// what was asked for and against the buffer it lands in, and report a
// malformed reply with an error that ends the command, never by reading
// or writing past a buffer.
#ifndef DEBUGGER_REMOTE_H
#define DEBUGGER_REMOTE_H

#include <string>
#include <vector>

#include "debugger/targets/target.h"
#include "debugger/base/utils.h" // CORE_ADDR, LONGEST

struct kivarch;
struct serial;
struct ui_file;

// ---------------------------------------------------------------------
// Vectors, connection and shutdown.

// The process id that stands for "no thread known yet".
enum { REMOTE_NULL_PID = 42000 };

extern target_struct remote_ops;
extern target_struct extended_remote_ops;
extern target_struct remote_async_ops;
extern target_struct extended_async_remote_ops;

// Whether a wait for a stop reply may block for ever.
extern int remote_wait_forever;

// A second interrupt of a program running asynchronously, run by the
// event loop through run control's quit-request event: while the program
// executes, asks whether to give up on it.
void async_remote_interrupt_twice(void *arg);

// Prints "Switching to remote protocol" and opens the "remote" target on
// NAME.
void push_remote_target(char *name, int from_tty);

// The receive buffer of the replies that may be longer than the remote
// packet size: a "g" reply (stubs often describe more registers than the
// debugger's block; qemu adds its system registers) and the reply to a
// packet typed by hand.  Only the debugger's block is used of a "g".
enum { REMOTE_LARGE_REPLY_SIZE = 2 * 16384 + 2 };

// ---------------------------------------------------------------------
// The per-architecture record and the register map.

struct remote_register_entry {
  long offset;     // byte offset in the "g" block
  int regnum;      // the debugger's number
  LONGEST pnum;    // the number on the wire
  int in_g_packet; // raw registers are in the block, pseudo ones not
};

struct remote_arch_state {
  long sizeof_g_packet; // bytes of the "g" block
  // Set when the stub's block holds the x87 data registers in physical
  // order (R0-R7) rather than stack order (st0 = the top of the stack).
  int x87_physical_order;
  // The debugger's numbers of st0 and of the x87 status word (-1 when the
  // architecture has none), looked up once with the layout: the block's
  // x87 slots are found with them on every register fetch.
  int st0_regnum;
  int fstat_regnum;
  remote_register_entry *regs;
  int num_regs; // entries of regs: raw and pseudo registers
  // 0 until the first "g" reply, then that reply's length in characters.
  long actual_register_packet_size;
  // 399, or twice the block plus 32 for a block above 183 bytes.
  long remote_packet_size;
};

// The record of the current architecture, built on first use.
remote_arch_state *remote_get_arch_state(void);
// The record for ARCH, built from its register layout.
remote_arch_state *remote_arch_state_for(kivarch *arch);
// The remote packet size for a "g" block of BLOCK bytes.
long remote_packet_size_for_block(long block);
// The entry of the debugger's register REGNUM, or null outside the map.
remote_register_entry *packet_reg_from_regnum(remote_arch_state *rs, long regnum);
// The entry whose remote number is PNUM, or null.
remote_register_entry *remote_register_by_number(remote_arch_state *rs, LONGEST pnum);
// The size in bytes of the debugger's register REGNUM.
int remote_register_size(int regnum);

// A "g" reply decoded into a block of the register block size: the bytes
// read (at most the block size), and per byte whether the reply marked it
// unavailable ("xx").  A reply of odd length warns and keeps the complete
// pairs; a character that is not a hex digit is an error.
struct remote_register_block {
  std::vector<unsigned char> bytes;
  std::vector<unsigned char> unavailable;
  long parsed; // bytes converted from the reply
};
remote_register_block remote_parse_register_block(const char *reply, long block_size);

// The stub's own description of its registers (the "target.xml" it
// serves and the files that includes): each register's name, size and
// number, in the order of the "g" block, where each begins.
struct remote_described_register {
  std::string name;
  int bits = 0;
  long number = 0;
  long offset = 0; // bytes from the start of the "g" block
};
// Reads the registers of the description XML, whose <xi:include href=...>
// elements are read through INCLUDE (which gives the named file's text, or
// raises an error); a "regnum" attribute sets the number of its register
// and of those after it.  An element without a name or with a size that
// is not a positive multiple of 8 bits is an error; so are more than 8
// levels of inclusion.
std::vector<remote_described_register>
remote_parse_register_description(const std::string &xml,
                                  std::string (*include)(const std::string &name, void *data),
                                  void *data);
// Lays the debugger's raw registers of RS out as DESCRIBED: a register of
// the same name and size takes that place and number; one the stub does
// not describe reads as unavailable and is never written.  Returns 0 (RS
// unchanged) when no register of the debugger is described.
int remote_apply_register_description(remote_arch_state *rs, kivarch *arch,
                                      const std::vector<remote_described_register> &described);
// Puts back the layout of the register cache (the layout of a stub that
// describes nothing).
void remote_reset_register_layout(remote_arch_state *rs, kivarch *arch);

// Bytes in the last "g" reply, which a "G" sends back.
extern long remote_g_reply_bytes;

// ---------------------------------------------------------------------
// Resume and stop replies.

// One register value carried by a "T" reply.
struct remote_expedited_register {
  int regnum;
  std::vector<unsigned char> bytes;
};

// A stop, exit or termination reply ("T", "S", "W", "X") decoded.
struct remote_stop_reply {
  target_waitstatus status;
  int has_thread = 0; // the reply named the reporting thread
  int thread = 0;
  int stopped_by_watchpoint = 0;
  CORE_ADDR watch_address = 0;
  std::vector<remote_expedited_register> registers;
  std::vector<std::string> warnings; // "Remote reply is too short: ..."
};

// Decodes REPLY, whose first character is "T", "S", "W" or "X", with RS's
// register map.  A malformed reply raises the error the wait reports;
// ASYNC_FORM chooses the wording of the bad-register-number error.
void remote_parse_stop_reply(const char *reply, remote_arch_state *rs, int async_form,
                             remote_stop_reply *out);

// Writes the bytes of HEX (stopping at its end or an unpaired last digit)
// to the target output stream and flushes it.
void remote_console_output(const char *hex);

extern int remote_stopped_by_watchpoint_flag;
extern CORE_ADDR remote_watch_address;
// The signal and step flag of the last resume.
extern enum target_signal remote_last_sent_signal;
extern int remote_last_sent_step;

// The "vCont?" reply judged: whether it lists all four actions s, S, c,
// C.  A reply that lists fewer counts as empty (unsupported).
int remote_vcont_reply_usable(const char *reply);
// The vCont packet for a resume of PTID_PID (-1: all threads) with the
// step flag and signal (0: none), when the current thread is CURRENT
// (REMOTE_NULL_PID: none known).
std::string remote_vcont_packet(int current, int ptid_pid, int step, int signal);

// ---------------------------------------------------------------------
// Memory.

struct memory_packet_config {
  const char *name;
  long size; // 0: the default
  int fixed;
};
extern memory_packet_config memory_write_packet_config;
extern memory_packet_config memory_read_packet_config;

// The effective packet size of CONFIG against a connection whose remote
// packet size is RPS and whose first "g" reply was ACTUAL characters (0
// before it).
long remote_memory_packet_size_for(const memory_packet_config *config, long rps, long actual);
long remote_memory_packet_size(const memory_packet_config *config);
long remote_write_packet_size(void);
long remote_read_packet_size(void);

// Builds a memory-write packet for ADDR of up to LEN bytes of MYADDR that
// fits in PACKET_SIZE bytes: "X" with escaped binary data when BINARY,
// else "M" with hex.  *PLACED is set to the bytes the packet carries.
std::string remote_build_write_packet(int binary, CORE_ADDR addr, const unsigned char *myaddr,
                                      int len, long packet_size, int *placed);
// Decodes an "m" reply for a request of WANT bytes into BUF: the bytes
// obtained, -1 for an error reply.  A reply carrying more bytes than asked
// is an error.
int remote_parse_memory_reply(const char *reply, unsigned char *buf, int want);

int remote_read_bytes(CORE_ADDR memaddr, unsigned char *myaddr, int len);
int remote_write_bytes(CORE_ADDR memaddr, const unsigned char *myaddr, int len);

// ---------------------------------------------------------------------
// Threads.

// The thread last selected for register access ("Hg") and for resuming
// ("Hc"); -2 after connecting.
extern int remote_general_thread;
extern int remote_continue_thread;
extern int remote_use_threadinfo_query;
extern int remote_use_threadextra_query;

// The "H" packet selecting thread TH for register access (GEN) or
// resuming.
std::string remote_thread_select_packet(int th, int gen);
// The "T" packet asking whether thread TH is alive.
std::string remote_thread_alive_packet(int th);
// Appends the threads of one "m" reply of a thread listing to THREADS
// (zero skipped); 0 when the reply does not begin with "m" (the end of
// the listing).  A malformed list is an error.
int remote_parse_thread_list_reply(const char *reply, std::vector<int> &threads);
// Decodes a "qThreadExtraInfo" reply into at most 100 characters.
std::string remote_parse_thread_extra_info(const char *hex);

// The legacy thread-list answer ("qL" reply after its two leading
// characters, with RPS the remote packet size): the thread numbers, the
// done flag, and whether it was well formed.
struct remote_legacy_thread_list {
  std::vector<int> threads;
  int done = 0;
  int count = 0;
  std::string reference; // the echoed reference, 16 hex digits
};
int remote_parse_legacy_thread_list(const char *reply, int max_count, long rps,
                                    remote_legacy_thread_list *out);
// The legacy thread description ("qP" reply) turned into the display text
// (" Name: %s, State: %s, Priority: %s" with the empty parts left out), or
// empty when the reply is malformed or the thread is not active.
std::string remote_parse_legacy_thread_info(const char *reply, long rps);

void remote_select_thread(int th, int gen);
void remote_record_thread(int th);

// ---------------------------------------------------------------------
// Breakpoints.

// The resource check against the two limits only: 1 possible, 0 not
// supported, -1 too many.  The target's check also asks the stub whether
// it has the packet (see remote_hw_type_to_z).
int remote_target_can_use_hw_breakpoint(int type, int cnt, int othertype);
// The "Z" packet kind for run control's breakpoint kind TYPE: "Z1" for a
// hardware breakpoint, "Z3" read and "Z4" access watchpoints, "Z2" for
// any other watchpoint.
int remote_hw_type_to_z(int type);

// ---------------------------------------------------------------------
// Queries.

// The text, data and bss offsets of a "qOffsets" reply; a reply that
// lacks one of them is an error.
struct remote_offsets {
  CORE_ADDR text, data, bss;
};
remote_offsets remote_parse_offsets(const char *reply);
// CRC-32 with the polynomial 0x04C11DB7, most significant bit first,
// without reflection or final XOR, continuing from CRC.
unsigned long remote_section_crc(const unsigned char *buf, long len, unsigned long crc);

// Registers the per-architecture record; run before any architecture is
// built (from _initialize_remote).
void _initialize_remote_regs(void);
// Answers the stub's "qSymbol" questions until it is satisfied.
void remote_answer_symbol_queries(void);
// The "monitor" command: COMMAND sent with "qRcmd", the output to OUTBUF.
void remote_target_rcmd(char *command, ui_file *outbuf);
// Registers "compare-sections", "maintenance packet" and the memory
// packet-size settings.
void _initialize_remote_commands(void);
void _initialize_remote(void);

#endif
