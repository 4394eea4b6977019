// Argument vectors: null-terminated arrays of strings, the array and every
// string separate blocks from the system allocator, owned by the caller and
// freed with freeargv.
#ifndef UTILITY_ARGV_H
#define UTILITY_ARGV_H

// Splits INPUT into words.  Only spaces and tabs separate words; single
// quotes, double quotes and backslashes quote, and quoted text joins the
// text next to it.  Null input gives null; an empty or blank input gives a
// vector of one empty string.  Null also when memory runs out.
char **buildargv(const char *input);
// A deep copy of ARGV, or null (for null input or when memory runs out).
char **dupargv(char *const *argv);
// Frees every string up to the terminating null, then the array.
void freeargv(char **argv);

#endif
