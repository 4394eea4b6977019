// Printing ELF private data (program headers, dynamic section, symbol
// versions) and ELF symbols; the ELF queries for recorded names, library
// classes and the libraries a dynamic object needs; and copying ELF
// private data between files.
#ifndef KOX_ELF_PRINT_H
#define KOX_ELF_PRINT_H

#include "kox/elf-kox.h"

bool _kox_elf_print_private_kox_data(kox *abfd, void *farg);
void kox_elf_print_symbol(kox *abfd, void *filep, kox_symbol *symbol, int how);

struct kox_link_needed_list {
  kox_link_needed_list *next;
  kox *by;
  const char *name;
};

void kox_elf_set_dt_needed_name(kox *abfd, const char *name);
const char *kox_elf_get_dt_soname(kox *abfd);
void kox_elf_set_dyn_lib_class(kox *abfd, int lib_class);
int kox_elf_get_dyn_lib_class(kox *abfd);
bool kox_elf_get_kox_needed_list(kox *abfd, kox_link_needed_list **pneeded);
// The link-just-symbols slot: SEC contributes symbols at their own
// addresses and nothing to the output.
void _kox_elf_link_just_syms(kox_section *sec, kox_link_request *info);

// The needed libraries and the run-time search paths a link collected, or
// none when its table is not an ELF link table.
struct elf_link_name_list;
elf_link_name_list *kox_elf_get_needed_list(kox *abfd, kox_link_request *info);
elf_link_name_list *kox_elf_get_runpath_list(kox *abfd, kox_link_request *info);

bool _kox_elf_copy_private_kox_data(kox *ibfd, kox *obfd);
bool _kox_elf_copy_private_section_data(kox *ibfd, kox_section *isec, kox *obfd, kox_section *osec);
// Segment requests for OBFD reproducing IBFD's program headers.
bool _kox_elf_copy_private_header_data(kox *ibfd, kox *obfd);
bool _kox_elf_copy_private_symbol_data(kox *ibfd, kox_symbol *isymarg, kox *obfd,
                                       kox_symbol *osymarg);

// Markers that stand, in the absolute section index of a copied symbol,
// for one of the input's special tables.
constexpr uint32_t MAP_ONESYMTAB = 0xff40, MAP_DYNSYMTAB = 0xff41, MAP_STRTAB = 0xff42,
                   MAP_SHSTRTAB = 0xff43, MAP_SYM_SHNDX = 0xff44;

#endif
