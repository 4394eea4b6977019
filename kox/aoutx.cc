// The a.out object format's generic machinery: exec header, the fixed
// .text/.data/.bss sections and their layout, the symbol and string tables,
// standard relocations and the nearest-line lookup over stabs symbols.
// Every count, size and offset the header names is checked against the
// file before anything is allocated or read by it.
#include "kox/aoutx.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kox/stabs.h"

namespace {

// Moves 32-bit a.out data between file bytes and kox structures, in both directions. On input, a
// recognised header is copied into the handle's aout_data, the section hook records the three
// sections there, and symbols and relocations are loaded on first demand and cached until the
// cached info is freed. On output, the first write of section contents fixes sizes, addresses and
// file offsets, so sections must have their final sizes by then. Symbols must be written before
// relocations, because writing a symbol stores its index in user_data and the relocation writer
// reads it back from there.
constexpr reloc_howto empty_row = {static_cast<uint32_t>(-1),
                                   0,
                                   0,
                                   0,
                                   false,
                                   0,
                                   complain_overflow_dont,
                                   nullptr,
                                   nullptr,
                                   false,
                                   0,
                                   0,
                                   false};

// Builds one row from the fields that differ between relocations; the mask is passed for two
// fields and the remaining fields are constants.
reloc_howto std_row(uint32_t type, const char *name, int size, uint32_t bits, bool pcrel,
                    complain_overflow check, bool inplace, kox_vma mask)
{
  return {type, 0, size, bits, pcrel, 0, check, nullptr, name, inplace, mask, mask, false};
}

// Rows are placed by the sum aout_32_swap_std_reloc_in computes from an entry's flag bits: length
// code, plus 4 for pc-relative, 8 for base-relative, 16 for jump table and 32 for relative. A
// row's type equals its index, and the output side relies on that to recover the bits.
struct std_table {
  reloc_howto rows[41];
  std_table()
  {
    // Indexes with no relocation keep type -1, which the reader tests for in order to reject an
    // entry.
    for (auto &r : rows)
      r = empty_row;
    auto bf = complain_overflow_bitfield, sg = complain_overflow_signed;
    rows[0] = std_row(0, "8", 0, 8, false, bf, true, 0xff);
    rows[1] = std_row(1, "16", 1, 16, false, bf, true, 0xffff);
    rows[2] = std_row(2, "32", 2, 32, false, bf, true, 0xffffffff);
    rows[3] = std_row(3, "64", 4, 64, false, bf, true, 0xdeaddead);
    // Displacements get the signed overflow check because they may point backwards; the absolute
    // rows above use the bitfield check.
    rows[4] = std_row(4, "DISP8", 0, 8, true, sg, true, 0xff);
    rows[5] = std_row(5, "DISP16", 1, 16, true, sg, true, 0xffff);
    rows[6] = std_row(6, "DISP32", 2, 32, true, sg, true, 0xffffffff);
    rows[7] = std_row(7, "DISP64", 4, 64, true, sg, true, 0xfeedface);
    rows[8] = std_row(8, "GOT_REL", 2, 0, false, bf, false, 0);
    rows[9] = std_row(9, "BASE16", 1, 16, false, bf, false, 0xffffffff);
    rows[10] = std_row(10, "BASE32", 2, 32, false, bf, false, 0xffffffff);
    rows[16] = std_row(16, "JMP_TABLE", 2, 0, false, bf, false, 0);
    rows[32] = std_row(32, "RELATIVE", 2, 0, false, bf, false, 0);
    // Index 40 is 8 + 32, so base-relative and relative are both set, with length code 0.
    rows[40] = std_row(40, "BASEREL", 2, 0, false, bf, false, 0);
  }
};

const std_table &table()
{
  // Built on the first call, so the exported table below can be filled from it during static
  // initialisation whatever the order of the objects.
  static const std_table t;
  return t;
}

// align(x, n) with 0xffffffff on overflow.
kox_vma align_n(kox_vma x, kox_vma n)
{
  // An alignment of zero means no alignment and also keeps the division below from dividing by
  // zero.
  if (n == 0)
    return x;
  // The sum is done in 64 bits so that it can't wrap before the range test. Division rather than
  // masking means n need not be a power of two: align_n(5000, 4096) is 9095 / 4096 * 4096 = 8192.
  uint64_t r = (uint64_t{x} + n - 1) / n * n;
  return r > 0xffffffffu ? 0xffffffffu : static_cast<kox_vma>(r);
}

kox_vma align_power(kox_vma x, uint32_t power)
{
  // The shift is capped at 31, since shifting a 32-bit value by 32 or more is undefined in C++.
  return align_n(x, kox_vma{1} << (power > 31 ? 31 : power));
}

} // namespace

// A flat copy of the private table, so a relocation's howto pointer can refer directly to a row.
// The copy is made at program start-up, not at compile time.
const reloc_howto aout_32_std_howto_table[41] = {
#define R(i) table().rows[i]
    R(0),  R(1),  R(2),  R(3),  R(4),  R(5),  R(6),  R(7),  R(8),  R(9),  R(10),
    R(11), R(12), R(13), R(14), R(15), R(16), R(17), R(18), R(19), R(20), R(21),
    R(22), R(23), R(24), R(25), R(26), R(27), R(28), R(29), R(30), R(31), R(32),
    R(33), R(34), R(35), R(36), R(37), R(38), R(39), R(40),
#undef R
};

// ---------------------------------------------------------------------------
// The exec header and the sections.

void aout_32_swap_exec_header_in(kox *abfd, const unsigned char *b, internal_exec *e)
{
  // The caller must supply 32 readable bytes at b. Clearing first gives a known value to any
  // member that the eight words don't cover.
  memset(e, 0, sizeof *e);
  e->a_info = H_GET_32(abfd, b);
  e->a_text = H_GET_32(abfd, b + 4);
  e->a_data = H_GET_32(abfd, b + 8);
  e->a_bss = H_GET_32(abfd, b + 12);
  e->a_syms = H_GET_32(abfd, b + 16);
  e->a_entry = H_GET_32(abfd, b + 20);
  e->a_trsize = H_GET_32(abfd, b + 24);
  e->a_drsize = H_GET_32(abfd, b + 28);
}

// Mirror of the reader: the same eight words at the same offsets, in the handle's byte order.
// Exactly 32 bytes of b are written.
void aout_32_swap_exec_header_out(kox *abfd, const internal_exec *e, unsigned char *b)
{
  H_PUT_32(abfd, e->a_info, b);
  H_PUT_32(abfd, e->a_text, b + 4);
  H_PUT_32(abfd, e->a_data, b + 8);
  H_PUT_32(abfd, e->a_bss, b + 12);
  H_PUT_32(abfd, e->a_syms, b + 16);
  H_PUT_32(abfd, e->a_entry, b + 20);
  H_PUT_32(abfd, e->a_trsize, b + 24);
  H_PUT_32(abfd, e->a_drsize, b + 28);
}

// Creates whichever of the three sections is still absent, so repeated calls are harmless. The
// returned section is just tested for null; the textsec, datasec and bsssec pointers are filled in
// by aout_32_new_section_hook.
bool aout_32_make_sections(kox *abfd)
{
  aout_data *d = aout_data_of(abfd);
  if (d->textsec == nullptr && kox_make_section(abfd, ".text") == nullptr)
    return false;
  if (d->datasec == nullptr && kox_make_section(abfd, ".data") == nullptr)
    return false;
  if (d->bsssec == nullptr && kox_make_section(abfd, ".bss") == nullptr)
    return false;
  return true;
}

