// The generic COFF layer: recognising a COFF file from its header block,
// optional header and section table, making the handle's sections,
// translating section characteristics into section flags and back, and
// loading the raw symbol bytes, the string table and the relocation
// records on demand.  Every size and format step comes from the vector's
// COFF back-end record.  Counts and positions read from the file are
// checked against the file's size before anything is read or allocated by
// them.
#include <cstdlib>
#include <cstring>

#include "kox/coff.h"

// Hands back the record in the handle's zeroed pool memory, so a fresh one starts with every
// pointer null and every flag false. The result is null when the allocation fails, so a caller
// must test it before use.
coff_section_record *coff_section_record_of(kox *abfd, kox_section *sec)
{
  if (sec->format_data == nullptr)
    sec->format_data = kox_zalloc(abfd, sizeof(coff_section_record));
  return coff_section_data(sec);
}

// ---------------------------------------------------------------------------
// Header and relocation coders.

void coff_decode_section_header(kox *abfd, const void *src, coff_decoded_section_header *dst)
{
  const auto *p = static_cast<const unsigned char *>(src);
  memcpy(dst->name, p, 8);
  dst->physical_address = H_GET_32(abfd, p + 8);
  dst->virtual_address = H_GET_32(abfd, p + 12);
  dst->size = H_GET_32(abfd, p + 16);
  dst->contents_position = H_GET_32(abfd, p + 20);
  dst->relocations_position = H_GET_32(abfd, p + 24);
  dst->line_numbers_position = H_GET_32(abfd, p + 28);
  uint32_t nreloc = H_GET_16(abfd, p + 32);
  uint32_t nlnno = H_GET_16(abfd, p + 34);
  dst->flags = H_GET_32(abfd, p + 36);
  const pe_file_record *pe = pe_data(abfd);
  // An executable image carries the high half of a large line count in the
  // relocation-count field (it has no relocations of its own); an object
  // keeps its relocation count.
  if (pe != nullptr && pe->coff.pe && (pe->characteristics & 0x0002) != 0) {
    // For example, a relocation field of 1 and a line field of 2 give 65538 line numbers and no
    // relocations. Two 16-bit halves cannot overflow the 32-bit count.
    dst->reloc_count = 0;
    dst->line_count = nlnno + 65536 * nreloc;
  } else {
    dst->reloc_count = nreloc;
    dst->line_count = nlnno;
  }
  // The file stores an address relative to the image base, while the library works with absolute
  // ones. Address 0 is left as it is, so a section without an address does not appear to sit at
  // the image base.
  if (pe != nullptr && pe->coff.pe && dst->virtual_address != 0)
    dst->virtual_address += pe->pe.image_base;
  // In an image this field is the size in memory. A raw size padded to the file alignment is cut
  // back to it: 0x1400 raw bytes with 0x1234 in memory give 0x1234. Uninitialised data with no raw
  // bytes takes the memory size instead of 0. A field of 0 says nothing, so the raw size stands.
  if (dst->physical_address != 0) {
    bool bss = (dst->flags & 0x80) != 0 && dst->size == 0;
    if (bss || dst->size > dst->physical_address)
      dst->size = dst->physical_address;
  }
}

void coff_decode_reloc(kox *abfd, const void *src, coff_decoded_reloc *dst)
{
  const auto *p = static_cast<const unsigned char *>(src);
  dst->address = H_GET_32(abfd, p);
  // Read as signed, so that 0xFFFFFFFF in the file becomes -1, the mark for no symbol. The
  // encoder's cast to unsigned writes the same bytes back.
  dst->symbol_index = H_GET_S32(abfd, p + 4);
  dst->type = H_GET_16(abfd, p + 8);
}

unsigned coff_encode_reloc(kox *abfd, const coff_decoded_reloc *src, void *dst)
{
  auto *p = static_cast<unsigned char *>(dst);
  H_PUT_32(abfd, src->address, p);
  H_PUT_32(abfd, static_cast<uint32_t>(src->symbol_index), p + 4);
  H_PUT_16(abfd, src->type, p + 8);
  // The bytes written: two 32-bit fields and one 16-bit field with no padding, which is why the
  // record is coded field by field instead of copied from the struct.
  return 10;
}

// ---------------------------------------------------------------------------
// Section flags.

