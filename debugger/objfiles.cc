// Object-file records.

#include "debugger/objfiles.h"

#include <cstring>

#include "debugger/utils.h"
#include "utility/objalloc.h"
#include "utility/xstrdup.h"

void *objfile_obstack_alloc(objfile *objf, size_t len)
{
  void *p = objalloc_alloc(objf->objfile_obstack, len);
  if (p == nullptr)
    nomem(len);
  return p;
}

char *objfile_obstack_savestring(objfile *objf, const char *text, size_t len)
{
  char *p = static_cast<char *>(objfile_obstack_alloc(objf, len + 1));
  memcpy(p, text, len);
  p[len] = '\0';
  return p;
}

objfile *allocate_objfile(kox *, int)
{
  objfile *objf = static_cast<objfile *>(xcalloc(1, sizeof(objfile)));
  objf->objfile_obstack = objalloc_create();
  if (objf->objfile_obstack == nullptr)
    nomem(0);
  objf->name = xstrdup("<<anonymous objfile>>");
  return objf;
}

void free_objfile(objfile *objf)
{
  objalloc_free(objf->objfile_obstack);
  xfree(objf->name);
  xfree(objf);
}
