// Remote thread packets, the text side: the thread-selection and alive
// packets, and the decoding of thread lists and thread descriptions, in
// both the current form ("qfThreadInfo", "qThreadExtraInfo") and the
// legacy one ("qL", "qP").

#include <cstdio>
#include <cstring>

#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/remote/remote-settings.h"

// Builds the "H" and "T" packets that name a thread, and decodes the stub's thread replies into
// ids and display text; sending and receiving is left to the callers. The current and legacy list
// parsers each handle one reply, so the caller drives the rounds: the first signals the end by
// returning 0, the second through its done flag. A malformed current list raises an error, while a
// legacy list too short for its header just returns 0.
std::string remote_thread_select_packet(int th, int gen)
{
  char buf[32];
  char which = gen ? 'g' : 'c';
  // Tested before the sign, so this id goes out as thread 0 whatever its own value; another
  // negative id such as -5 gives "Hc-5" when GEN is 0.
  if (th == REMOTE_NULL_PID)
    snprintf(buf, sizeof buf, "H%c0", which);
  else if (th < 0)
    snprintf(buf, sizeof buf, "H%c-%x", which, static_cast<unsigned>(-static_cast<long>(th)));
  else
    snprintf(buf, sizeof buf, "H%c%x", which, static_cast<unsigned>(th));
  return buf;
}

std::string remote_thread_alive_packet(int th)
{
  char buf[32];
  // Widening before the negation keeps the smallest int from overflowing where long is wider than
  // int. -1 gives "T-00000001", 26 gives "T0000001a".
  if (th < 0)
    snprintf(buf, sizeof buf, "T-%08x", static_cast<unsigned>(-static_cast<long>(th)));
  else
    snprintf(buf, sizeof buf, "T%08x", static_cast<unsigned>(th));
  return buf;
}

// Appends to THREADS without clearing it: "m1,1f" adds 1 and 31.
int remote_parse_thread_list_reply(const char *reply, std::vector<int> &threads)
{
  if (reply[0] != 'm')
    return 0;
  const char *p = reply + 1;
  for (;;) {
    unsigned value = 0;
    const char *start = p;
    int v;
    while ((v = hex_digit_or_minus(*p)) >= 0) {
      value = (value << 4) | static_cast<unsigned>(v);
      p++;
    }
    // An empty field, as in "m" or "m1,", is an error, not id 0.
    if (p == start)
      error("Malformed thread list reply from the remote target: %s", reply);
    // Zero ids are dropped, so a valid reply can return 1 and add nothing.
    if (value != 0)
      threads.push_back(static_cast<int>(value));
    if (*p == '\0')
      return 1;
    if (*p != ',')
      error("Malformed thread list reply from the remote target: %s", reply);
    p++;
  }
}

std::string remote_parse_thread_extra_info(const char *hex)
{
  unsigned char text[100];
  int n = hex_to_bytes(hex, text, sizeof text);
  std::string s(reinterpret_cast<const char *>(text), n);
  // A decoded zero byte ends the text: "41420043" gives "AB".
  size_t nul = s.find('\0');
  if (nul != std::string::npos)
    s.resize(nul);
  return s;
}

// A fixed-width hex field at *PP of WIDTH characters, without checking
// the digits (a non-digit contributes all ones); *PP advances.
static unsigned long long hex_field(const char **pp, int width)
{
  // No bounds check here: callers first run fits() over the span.
  unsigned long long value = hex_field_value(*pp, width);
  *pp += width;
  return value;
}

// Whether WIDTH characters remain at P before the end of the text and
// within LIMIT.
static bool fits(const char *p, int width, const char *limit)
{
  // The limit is tested before the character is read.
  for (int i = 0; i < width; i++)
    if (p + i >= limit || p[i] == '\0')
      return false;
  return true;
}

