// PE images and the "efi-app-ia32" vector: the MS-DOS header and PE
// signature in front of the COFF file header, the PE per-file record, the
// PE32 optional header with its data directories, section headers in image
// form, the header block written in front of an image, the image checksum
// and the copying of PE header data between handles.  Also the
// "coff-i386" vector of plain i386 COFF objects: the same records and
// conventions, with the bare 20-byte file header and no image form.
#include <cstring>
#include <ctime>

#include "kox/archive.h"
#include "kox/coff.h"
#include "kox/pe.h"
#include "kox/targets.h"

namespace {

// Converts PE and plain COFF headers between their file layout and decoded records, and builds the
// two target vectors that offer this to the rest of the library. When reading, pe_image_object_p
// puts the headers into a fixed 152-byte block, and the decoders and pe_file_from_headers turn
// them into a pe_file_record kept as the file's format_data. When writing, the encoders take their
// values from that record, which the copy hooks and the link postscript can fill beforehand.
// Decoded addresses are absolute while those in the file are relative to the image base, so
// readers add it and writers subtract it. The plain COFF vector copies the PE one and replaces
// only what differs.
const unsigned char dos_stub[64] = {
    0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21, 0x54, 0x68,
    0x69, 0x73, 0x20, 0x70, 0x72, 0x6F, 0x67, 0x72, 0x61, 0x6D, 0x20, 0x63, 0x61, 0x6E, 0x6E, 0x6F,
    0x74, 0x20, 0x62, 0x65, 0x20, 0x72, 0x75, 0x6E, 0x20, 0x69, 0x6E, 0x20, 0x44, 0x4F, 0x53, 0x20,
    0x6D, 0x6F, 0x64, 0x65, 0x2E, 0x0D, 0x0D, 0x0A, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// As stored in the file: the letters P and E followed by two zero bytes, read as a little-endian
// word.
constexpr uint32_t PE_SIGNATURE = 0x00004550;

} // namespace

// ---------------------------------------------------------------------------
// Headers.

void pe_decode_file_header(kox *abfd, const void *src, coff_decoded_file_header *dst)
{
  const auto *p = static_cast<const unsigned char *>(src);
  for (int i = 0; i < 30; ++i)
    dst->dos_header[i] = H_GET_16(abfd, p + 2 * i);
  dst->pe_signature_offset = H_GET_32(abfd, p + 60);
  memcpy(dst->dos_stub, p + 64, 64);
  dst->pe_signature = H_GET_32(abfd, p + 128);
  const unsigned char *f = p + 132;
  dst->machine = H_GET_16(abfd, f);
  dst->section_count = H_GET_16(abfd, f + 2);
  dst->time_stamp = H_GET_32(abfd, f + 4);
  dst->symbol_table_position = H_GET_32(abfd, f + 8);
  dst->symbol_count = H_GET_32(abfd, f + 12);
  dst->optional_header_size = H_GET_16(abfd, f + 16);
  dst->flags = H_GET_16(abfd, f + 18);
  // A symbol count without a table position would make readers look for symbols at offset 0. The
  // count is cleared and the "symbols stripped" flag set, so the decoded header agrees with
  // itself.
  if (dst->symbol_count != 0 && dst->symbol_table_position == 0) {
    dst->symbol_count = 0;
    dst->flags |= 0x0008;
  }
}

// Reads 224 bytes at src: 96 bytes of fields and sixteen 8-byte directory slots. The slots are
// read whatever number_of_rva_and_sizes says, so src must hold them all.
void _kox_pei_swap_aouthdr_in(kox *abfd, const void *src, coff_decoded_optional_header *dst)
{
  const auto *p = static_cast<const unsigned char *>(src);
  dst->magic = H_GET_16(abfd, p);
  dst->linker_version = H_GET_16(abfd, p + 2);
  dst->code_size = H_GET_32(abfd, p + 4);
  dst->data_size = H_GET_32(abfd, p + 8);
  dst->bss_size = H_GET_32(abfd, p + 12);
  dst->entry = H_GET_32(abfd, p + 16);
  dst->text_start = H_GET_32(abfd, p + 20);
  dst->data_start = H_GET_32(abfd, p + 24);
  pe_image_fields &a = dst->pe;
  a.image_base = H_GET_32(abfd, p + 28);
  a.section_alignment = H_GET_32(abfd, p + 32);
  a.file_alignment = H_GET_32(abfd, p + 36);
  a.major_os_version = H_GET_16(abfd, p + 40);
  a.minor_os_version = H_GET_16(abfd, p + 42);
  a.major_image_version = H_GET_16(abfd, p + 44);
  a.minor_image_version = H_GET_16(abfd, p + 46);
  a.major_subsystem_version = H_GET_16(abfd, p + 48);
  a.minor_subsystem_version = H_GET_16(abfd, p + 50);
  a.win32_version = H_GET_32(abfd, p + 52);
  a.size_of_image = H_GET_32(abfd, p + 56);
  a.size_of_headers = H_GET_32(abfd, p + 60);
  a.checksum = H_GET_32(abfd, p + 64);
  a.subsystem = H_GET_16(abfd, p + 68);
  a.dll_characteristics = H_GET_16(abfd, p + 70);
  a.size_of_stack_reserve = H_GET_32(abfd, p + 72);
  a.size_of_stack_commit = H_GET_32(abfd, p + 76);
  a.size_of_heap_reserve = H_GET_32(abfd, p + 80);
  a.size_of_heap_commit = H_GET_32(abfd, p + 84);
  a.loader_flags = H_GET_32(abfd, p + 88);
  a.number_of_rva_and_sizes = H_GET_32(abfd, p + 92);
  for (int i = 0; i < 16; ++i) {
    const unsigned char *d = p + 96 + 8 * i;
    // The size is read first because it decides about the address: a slot of size 0 gets address 0
    // too, so an address left in an empty slot is never followed.
    a.data_directory[i].size = H_GET_32(abfd, d + 4);
    a.data_directory[i].virtual_address = a.data_directory[i].size != 0 ? H_GET_32(abfd, d) : 0;
  }
  // Makes the addresses absolute, so this must come after image_base is read. Entry 0x1000 with
  // base 0x400000 becomes 0x401000. A zero entry means there is none and stays zero; the text and
  // data starts are left alone when their sizes are zero. _kox_pei_swap_aouthdr_out undoes this
  // under the same conditions.
  if (dst->entry != 0)
    dst->entry += a.image_base;
  if (dst->code_size != 0)
    dst->text_start += a.image_base;
  if (dst->data_size != 0)
    dst->data_start += a.image_base;
}

namespace {

// Points a directory slot at a whole section. A missing section, or one without a PE record,
// leaves the slot as it was, so the caller clears it first.
void set_directory_from_section(kox *abfd, pe_image_fields *a, int entry, const char *name)
{
  kox_section *sec = kox_get_section_by_name(abfd, name);
  if (sec == nullptr || sec->format_data == nullptr || !coff_section_data(sec)->has_pe)
    return;
  a->data_directory[entry].size = coff_section_data(sec)->pe.virtual_size;
  if (a->data_directory[entry].size != 0) {
    a->data_directory[entry].virtual_address = sec->vma - a->image_base;
    // Makes the section count in the data size, which _kox_pei_swap_aouthdr_out sums up only after
    // the directory slots are set.
    sec->flags |= KOX_SEC_DATA;
  }
}

// Rounds 0x201 with alignment 0x200 up to 0x400. Alignment 0 means no rounding and also avoids a
// division by zero. Dividing and multiplying works for alignments that are not powers of two.
uint32_t round_up(uint32_t v, uint32_t align)
{
  return align == 0 ? v : (v + align - 1) / align * align;
}

} // namespace

// Writes 224 bytes at dst and returns that length. It also updates the file's own record:
// alignments, subsystem, directory slots and the two size fields keep the values computed here.
unsigned _kox_pei_swap_aouthdr_out(kox *abfd, coff_decoded_optional_header *src, void *dst)
{
  pe_file_record *pe = pe_data(abfd);
  pe_image_fields *a = &pe->pe;
  // The defaults have to be in place before the first round_up below. Only zero fields are filled,
  // so values copied from another image or set earlier stay.
  if (pe->force_minimum_alignment) {
    if (a->file_alignment == 0)
      a->file_alignment = 512;
    if (a->section_alignment == 0)
      a->section_alignment = 4096;
  }
  if (a->subsystem == 0)
    a->subsystem = pe->target_subsystem;
  // These three slots cannot be rebuilt from a section as the others are: the link postscript or a
  // copy from another image put them there. They are saved before the memset and put back after
  // it.
  const pe_data_directory import = a->data_directory[1];
  const pe_data_directory tls = a->data_directory[9];
  const pe_data_directory iat = a->data_directory[12];
  // Back to image-relative form. A zero entry stays zero, where subtracting the base would wrap to
  // a meaningless address.
  const uint32_t entry = src->entry != 0 ? src->entry - a->image_base : 0;
  const uint32_t text_start = src->code_size != 0 ? src->text_start - a->image_base : 0;
  const uint32_t data_start = src->data_size != 0 ? src->data_start - a->image_base : 0;
  const uint32_t bss_size = round_up(src->bss_size, a->file_alignment);
  a->number_of_rva_and_sizes = 16;
  // From here on a slot is nonzero only if a line below sets it; whatever the record held for the
  // remaining slots goes out as zero.
  memset(a->data_directory, 0, sizeof a->data_directory);
  set_directory_from_section(abfd, a, 0, ".edata");
  set_directory_from_section(abfd, a, 2, ".rsrc");
  set_directory_from_section(abfd, a, 3, ".pdata");
  a->data_directory[1] = import;
  a->data_directory[9] = tls;
  a->data_directory[12] = iat;
  // A fallback for when neither the postscript nor a copied header gave an import address: the
  // whole .idata section is then named as the table.
  if (a->data_directory[1].virtual_address == 0)
    set_directory_from_section(abfd, a, 1, ".idata");
  if (pe->has_reloc_section)
    set_directory_from_section(abfd, a, 5, ".reloc");

  uint32_t code = 0, data = 0, image = 0, headers = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (s->flags & KOX_SEC_CODE)
      code += round_up(s->size, a->file_alignment);
    if (s->flags & KOX_SEC_DATA)
      data += round_up(s->size, a->file_alignment);
    // The first section in the list with a file position marks the end of the headers, so its
    // offset, which includes any alignment padding, serves as the header size.
    if (headers == 0 && s->file_offset != 0)
      headers = static_cast<uint32_t>(s->file_offset);
  }
  // The memory size of the image: headers and sections each take whole section-alignment units.
  // With alignments 0x200 and 0x1000, headers of 0x400 take 0x1000, and a virtual size of 0x1234
  // becomes 0x1400 and then 0x2000, 0x3000 in all. Sections without a PE record add nothing.
  image = round_up(headers, a->section_alignment);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (s->format_data != nullptr && coff_section_data(s)->has_pe)
      image += round_up(round_up(coff_section_data(s)->pe.virtual_size, a->file_alignment),
                        a->section_alignment);
  a->size_of_headers = headers;
  a->size_of_image = image;

