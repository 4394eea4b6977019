// kivserver's own breakpoints and the memory filters that keep them out of
// the debugger's sight.

#ifndef SERVER_SHADOWS_H
#define SERVER_SHADOWS_H

#include <cstdint>

struct server_breakpoint {
  server_breakpoint *next = nullptr;
  uint64_t address = 0;
  unsigned char saved[8] = {};
  int lifted = 0;
  // On a temporary breakpoint used to step over another: that one.
  server_breakpoint *replant = nullptr;
  void (*handler)(uint64_t addr) = nullptr;
};

void set_breakpoint_instruction(const unsigned char *bytes, int length);
server_breakpoint *insert_server_breakpoint(uint64_t addr, void (*handler)(uint64_t));
void delete_server_breakpoint(server_breakpoint *bp);
server_breakpoint *find_server_breakpoint(uint64_t addr);
int run_breakpoint_handler(uint64_t stop_addr);
void lift_server_breakpoint(uint64_t addr);
void restore_server_breakpoint(uint64_t addr);
void step_over_by_breakpoint(uint64_t stop_addr, uint64_t next_addr);
void step_over_done_handler(uint64_t stop_addr);
void hide_breakpoints_in_read(uint64_t addr, unsigned char *buf, int len);
void keep_breakpoints_in_write(uint64_t addr, unsigned char *buf, int len);
// Takes every breakpoint out of memory and drops it (before detaching).
void delete_all_server_breakpoints(void);
// Drops every record without touching memory (the program is gone).
void forget_server_breakpoints(void);

// Memory access of the command loop and the thread library: through the low
// target, with server breakpoints hidden in reads and kept in writes.
int server_read_memory(uint64_t addr, unsigned char *buf, int len);
int server_write_memory(uint64_t addr, const unsigned char *buf, int len);

#endif
