// Exception-frame editing for the ELF linker.  Records are length-prefixed
// CIEs and FDEs whose pointers use the DW_EH_PE encodings.  Parsing checks
// every field against its record and the section: input that cannot be
// understood is copied unedited and only costs the search table.
#include "kox/elf-eh-frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kox/elf-gc.h"
#include "kox/elf-link.h"
#include "utility/byte-reader.h"

namespace {

// Bytes of a pointer with ENCODING; 0 for omitted or unsupported widths.
unsigned pointer_width(unsigned char encoding, unsigned ptr_size)
{
  if (encoding == DW_EH_PE_omit)
    return 0;
  // The mask drops the signed bit, so DW_EH_PE_udata4 (0x03) and its signed form (0x0b) both give
  // 4 bytes. The LEB128 form (1) has no fixed width and falls to the default, which callers treat
  // as unsupported.
  switch (encoding & 7) {
  case 0: return ptr_size;
  case 2: return 2;
  case 3: return 4;
  case 4: return 8;
  default: return 0;
  }
}

// Besides a fixed width, this wants an application (bits 0x70) below 0x60, so DW_EH_PE_aligned
// (0x50) still passes. DW_EH_PE_omit has width 0 and is refused as well, so an augmentation letter
// whose encoding byte says "omitted" makes the whole section unparsable.
bool encoding_supported(unsigned char encoding, unsigned ptr_size)
{
  return pointer_width(encoding, ptr_size) != 0 && (encoding & 0x60) != 0x60;
}

// Reads in the byte order of ABFD and widens to 64 bits. Signed values are sign-extended so that
// later additions and subtractions wrap correctly: the 4 bytes 0xfffffff0 become -16, not
// 4294967280.
uint64_t read_pointer(kox *abfd, const unsigned char *p, unsigned width, bool is_signed)
{
  switch (width) {
  case 2: {
    uint16_t v = abfd->target_vector->getx16(p);
    return is_signed ? static_cast<uint64_t>(static_cast<int16_t>(v)) : v;
  }
  case 4: {
    uint32_t v = abfd->target_vector->getx32(p);
    return is_signed ? static_cast<uint64_t>(static_cast<int32_t>(v)) : v;
  }
  case 8: return abfd->target_vector->getx64(p);
  // An unsupported width reads as 0, the value the FDE code takes as "nothing to adjust".
  default: return 0;
  }
}

// Stores the low WIDTH bytes. Cutting off the upper bits is intended: a negative PC-relative
// distance computed in 64 bits keeps its value in the signed 2- or 4-byte field.
void write_pointer(kox *abfd, unsigned char *p, unsigned width, uint64_t value)
{
  switch (width) {
  case 2: abfd->target_vector->putx16(static_cast<uint32_t>(value), p); break;
  case 4: abfd->target_vector->putx32(static_cast<uint32_t>(value), p); break;
  case 8: abfd->target_vector->putx64(value, p); break;
  default: break;
  }
}

// Decides whether FDEs of one CIE may be pointed at the other. The comparable flags come first
// because a record with too many initial instructions has none stored, and the lengths are
// compared before memcmp uses one of them. The make_relative flags count too, since they decide
// how the FDEs are rewritten.
bool cie_equal(const cie_record &a, const cie_record &b)
{
  return a.comparable && b.comparable && a.length == b.length && a.version == b.version &&
         strcmp(a.augmentation, b.augmentation) == 0 && a.code_align == b.code_align &&
         a.data_align == b.data_align && a.ra_column == b.ra_column &&
         a.augmentation_size == b.augmentation_size && a.personality == b.personality &&
         a.per_encoding == b.per_encoding && a.lsda_encoding == b.lsda_encoding &&
         a.fde_encoding == b.fde_encoding && a.initial_insn_length == b.initial_insn_length &&
         a.make_relative == b.make_relative && a.make_lsda_relative == b.make_lsda_relative &&
         memcmp(a.initial_instructions, b.initial_instructions, a.initial_insn_length) == 0;
}

// Moves the cookie past the relocations that lie before OFFSET.
void skip_relocs_before(elf_reloc_cookie *cookie, kox_vma offset)
{
  // The cookie moves forward only, so this relies on relocations sorted by offset and on callers
  // asking for rising offsets.
  while (cookie->rel < cookie->relend && cookie->rel->r_offset < offset)
    ++cookie->rel;
}

bool reloc_at(const elf_reloc_cookie *cookie, kox_vma offset)
{
  return cookie->rel < cookie->relend && cookie->rel->r_offset == offset;
}

// The global linker symbol the relocation under the cookie refers to
// (indirections followed), or none for a local or unknown symbol.
elf_link_symbol *reloc_global_symbol(const elf_reloc_cookie *cookie)
{
  // Symbol indexes below extsymoff have no entry in sym_hashes. With extsymoff 10, index 12
  // selects sym_hashes[2], provided sym_hash_count is above 2.
  size_t r_symndx = cookie->rel->r_info >> cookie->r_sym_shift;
  if (r_symndx < cookie->extsymoff || cookie->sym_hashes == nullptr ||
      r_symndx - cookie->extsymoff >= cookie->sym_hash_count)
    return nullptr;
  return elf_link_follow(cookie->sym_hashes[r_symndx - cookie->extsymoff]);
}

// Asks the back end's hook for the LSDA or the initial location, whichever is wanted; a back end
// without that hook gets the default, which agrees to everything.
bool backend_can_make_relative(kox *abfd, kox_link_request *info, kox_section *sec, bool lsda)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  auto test = lsda ? bed->elf_backend_can_make_lsda_relative_eh_frame
                   : bed->elf_backend_can_make_relative_eh_frame;
  return (test ? test : _kox_elf_can_make_relative)(abfd, info, sec);
}

