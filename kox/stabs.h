// Stabs section merging for the linkers: one shared string table for all
// ".stab" sections of a link, repeated header-file stabs reduced to N_EXCL
// entries, stabs of discarded functions dropped, and the mapping of old
// entry offsets to new ones for the relocation code.
#ifndef KOX_STABS_H
#define KOX_STABS_H

#include <cstdint>

#include "kox/kox.h"

// Stab types the editor looks at.
enum : unsigned char {
  STAB_N_FUN = 0x24,
  STAB_N_STSYM = 0x26,
  STAB_N_LCSYM = 0x28,
  STAB_N_BINCL = 0x82,
  STAB_N_EINCL = 0xa2,
  STAB_N_EXCL = 0xc2,
};

// Bytes of one stab entry: string index, type, other, description, value.
constexpr kox_size_type STAB_ENTRY_SIZE = 12;

struct kox_strtab_hash;

// Link-wide state; the linker owns it and zero-fills it before the first
// ".stab" section is linked.
struct stabs_link_info {
  kox_strtab_hash *strings; // shared string table
  kox_hash_table *includes; // header-file name -> distinct contents seen
  kox_section *stabstr;     // the link's ".stabstr" holding the shared strings
  bool header_kept;         // the one unit header of the output has been chosen
  // Bytes of stabs in the output section being written, when its size
  // holds more (a format that pads sections in the file); 0: its size.
  kox_size_type output_size;
};

// One header included with the same N_BINCL; the entry is rewritten when
// the section is written.
struct stabs_exclusion {
  stabs_exclusion *next;
  kox_size_type offset; // of the N_BINCL entry in the section
  uint32_t val;         // character sum of the header's stabs
  unsigned char type;   // N_BINCL, or N_EXCL for a repeated header
};

// Editing data of one input ".stab" section (from the input's pool).
struct stabs_section_info {
  stabs_exclusion *excls;          // newest first
  kox_size_type *cumulative_skips; // bytes dropped before each entry, or none
  kox_size_type *stridxs;          // shared string index per entry; -1 dropped, 0 unseen
  kox_size_type count;             // entries in the raw section
};

// Prepares one ".stab" section and its ".stabstr" for merging.  The string
// offset (in and out, may be null) keeps the place of this piece in an
// object whose stabs are split over several sections.  Unusable input is
// left alone (true, no section info).
bool _kox_link_section_stabs(kox *abfd, stabs_link_info *sinfo, kox_section *stabsec,
                             kox_section *stabstrsec, void **psecinfo,
                             kox_size_type *pstring_offset);

// Drops the stabs of functions and static variables whose symbols the
// caller's test (offset of the value field, cookie) reports deleted.  True
// when entries were dropped by this call.
bool _kox_discard_section_stabs(kox *abfd, kox_section *stabsec, void *psecinfo,
                                bool (*reloc_symbol_deleted_p)(kox_vma, void *), void *cookie);

// Writes the edited entries of one input ".stab" section into its output
// section.
bool _kox_write_section_stabs(kox *output_kox, stabs_link_info *sinfo, kox_section *stabsec,
                              void **psecinfo, unsigned char *contents);

// Writes the shared strings into the link's ".stabstr" and frees the
// link-wide tables.
bool _kox_write_stab_strings(kox *output_kox, stabs_link_info *sinfo);

// New offset of an old entry offset; all ones for a dropped entry.
kox_vma _kox_stab_section_offset(kox_section *stabsec, void *psecinfo, kox_vma offset);

// Name of a stab or a.out symbol type without the "N_" prefix, or null.
const char *kox_get_stab_name(int type);

#endif
