// Exception-frame sections: parsing ".eh_frame" into its CIEs and FDEs and
// building the ".eh_frame_hdr" search table of a file whose frames are
// final.
#ifndef KOX_ELF_EH_FRAME_H
#define KOX_ELF_EH_FRAME_H

#include <vector>

#include "kox/elf-kox.h"

struct eh_frame_entry {
  bool cie;
  uint32_t offset;        // in the section
  uint32_t size;          // length field + 4
  uint32_t cie_offset;    // FDE: offset of its CIE
  unsigned char fde_encoding, lsda_encoding, per_encoding;
  kox_vma initial_loc;    // FDE: decoded initial location
};

// Parses CONTENTS of SEC (at its address); false with "Bad value" when a
// record cannot be understood.
bool _kox_elf_parse_eh_frame(kox *abfd, kox_section *sec, const unsigned char *contents,
                             kox_size_type size, std::vector<eh_frame_entry> *entries);

// The contents of ".eh_frame_hdr" at HDR_VMA for the frames in EH_FRAME:
// version, encodings, the ".eh_frame" pointer and, when every FDE could
// be placed, the table sorted by initial location.
bool _kox_elf_build_eh_frame_hdr(kox *abfd, kox_section *eh_frame, kox_vma hdr_vma,
                                 std::vector<unsigned char> *out);

#endif