// The walk over one input section.
struct section_parse {
  kox *output_kox = nullptr;
  kox_link_request *info = nullptr;
  kox_section *sec = nullptr;
  kox *ibfd = nullptr;
  eh_frame_link_state *hdr_info = nullptr;
  elf_reloc_cookie *cookie = nullptr;
  bool (*deleted_p)(kox_vma, void *) = nullptr;
  const unsigned char *contents = nullptr;
  kox_size_type size = 0;
  unsigned ptr_size = 4;
  bool relocatable = false, shared = false;

  // Kept in section order, removed ones included; the offset lookup later does a binary search
  // over this order.
  std::vector<eh_frame_entry> entries;
  // The CIE parsed last. FDEs are decoded with it, and it is compared with the last kept CIE only
  // when the next CIE or the section end settles it.
  cie_record cie{};
  // Index into entries of that CIE, or -1 before the first one; an index stays valid when the
  // vector grows, a pointer would not.
  long last_cie_index = -1;
  // Kept FDEs seen since the last CIE. Zero at settling time drops that CIE.
  uint32_t cie_usage = 0;
  kox_size_type removed_bytes = 0;

  uint32_t get32(uint32_t off) const { return ibfd->target_vector->getx32(contents + off); }

  // A CIE (or the end of the section) settles the previous CIE: dropped
  // when it repeats the last kept CIE of the same output section or when
  // no kept FDE uses it, else it becomes the last kept CIE.
  void settle_previous_cie()
  {
    // Nothing to settle before the first CIE, or in a section holding just a terminator.
    if (last_cie_index < 0)
      return;
    eh_frame_entry &ce = entries[static_cast<size_t>(last_cie_index)];
    // Merging is limited to one output section because an FDE reaches its CIE by a distance within
    // that section. A relocatable link does not merge at all.
    bool same = !relocatable && hdr_info->last_cie_sec != nullptr &&
                hdr_info->last_cie_sec->output_section == sec->output_section &&
                cie_equal(cie, hdr_info->last_cie);
    // The FDEs of a repeated CIE stay in place; record() later ties them to the last kept CIE,
    // which may belong to an earlier input section.
    if (same || cie_usage == 0) {
      ce.removed = true;
      removed_bytes += ce.size;
      return;
    }
    hdr_info->last_cie = cie;
    hdr_info->last_cie_sec = sec;
    // The cie_record is overwritten by the next CIE, so what the later offset and writing steps
    // need is copied to the entry.
    ce.make_relative = cie.make_relative;
    ce.make_lsda_relative = cie.make_lsda_relative;
    ce.per_encoding_relative = (cie.per_encoding & 0x70) == DW_EH_PE_pcrel;
  }

  // Reads the augmentation data in the order of the letters in the string. It must consume exactly
  // the bytes of each letter, because the reader's position afterwards is taken as the start of
  // the initial instructions.
  bool parse_augmentation(byte_reader &c)
  {
    size_t i = 0;
    if (cie.augmentation[0] == 'z') {
      cie.augmentation_size = c.uleb128();
      i = 1;
    }
    for (; cie.augmentation[i] != '\0'; ++i) {
      switch (cie.augmentation[i]) {
      case 'L':
        cie.lsda_encoding = static_cast<unsigned char>(c.u8());
        if (c.failed() || !encoding_supported(cie.lsda_encoding, ptr_size))
          return false;
        break;
      case 'R':
        cie.fde_encoding = static_cast<unsigned char>(c.u8());
        if (c.failed() || !encoding_supported(cie.fde_encoding, ptr_size))
          return false;
        break;
      case 'P': {
        cie.per_encoding = static_cast<unsigned char>(c.u8());
        if (c.failed() || !encoding_supported(cie.per_encoding, ptr_size))
          return false;
        unsigned width = pointer_width(cie.per_encoding, ptr_size);
        // An aligned pointer starts at the next multiple of its width, counted from the section
        // start: at offset 21 with width 4, 3 bytes are skipped and the pointer lies at 24.
        if ((cie.per_encoding & 0x70) == DW_EH_PE_aligned) {
          uint32_t at = static_cast<uint32_t>(c.offset());
          if (!c.skip((width - at % width) % width))
            return false;
        }
        uint32_t at = static_cast<uint32_t>(c.offset());
        if (!c.skip(width))
          return false;
        // The only relocation a CIE may carry is the personality's.
        if (cookie->rel < cookie->relend && cookie->rel->r_offset < at)
          return false;
        if (reloc_at(cookie, at)) {
          // Without a global symbol two personalities cannot be told apart, so the CIE may still
          // be kept and edited but is not merged with another.
          cie.personality = reloc_global_symbol(cookie);
          if (cie.personality == nullptr)
            cie.comparable = false;
          ++cookie->rel;
        }
        break;
      }
      // The data of any other letter has an unknown size, so nothing after it could be located.
      default: return false;
      }
    }
    return true;
  }

