// Reading an ELF image that exists only in a target's memory (the system
// call page) through a caller's read routine.
#ifndef KOX_ELF_REMOTE_H
#define KOX_ELF_REMOTE_H

#include "kox/kox.h"

// Reads LEN bytes at target address ADDR into BUF; 0 or an errno value.
using kox_remote_read_fn = int (*)(kox_vma addr, unsigned char *buf, int len);

kox *kox_elf_kox_from_remote_memory(kox *templ, kox_vma ehdr_vma, kox_vma *loadbasep,
                                    kox_remote_read_fn target_read_memory);
kox *_kox_elf32_kox_from_remote_memory(kox *templ, kox_vma ehdr_vma, kox_vma *loadbasep,
                                       kox_remote_read_fn target_read_memory);

// The largest image rebuilt from memory: the images this serves are a few
// pages, and the sizes come from the target.
constexpr kox_size_type KOX_REMOTE_IMAGE_MAX = 64u << 20;

#endif
