// Command loop and packet dispatch of kivserver.

#include "server/dispatch.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "server/low-target.h"
#include "server/packet-io.h"
#include "server/server-signals.h"
#include "server/shadows.h"
#include "server/symbol-cache.h"
#include "server/threads.h"

server_state server;

const char server_usage[] =
    "Usage:\tkivserver COMM PROG [ARGS ...]\n\tkivserver COMM --attach PID\n\nCOMM may either "
    "be a tty device (for serial debugging), or \nHOST:PORT to listen for a TCP connection.\n";

namespace {

// The largest memory transfer one reply can carry.
constexpr unsigned MAX_TRANSFER = (PBUFSIZ - 1) / 2;

// Parses a thread id filling all of TEXT: hex digits, "-1" for all
// threads, or a minus sign and hex digits, which some debuggers send for ids
// with the top bit set (taken as the 32-bit two's complement); false when
// TEXT is not one.
bool parse_thread_id(const char *text, int *id)
{
  bool negative = text[0] == '-';
  if (negative)
    text++;
  size_t n = strlen(text);
  if (n == 0 || n > 8)
    return false;
  for (size_t i = 0; i < n; i++)
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f')))
      return false;
  uint64_t v;
  parse_hex_address(&v, text, (int)n);
  uint32_t u = (uint32_t)v;
  *id = (int)(negative ? 0u - u : u);
  return true;
}

bool is_hex_digit(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

void resume_and_wait(const std::vector<resume_entry> &list, char *reply)
{
  the_target->resume_threads(list);
  server.last_signal = the_target->wait_for_stop(&server.last_status);
  build_stop_reply(reply);
}

void resume_for_packet(int step, int sig, char *reply)
{
  select_current_thread(0);
  std::vector<resume_entry> list;
  bool one_thread = is_specific_thread(server.cont_thread);
  if (step || sig || one_thread)
    list.push_back({current_thread->id, 0, step, sig});
  list.push_back({-1, one_thread ? 1 : 0, 0, 0});
  resume_and_wait(list, reply);
}

// "vCont;ACTION[:TID];..."; false when the request is malformed (the reply
// is then empty and nothing is resumed).  Thread id -1 names every thread,
// like an action without one at the end; 0 names any thread, which is the
// current one.  An action for a thread the program does not have is an
// error reply, and nothing is resumed.
bool handle_vcont(const char *p, char *reply)
{
  std::vector<resume_entry> list;
  resume_entry def{-1, 1, 0, 0};
  bool have_default = false;
  int actions = 0;
  int single_thread = -1;
  while (*p == ';') {
    p++;
    resume_entry e{-1, 0, 0, 0};
    char kind = *p++;
    if (kind == 's' || kind == 'S')
      e.step = 1;
    else if (kind != 'c' && kind != 'C')
      return false;
    if (kind == 'C' || kind == 'S') {
      if (!is_hex_digit(p[0]) || !is_hex_digit(p[1]))
        return false;
      int proto = server_fromhex(p[0]) << 4 | server_fromhex(p[1]);
      p += 2;
      e.sig = server_signal_to_host(proto);
      if (e.sig == 0 && proto != 0)
        return false;
    }
    actions++;
    bool for_all = false;
    if (*p == ':') {
      p++;
      const char *end = p;
      while (is_hex_digit(*end) || (end == p && *end == '-'))
        end++;
      std::string id(p, end);
      if (id.empty() || (*end != ';' && *end != '\0') || !parse_thread_id(id.c_str(), &e.thread))
        return false;
      p = end;
      if (e.thread == -1) {
        for_all = true;
      } else {
        list.push_back(e);
        single_thread = e.thread;
      }
    } else if (*p == '\0') {
      for_all = true;
    } else if (*p != ';') {
      return false;
    }
    if (for_all) {
      // The first action for every thread is the one that holds.
      if (!have_default)
        def = e;
      have_default = true;
      single_thread = -1;
    }
  }
  if (*p != '\0' || actions == 0)
    return false;
  for (resume_entry &e : list) {
    if (e.thread == 0) {
      if (current_thread == nullptr) {
        reply_error(reply);
        return true;
      }
      e.thread = current_thread->id;
      if (single_thread == 0)
        single_thread = e.thread;
    } else if (!the_target->thread_exists(e.thread)) {
      reply_error(reply);
      return true;
    }
  }
  list.push_back(def);
  server.cont_thread = actions == 1 ? single_thread : -1;
  select_current_thread(0);
  resume_and_wait(list, reply);
  return true;
}

void handle_query(const char *buf, char *reply)
{
  static const char auxv_prefix[] = "qPart:auxv:read::";
  if (strcmp(buf, "qSymbol::") == 0) {
    the_target->symbol_lookup();
    reply_ok(reply);
  } else if (strcmp(buf, "qfThreadInfo") == 0 || strcmp(buf, "qsThreadInfo") == 0) {
    if (buf[1] == 'f')
      server.thread_cursor = 0;
    // The current thread comes first, then the others in their order: a
    // debugger that no stop reply has told the current thread yet (a
    // program attached to and never resumed) takes the first one listed.
    list_entry *e = current_thread;
    if (server.thread_cursor > 0 || e == nullptr) {
      int skip = server.thread_cursor - (current_thread != nullptr ? 1 : 0);
      for (e = all_threads.head; e != nullptr; e = e->next) {
        if (e == current_thread)
          continue;
        if (skip-- == 0)
          break;
      }
    }
    if (e == nullptr) {
      strcpy(reply, "l");
    } else {
      sprintf(reply, "m%x", (unsigned)e->id);
      server.thread_cursor++;
    }
  } else if (strncmp(buf, auxv_prefix, sizeof auxv_prefix - 1) == 0) {
    uint64_t offset;
    unsigned len;
    parse_read_request(buf + sizeof auxv_prefix - 1, &offset, &len);
    len = std::min(len, MAX_TRANSFER);
    unsigned char data[MAX_TRANSFER];
    int n = the_target->read_aux_vector(offset, data, len);
    if (n < 0)
      reply_error(reply);
    else if (n == 0)
      reply_ok(reply);
    else
      bytes_to_hex_text(data, reply, std::min(n, (int)len));
  } else {
    reply[0] = '\0';
  }
}

// After detaching a program it started, the server stays until that
// program has ended (or no child remains).
void wait_for_program_end(void)
{
  int st;
  for (;;) {
    pid_t r = waitpid(server.signal_pid, &st, 0);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0 || WIFEXITED(st) || WIFSIGNALED(st))
      return;
  }
}

void restart_program(void)
{
  fprintf(stderr, "KIVserver restarting\n");
  // The new process places its libraries anew: the thread library's
  // symbols are asked for again.
  server_forget_symbols();
  server_start_program();
}

after_packet dispatch(const char *buf, int len, char *reply)
{
  reply[0] = '\0';
  switch (buf[0]) {
  case '!':
    if (!server.attached) {
      server.extended = 1;
      build_stop_reply(reply);
    }
    return after_packet::reply;
  case '?': build_stop_reply(reply); return after_packet::reply;
  case 'H': {
    int id;
    if (buf[1] != 'g' && buf[1] != 'c' && buf[1] != 's')
      return after_packet::reply;
    // A thread that is not there is an error, and the selection stays:
    // taking another thread in its place would read or resume the wrong one.
    if (!parse_thread_id(buf + 2, &id) || (is_specific_thread(id) && find_thread(id) == nullptr)) {
      reply_error(reply);
      return after_packet::reply;
    }
    if (buf[1] == 'g') {
      server.general_thread = id;
      select_current_thread(1);
    } else if (buf[1] == 'c') {
      server.cont_thread = id;
    } else {
      server.step_thread = id;
    }
    reply_ok(reply);
    return after_packet::reply;
  }
  case 'g':
    if (len != 1) {
      reply_error(reply);
      return after_packet::reply;
    }
    select_current_thread(1);
    registers_to_text(reply);
    return after_packet::reply;
  case 'G':
    select_current_thread(1);
    registers_from_text(buf + 1);
    reply_ok(reply);
    return after_packet::reply;
  case 'm': {
    uint64_t addr;
    unsigned n;
    parse_read_request(buf + 1, &addr, &n);
    n = std::min(n, MAX_TRANSFER);
    unsigned char data[MAX_TRANSFER];
    if (server_read_memory(addr, data, (int)n) != 0)
      reply_error(reply);
    else
      bytes_to_hex_text(data, reply, (int)n);
    return after_packet::reply;
  }
  case 'M': {
    uint64_t addr;
    unsigned n;
    unsigned char data[PBUFSIZ];
    parse_write_request(buf + 1, &addr, &n, data, sizeof data);
    if (server_write_memory(addr, data, (int)n) != 0)
      reply_error(reply);
    else
      reply_ok(reply);
    return after_packet::reply;
  }
  case 'c':
  case 's':
    if (len != 1) {
      // Resuming at an address is not something this server does.
      reply_error(reply);
      return after_packet::reply;
    }
    resume_for_packet(buf[0] == 's', 0, reply);
    return after_packet::reply;
  case 'C':
  case 'S': {
    // Only the plain form: resuming at an address is not supported.
    if (len != 3 || !is_hex_digit(buf[1]) || !is_hex_digit(buf[2])) {
      reply_error(reply);
      return after_packet::reply;
    }
    int sig = server_signal_to_host(server_fromhex(buf[1]) << 4 | server_fromhex(buf[2]));
    resume_for_packet(buf[0] == 'S', sig, reply);
    return after_packet::reply;
  }
  case 'T': {
    int id;
    if (!parse_thread_id(buf + 1, &id) || !the_target->thread_exists(id))
      reply_error(reply);
    else
      reply_ok(reply);
    return after_packet::reply;
  }
  case 'k':
    fprintf(stderr, "Killing inferior\n");
    the_target->kill_program();
    if (server.extended) {
      restart_program();
      return after_packet::no_reply;
    }
    return after_packet::exit_ok;
  case 'R':
    if (!server.extended)
      return after_packet::reply;
    the_target->kill_program();
    restart_program();
    return after_packet::no_reply;
  case 'D':
    fprintf(stderr, "Detaching from inferior\n");
    the_target->detach_program();
    putpkt("OK");
    return server.attached ? after_packet::detach_exit : after_packet::detach_wait;
  case 'q': handle_query(buf, reply); return after_packet::reply;
  case 'v':
    if (strcmp(buf, "vCont?") == 0)
      strcpy(reply, "vCont;c;C;s;S");
    else if (strncmp(buf, "vCont;", 6) == 0 && !handle_vcont(buf + 5, reply))
      reply[0] = '\0';
    return after_packet::reply;
  case 'd':
    server_verbose = !server_verbose;
    strcpy(reply, "d");
    return after_packet::reply;
  default: return after_packet::reply;
  }
}

} // namespace