  auto *p = static_cast<unsigned char *>(dst);
  memset(p, 0, 224);
  H_PUT_16(abfd, src->magic, p);
  // A constant; the linker version in src is not carried over.
  H_PUT_16(abfd, 0x3802, p + 2);
  H_PUT_32(abfd, code, p + 4);
  H_PUT_32(abfd, data, p + 8);
  H_PUT_32(abfd, bss_size, p + 12);
  H_PUT_32(abfd, entry, p + 16);
  H_PUT_32(abfd, text_start, p + 20);
  H_PUT_32(abfd, data_start, p + 24);
  H_PUT_32(abfd, a->image_base, p + 28);
  H_PUT_32(abfd, a->section_alignment, p + 32);
  H_PUT_32(abfd, a->file_alignment, p + 36);
  H_PUT_16(abfd, a->major_os_version, p + 40);
  H_PUT_16(abfd, a->minor_os_version, p + 42);
  H_PUT_16(abfd, a->major_image_version, p + 44);
  H_PUT_16(abfd, a->minor_image_version, p + 46);
  H_PUT_16(abfd, a->major_subsystem_version, p + 48);
  H_PUT_16(abfd, a->minor_subsystem_version, p + 50);
  H_PUT_32(abfd, a->win32_version, p + 52);
  H_PUT_32(abfd, a->size_of_image, p + 56);
  H_PUT_32(abfd, a->size_of_headers, p + 60);
  // Whatever the record holds. pe_store_checksum later works on this same field in the finished
  // file.
  H_PUT_32(abfd, a->checksum, p + 64);
  H_PUT_16(abfd, a->subsystem, p + 68);
  H_PUT_16(abfd, a->dll_characteristics, p + 70);
  H_PUT_32(abfd, a->size_of_stack_reserve, p + 72);
  H_PUT_32(abfd, a->size_of_stack_commit, p + 76);
  H_PUT_32(abfd, a->size_of_heap_reserve, p + 80);
  H_PUT_32(abfd, a->size_of_heap_commit, p + 84);
  H_PUT_32(abfd, a->loader_flags, p + 88);
  H_PUT_32(abfd, a->number_of_rva_and_sizes, p + 92);
  for (int i = 0; i < 16; ++i) {
    H_PUT_32(abfd, a->data_directory[i].virtual_address, p + 96 + 8 * i);
    H_PUT_32(abfd, a->data_directory[i].size, p + 100 + 8 * i);
  }
  return 224;
}