const kox_target *aout_32_some_aout_object_p(kox *abfd, internal_exec *execp,
                                             const kox_target *(*callback)(kox *))
{
  // A refused file leaves the handle as it was: its sections, flags and
  // private record come back, and what recognition allocated goes.
  kox_preserve preserve;
  // Nothing has been changed yet at this point, so a failed save can return without a restore.
  if (!kox_preserve_save(abfd, &preserve))
    return nullptr;
  preserve.marker = kox_alloc(abfd, 1);
  auto *rawptr = static_cast<aout_data *>(kox_zalloc(abfd, sizeof(aout_data)));
  if (preserve.marker == nullptr || rawptr == nullptr) {
    kox_preserve_restore(abfd, &preserve);
    return nullptr;
  }
  // An earlier private record is copied rather than reused, so the old one stays intact for a
  // restore.
  if (preserve.format_data != nullptr)
    *rawptr = *static_cast<aout_data *>(preserve.format_data);
  abfd->format_data = rawptr;
  // The header is copied into the record and execp is redirected to the copy, so later code
  // doesn't depend on the lifetime of the caller's header.
  rawptr->e = *execp;
  rawptr->hdr = &rawptr->e;
  execp = rawptr->hdr;

  abfd->flags = 0;
  if (execp->a_drsize || execp->a_trsize)
    abfd->flags |= KOX_HAS_RELOCS;
  if (execp->a_syms)
    abfd->flags |=
        KOX_HAS_LINE_NUMBERS | KOX_HAS_DEBUG_INFO | KOX_HAS_SYMBOLS | KOX_HAS_LOCAL_SYMBOLS;
  if (execp->a_info & 0x80000000u)
    abfd->flags |= KOX_DYNAMIC_OBJECT;
  // Both paged magics share aout_z_magic. Subformat 2 is what tells QMAGIC apart later, when
  // adjust_z_magic decides whether the header lies inside .text and which magic to write back.
  switch (aout_magic(execp)) {
  case QMAGIC:
    rawptr->magic = aout_z_magic;
    rawptr->subformat = 2;
    abfd->flags |= KOX_DEMAND_PAGED | KOX_TEXT_WRITE_PROTECTED;
    break;
  case ZMAGIC:
    rawptr->magic = aout_z_magic;
    abfd->flags |= KOX_DEMAND_PAGED | KOX_TEXT_WRITE_PROTECTED;
    break;
  case NMAGIC:
    rawptr->magic = aout_n_magic;
    abfd->flags |= KOX_TEXT_WRITE_PROTECTED;
    break;
  default: rawptr->magic = aout_o_magic; break;
  }
  abfd->start_address = execp->a_entry;
  rawptr->symbols = nullptr;
  // A provisional count from the header; a trailing partial entry is dropped by the division.
  // Loading the symbol table sets the count again.
  abfd->symbol_count = execp->a_syms / AOUT_SYMBOL_SIZE;
  rawptr->reloc_entry_size = AOUT_RELOC_SIZE;
  rawptr->symbol_entry_size = AOUT_SYMBOL_SIZE;
  rawptr->external_syms = nullptr;
  rawptr->external_strings = nullptr;
  rawptr->sym_hashes = nullptr;

  const kox_target *result = nullptr;
  // The text size isn't set here, unlike those of .data and .bss. The callback has to supply it,
  // along with whatever else depends on the variant, before the entry point is examined below.
  if (aout_32_make_sections(abfd)) {
    rawptr->datasec->size = execp->a_data;
    rawptr->bsssec->size = execp->a_bss;
    rawptr->textsec->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_CODE |
                             KOX_SEC_HAS_CONTENTS |
                             (execp->a_trsize ? uint32_t{KOX_SEC_HAS_RELOCS} : 0u);
    rawptr->datasec->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_DATA |
                             KOX_SEC_HAS_CONTENTS |
                             (execp->a_drsize ? uint32_t{KOX_SEC_HAS_RELOCS} : 0u);
    rawptr->bsssec->flags = KOX_SEC_ALLOCATED;
    result = callback(abfd);
  }
  if (result != nullptr) {
    kox_section *t = rawptr->textsec;
    // A non-zero entry point is enough on its own. The range test therefore matters just for entry
    // 0, which counts as executable when .text starts at address 0 and isn't empty.
    if (execp->a_entry != 0 || (execp->a_entry >= t->vma && execp->a_entry - t->vma < t->size))
      abfd->flags |= KOX_EXECUTABLE;
    kox_preserve_finish(abfd, &preserve);
    return result;
  }
  // The error is saved across the restore so that the caller sees why recognition failed, not
  // whatever the clean-up may leave behind.
  kox_error_type why = kox_get_error();
  kox_preserve_restore(abfd, &preserve);
  kox_set_error(why);
  return nullptr;
}

// Gives a new handle an empty private record. The hdr pointer is aimed at the record's own header,
// since the layout and relocation code reach the header through hdr.
bool aout_32_mkobject(kox *abfd)
{
  kox_set_error(kox_error_system_call);
  auto *rawptr = static_cast<aout_data *>(kox_zalloc(abfd, sizeof(aout_data)));
  if (rawptr == nullptr)
    return false;
  abfd->format_data = rawptr;
  rawptr->hdr = &rawptr->e;
  return true;
}

uint32_t aout_32_machine_type(kox_architecture arch, uint32_t machine, bool *unknown)
{
  *unknown = true;
  if (arch == kox_arch_i386 && (machine == 0 || machine == kox_i386_arch.mach ||
                                machine == kox_i386_arch_intel_syntax.mach)) {
    *unknown = false;
    // Machine 0 stands for the architecture's default and is accepted like the two named i386
    // machines. For other combinations the result is 0 with *unknown left true, so callers should
    // test the flag and not the number.
    return AOUT_I386_MACHINE;
  }
  return 0;
}

bool aout_32_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t machine)
{
  if (!kox_default_set_arch_mach(abfd, arch, machine))
    return false;
  // An unknown architecture skips the machine check and is accepted; a known one must have an
  // a.out machine code.
  if (arch != kox_arch_unknown) {
    bool unknown;
    aout_32_machine_type(arch, machine, &unknown);
    if (unknown)
      return false;
  }
  aout_data_of(abfd)->reloc_entry_size = AOUT_RELOC_SIZE;
  // The variant's set_sizes runs last, and its result decides the outcome.
  return aout_variant_of(abfd)->set_sizes(abfd);
}

// The first section of each name claims its slot and gets the matching N_ code as target_index.
// That code is later written as the index of section-relative relocations. A second section called
// ".text" still succeeds but leaves the slot alone.
bool aout_32_new_section_hook(kox *abfd, kox_section *newsect)
{
  newsect->alignment_power = abfd->architecture ? abfd->architecture->section_align_power : 0;
  aout_data *d = aout_data_of(abfd);
  // Sections can be made while the handle has no private record or isn't an object; there is then
  // nothing to attach them to.
  if (abfd->format == kox_object && d != nullptr) {
    if (d->textsec == nullptr && strcmp(newsect->name, ".text") == 0) {
      d->textsec = newsect;
      newsect->target_index = N_TEXT;
    } else if (d->datasec == nullptr && strcmp(newsect->name, ".data") == 0) {
      d->datasec = newsect;
      newsect->target_index = N_DATA;
    } else if (d->bsssec == nullptr && strcmp(newsect->name, ".bss") == 0) {
      d->bsssec = newsect;
      newsect->target_index = N_BSS;
    }
  }
  return true;
}