int remote_parse_legacy_thread_list(const char *reply, int max_count, long rps,
                                    remote_legacy_thread_list *out)
{
  *out = remote_legacy_thread_list();
  const char *limit = reply + rps;
  const char *p = reply;
  if (!fits(p, 2 + 2 + 1 + 16, limit))
    return 0;
  p += 2;
  out->count = static_cast<int>(hex_field(&p, 2));
  out->done = static_cast<int>(hex_field(&p, 1));
  out->reference.assign(p, 16);
  p += 16;
  // The count keeps the stub's claim even when fewer ids are stored;
  // remote_legacy_find_new_threads compares it with its maximum.
  for (int i = 0; i < out->count && i < max_count && fits(p, 16, limit); i++) {
    const char *ref = p + 8; // the number is the last four bytes
    out->threads.push_back(static_cast<int>(hex_field(&ref, 8)));
    p += 16;
  }
  return 1;
}

std::string remote_parse_legacy_thread_info(const char *reply, long rps)
{
  enum {
    TAG_THREADID = 1,
    TAG_EXISTS = 2,
    TAG_DISPLAY = 4,
    TAG_THREADNAME = 8,
    TAG_MOREDISPLAY = 16
  };
  const char *limit = reply + rps;
  const char *p = reply;
  if (!fits(p, 2 + 8 + 16, limit))
    return "";
  p += 2;
  unsigned long long mask = hex_field(&p, 8);
  p += 16; // the thread reference
  if (mask == 0) {
    warning("Incomplete response to threadinfo request\n");
    return "";
  }
  int active = 0;
  std::string display, name, more;
  // All five tag bits (1+2+4+8+16); each is cleared once consumed, so a repeated tag is a
  // mismatch.
  unsigned long long wanted = 31;
  while (fits(p, 10, limit)) {
    unsigned long long tag = hex_field(&p, 8);
    if (hex_digit_or_minus(p[0]) < 0 || hex_digit_or_minus(p[1]) < 0) {
      warning("Remote thread description has a bad field length: %s", reply);
      return "";
    }
    // Counts characters, not bytes, so at most 255.
    int length = static_cast<int>(hex_field(&p, 2));
    if (!(tag & wanted) && (tag & 31)) {
      warning("ERROR RMT: threadinfo tag mismatch\n");
      return "";
    }
    if (!fits(p, length, limit) && length > 0) {
      warning("Remote thread description is shorter than its fields say: %s", reply);
      return "";
    }
    if (tag == TAG_THREADID) {
      if (length != 16) {
        warning("ERROR RMT: length of threadid is not 16\n");
        return "";
      }
    } else if (tag == TAG_EXISTS) {
      if (length > 8) {
        warning("ERROR RMT: 'exists' length too long\n");
        return "";
      }
      // A copy, because the shared step below advances p.
      const char *q = p;
      active = hex_field(&q, length) != 0;
    } else if (tag == TAG_DISPLAY || tag == TAG_THREADNAME || tag == TAG_MOREDISPLAY) {
      size_t cap = tag == TAG_THREADNAME ? 31 : 255;
      std::string text(p, length < static_cast<int>(cap) ? length : cap);
      (tag == TAG_DISPLAY ? display : tag == TAG_THREADNAME ? name : more) = text;
    } else {
      warning("ERROR RMT: unknown thread info tag\n");
      break;
    }
    wanted &= ~tag;
    p += length;
  }
  // Without a non-zero "exists" field, any collected text is discarded.
  if (!active)
    return "";
  std::string text;
  if (!name.empty())
    text += " Name: " + name + ",";
  if (!display.empty())
    text += " State: " + display + ",";
  if (!more.empty())
    text += " Priority: " + more;
  // Matches the 101-byte buffer in remote_threads_extra_info.
  if (text.size() > 100)
    text.resize(100);
  // Name "main" with display "run" ends as " Name: main, State: run ".
  if (!text.empty() && text.back() == ',')
    text.back() = ' ';
  return text;
}