void build_stop_reply(char *buf)
{
  char status = server.last_status;
  int code = status == 'W' ? server.last_signal : server_signal_from_host(server.last_signal);
  char *p = buf + sprintf(buf, "%c%02x", status, (unsigned)code & 0xff);
  if (status == 'T' && current_thread != nullptr) {
    static const char *const expedited[] = {"ebp", "esp", "eip"};
    for (const char *name : expedited)
      p = append_expedited_register(register_number(name), p);
    if (using_threads) {
      server.general_thread = current_thread->id;
      sprintf(p, "thread:%x;", (unsigned)current_thread->id);
    }
  }
}

void select_current_thread(int for_registers)
{
  int id;
  if (for_registers)
    id = server.general_thread;
  else if (is_specific_thread(server.step_thread) && !is_specific_thread(server.cont_thread))
    id = server.step_thread;
  else
    id = server.cont_thread;
  thread_info *t = find_thread(id);
  if (t == nullptr)
    t = static_cast<thread_info *>(all_threads.head);
  current_thread = t;
}

after_packet handle_packet(const char *buf, int len, char *reply)
{
  if (server_packet_overflow || len < 1) {
    server_packet_overflow = false;
    reply_error(reply);
    return after_packet::reply;
  }
  after_packet result = after_packet::reply;
  try {
    result = dispatch(buf, len, reply);
  } catch (const server_error &) {
    // The message is out already; the debugger gets an error reply rather
    // than a silence it would have to time out on.
    reply_error(reply);
    result = after_packet::reply;
  }
  return result;
}