// Fills 152 bytes at dst, the layout that pe_decode_file_header reads. The MS-DOS header and stub
// are fixed here, so those of an input image do not reach the output.
unsigned _kox_pei_only_swap_filehdr_out(kox *abfd, const coff_decoded_file_header *src, void *dst)
{
  const pe_file_record *pe = pe_data(abfd);
  // Works on a copy, as src is const. A file with a .reloc section must not claim that its
  // relocations were stripped, and a DLL must be marked as one even when src does not say so.
  uint16_t flags = src->flags;
  if (pe->has_reloc_section)
    flags &= static_cast<uint16_t>(~0x0001);
  if (pe->dll)
    flags |= 0x2000;
  auto *p = static_cast<unsigned char *>(dst);
  memset(p, 0, 152);
  static const uint16_t dos[14] = {0x5A4D, 0x90, 3, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0, 0x40, 0};
  for (int i = 0; i < 14; ++i)
    H_PUT_16(abfd, dos[i], p + 2 * i);
  // The stub ends where the signature starts, 64 + 64 = 0x80. This value, the signature at p + 128
  // and the 152-byte size depend on one another.
  H_PUT_32(abfd, 0x80, p + 60);
  memcpy(p + 64, dos_stub, 64);
  H_PUT_32(abfd, PE_SIGNATURE, p + 128);
  unsigned char *f = p + 132;
  H_PUT_16(abfd, src->machine, f);
  H_PUT_16(abfd, src->section_count, f + 2);
  // The time of writing, so two runs over the same input differ in these four bytes.
  // plain_encode_file_header writes 0 instead.
  H_PUT_32(abfd, static_cast<uint32_t>(time(nullptr)), f + 4);
  H_PUT_32(abfd, src->symbol_table_position, f + 8);
  H_PUT_32(abfd, src->symbol_count, f + 12);
  H_PUT_16(abfd, src->optional_header_size, f + 16);
  H_PUT_16(abfd, flags, f + 18);
  return 20;
}

