// kivserver's command loop: starting or attaching to the program, and the
// dispatcher that answers each packet of the debugger.

#ifndef SERVER_DISPATCH_H
#define SERVER_DISPATCH_H

#include <string>
#include <vector>

struct server_state {
  char last_status = 'T';
  int last_signal = 0;
  int attached = 0;
  int extended = 0;
  int general_thread = 0;
  int cont_thread = 0;
  int step_thread = 0;
  int signal_pid = 0;
  int thread_cursor = 0;            // index into the thread list for qsThreadInfo
  std::vector<std::string> program; // PROG and its arguments
};

extern server_state server;

// What the command loop does after handling one request.
enum class after_packet {
  reply,       // send the reply
  no_reply,    // send nothing
  exit_ok,     // exit with status 0 (a kill in ordinary mode)
  detach_wait, // reply sent already; close, wait for the program, exit 0
  detach_exit, // reply sent already; close, exit 0
};

// Handles one request (the payload in BUF, LEN bytes), leaving the reply in
// REPLY (a buffer of PBUFSIZ bytes).  Malformed requests get "E01"; so does
// a request whose handling raised an error.
after_packet handle_packet(const char *buf, int len, char *reply);

// After a reply: reports the end of the program; true when the server is to
// exit (ordinary mode), having restarted the program otherwise.
bool check_program_end(void);

// The stop reply for the last status.
void build_stop_reply(char *buf);

// Raises `error` when FILE (a program, or the interpreter of a "#!" script)
// is an ELF file for another architecture than i386; SUBJECT names the
// program in the message.  A file that cannot be read is left to the exec.
void check_program_architecture(const char *file, const char *subject);

// Starts the program and waits for its first stop; a program that is refused
// or that ends before it (a failed exec) is an error.
int server_start_program(void);
void server_attach_program(int pid);
// Lets go of the program when the server ends on an error (a connection it
// could not open, say): a program it started is killed, for it must not run
// on without the debugger it was started for; an attached one is detached
// and goes on as before.
void server_let_program_go(void);
void select_current_thread(int for_registers);

// Parses the command line; returns false for a usage error.
bool parse_command_line(int argc, char **argv, const char **comm, int *attach_pid,
                        std::vector<std::string> *program);
extern const char server_usage[];

// Runs the command loop on the open connection until it is lost or an
// empty packet arrives; the result says whether to exit (with status
// *STATUS) instead of reopening.
bool command_loop(int *status);

#endif
