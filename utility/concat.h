// Joining strings.  Every list of strings ends with a null pointer, which
// the compiler checks at each call.
#ifndef UTILITY_CONCAT_H
#define UTILITY_CONCAT_H

#include <cstddef>

// The buffer that concat_copy2 fills; null until a caller sets it.
extern char *varrick_concat_ptr;

// All the strings joined, in a block from xmalloc (exhaustion is fatal).
char *concat(const char *first, ...) __attribute__((sentinel));
// As concat, then frees OLD (with free) when it is not null.  OLD may be
// one of the strings joined: it is freed only after the copy.
char *reconcat(char *old, const char *first, ...) __attribute__((sentinel));
// The sum of the lengths of the strings.
size_t concat_length(const char *first, ...) __attribute__((sentinel));
// Copies the strings one after another into DST, which the caller sized
// with concat_length, and terminates it; returns DST.
char *concat_copy(char *dst, const char *first, ...) __attribute__((sentinel));
// As concat_copy into varrick_concat_ptr.
char *concat_copy2(const char *first, ...) __attribute__((sentinel));

#endif