  // Parses the CIE whose length word is at OFF into cie and adds an entry for it. The caller has
  // already checked that LENGTH fits in the section and has settled the previous CIE, whose record
  // is overwritten here.
  bool parse_cie(uint32_t off, uint32_t length)
  {
    eh_frame_entry e{};
    e.cie = true;
    e.offset = off;
    e.size = length + 4;
    cie = cie_record{};
    cie.length = length;
    cie.comparable = true;
    cie.personality = nullptr;
    uint32_t end = off + 4 + length;
    // The reader spans the section up to the record's end, so that its
    // offsets are section offsets, as relocations give them.
    byte_reader c(contents, end);
    // Skips the length word and the id, 4 bytes each, to the version byte.
    c.seek(off + 8);
    cie.version = static_cast<unsigned char>(c.u8());
    if (c.failed() || (cie.version != 1 && cie.version != 3))
      return false;
    const char *aug = c.cstr();
    if (aug == nullptr)
      return false;
    size_t aug_len = strlen(aug);
    // The limit guards the fixed array in cie_record; the copy below includes the terminating zero
    // that strcmp and the letter loop depend on.
    if (aug_len > EH_FRAME_MAX_AUGMENTATION)
      return false;
    memcpy(cie.augmentation, aug, aug_len + 1);
    bool eh_aug = strncmp(cie.augmentation, "eh", 2) == 0;
    if (eh_aug) {
      // An address-size word follows, with whatever relocations it has.
      uint32_t at = static_cast<uint32_t>(c.offset());
      if (!c.skip(ptr_size))
        return false;
      if (cookie->rel < cookie->relend && cookie->rel->r_offset < at)
        return false;
      skip_relocs_before(cookie, at + ptr_size);
      // The word's content is not stored in the record, so equality could not be judged.
      cie.comparable = false;
    }
    cie.code_align = c.uleb128();
    cie.data_align = c.sleb128();
    // The return-address column is a single byte in version 1 and a ULEB128 in version 3.
    cie.ra_column = cie.version == 1 ? c.u8() : c.uleb128();
    if (c.failed())
      return false;
    // Omit stands for "this letter did not occur" until the augmentation has been read.
    cie.per_encoding = cie.lsda_encoding = cie.fde_encoding = DW_EH_PE_omit;
    if (!eh_aug && !parse_augmentation(c))
      return false;
    // Absolute pointers in a shared object would need run-time relocations; where the back end
    // allows it, they are marked for conversion to PC-relative ones.
    if (shared) {
      if ((cie.fde_encoding & 0x70) == DW_EH_PE_absptr)
        cie.make_relative = backend_can_make_relative(output_kox, info, sec, false);
      if (cie.lsda_encoding != DW_EH_PE_omit && (cie.lsda_encoding & 0x70) == DW_EH_PE_absptr)
        cie.make_lsda_relative = backend_can_make_relative(output_kox, info, sec, true);
    }
    // This has to come after the test for make_relative. A CIE without an R letter has absolute
    // pointers but no encoding byte that could be changed, and omit (0xff) fails the absptr test
    // above, so such a CIE is not marked for conversion.
    if (cie.fde_encoding == DW_EH_PE_omit)
      cie.fde_encoding = DW_EH_PE_absptr;
    // Everything up to the record's end counts, padding included, so two CIEs that differ just in
    // padding are not equal.
    size_t insns = static_cast<size_t>(c.remaining());
    if (insns <= EH_FRAME_MAX_INITIAL_INSNS) {
      cie.initial_insn_length = static_cast<unsigned char>(insns);
      memcpy(cie.initial_instructions, c.position(), insns);
    } else {
      cie.comparable = false;
    }
    // Any relocation still unconsumed inside the record lies in the initial instructions, which
    // are not understood here.
    if (cookie->rel < cookie->relend && cookie->rel->r_offset < end)
      return false;
    e.fde_encoding = cie.fde_encoding;
    e.lsda_encoding = cie.lsda_encoding;
    entries.push_back(e);
    last_cie_index = static_cast<long>(entries.size() - 1);
    cie_usage = 0;
    return true;
  }

  // Parses the FDE at OFF against the current CIE, and asks the caller's callback whether the code
  // it describes was dropped from the link.
  bool parse_fde(uint32_t off, uint32_t length, uint32_t id)
  {
    if (last_cie_index < 0)
      return false;
    const eh_frame_entry &ce = entries[static_cast<size_t>(last_cie_index)];
    // The id of an FDE is the distance from the id field back to its CIE. With the CIE at 0 and
    // the FDE at 24, the field is at 28 and the id must be 28. An FDE that refers to any CIE but
    // the latest one is refused.
    if (id != off + 4 - ce.offset)
      return false;
    unsigned width = pointer_width(cie.fde_encoding, ptr_size);
    // The record must hold the id, the initial location and the address range: for 4-byte pointers
    // at least 4 + 2 * 4 = 12 bytes.
    if (width == 0 || length < 4 + 2 * uint64_t{width})
      return false;
    uint32_t field = off + 8;
    skip_relocs_before(cookie, field);
    // The relocation of the initial location is what tells which code the FDE covers; without it
    // deleted_p would have nothing to judge.
    if (!reloc_at(cookie, field))
      return false;
    eh_frame_entry e{};
    e.offset = off;
    e.size = length + 4;
    e.fde_encoding = cie.fde_encoding;
    e.lsda_encoding = cie.lsda_encoding;
    if (cie.lsda_encoding != DW_EH_PE_omit) {
      byte_reader c(contents, uint64_t{off} + 4 + length);
      c.seek(field + 2 * width);
      // The LSDA offset is counted from the initial location, 8 bytes into the record. With 4-byte
      // pointers and a one-byte augmentation length it is 2 * 4 + 1 = 9, so the LSDA pointer is at
      // byte 17 of the record.
      uint64_t lsda_offset = 2 * width;
      if (cie.augmentation[0] == 'z') {
        uint64_t before = c.offset();
        c.uleb128();
        lsda_offset += c.offset() - before;
      }
      // The offset is stored in one byte, and the pointer must end inside the record.
      if (c.failed() || lsda_offset > 0xff ||
          8 + lsda_offset + pointer_width(cie.lsda_encoding, ptr_size) > e.size)
        return false;
      e.lsda_offset = static_cast<unsigned char>(lsda_offset);
    }
    // The cookie already stands on the relocation at FIELD, found above.
    if (deleted_p(field, cookie)) {
      e.removed = true;
      removed_bytes += e.size;
    } else {
      // This count sizes the search table, and the header writer compares it with the pairs
      // actually collected, so it must count kept FDEs alone.
      ++hdr_info->fde_count;
      ++cie_usage;
      // Absolute or aligned pointers of a shared object would need
      // run-time relocation inside the table.
      if (shared && (((cie.fde_encoding & 0x70) == DW_EH_PE_absptr && !cie.make_relative) ||
                     (cie.fde_encoding & 0x70) == DW_EH_PE_aligned))
        hdr_info->table = false;
    }
    entries.push_back(e);
    return true;
  }

