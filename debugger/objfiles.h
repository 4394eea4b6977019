// The debugger's record of one loaded object file.  An objfile owns the
// storage pool in which everything read from its file lives; all of it
// goes when the objfile is freed.
#ifndef DEBUGGER_OBJFILES_H
#define DEBUGGER_OBJFILES_H

#include <cstddef>

struct kox;
struct objalloc;
struct type;

struct objstats {
  int n_minsyms;
  int n_psyms;
  int n_syms;
  int n_stabs;
  int n_types;
  int sz_strtab;
};

struct objfile {
  char *name;
  // The storage pool.
  objalloc *objfile_obstack;
  type **fundamental_types;
  objstats stats;
};

// LEN bytes from OBJFILE's storage pool; they live as long as it.
void *objfile_obstack_alloc(objfile *objf, size_t len);
// A copy of the LEN bytes at TEXT, zero-terminated, in OBJFILE's pool.
char *objfile_obstack_savestring(objfile *objf, const char *text, size_t len);

objfile *allocate_objfile(kox *abfd, int flags);
void free_objfile(objfile *objf);

#endif