namespace {

// Section flags that go with a well-known section name, whatever flags the section came with.
struct section_bits {
  const char *name;
  uint32_t bits;
};
// The names must match in full, so a name such as .text$a is not found here and keeps its own
// flags.
const section_bits known_sections[] = {
    {".arch", 0x42400040},  {".bss", 0xC0000080},   {".data", 0xC0000040},  {".edata", 0x40000040},
    {".idata", 0xC0000040}, {".pdata", 0x40000040}, {".rdata", 0x40000040}, {".reloc", 0x42000040},
    {".rsrc", 0xC0000040},  {".text", 0x60000020},  {".tls", 0xC0000040},   {".xdata", 0x40000040},
};

} // namespace

// Writes the 40-byte header and returns 40, or 0 when the line count does not fit. The header is
// filled in even then, with the count held at 0xFFFF.
unsigned _kox_pei_swap_scnhdr_out(kox *abfd, const coff_decoded_section_header *src, void *dst)
{
  pe_file_record *pe = pe_data(abfd);
  auto *p = static_cast<unsigned char *>(dst);
  memset(p, 0, 40);
  memcpy(p, src->name, 8);
  H_PUT_32(abfd, src->virtual_address - pe->pe.image_base, p + 12);
  uint32_t raw_size, virtual_size;
  // Uninitialised data takes no room in the file, so its size goes into the virtual size and the
  // raw size is 0. For other sections physical_address carries the virtual size: size 0x400 with
  // physical_address 0x3A5 means 0x3A5 bytes in memory, padded to 0x400 in the file.
  if (src->flags & 0x80) {
    raw_size = 0;
    virtual_size = src->size;
  } else {
    raw_size = src->size;
    virtual_size = src->physical_address;
  }
  H_PUT_32(abfd, virtual_size, p + 8);
  H_PUT_32(abfd, raw_size, p + 16);
  H_PUT_32(abfd, src->contents_position, p + 20);
  H_PUT_32(abfd, src->relocations_position, p + 24);
  H_PUT_32(abfd, src->line_numbers_position, p + 28);
  // A name of exactly eight characters has no NUL in the header. The ninth byte, left at zero,
  // makes it a proper string for strcmp.
  char name[9] = {};
  memcpy(name, src->name, 8);
  uint32_t flags = src->flags;
  for (const section_bits &row : known_sections) {
    if (strcmp(name, row.name) != 0)
      continue;
    // The write bit is removed before the row's bits go in, so only the table can give it back:
    // .data gets it again, .rdata loses it. A writable .text keeps the bit unless the file is
    // marked as write-protected text.
    if (strcmp(name, ".text") != 0 || (abfd->flags & KOX_TEXT_WRITE_PROTECTED))
      flags &= ~0x80000000u;
    flags |= row.bits;
    break;
  }
  unsigned ret = 40;
  const kox_link_request *link = pe->coff.link_info;
  // In a final image the .text header has no use for its relocation count, so that field takes the
  // upper half of the line count. A count of 0x12345 is stored as 0x2345 at offset 34 and 1 at
  // offset 32. Relocatable and shared links need both fields as they are and take the other
  // branch.
  if (strcmp(name, ".text") == 0 && link != nullptr &&
      (link->flags & (KOX_LINK_RELOCATABLE | KOX_LINK_SHARED)) == 0) {
    H_PUT_16(abfd, src->line_count & 0xFFFF, p + 34);
    H_PUT_16(abfd, src->line_count >> 16, p + 32);
  } else {
    if (src->line_count > 0xFFFF) {
      _kox_error_handler(_("%s: line number overflow: 0x%lx > 0xffff"), abfd->filename,
                         static_cast<unsigned long>(src->line_count));
      kox_set_error(kox_error_file_truncated);
      H_PUT_16(abfd, 0xFFFF, p + 34);
      ret = 0;
    } else {
      H_PUT_16(abfd, src->line_count, p + 34);
    }
    // 0xFFFF itself also takes the overflow form, so a reader seeing 0xFFFF knows that it is a
    // marker. By PE convention the flag says that the real count is kept with the relocations.
    if (src->reloc_count >= 0xFFFF) {
      H_PUT_16(abfd, 0xFFFF, p + 32);
      flags |= 0x01000000;
    } else {
      H_PUT_16(abfd, src->reloc_count, p + 32);
    }
  }
  // Comes last because the relocation overflow above may still add a flag.
  H_PUT_32(abfd, flags, p + 36);
  return ret;
}

// ---------------------------------------------------------------------------
// Per-file record and recognition.

bool pe_new_file_record(kox *abfd)
{
  auto *pe = static_cast<pe_file_record *>(kox_zalloc(abfd, sizeof(pe_file_record)));
  if (pe == nullptr)
    return false;
  pe->coff.pe = true;
  pe->needs_base_reloc = i386_pe_needs_base_reloc;
  pe->force_minimum_alignment = true;
  // The EFI application subsystem; written only when the record's own subsystem field is still 0.
  pe->target_subsystem = 10;
  pe->machine = 0x14C;
  abfd->format_data = pe;
  return true;
}

