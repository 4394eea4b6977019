// ELF string tables for output: each string stored once, a string that is
// the tail of another sharing its bytes.
#ifndef KOX_ELF_STRTAB_H
#define KOX_ELF_STRTAB_H

#include "kox/kox.h"

struct elf_strtab_hash;

elf_strtab_hash *_kox_elf_strtab_init();
void _kox_elf_strtab_free(elf_strtab_hash *tab);
kox_size_type _kox_elf_strtab_add(elf_strtab_hash *tab, const char *str, bool copy);
void _kox_elf_strtab_addref(elf_strtab_hash *tab, kox_size_type idx);
void _kox_elf_strtab_delref(elf_strtab_hash *tab, kox_size_type idx);
void _kox_elf_strtab_clear_all_refs(elf_strtab_hash *tab);
kox_size_type _kox_elf_strtab_size(elf_strtab_hash *tab);
kox_size_type _kox_elf_strtab_offset(elf_strtab_hash *tab, kox_size_type idx);
bool _kox_elf_strtab_emit(kox *abfd, elf_strtab_hash *tab);
void _kox_elf_strtab_finalize(elf_strtab_hash *tab);

#endif