  // False when the section cannot be understood.
  bool walk()
  {
    uint32_t off = 0;
    for (;;) {
      // Drops what the previous record left unread, such as the relocation of an FDE's LSDA
      // pointer.
      skip_relocs_before(cookie, off);
      if (off == size) {
        settle_previous_cie();
        return true;
      }
      // OFF never passes SIZE, since every length is checked against what remains; the
      // subtractions here therefore cannot wrap.
      if (size - off < 4)
        return false;
      uint32_t length = get32(off);
      // 0xffffffff announces the 64-bit record format, which is not handled. The length excludes
      // its own 4 bytes, hence the extra 4.
      if (length == 0xffffffff || length > size - off - 4)
        return false;
      if (length == 0) {
        // The terminator: last, and nothing relocated in it.
        if (off + 4 != size || (cookie->rel < cookie->relend && cookie->rel->r_offset < size))
          return false;
        // The terminator becomes an entry of its own so that it is copied and offsets in it can be
        // mapped. The next round finds OFF equal to SIZE and settles the last CIE.
        eh_frame_entry e{};
        e.offset = off;
        e.size = 4;
        entries.push_back(e);
        off += 4;
        continue;
      }
      if (length < 4)
        return false;
      uint32_t id = get32(off + 4);
      // Zero marks a CIE in .eh_frame; all ones is the CIE mark of .debug_frame and is refused.
      if (id == 0xffffffff)
        return false;
      if (id == 0) {
        settle_previous_cie();
        if (!parse_cie(off, length))
          return false;
      } else if (!parse_fde(off, length, id)) {
        return false;
      }
      off += length + 4;
    }
  }

  // Records the editing data with the section (in its file's storage, so
  // that it lives as long as the file) and assigns the new offsets.
  bool record()
  {
    auto *edit =
        static_cast<eh_frame_section_edit *>(kox_alloc(ibfd, sizeof(eh_frame_section_edit)));
    auto *copy = static_cast<eh_frame_entry *>(_kox_alloc_array(
        ibfd, entries.empty() ? 1 : entries.size(), sizeof(eh_frame_entry), false));
    // Both allocations are checked before the section is touched, so a failure leaves it marked as
    // unedited.
    if (edit == nullptr || copy == nullptr)
      return false;
    std::copy(entries.begin(), entries.end(), copy);
    edit->count = edit->alloced = static_cast<uint32_t>(entries.size());
    edit->entry = copy;
    elf_section_data(sec)->sec_info = edit;
    sec->info_kind = sec_info_eh_frame;
    // Kept entries are packed without gaps: sizes 24, 32 and 40 with the second removed give new
    // offsets 0 and 24.
    uint32_t offset = 0;
    for (uint32_t i = 0; i < edit->count; ++i) {
      eh_frame_entry *e = &copy[i];
      if (e->removed)
        continue;
      e->new_offset = offset;
      offset += e->size;
      // last_cie_inf lives in the link state and carries over from section to section. That is how
      // an FDE whose own CIE was dropped as a repeat finds the kept one.
      if (e->cie)
        hdr_info->last_cie_inf = e;
      else
        e->cie_inf = hdr_info->last_cie_inf;
    }
    return true;
  }
};

// The editing data of SEC, or null when the section was not parsed; callers then treat it as
// unchanged. sec_info is read as this type only when info_kind says so.
eh_frame_section_edit *edit_of(const kox_section *sec)
{
  if (sec->info_kind != sec_info_eh_frame || sec->format_data == nullptr)
    return nullptr;
  return static_cast<eh_frame_section_edit *>(elf_section_data(sec)->sec_info);
}

} // namespace

// The default hook: pointers may be made PC-relative whatever the section.
bool _kox_elf_can_make_relative(kox *, kox_link_request *, kox_section *)
{
  return true;
}

// Computes the distance from the place of the pointer (LOC_OFFSET in LOC_SEC) to OFFSET in OSEC,
// and returns the encoding that describes it. With OSEC at 0x2000, LOC_SEC placed at 0x1f00 and
// LOC_OFFSET 4, the result is 0xfc.
unsigned char _kox_elf_encode_eh_address(kox *, kox_link_request *, kox_section *osec,
                                         kox_vma offset, kox_section *loc_sec, kox_vma loc_offset,
                                         kox_vma *encoded)
{
  kox_vma loc_base = loc_sec->output_section != nullptr
                         ? loc_sec->output_section->vma + loc_sec->output_offset
                         : loc_sec->vma;
  *encoded = osec->vma + offset - (loc_base + loc_offset);
  return DW_EH_PE_pcrel | DW_EH_PE_signed | DW_EH_PE_udata4;
}

