// Checked allocation: these never return null.  When the system allocator
// fails, the installed failure handler runs and must not return.  The
// utility library's default handler prints the standard message and exits;
// the debugger installs its own (which reports through its error machinery).
#ifndef UTILITY_XMALLOC_H
#define UTILITY_XMALLOC_H

#include <cstddef>

void *xmalloc(size_t size);
void *xrealloc(void *block, size_t size);
void *xcalloc(size_t count, size_t size);
void xfree(void *block);
// A fresh NUL-terminated copy of N bytes.
char *savestring(const char *bytes, size_t n);

// Called with the size that could not be allocated; must not return.
using xmalloc_failure_handler = void (*)(long size);
// Installs HANDLER (null restores the default); returns the previous one.
xmalloc_failure_handler set_xmalloc_failure_handler(xmalloc_failure_handler handler);

#endif
