// Names of the generic relocation codes, indexed by code.  The names sit
// end to end in one block of text, found through a table of offsets, so the
// table holds no pointers: it stays read-only data that the loader never
// relocates at start-up.
#include "kox/reloc-codes.h"

#include <cstdint>

namespace {

constexpr char name_text[] = "KOX_RELOC_UNUSED (code not initialized)\0"
#define KOX_RELOC_CODE(name) #name "\0"
#include "kox/reloc-codes.def"
#undef KOX_RELOC_CODE
                             "KOX_RELOC_UNUSED (overflow: past the last code)";

constexpr int name_count = KOX_RELOC_UNUSED + 1;

// Where each name starts in NAME_TEXT.
struct name_offsets {
  uint16_t at[name_count] = {};
  int found = 0;
  constexpr name_offsets()
  {
    int start = 0;
    for (int i = 0; i < int(sizeof name_text); i++)
      if (name_text[i] == '\0') {
        if (found < name_count)
          at[found] = uint16_t(start);
        found++;
        start = i + 1;
      }
  }
};
constexpr name_offsets offsets;

static_assert(offsets.found == name_count,
              "one name for every code, and one for the mark past the last");
static_assert(sizeof name_text <= UINT16_MAX, "offsets fit in 16 bits");

} // namespace

const char *kox_reloc_code_name_at(int code)
{
  return name_text + offsets.at[code];
}