namespace {

struct characteristic_row {
  uint32_t bit;
  const char *name;
};

// A section with one of these bits makes pe_section_flags_in return false, which in turn makes the
// file unrecognised. A bit that should only cause a warning belongs in the switch there instead.
const characteristic_row unhandled_bits[] = {
    {0x00000001, "STYP_DSECT"}, {0x00000004, "STYP_GROUP"},
    {0x00000010, "STYP_COPY"},  {0x00000100, "IMAGE_SCN_LNK_OTHER"},
    {0x00000400, "STYP_OVER"},  {0x04000000, "IMAGE_SCN_MEM_NOT_CACHED"},
};

// Reads the COMDAT selection and symbol of SEC from the raw symbols.
void read_comdat(kox *abfd, const char *name, kox_section *sec, uint32_t *flags)
{
  *flags |= KOX_SEC_LINK_ONCE;
  if (!_kox_coff_get_external_symbols(abfd))
    return;
  const kox_coff_backend *be = coff_backend(abfd);
  const coff_file_record *cf = coff_data(abfd);
  const unsigned char *esym = cf->external_symbols;
  const uint32_t count = cf->raw_entry_count;
  // For a section named ".text$foo" the wanted name is "foo". Without a '$' the pointer stays
  // null, and the first symbol after the section symbol is accepted whatever its name.
  const char *wanted = strchr(name, '$');
  if (wanted != nullptr)
    ++wanted;
  bool seen_section_symbol = false;
  for (uint32_t i = 0; i < count; ++i) {
    coff_decoded_symbol isym{};
    be->decode_symbol(abfd, esym + static_cast<size_t>(i) * be->symbol_entry_size, &isym);
    const uint32_t index = i;
    // Auxiliary entries occupy slots of the same table and would decode as nonsense symbols, so
    // they are stepped over here, before any of the continue statements below. The symbol's own
    // slot is kept in index.
    i += isym.aux_count;
    // Matches on the one-based section number, so target_index must be set on the section before
    // its characteristics are translated.
    if (isym.section_number != sec->target_index)
      continue;
    // Room for an eight-character short name, which has no NUL in the file, plus the terminator.
    char buf[9];
    const char *symname = _kox_coff_internal_syment_name(abfd, &isym, buf);
    if (symname == nullptr)
      return; // names unreadable: keep the link-once flag, no COMDAT record
    // The search has two stages. The first symbol belonging to the section is taken as the section
    // symbol and supplies the selection; a later one supplies the COMDAT name. A name mismatch in
    // the first stage is only reported.
    if (!seen_section_symbol) {
      seen_section_symbol = true;
      if (strcmp(name, symname) != 0)
        _kox_error_handler(_("%B: warning: COMDAT symbol '%s' does not match section name '%s'"),
                           abfd, symname, name);
      // A section symbol needs its section-definition entry.
      if (isym.aux_count == 0 || index + 1 >= count)
        return;
      coff_decoded_aux aux{};
      be->decode_aux(abfd, esym + static_cast<size_t>(index + 1) * be->aux_entry_size, isym.type,
                     isym.storage_class, 0, isym.aux_count, &aux);
      // The selection decides what the linker does with a second copy. Values 1 and 5 take the
      // section out of link-once handling altogether; 3 and 4 replace the duplicate policy under
      // the KOX_SEC_LINK_DUPLICATES mask. Any other value clears that mask and leaves link-once
      // set.
      switch (aux.scn_selection) {
      case 1: // no duplicates
      case 5: // associative
        *flags &= ~KOX_SEC_LINK_ONCE;
        break;
      case 3:
        *flags = (*flags & ~KOX_SEC_LINK_DUPLICATES) | KOX_SEC_LINK_DUPLICATES_SAME_SIZE;
        break;
      case 4:
        *flags = (*flags & ~KOX_SEC_LINK_DUPLICATES) | KOX_SEC_LINK_DUPLICATES_SAME_CONTENTS;
        break;
      default: *flags &= ~KOX_SEC_LINK_DUPLICATES; break;
      }
      continue;
    }
    // The first character of the symbol is skipped, because i386 PE puts an underscore before C
    // names: "_foo" matches "foo" from ".text$foo". The test for an empty name keeps symname + 1
    // inside the string.
    if (wanted != nullptr && (symname[0] == '\0' || strcmp(symname + 1, wanted) != 0))
      continue;
    auto *rec = static_cast<coff_comdat_record *>(kox_zalloc(abfd, sizeof(coff_comdat_record)));
    char *copy = static_cast<char *>(kox_alloc(abfd, strlen(symname) + 1));
    if (rec == nullptr || copy == nullptr)
      return;
    strcpy(copy, symname);
    rec->name = copy;
    // This is the raw table slot, auxiliary entries included, not a count of symbols.
    rec->symbol_index = static_cast<int32_t>(index);
    coff_section_record_of(abfd, sec)->comdat = rec;
    return;
  }
}

} // namespace

