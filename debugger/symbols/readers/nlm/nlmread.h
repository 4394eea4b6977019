// The symbol reader of NetWare loadable modules: minimal symbols from the
// module's symbol table, then the stabs of its ".stab" and ".stabstr"
// sections.  The object-file library has no vector that opens such
// modules, so the reader runs for any file whose vector says it is one
// (object-file flavour NLM_FLAVOUR).
#ifndef DEBUGGER_NLMREAD_H
#define DEBUGGER_NLMREAD_H

struct objfile;

// The object-file flavour of NetWare loadable modules.
constexpr int NLM_FLAVOUR = 7;

void nlm_reader_new_init(objfile *objf);
void nlm_reader_init(objfile *objf);
void nlm_read_symbol_file(objfile *objf, int mainline);
void nlm_reader_finish(objfile *objf);

void _initialize_nlmread(void);

#endif
