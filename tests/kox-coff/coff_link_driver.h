// A small link driver over the library's COFF linker, for the probe and the
// unit tests: it links COFF objects (PE-wrapped or plain) into an EFI
// application (code, read-only data, data, bss and the stabs each gathered
// into one output section, a page apart from 0x401000, entry _efi_main) or, for a
// relocatable link, into one object whose sections start at 0, PE-wrapped
// or plain as the output target says.
#ifndef TESTS_KOX_COFF_COFF_LINK_DRIVER_H
#define TESTS_KOX_COFF_COFF_LINK_DRIVER_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kox/coff.h"
#include "tests/support/kox-open.h"

namespace coffdriver {

struct link_result {
  bool ok = false;
  std::string error; // the failing step and the library's message
  std::vector<std::string> undefined;
};

inline std::vector<std::string> *&undefined_sink()
{
  static std::vector<std::string> *sink = nullptr;
  return sink;
}

inline bool note_undefined(kox_link_request *, const char *name, kox *, kox_section *, kox_vma,
                           bool)
{
  if (undefined_sink() != nullptr)
    undefined_sink()->push_back(name);
  return true;
}

// Which output section an input section goes to (null: not linked).
// Sections the linker dropped (stab strings merged away) go nowhere.
inline const char *output_name(const kox_section *s)
{
  if (s->flags & KOX_SEC_EXCLUDED)
    return nullptr;
  if (strcmp(s->name, ".stab") == 0 || strcmp(s->name, ".stabstr") == 0)
    return s->name;
  if (strncmp(s->name, ".text", 5) == 0)
    return ".text";
  if (strncmp(s->name, ".rdata", 6) == 0)
    return ".rdata";
  if (strncmp(s->name, ".bss", 4) == 0)
    return ".bss";
  if (strncmp(s->name, ".data", 5) == 0)
    return ".data";
  return nullptr;
}

// The contents of a ".reloc" section for the image-relative places in
// STREAM (32-bit little-endian each): one block per 4 KiB page in address
// order, a HIGHLOW entry per place, each block padded to 4 bytes with an
// ABSOLUTE entry.
inline std::vector<unsigned char> base_reloc_blocks(FILE *stream)
{
  std::vector<uint32_t> places;
  unsigned char b[4];
  rewind(stream);
  while (fread(b, 1, 4, stream) == 4)
    places.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  std::vector<unsigned char> out;
  auto put = [&out](uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
      out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  for (size_t i = 0; i < places.size();) {
    const uint32_t page = places[i] & ~0xFFFu;
    size_t j = i;
    while (j < places.size() && (places[j] & ~0xFFFu) == page)
      ++j;
    const size_t entries = (j - i + 1) & ~size_t{1};
    put(page, 4);
    put(static_cast<uint32_t>(8 + 2 * entries), 4);
    for (size_t k = i; k < j; ++k)
      put(0x3000 | (places[k] & 0xFFF), 2);
    if (entries != j - i)
      put(0, 2);
    i = j;
  }
  return out;
}

// FLAGS are added to the link request's flags; TARGET names the output's
// vector.  BASE_RELOCS (an image only) gives the image a ".reloc" section
// after the others: a first link collects the places that need base
// relocations, the second writes the image with them.
inline link_result link_files(const std::string &out, const std::vector<std::string> &inputs,
                              bool relocatable, uint32_t flags = 0,
                              const char *target = "efi-app-ia32", bool base_relocs = false);

inline link_result link_once(const std::string &out, const std::vector<std::string> &inputs,
                             bool relocatable, uint32_t flags, const char *target, FILE *stream,
                             const std::vector<unsigned char> *reloc)
{
  link_result res;
  undefined_sink() = &res.undefined;
  auto failed = [&](const std::string &what) {
    res.error = what + ": " + kox_errmsg(kox_get_error());
    return res;
  };
  kox *obfd = kox_openw(koxtest::lasting_name(out), target);
  if (obfd == nullptr || !kox_set_format(obfd, kox_object))
    return failed("output");
  KOX_SEND(obfd, set_arch_mach, (obfd, kox_arch_i386, 0));
  // An object has no image base: its sections start at 0.
  if (!relocatable) {
    pe_data(obfd)->pe.image_base = 0x400000;
    pe_data(obfd)->pe.file_alignment = 0x200;
    pe_data(obfd)->pe.section_alignment = 0x1000;
    obfd->flags |= KOX_EXECUTABLE | KOX_DEMAND_PAGED;
  }
  static kox_link_reports reports{};
  reports.on_undefined_symbol = note_undefined;
  kox_link_request info{};
  info.callbacks = &reports;
  info.flags = flags;
  if (relocatable)
    info.flags |= KOX_LINK_RELOCATABLE;
  info.base_reloc_stream = stream;
  info.hash = KOX_SEND(obfd, link_hash_table_create, (obfd));
  if (info.hash == nullptr)
    return failed("link table");
  kox **tail = &info.input_kox;
  std::vector<kox *> ins;
  for (const std::string &path : inputs) {
    kox *in = koxtest::open_kox(path, kox_object, nullptr);
    if (in == nullptr)
      return failed(path);
    *tail = in;
    tail = &in->next_link_input;
    ins.push_back(in);
    if (!KOX_SEND(in, link_add_symbols, (in, &info)))
      return failed("add symbols");
  }
  const char *order[] = {".text", ".rdata", ".data", ".bss", ".stab", ".stabstr"};
  kox_vma vma = 0x401000;
  for (const char *name : order) {
    kox_section *o = nullptr;
    kox_size_type size = 0;
    for (kox *in : ins)
      for (kox_section *s = in->sections; s != nullptr; s = s->next) {
        const char *want = output_name(s);
        if (want == nullptr || strcmp(want, name) != 0)
          continue;
        if (o == nullptr) {
          o = kox_make_section(obfd, name);
          o->flags = s->flags & ~(KOX_SEC_HAS_RELOCS | KOX_SEC_LINK_ONCE | KOX_SEC_LINK_DUPLICATES |
                                  KOX_SEC_LINKER_CREATED);
          o->vma = o->lma = relocatable ? 0 : vma;
          o->alignment_power = 4;
        }
        const kox_size_type align = (1u << s->alignment_power) - 1;
        size = (size + align) & ~align;
        s->output_section = o;
        s->output_offset = size;
        size += s->size;
        kox_link_order *lo = kox_new_link_order(obfd, o);
        lo->type = kox_indirect_link_order;
        lo->u.indirect.section = s;
        lo->offset = s->output_offset;
        lo->size = s->size;
      }
    if (o == nullptr)
      continue;
    o->size = size;
    vma += (size + 0xFFF) & ~0xFFFu;
  }
  if (reloc != nullptr && !reloc->empty()) {
    kox_section *o = kox_make_section(obfd, ".reloc");
    o->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS | KOX_SEC_DATA |
               KOX_SEC_READ_ONLY;
    o->vma = o->lma = vma;
    o->size = reloc->size();
    o->alignment_power = 2;
    kox_link_order *lo = kox_new_link_order(obfd, o);
    lo->type = kox_data_link_order;
    lo->offset = 0;
    lo->size = reloc->size();
    lo->u.data.contents = const_cast<unsigned char *>(reloc->data());
    lo->u.data.size = static_cast<unsigned>(reloc->size());
  }
  if (!relocatable) {
    kox_link_symbol *entry = kox_link_hash_lookup(info.hash, "_efi_main", false, false, true);
    if (entry == nullptr || entry->type != kox_link_hash_defined)
      return failed("entry point");
    kox_section *es = entry->u.def.section;
    if (!kox_set_start_address(obfd,
                               entry->u.def.value + es->output_section->vma + es->output_offset))
      return failed("start");
  }
  if (!KOX_SEND(obfd, final_link, (obfd, &info)))
    return failed("final link");
  if (!kox_close(obfd))
    return failed("close");
  KOX_SEND(ins[0], link_hash_table_free, (info.hash));
  for (kox *in : ins)
    kox_close(in);
  undefined_sink() = nullptr;
  res.ok = true;
  return res;
}

inline link_result link_files(const std::string &out, const std::vector<std::string> &inputs,
                              bool relocatable, uint32_t flags, const char *target,
                              bool base_relocs)
{
  if (!base_relocs || relocatable)
    return link_once(out, inputs, relocatable, flags, target, nullptr, nullptr);
  FILE *stream = tmpfile();
  if (stream == nullptr) {
    link_result res;
    res.error = "base relocations: no scratch file";
    return res;
  }
  link_result first = link_once(out, inputs, false, flags, target, stream, nullptr);
  if (!first.ok) {
    fclose(stream);
    return first;
  }
  const std::vector<unsigned char> reloc = base_reloc_blocks(stream);
  fclose(stream);
  return link_once(out, inputs, false, flags, target, nullptr, &reloc);
}

} // namespace coffdriver

#endif