// Builds the record for a file being recognised and returns it without installing it; nullptr
// means that the allocation failed. The debug-information flag, however, is set on abfd itself.
void *pe_file_from_headers(kox *abfd, const coff_decoded_file_header *fh,
                           const coff_decoded_optional_header *oh)
{
  // pe_new_file_record puts its result into format_data. The old pointer is restored so that a
  // file whose recognition fails later does not end up with this record.
  void *saved = abfd->format_data;
  if (!pe_new_file_record(abfd))
    return nullptr;
  pe_file_record *pe = pe_data(abfd);
  abfd->format_data = saved;
  coff_file_record *cf = &pe->coff;
  cf->symbol_table_position = fh->symbol_table_position;
  // How a COFF symbol type is packed: the low four bits are the base type, followed by derived
  // types of two bits each.
  cf->base_type_mask = 15;
  cf->base_type_shift = 4;
  cf->derived_type_mask = 0x30;
  cf->derived_type_shift = 2;
  cf->symbol_entry_size = 18;
  cf->aux_entry_size = 18;
  cf->line_entry_size = 6;
  cf->time_stamp = fh->time_stamp;
  cf->raw_entry_count = fh->symbol_count;
  cf->conversion_table_size = fh->symbol_count;
  cf->file_flags = fh->flags;
  pe->characteristics = fh->flags;
  pe->signature_offset = fh->pe_signature_offset;
  // Replaces the default machine set by pe_new_file_record with the one the file states.
  pe->machine = fh->machine;
  pe->dll = (fh->flags & 0x2000) != 0;
  // The header flag says that debugging information was removed, so its absence is what sets ours.
  if (!(fh->flags & 0x0200))
    abfd->flags |= KOX_HAS_DEBUG_INFO;
  // Without an optional header, as in a plain object, the image fields stay zero.
  if (oh != nullptr)
    pe->pe = oh->pe;
  return pe;
}

namespace {

bool i386_coff_magic_check(const coff_decoded_file_header *fh)
{
  return fh->machine == 0x14C || fh->machine == 0x154 || fh->machine == 0x175 ||
         fh->machine == 0x10D;
}

// The header is ignored: the machine values accepted by i386_coff_magic_check all map to the one
// i386 architecture.
bool i386_coff_arch_from_header(kox *abfd, const coff_decoded_file_header *)
{
  return kox_default_set_arch_mach(abfd, kox_arch_i386, 0);
}

} // namespace

// Decides whether the file is a PE image, or hands it to pe_ilf_object_p when it starts with the
// mark of a short import object. A nullptr result comes with an error set, wrong format unless the
// system call itself failed.
const kox_target *pe_image_object_p(kox *abfd)
{
  auto wrong = []() -> const kox_target * {
    // A real I/O failure must stay visible. Anything else, such as a file too short for the read,
    // only means that this is not a PE file.
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_wrong_format);
    return nullptr;
  };
  unsigned char dos[64];
  unsigned char magic[4];
  if (!_kox_read_at(abfd, 0, magic, 4))
    return wrong();
  // Tested on four bytes before the 64-byte MS-DOS header is asked for, so a file with this mark
  // does not need to be that long.
  if (H_GET_32(abfd, magic) == 0xFFFF0000)
    return pe_ilf_object_p(abfd);
  if (!_kox_read_at(abfd, 0, dos, sizeof dos))
    return wrong();
  if (H_GET_16(abfd, dos) != 0x5A4D)
    return wrong();
  // The PE signature may sit anywhere after the 64-byte MS-DOS header; common
  // linkers put it below offset 128, leaving a short stub or none.  The
  // header block is assembled in memory: the MS-DOS header, as much of the
  // stub as there is (zero-filled), the signature and the file header.
  const uint32_t sigpos = H_GET_32(abfd, dos + 60);
  // A signature below 64 would overlap the MS-DOS header, and the subtraction below would wrap.
  // The 24 bytes are the signature and the 20-byte file header.
  if (sigpos < 64 || !_kox_fits_in_file(abfd, sigpos, 24)) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  unsigned char block[152] = {};
  memcpy(block, dos, 64);
  // Signature at 80: 16 stub bytes are read and the other 48 stay zero. Signature at 240: the gap
  // of 176 is cut to the 64 bytes the block has room for. Signature at 64: no stub is read at all.
  const uint32_t stub_len = sigpos - 64 < 64 ? sigpos - 64 : 64;
  if (stub_len != 0 && !_kox_read_at(abfd, 64, block + 64, stub_len))
    return wrong();
  if (!_kox_read_at(abfd, sigpos, block + 128, 24))
    return wrong();
  if (H_GET_32(abfd, block + 128) != PE_SIGNATURE) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  // Passes the file position right after the file header, since the block's own length says
  // nothing about where the file continues.
  return coff_object_p_from_block(abfd, block, static_cast<file_ptr>(sigpos) + 24);
}