// Parses one input section, drops the entries not needed and shrinks the section. Returns true
// only when its size changed. Inputs must be handled before the header is sized, because this
// fills in the FDE count and may give up the table.
bool _kox_elf_discard_section_eh_frame(kox *abfd, kox_link_request *info, kox_section *sec,
                                       bool (*reloc_symbol_deleted_p)(kox_vma, void *),
                                       elf_reloc_cookie *cookie)
{
  if (!is_elf_link_table(info) || sec->format_data == nullptr)
    return false;
  eh_frame_link_state *hdr_info = &elf_link_table(info)->eh_info;
  kox *ibfd = sec->owner;
  kox_size_type size = kox_section_read_size(sec);
  if (size == 0 || (sec->output_section != nullptr && kox_is_abs_section(sec->output_section)))
    return false;

  // An unparsed section is copied whole, but its FDEs are missing from the table, so no table is
  // written. The last kept CIE is forgotten as well: the failed walk may have set it to one that
  // was never recorded, and later FDEs must not be merged into it.
  auto give_up = [hdr_info]() {
    hdr_info->table = false;
    hdr_info->last_cie_sec = nullptr;
    return false;
  };
  // The size comes from the input file, so it is checked before memory of that size is requested.
  if (!_kox_section_size_plausible(ibfd, sec) || !_kox_fits_in_file(ibfd, 0, size))
    return give_up();
  unsigned char *raw = static_cast<unsigned char *>(kox_malloc(size));
  if (raw == nullptr)
    return give_up();
  std::unique_ptr<unsigned char, void (*)(void *)> contents(raw, free);
  if (!kox_get_section_contents(ibfd, sec, raw, 0, size))
    return give_up();
  // A section that starts with the terminator and has no relocations is left alone; it holds no
  // FDE, so the search table can stay.
  if (size >= 4 && ibfd->target_vector->getx32(raw) == 0 && cookie->rels == cookie->relend)
    return false;

  section_parse parse;
  parse.output_kox = abfd;
  parse.info = info;
  parse.sec = sec;
  parse.ibfd = ibfd;
  parse.hdr_info = hdr_info;
  parse.cookie = cookie;
  parse.deleted_p = reloc_symbol_deleted_p;
  parse.contents = raw;
  parse.size = size;
  parse.ptr_size = elf_tdata(ibfd)->ehdr.e_ident[elfc::EI_CLASS] == elfc::ELFCLASS64 ? 8u : 4u;
  parse.relocatable = (info->flags & KOX_LINK_RELOCATABLE) != 0;
  parse.shared = (info->flags & KOX_LINK_SHARED) != 0;
  parse.entries.reserve(100);
  // The cookie may have been used before; the walk needs it at the first relocation.
  cookie->rel = cookie->rels;
  if (!parse.walk() || !parse.record())
    return give_up();

  kox_size_type new_size = size - parse.removed_bytes;
  // raw_size keeps the input size once size shrinks, and an earlier value is not overwritten.
  if (sec->raw_size == 0)
    sec->raw_size = size;
  sec->size = new_size;
  if (new_size == 0)
    sec->flags |= KOX_SEC_EXCLUDED;
  return new_size != size;
}

bool _kox_elf_discard_section_eh_frame_hdr(kox *abfd, kox_link_request *info)
{
  if (!is_elf_link_table(info))
    return false;
  eh_frame_link_state *hdr_info = &elf_link_table(info)->eh_info;
  kox_section *sec = hdr_info->hdr_sec;
  if (sec == nullptr)
    return false;
  // The fixed part is a version byte, three encoding bytes and a 4-byte pointer to the frames. A
  // table adds a 4-byte count and 8 bytes per FDE: 10 FDEs make 8 + 4 + 80 = 92 bytes.
  uint64_t size = 8;
  if (hdr_info->table)
    size += 4 + uint64_t{hdr_info->fde_count} * 8;
  // A table too big for a 32-bit section is left out: the header alone
  // still lets the unwinder search the frames.
  if (!u32_from_size(size, &sec->size)) {
    hdr_info->table = false;
    sec->size = 8;
  }
  // The header brings its own segment: the program-header table must be
  // estimated again.
  elf_tdata(abfd)->program_header_size = 0;
  elf_tdata(abfd)->eh_frame_hdr = sec;
  return true;
}

// Decides early whether the header section is needed at all. It has to run before the input
// sections are parsed, since it switches the table on and parsing may switch it off again.
bool _kox_elf_maybe_strip_eh_frame_hdr(kox_link_request *info)
{
  if (!is_elf_link_table(info))
    return true;
  eh_frame_link_state *hdr_info = &elf_link_table(info)->eh_info;
  if (hdr_info->hdr_sec == nullptr)
    return true;
  bool wanted = false;
  if (info->flags & KOX_LINK_EH_FRAME_HDR)
    for (kox *ibfd = info->input_kox; ibfd != nullptr && !wanted; ibfd = ibfd->next_link_input) {
      if (ibfd->target_vector->flavour != kox_flavour_elf)
        continue;
      kox_section *s = kox_get_section_by_name(ibfd, ".eh_frame");
      // The smallest CIE has a length, an id and a version byte, so 8 bytes or fewer cannot hold
      // one.
      wanted = s != nullptr && s->size > 8 && !kox_elf_section_discarded_p(s) &&
               !(s->output_section != nullptr && kox_is_abs_section(s->output_section));
    }
  if (!wanted) {
    _kox_strip_section_from_output(info, hdr_info->hdr_sec);
    // A null hdr_sec makes the later header steps do nothing.
    hdr_info->hdr_sec = nullptr;
    return true;
  }
  hdr_info->table = true;
  return true;
}

// Maps an offset in the input section to its place after editing. Two special results tell the
// caller that the place was removed, or that its pointer becomes PC-relative. The second case also
// sets a flag on the CIE, so a query can change what the writer does.
kox_vma _kox_elf_eh_frame_section_offset(kox *, kox_link_request *info, kox_section *sec,
                                         kox_vma offset)
{
  eh_frame_section_edit *edit = edit_of(sec);
  if (edit == nullptr || !is_elf_link_table(info))
    return offset;
  eh_frame_link_state *hdr_info = &elf_link_table(info)->eh_info;
  kox_size_type old_size = kox_section_read_size(sec);
  // Offsets at or past the old end move down by the total number of bytes removed.
  if (offset >= old_size)
    return offset - (old_size - sec->size);
  // Offsets stored output-relative by the writer are searched in input
  // terms.
  kox_vma base = hdr_info->offsets_adjusted ? sec->output_offset : 0;
  eh_frame_entry *first = edit->entry, *last = edit->entry + edit->count;
  // Finds the first entry that starts after OFFSET, then steps back one. With entries at 0, 24 and
  // 56, offset 30 finds 56 and settles on 24.
  eh_frame_entry *e =
      std::upper_bound(first, last, offset, [base](kox_vma off, const eh_frame_entry &x) {
        return off < x.offset - base;
      });
  if (e == first) {
    KOX_ASSERT("elf-eh-frame", false);
    return offset;
  }
  --e;
  kox_vma start = e->offset - base;
  // An offset in a gap between entries belongs to none of them.
  if (offset - start >= e->size) {
    KOX_ASSERT("elf-eh-frame", false);
    return offset;
  }
  if (e->removed)
    return EH_FRAME_OFFSET_REMOVED;
  eh_frame_entry *cie = e->cie_inf;
  if (!e->cie && cie != nullptr) {
    // 8 is where the initial location starts. Once writing has begun, need_relative can no longer
    // be newly set: the CIE may already be written with its old encoding byte, and its FDEs must
    // agree with that byte.
    if (cie->make_relative && offset == start + 8 &&
        (!hdr_info->offsets_adjusted || cie->need_relative)) {
      cie->need_relative = true;
      return EH_FRAME_OFFSET_PCREL;
    }
    if (cie->make_lsda_relative && e->lsda_encoding != DW_EH_PE_omit &&
        offset == start + 8 + e->lsda_offset &&
        (!hdr_info->offsets_adjusted || cie->need_lsda_relative)) {
      cie->need_lsda_relative = true;
      return EH_FRAME_OFFSET_PCREL;
    }
  }
  // Both offsets carry the same output bias, if any, so the difference holds before and after the
  // adjustment. An entry moved from 56 to 24 maps offset 64 to 32.
  return offset + (e->new_offset - e->offset);
}