namespace {

// Packs the three sections one after another with no page alignment. With a 32-byte header and 100
// bytes of text at address 0, .text is at file offset 32, and .data is at file offset 132 and
// address 100. Addresses set by the user are kept.
void adjust_o_magic(kox *abfd, internal_exec *execp)
{
  aout_data *d = aout_data_of(abfd);
  kox_section *text = d->textsec, *data = d->datasec, *bss = d->bsssec;
  file_ptr pos = d->exec_bytes_size;
  if (!text->vma_set_by_user)
    text->vma = 0;
  text->file_offset = pos;
  pos += text->size;
  kox_vma vma = text->vma + text->size;
  if (!data->vma_set_by_user)
    data->vma = vma;
  vma = data->vma + data->size;
  data->file_offset = pos;
  pos += data->size;
  if (!bss->vma_set_by_user)
    bss->vma = vma;
  else if (bss->vma > vma) {
    // The gap before a caller-placed .bss belongs to .data.
    data->size += bss->vma - vma;
    // The file position moves by the same gap as the data size, so the recorded .bss offset still
    // marks the end of .data in the file.
    pos += bss->vma - vma;
  }
  bss->file_offset = pos;
  execp->a_text = text->size;
  execp->a_data = data->size;
  execp->a_bss = bss->size;
  // The magic occupies the low 16 bits; the upper half of the word is carried over unchanged.
  execp->a_info = (execp->a_info & 0xffff0000u) | OMAGIC;
}

// .data follows .text directly in the file, but in memory it starts at the next segment boundary,
// which keeps it apart from write-protected text.
void adjust_n_magic(kox *abfd, internal_exec *execp)
{
  aout_data *d = aout_data_of(abfd);
  kox_section *text = d->textsec, *data = d->datasec, *bss = d->bsssec;
  file_ptr pos = d->exec_bytes_size;
  text->file_offset = pos;
  if (!text->vma_set_by_user)
    text->vma = 0;
  pos += text->size;
  data->file_offset = pos;
  // With text at 0, 5000 bytes long, and a segment size of 4096, .data goes to address 8192 while
  // its file offset is just 5000 past that of .text.
  if (!data->vma_set_by_user)
    data->vma = align_n(text->vma + text->size, d->segment_size);
  kox_vma vma = data->vma + data->size;
  kox_vma aligned = align_power(vma, bss->alignment_power);
  data->size += aligned - vma;
  if (!bss->vma_set_by_user)
    bss->vma = vma;
  execp->a_text = text->size;
  execp->a_data = data->size;
  execp->a_bss = bss->size;
  execp->a_info = (execp->a_info & 0xffff0000u) | NMAGIC;
}

// Lays out a demand-paged file, where contents have to sit on page boundaries in the file as well
// as in memory. Padding is added to the section sizes themselves, so the header counts and the
// offsets derived below include it.
void adjust_z_magic(kox *abfd, internal_exec *execp)
{
  aout_data *d = aout_data_of(abfd);
  const aout_variant *v = aout_variant_of(abfd);
  kox_section *text = d->textsec, *data = d->datasec, *bss = d->bsssec;
  // When true, the exec header is mapped as the start of the text segment, so .text begins right
  // after it. Otherwise .text begins at the disk block boundary and the header stays outside.
  bool ztih = v->text_includes_header || d->subformat == 2;
  text->file_offset = ztih ? d->exec_bytes_size : d->zmagic_disk_block_size;
  kox_vma text_pad;
  if (!text->vma_set_by_user) {
    // Output that still carries relocations is based at 0; the variant's default address applies
    // to output without them.
    text->vma = (abfd->flags & KOX_HAS_RELOCS) ? 0 : v->default_text_vma;
    if (ztih)
      text->vma += d->exec_bytes_size;
    text_pad = 0;
  } else if (ztih) {
    // For a caller-chosen address, the starting pad is the distance between file offset and
    // address modulo the page size. Offset 32 with address 0x1020 and a 4096-byte page gives 0,
    // because both are 32 bytes into a page.
    text_pad = (static_cast<kox_vma>(text->file_offset) - text->vma) & (d->page_size - 1);
  } else {
    text_pad = (0u - text->vma) & (d->page_size - 1);
  }
  kox_vma text_end = ztih ? static_cast<kox_vma>(text->file_offset) + text->size : text->size;
  // Rounds the end of the text up to a page. With a header of 32 bytes included, 1000 bytes of
  // text and a 4096-byte page, text_end is 1032, the pad is 3064 and .text grows to 4064, so
  // header and text together fill one page.
  text_pad += align_n(text_end, d->page_size) - text_end;
  text->size += text_pad;
  if (!data->vma_set_by_user)
    data->vma = align_n(text->vma + text->size, d->segment_size);
  // Some variants need the text to reach right up to .data, so any gap between the two addresses
  // is absorbed into .text. This has to come before the data file offset is derived from the text
  // size.
  if (v->text_map_contiguous) {
    kox_vma end = text->vma + text->size;
    if (data->vma > end && data->vma - end != 0)
      text->size += data->vma - end;
  }
  data->file_offset = text->file_offset + text->size;
  execp->a_text = text->size;
  // The section size leaves the header out, while a_text includes it for these variants: 4064 + 32
  // = 4096 in the example above.
  if (ztih && !v->exec_header_not_counted)
    execp->a_text += d->exec_bytes_size;
  execp->a_info = (execp->a_info & 0xffff0000u) | (d->subformat == 2 ? QMAGIC : ZMAGIC);
  data->size = align_power(data->size, bss->alignment_power);
  // The header gets the page-rounded size, while the section keeps the smaller one; data_pad is
  // the difference, the tail of the last data page.
  execp->a_data = align_n(data->size, d->page_size);
  kox_vma data_pad = execp->a_data - data->size;
  if (!bss->vma_set_by_user)
    bss->vma = data->vma + data->size;
  // If .bss follows .data directly, its first bytes already lie in the tail of the last data page
  // and are taken off a_bss. With 5000 bytes of data and 4096-byte pages the pad is 3192, so a
  // 4000-byte .bss leaves 808 and a 3000-byte one leaves 0.
  if (align_power(bss->vma, bss->alignment_power) == data->vma + data->size)
    execp->a_bss = data_pad > bss->size ? 0 : bss->size - data_pad;
  else
    execp->a_bss = bss->size;
}

} // namespace

bool aout_32_adjust_sizes_and_vmas(kox *abfd, kox_size_type *text_size)
{
  if (!aout_32_make_sections(abfd))
    return false;
  aout_data *d = aout_data_of(abfd);
  // The layout is done once per handle. A second pass would pad sizes that are already padded, so
  // a decided magic returns early, and *text_size is then not written.
  if (d->magic != aout_undecided)
    return true;
  d->textsec->size = align_power(d->textsec->size, d->textsec->alignment_power);
  *text_size = d->textsec->size;
  // Demand paging takes precedence over write-protected text, so a handle with both flags gets the
  // paged layout.
  if (abfd->flags & KOX_DEMAND_PAGED)
    d->magic = aout_z_magic;
  else if (abfd->flags & KOX_TEXT_WRITE_PROTECTED)
    d->magic = aout_n_magic;
  else
    d->magic = aout_o_magic;
  switch (d->magic) {
  case aout_o_magic: adjust_o_magic(abfd, d->hdr); break;
  case aout_n_magic: adjust_n_magic(abfd, d->hdr); break;
  default: adjust_z_magic(abfd, d->hdr); break;
  }
  return true;
}

bool aout_section_in_text_segment(kox *abfd, const kox_section *sec)
{
  aout_data *d = aout_data_of(abfd);
  return (sec->flags & KOX_SEC_HAS_CONTENTS) && (sec->flags & KOX_SEC_READ_ONLY) &&
         d->textsec != nullptr && d->datasec != nullptr &&
         sec->vma >= d->textsec->vma + d->textsec->size &&
         sec->vma + sec->size <= d->datasec->vma && (abfd->flags & KOX_DEMAND_PAGED);
}

