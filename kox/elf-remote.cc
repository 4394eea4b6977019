// ELF images from target memory.  The program headers come from the target
// and may be anything: the rebuilt image is capped in size, and every
// segment read stays inside it.
#include "kox/elf-remote.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <vector>

#include "kox/elf-kox.h"

using namespace elfc;

kox *kox_elf_kox_from_remote_memory(kox *templ, kox_vma ehdr_vma, kox_vma *loadbasep,
                                    kox_remote_read_fn target_read_memory)
{
  return _kox_elf32_kox_from_remote_memory(templ, ehdr_vma, loadbasep, target_read_memory);
}

namespace {

// A segment's alignment; one that is not a power of two counts as none.
uint64_t segment_align(const Elf_Internal_Phdr &p)
{
  uint64_t align = p.p_align ? p.p_align : 1;
  return (align & (align - 1)) != 0 ? 1 : align;
}

// End of the page-rounded file part of a segment.
uint64_t segment_end(const Elf_Internal_Phdr &p)
{
  uint64_t align = segment_align(p);
  return (uint64_t{p.p_offset} + p.p_filesz + align - 1) & ~(align - 1);
}

bool remote_read(kox_remote_read_fn fn, kox_vma addr, unsigned char *buf, uint64_t len)
{
  int err = fn(addr, buf, static_cast<int>(len));
  if (err != 0) {
    kox_set_error(kox_error_system_call);
    errno = err;
    return false;
  }
  return true;
}

} // namespace

kox *_kox_elf32_kox_from_remote_memory(kox *templ, kox_vma ehdr_vma, kox_vma *loadbasep,
                                       kox_remote_read_fn target_read_memory)
{
  unsigned char x_ehdr[elf32_layout::ehdr::size];
  if (!remote_read(target_read_memory, ehdr_vma, x_ehdr, sizeof x_ehdr))
    return nullptr;
  const kox_target *vec = templ->target_vector;
  if (!_kox_elf_ident_matches(x_ehdr, vec->header_byteorder, true)) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  Elf_Internal_Ehdr i_ehdr;
  elf_swap_ehdr_in(templ, x_ehdr, &i_ehdr);
  if (i_ehdr.e_phentsize != elf32_layout::phdr::size || i_ehdr.e_phnum == 0) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  std::vector<unsigned char> x_phdrs(size_t{i_ehdr.e_phnum} * elf32_layout::phdr::size);
  std::vector<Elf_Internal_Phdr> phdrs(i_ehdr.e_phnum);
  if (!remote_read(target_read_memory, ehdr_vma + i_ehdr.e_phoff, x_phdrs.data(), x_phdrs.size()))
    return nullptr;
  kox_vma loadbase = ehdr_vma;
  uint64_t contents_size = 0;
  int last_load = -1;
  for (uint32_t i = 0; i < i_ehdr.e_phnum; ++i) {
    kox_elf32_swap_phdr_in(templ, &x_phdrs[size_t{i} * elf32_layout::phdr::size], &phdrs[i]);
    const Elf_Internal_Phdr &p = phdrs[i];
    if (p.p_type != PT_LOAD)
      continue;
    uint64_t align = segment_align(p);
    contents_size = std::max(contents_size, segment_end(p));
    if ((p.p_offset & ~(align - 1)) == 0)
      loadbase = ehdr_vma - addr_from_u64(p.p_vaddr & ~(align - 1));
    last_load = static_cast<int>(i);
  }
  if (last_load < 0) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  uint64_t file_end = uint64_t{phdrs[last_load].p_offset} + phdrs[last_load].p_filesz;
  uint64_t shdr_end = uint64_t{i_ehdr.e_shoff} + uint64_t{i_ehdr.e_shnum} * i_ehdr.e_shentsize;
  if (contents_size > file_end && contents_size >= shdr_end)
    contents_size = std::max(file_end, shdr_end);
  else
    contents_size = file_end;
  // Section headers past the segments' pages are cut away unless the
  // mapping goes on to hold them, as the kernel's system-call page does on
  // kernels that put its headers after its one segment: then the bytes from
  // the last segment's end to the headers' end are read where that segment
  // would map them.  A read that fails leaves the image without them.
  uint64_t segments_size = contents_size;
  std::vector<unsigned char> tail;
  if (contents_size < shdr_end && shdr_end <= KOX_REMOTE_IMAGE_MAX && i_ehdr.e_shnum != 0) {
    const Elf_Internal_Phdr &last = phdrs[last_load];
    tail.resize(shdr_end - contents_size);
    kox_vma from = addr_from_u64(loadbase + last.p_vaddr + (contents_size - last.p_offset));
    if (target_read_memory(from, tail.data(), static_cast<int>(tail.size())) == 0)
      contents_size = shdr_end;
    else
      tail.clear();
  }
  kox_size_type image_size;
  if (contents_size > KOX_REMOTE_IMAGE_MAX || !u32_from_size(contents_size, &image_size)) {
    kox_set_error(kox_error_file_too_big);
    return nullptr;
  }
  auto *contents = static_cast<unsigned char *>(kox_zmalloc(contents_size ? contents_size : 1));
  if (contents == nullptr)
    return nullptr;
  for (uint32_t i = 0; i < i_ehdr.e_phnum; ++i) {
    const Elf_Internal_Phdr &p = phdrs[i];
    if (p.p_type != PT_LOAD)
      continue;
    uint64_t align = segment_align(p);
    uint64_t start = p.p_offset & ~(align - 1);
    uint64_t end = segment_end(p);
    if (end > segments_size)
      end = segments_size;
    if (start >= end)
      continue;
    kox_vma from = addr_from_u64((loadbase + p.p_vaddr) & ~(align - 1));
    if (!remote_read(target_read_memory, from, contents + start, end - start)) {
      int saved = errno;
      free(contents);
      errno = saved;
      return nullptr;
    }
  }
  if (!tail.empty())
    memcpy(contents + segments_size, tail.data(), tail.size());
  if (contents_size < shdr_end) {
    i_ehdr.e_shoff = 0;
    i_ehdr.e_shnum = 0;
    i_ehdr.e_shstrndx = 0;
    elf_swap_ehdr_out(templ, &i_ehdr, x_ehdr);
  }
  memcpy(contents, x_ehdr, std::min<uint64_t>(sizeof x_ehdr, contents_size));
  auto *bim = static_cast<kox_memory_contents *>(kox_malloc(sizeof(kox_memory_contents)));
  kox *nbfd = bim ? _kox_new_kox() : nullptr;
  if (nbfd == nullptr) {
    free(bim);
    free(contents);
    return nullptr;
  }
  bim->size = image_size;
  bim->buffer = contents;
  nbfd->filename = "<in-memory>";
  nbfd->target_vector = templ->target_vector;
  nbfd->io_vector = nullptr;
  nbfd->stream = bim;
  nbfd->flags = KOX_CONTENTS_IN_MEMORY;
  nbfd->direction = read_direction;
  nbfd->mtime = static_cast<int32_t>(time(nullptr));
  nbfd->mtime_known = true;
  if (loadbasep != nullptr)
    *loadbasep = loadbase;
  return nbfd;
}
