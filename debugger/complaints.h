// Complaints: oddities in debug information, counted per distinct
// complaint and printed only as far as the user asks ("set complaints").
#ifndef DEBUGGER_COMPLAINTS_H
#define DEBUGGER_COMPLAINTS_H

#include "debugger/utils.h"

struct complaints;

// The category of the symbol readers.
extern complaints *symfile_complaints;

// Raises the complaint FMT in *C (created on first use).
void complaint(complaints **c, const char *fmt, ...) KIV_ATTR_PRINTF(2, 3);
// How often FMT (the same text object) was raised in *C since the last
// clear.
int complaint_count(complaints **c, const char *fmt);

#endif