// Walks the characteristics one bit at a time and builds the section flags from them. A false
// result still stores a complete set of flags, so the caller can finish the section before giving
// up on the file.
bool pe_section_flags_in(kox *abfd, const coff_decoded_section_header *hdr, const char *name,
                         kox_section *sec, uint32_t *flags_out)
{
  // Read-only is the starting assumption; only the write bit 0x80000000 removes it. The loop ends
  // after that bit, when the shift drops it and leaves 0.
  uint32_t flags = KOX_SEC_READ_ONLY;
  bool result = true;
  for (uint32_t bit = 1; bit != 0; bit <<= 1) {
    if ((hdr->flags & bit) == 0)
      continue;
    bool unhandled = false;
    for (const characteristic_row &row : unhandled_bits) {
      if (row.bit == bit) {
        _kox_error_handler(_("%B (%s): Section flag %s (0x%x) ignored"), abfd, name, row.name, bit);
        unhandled = true;
      }
    }
    if (unhandled) {
      result = false;
      continue;
    }
    switch (bit) {
    case 0x00000002: flags |= KOX_SEC_NEVER_LOAD; break;
    case 0x00000020: flags |= KOX_SEC_CODE | KOX_SEC_ALLOCATED | KOX_SEC_LOADED; break;
    case 0x00000040: flags |= KOX_SEC_DATA | KOX_SEC_ALLOCATED | KOX_SEC_LOADED; break;
    case 0x00000080: flags |= KOX_SEC_ALLOCATED; break;
    case 0x00000200: flags |= KOX_SEC_DEBUGGING; break;
    case 0x00000800: flags |= KOX_SEC_EXCLUDED; break;
    // Needs the raw symbol table, so the file record must already be in place. A failure in there
    // does not change the result of this function.
    case 0x00001000: read_comdat(abfd, name, sec, &flags); break;
    // A discardable section is treated as debugging data. Base relocations are discardable too but
    // are no debug data, hence the exception for names that start with ".reloc".
    case 0x02000000:
      if (strncmp(name, ".reloc", 6) != 0)
        flags |= KOX_SEC_DEBUGGING;
      break;
    case 0x08000000:
      _kox_error_handler(_("%B: Warning: Ignoring section flag IMAGE_SCN_MEM_NOT_PAGED in "
                           "section %s"),
                         abfd, name);
      break;
    case 0x10000000: flags |= KOX_SEC_SHARED; break;
    case 0x20000000: flags |= KOX_SEC_CODE; break;
    case 0x80000000: flags &= ~KOX_SEC_READ_ONLY; break;
    // Bits that end here are accepted silently, such as the read bit 0x40000000. The alignment
    // field and the relocation overflow bit are dealt with by coff_set_alignment_hook.
    default: break;
    }
  }
  *flags_out = flags;
  return result;
}

// The reverse of pe_section_flags_in, though not an exact one: alignment bits are not produced
// here. Loaded read-only code gives 0x20 + 0x20000000 + 0x40000000 = 0x60000020, and loaded
// writable data gives 0xC0000040.
uint32_t pe_section_flags_out(const kox_section *sec)
{
  uint32_t sec_flags = sec->flags;
  // Debug sections are recognised by name and their own flags are replaced, so they come out as
  // discardable, read-only and without a code or data bit.
  if (strncmp(sec->name, ".debug", 6) == 0 || strncmp(sec->name, ".gnu.linkonce.wi.", 17) == 0)
    sec_flags = KOX_SEC_DEBUGGING | KOX_SEC_READ_ONLY;
  uint32_t out = 0;
  if (sec_flags & KOX_SEC_CODE)
    out |= 0x20;
  if (sec_flags & KOX_SEC_DATA)
    out |= 0x40;
  // Memory that is allocated but not loaded is uninitialised data; a section that has both flags
  // must not get this bit.
  if ((sec_flags & KOX_SEC_ALLOCATED) && !(sec_flags & KOX_SEC_LOADED))
    out |= 0x80;
  if (sec_flags & (KOX_SEC_NEVER_LOAD | KOX_SEC_COFF_SHARED_LIBRARY))
    out |= 0x2;
  if (sec_flags & KOX_SEC_COMMON)
    out |= 0x1000;
  if (sec_flags & KOX_SEC_DEBUGGING)
    out |= 0x02000000;
  if (sec_flags & (KOX_SEC_EXCLUDED | KOX_SEC_NEVER_LOAD))
    out |= 0x800;
  if (sec_flags & KOX_SEC_LINK_ONCE)
    out |= 0x1000;
  // The read bit is set in both cases, and the write bit is added when the section is not
  // read-only.
  out |= (sec_flags & KOX_SEC_READ_ONLY) ? 0x40000000u : 0xC0000000u;
  if (sec_flags & KOX_SEC_CODE)
    out |= 0x20000000;
  if (sec_flags & KOX_SEC_SHARED)
    out |= 0x10000000;
  return out;
}

