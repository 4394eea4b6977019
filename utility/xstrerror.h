// Error numbers as text.
#ifndef UTILITY_XSTRERROR_H
#define UTILITY_XSTRERROR_H

// The C library's text for ERRNUM, or "undocumented error #N" for a number
// it cannot describe.  The latter is formatted into a static buffer that the
// next such call overwrites.
const char *xstrerror(int errnum);

#endif