bool aout_32_set_section_contents(kox *abfd, kox_section *section, const void *location,
                                  file_ptr offset, kox_size_type count)
{
  aout_data *d = aout_data_of(abfd);
  // File offsets don't exist until the layout is done, so it is forced before the first output.
  if (!abfd->output_started) {
    kox_size_type text_size;
    if (!aout_32_adjust_sizes_and_vmas(abfd, &text_size))
      return false;
  }
  // .bss has just a size in this format, with no bytes in the file to write to.
  if (section == d->bsssec) {
    kox_set_error(kox_error_no_contents);
    return false;
  }
  if (section != d->textsec && section != d->datasec) {
    if (aout_section_in_text_segment(abfd, section)) {
      // Such a section has no header field of its own. It is placed as far from .text in the file
      // as it is in memory, so it is loaded with the text segment.
      section->file_offset = d->textsec->file_offset + (section->vma - d->textsec->vma);
    } else {
      (*_kox_error_handler)(_("%s: can not represent section `%s' in a.out object file format"),
                            abfd->filename, section->name);
      kox_set_error(kox_error_nonrepresentable_section);
      return false;
    }
  }
  // A zero count still runs the layout and the section checks above, but leaves the file position
  // alone.
  if (count != 0) {
    if (kox_seek(abfd, section->file_offset + offset, SEEK_SET) != 0 ||
        kox_bwrite(location, count, abfd) != count)
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Symbols.

kox_symbol *aout_32_make_empty_symbol(kox *abfd)
{
  // The full a.out symbol is allocated and a pointer to its embedded generic part is returned.
  // Other functions here cast that pointer back to reach type, other and desc, so symbol has to
  // stay the first member.
  auto *s = static_cast<aout_canonical_symbol *>(kox_zalloc(abfd, sizeof(aout_canonical_symbol)));
  if (s == nullptr)
    return nullptr;
  s->symbol.owner = abfd;
  return &s->symbol;
}

// Loads the raw entries and the string table, each just if it isn't held yet. The two are tested
// separately because the raw entries can be released or handed away while the strings stay. If the
// strings fail to load, entries already read remain cached for another attempt.
bool aout_get_external_symbols(kox *abfd)
{
  aout_data *d = aout_data_of(abfd);
  internal_exec *e = d->hdr;
  if (d->external_syms == nullptr) {
    kox_size_type count = e->a_syms / AOUT_SYMBOL_SIZE;
    if (count != 0) {
      if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(d->sym_filepos),
                             uint64_t{count} * AOUT_SYMBOL_SIZE)) {
        kox_set_error(kox_error_file_truncated);
        return false;
      }
      auto *syms = static_cast<unsigned char *>(kox_malloc(size_t{count} * AOUT_SYMBOL_SIZE));
      if (syms == nullptr)
        return false;
      if (!_kox_read_at(abfd, d->sym_filepos, syms, count * AOUT_SYMBOL_SIZE)) {
        free(syms);
        return false;
      }
      d->external_syms = syms;
    }
    d->external_sym_count = count;
  }
  if (d->external_strings == nullptr && e->a_syms != 0) {
    unsigned char word[4];
    if (!_kox_read_at(abfd, d->str_filepos, word, 4))
      return false;
    kox_size_type stringsize = H_GET_32(abfd, word);
    // The size counts its own four bytes: anything smaller cannot be a
    // string table, and the table must lie inside the file.
    if (stringsize < 4) {
      kox_set_error(kox_error_bad_value);
      return false;
    }
    // The largest 32-bit size is refused as well, since one more byte is allocated than the table
    // holds and, with a 32-bit size_t, the sum would wrap to zero.
    if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(d->str_filepos), stringsize) ||
        stringsize == 0xffffffffu) {
      kox_set_error(kox_error_file_truncated);
      return false;
    }
    auto *strings = static_cast<char *>(kox_malloc(size_t{stringsize} + 1));
    if (strings == nullptr)
      return false;
    // The strings are stored after a four-byte space for the size word, so name offsets from the
    // file index the buffer directly. A size of exactly 4 is an empty table and needs no further
    // read.
    if (stringsize > 4 && !_kox_read_at(abfd, d->str_filepos + 4, strings + 4, stringsize - 4)) {
      free(strings);
      return false;
    }
    // Offset 0 yields the empty string.
    strings[0] = '\0';
    // The last counted byte is forced to zero, so a name that runs up to the end of the table
    // without a terminator still stops inside the buffer.
    strings[stringsize - 1] = '\0';
    strings[stringsize] = '\0';
    d->external_strings = strings;
    d->external_string_size = stringsize;
  }
  return true;
}

// The names of loaded symbols point into the string table, so they must not be used after this
// call. Clearing the pointers lets a later load read both tables again and makes a second call
// harmless.
void aout_free_external_symbols(kox *abfd)
{
  aout_data *d = aout_data_of(abfd);
  if (d == nullptr)
    return;
  free(d->external_syms);
  d->external_syms = nullptr;
  free(d->external_strings);
  d->external_strings = nullptr;
}

namespace {

// Turns the native type byte into generic flags and a section. File values are absolute addresses;
// for symbols that go through in_section the section's address is subtracted. The three sections
// must already exist.
bool translate_from_native_sym_flags(kox *abfd, aout_canonical_symbol *cache_ptr)
{
  aout_data *d = aout_data_of(abfd);
  kox_symbol &s = cache_ptr->symbol;
  unsigned type = cache_ptr->type;
  auto in_section = [&](kox_section *sec) {
    s.section = sec;
    s.value -= sec->vma;
  };
  auto by_type_bits = [&]() -> kox_section * {
    switch (type & N_TYPE) {
    case N_TEXT: return d->textsec;
    case N_DATA: return d->datasec;
    case N_BSS: return d->bsssec;
    default: return &kox_abs_section;
    }
  };
  // Debugging entries are tested first because a stab's low bits can match an ordinary type. Those
  // bits still choose the section: N_FUN, for example, masks to N_TEXT, so its value becomes an
  // offset into .text.
  if ((type & N_STAB) != 0 || type == N_FN) {
    s.flags = KOX_SYM_DEBUGGING;
    kox_section *sec = by_type_bits();
    if (sec == &kox_abs_section)
      s.section = sec;
    else
      in_section(sec);
    return true;
  }
  bool ext = (type & N_EXT) != 0;
  uint32_t visibility = ext ? KOX_SYM_GLOBAL : KOX_SYM_LOCAL;
  switch (type) {
  case N_UNDF | N_EXT:
    // An undefined external symbol with a non-zero value is a common symbol, and the value is its
    // size, so it is kept as it is. A value of 0 makes it a plain undefined reference.
    if (s.value != 0) {
      s.flags = KOX_SYM_GLOBAL;
      s.section = &kox_com_section;
    } else {
      s.flags = 0;
      s.section = &kox_und_section;
    }
    return true;
  case N_TEXT:
  case N_TEXT | N_EXT:
    in_section(d->textsec);
    s.flags = visibility;
    return true;
  case N_DATA:
  case N_DATA | N_EXT:
  case N_SETV:
  case N_SETV | N_EXT:
    in_section(d->datasec);
    s.flags = visibility;
    return true;
  case N_BSS:
  case N_BSS | N_EXT:
    in_section(d->bsssec);
    s.flags = visibility;
    return true;
  case N_SETA:
  case N_SETA | N_EXT:
  case N_SETT:
  case N_SETT | N_EXT:
  case N_SETD:
  case N_SETD | N_EXT:
  case N_SETB:
  case N_SETB | N_EXT:
    // The mask drops N_EXT, so the local and external forms of each set element share one case;
    // N_SETA reaches the default.
    switch (type & N_TYPE) {
    case N_SETT: s.section = d->textsec; break;
    case N_SETD: s.section = d->datasec; break;
    case N_SETB: s.section = d->bsssec; break;
    default: s.section = &kox_abs_section; break;
    }
    s.flags = visibility | KOX_SYM_CONSTRUCTOR;
    return true;
  case N_WARNING:
    s.flags = KOX_SYM_WARNING | KOX_SYM_DEBUGGING;
    s.section = &kox_abs_section;
    return true;
  case N_INDR:
  case N_INDR | N_EXT:
    // The debugging flag makes the writer restore the original type byte, N_EXT included, instead
    // of deriving one from the section.
    s.flags = KOX_SYM_INDIRECT | KOX_SYM_DEBUGGING | visibility;
    s.section = &kox_ind_section;
    return true;
  case N_WEAKU:
    s.flags = KOX_SYM_WEAK;
    s.section = &kox_und_section;
    return true;
  case N_WEAKA:
    s.flags = KOX_SYM_WEAK;
    s.section = &kox_abs_section;
    return true;
  case N_WEAKT:
    s.flags = KOX_SYM_WEAK;
    in_section(d->textsec);
    return true;
  case N_WEAKD:
    s.flags = KOX_SYM_WEAK;
    in_section(d->datasec);
    return true;
  case N_WEAKB:
    s.flags = KOX_SYM_WEAK;
    in_section(d->bsssec);
    return true;
  // Absolute symbols end up here, as do types without a case of their own; the value is left
  // untouched.
  default:
    s.flags = visibility;
    s.section = &kox_abs_section;
    return true;
  }
}

} // namespace

