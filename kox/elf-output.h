// Writing ELF files: the file header, one section header per section, the
// section-name table, the symbol table and relocation sections, the
// segments and program headers of executables and core files, and the
// contents.
#ifndef KOX_ELF_OUTPUT_H
#define KOX_ELF_OUTPUT_H

#include "kox/elf-kox.h"

bool _kox_elf_compute_section_file_positions(kox *abfd, kox_link_request *info);
bool _kox_elf_set_section_contents(kox *abfd, kox_section *section, const void *location,
                                   file_ptr offset, kox_size_type count);
bool _kox_elf_write_object_contents(kox *abfd);
bool _kox_elf_write_corefile_contents(kox *abfd);
// The size of the file header and, unless RELOCATABLE, of the
// program-header table (estimated from the sections once, then kept).
int _kox_elf_sizeof_headers(kox *abfd, bool relocatable);
// A request for a DYNAMIC segment holding DYNSEC; null when memory runs out.
elf_segment_request *_kox_elf_make_dynamic_segment(kox *abfd, kox_section *dynsec);
int _kox_elf_section_from_kox_section(kox *abfd, kox_section *asect);
file_ptr _kox_elf_assign_file_position_for_section(Elf_Internal_Shdr *hdr, file_ptr offset,
                                                   bool align);

#endif