namespace {

// Writing one kept entry whose bytes are already at BUF (SIZE bytes).
struct entry_writer {
  kox *abfd;
  eh_frame_link_state *hdr_info;
  kox_section *osec;
  kox *ibfd; // byte order and class of the input
  unsigned ptr_size;

  // Walks the copied CIE again to find its encoding bytes and personality pointer. OLD_REL is its
  // offset in the input section, needed to repeat the alignment padding found there.
  void edit_cie(const eh_frame_entry *ent, unsigned char *buf, kox_vma old_rel)
  {
    // CIEs with the old "eh" augmentation leave here: parsing gives them no flag that could lead
    // to an edit.
    if (!ent->need_relative && !ent->need_lsda_relative && !ent->per_encoding_relative)
      return;
    byte_reader c(buf, ent->size);
    // The string follows the length, the id and the version byte: 4 + 4 + 1.
    c.seek(9);
    const char *aug = c.cstr();
    if (aug == nullptr) {
      KOX_ASSERT("elf-eh-frame", false);
      return;
    }
    unsigned char version = buf[8];
    c.uleb128();
    c.sleb128();
    if (version == 1)
      c.u8();
    else
      c.uleb128();
    if (*aug == 'z') {
      c.uleb128();
      ++aug;
    }
    // An encoding byte that must become PC-relative.
    auto encoding = [&c, buf](bool make_pcrel, unsigned char recorded) {
      unsigned char *p = buf + c.offset();
      if (!c.skip(1) || !make_pcrel)
        return;
      // Only absolute encodings are marked for conversion, so their application bits are zero and
      // OR is enough: 0x00 becomes 0x10 and 0x0b becomes 0x1b.
      KOX_ASSERT("elf-eh-frame", *p == recorded);
      *p |= DW_EH_PE_pcrel;
    };
    for (; *aug != '\0' && c.ok(); ++aug) {
      switch (*aug) {
      case 'R': encoding(ent->need_relative, ent->fde_encoding); break;
      case 'L': encoding(ent->need_lsda_relative, ent->lsda_encoding); break;
      case 'P': {
        unsigned char per = static_cast<unsigned char>(c.u8());
        unsigned width = pointer_width(per, ptr_size);
        if ((per & 0x70) == DW_EH_PE_aligned && width != 0) {
          // The padding was laid out for the input section's offsets, while the reader counts from
          // the start of this entry; hence OLD_REL is added. With OLD_REL 20 and the reader at 19,
          // the pointer is at 40 and 1 byte is skipped.
          kox_vma at = old_rel + addr_from_u64(c.offset());
          c.skip((width - at % width) % width);
        }
        unsigned char *field = buf + c.offset();
        if (width == 0 || !c.skip(width))
          break;
        if (ent->per_encoding_relative) {
          uint64_t v = read_pointer(ibfd, field, width, (per & DW_EH_PE_signed) != 0);
          // A PC-relative value must grow by as much as its field moved down: from 96 to 64 adds
          // 32, and the target stays the same.
          write_pointer(ibfd, field, width, v + (ent->offset - ent->new_offset));
        }
        break;
      }
      default: KOX_ASSERT("elf-eh-frame", false); return;
      }
    }
  }