// Converts count raw entries into the array at in, which the caller provides. Names aren't copied
// but point into str, so the string table must outlive the symbols. It stops at the first bad name
// offset, leaving the earlier elements filled in.
bool aout_32_translate_symbol_table(kox *abfd, aout_canonical_symbol *in, const unsigned char *ext,
                                    kox_size_type count, const char *str, kox_size_type strsize,
                                    bool dynamic)
{
  for (kox_size_type i = 0; i < count; ++i, ++in, ext += AOUT_SYMBOL_SIZE) {
    kox_size_type x = H_GET_32(abfd, ext);
    in->symbol.owner = abfd;
    // Outside a dynamic table, offset 0 means no name and is accepted even when there are no
    // strings. In a dynamic table it is an ordinary offset and has to pass the range test.
    if (x == 0 && !dynamic)
      in->symbol.name = "";
    else if (x < strsize)
      in->symbol.name = str + x;
    else {
      kox_set_error(kox_error_bad_value);
      return false;
    }
    in->symbol.value = static_cast<kox_vma>(H_GET_S32(abfd, ext + 8));
    in->desc = static_cast<int16_t>(H_GET_16(abfd, ext + 6));
    in->other = static_cast<char>(H_GET_8(abfd, ext + 5));
    in->type = H_GET_8(abfd, ext + 4);
    in->symbol.user_data = nullptr;
    // The type and value must be set before this call, which reads both and may rebase the value.
    if (!translate_from_native_sym_flags(abfd, in))
      return false;
    if (dynamic)
      in->symbol.flags |= KOX_SYM_DYNAMIC;
  }
  return true;
}

bool aout_32_slurp_symbol_table(kox *abfd)
{
  aout_data *d = aout_data_of(abfd);
  if (d->symbols != nullptr)
    return true;
  // Notes whether somebody else had already loaded the raw entries; just those loaded by this call
  // are released at the end.
  const bool old_external = d->external_syms != nullptr;
  if (!aout_get_external_symbols(abfd))
    return false;
  kox_size_type count = d->external_sym_count;
  // One element more than needed keeps the allocation non-empty when there are no symbols, so a
  // non-null d->symbols can mean that the table was loaded.
  auto *cached = static_cast<aout_canonical_symbol *>(
      kox_zmalloc((size_t{count} + 1) * sizeof(aout_canonical_symbol)));
  if (cached == nullptr)
    return false;
  if (!aout_32_translate_symbol_table(abfd, cached, d->external_syms, count, d->external_strings,
                                      d->external_string_size, false)) {
    free(cached);
    return false;
  }
  abfd->symbol_count = count;
  d->symbols = cached;
  // The strings are kept even when the raw entries go, because the cached symbols' names point
  // into them.
  if (!old_external) {
    free(d->external_syms);
    d->external_syms = nullptr;
  }
  return true;
}

// Loads the table before answering, so the count is the real one. The extra pointer is for the
// terminating null.
long aout_32_get_symtab_upper_bound(kox *abfd)
{
  if (!aout_32_slurp_symbol_table(abfd))
    return -1;
  return static_cast<long>((uint64_t{abfd->symbol_count} + 1) * sizeof(kox_symbol *));
}

// Fills the caller's array, which needs the room reported by the upper-bound call. The pointers
// refer to the cached table, so they last until the cached info is freed.
long aout_32_canonicalize_symtab(kox *abfd, kox_symbol **location)
{
  if (!aout_32_slurp_symbol_table(abfd))
    return -1;
  aout_canonical_symbol *symbase = aout_data_of(abfd)->symbols;
  for (uint32_t i = 0; i < abfd->symbol_count; ++i)
    *location++ = &symbase[i].symbol;
  *location = nullptr;
  return abfd->symbol_count;
}

namespace {

// Derives the native type byte and absolute value from the generic symbol. The order matters: the
// section gives a base type, then warning, debugging, constructor and weak flags may replace it,
// each later step overriding the earlier ones.
bool translate_to_native_sym_flags(kox *abfd, kox_symbol *cache_ptr, unsigned char *sym_pointer)
{
  kox_vma value = cache_ptr->value;
  // Clears just the section bits; N_EXT and the stab bits from the stored type survive until the
  // flags are examined.
  sym_pointer[4] &= ~N_TYPE;
  kox_section *sec = cache_ptr->section;
  if (sec == nullptr) {
    (*_kox_error_handler)(
        _("%s: can not represent section for symbol `%s' in a.out object file format"),
        abfd->filename, cache_ptr->name != nullptr ? cache_ptr->name : "*unknown*");
    kox_set_error(kox_error_nonrepresentable_section);
    return false;
  }
  // When the symbol's section has been placed into an output section, the offset within that
  // output section is added and the output section decides the type.
  if (sec->output_section != nullptr) {
    value += sec->output_offset;
    sec = sec->output_section;
  }
  aout_data *d = aout_data_of(abfd);
  if (kox_is_abs_section(sec))
    sym_pointer[4] |= N_ABS;
  else if (sec == d->textsec)
    sym_pointer[4] |= N_TEXT;
  else if (sec == d->datasec)
    sym_pointer[4] |= N_DATA;
  else if (sec == d->bsssec)
    sym_pointer[4] |= N_BSS;
  else if (kox_is_und_section(sec) || kox_is_com_section(sec))
    sym_pointer[4] = N_UNDF | N_EXT;
  else if (kox_is_ind_section(sec))
    sym_pointer[4] = N_INDR;
  else if (sec->owner == abfd && aout_section_in_text_segment(abfd, sec))
    sym_pointer[4] |= N_TEXT;
  else {
    (*_kox_error_handler)(_("%s: can not represent section `%s' in a.out object file format"),
                          abfd->filename, sec->name);
    kox_set_error(kox_error_nonrepresentable_section);
    return false;
  }
  // Undoes the subtraction made on reading. An offset of 0x10 in a section at 0x2000 is written as
  // 0x2010.
  value += sec->vma;
  if (cache_ptr->flags & KOX_SYM_WARNING)
    sym_pointer[4] = N_WARNING;
  // The stored type is put back whole, since a stab code can't be worked out from the section.
  if (cache_ptr->flags & KOX_SYM_DEBUGGING)
    sym_pointer[4] = reinterpret_cast<aout_canonical_symbol *>(cache_ptr)->type;
  else if (cache_ptr->flags & KOX_SYM_GLOBAL)
    sym_pointer[4] |= N_EXT;
  else if (cache_ptr->flags & KOX_SYM_LOCAL)
    sym_pointer[4] &= ~N_EXT;
  // Plain section types are mapped to their set-element counterparts. A type that is already a set
  // element, as when the symbol was read from an a.out file, passes through the default unchanged.
  if (cache_ptr->flags & KOX_SYM_CONSTRUCTOR) {
    unsigned type = reinterpret_cast<aout_canonical_symbol *>(cache_ptr)->type;
    switch (type) {
    case N_ABS:
    case N_ABS | N_EXT: type = N_SETA; break;
    case N_TEXT:
    case N_TEXT | N_EXT: type = N_SETT; break;
    case N_DATA:
    case N_DATA | N_EXT: type = N_SETD; break;
    case N_BSS:
    case N_BSS | N_EXT: type = N_SETB; break;
    default: break;
    }
    sym_pointer[4] = static_cast<unsigned char>(type);
  }
  // Weak comes last because its codes replace the entire byte, including any N_EXT added above.
  // The base is still readable from the type bits: a weak undefined symbol arrives as N_UNDF with
  // N_EXT and becomes N_WEAKU.
  if (cache_ptr->flags & KOX_SYM_WEAK) {
    switch (sym_pointer[4] & N_TYPE) {
    case N_UNDF: sym_pointer[4] = N_WEAKU; break;
    case N_TEXT: sym_pointer[4] = N_WEAKT; break;
    case N_DATA: sym_pointer[4] = N_WEAKD; break;
    case N_BSS: sym_pointer[4] = N_WEAKB; break;
    default: sym_pointer[4] = N_WEAKA; break;
    }
  }
  H_PUT_32(abfd, value, sym_pointer + 8);
  return true;
}

} // namespace

