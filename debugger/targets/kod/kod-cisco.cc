// The kernel-object library of Cisco's operating system: lists "any"
// objects with their identifiers, object pointers and thread identifiers.
// Every reply is checked against its exact form before a field of it is
// used.
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/utils.h"
#include "debugger/targets/kod/kod.h"
#include "utility/xstrdup.h"

namespace {

// Talks to the debugged target in short text queries and prints the kernel objects it reports.
// cisco_kod_open has to run first: it stores the two callbacks in the state behind cs(), which
// run_query and cisco_kod_request rely on, and checks the stub's version. cisco_kod_request then
// works in two passes, gathering identifiers page by page with "aL" queries before it asks about
// each object with an "aI" query.
enum { CISCO_REPLY_SIZE = 400, CISCO_ID_LENGTH = 8 };

struct cisco_state {
  kod_display_callback_ftype *display = nullptr;
  kod_query_callback_ftype *query = nullptr;
};

cisco_state &cs()
{
  static cisco_state state;
  return state;
}

std::string run_query(const std::string &q)
{
  // One byte more than the size told to the callback, so the terminator stored at index 400 stays
  // in bounds even if all 400 bytes were filled.
  std::vector<char> buf(CISCO_REPLY_SIZE + 1, '\0');
  int size = CISCO_REPLY_SIZE;
  cs().query(q.c_str(), buf.data(), &size);
  buf[CISCO_REPLY_SIZE] = '\0';
  return buf.data();
}

void cisco_kod_malformed(void)
{
  cs().display("Remote target returned malformed packet.\n");
}

bool is_hex(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether TEXT can travel inside a query: the identifiers and PREV
// fields of a reply are sent back, and a packet cannot carry every byte.
bool sendable(const std::string &text)
{
  // Bytes above 0x7f fail the range test whether char is signed (they are negative) or unsigned.
  // ';' and ',' are barred because they delimit the fields of a query.
  for (char c : text)
    if (c < 0x20 || c > 0x7e || c == '$' || c == '#' || c == ';' || c == ',' || c == '*' ||
        c == '}')
      return false;
  return true;
}

// A "KAL" reply: its identifiers, done flag and PREV field; false when it
// breaks the form.
bool parse_list_reply(const std::string &r, std::vector<std::string> *ids, bool *done,
                      std::string *prev)
{
  // KAL,CC,D,PPPPPPPP;
  if (r.size() < 18 || r.compare(0, 4, "KAL,") != 0 || !is_hex(r[4]) || !is_hex(r[5]) ||
      r[6] != ',' || (r[7] != '0' && r[7] != '1') || r[8] != ',' || r[17] != ';')
    return false;
  // The is_hex tests above keep std::stoi from throwing. The count is hexadecimal: "0A" announces
  // ten identifiers.
  int count = std::stoi(r.substr(4, 2), nullptr, 16);
  *done = r[7] == '1';
  *prev = r.substr(9, CISCO_ID_LENGTH);
  if (!sendable(*prev))
    return false;
  // Identifiers follow the 18-byte header, nine bytes each with their ';'. Two of them make a
  // reply of exactly 36 bytes; the final test refuses anything left over.
  size_t pos = 18;
  for (int i = 0; i < count; i++) {
    if (pos + CISCO_ID_LENGTH + 1 > r.size() || r[pos + CISCO_ID_LENGTH] != ';')
      return false;
    std::string id = r.substr(pos, CISCO_ID_LENGTH);
    if (!sendable(id))
      return false;
    ids->push_back(id);
    pos += CISCO_ID_LENGTH + 1;
  }
  return pos == r.size();
}

} // namespace

char *cisco_kod_open(kod_display_callback_ftype *display, kod_query_callback_ftype *query)
{
  cs().display = display;
  cs().query = query;
  std::string reply = run_query("oI;");
  size_t first = reply.find(' ');
  // The version is all that follows the second blank: "a b 0.0.0" yields "0.0.0".
  size_t second = first == std::string::npos ? first : reply.find(' ', first + 1);
  if (second == std::string::npos || second + 1 >= reply.size())
    error("Remote returned malformed packet\n");
  std::string version = reply.substr(second + 1);
  if (version != "0.0.0")
    error("Remote returned unknown stub version: %s\n", version.c_str());
  return xstrdup("kivkodcisco v0.0.0 - Cisco Kernel Object Display");
}

void cisco_kod_request(char *arg, int)
{
  if (arg == nullptr || strcmp(arg, "any") != 0) {
    cs().display("List of Cisco Kernel Objects\n");
    cs().display("Object\tDescription\n");
    cs().display("any\tAny and all objects\n");
    return;
  }

  std::vector<std::string> ids;
  std::string query = "aL;";
  for (;;) {
    // The target decides when the list is done, so the user needs a way to interrupt the loop.
    QUIT;
    std::string reply = run_query(query);
    if (reply.empty()) {
      cs().display("Remote target did not recognize kernel object query command.\n");
      return;
    }
    // Text that is no list reply, such as the "ERR: " messages of kod_query_callback, is shown as
    // it came.
    if (reply[0] != 'K') {
      cs().display(reply.c_str());
      return;
    }
    bool done = false;
    std::string prev;
    if (!parse_list_reply(reply, &ids, &done, &prev)) {
      cisco_kod_malformed();
      return;
    }
    if (done)
      break;
    // Sending PREV back asks for the next page; ids keeps growing across pages.
    query = "aL," + prev + ";";
  }

  cs().display("Object ID\tObject Pointer\tThread ID\n");
  for (const std::string &id : ids) {
    QUIT;
    std::string reply = run_query("aI," + id + ";");
    if (reply.empty()) {
      cs().display("Remote target did not recognize KOD command.\n");
      return;
    }
    // KAI,IIIIIIII,PPPPPPPP,TTTTTTTT;
    if (reply.size() != 31 || reply.compare(0, 4, "KAI,") != 0 ||
        reply.compare(4, CISCO_ID_LENGTH, id) != 0 || reply[12] != ',' || reply[21] != ',' ||
        reply[30] != ';') {
      cisco_kod_malformed();
      return;
    }
    std::string line = id + "\t" + reply.substr(13, 8) + "\t" + reply.substr(22, 8) + "\n";
    cs().display(line.c_str());
  }
}

void cisco_kod_close(void)
{
}
