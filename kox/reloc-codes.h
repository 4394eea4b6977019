// Generic relocation codes shared by every format: a format maps a code to
// its own relocation description through its reloc_type_lookup slot.
#ifndef KOX_RELOC_CODES_H
#define KOX_RELOC_CODES_H

enum kox_reloc_code_real {
  _KOX_RELOC_UNUSED = 0,
#define KOX_RELOC_CODE(name) name,
#include "kox/reloc-codes.def"
#undef KOX_RELOC_CODE
  KOX_RELOC_UNUSED
};

// The name of CODE, which lies in 0 .. KOX_RELOC_UNUSED.
const char *kox_reloc_code_name_at(int code);

#endif
