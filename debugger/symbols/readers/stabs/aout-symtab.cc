// Where an a.out file keeps its symbol and string tables, from the
// object-file library's record of the file's header.

#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "kox/aoutx.h"
#include "kox/kox.h"

void stabs_aout_symtab_location(objfile *objf, int64_t *symoff, uint64_t *symsize, int64_t *stroff)
{
  kox *abfd = objf->obfd;
  aout_data *ad = abfd->target_vector->flavour == kox_flavour_aout ? aout_data_of(abfd) : nullptr;
  if (ad == nullptr) {
    *symoff = 0;
    *symsize = 0;
    *stroff = 0;
    return;
  }
  *symoff = ad->sym_filepos;
  *symsize = ad->hdr != nullptr ? ad->hdr->a_syms : 0;
  *stroff = ad->str_filepos;
}