// Writes the symbols and, directly behind them, the string table. Names are gathered in a
// temporary table along the way, which is freed on both success and failure.
bool aout_32_write_syms(kox *abfd)
{
  kox_strtab_hash *strtab = _kox_stringtab_init();
  if (strtab == nullptr)
    return false;
  const bool hash = (abfd->flags & KOX_TRADITIONAL_OUTPUT) == 0;
  bool ok = kox_seek(abfd, aout_data_of(abfd)->sym_filepos, SEEK_SET) == 0;
  for (uint32_t count = 0; ok && count < abfd->symbol_count; ++count) {
    kox_symbol *g = abfd->output_symbols[count];
    unsigned char nsp[AOUT_SYMBOL_SIZE] = {};
    kox_size_type indx = 0;
    if (g->name != nullptr && *g->name != '\0') {
      kox_size_type off = _kox_stringtab_add(strtab, g->name, hash, false);
      if (off == static_cast<kox_size_type>(-1)) {
        ok = false;
        break;
      }
      // Name offsets in the file count from the size word, so the first four bytes are added. An
      // unnamed symbol keeps index 0, which the reader takes as the empty name.
      indx = off + 4;
    }
    H_PUT_32(abfd, indx, nsp);
    // Just a.out symbols carry desc, other and type. For symbols of other formats these bytes stay
    // zero, and the type comes from the section and flags alone.
    if (g->owner != nullptr && g->owner->target_vector->flavour == kox_flavour_aout) {
      auto *ag = reinterpret_cast<aout_canonical_symbol *>(g);
      H_PUT_16(abfd, static_cast<uint16_t>(ag->desc), nsp + 6);
      H_PUT_8(abfd, ag->other, nsp + 5);
      H_PUT_8(abfd, ag->type, nsp + 4);
    }
    if (!translate_to_native_sym_flags(abfd, g, nsp)) {
      ok = false;
      break;
    }
    if (kox_bwrite(nsp, AOUT_SYMBOL_SIZE, abfd) != AOUT_SYMBOL_SIZE) {
      ok = false;
      break;
    }
    // Stores the symbol's output index for aout_32_swap_std_reloc_out, which would otherwise have
    // no way to name it.
    g->user_data = reinterpret_cast<void *>(static_cast<uintptr_t>(count));
  }
  if (ok) {
    unsigned char word[4];
    // The size word includes its own four bytes, as the reader requires. No seek is needed, since
    // the last symbol leaves the file position at the right place.
    H_PUT_32(abfd, _kox_stringtab_size(strtab) + 4, word);
    ok = kox_bwrite(word, 4, abfd) == 4 && _kox_stringtab_emit(abfd, strtab);
  }
  _kox_stringtab_free(strtab);
  return ok;
}

// ---------------------------------------------------------------------------
// Relocations.

bool aout_32_swap_std_reloc_in(kox *abfd, const unsigned char *b, reloc_entry *cache_ptr,
                               kox_symbol **symbols, kox_size_type symcount)
{
  aout_data *d = aout_data_of(abfd);
  cache_ptr->address = H_GET_32(abfd, b);
  // The symbol index is 24 bits, low byte first, with the flag bits in the byte after it.
  unsigned r_index = b[4] | b[5] << 8 | b[6] << 16;
  unsigned flags = b[7];
  bool pcrel = flags & 0x01;
  unsigned length = (flags >> 1) & 3;
  bool ext = flags & 0x08;
  bool baserel = flags & 0x10;
  bool jmptable = flags & 0x20;
  bool relative = flags & 0x40;
  // A 32-bit pc-relative entry has flag byte 0x05: length code 2 and the pc-relative bit, so 2 + 4
  // = 6, the DISP32 row. Flag byte 0x12 gives 1 + 8 = 9, the BASE16 row.
  unsigned howto_idx = length + 4 * pcrel + 8 * baserel + 16 * jmptable + 32 * relative;
  // Six flag bits can form indexes up to 63, so the bound must be tested before the row is looked
  // at.
  if (howto_idx >= 41 || aout_32_std_howto_table[howto_idx].type == static_cast<uint32_t>(-1)) {
    // No row describes this entry: the table cannot be applied.
    kox_set_error(kox_error_bad_value);
    return false;
  }
  cache_ptr->howto = &aout_32_std_howto_table[howto_idx];
  // For a base-relative entry the index is taken as a symbol index whatever the extern bit says.
  if (baserel)
    ext = true;
  // An external index outside the symbol array isn't an error: it drops through to the absolute
  // symbol at the end, as does an unknown section code.
  if (ext && r_index < symcount && symbols != nullptr) {
    cache_ptr->sym_ptr_ptr = symbols + r_index;
    cache_ptr->addend = 0;
    return true;
  }
  if (!ext) {
    kox_section *sec = nullptr;
    switch (r_index) {
    case N_TEXT:
    case N_TEXT | N_EXT: sec = d->textsec; break;
    case N_DATA:
    case N_DATA | N_EXT: sec = d->datasec; break;
    case N_BSS:
    case N_BSS | N_EXT: sec = d->bsssec; break;
    default: break;
    }
    if (sec != nullptr) {
      cache_ptr->sym_ptr_ptr = sec->symbol_slot;
      // The field being relocated already holds an absolute address, so the section's old address
      // is cancelled here. For a section at 0x2000 the addend is -0x2000, and a stored 0x2010
      // comes down to offset 0x10.
      cache_ptr->addend = 0u - sec->vma;
      return true;
    }
  }
  cache_ptr->sym_ptr_ptr = kox_abs_section.symbol_slot;
  cache_ptr->addend = 0;
  return true;
}

void aout_32_swap_std_reloc_out(kox *abfd, const reloc_entry *g, unsigned char *b)
{
  kox_symbol *sym = *g->sym_ptr_ptr;
  kox_section *output_section = sym->section->output_section;
  H_PUT_32(abfd, g->address, b);
  unsigned r_length = static_cast<unsigned>(g->howto->size);
  unsigned r_pcrel = g->howto->pc_relative ? 1 : 0;
  // These bits can be read off the type because it equals the table index, in which 8, 16 and 32
  // carry the same meanings as on input.
  unsigned r_baserel = (g->howto->type & 8) != 0;
  unsigned r_jmptable = (g->howto->type & 16) != 0;
  unsigned r_relative = (g->howto->type & 32) != 0;
  unsigned r_index, r_extern;
  // A section that hasn't been assigned to an output section stands for itself.
  if (output_section == nullptr)
    output_section = sym->section;
  // Common, absolute and undefined symbols have no section code to refer to, so they are named by
  // symbol index. The exception is the generic absolute symbol, which is written as N_ABS without
  // the extern bit.
  if (kox_is_com_section(output_section) || kox_is_abs_section(output_section) ||
      kox_is_und_section(output_section)) {
    if (sym->section == &kox_abs_section && sym == kox_abs_symbol) {
      r_index = N_ABS;
      r_extern = 0;
    } else {
      r_extern = 1;
      // This index was left in user_data by aout_32_write_syms, so the symbols must have been
      // written before.
      r_index = static_cast<unsigned>(reinterpret_cast<uintptr_t>(sym->user_data));
    }
  } else {
    r_extern = 0;
    // The target_index set by the section hook is the N_ code that the reader's switch maps back
    // to a section.
    r_index = static_cast<unsigned>(output_section->target_index);
  }
  b[4] = r_index & 0xff;
  b[5] = (r_index >> 8) & 0xff;
  b[6] = (r_index >> 16) & 0xff;
  b[7] = static_cast<unsigned char>(r_pcrel | (r_length & 3) << 1 | r_extern << 3 | r_baserel << 4 |
                                    r_jmptable << 5 | r_relative << 6);
}