bool check_program_end(void)
{
  if (server.last_status == 'W')
    fprintf(stderr, "\nChild exited with status %d\n", server.last_signal);
  else if (server.last_status == 'X')
    fprintf(stderr, "\nChild terminated with signal = 0x%x\n", server.last_signal);
  else
    return false;
  if (!server.extended) {
    fprintf(stderr, "KIVserver exiting\n");
    return true;
  }
  fprintf(stderr, "Killing inferior\n");
  the_target->kill_program();
  restart_program();
  return false;
}

namespace {

const char *machine_name(unsigned machine)
{
  static const struct {
    unsigned number;
    const char *name;
  } names[] = {{3, "i386"}, {8, "MIPS"},    {20, "PowerPC"},  {21, "PowerPC64"}, {22, "S/390"},
               {40, "ARM"}, {62, "x86-64"}, {183, "AArch64"}, {243, "RISC-V"}};
  for (const auto &n : names)
    if (n.number == machine)
      return n.name;
  return nullptr;
}

// The architecture check of FILE (SUBJECT names it in the message); a "#!"
// script is judged by its interpreter, LEVELS deep at most.
void check_file_architecture(const char *file, const char *subject, int levels)
{
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  unsigned char head[256];
  ssize_t n = read(fd, head, sizeof head - 1);
  close(fd);
  if (n >= 2 && head[0] == '#' && head[1] == '!' && levels > 0) {
    head[n] = '\0';
    char *p = reinterpret_cast<char *>(head) + 2;
    p += strspn(p, " \t");
    size_t len = strcspn(p, " \t\n");
    // An interpreter name cut off by the end of the buffer is not judged.
    if (len == 0 || (p[len] == '\0' && n == (ssize_t)sizeof head - 1))
      return;
    p[len] = '\0';
    check_file_architecture(p, subject, levels - 1);
    return;
  }
  if (n < 20 || memcmp(head, "\177ELF", 4) != 0)
    return;
  unsigned machine =
      head[5] == 2 ? (unsigned)(head[18] << 8 | head[19]) : (unsigned)(head[19] << 8 | head[18]);
  if (head[4] == 1 && machine == 3)
    return;
  const char *width = head[4] == 1 ? "a 32-bit" : head[4] == 2 ? "a 64-bit" : "an ELF";
  const char *name = machine_name(machine);
  char what[64];
  if (name != nullptr)
    snprintf(what, sizeof what, "%s", name);
  else
    snprintf(what, sizeof what, "machine %u", machine);
  error("Cannot serve %s: %s is %s program for %s; kivserver serves only i386 programs", subject,
        strcmp(file, subject) == 0 ? "it" : file, width, what);
}

} // namespace

