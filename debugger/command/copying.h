// The licence commands: "show copying" and "show warranty" (also under
// "info") print the terms under which KIV is distributed and its
// disclaimer of warranty.
#ifndef DEBUGGER_COPYING_H
#define DEBUGGER_COPYING_H

void _initialize_copying(void);

#endif