void coff_set_alignment_hook(kox *abfd, kox_section *sec, const coff_decoded_section_header *hdr)
{
  // The alignment field is the four bits 0x00F00000: 1 means 2^0 bytes up to
  // 14 meaning 2^13; 0 (no alignment given) and 15 (not a valid value) keep
  // the power the section was created with.
  const uint32_t field = (hdr->flags >> 20) & 0xF;
  if (field >= 1 && field <= 14)
    sec->alignment_power = field - 1;
  coff_section_record *rec = coff_section_record_of(abfd, sec);
  if (rec != nullptr) {
    rec->has_pe = true;
    rec->pe.virtual_size = hdr->physical_address;
    rec->pe.characteristics = hdr->flags;
  }
  // Replaces a load address taken from the header's physical-address field, because in PE that
  // field holds a size in memory and not an address.
  sec->lma = sec->vma;
  // The header's count has only 16 bits, so larger counts set this flag. A first record with
  // address 70001 means 70000 real relocations, since the record counts itself; the offset then
  // moves 10 bytes past it. The section's relocation offset must be set before this runs.
  if (hdr->flags & 0x01000000) {
    // The real relocation count is in the address field of the first record.
    unsigned char buf[10];
    const file_ptr here = kox_tell(abfd);
    if (_kox_read_at(abfd, sec->reloc_file_offset, buf, sizeof buf)) {
      coff_decoded_reloc first{};
      coff_backend(abfd)->decode_reloc(abfd, buf, &first);
      sec->reloc_count = first.address - 1;
      sec->reloc_file_offset += 10;
    }
    // Puts the file position back where the caller had it, whether or not the read succeeded.
    kox_seek(abfd, here, SEEK_SET);
  } else if (hdr->reloc_count == 0xFFFF) {
    _kox_error_handler(_("%s: warning: claims to have 0xffff relocs, without overflow"),
                       abfd->filename);
  }
}

bool coff_section_created(kox *abfd, kox_section *sec)
{
  sec->alignment_power = coff_backend(abfd)->default_section_alignment_power;
  // The special alignments: a ".stabstr" section is byte-aligned; ".stab",
  // ".ctors" and ".dtors" keep the default power.
  if (strncmp(sec->name, ".stabstr", 8) == 0)
    sec->alignment_power = 0;
  return true;
}

bool i386_coff_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t mach)
{
  // An unknown architecture is let through as well as i386, and both go on to the default routine;
  // any other leaves the handle unchanged.
  if (arch != kox_arch_unknown && arch != kox_arch_i386) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  return kox_default_set_arch_mach(abfd, arch, mach);
}

// ---------------------------------------------------------------------------
// Recognition.

kox_section *coff_section_from_kox_index(kox *abfd, int index)
{
  if (index == -1 || index == -2)
    return &kox_abs_section;
  if (index > 0)
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
      if (s->target_index == index)
        return s;
  return &kox_und_section;
}

