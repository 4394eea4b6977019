// Minimal symbols from the export table of a PE image.
#ifndef DEBUGGER_COFF_PE_READ_H
#define DEBUGGER_COFF_PE_READ_H

struct objfile;

// Adds a minimal symbol "DLL!name" and one "name" for each named export
// of OBJF's PE image to the current minimal-symbol collection (the caller
// installs them).  Images without an export table, and RVAs that point
// outside the image's sections or the export data, give no symbols; damage
// is reported as a complaint naming the file.
void read_pe_exported_syms(objfile *objf);

#endif
