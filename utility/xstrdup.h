// String duplication through the checked allocator.
#ifndef UTILITY_XSTRDUP_H
#define UTILITY_XSTRDUP_H

// A copy of S in a block from xmalloc; exhaustion ends the program.
char *xstrdup(const char *s);

#endif
