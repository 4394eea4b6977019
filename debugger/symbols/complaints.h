// Complaints: oddities in debug information.  Readers report them and go
// on with a patched value; each distinct complaint is counted, and printed
// only as far as the user asks ("set complaints", default 0).  While a
// symbol file is read, complaints run as one series on a line that the
// clear at the end of reading closes.
#ifndef DEBUGGER_COMPLAINTS_H
#define DEBUGGER_COMPLAINTS_H

#include "debugger/base/utils.h"

// How the next complaint of a category is printed.
enum complaint_series {
  SERIES_ISOLATED = 0,    // a line of its own, with the explanation
  SERIES_FIRST = 1,       // starts a series, with the explanation
  SERIES_SHORT_FIRST = 2, // starts a series without the explanation
  SERIES_SUBSEQUENT = 3,  // continues the series
};

// One distinct complaint: a format text object and a source position.
struct complaint_entry {
  const char *file;
  int line;
  const char *fmt;
  unsigned counter; // raises since the last clear
  complaint_entry *next;
};

struct complaint_explanation {
  const char *prefix;
  const char *postfix;
};

// One category of complaints.  Its entry list ends in a shared empty entry.
struct complaints {
  complaint_entry *root;
  int series; // enum complaint_series
  const complaint_explanation *explanation;
};

// The category of the symbol readers.
extern complaints *symfile_complaints;

// The most complaints of one kind printed between two clears (compared
// unsigned, so a negative limit lets every one through).
extern int max_complaints;

// Raises the complaint FMT in *C (created on first use).
void complaint(complaints **c, const char *fmt, ...) KIV_ATTR_PRINTF(2, 3);
// The same with a source position, printed as an internal warning.
void internal_complaint(complaints **c, const char *file, int line, const char *fmt, ...)
    KIV_ATTR_PRINTF(4, 5);
// Resets every counter of *C and starts a new series: isolated when
// LESS_VERBOSE is 0, else short-first when NOISY, else first.
void clear_complaints(complaints **c, int less_verbose, int noisy);
// How often complaints with the format text FMT were raised in *C since
// its last clear.
int complaint_count(complaints **c, const char *fmt);

void _initialize_complaints(void);

#endif