  // Repairs the CIE distance, the initial location and the LSDA pointer of a copied FDE, and notes
  // the pair for the search table. It needs offsets that are already output-relative, because the
  // CIE may come from another input.
  void edit_fde(const eh_frame_entry *ent, unsigned char *buf)
  {
    const eh_frame_entry *cie = ent->cie_inf;
    if (cie == nullptr) {
      KOX_ASSERT("elf-eh-frame", false);
      return;
    }
    // The same distance rule as in parsing, now with new offsets: FDE at 24 and CIE at 0 store 28.
    ibfd->target_vector->putx32(ent->new_offset + 4 - cie->new_offset, buf + 4);
    unsigned width = pointer_width(ent->fde_encoding, ptr_size);
    if (width == 0 || 8 + width > ent->size)
      return;
    bool is_signed = (ent->fde_encoding & DW_EH_PE_signed) != 0;
    uint64_t value = read_pointer(ibfd, buf + 8, width, is_signed);
    // A zero location is left as it is and gives no table pair. The header writer then finds fewer
    // pairs than FDEs and leaves the table out.
    if (value != 0) {
      // VALUE is what goes back into the record; ADDRESS is the absolute code address for the
      // table. They part ways below.
      uint64_t address = value;
      // An indirect pointer gives the place where the address is stored, not the address itself,
      // so it cannot be sorted into the table.
      bool placeable = (ent->fde_encoding & DW_EH_PE_indirect) == 0;
      switch (ent->fde_encoding & 0x70) {
      case DW_EH_PE_absptr: break;
      case DW_EH_PE_pcrel:
        value += ent->offset - ent->new_offset;
        // The value read was relative to the field's old place, so the old offset, not the new
        // one, recovers the address.
        address += osec->vma + ent->offset + 8;
        break;
      case DW_EH_PE_datarel: {
        kox_section *got = kox_get_section_by_name(abfd, ".got");
        KOX_ASSERT("elf-eh-frame", got != nullptr || !hdr_info->table);
        if (got != nullptr)
          address += got->vma;
        else
          placeable = false;
        break;
      }
      default:
        KOX_ASSERT("elf-eh-frame", !hdr_info->table);
        placeable = false;
        break;
      }
      // Here the encoding was absolute and edit_cie makes it PC-relative, so the field's new
      // address is subtracted. ADDRESS stays absolute.
      if (cie->need_relative)
        value -= osec->vma + ent->new_offset + 8;
      write_pointer(ibfd, buf + 8, width, value);
      // The array was allocated for fde_count pairs; the bound keeps writes inside it.
      if (hdr_info->array != nullptr && placeable && hdr_info->array_count < hdr_info->fde_count) {
        hdr_info->array[hdr_info->array_count].initial_loc = addr_from_u64(address);
        hdr_info->array[hdr_info->array_count].fde = osec->vma + ent->new_offset;
        ++hdr_info->array_count;
      }
    }
    bool lsda_pcrel = (ent->lsda_encoding & 0x70) == DW_EH_PE_pcrel;
    if (ent->lsda_encoding != DW_EH_PE_omit && (lsda_pcrel || cie->need_lsda_relative)) {
      unsigned lwidth = pointer_width(ent->lsda_encoding, ptr_size);
      uint32_t at = 8 + ent->lsda_offset;
      if (lwidth == 0 || at + lwidth > ent->size)
        return;
      uint64_t v =
          read_pointer(ibfd, buf + at, lwidth, (ent->lsda_encoding & DW_EH_PE_signed) != 0);
      // Zero means that the function has no LSDA, so it must not be turned into a distance.
      if (v == 0)
        return;
      if (lsda_pcrel)
        v += ent->offset - ent->new_offset;
      else
        v -= osec->vma + ent->new_offset + at;
      write_pointer(ibfd, buf + at, lwidth, v);
    }
  }
};

// Once per link: the entries' offsets become relative to their output
// sections, so that entries of different inputs can refer to each other.
void adjust_offsets(kox_link_request *info, eh_frame_link_state *hdr_info)
{
  // A second pass would add the output offsets twice. The first pass must come after the output
  // offsets are fixed and before any entry is written.
  if (hdr_info->offsets_adjusted)
    return;
  for (kox *ibfd = info->input_kox; ibfd != nullptr; ibfd = ibfd->next_link_input) {
    if (ibfd->target_vector->flavour != kox_flavour_elf || (ibfd->flags & KOX_DYNAMIC_OBJECT))
      continue;
    kox_section *s = kox_get_section_by_name(ibfd, ".eh_frame");
    eh_frame_section_edit *edit = s != nullptr ? edit_of(s) : nullptr;
    if (edit == nullptr)
      continue;
    // Removed entries are shifted too, or the binary search by offset would no longer see a sorted
    // list.
    for (uint32_t i = 0; i < edit->count; ++i) {
      edit->entry[i].offset += s->output_offset;
      edit->entry[i].new_offset += s->output_offset;
    }
  }
  hdr_info->offsets_adjusted = true;
}

// The zero bytes that bring SEC to a multiple of its alignment, when they
// still fit in the output section; 0 otherwise.
kox_size_type fitting_pad(const kox_section *sec)
{
  // The guard keeps the shift in range; a larger power counts as no alignment.
  kox_size_type align = sec->alignment_power < 31 ? 1u << sec->alignment_power : 1u;
  if (sec->size % align == 0)
    return 0;
  // With size 44 and alignment 8, 44 % 8 is 4 and the pad is 4 bytes.
  kox_size_type pad = align - sec->size % align;
  if (uint64_t{sec->output_offset} + sec->size + pad > sec->output_section->size)
    return 0;
  return pad;
}

// Grows the last kept entry so that the section ends on its alignment,
// when the padding still fits in the output section.
void pad_to_alignment(kox *ibfd, kox_section *sec, eh_frame_entry *last_kept, unsigned char *out)
{
  kox_size_type pad = fitting_pad(sec);
  if (pad == 0)
    return;
  if (last_kept == nullptr || last_kept->size < 4) {
    KOX_ASSERT("elf-eh-frame", false);
    return;
  }
  unsigned char *entry = out + (last_kept->new_offset - sec->output_offset);
  // The padding becomes part of the record by raising its length word, so a reader does not meet
  // stray zeros between records. As frame instructions, zero bytes are DW_CFA_nop.
  ibfd->target_vector->putx32(ibfd->target_vector->getx32(entry) + pad, entry);
  memset(out + sec->size, 0, pad);
  last_kept->size += pad;
  sec->size += pad;
}

} // namespace