namespace {

// Makes one section from its header.  False when the file must not be
// recognised (an unreadable name or a characteristic this vector cannot
// honour); the section is completed either way.
bool make_section_from_header(kox *abfd, const coff_decoded_section_header *hdr, int target_index)
{
  const kox_coff_backend *be = coff_backend(abfd);
  const char *name = nullptr;
  // A name over eight characters is stored as '/' and a decimal offset into the string table: "/4"
  // is the first string after the table's size field. If the text after the slash is not a plain
  // number, the field is used as an ordinary name.
  if (be->long_section_names && hdr->name[0] == '/') {
    char digits[8];
    memcpy(digits, hdr->name + 1, 7);
    digits[7] = '\0';
    char *end = nullptr;
    long off = strtol(digits, &end, 10);
    if (end != digits && *end == '\0' && off >= 0) {
      if (_kox_coff_read_string_table(abfd) == nullptr)
        return false;
      const coff_file_record *cf = coff_data(abfd);
      // Offsets count from the start of the table, so 0 to 3 would point into its size field. The
      // memchr call demands a NUL within the table itself, not just the extra one the loader
      // appends.
      if (off < 4 || static_cast<uint32_t>(off) >= cf->strings_size ||
          memchr(cf->strings + off, 0, cf->strings_size - off) == nullptr) {
        _kox_error_handler(_("%B: section name offset %ld lies outside the string table"), abfd,
                           off);
        kox_set_error(kox_error_bad_value);
        return false;
      }
      // Points straight into the string table. That stays valid after _kox_coff_free_symbols,
      // which forgets the table but leaves its memory in the handle's pool.
      name = cf->strings + off;
    }
  }
  if (name == nullptr) {
    // The header pads names with NULs but has none after a full eight characters, so the copy gets
    // a ninth byte.
    char *copy = static_cast<char *>(kox_alloc(abfd, 9));
    if (copy == nullptr)
      return false;
    memcpy(copy, hdr->name, 8);
    copy[8] = '\0';
    name = copy;
  }
  kox_section *sec = kox_make_section_anyway(abfd, name);
  if (sec == nullptr)
    return false;
  sec->vma = hdr->virtual_address;
  if (coff_section_record *rec = coff_section_record_of(abfd, sec)) {
    rec->file_vma = hdr->virtual_address;
    rec->has_file_vma = true;
  }
  sec->lma = hdr->physical_address;
  sec->size = hdr->size;
  sec->file_offset = hdr->contents_position;
  sec->reloc_file_offset = hdr->relocations_position;
  sec->reloc_count = hdr->reloc_count;
  sec->line_file_offset = hdr->line_numbers_position;
  sec->line_count = hdr->line_count;
  sec->line_numbers = nullptr;
  sec->target_index = target_index;
  // Runs after the relocation fields are filled in, because a hook such as coff_set_alignment_hook
  // reads the offset and may replace the count. The flag for relocations is therefore derived
  // further down, from the section and not from the header.
  be->section_extra(abfd, sec, hdr);
  uint32_t flags = 0;
  bool ok = be->flags_from_characteristics(abfd, hdr, name, sec, &flags);
  // An assignment that drops earlier flags, so flags derived from counts and positions have to be
  // added after it.
  sec->flags = flags;
  if (sec->flags & KOX_SEC_COFF_SHARED_LIBRARY)
    sec->line_count = 0;
  if (sec->reloc_count != 0)
    sec->flags |= KOX_SEC_HAS_RELOCS;
  if (hdr->contents_position != 0)
    sec->flags |= KOX_SEC_HAS_CONTENTS;
  return ok;
}

} // namespace