// Reads a section's relocations once and caches them. The entries point into the symbols array
// given on that first call, so the array must outlive them; a later call with another array gets
// the cached entries unchanged. The array must hold symbol_count pointers.
bool aout_32_slurp_reloc_table(kox *abfd, kox_section *asect, kox_symbol **symbols)
{
  if (asect->relocations != nullptr)
    return true;
  // Constructor relocations are kept in a list in memory and aren't read from the file.
  if (asect->flags & KOX_SEC_CONSTRUCTOR)
    return true;
  aout_data *d = aout_data_of(abfd);
  kox_size_type reloc_size;
  if (asect == d->datasec)
    reloc_size = d->hdr->a_drsize;
  else if (asect == d->textsec)
    reloc_size = d->hdr->a_trsize;
  else if (asect == d->bsssec)
    reloc_size = 0;
  else {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  if (reloc_size == 0)
    return true;
  if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(asect->reloc_file_offset), reloc_size)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  kox_size_type count = reloc_size / AOUT_RELOC_SIZE;
  std::string raw(size_t{count} * AOUT_RELOC_SIZE, '\0');
  if (count != 0 &&
      !_kox_read_at(abfd, asect->reloc_file_offset, raw.data(), count * AOUT_RELOC_SIZE))
    return false;
  // The extra byte keeps the request non-empty when the header's size is less than one entry and
  // count is 0, so the cached pointer is still non-null.
  auto *relocs = static_cast<reloc_entry *>(kox_zmalloc(size_t{count} * sizeof(reloc_entry) + 1));
  if (relocs == nullptr)
    return false;
  for (kox_size_type i = 0; i < count; ++i) {
    if (!aout_32_swap_std_reloc_in(
            abfd, reinterpret_cast<const unsigned char *>(raw.data()) + i * AOUT_RELOC_SIZE,
            &relocs[i], symbols, abfd->symbol_count)) {
      // One bad entry rejects the whole table, and nothing has been attached to the section yet,
      // so a later call starts afresh.
      free(relocs);
      return false;
    }
  }
  asect->relocations = relocs;
  asect->reloc_count = count;
  return true;
}

// Converts all entries into one buffer and writes them at the section's relocation offset. A
// section without output relocations counts as success. aout_32_write_syms must have run first,
// since the entries use the indexes it stored.
bool aout_32_squirt_out_relocs(kox *abfd, kox_section *section)
{
  if (section == nullptr || section->reloc_count == 0 || section->output_relocations == nullptr)
    return true;
  kox_size_type count = section->reloc_count;
  std::string native(size_t{count} * AOUT_RELOC_SIZE, '\0');
  for (kox_size_type i = 0; i < count; ++i)
    aout_32_swap_std_reloc_out(abfd, section->output_relocations[i],
                               reinterpret_cast<unsigned char *>(native.data()) +
                                   i * AOUT_RELOC_SIZE);
  return kox_seek(abfd, section->reloc_file_offset, SEEK_SET) == 0 &&
         kox_bwrite(native.data(), count * AOUT_RELOC_SIZE, abfd) == count * AOUT_RELOC_SIZE;
}

// The caller's array must have the room reported by aout_32_get_reloc_upper_bound. The pointers
// refer to the cached or constructor entries themselves, and the returned count leaves out the
// closing null.
long aout_32_canonicalize_reloc(kox *abfd, kox_section *section, reloc_entry **relptr,
                                kox_symbol **symbols)
{
  aout_data *d = aout_data_of(abfd);
  if (section == d->bsssec) {
    *relptr = nullptr;
    return 0;
  }
  if (!aout_32_slurp_reloc_table(abfd, section, symbols))
    return -1;
  uint32_t count;
  if (section->flags & KOX_SEC_CONSTRUCTOR) {
    count = 0;
    // Constructor entries lie in consecutive memory, so reloc_count ends the walk.
    for (reloc_entry *c = section->constructor_relocs; c != nullptr && count < section->reloc_count;
         ++c, ++count)
      *relptr++ = c;
  } else {
    count = section->reloc_count;
    for (uint32_t i = 0; i < count; ++i)
      *relptr++ = &section->relocations[i];
  }
  *relptr = nullptr;
  return count;
}

// Works from the header sizes, so no relocations are read. A size of 100 with 8-byte entries gives
// 12 relocations plus one slot for the null, so room for 13 pointers.
long aout_32_get_reloc_upper_bound(kox *abfd, kox_section *asect)
{
  if (abfd->format != kox_object) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  aout_data *d = aout_data_of(abfd);
  if (asect->flags & KOX_SEC_CONSTRUCTOR)
    return static_cast<long>((uint64_t{asect->reloc_count} + 1) * sizeof(reloc_entry *));
  if (asect == d->datasec)
    return static_cast<long>((uint64_t{d->hdr->a_drsize} / AOUT_RELOC_SIZE + 1) *
                             sizeof(reloc_entry *));
  if (asect == d->textsec)
    return static_cast<long>((uint64_t{d->hdr->a_trsize} / AOUT_RELOC_SIZE + 1) *
                             sizeof(reloc_entry *));
  if (asect == d->bsssec)
    return sizeof(reloc_entry *);
  kox_set_error(kox_error_invalid_operation);
  return -1;
}