// Builds the edited section in a buffer of its own and writes it at its output offset. CONTENTS
// keeps the input layout with the old size; sections that were not parsed go out unchanged.
bool _kox_elf_write_section_eh_frame(kox *abfd, kox_link_request *info, kox_section *sec,
                                     unsigned char *contents)
{
  kox_section *osec = sec->output_section;
  eh_frame_section_edit *edit = edit_of(sec);
  if (edit == nullptr || !is_elf_link_table(info))
    return kox_set_section_contents(abfd, osec, contents, sec->output_offset, sec->size);
  eh_frame_link_state *hdr_info = &elf_link_table(info)->eh_info;
  adjust_offsets(info, hdr_info);

  // Allocated with the first edited section written, when the FDE count is final. The header
  // writer takes it over and frees it. Running out of memory costs the table, not the link.
  if (hdr_info->table && hdr_info->hdr_sec != nullptr && hdr_info->array == nullptr) {
    hdr_info->array = static_cast<eh_frame_link_state::eh_frame_array_ent *>(
        calloc(hdr_info->fde_count ? hdr_info->fde_count : 1, sizeof *hdr_info->array));
    hdr_info->array_count = 0;
    if (hdr_info->array == nullptr)
      hdr_info->table = false;
  }

  kox *ibfd = sec->owner;
  kox_size_type old_size = kox_section_read_size(sec);
  std::vector<unsigned char> out;
  if (!_kox_fits_in_file(ibfd, 0, old_size))
    return false;
  // Room for the edited entries and the alignment padding, only as much
  // padding as will be written.
  out.assign(uint64_t{sec->size} + fitting_pad(sec), 0);
  entry_writer w{abfd, hdr_info, osec, ibfd,
                 elf_tdata(ibfd)->ehdr.e_ident[elfc::EI_CLASS] == elfc::ELFCLASS64 ? 8u : 4u};
  eh_frame_entry *last_kept = nullptr;
  kox_size_type produced = 0;
  for (uint32_t i = 0; i < edit->count; ++i) {
    eh_frame_entry *ent = &edit->entry[i];
    if (ent->removed)
      continue;
    // The entries now hold output-relative offsets; these two lead back to offsets within this
    // section.
    kox_vma old_rel = ent->offset - sec->output_offset;
    kox_vma new_rel = ent->new_offset - sec->output_offset;
    // Checked in 64 bits so that the sums cannot wrap before the copy below relies on them.
    if (uint64_t{old_rel} + ent->size > old_size || uint64_t{new_rel} + ent->size > sec->size) {
      KOX_ASSERT("elf-eh-frame", false);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    unsigned char *buf = out.data() + new_rel;
    memcpy(buf, contents + old_rel, ent->size);
    // A kept entry of 4 bytes that is not a CIE is the terminator, which needs no edit and must be
    // the last one.
    if (ent->cie)
      w.edit_cie(ent, buf, old_rel);
    else if (ent->size > 4)
      w.edit_fde(ent, buf);
    else
      KOX_ASSERT("elf-eh-frame", i + 1 == edit->count);
    produced = new_rel + ent->size;
    last_kept = ent;
  }
  pad_to_alignment(ibfd, sec, last_kept, out.data());
  // Taken again because the padding may have made the last entry longer.
  if (last_kept != nullptr)
    produced = last_kept->new_offset - sec->output_offset + last_kept->size;
  KOX_ASSERT("elf-eh-frame", produced == sec->size);
  return kox_set_section_contents(abfd, osec, out.data(), sec->output_offset, sec->size);
}

// Writes the header, with the table if it is complete. It must run after every .eh_frame section
// has been written, since those calls collect the pairs.
bool _kox_elf_write_section_eh_frame_hdr(kox *abfd, kox_link_request *info)
{
  if (!is_elf_link_table(info))
    return true;
  eh_frame_link_state *hdr_info = &elf_link_table(info)->eh_info;
  // The table is used once, whatever happens below.
  std::unique_ptr<eh_frame_link_state::eh_frame_array_ent, void (*)(void *)> array(hdr_info->array,
                                                                                   free);
  uint32_t pairs = hdr_info->array_count;
  hdr_info->array = nullptr;
  hdr_info->array_count = 0;
  kox_section *sec = hdr_info->hdr_sec;
  if (sec == nullptr)
    return true;
  // The unwinder does a binary search in the table, and a missing FDE would make it miss a
  // function. One pair short is enough to leave the table out.
  bool table = array != nullptr && pairs == hdr_info->fde_count;
  uint64_t size = 8 + (table ? 4 + uint64_t{pairs} * 8 : 0);
  // The section may have been sized for the bare header earlier; the table must not run past that.
  if (size > sec->size && table) {
    table = false;
    size = 8;
  }
  kox_section *eh = kox_get_section_by_name(abfd, ".eh_frame");
  if (eh == nullptr || sec->output_section == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  kox_size_type out_size;
  if (!u32_from_size(size, &out_size)) {
    kox_set_error(kox_error_file_too_big);
    return false;
  }
  auto *buf = static_cast<unsigned char *>(kox_malloc(out_size));
  if (buf == nullptr)
    return false;
  std::unique_ptr<unsigned char, void (*)(void *)> owned(buf, free);
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  auto encode = bed->elf_backend_encode_eh_address ? bed->elf_backend_encode_eh_address
                                                   : _kox_elf_encode_eh_address;
  kox_vma encoded = 0;
  buf[0] = 1;
  // The frame pointer is itself at byte 4 of the header, and the encoding counts from there.
  buf[1] = encode(abfd, info, eh, 0, sec, 4, &encoded);
  buf[2] = table ? DW_EH_PE_udata4 : DW_EH_PE_omit;
  // Table values are signed 4-byte distances from the start of the header section.
  buf[3] = table ? (DW_EH_PE_datarel | DW_EH_PE_signed | DW_EH_PE_udata4) : DW_EH_PE_omit;
  abfd->target_vector->putx32(encoded, buf + 4);
  if (table) {
    kox_vma hdr_vma = sec->output_section->vma + sec->output_offset;
    auto *a = array.get();
    // The search needs the pairs in rising order of code address, while they were collected in the
    // order the sections were written.
    std::sort(a, a + pairs,
              [](const auto &x, const auto &y) { return x.initial_loc < y.initial_loc; });
    abfd->target_vector->putx32(pairs, buf + 8);
    for (uint32_t i = 0; i < pairs; ++i) {
      // A function below the header gives a negative distance: code at 0x1000 with the header at
      // 0x3000 is stored as 0xffffe000, or -0x2000.
      abfd->target_vector->putx32(a[i].initial_loc - hdr_vma, buf + 12 + 8 * i);
      abfd->target_vector->putx32(a[i].fde - hdr_vma, buf + 16 + 8 * i);
    }
  }
  return kox_set_section_contents(abfd, sec->output_section, buf, sec->output_offset, out_size);
}