// Recognition in two phases. Everything up to the section-table check only reads, so a mismatch
// there returns directly. From kox_preserve_save on the handle is changed, and each failure has to
// go through the fail lambda. On success the result is the handle's own vector.
const kox_target *coff_object_p_from_block(kox *abfd, const unsigned char *block,
                                           file_ptr opthdr_pos)
{
  const kox_coff_backend *be = coff_backend(abfd);
  coff_decoded_file_header fh{};
  be->decode_file_header(abfd, block, &fh);
  if (!be->accept_header(&fh) || fh.optional_header_size > be->optional_header_size) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  coff_decoded_optional_header oh{};
  bool have_oh = false;
  if (fh.optional_header_size != 0) {
    // Zero-filled, so fields beyond the end of a shorter optional header decode as 0. The back
    // end's optional_header_size caps the read and must itself stay within this buffer.
    unsigned char buf[256] = {};
    if (!_kox_read_at(abfd, opthdr_pos, buf, fh.optional_header_size)) {
      if (kox_get_error() != kox_error_system_call)
        kox_set_error(kox_error_wrong_format);
      return nullptr;
    }
    be->decode_optional_header(abfd, buf, &oh);
    have_oh = true;
  }
  // The section table follows the optional header at the size the file states, not at the back
  // end's full size.
  const file_ptr scnhdr_pos = opthdr_pos + fh.optional_header_size;
  const uint64_t scnhdr_size = static_cast<uint64_t>(fh.section_count) * be->section_header_size;
  if (!_kox_fits_in_file(abfd, scnhdr_pos, scnhdr_size)) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }

  kox_preserve preserve;
  const kox_vma saved_start = abfd->start_address;
  if (!kox_preserve_save(abfd, &preserve))
    return nullptr;
  abfd->flags = 0;
  // Bits 0x0001, 0x0004 and 0x0008 say that something was stripped, so the handle's flags are set
  // when they are clear. A value of 0x010F yields just the executable and demand-paged flags, plus
  // KOX_HAS_SYMBOLS if there are symbols.
  if (!(fh.flags & 0x0001))
    abfd->flags |= KOX_HAS_RELOCS;
  if (fh.flags & 0x0002)
    abfd->flags |= KOX_EXECUTABLE | KOX_DEMAND_PAGED;
  if (!(fh.flags & 0x0004))
    abfd->flags |= KOX_HAS_LINE_NUMBERS;
  if (!(fh.flags & 0x0008))
    abfd->flags |= KOX_HAS_LOCAL_SYMBOLS;
  if (fh.symbol_count != 0)
    abfd->flags |= KOX_HAS_SYMBOLS;
  abfd->symbol_count = fh.symbol_count;
  abfd->start_address = have_oh ? oh.entry : 0;

  auto fail = [&]() -> const kox_target * {
    // Saved first, because the restore could change the error. A failure that recorded no error is
    // reported as a wrong format.
    const kox_error_type err = kox_get_error();
    kox_preserve_restore(abfd, &preserve);
    abfd->start_address = saved_start;
    abfd->symbol_count = 0;
    kox_set_error(err == kox_error_no_error ? kox_error_wrong_format : err);
    return nullptr;
  };

  // Must come before the section headers are decoded: coff_decode_section_header takes the image
  // base and characteristics from this record, and long names and COMDAT symbols are found through
  // it.
  abfd->format_data = be->make_file_record(abfd, &fh, have_oh ? &oh : nullptr);
  if (abfd->format_data == nullptr)
    return fail();
  coff_data(abfd)->header_section_count = fh.section_count;

  unsigned char *headers = nullptr;
  if (scnhdr_size != 0) {
    headers = static_cast<unsigned char *>(kox_malloc(scnhdr_size));
    if (headers == nullptr || !_kox_read_at(abfd, scnhdr_pos, headers, scnhdr_size)) {
      free(headers);
      return fail();
    }
  }
  if (!be->arch_from_header(abfd, &fh)) {
    free(headers);
    return fail();
  }
  bool ok = true;
  for (unsigned i = 0; i < fh.section_count; ++i) {
    coff_decoded_section_header sh{};
    be->decode_section_header(abfd, headers + static_cast<size_t>(i) * be->section_header_size,
                              &sh);
    // Section numbers start at 1, as symbols count them. After a bad section the loop goes on, so
    // problems in later sections are reported too; only lack of memory or a system error ends it
    // early.
    if (!make_section_from_header(abfd, &sh, static_cast<int>(i + 1))) {
      ok = false;
      if (kox_get_error() == kox_error_no_memory || kox_get_error() == kox_error_system_call)
        break;
    }
  }
  free(headers);
  if (!ok) {
    // A long section name in a file without a symbol table leaves the no-symbols error, which here
    // just means that the format is wrong. More specific errors, such as a bad string offset, are
    // passed on.
    if (kox_get_error() == kox_error_no_error || kox_get_error() == kox_error_wrong_format ||
        kox_get_error() == kox_error_no_symbols)
      kox_set_error(kox_error_wrong_format);
    return fail();
  }
  kox_preserve_finish(abfd, &preserve);
  return abfd->target_vector;
}

