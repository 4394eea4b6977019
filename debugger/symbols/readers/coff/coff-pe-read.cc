// Minimal symbols from the export table of a PE image.  The headers and
// the export data are read from the file; every RVA taken from them is
// checked against the block it must point into, and a table that points
// elsewhere is reported once, keeping the exports read before it.

#include "debugger/symbols/readers/coff/coff-pe-read.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/utils.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/coff/coffread.h"
#include "kox/kox.h"
#include "utility/byte-reader.h"

namespace {

// One of the ranges ".text", ".data" and ".bss" that exports may lie in.
struct pe_section_range {
  const char *name;
  CORE_ADDR vma_offset;
  uint32_t rva_start; // 1 and 0 at first, so an unseen section never matches
  uint32_t rva_end;
  minimal_symbol_kind kind;
};

bool read_range(kox *abfd, uint64_t offset, uint64_t size, std::vector<unsigned char> &out)
{
  uint64_t file_size = kox_get_size(abfd);
  if (offset > file_size || size > file_size - offset)
    return false;
  out.assign(size, 0);
  if (size == 0)
    return true;
  return kox_seek(abfd, static_cast<file_ptr>(offset), SEEK_SET) == 0 &&
         kox_bread(out.data(), size, abfd) == size;
}

// The section header's name, cut at its first zero byte.
std::string section_name(const unsigned char *p)
{
  size_t n = 0;
  while (n < 8 && p[n] != 0)
    n++;
  return std::string(reinterpret_cast<const char *>(p), n);
}

} // namespace

void read_pe_exported_syms(objfile *objf)
{
  kox *abfd = objf->obfd;
  if (!coff_file_is_pe_image(abfd))
    return;

  std::vector<unsigned char> dos;
  if (!read_range(abfd, 0, 0x40, dos))
    return;
  uint32_t h = byte_reader(dos.data(), dos.size()).u32_at(0x3c);

  // The file header and the optional header up to the export directory.
  std::vector<unsigned char> hdr;
  if (!read_range(abfd, h, 24, hdr))
    return;
  byte_reader fh(hdr.data(), hdr.size());
  uint16_t nsections = fh.u16_at(6);
  uint16_t opthdr_size = fh.u16_at(20);
  if (opthdr_size < 128)
    return; // no room for the export directory entry
  std::vector<unsigned char> block;
  uint64_t table_pos = static_cast<uint64_t>(h) + 24 + opthdr_size;
  if (!read_range(abfd, h, 24 + opthdr_size + static_cast<uint64_t>(nsections) * 40, block)) {
    warning("%s: the PE section table lies outside the file", objf->name);
    return;
  }
  byte_reader hb(block.data(), block.size());
  if (hb.u32_at(116) == 0)
    return;
  uint32_t export_rva = hb.u32_at(120);
  uint32_t export_size = hb.u32_at(124);

  pe_section_range ranges[3] = {
      {".text", 0, 1, 0, MSYM_TEXT},
      {".data", 0, 1, 0, MSYM_DATA},
      {".bss", 0, 1, 0, MSYM_BSS},
  };
  uint64_t export_pos = 0;
  bool found = false;
  for (unsigned i = 0; i < nsections; i++) {
    const unsigned char *sec = block.data() + (table_pos - h) + 40 * i;
    byte_reader sr(sec, 40);
    uint32_t vsize = sr.u32_at(8), vaddr = sr.u32_at(12), raw_size = sr.u32_at(16);
    uint32_t raw_pos = sr.u32_at(20);
    if (!found && vaddr <= export_rva && export_rva - vaddr < raw_size) {
      found = true;
      export_pos = static_cast<uint64_t>(raw_pos) + (export_rva - vaddr);
      if (export_size > raw_size - (export_rva - vaddr))
        export_size = raw_size - (export_rva - vaddr);
    }
    std::string name = section_name(sec);
    for (pe_section_range &r : ranges)
      if (name == r.name) {
        r.rva_start = vaddr;
        r.rva_end = vaddr + vsize;
      }
  }
  if (!found || export_size == 0)
    return;

  std::vector<unsigned char> exports;
  if (!read_range(abfd, export_pos, export_size, exports)) {
    warning("%s: the PE export table lies outside the file", objf->name);
    return;
  }
  byte_reader ed(exports.data(), exports.size());
  uint32_t dll_name_rva = ed.u32_at(12);
  uint32_t nnames = ed.u32_at(24);
  uint32_t eat_rva = ed.u32_at(28);
  uint32_t names_rva = ed.u32_at(32);
  uint32_t ordinals_rva = ed.u32_at(36);
  if (!ed.ok()) {
    warning("%s: the PE export directory is truncated", objf->name);
    return;
  }

  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    for (pe_section_range &r : ranges)
      if (std::strcmp(s->name, r.name) == 0)
        r.vma_offset = s->vma - r.rva_start;
  if (objf->sect_index_text == -1)
    internal_error(__FILE__, __LINE__, "sect_index_text not initialized");
  for (pe_section_range &r : ranges)
    r.vma_offset += objf->section_offsets[objf->sect_index_text];

  // RVAs inside the export data become offsets in the block read.
  auto offset_of = [&](uint32_t rva, uint64_t &off) {
    if (rva < export_rva)
      return false;
    off = rva - export_rva;
    return off < exports.size();
  };
  uint64_t off;
  const char *dll = offset_of(dll_name_rva, off) ? ed.cstr_at(off) : nullptr;
  if (dll == nullptr) {
    warning("%s: the DLL name of the PE export table lies outside the export data", objf->name);
    return;
  }
  printf_filtered("Minimal symbols from %s...", dll);
  wrap_here("");
  std::string dll_base(dll, std::strcspn(dll, "."));

  uint64_t names_off, ord_off, eat_off;
  bool tables = offset_of(names_rva, names_off) && offset_of(ordinals_rva, ord_off) &&
                offset_of(eat_rva, eat_off);
  for (uint32_t i = 0; tables && i < nnames; i++) {
    byte_reader er(exports.data(), exports.size());
    uint32_t name_rva = er.u32_at(names_off + 4ull * i);
    uint16_t ordinal = er.u16_at(ord_off + 2ull * i);
    uint32_t func_rva = er.u32_at(eat_off + 4ull * ordinal);
    const char *name = er.ok() && offset_of(name_rva, off) ? er.cstr_at(off) : nullptr;
    if (name == nullptr) {
      warning("%s: PE export %u points outside the export data; the rest are ignored", objf->name,
              i);
      break;
    }
    for (const pe_section_range &r : ranges) {
      if (r.rva_start <= func_rva && func_rva < r.rva_end) {
        CORE_ADDR addr = func_rva + r.vma_offset;
        std::string qualified = dll_base + "!" + name;
        prim_record_minimal_symbol(qualified.c_str(), addr, r.kind, objf);
        prim_record_minimal_symbol(name, addr, r.kind, objf);
        break;
      }
    }
  }
  if (!tables && nnames != 0)
    warning("%s: the PE export tables lie outside the export data", objf->name);
}