// ---------------------------------------------------------------------------
// Checksum, copying, link postscript.

bool pe_store_checksum(kox *abfd)
{
  unsigned char buf[4];
  // Reads the low 16 bits of the signature position, which is enough for the 0x80 this writer
  // uses.
  if (kox_seek(abfd, 0x3C, SEEK_SET) != 0 || kox_bread(buf, 2, abfd) != 2)
    return false;
  const uint32_t p = H_GET_16(abfd, buf);
  H_PUT_32(abfd, 0, buf);
  // The checksum field follows the signature by 4 + 20 + 64 bytes, so with the signature at 0x80
  // it is at 0xD8. It is set to zero before the sum, or an old checksum would count towards the
  // new one.
  if (kox_seek(abfd, p + 88, SEEK_SET) != 0)
    return false;
  kox_bwrite(buf, 4, abfd);
  if (kox_seek(abfd, 0, SEEK_SET) != 0)
    return false;
  uint32_t total = 0;
  uint64_t length = 0;
  // The even size matters: a 16-bit word never straddles two full chunks, so only the last, short
  // one can end in an odd byte, which is then summed with a zero upper half.
  unsigned char chunk[8192];
  for (;;) {
    kox_size_type got = kox_bread(chunk, sizeof chunk, abfd);
    if (got == 0 || got == static_cast<kox_size_type>(-1))
      break;
    for (kox_size_type i = 0; i < got; i += 2) {
      uint32_t word = chunk[i];
      if (i + 1 < got)
        word |= static_cast<uint32_t>(chunk[i + 1]) << 8;
      total += word;
      // Adds the carry back into the low 16 bits: 0xFFFF + 2 is 0x10001, which folds to 2. Done
      // after each word, it keeps total within 16 bits.
      total = ((total & 0xFFFF) + (total >> 16)) & 0xFFFF;
    }
    length += got;
    if (got < sizeof chunk)
      break;
  }
  // The format adds the file length to the folded sum, so the result is wider than 16 bits.
  H_PUT_32(abfd, static_cast<uint32_t>(total + length), buf);
  if (kox_seek(abfd, p + 88, SEEK_SET) != 0)
    return false;
  kox_bwrite(buf, 4, abfd);
  return true;
}

// Carries the optional-header fields and the DLL mark to the output. The flavour is tested before
// pe_data, since another format's private data must not be read as a PE record. Having nothing to
// copy counts as success.
bool _kox_pe_kox_copy_private_kox_data_common(kox *ibfd, kox *obfd)
{
  if (ibfd->target_vector->flavour != kox_flavour_coff ||
      obfd->target_vector->flavour != kox_flavour_coff || pe_data(ibfd) == nullptr ||
      pe_data(obfd) == nullptr)
    return true;
  pe_data(obfd)->pe = pe_data(ibfd)->pe;
  pe_data(obfd)->dll = pe_data(ibfd)->dll;
  // Without a .reloc section in the output, the copied base-relocation slot would point at data
  // that is not there.
  if (kox_get_section_by_name(obfd, ".reloc") == nullptr)
    pe_data(obfd)->pe.data_directory[5] = pe_data_directory{};
  return true;
}

// Carries over the PE part of a section, including the virtual size that the directory slots and
// the image size are computed from. Fails only when the output section cannot get a record.
bool _kox_pe_kox_copy_private_section_data(kox *ibfd, kox_section *isec, kox *obfd,
                                           kox_section *osec)
{
  if (ibfd->target_vector->flavour != kox_flavour_coff ||
      obfd->target_vector->flavour != kox_flavour_coff)
    return true;
  if (isec->format_data == nullptr || !coff_section_data(isec)->has_pe)
    return true;
  coff_section_record *rec = coff_section_record_of(obfd, osec);
  if (rec == nullptr)
    return false;
  rec->has_pe = true;
  rec->pe = coff_section_data(isec)->pe;
  return true;
}

