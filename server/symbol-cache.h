// The symbols that the thread-debugging library asks for, looked up by
// asking the debugger ("qSymbol:" questions) and kept for the rest of the
// server's run; and the texts of the library's error codes.

#ifndef SERVER_SYMBOL_CACHE_H
#define SERVER_SYMBOL_CACHE_H

#include <cstdint>

// 1 with *ADDR set when NAME has an address: from the cache, or asked of
// the debugger over the connection.  0 when the debugger does not know it or
// the exchange failed; nothing is cached then.
int server_lookup_symbol(const char *name, uint64_t *addr);

// False while the program is running under a resume request: the debugger
// is waiting for a stop reply then and takes no questions; lookups that miss
// the cache fail.
extern bool server_symbol_questions_allowed;

// Empties the cache (a new program under the server).
void server_forget_symbols(void);

// The message text of a thread-debugging library error code.
const char *thread_db_error_text(int err);

#endif