const kox_target *coff_object_p(kox *abfd)
{
  const kox_coff_backend *be = coff_backend(abfd);
  unsigned char block[512];
  // The header is read from the current position, not from 0, so the position is noted before the
  // read moves it; the optional header is located relative to it.
  const file_ptr pos = kox_tell(abfd);
  if (be->file_header_size > sizeof block ||
      kox_bread(block, be->file_header_size, abfd) != be->file_header_size) {
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  return coff_object_p_from_block(abfd, block, pos + be->file_header_size);
}

// Gives the unrounded size of the header block; a caller needing file alignment must round it up.
// Only a final image counts the optional header. The result depends on the current section count,
// so adding a section later makes it out of date.
int coff_sizeof_headers(kox *abfd, bool relocatable)
{
  const kox_coff_backend *be = coff_backend(abfd);
  int size = static_cast<int>(be->file_header_size);
  if (!relocatable)
    size += static_cast<int>(be->optional_header_size);
  return size + static_cast<int>(abfd->section_count * be->section_header_size);
}

long coff_get_reloc_upper_bound(kox *abfd, kox_section *sec)
{
  if (abfd->format != kox_object) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  // The count comes from the file: one that cannot fit in it must not size
  // the caller's array.
  uint64_t size;
  // Only a count whose records still have to be read from the file is checked; constructor
  // sections and sections with relocations already in memory skip this.
  if (sec->reloc_count != 0 && (sec->flags & KOX_SEC_CONSTRUCTOR) == 0 &&
      sec->relocations == nullptr &&
      (kox_mul_overflows(sec->reloc_count, coff_backend(abfd)->reloc_size, &size) ||
       !_kox_fits_in_file(abfd, static_cast<uint64_t>(sec->reloc_file_offset), size))) {
    kox_set_error(kox_error_file_truncated);
    return -1;
  }
  // A size in bytes with one pointer more than the count, so it is never 0: with 4-byte pointers,
  // 3 relocations give 16.
  return (static_cast<long>(sec->reloc_count) + 1) * static_cast<long>(sizeof(reloc_entry *));
}

coff_comdat_record *kox_coff_get_comdat_section(kox *abfd, kox_section *sec)
{
  // The flavour test comes before the cast, since format_data has another type in a section of
  // another flavour. Null also means that the section has no COMDAT symbol.
  if (abfd->target_vector == nullptr || abfd->target_vector->flavour != kox_flavour_coff ||
      sec->format_data == nullptr)
    return nullptr;
  return coff_section_data(sec)->comdat;
}

// ---------------------------------------------------------------------------
// Raw symbols, strings, relocations.

bool _kox_coff_get_external_symbols(kox *abfd)
{
  coff_file_record *cf = coff_data(abfd);
  if (cf == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  // With no entries this succeeds and leaves external_symbols null, so callers must go by
  // raw_entry_count and not by the pointer.
  if (cf->external_symbols != nullptr || cf->raw_entry_count == 0)
    return true;
  const unsigned esz = coff_backend(abfd)->symbol_entry_size;
  uint64_t size;
  if (kox_mul_overflows(cf->raw_entry_count, esz, &size) ||
      !_kox_fits_in_file(abfd, static_cast<uint64_t>(cf->symbol_table_position), size)) {
    _kox_error_handler(_("%B: symbol table of %lu entries lies past the end of the file"), abfd,
                       static_cast<unsigned long>(cf->raw_entry_count));
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  // In the handle's pool, so that a recognition that fails after loading
  // them (a COMDAT section's symbols) leaves nothing behind.
  auto *buf = static_cast<unsigned char *>(kox_alloc(abfd, static_cast<kox_size_type>(size)));
  if (buf == nullptr)
    return false;
  if (!_kox_read_at(abfd, cf->symbol_table_position, buf, static_cast<kox_size_type>(size)))
    return false;
  // Stored only after a complete read, so a failed attempt is not mistaken for a loaded table and
  // can be repeated.
  cf->external_symbols = buf;
  return true;
}

const char *_kox_coff_read_string_table(kox *abfd)
{
  coff_file_record *cf = coff_data(abfd);
  if (cf == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  if (cf->strings != nullptr)
    return cf->strings;
  if (cf->symbol_table_position == 0) {
    kox_set_error(kox_error_no_symbols);
    return nullptr;
  }
  // The string table has no pointer of its own; it starts right after the symbols. A symbol table
  // at 0x400 with 10 entries of 18 bytes puts it at 0x4B4. The 64-bit sum cannot wrap.
  const uint64_t pos =
      static_cast<uint64_t>(cf->symbol_table_position) +
      static_cast<uint64_t>(cf->raw_entry_count) * coff_backend(abfd)->symbol_entry_size;
  unsigned char sizebuf[4];
  uint32_t size;
  if (!_kox_fits_in_file(abfd, pos, 0)) {
    kox_set_error(kox_error_file_truncated);
    return nullptr;
  }
  // A file that ends at (or just after) the symbol table has an empty
  // string table.
  if (!_kox_fits_in_file(abfd, pos, 4)) {
    size = 4;
  } else if (_kox_read_at(abfd, static_cast<file_ptr>(pos), sizebuf, 4)) {
    size = H_GET_32(abfd, sizebuf);
  } else if (kox_get_error() == kox_error_file_truncated) {
    size = 4;
  } else {
    return nullptr;
  }
  // The stored size includes its own four bytes, so 4 means an empty table and anything less is
  // malformed.
  if (size < 4) {
    _kox_error_handler(_("%B: bad string table size %lu"), abfd, static_cast<unsigned long>(size));
    kox_set_error(kox_error_bad_value);
    return nullptr;
  }
  if (size > 4 && !_kox_fits_in_file(abfd, pos, size)) {
    _kox_error_handler(_("%B: string table of %lu bytes lies past the end of the file"), abfd,
                       static_cast<unsigned long>(size));
    kox_set_error(kox_error_file_truncated);
    return nullptr;
  }
  // One byte more than the table, always 0, so that a last string without
  // its NUL still ends inside the buffer.
  auto *strings = static_cast<char *>(kox_alloc(abfd, size + 1));
  if (strings == nullptr)
    return nullptr;
  // The size field is blanked instead of kept, so offsets 0 to 3 read as empty strings while all
  // other offsets match those in the file.
  memset(strings, 0, 4);
  strings[size] = '\0';
  if (size > 4 && !_kox_read_at(abfd, static_cast<file_ptr>(pos + 4), strings + 4, size - 4))
    return nullptr;
  cf->strings = strings;
  cf->strings_size = size;
  return strings;
}

bool _kox_coff_free_symbols(kox *abfd)
{
  coff_file_record *cf = coff_data(abfd);
  if (cf == nullptr)
    return true;
  // Both tables live in the handle's pool; forgetting them is enough.
  if (cf->external_symbols != nullptr && !cf->keep_symbols)
    cf->external_symbols = nullptr;
  if (cf->strings != nullptr && !cf->keep_strings) {
    cf->strings = nullptr;
    cf->strings_size = 0;
  }
  return true;
}

// Ownership depends on the arguments. A buffer passed in remains the caller's and is never freed
// here. An array allocated for caching belongs to the handle and must not be freed; one allocated
// without caching is the caller's. Buffers passed in must have room for reloc_count records.
coff_decoded_reloc *_kox_coff_read_internal_relocs(kox *abfd, kox_section *sec, bool cache,
                                                   unsigned char *external, bool require_copy,
                                                   coff_decoded_reloc *decoded)
{
  const kox_coff_backend *be = coff_backend(abfd);
  coff_section_record *rec = coff_section_data(sec);
  if (rec != nullptr && rec->relocs != nullptr) {
    if (!require_copy)
      return rec->relocs;
    if (decoded == nullptr) {
      decoded = static_cast<coff_decoded_reloc *>(
          kox_malloc(static_cast<size_t>(sec->reloc_count) * sizeof(coff_decoded_reloc) + 1));
      if (decoded == nullptr)
        return nullptr;
    }
    memcpy(decoded, rec->relocs, static_cast<size_t>(sec->reloc_count) * sizeof *decoded);
    return decoded;
  }
  uint64_t size;
  if (kox_mul_overflows(sec->reloc_count, be->reloc_size, &size) ||
      !_kox_fits_in_file(abfd, static_cast<uint64_t>(sec->reloc_file_offset), size)) {
    _kox_error_handler(_("%B: relocations of section %s lie past the end of the file"), abfd,
                       sec->name);
    kox_set_error(kox_error_file_truncated);
    return nullptr;
  }
  unsigned char *ext = external;
  unsigned char *own_ext = nullptr;
  if (ext == nullptr && size != 0) {
    own_ext = ext = static_cast<unsigned char *>(kox_malloc(size));
    if (ext == nullptr)
      return nullptr;
  }
  if (size != 0 &&
      !_kox_read_at(abfd, sec->reloc_file_offset, ext, static_cast<kox_size_type>(size))) {
    free(own_ext);
    return nullptr;
  }
  coff_decoded_reloc *out = decoded;
  bool own_out = false;
  if (out == nullptr) {
    // A cached array lives as long as the handle; otherwise it is the
    // caller's to free.
    const size_t bytes = static_cast<size_t>(sec->reloc_count) * sizeof(coff_decoded_reloc) + 1;
    out = static_cast<coff_decoded_reloc *>(
        cache ? kox_alloc(abfd, static_cast<kox_size_type>(bytes)) : kox_malloc(bytes));
    if (out == nullptr) {
      free(own_ext);
      return nullptr;
    }
    own_out = true;
  }
  for (uint32_t i = 0; i < sec->reloc_count; ++i)
    be->decode_reloc(abfd, ext + static_cast<size_t>(i) * be->reloc_size, &out[i]);
  free(own_ext);
  // Only an array allocated here from the pool is remembered; a caller's buffer could disappear
  // while the section still pointed to it.
  if (cache && own_out) {
    rec = coff_section_record_of(abfd, sec);
    if (rec != nullptr)
      rec->relocs = out;
  }
  return out;
}
