// Exception-frame sections in a link: each input ".eh_frame" is parsed
// into its CIEs and FDEs, frames of discarded code and duplicate or unused
// CIEs are dropped, absolute pointers may become PC-relative in shared
// objects, and the edited sections and the ".eh_frame_hdr" search table
// are written.
#ifndef KOX_ELF_EH_FRAME_H
#define KOX_ELF_EH_FRAME_H

#include "kox/dwarf2-consts.h"
#include "kox/elf-kox.h"

struct elf_reloc_cookie;
struct elf_link_symbol;

// One CIE or FDE of an input section.
struct eh_frame_entry {
  eh_frame_entry *cie_inf; // FDE: the kept CIE it refers to in the output
  uint32_t size;           // length field + 4
  uint32_t offset;         // in the input section (output-relative once written)
  uint32_t new_offset;     // where it lands after editing
  unsigned char fde_encoding;
  unsigned char lsda_encoding;
  unsigned char lsda_offset; // LSDA pointer, counted from the initial location
  bool cie : 1;
  bool removed : 1;
  bool make_relative : 1;         // CIE: absolute FDE pointers may become PC-relative
  bool make_lsda_relative : 1;    // CIE: absolute LSDA pointers may become PC-relative
  bool need_relative : 1;         // CIE: FDE pointers are made PC-relative on writing
  bool need_lsda_relative : 1;    // CIE: LSDA pointers are made PC-relative on writing
  bool per_encoding_relative : 1; // CIE: its personality pointer is PC-relative
};

// Editing data of one input ".eh_frame" (the section's editing data of the
// exception-frame kind).  It lives in the input file's storage.
struct eh_frame_section_edit {
  uint32_t count;
  uint32_t alloced;
  eh_frame_entry *entry;
};

constexpr unsigned EH_FRAME_MAX_AUGMENTATION = 19;
constexpr unsigned EH_FRAME_MAX_INITIAL_INSNS = 50;

// A parsed CIE, compared with the last kept one to drop duplicates.
struct cie_record {
  uint32_t length;
  uint32_t id;
  unsigned char version;
  char augmentation[EH_FRAME_MAX_AUGMENTATION + 1];
  uint64_t code_align;
  int64_t data_align;
  uint64_t ra_column;
  uint64_t augmentation_size;
  elf_link_symbol *personality;
  unsigned char per_encoding;
  unsigned char lsda_encoding;
  unsigned char fde_encoding;
  unsigned char initial_insn_length; // 0 when longer than the limit
  bool make_relative;
  bool make_lsda_relative;
  // False for CIEs that never equal another: "eh" augmentations, initial
  // instructions past the limit, and personality pointers whose target is
  // not a global symbol (two such CIEs may name different routines).
  bool comparable;
  unsigned char initial_instructions[EH_FRAME_MAX_INITIAL_INSNS];
};

// Parses and prunes input section SEC of a link producing ABFD.  True when
// the section's size changed.  A section that cannot be understood is left
// as it is and switches the search table off.
bool _kox_elf_discard_section_eh_frame(kox *abfd, kox_link_request *info, kox_section *sec,
                                       bool (*reloc_symbol_deleted_p)(kox_vma, void *),
                                       elf_reloc_cookie *cookie);
// Sizes the ".eh_frame_hdr" section of the link (when one is wanted) and
// records it as ABFD's exception-frame header.
bool _kox_elf_discard_section_eh_frame_hdr(kox *abfd, kox_link_request *info);
// Drops the header section when the link does not ask for it or no input
// has frames worth a table.  Always true.
bool _kox_elf_maybe_strip_eh_frame_hdr(kox_link_request *info);

// Output offset of input OFFSET in SEC: the moved offset, or one of these.
constexpr kox_vma EH_FRAME_OFFSET_REMOVED = static_cast<kox_vma>(-1);
constexpr kox_vma EH_FRAME_OFFSET_PCREL = static_cast<kox_vma>(-2);
kox_vma _kox_elf_eh_frame_section_offset(kox *abfd, kox_link_request *info, kox_section *sec,
                                         kox_vma offset);

// Writes input section SEC whose (relocated) bytes are CONTENTS into its
// output section, edited when it has exception-frame editing data.
bool _kox_elf_write_section_eh_frame(kox *abfd, kox_link_request *info, kox_section *sec,
                                     unsigned char *contents);
// Writes the ".eh_frame_hdr" contents; true when there is no header.
bool _kox_elf_write_section_eh_frame_hdr(kox *abfd, kox_link_request *info);

// Generic back-end answers: pointers may always be made relative, and the
// header's ".eh_frame" pointer is PC-relative signed 4 bytes.
bool _kox_elf_can_make_relative(kox *abfd, kox_link_request *info, kox_section *sec);
unsigned char _kox_elf_encode_eh_address(kox *abfd, kox_link_request *info, kox_section *osec,
                                         kox_vma offset, kox_section *loc_sec, kox_vma loc_offset,
                                         kox_vma *encoded);

#endif
