// Symbol lookups for the thread-debugging library, through the debugger.

#include "server/symbol-cache.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "server/packet-io.h"

namespace {

// Finds symbol addresses in a cache first and otherwise by one question and answer over the
// debugger connection, caching just the answers that hold a valid address. A failed exchange, a
// raised server_error included, ends as a plain 0. The cache lasts until server_forget_symbols
// empties it. Error codes of the thread library are turned into text separately, from a table.
struct cached_symbol {
  std::string name;
  uint64_t address;
};

// Newest first, as the answers arrive.
std::vector<cached_symbol> symbol_cache;

const cached_symbol *find_cached(const char *name)
{
  // The pointer returned goes stale once the cache grows or is cleared.
  for (auto it = symbol_cache.rbegin(); it != symbol_cache.rend(); ++it)
    if (it->name == name)
      return &*it;
  return nullptr;
}

} // namespace

bool server_symbol_questions_allowed = true;

int server_lookup_symbol(const char *name, uint64_t *addr)
{
  if (const cached_symbol *c = find_cached(name)) {
    *addr = c->address;
    return 1;
  }
  if (!server_symbol_questions_allowed)
    return 0;
  // The prefix takes 8 characters, each byte of the name two and the terminator one: 995 bytes
  // need 1999 and fit, 996 need 2001 and are refused.
  size_t n = strlen(name);
  // The name goes out in hex; a name too long for one packet cannot be asked.
  if (8 + 2 * n + 1 > (size_t)PBUFSIZ)
    return 0;
  char buf[PBUFSIZ];
  strcpy(buf, "qSymbol:");
  bytes_to_hex_text(reinterpret_cast<const unsigned char *>(name), buf + 8, (int)n);
  if (putpkt(buf) < 0)
    return 0;
  int len;
  try {
    len = getpkt(buf, sizeof buf);
  } catch (const server_error &) {
    return 0;
  }
  if (len < 0)
    return 0;
  if (strncmp(buf, "qSymbol:", 8) != 0) {
    if (server_verbose)
      fprintf(stderr, "Malformed response to qSymbol, ignoring.\n");
    return 0;
  }
  const char *p = buf + 8;
  const char *colon = strchr(p, ':');
  // An empty address field means that the debugger has no address for the name.
  if (colon == nullptr || colon == p)
    return 0;
  // Sixteen hex digits fill the 64-bit value exactly.
  if (colon - p > 16)
    return 0;
  for (const char *q = p; q < colon; q++)
    if (!((*q >= '0' && *q <= '9') || (*q >= 'a' && *q <= 'f')))
      return 0;
  uint64_t value;
  parse_hex_address(&value, p, (int)(colon - p));
  symbol_cache.push_back({name, value});
  *addr = value;
  return 1;
}

void server_forget_symbols(void)
{
  symbol_cache.clear();
}

const char *thread_db_error_text(int err)
{
  // The error code is the index, so the order of the texts matters. Codes 0 to 20 have one; 21
  // gives "unknown thread_db error '21'".
  static const char *const texts[] = {
      "generic 'call succeeded'",
      "generic error",
      "no thread to satisfy query",
      "no sync handle to satisfy query",
      "no LWP to satisfy query",
      "invalid process handle",
      "invalid thread handle",
      "invalid synchronization handle",
      "invalid thread agent",
      "invalid key",
      "no event message for getmsg",
      "FPU register set not available",
      "application not linked with libthread",
      "requested event is not supported",
      "capability not available",
      "debugger service failed",
      "operation not applicable to",
      "no thread-specific data for this thread",
      "malloc failed",
      "only part of register set was written/read",
      "X register set not available for this thread",
  };
  if (err >= 0 && err < (int)(sizeof texts / sizeof texts[0]))
    return texts[err];
  // The buffer is shared between calls: the next unknown code overwrites the text returned here.
  static char unknown[64];
  snprintf(unknown, sizeof unknown, "unknown thread_db error '%d'", err);
  return unknown;
}
