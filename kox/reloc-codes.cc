// Names of the generic relocation codes, indexed by code.
#include "kox/reloc-codes.h"

#include <iterator>

const char *const kox_reloc_code_names[] = {
    "KOX_RELOC_UNUSED (code not initialized)",
#define KOX_RELOC_CODE(name) #name,
#include "kox/reloc-codes.def"
#undef KOX_RELOC_CODE
    "KOX_RELOC_UNUSED (overflow: past the last code)",
};

static_assert(std::size(kox_reloc_code_names) == KOX_RELOC_UNUSED + 1,
              "one name for every code, and one for the mark past the last");