// Fills three directory slots from symbols found in the finished link. It must run before the
// optional header is written, because _kox_pei_swap_aouthdr_out keeps these slots. A slot whose
// symbols are not found stays unchanged, and the result is true either way.
bool _kox_pei_final_link_postscript(kox *abfd, kox_link_request *info)
{
  pe_image_fields &a = pe_data(abfd)->pe;
  // The image-relative address of a defined global, when there is one.
  auto address = [&](const char *name, kox_vma *out) {
    // A symbol in a section that did not reach the output has no address. For the others, value
    // 0x10 in a section placed 0x20 into an output section at 0x403000, with base 0x400000, gives
    // 0x3030.
    kox_link_symbol *h = kox_link_hash_lookup(info->hash, name, false, false, true);
    if (h == nullptr || (h->type != kox_link_hash_defined && h->type != kox_link_hash_defweak) ||
        h->u.def.section->output_section == nullptr)
      return false;
    *out = h->u.def.value + h->u.def.section->output_section->vma +
           h->u.def.section->output_offset - a.image_base;
    return true;
  };
  kox_vma i2, i4, i5, i6, tls;
  // Sizes are differences between neighbouring parts: the import directory runs from $2 to $4, the
  // address table from $5 to $6. With $2 at 0x3000 and $4 at 0x3028 the size is 0x28.
  if (address(".idata$2", &i2)) {
    if (address(".idata$4", &i4)) {
      a.data_directory[1].virtual_address = i2;
      a.data_directory[1].size = i4 - i2;
    }
    if (address(".idata$5", &i5) && address(".idata$6", &i6)) {
      a.data_directory[12].virtual_address = i5;
      a.data_directory[12].size = i6 - i5;
    }
  }
  if (address("__tls_used", &tls)) {
    a.data_directory[9].virtual_address = tls;
    // The size of the 32-bit TLS directory, six 4-byte fields.
    a.data_directory[9].size = 0x18;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The vector.

namespace {

// Filled by position, so the order must follow kox_coff_backend. Several neighbours are plain
// numbers, and swapping them would still compile. The header sizes 152, 224 and 40 must agree with
// the bytes that the encoders and decoders here handle.
const kox_coff_backend pe_backend = {
    _kox_pei_swap_aux_in,
    _kox_pei_swap_sym_in,
    _kox_pei_swap_lineno_in,
    _kox_pei_swap_aux_out,
    _kox_pei_swap_sym_out,
    _kox_pei_swap_lineno_out,
    coff_encode_reloc,
    _kox_pei_only_swap_filehdr_out,
    _kox_pei_swap_aouthdr_out,
    _kox_pei_swap_scnhdr_out,
    152,
    224,
    40,
    18,
    18,
    10,
    6,
    18,
    false,
    true,
    2,
    false,
    2,
    pe_decode_file_header,
    _kox_pei_swap_aouthdr_in,
    coff_decode_section_header,
    coff_decode_reloc,
    i386_coff_magic_check,
    i386_coff_arch_from_header,
    pe_file_from_headers,
    pe_section_flags_in,
    coff_set_alignment_hook,
    coff_load_symbols,
    true,
};

// Returns the vector by value, so that make_coff_i386 can start from a copy of its own.
kox_target make_efi_app_ia32()
{
  kox_target v{};
  v.name = "efi-app-ia32";
  v.flavour = kox_flavour_coff;
  v.byteorder = v.header_byteorder = KOX_ENDIAN_LITTLE;
  v.object_flags = 0x1bf;
  v.section_flags = 0x700277;
  v.symbol_leading_char = '_';
  v.ar_pad_char = '/';
  // The name field of an archive member has 16 bytes, and one goes to the closing slash.
  v.ar_max_namelen = 15;
  // The two fill calls come before the hooks are assigned, so that the specific hooks below are
  // what remains.
  _kox_fill_byteorder(&v, KOX_ENDIAN_LITTLE, KOX_ENDIAN_LITTLE);
  _kox_fill_stub_vector(&v);
  v.check_format[kox_object] = pe_image_object_p;
  v.check_format[kox_archive] = kox_generic_archive_p;
  // A PE image is never a core file.
  v.check_format[kox_core] = _kox_dummy_target;
  // New output and recognised input get the same kind of record, which lets the copy and print
  // hooks use pe_data on either.
  v.set_format[kox_object] = pe_new_file_record;
  v.set_format[kox_archive] = _kox_generic_mkarchive;
  v.write_contents[kox_object] = coff_write_object;
  v.write_contents[kox_archive] = _kox_write_archive_contents;
  v.new_section_hook = coff_section_created;
  v.copy_private_kox_data = _kox_pe_kox_copy_private_kox_data_common;
  v.copy_private_section_data = _kox_pe_kox_copy_private_section_data;
  v.print_private_kox_data = _kox_pe_print_private_kox_data_common;
  v.slurp_armap = kox_slurp_armap;
  v.slurp_extended_name_table = _kox_slurp_extended_name_table;
  v.construct_extended_name_table = _kox_archive_coff_construct_extended_name_table;
  v.truncate_arname = kox_dont_truncate_arname;
  v.write_armap = coff_write_armap;
  v.read_ar_hdr = _kox_generic_read_ar_hdr;
  v.openr_next_archived_file = kox_generic_openr_next_archived_file;
  v.get_elt_at_index = _kox_generic_get_elt_at_index;
  v.stat_arch_elt = kox_generic_stat_arch_elt;
  kox_stub_true(v.update_armap_timestamp);
  v.get_symtab_upper_bound = coff_get_symtab_upper_bound;
  v.canonicalize_symtab = coff_canonicalize_symtab;
  v.make_empty_symbol = coff_make_empty_symbol;
  v.print_symbol = coff_print_symbol;
  v.is_local_label_name = i386_pe_is_local_label;
  v.get_lineno = coff_get_lineno;
  v.find_nearest_line = coff_find_nearest_line;
  v.make_debug_symbol = coff_kox_make_debug_symbol;
  v.get_reloc_upper_bound = coff_get_reloc_upper_bound;
  v.canonicalize_reloc = coff_reloc_list;
  v.reloc_type_lookup = i386_pe_howto_for_code;
  v.set_arch_mach = i386_coff_set_arch_mach;
  v.set_section_contents = coff_store_section_contents;
  v.sizeof_headers = coff_sizeof_headers;
  v.link_hash_table_create = _kox_coff_link_hash_table_create;
  v.link_add_symbols = _kox_coff_link_add_symbols;
  v.final_link = _kox_coff_final_link;
  v.backend_data = &pe_backend;
  return v;
}

} // namespace

const kox_target kox_efi_app_ia32_vec = make_efi_app_ia32();

// ---------------------------------------------------------------------------
// Plain COFF objects: the file header alone at offset 0, no optional
// header.  Symbols, relocations, COMDAT sections and weak externals follow
// the PE object conventions, so every record and step but the header is
// the efi-app-ia32 vector's.

namespace {

// Reads the bare 20-byte header with the same field order that a PE image has after its signature.
// The MS-DOS and signature fields have no source here, so dst is cleared first.
void plain_decode_file_header(kox *abfd, const void *src, coff_decoded_file_header *dst)
{
  const auto *f = static_cast<const unsigned char *>(src);
  *dst = coff_decoded_file_header{};
  dst->machine = H_GET_16(abfd, f);
  dst->section_count = H_GET_16(abfd, f + 2);
  dst->time_stamp = H_GET_32(abfd, f + 4);
  dst->symbol_table_position = H_GET_32(abfd, f + 8);
  dst->symbol_count = H_GET_32(abfd, f + 12);
  dst->optional_header_size = H_GET_16(abfd, f + 16);
  dst->flags = H_GET_16(abfd, f + 18);
  // The same repair as in pe_decode_file_header: no table position means no symbols.
  if (dst->symbol_count != 0 && dst->symbol_table_position == 0) {
    dst->symbol_count = 0;
    dst->flags |= 0x0008;
  }
}

// The time stamp is written as 0, so that the same input gives the same
// object.
unsigned plain_encode_file_header(kox *abfd, const coff_decoded_file_header *src, void *dst)
{
  auto *f = static_cast<unsigned char *>(dst);
  H_PUT_16(abfd, src->machine, f);
  H_PUT_16(abfd, src->section_count, f + 2);
  H_PUT_32(abfd, 0, f + 4);
  H_PUT_32(abfd, src->symbol_table_position, f + 8);
  H_PUT_32(abfd, src->symbol_count, f + 12);
  H_PUT_16(abfd, src->optional_header_size, f + 16);
  // An object's relocations are never stripped: the flag, which the PE
  // writer sets for a file without base relocations, stays clear.
  H_PUT_16(abfd, src->flags & ~0x0001u, f + 18);
  return 20;
}

// An object's section header: no virtual size, and the size of
// uninitialised data in SizeOfRawData, where linkers look for it.
unsigned plain_encode_section_header(kox *abfd, const coff_decoded_section_header *src, void *dst)
{
  // The PE writer does the name, flags and counts, and two fields are then overwritten, so the
  // call must come first. Its 0 for a line count overflow is passed on to the caller.
  const unsigned ret = _kox_pei_swap_scnhdr_out(abfd, src, dst);
  auto *p = static_cast<unsigned char *>(dst);
  H_PUT_32(abfd, 0, p + 8);
  H_PUT_32(abfd, src->size, p + 16);
  return ret;
}

// Only i386 objects: no optional header, not marked executable.
bool plain_accept_header(const coff_decoded_file_header *fh)
{
  // Narrower than i386_coff_magic_check, which the copied backend still contains: of the machine
  // values passed there, only 0x14C gets through here.
  return fh->machine == 0x14C && fh->optional_header_size == 0 && (fh->flags & 0x0002) == 0;
}

// Copies pe_backend, which must therefore be defined earlier in the same file so that it is
// initialised first.
const kox_coff_backend plain_backend = [] {
  kox_coff_backend b = pe_backend;
  b.encode_file_header = plain_encode_file_header;
  b.encode_section_header = plain_encode_section_header;
  // Has to change together with the two file-header functions, which handle exactly 20 bytes.
  b.file_header_size = 20;
  b.decode_file_header = plain_decode_file_header;
  b.accept_header = plain_accept_header;
  b.pad_object_sections = false;
  return b;
}();

// This vector writes objects only: an image needs the PE header block.
bool plain_write_object(kox *abfd)
{
  // The check comes before coff_write_object, so a refused file gets no output from it.
  if (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) {
    (*_kox_error_handler)(_("%B: a plain COFF file is an object; images are PE files"), abfd);
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  return coff_write_object(abfd);
}

// Builds on a fresh PE vector and replaces a few hooks. The record type and the copy hooks stay
// the same, so private data can pass between files of the two vectors.
kox_target make_coff_i386()
{
  kox_target v = make_efi_app_ia32();
  v.name = "coff-i386";
  // Skips pe_image_object_p, which insists on an MS-DOS header that plain objects lack.
  v.check_format[kox_object] = coff_object_p;
  v.write_contents[kox_object] = plain_write_object;
  kox_stub_true(v.print_private_kox_data);
  // The copied vector still points at pe_backend; without this line files would be handled with
  // the 152-byte header.
  v.backend_data = &plain_backend;
  return v;
}

} // namespace

const kox_target kox_coff_i386_vec = make_coff_i386();
