// A small link driver for the tests of the ELF linker's section editors.
// It opens i386 relocatable objects, gathers their code sections into one
// output ".text" (sections named in the discard list go to the absolute
// section instead, as a garbage collector or a link-once rule would send
// them), their ".eh_frame" sections into an output ".eh_frame", makes an
// ".eh_frame_hdr", creates the ELF link table and then runs the library's
// discarding, sizing and writing of the frame sections.  The frame bytes
// are relocated here (R_386_32 and R_386_PC32) the way the final link
// would before they are written.
#ifndef TESTS_KOX_LINK_LINK_HARNESS_H
#define TESTS_KOX_LINK_LINK_HARNESS_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kox/elf-eh-frame.h"
#include "kox/elf-gc.h"
#include "kox/elf-link.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace koxlink {

using bytes = std::vector<unsigned char>;

constexpr kox_vma TEXT_VMA = 0x08049000, EH_VMA = 0x0804a000, HDR_VMA = 0x0804b000,
                  DATA_VMA = 0x0804c000;

inline uint32_t get32(const bytes &b, size_t at)
{
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// One record of a written .eh_frame, read independently of the library.
struct record {
  uint32_t offset, size;
  bool cie;
  uint32_t cie_offset; // FDE: where its CIE pointer leads
  kox_vma pc;          // FDE: initial location (PC-relative sdata4)
};

inline std::vector<record> records_of(const bytes &eh, kox_vma vma)
{
  std::vector<record> out;
  for (uint32_t off = 0; off + 4 <= eh.size();) {
    uint32_t len = get32(eh, off);
    if (len == 0 || off + 4 + uint64_t{len} > eh.size())
      break;
    record r{off, len + 4, false, 0, 0};
    uint32_t id = get32(eh, off + 4);
    r.cie = id == 0;
    if (!r.cie) {
      r.cie_offset = off + 4 - id;
      r.pc = vma + off + 8 + get32(eh, off + 8);
    }
    out.push_back(r);
    off += len + 4;
  }
  return out;
}

struct header {
  unsigned char version, ptr_enc, count_enc, table_enc;
  kox_vma eh_frame;
  std::vector<std::pair<kox_vma, kox_vma>> table; // (pc, FDE address)
};

inline header header_of(const bytes &h, kox_vma vma)
{
  if (h.size() < 8)
    return header{};
  header r{h[0], h[1], h[2], h[3], vma + 4 + get32(h, 4), {}};
  if (r.count_enc == 0x03)
    for (uint32_t i = 0, n = get32(h, 8); i < n && 12 + 8 * i + 8 <= h.size(); ++i)
      r.table.push_back({vma + get32(h, 12 + 8 * i), vma + get32(h, 16 + 8 * i)});
  return r;
}

struct link_input {
  kox *abfd = nullptr;
  Elf_Internal_Sym *syms = nullptr; // the whole symbol table
  size_t nsyms = 0;
};

class harness {
 public:
  kox *out = nullptr;
  kox_link_request info{};
  std::vector<link_input> inputs;
  kox_section *o_text = nullptr, *o_eh = nullptr, *o_hdr = nullptr;
  kox_section *o_data = nullptr;    // every other allocated section with contents
  kox_section *hdr_in = nullptr;    // the linker-created header section
  std::vector<std::string> discard; // sections dropped from every input
  std::vector<std::pair<size_t, std::string>> discard_in; // (input, section)
  bool want_hdr = true;                                   // make an .eh_frame_hdr section
  bool ask_for_hdr = true;                                // and ask the link for one
  bool keep_output = false;                               // leave the written file behind
  std::string error;

  explicit harness(std::string out_path) : out_path_(std::move(out_path)) {}
  harness(const harness &) = delete;
  harness &operator=(const harness &) = delete;
  ~harness()
  {
    if (out != nullptr && !kox_close(out))
      kox_close_all_done(out);
    if (info.hash != nullptr) {
      free(elf_link_table(&info)->eh_info.array);
      _kox_generic_link_hash_table_free(info.hash);
    }
    for (link_input &in : inputs) {
      free(in.syms);
      kox_close(in.abfd);
    }
    if (!keep_output)
      remove(out_path_.c_str());
  }

  const std::string &out_path() const { return out_path_; }

  bool add_input(const std::string &path)
  {
    link_input in;
    in.abfd = koxtest::open_kox(path, kox_object, "elf32-i386");
    if (in.abfd == nullptr)
      return fail(koxtest::open_error());
    // Detection falls back to every vector when the named one refuses the
    // file, and the harness reads ELF records: anything else is refused.
    if (in.abfd->target_vector->flavour != kox_flavour_elf) {
      kox_close(in.abfd);
      return fail(path + " is not an ELF object");
    }
    inputs.push_back(in);
    return true;
  }

  // Output, link table, section placement and the inputs' global entries.
  bool setup(uint32_t extra_flags = 0)
  {
    out = kox_openw(out_path_.c_str(), "elf32-i386");
    if (out == nullptr || !kox_set_format(out, kox_object) || inputs.empty())
      return fail("cannot make the output");
    kox_set_arch_info(out, kox_get_arch_info(inputs[0].abfd));
    out->flags |= KOX_EXECUTABLE;
    const uint32_t ro =
        KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY;
    o_text = make_output(".text", ro | KOX_SEC_CODE, TEXT_VMA, 4);
    o_eh = make_output(".eh_frame", ro | KOX_SEC_DATA, EH_VMA, 2);
    o_data = make_output(".rodata", ro | KOX_SEC_DATA, DATA_VMA, 4);
    if (want_hdr)
      o_hdr = make_output(".eh_frame_hdr", ro | KOX_SEC_DATA, HDR_VMA, 2);

    info.flags = extra_flags | (want_hdr && ask_for_hdr ? uint32_t{KOX_LINK_EH_FRAME_HDR} : 0u);
    info.hash = _kox_elf_link_hash_table_create(out);
    if (info.hash == nullptr)
      return fail("no link table");
    kox **link = &info.input_kox;
    for (link_input &in : inputs) {
      *link = in.abfd;
      link = &in.abfd->next_link_input;
    }
    *link = nullptr;
    for (size_t i = 0; i < inputs.size(); ++i)
      if (!place_sections(i) || !add_globals(inputs[i]))
        return false;
    if (want_hdr) {
      hdr_in = kox_make_section_anyway(inputs[0].abfd, ".eh_frame_hdr");
      if (hdr_in == nullptr)
        return fail("no header section");
      hdr_in->flags = KOX_SEC_LINKER_CREATED | KOX_SEC_ALLOCATED | KOX_SEC_LOADED |
                      KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY;
      hdr_in->output_section = o_hdr;
      elf_link_table(&info)->eh_info.hdr_sec = hdr_in;
    }
    _kox_elf_maybe_strip_eh_frame_hdr(&info);
    return true;
  }

  eh_frame_link_state &eh_info() { return elf_link_table(&info)->eh_info; }

  // The input ".eh_frame" of input I.
  kox_section *eh_frame(size_t i) { return kox_get_section_by_name(inputs[i].abfd, ".eh_frame"); }

  // Lays the edited frame sections out again, relocates and writes them,
  // writes the header and the code, and closes the output (the output
  // sections go with it).
  bool finish()
  {
    kox_size_type off = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
      kox_section *s = eh_frame(i);
      if (s == nullptr || s->output_section != o_eh)
        continue;
      off = align_up(off, s->alignment_power);
      s->output_offset = off;
      if ((s->flags & KOX_SEC_EXCLUDED) == 0)
        off += s->size;
    }
    o_eh->size = off;
    if (o_hdr != nullptr)
      o_hdr->size = eh_info().hdr_sec != nullptr ? eh_info().hdr_sec->size : 0;
    if (o_hdr != nullptr && o_hdr->size == 0)
      o_hdr->flags |= KOX_SEC_EXCLUDED;
    if (!write_text())
      return false;
    for (link_input &in : inputs)
      if (!write_eh_frame(in))
        return false;
    if (!_kox_elf_write_section_eh_frame_hdr(out, &info))
      return fail("writing the header failed");
    // A failed write leaves the handle open; it is then only released.
    bool closed = kox_close(out);
    if (!closed)
      kox_close_all_done(out);
    out = nullptr;
    o_text = o_eh = o_hdr = o_data = nullptr;
    return closed || fail("closing the output failed");
  }

  // Contents of section NAME of the written output, through the library.
  bool read_output(const char *name, bytes *data, kox_vma *vma)
  {
    kox *abfd = koxtest::open_kox(out_path_, kox_object, "elf32-i386");
    kox_section *s = abfd != nullptr ? kox_get_section_by_name(abfd, name) : nullptr;
    bool ok = s != nullptr;
    if (abfd == nullptr)
      fail(koxtest::open_error());
    if (ok) {
      data->assign(s->size, 0);
      *vma = s->vma;
      ok = kox_get_section_contents(abfd, s, data->data(), 0, s->size);
    }
    if (abfd != nullptr)
      kox_close(abfd);
    return ok;
  }

 private:
  std::string out_path_;

  bool fail(const std::string &why)
  {
    error = why;
    return false;
  }

  static kox_size_type align_up(kox_size_type v, uint32_t power)
  {
    kox_size_type a = power < 32 ? 1u << power : 1u;
    return (v + a - 1) & ~(a - 1);
  }

  kox_section *make_output(const char *name, uint32_t flags, kox_vma vma, uint32_t align)
  {
    kox_section *s = kox_make_section_anyway(out, name);
    if (s == nullptr)
      return nullptr;
    kox_set_section_flags(out, s, flags);
    s->vma = s->lma = vma;
    s->alignment_power = align;
    return s;
  }

  bool discarded_name(size_t input, const char *name) const
  {
    for (const std::string &d : discard)
      if (d == name)
        return true;
    for (const auto &[i, d] : discard_in)
      if (i == input && d == name)
        return true;
    return false;
  }

  bool place_sections(size_t input)
  {
    kox *abfd = inputs[input].abfd;
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
      // Sizes the file cannot hold are left out of the link (damaged input).
      if (kox_section_read_size(s) > kox_get_size(abfd))
        continue;
      if ((s->flags & KOX_SEC_CODE) && (s->flags & KOX_SEC_ALLOCATED)) {
        if (discarded_name(input, s->name)) {
          s->output_section = &kox_abs_section;
          continue;
        }
        s->output_section = o_text;
        s->output_offset = align_up(o_text->size, s->alignment_power);
        o_text->size = s->output_offset + s->size;
      } else if (strcmp(s->name, ".eh_frame") == 0) {
        s->output_section = discarded_name(input, s->name) ? &kox_abs_section : o_eh;
      } else if ((s->flags & KOX_SEC_ALLOCATED) && (s->flags & KOX_SEC_HAS_CONTENTS)) {
        s->output_section = o_data;
        s->output_offset = align_up(o_data->size, s->alignment_power);
        o_data->size = s->output_offset + s->size;
      }
    }
    return true;
  }

  // Reads the symbols and gives every global definition its linker entry.
  bool add_globals(link_input &in)
  {
    elf_file_record *t = elf_tdata(in.abfd);
    in.nsyms = t->symtab_hdr.sh_size / 16;
    if (in.nsyms == 0)
      return true;
    in.syms = kox_elf_get_elf_syms(in.abfd, &t->symtab_hdr, in.nsyms, 0, nullptr, nullptr, nullptr);
    if (in.syms == nullptr)
      return fail("cannot read symbols");
    size_t first_global = t->symtab_hdr.sh_info;
    if (first_global > in.nsyms)
      return fail("bad symbol table");
    size_t n = in.nsyms - first_global;
    auto **hashes =
        static_cast<elf_link_symbol **>(kox_zalloc(in.abfd, (n ? n : 1) * sizeof(void *)));
    t->sym_hashes = hashes;
    for (size_t i = 0; i < n; ++i) {
      const Elf_Internal_Sym &sym = in.syms[first_global + i];
      const char *name =
          kox_elf_string_from_elf_section(in.abfd, t->symtab_hdr.sh_link, sym.st_name);
      if (name == nullptr || *name == '\0')
        continue;
      auto *h = reinterpret_cast<elf_link_symbol *>(
          kox_link_hash_lookup(info.hash, name, true, true, false));
      if (h == nullptr)
        return fail("no entry");
      hashes[i] = h;
      kox_section *sec = ordinary_section(in.abfd, sym.st_shndx);
      if (sec != nullptr && h->root.type != kox_link_hash_defined) {
        h->root.type = kox_link_hash_defined;
        h->root.u.def.section = sec;
        h->root.u.def.value = sym.st_value;
      }
    }
    return true;
  }

  static kox_section *ordinary_section(kox *abfd, uint32_t shndx)
  {
    if (shndx == 0 || (shndx >= 0xff00 && shndx <= 0xffff))
      return nullptr;
    return kox_section_from_elf_index(abfd, shndx);
  }

  // The final address of symbol SYMNDX of IN; 0 for symbols of discarded
  // sections (frames of removed code are dropped anyway).
  kox_vma symbol_address(const link_input &in, uint32_t symndx)
  {
    if (symndx == 0 || symndx >= in.nsyms)
      return 0;
    const Elf_Internal_Sym &sym = in.syms[symndx];
    kox_section *sec = ordinary_section(in.abfd, sym.st_shndx);
    if (sec == nullptr) {
      if (sym.st_shndx == 0xfff1)
        return sym.st_value;
      return 0;
    }
    if (sec->output_section == nullptr || kox_is_abs_section(sec->output_section))
      return 0;
    return sec->output_section->vma + sec->output_offset + sym.st_value;
  }

  // The code and data, unrelocated (only the frames are looked at).
  bool write_text()
  {
    for (link_input &in : inputs)
      for (kox_section *s = in.abfd->sections; s != nullptr; s = s->next) {
        if ((s->output_section != o_text && s->output_section != o_data) || s->size == 0)
          continue;
        bytes data(s->size);
        if (!kox_get_section_contents(in.abfd, s, data.data(), 0, s->size) ||
            !kox_set_section_contents(out, s->output_section, data.data(), s->output_offset,
                                      s->size))
          return fail(std::string("cannot copy ") + s->name);
      }
    return true;
  }

  bool write_eh_frame(link_input &in)
  {
    kox_section *s = kox_get_section_by_name(in.abfd, ".eh_frame");
    if (s == nullptr || s->output_section != o_eh || (s->flags & KOX_SEC_EXCLUDED))
      return true;
    kox_size_type size = kox_section_read_size(s);
    bytes data(size ? size : 1);
    if (!kox_get_section_contents(in.abfd, s, data.data(), 0, size))
      return fail("cannot read .eh_frame");
    Elf_Internal_Rela *rels = _kox_elf_link_read_relocs(in.abfd, s, nullptr, nullptr, false);
    bool cached = elf_section_data(s)->relocs != nullptr;
    for (uint32_t i = 0; rels != nullptr && i < s->reloc_count; ++i) {
      const Elf_Internal_Rela &r = rels[i];
      if (uint64_t{r.r_offset} + 4 > size)
        continue;
      uint32_t type = elfc::r_type(r.r_info);
      kox_vma value = symbol_address(in, elfc::r_sym(r.r_info));
      uint32_t addend = kox_getl32(&data[r.r_offset]);
      if (value == 0)
        addend = 0;
      else if (type == 2) // R_386_PC32
        value -= EH_VMA + s->output_offset + r.r_offset;
      else if (type != 1) // R_386_32
        continue;
      kox_putl32(value + addend, &data[r.r_offset]);
    }
    if (!cached)
      free(rels);
    if (!_kox_elf_write_section_eh_frame(out, &info, s, data.data()))
      return fail("writing .eh_frame failed");
    return true;
  }
};

} // namespace koxlink

#endif
