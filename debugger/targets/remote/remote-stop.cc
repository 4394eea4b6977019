// Decoding of the replies that arrive while a remote program runs: stop
// replies with their expedited registers, thread and watchpoint pairs,
// exit and termination replies, and console output; and the building of
// the "vCont" resume packets.

#include <cstdio>
#include <cstring>

#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/remote/remote-settings.h"
#include "debugger/base/ui/ui-file.h"

int remote_stopped_by_watchpoint_flag;
CORE_ADDR remote_watch_address;
enum target_signal remote_last_sent_signal = TARGET_SIGNAL_0;
int remote_last_sent_step;

// Two hex digits at P: the signal, exit code or byte they spell.
static int two_hex(const char *p)
{
  int hi = hex_digit_value(p[0]);
  return hi * 16 + hex_digit_value(p[1]);
}

// The stop signal a reply's two digits name.  A number past the table of
// target signals has no stop, print or pass setting: it would be passed
// back silently and, reported again, resumed for ever; it is the unknown
// signal, which stops and is reported.
static enum target_signal reply_signal(const char *p)
{
  int sig = two_hex(p);
  return sig >= TARGET_SIGNAL_LAST ? TARGET_SIGNAL_UNKNOWN : static_cast<enum target_signal>(sig);
}

// The hex number at *PP (any number of digits, kept to the last 32 bits),
// *PP advanced past it; *READ tells whether there was a digit.
static ULONGEST varlen_hex(const char **pp, int *read)
{
  int64_t value;
  const char *end = unpack_varlen_hex(*pp, &value);
  *read = end != *pp;
  *pp = end;
  return static_cast<uint32_t>(value);
}

// The pairs of a "T" reply after the signal digits.
static void parse_expedited(const char *reply, const char *p, remote_arch_state *rs, int async_form,
                            remote_stop_reply *out)
{
  while (*p != '\0') {
    const char *pair = p;
    int read = 0;
    ULONGEST pnum = 0;
    if (strncmp(p, "awatch", strlen("awatch")) != 0)
      pnum = varlen_hex(&p, &read);
    if (read) {
      if (*p != ':')
        error("Malformed packet(b) (missing colon): %s\nPacket: '%s'\n", p, reply);
      p++;
      remote_register_entry *reg = remote_register_by_number(rs, static_cast<LONGEST>(pnum));
      // Only registers of the block exist on the wire; the debugger's
      // pseudo registers are computed from them.
      if (reg == nullptr || !reg->in_g_packet) {
        if (async_form)
          error("Remote sent bad register number %ld: %s\nPacket: '%s'\n", static_cast<long>(pnum),
                pair, reply);
        error("Remote sent bad register number %s: %s\nPacket: '%s'\n", phex_nz(pnum, 0), pair,
              reply);
      }
      remote_expedited_register value;
      value.regnum = reg->regnum;
      int size = remote_register_size(reg->regnum);
      value.bytes.assign(size, 0);
      int got = hex_to_bytes(p, value.bytes.data(), size);
      p += 2 * got;
      if (got < size)
        out->warnings.push_back(std::string("Remote reply is too short: ") + reply);
      out->registers.push_back(std::move(value));
    } else {
      const char *colon = strchr(p, ':');
      if (colon == nullptr)
        error("Malformed packet(a) (missing colon): %s\nPacket: '%s'\n", p, reply);
      size_t len = colon - p;
      // A name matches a keyword over its own length.
      auto is = [&](const char *keyword) {
        return len <= strlen(keyword) && strncmp(p, keyword, len) == 0;
      };
      if (is("thread")) {
        p = colon + 1;
        int any;
        out->thread = static_cast<int>(varlen_hex(&p, &any));
        out->has_thread = 1;
      } else if (is("watch") || is("rwatch") || is("awatch")) {
        p = colon + 1;
        int any;
        out->stopped_by_watchpoint = 1;
        out->watch_address = static_cast<CORE_ADDR>(varlen_hex(&p, &any));
      } else {
        while (*p != '\0' && *p != ';')
          p++;
      }
    }
    if (*p != ';')
      error("Remote register badly formatted: %s\nhere: %s", reply, p);
    p++;
  }
}

void remote_parse_stop_reply(const char *reply, remote_arch_state *rs, int async_form,
                             remote_stop_reply *out)
{
  *out = remote_stop_reply();
  switch (reply[0]) {
  case 'T':
  case 'S': {
    out->status.kind = TARGET_WAITKIND_STOPPED;
    out->status.value.sig = reply_signal(reply + 1);
    if (reply[0] == 'T') {
      parse_expedited(reply, reply + 3, rs, async_form, out);
    } else if (reply[3] == 'p') {
      const char *p = reply + 4;
      int any;
      out->thread = static_cast<int>(varlen_hex(&p, &any));
      out->has_thread = any;
    }
    break;
  }
  case 'W':
    out->status.kind = TARGET_WAITKIND_EXITED;
    out->status.value.integer = two_hex(reply + 1);
    break;
  case 'X':
    out->status.kind = TARGET_WAITKIND_SIGNALLED;
    out->status.value.sig = reply_signal(reply + 1);
    break;
  default: error("Invalid remote reply: %s", reply);
  }
}

void remote_console_output(const char *hex)
{
  for (const char *p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
    char tb[2];
    tb[0] = static_cast<char>(two_hex(p));
    tb[1] = '\0';
    fputs_unfiltered(tb, kiv_stdtarg);
  }
  kiv_flush(kiv_stdtarg);
}

int remote_vcont_reply_usable(const char *reply)
{
  if (strncmp(reply, "vCont", 5) != 0)
    return 1;
  int s = 0, S = 0, c = 0, C = 0;
  const char *p = reply + 5;
  while (p != nullptr && *p == ';') {
    p++;
    if (p[0] != '\0' && (p[1] == ';' || p[1] == '\0')) {
      switch (p[0]) {
      case 's': s = 1; break;
      case 'S': S = 1; break;
      case 'c': c = 1; break;
      case 'C': C = 1; break;
      }
    }
    p = strchr(p, ';');
  }
  return s && S && c && C;
}

std::string remote_vcont_packet(int current, int ptid_pid, int step, int signal)
{
  char buf[64];
  const char action = step ? (signal ? 'S' : 's') : (signal ? 'C' : 'c');
  if (current == REMOTE_NULL_PID) {
    if (signal)
      snprintf(buf, sizeof buf, "vCont;%c%02x", action, signal);
    else
      snprintf(buf, sizeof buf, "vCont;%c", action);
  } else if (ptid_pid == -1) {
    if (!step && !signal)
      snprintf(buf, sizeof buf, "vCont;c");
    else if (signal)
      snprintf(buf, sizeof buf, "vCont;%c%02x:%x;c", action, signal,
               static_cast<unsigned>(current));
    else
      snprintf(buf, sizeof buf, "vCont;%c:%x;c", action, static_cast<unsigned>(current));
  } else {
    if (signal)
      snprintf(buf, sizeof buf, "vCont;%c%02x:%x", action, signal, static_cast<unsigned>(ptid_pid));
    else
      snprintf(buf, sizeof buf, "vCont;%c:%x", action, static_cast<unsigned>(ptid_pid));
  }
  return buf;
}