const reloc_howto *aout_32_reloc_type_lookup(kox *abfd, int code)
{
  // A constructor entry holds an address, so its relocation follows the address width of the
  // architecture.
  if (code == KOX_RELOC_CTOR)
    code = kox_arch_bits_per_address(abfd) == 32 ? KOX_RELOC_32 : KOX_RELOC_64;
  switch (code) {
  case KOX_RELOC_8: return &aout_32_std_howto_table[0];
  case KOX_RELOC_16: return &aout_32_std_howto_table[1];
  case KOX_RELOC_32: return &aout_32_std_howto_table[2];
  case KOX_RELOC_8_PCREL: return &aout_32_std_howto_table[4];
  case KOX_RELOC_16_PCREL: return &aout_32_std_howto_table[5];
  case KOX_RELOC_32_PCREL: return &aout_32_std_howto_table[6];
  case KOX_RELOC_16_BASEREL: return &aout_32_std_howto_table[9];
  case KOX_RELOC_32_BASEREL: return &aout_32_std_howto_table[10];
  // Codes without a row of their own here give null, which callers have to check for.
  default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Queries.

void *aout_32_get_lineno(kox *, kox_symbol *)
{
  return nullptr;
}

void aout_32_get_symbol_info(kox *, kox_symbol *symbol, symbol_info *ret)
{
  kox_symbol_info(symbol, ret);
  // A '?' means the generic classification found no letter for the symbol, so it is described by
  // its stab fields instead.
  if (ret->type == '?') {
    auto *as = reinterpret_cast<aout_canonical_symbol *>(symbol);
    int type_code = as->type & 0xff;
    const char *stab_name = kox_get_stab_name(type_code);
    // The text for an unnamed stab is kept in one static buffer, so it is valid until the next
    // unnamed stab is looked up. The longest result, "(255)", fits.
    static char buf[10];
    if (stab_name == nullptr) {
      snprintf(buf, sizeof buf, "(%d)", type_code);
      stab_name = buf;
    }
    ret->type = '-';
    ret->stab_type = static_cast<unsigned char>(type_code);
    ret->stab_other = as->other;
    ret->stab_desc = as->desc;
    ret->stab_name = stab_name;
  }
}

void aout_32_print_symbol(kox *abfd, void *afile, kox_symbol *symbol, int how)
{
  FILE *file = static_cast<FILE *>(afile);
  auto *as = reinterpret_cast<aout_canonical_symbol *>(symbol);
  switch (how) {
  case 0:
    if (symbol->name != nullptr)
      fputs(symbol->name, file);
    break;
  case 1:
    // The masks undo sign extension when the signed fields are widened: a desc of -1 prints as
    // ffff, not ffffffff.
    fprintf(file, "%4x %2x %2x", static_cast<unsigned>(as->desc & 0xffff),
            static_cast<unsigned>(as->other & 0xff), static_cast<unsigned>(as->type & 0xff));
    break;
  case 2: {
    kox_print_symbol_vandf(abfd, file, symbol);
    fprintf(file, " %-5s %04x %02x %02x", symbol->section ? symbol->section->name : "",
            static_cast<unsigned>(as->desc & 0xffff), static_cast<unsigned>(as->other & 0xff),
            static_cast<unsigned>(as->type & 0xff));
    if (symbol->name != nullptr)
      fprintf(file, " %s", symbol->name);
    break;
  }
  default: break;
  }
}

namespace {
// Around a million bytes' worth of generic symbols. Tables below this count use the generic path,
// and larger ones are handed out as raw entries to save memory.
constexpr kox_size_type MINISYM_THRESHOLD = 1000000 / sizeof(kox_symbol);
}

long aout_32_read_minisymbols(kox *abfd, bool dynamic, void **minisymsp, unsigned *sizep)
{
  if (dynamic)
    return _kox_generic_read_minisymbols(abfd, dynamic, minisymsp, sizep);
  if (!aout_get_external_symbols(abfd))
    return -1;
  aout_data *d = aout_data_of(abfd);
  if (d->external_sym_count < MINISYM_THRESHOLD)
    return _kox_generic_read_minisymbols(abfd, dynamic, minisymsp, sizep);
  *minisymsp = d->external_syms;
  *sizep = AOUT_SYMBOL_SIZE;
  // Ownership of the raw entries passes to the caller, and the pointer is cleared so that the
  // clean-up code doesn't free them too. The count and the strings stay, because turning a
  // minisymbol into a symbol needs both.
  long count = d->external_sym_count;
  d->external_syms = nullptr;
  return count;
}

kox_symbol *aout_32_minisymbol_to_symbol(kox *abfd, bool dynamic, const void *minisym,
                                         kox_symbol *sym)
{
  aout_data *d = aout_data_of(abfd);
  // This must be the same test as in aout_32_read_minisymbols, as it decides whether minisym is a
  // raw entry or the generic form.
  if (dynamic || d->external_sym_count < MINISYM_THRESHOLD)
    return _kox_generic_minisymbol_to_symbol(abfd, dynamic, minisym, sym);
  // The raw entry goes into the caller's symbol, which must have room for
  // an a.out symbol (it was made by this file's make-empty-symbol).
  auto *as = reinterpret_cast<aout_canonical_symbol *>(sym);
  memset(as, 0, sizeof *as);
  if (!aout_32_translate_symbol_table(abfd, as, static_cast<const unsigned char *>(minisym), 1,
                                      d->external_strings, d->external_string_size, false))
    return nullptr;
  return sym;
}

// Scans the stabs in order, remembering the closest line and function entries at or below offset
// together with the file names in force at that moment. A true result doesn't mean a line was
// found: *line_ptr stays 0 and *functionname_ptr null when nothing matched.
bool aout_32_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **symbols,
                               kox_vma offset, const char **filename_ptr,
                               const char **functionname_ptr, unsigned *line_ptr)
{
  aout_data *d = aout_data_of(abfd);
  const char *main_file_name = nullptr, *current_file_name = nullptr, *line_file_name = nullptr;
  const char *directory_name = nullptr, *line_directory_name = nullptr;
  kox_symbol *func = nullptr;
  kox_vma low_line_vma = 0, low_func_vma = 0;
  *filename_ptr = abfd->filename;
  *functionname_ptr = nullptr;
  *line_ptr = 0;
  if (symbols != nullptr) {
    for (kox_symbol **p = symbols; *p != nullptr; ++p) {
      auto *q = reinterpret_cast<aout_canonical_symbol *>(*p);
      // A break inside the switch leaves just the switch, so this flag carries the decision to end
      // the loop.
      bool stop = false;
      switch (q->type) {
      case N_TEXT:
        if (q->symbol.value <= offset) {
          const char *name = q->symbol.name;
          size_t len = name ? strlen(name) : 0;
          // A text symbol named like an object file marks the start of that file's code. If it
          // lies between the best match so far and offset, that match belongs to an earlier file
          // and is dropped.
          if (len >= 2 && strcmp(name + len - 2, ".o") == 0) {
            if ((*line_ptr != 0 || line_file_name != nullptr) && q->symbol.value > low_line_vma) {
              *line_ptr = 0;
              line_file_name = nullptr;
            }
            if (func != nullptr && q->symbol.value > low_func_vma)
              func = nullptr;
          }
        }
        break;
      case N_SO:
        if (q->symbol.value <= offset) {
          if (q->symbol.value > low_line_vma) {
            *line_ptr = 0;
            line_file_name = nullptr;
          }
          if (q->symbol.value > low_func_vma)
            func = nullptr;
        }
        main_file_name = current_file_name = q->symbol.name;
        // Two N_SO entries in a row give the directory and then the file name, so the next entry
        // has to be examined here.
        ++p;
        if (*p == nullptr) {
          stop = true;
          break;
        }
        q = reinterpret_cast<aout_canonical_symbol *>(*p);
        if (q->type != N_SO) {
          --p; // processed normally on the next round
          break;
        }
        directory_name = current_file_name;
        main_file_name = current_file_name = q->symbol.name;
        // For a section other than .text, the scan ends at the first directory and file pair.
        if (d->textsec != section)
          stop = true;
        break;
      case N_SOL: current_file_name = q->symbol.name; break;
      case N_SLINE:
      case N_DSLINE:
      case N_BSLINE:
        // Using >= lets the later of two entries at the same address win. The file and directory
        // are saved with the line, since an N_SOL further on may change the current name.
        if (q->symbol.value >= low_line_vma && q->symbol.value <= offset) {
          *line_ptr = static_cast<unsigned>(static_cast<int16_t>(q->desc));
          low_line_vma = q->symbol.value;
          line_file_name = current_file_name;
          line_directory_name = directory_name;
        }
        break;
      case N_FUN:
        // Function entries are taken to be in address order, so the first one beyond offset ends
        // the scan.
        if (q->symbol.value >= low_func_vma && q->symbol.value <= offset) {
          low_func_vma = q->symbol.value;
          func = &q->symbol;
        } else if (q->symbol.value > offset)
          stop = true;
        break;
      default: break;
      }
      if (stop)
        break;
    }
  }
  // The scan may have run on into a later source file, so when a line was found the names saved
  // with it replace the last ones seen.
  if (*line_ptr != 0) {
    main_file_name = line_file_name;
    directory_name = line_directory_name;
  }
  // Names built by the previous call live in this buffer, so they become invalid here. Callers
  // that need them longer must copy them.
  free(d->line_buf);
  d->line_buf = nullptr;
  std::string file_out, func_out;
  // A directory is put in front just when the file name is relative. The two are joined without a
  // separator, so "/src/" and "a.c" give "/src/a.c".
  bool need_file =
      main_file_name != nullptr && directory_name != nullptr && main_file_name[0] != '/';
  if (main_file_name != nullptr && !need_file)
    *filename_ptr = main_file_name;
  if (need_file)
    file_out = std::string(directory_name) + main_file_name;
  if (func != nullptr) {
    char lead = abfd->target_vector->symbol_leading_char;
    if (lead != '\0')
      func_out += lead;
    const char *n = func->name ? func->name : "";
    // A function stab holds the name, a colon and type information; the part before the colon is
    // kept. With a leading character of '_', "main:F1" becomes "_main".
    const char *colon = strchr(n, ':');
    func_out.append(n, colon ? static_cast<size_t>(colon - n) : strlen(n));
  }
  if (!need_file && func == nullptr)
    return true;
  // Both strings share one allocation, each with its terminator. An unused one adds a single byte.
  size_t total = file_out.size() + 1 + func_out.size() + 1;
  d->line_buf = static_cast<char *>(kox_malloc(total));
  if (d->line_buf == nullptr)
    return false;
  char *p = d->line_buf;
  if (need_file) {
    memcpy(p, file_out.c_str(), file_out.size() + 1);
    *filename_ptr = p;
    p += file_out.size() + 1;
  }
  if (func != nullptr) {
    memcpy(p, func_out.c_str(), func_out.size() + 1);
    *functionname_ptr = p;
  }
  return true;
}

int aout_32_sizeof_headers(kox *abfd, bool)
{
  return static_cast<int>(aout_data_of(abfd)->exec_bytes_size);
}

// Releases everything that can be loaded again from the file, and clears each pointer so that a
// later request reloads it. Symbol and relocation pointers handed out earlier are invalid
// afterwards; the private record and the sections remain.
bool aout_32_kox_free_cached_info(kox *abfd)
{
  if (abfd->format != kox_object || abfd->format_data == nullptr)
    return true;
  aout_data *d = aout_data_of(abfd);
  free(d->symbols);
  d->symbols = nullptr;
  aout_free_external_symbols(abfd);
  free(d->line_buf);
  d->line_buf = nullptr;
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    // Constructor sections are skipped, as their relocations aren't allocated by
    // aout_32_slurp_reloc_table.
    if (o->relocations != nullptr && (o->flags & KOX_SEC_CONSTRUCTOR) == 0) {
      free(o->relocations);
      o->relocations = nullptr;
    }
  }
  return true;
}
