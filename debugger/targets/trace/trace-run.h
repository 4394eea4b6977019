// Trace runs: the collection orders of each tracepoint built from its
// action list (registers, memory ranges, agent expressions), the "QTDP"
// packets that carry them to the remote agent, and the commands that
// start, stop and query a run.
#ifndef DEBUGGER_TRACE_RUN_H
#define DEBUGGER_TRACE_RUN_H

#include <string>
#include <vector>

#include "debugger/base/utils.h" // CORE_ADDR, LONGEST

struct agent_expr;
struct symbol;
struct tracepoint;

// One range of memory to collect: TYPE -1 is absolute memory, any other
// value the number of the register the start is relative to (a signed
// offset then).
struct collect_range {
  int type;
  LONGEST start;
  LONGEST end; // start + length
};

struct collect_list {
  unsigned char regs_mask[8] = {0}; // register R is bit R%8 of byte R/8
  std::vector<collect_range> ranges;
  std::vector<agent_expr *> aexprs; // owned
  ~collect_list();
};

extern collect_list tracepoint_list; // what is collected at a hit
extern collect_list stepping_list;   // what is collected at each step after it

// 1 while a trace run is known to be active.
extern int trace_running_p;
// Called with (1 or 0, from_tty) after a run was started or stopped.
extern void (*deprecated_trace_start_stop_hook)(int start, int from_tty);

// The largest action string the encoder aims for, and the longest
// bytecode an action may have.
enum { MAX_AGENT_EXPR_LEN = 184 };

// True when the current target is the plain remote target.
int remote_target_in_use(void);
// Reads replies into BUF until a real one arrives: console output ("O")
// is shown, errors ("E") raise, an empty reply is "not supported".
char *read_trace_reply(char *buf, long sizeof_buf);
[[noreturn]] void raise_trace_error_reply(const char *reply);
// Sends PACKET and returns the reply read by read_trace_reply.
std::string trace_exchange(const std::string &packet);

void collection_add_register(collect_list *list, unsigned regno);
void collection_add_memrange(collect_list *list, int type, LONGEST base, unsigned long len);
void collection_add_symbol(collect_list *list, symbol *sym, CORE_ADDR scope, long frame_regno,
                           long frame_offset);
void collection_add_block_symbols(collect_list *list, CORE_ADDR pc, long frame_regno,
                                  long frame_offset, int kind);
void collection_add_expression(collect_list *list, agent_expr *aexpr);
void collection_clear(collect_list *list);
void memrange_sort_and_merge(collect_list *list);
int memrange_order(const collect_range *a, const collect_range *b);
std::vector<std::string> collection_to_packets(collect_list *list);

// The hit strings and the stepping strings of T's actions.
void encode_tracepoint_actions(tracepoint *t, std::vector<std::string> *tdp_actions,
                               std::vector<std::string> *stepping_actions);
// The "QTDP" packets that define T, in the order they are sent.
std::vector<std::string> tracepoint_definition_packets(tracepoint *t);

void tstart_command(char *args, int from_tty);
void tstop_command(char *args, int from_tty);
void tstatus_command(char *args, int from_tty);

void _initialize_trace_run(void);

#endif
