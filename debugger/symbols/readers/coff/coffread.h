// The COFF symbol reader: COFF and PE files (the "efi-app-ia32" and
// "coff-i386" vectors) get their minimal symbols and, in the same pass,
// full symbol tables from the COFF symbol table with its line numbers; a
// PE image without symbols gets minimal symbols from its export table.
// DWARF 2 sections of the file are handed to the DWARF 2 reader.
#ifndef DEBUGGER_COFFREAD_H
#define DEBUGGER_COFFREAD_H

struct kox;
struct objfile;

// Whether ABFD is a PE image: an MS-DOS header whose word at 0x3c points
// at the signature "PE\0\0".  Decided by the file's own header, whatever
// the name of the vector that opened it.
bool coff_file_is_pe_image(kox *abfd);

void coff_reader_new_init(objfile *objf);
void coff_reader_init(objfile *objf);
void coff_reader_read(objfile *objf, int mainline);
void coff_reader_finish(objfile *objf);

void _initialize_coffread(void);

#endif