void check_program_architecture(const char *file, const char *subject)
{
  check_file_architecture(file, subject, 4);
}

int server_start_program(void)
{
  // The register and memory transfers assume the i386 layouts: a program of
  // another architecture is refused before it runs.
  check_program_architecture(server.program[0].c_str(), server.program[0].c_str());
  signal(SIGTTOU, SIG_DFL);
  signal(SIGTTIN, SIG_DFL);
  std::vector<char *> argv;
  for (std::string &s : server.program)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  int pid = the_target->start_program(argv[0], argv.data());
  fprintf(stderr, "Process %s created; pid = %d\n", argv[0], pid);
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  tcsetpgrp(fileno(stderr), pid);
  server.signal_pid = pid;
  server.last_signal = the_target->wait_for_stop(&server.last_status);
  // A started program stops at its first instruction; one that ended
  // instead never came under the server's control (its exec failed, say),
  // and there is nothing to serve.
  if (server.last_status != 'T')
    error("Cannot start %s: it ended before its first stop", argv[0]);
  return pid;
}

void server_attach_program(int pid)
{
  if (the_target->attach_process(pid) != 0)
    error("Attaching not supported on this target");
  fprintf(stderr, "Attached; pid = %d\n", pid);
  server.signal_pid = pid;
  // Attached from here on, so that an error in the wait lets the program go
  // on instead of killing it.
  server.attached = 1;
  server.last_signal = the_target->wait_for_stop(&server.last_status);
}

void server_let_program_go(void)
{
  if (server.signal_pid == 0)
    return;
  if (server.attached)
    the_target->detach_program();
  else
    the_target->kill_program();
  server.signal_pid = 0;
}

bool parse_command_line(int argc, char **argv, const char **comm, int *attach_pid,
                        std::vector<std::string> *program)
{
  if (argc < 3)
    return false;
  *comm = argv[1];
  *attach_pid = 0;
  program->clear();
  if (strcmp(argv[2], "--attach") == 0) {
    if (argc != 4)
      return false;
    char *end;
    long pid = strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || pid <= 0 || pid > 0x7fffffff)
      return false;
    *attach_pid = (int)pid;
    return true;
  }
  for (int i = 2; i < argc; i++)
    program->push_back(argv[i]);
  return true;
}

bool command_loop(int *status)
{
  static char buf[PBUFSIZ];
  static char reply[PBUFSIZ];
  for (;;) {
    int len;
    try {
      len = getpkt(buf, sizeof buf);
    } catch (const server_error &) {
      // A checksum with a bad digit: the message is out; ask for the
      // packet again instead of giving up the connection.
      if (server_send_nak() < 0)
        return false;
      continue;
    }
    if (len < 1)
      return false;
    after_packet a = handle_packet(buf, len, reply);
    switch (a) {
    case after_packet::reply:
      if (putpkt(reply) < 0)
        return false;
      break;
    case after_packet::no_reply: break;
    case after_packet::exit_ok: *status = 0; return true;
    case after_packet::detach_exit:
    case after_packet::detach_wait:
      server_close_connection();
      if (a == after_packet::detach_wait)
        wait_for_program_end();
      *status = 0;
      return true;
    }
    if (check_program_end()) {
      *status = 0;
      return true;
    }
  }
}
