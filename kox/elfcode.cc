// ELF32: recognising object files, converting the file records to and from
// their internal forms, and reading symbol and relocation tables.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "kox/elf-kox.h"

using namespace elfc;

// ---------------------------------------------------------------------------
// Record conversions.  Every field is read at its named offset through a
// reader in the header byte order, and written at the same offset through
// the vector's header byte-order routines.

namespace L = elf32_layout;

// SRC must hold SIZE bytes. The swap-in routines pass the full size of their record, so the named
// offsets they read stay inside it.
static byte_reader record_reader(kox *abfd, const void *src, unsigned size)
{
  return kox_header_reader(abfd, src, size);
}

// For a back end with sign_extend_vma the field is taken as signed before it is converted:
// 0x80000000 goes in as -2147483648, not as 2147483648. This serves address fields; offsets and
// sizes are read unsigned. decode_symbol makes the same choice for st_value, and the two must
// agree because a section's address is later subtracted from a symbol's value.
static kox_vma get_addr(kox *abfd, byte_reader &r, unsigned off)
{
  if (get_elf_backend_data(abfd)->sign_extend_vma)
    return addr_from_s64(r.s32_at(off));
  return r.u32_at(off);
}

void elf_swap_ehdr_in(kox *abfd, const unsigned char *src, Elf_Internal_Ehdr *dst)
{
  byte_reader r = record_reader(abfd, src, L::ehdr::size);
  // The identification is a string of single bytes, so it is copied as it stands, without regard
  // to byte order.
  memcpy(dst->e_ident, r.at(L::ehdr::e_ident, EI_NIDENT), EI_NIDENT);
  dst->e_type = r.u16_at(L::ehdr::e_type);
  dst->e_machine = r.u16_at(L::ehdr::e_machine);
  dst->e_version = r.u32_at(L::ehdr::e_version);
  dst->e_entry = get_addr(abfd, r, L::ehdr::e_entry);
  dst->e_phoff = r.u32_at(L::ehdr::e_phoff);
  dst->e_shoff = r.u32_at(L::ehdr::e_shoff);
  dst->e_flags = r.u32_at(L::ehdr::e_flags);
  dst->e_ehsize = r.u16_at(L::ehdr::e_ehsize);
  dst->e_phentsize = r.u16_at(L::ehdr::e_phentsize);
  dst->e_phnum = r.u16_at(L::ehdr::e_phnum);
  dst->e_shentsize = r.u16_at(L::ehdr::e_shentsize);
  // The count and the name table index are the raw 16-bit fields here. A count of 0 or an index of
  // SHN_XINDEX may mean that the real number is in section header 0; kox_elf32_object_p puts it
  // in.
  dst->e_shnum = r.u16_at(L::ehdr::e_shnum);
  dst->e_shstrndx = r.u16_at(L::ehdr::e_shstrndx);
}

void elf_swap_ehdr_out(kox *abfd, const Elf_Internal_Ehdr *src, unsigned char *dst)
{
  memcpy(dst + L::ehdr::e_ident, src->e_ident, EI_NIDENT);
  H_PUT_16(abfd, src->e_type, dst + L::ehdr::e_type);
  H_PUT_16(abfd, src->e_machine, dst + L::ehdr::e_machine);
  H_PUT_32(abfd, src->e_version, dst + L::ehdr::e_version);
  H_PUT_32(abfd, src->e_entry, dst + L::ehdr::e_entry);
  H_PUT_32(abfd, src->e_phoff, dst + L::ehdr::e_phoff);
  H_PUT_32(abfd, src->e_shoff, dst + L::ehdr::e_shoff);
  H_PUT_32(abfd, src->e_flags, dst + L::ehdr::e_flags);
  H_PUT_16(abfd, src->e_ehsize, dst + L::ehdr::e_ehsize);
  H_PUT_16(abfd, src->e_phentsize, dst + L::ehdr::e_phentsize);
  H_PUT_16(abfd, src->e_phnum, dst + L::ehdr::e_phnum);
  H_PUT_16(abfd, src->e_shentsize, dst + L::ehdr::e_shentsize);
  // A count of 0xff00 or more does not go into the 16-bit field. For 70000 sections this writes 0,
  // and kox_elf32_write_shdrs_and_ehdr stores 70000 in sh_size of section header 0.
  H_PUT_16(abfd, src->e_shnum >= SHN_LORESERVE ? 0 : src->e_shnum, dst + L::ehdr::e_shnum);
  // The index has its own escape: 0xff14, for instance, is written as SHN_XINDEX, and the real
  // number goes into sh_link of section header 0.
  H_PUT_16(abfd, src->e_shstrndx >= SHN_LORESERVE ? SHN_XINDEX : src->e_shstrndx,
           dst + L::ehdr::e_shstrndx);
}

void elf_swap_shdr_in(kox *abfd, const unsigned char *src, Elf_Internal_Shdr *dst)
{
  byte_reader r = record_reader(abfd, src, L::shdr::size);
  dst->sh_name = r.u32_at(L::shdr::sh_name);
  dst->sh_type = r.u32_at(L::shdr::sh_type);
  dst->sh_flags = r.u32_at(L::shdr::sh_flags);
  dst->sh_addr = get_addr(abfd, r, L::shdr::sh_addr);
  dst->sh_offset = r.u32_at(L::shdr::sh_offset);
  dst->sh_size = r.u32_at(L::shdr::sh_size);
  dst->sh_link = r.u32_at(L::shdr::sh_link);
  dst->sh_info = r.u32_at(L::shdr::sh_info);
  dst->sh_addralign = r.u32_at(L::shdr::sh_addralign);
  dst->sh_entsize = r.u32_at(L::shdr::sh_entsize);
  // These two members have no counterpart in the file. They start as null because later code tests
  // them, as the symbol reader does with kox_section_ptr to see whether a header has a section.
  dst->kox_section_ptr = nullptr;
  dst->contents = nullptr;
}

void elf_swap_shdr_out(kox *abfd, const Elf_Internal_Shdr *src, unsigned char *dst)
{
  H_PUT_32(abfd, src->sh_name, dst + L::shdr::sh_name);
  H_PUT_32(abfd, src->sh_type, dst + L::shdr::sh_type);
  H_PUT_32(abfd, src->sh_flags, dst + L::shdr::sh_flags);
  H_PUT_32(abfd, src->sh_addr, dst + L::shdr::sh_addr);
  H_PUT_32(abfd, static_cast<uint32_t>(src->sh_offset), dst + L::shdr::sh_offset);
  H_PUT_32(abfd, src->sh_size, dst + L::shdr::sh_size);
  H_PUT_32(abfd, src->sh_link, dst + L::shdr::sh_link);
  H_PUT_32(abfd, src->sh_info, dst + L::shdr::sh_info);
  H_PUT_32(abfd, src->sh_addralign, dst + L::shdr::sh_addralign);
  H_PUT_32(abfd, src->sh_entsize, dst + L::shdr::sh_entsize);
}

// The 16- and 32-bit numbers at P, whose bytes are in the host's order
// unless SWAP.
template <bool Swap>
static inline uint16_t load16(const unsigned char *p)
{
  // The bytes are copied because P points into a raw file buffer and need not be aligned for the
  // integer type.
  uint16_t v;
  std::memcpy(&v, p, 2);
  return Swap ? __builtin_bswap16(v) : v;
}
template <bool Swap>
static inline uint32_t load32(const unsigned char *p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return Swap ? __builtin_bswap32(v) : v;
}

// Whether a file's header byte order is other than the host's.
static bool header_swapped(kox *abfd)
{
  // True when exactly one of the two sides is little-endian. A header order other than
  // KOX_ENDIAN_LITTLE counts as big-endian.
  bool little = abfd->target_vector->header_byteorder == KOX_ENDIAN_LITTLE;
  return little != (std::endian::native == std::endian::little);
}

// Decodes the symbol record of 16 bytes at SRC, which the caller has
// checked lies in its buffer (in the host's byte order unless SWAP).  A
// symbol whose section index is SHN_XINDEX takes the real index from the
// extended-index table at SHN; without that table (SHN null) the symbol
// cannot be read and the result is false.
template <bool Swap>
static inline bool decode_symbol(const unsigned char *src, const unsigned char *shn,
                                 bool sign_extend, Elf_Internal_Sym *dst)
{
  uint32_t value = load32<Swap>(src + L::sym::st_value);
  dst->st_name = load32<Swap>(src + L::sym::st_name);
  dst->st_value = sign_extend ? addr_from_s64(static_cast<int32_t>(value)) : value;
  dst->st_size = load32<Swap>(src + L::sym::st_size);
  dst->st_info = src[L::sym::st_info];
  dst->st_other = src[L::sym::st_other];
  dst->st_shndx = load16<Swap>(src + L::sym::st_shndx);
  // The mark has to be taken before the index is replaced. A real index from the table may equal a
  // reserved number: 0xfff2 from the table is section 65522, while 0xfff2 in the 16-bit field is
  // SHN_COMMON. After the replacement this flag alone tells them apart, and is_common relies on
  // it.
  dst->st_shndx_extended = dst->st_shndx == SHN_XINDEX;
  if (dst->st_shndx_extended) {
    // On this exit the other fields of DST are already filled and st_shndx still holds SHN_XINDEX,
    // so a caller must not use the symbol.
    if (shn == nullptr)
      return false;
    dst->st_shndx = load32<Swap>(shn);
  }
  return true;
}

// Reads a single record and so chooses the byte order on each call; kox_elf32_slurp_symbol_table
// chooses it once for a whole table. PSHN points at this symbol's own four-byte entry of the
// extended-index table, not at the start of the table.
bool kox_elf32_swap_symbol_in(kox *abfd, const void *psrc, const void *pshn, Elf_Internal_Sym *dst)
{
  // No record reads as zeros.
  static const unsigned char none[L::sym::size] = {};
  const unsigned char *src = psrc != nullptr ? static_cast<const unsigned char *>(psrc) : none;
  const auto *shn = static_cast<const unsigned char *>(pshn);
  bool sign_extend = get_elf_backend_data(abfd)->sign_extend_vma;
  if (!(header_swapped(abfd) ? decode_symbol<true>(src, shn, sign_extend, dst)
                             : decode_symbol<false>(src, shn, sign_extend, dst))) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  return true;
}

// CDST receives the 16-byte record and SHNDX, when not null, the symbol's four-byte extended
// index. When the function fails, the fields before the section index have already been written.
bool kox_elf32_swap_symbol_out(kox *abfd, const Elf_Internal_Sym *src, void *cdst, void *shndx)
{
  unsigned char *dst = static_cast<unsigned char *>(cdst);
  H_PUT_32(abfd, src->st_name, dst + L::sym::st_name);
  H_PUT_32(abfd, src->st_value, dst + L::sym::st_value);
  H_PUT_32(abfd, src->st_size, dst + L::sym::st_size);
  H_PUT_8(abfd, src->st_info, dst + L::sym::st_info);
  H_PUT_8(abfd, src->st_other, dst + L::sym::st_other);
  uint32_t tmp = src->st_shndx;
  // Reserved indexes such as SHN_ABS (0xfff1) fit the 16-bit field and are written directly. A
  // larger number is a real section: 0x10005 goes whole into SHNDX and the field gets SHN_XINDEX.
  // SHNDX is left untouched for the other symbols, so its entry must be cleared by the caller if
  // it is to read as zero.
  if (tmp > SHN_HIRESERVE) {
    if (shndx == nullptr) {
      kox_set_error(kox_error_invalid_operation);
      return false;
    }
    H_PUT_32(abfd, tmp, shndx);
    tmp = SHN_XINDEX;
  }
  H_PUT_16(abfd, tmp, dst + L::sym::st_shndx);
  return true;
}

// The virtual and physical addresses go through get_addr, so that they are extended in the same
// way as section addresses and can be compared with them.
void kox_elf32_swap_phdr_in(kox *abfd, const unsigned char *src, Elf_Internal_Phdr *dst)
{
  byte_reader r = record_reader(abfd, src, L::phdr::size);
  dst->p_type = r.u32_at(L::phdr::p_type);
  dst->p_offset = r.u32_at(L::phdr::p_offset);
  dst->p_vaddr = get_addr(abfd, r, L::phdr::p_vaddr);
  dst->p_paddr = get_addr(abfd, r, L::phdr::p_paddr);
  dst->p_filesz = r.u32_at(L::phdr::p_filesz);
  dst->p_memsz = r.u32_at(L::phdr::p_memsz);
  dst->p_flags = r.u32_at(L::phdr::p_flags);
  dst->p_align = r.u32_at(L::phdr::p_align);
}

void kox_elf32_swap_phdr_out(kox *abfd, const Elf_Internal_Phdr *src, unsigned char *dst)
{
  H_PUT_32(abfd, src->p_type, dst + L::phdr::p_type);
  H_PUT_32(abfd, src->p_offset, dst + L::phdr::p_offset);
  H_PUT_32(abfd, src->p_vaddr, dst + L::phdr::p_vaddr);
  H_PUT_32(abfd, src->p_paddr, dst + L::phdr::p_paddr);
  H_PUT_32(abfd, src->p_filesz, dst + L::phdr::p_filesz);
  H_PUT_32(abfd, src->p_memsz, dst + L::phdr::p_memsz);
  H_PUT_32(abfd, src->p_flags, dst + L::phdr::p_flags);
  H_PUT_32(abfd, src->p_align, dst + L::phdr::p_align);
}

// A REL record carries no addend, since it lies in the section contents being relocated. Setting
// it to zero lets callers treat REL and RELA through the same internal type.
void kox_elf32_swap_reloc_in(kox *abfd, const unsigned char *s, Elf_Internal_Rela *dst)
{
  byte_reader r = record_reader(abfd, s, L::rel::size);
  dst->r_offset = r.u32_at(L::rel::r_offset);
  dst->r_info = r.u32_at(L::rel::r_info);
  dst->r_addend = 0;
}

void kox_elf32_swap_reloca_in(kox *abfd, const unsigned char *s, Elf_Internal_Rela *dst)
{
  byte_reader r = record_reader(abfd, s, L::rela::size);
  dst->r_offset = r.u32_at(L::rela::r_offset);
  dst->r_info = r.u32_at(L::rela::r_info);
  // The addend is signed: the stored word 0xfffffffc reads as -4.
  dst->r_addend = r.s32_at(L::rela::r_addend);
}

// R_addend has no place in this record and is dropped, so a nonzero addend must already be in the
// section contents.
void kox_elf32_swap_reloc_out(kox *abfd, const Elf_Internal_Rela *src, unsigned char *d)
{
  H_PUT_32(abfd, src->r_offset, d + L::rel::r_offset);
  H_PUT_32(abfd, src->r_info, d + L::rel::r_info);
}

void kox_elf32_swap_reloca_out(kox *abfd, const Elf_Internal_Rela *src, unsigned char *d)
{
  H_PUT_32(abfd, src->r_offset, d + L::rela::r_offset);
  H_PUT_32(abfd, src->r_info, d + L::rela::r_info);
  H_PUT_32(abfd, static_cast<uint32_t>(src->r_addend), d + L::rela::r_addend);
}

void kox_elf32_swap_dyn_in(kox *abfd, const void *p, Elf_Internal_Dyn *dst)
{
  byte_reader r = record_reader(abfd, p, L::dyn::size);
  dst->d_tag = r.u32_at(L::dyn::d_tag);
  dst->d_val = r.u32_at(L::dyn::d_val);
}

void kox_elf32_swap_dyn_out(kox *abfd, const Elf_Internal_Dyn *src, void *p)
{
  unsigned char *dst = static_cast<unsigned char *>(p);
  H_PUT_32(abfd, src->d_tag, dst + L::dyn::d_tag);
  H_PUT_32(abfd, src->d_val, dst + L::dyn::d_val);
}

// ---------------------------------------------------------------------------
// Recognition.

bool _kox_elf_machine_claimed(unsigned machine)
{
  // The list of vectors ends with a null pointer. kox_elf32_object_p asks this on behalf of a back
  // end with machine code 0, which should take a file just when no specific back end would.
  for (const kox_target *const *t = kox_target_vector; *t != nullptr; ++t) {
    if ((*t)->flavour != kox_flavour_elf)
      continue;
    auto *back = static_cast<const elf_backend_record *>((*t)->backend_data);
    // A back end with code 0 names no machine of its own. Without this test it would claim a file
    // whose e_machine is 0.
    if (back->elf_machine_code == 0)
      continue;
    // An alternate code of 0 means that there is none, so it is tested before the comparison.
    // Otherwise a machine number of 0 would match back ends without alternates.
    if (back->elf_machine_code == static_cast<int>(machine) ||
        (back->elf_machine_alt1 != 0 && back->elf_machine_alt1 == static_cast<int>(machine)) ||
        (back->elf_machine_alt2 != 0 && back->elf_machine_alt2 == static_cast<int>(machine)))
      return true;
  }
  return false;
}

// Compares with one back end. Unlike _kox_elf_machine_claimed it does not skip a primary code of
// 0, so such a back end matches e_machine 0 here.
bool _kox_elf_machine_matches(const elf_backend_record *ebd, unsigned machine)
{
  return ebd->elf_machine_code == static_cast<int>(machine) ||
         (ebd->elf_machine_alt1 != 0 && ebd->elf_machine_alt1 == static_cast<int>(machine)) ||
         (ebd->elf_machine_alt2 != 0 && ebd->elf_machine_alt2 == static_cast<int>(machine));
}

namespace {

using recognition = kox_elf_recognition;

} // namespace

// Sets aside the file's present state and gives it a fresh ELF record holding the decoded header
// X_EHDR. A false result can come before or after the state was saved, and SAVED tells which.
bool kox_elf_recognition::begin(const unsigned char *x_ehdr)
{
  if (!kox_preserve_save(abfd, &preserve))
    return false;
  saved = true;
  // The one-byte marker is allocated before set_format makes the new record, so it comes ahead of
  // what the rest of the attempt allocates.
  preserve.marker = kox_alloc(abfd, 1);
  if (preserve.marker == nullptr || !KOX_SEND_FMT(abfd, set_format, (abfd)))
    return false;
  // This must follow set_format, which provides the record that elf_tdata returns and that the
  // header is decoded into.
  elf_swap_ehdr_in(abfd, x_ehdr, &elf_tdata(abfd)->ehdr);
  return true;
}

namespace {

// Reads the section headers 1 .. count-1 into the table.  A section's
// number is its position in the header table, also past 0xff00 (symbols
// reach such sections through the extended-index table).
bool read_section_headers(kox *abfd, elf_file_record *t, const elf_backend_record *ebd,
                          Elf_Internal_Shdr *shdrs, uint32_t shnum)
{
  // SHDRS must have SHNUM entries with entry 0 already filled, and the file must be positioned
  // just behind header 0, because the loop below reads on without a seek.
  t->elf_sect_ptr = static_cast<Elf_Internal_Shdr **>(
      _kox_alloc_array(abfd, shnum, sizeof(Elf_Internal_Shdr *), false));
  if (t->elf_sect_ptr == nullptr)
    return false;
  t->num_elf_sections = shnum;
  // The pointers are set for the whole table before a header is read, so a section number can be
  // used as an index straight away.
  for (uint32_t slot = 0; slot < shnum; ++slot)
    t->elf_sect_ptr[slot] = &shdrs[slot];
  unsigned char x_shdr[40];
  for (uint32_t i = 1; i < shnum; ++i) {
    if (kox_bread(x_shdr, sizeof x_shdr, abfd) != sizeof x_shdr) {
      // A short read without a system error means that the file ended early. A system error is
      // kept as it is, since it tells more.
      if (kox_get_error() != kox_error_system_call)
        kox_set_error(kox_error_file_truncated);
      return false;
    }
    elf_swap_shdr_in(abfd, x_shdr, &shdrs[i]);
    const Elf_Internal_Shdr &s = shdrs[i];
    // A section can be mapped from the file when its address and offset agree modulo the page
    // size. With pages of 0x1000, address 0x08049010 and offset 0x1010 differ by 0x08048000,
    // remainder 0, and the flag stays; offset 0x34 leaves 0xfdc and clears it. Empty and
    // SHT_NOBITS sections have no bytes to map and are passed over. The flag is set by the caller
    // beforehand, so one bad section is enough to remove it.
    if (s.sh_size != 0 && (s.sh_flags & SHF_ALLOC) && s.sh_type != SHT_NOBITS &&
        ((s.sh_addr - addr_from_s64(s.sh_offset)) % ebd->maxpagesize) != 0)
      abfd->flags &= ~KOX_DEMAND_PAGED;
  }
  return true;
}

} // namespace

// Requires the 32-bit class and a data encoding that agrees with ORDER, so the big- and
// little-endian vectors of one machine do not both accept a file. With CHECK_VERSION false the
// version byte is not looked at.
bool _kox_elf_ident_matches(const unsigned char *ident, kox_endian order, bool check_version)
{
  unsigned data = ident[EI_DATA];
  return ident[EI_MAG0] == ELFMAG0 && ident[EI_MAG1] == ELFMAG1 && ident[EI_MAG2] == ELFMAG2 &&
         ident[EI_MAG3] == ELFMAG3 && ident[EI_CLASS] == ELFCLASS32 &&
         (!check_version || ident[EI_VERSION] == EV_CURRENT) &&
         ((data == ELFDATA2LSB && order == KOX_ENDIAN_LITTLE) ||
          (data == ELFDATA2MSB && order == KOX_ENDIAN_BIG));
}

// Clears all EI_NIDENT bytes first, so the OS/ABI byte and the padding come out as zero. A hook
// that marks the OS/ABI must therefore run after this call. An order other than KOX_ENDIAN_BIG is
// written as little-endian.
void _kox_elf_fill_ident(unsigned char *ident, unsigned elfclass, kox_endian order,
                         unsigned version)
{
  memset(ident, 0, EI_NIDENT);
  ident[EI_MAG0] = ELFMAG0;
  ident[EI_MAG1] = ELFMAG1;
  ident[EI_MAG2] = ELFMAG2;
  ident[EI_MAG3] = ELFMAG3;
  ident[EI_CLASS] = static_cast<unsigned char>(elfclass);
  ident[EI_DATA] = order == KOX_ENDIAN_BIG ? ELFDATA2MSB : ELFDATA2LSB;
  ident[EI_VERSION] = static_cast<unsigned char>(version);
}

// Reads the file from its header down: identification, machine, section headers, program headers,
// then the sections themselves. Until rec.begin nothing of the file's state has been replaced;
// from then on a failure must leave through rec.reject, used for files that do not match, or
// rec.fail, used when a step went wrong, and not through a plain return.
const kox_target *kox_elf32_object_p(kox *abfd)
{
  const kox_target *target = abfd->target_vector;
  const elf_backend_record *ebd = get_elf_backend_data(abfd);
  recognition rec{abfd};

  unsigned char x_ehdr[elf32_layout::ehdr::size];
  if (kox_bread(x_ehdr, sizeof x_ehdr, abfd) != sizeof x_ehdr) {
    // Nothing has been saved yet, so a plain return is enough. A system error is reported as it
    // is; a file too short for a header is merely not in this format.
    if (kox_get_error() == kox_error_system_call)
      return nullptr;
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  if (!_kox_elf_ident_matches(x_ehdr, target->header_byteorder, true))
    return rec.reject();

  if (!rec.begin(x_ehdr))
    return rec.fail();
  // Taken after rec.begin, because that call replaces the record elf_tdata returns.
  elf_file_record *t = elf_tdata(abfd);
  Elf_Internal_Ehdr *i_ehdrp = &t->ehdr;

  if (i_ehdrp->e_type == ET_CORE)
    return rec.reject();
  // A relocatable file is described by its sections, so one without section headers is refused. An
  // executable may do without them and is let through.
  if (i_ehdrp->e_shoff == 0 && i_ehdrp->e_type == ET_REL)
    return rec.reject();
  if (i_ehdrp->e_shentsize != elf32_layout::shdr::size && i_ehdrp->e_shnum != 0)
    return rec.reject();
  if (i_ehdrp->e_shoff == 0 && i_ehdrp->e_shnum != 0)
    return rec.reject();
  // A specific back end refuses a foreign machine at once. A back end with code 0 accepts one,
  // provided that no other vector in the list claims it.
  if (!_kox_elf_machine_matches(ebd, i_ehdrp->e_machine)) {
    if (ebd->elf_machine_code != 0 || _kox_elf_machine_claimed(i_ehdrp->e_machine))
      return rec.reject();
  }

  if (i_ehdrp->e_type == ET_EXEC)
    abfd->flags |= KOX_EXECUTABLE;
  else if (i_ehdrp->e_type == ET_DYN)
    abfd->flags |= KOX_DYNAMIC_OBJECT;
  // Provisional: read_section_headers takes the flag away again when a section's address and
  // offset do not fit paging, so this has to come first.
  if (i_ehdrp->e_phnum > 0)
    abfd->flags |= KOX_DEMAND_PAGED;

  // A back end with machine code 0 may have no architecture to set, so failure is tolerated for it
  // alone.
  if (!KOX_SEND(abfd, set_arch_mach, (abfd, ebd->arch, 0)) && ebd->elf_machine_code != 0)
    return rec.fail();
  abfd->start_address = i_ehdrp->e_entry;

  Elf_Internal_Shdr i_shdr0{};
  // Header 0 is read before the rest because it may hold the numbers that did not fit the file
  // header: with e_shnum 0 and sh_size 70000 the count becomes 70000. This is the reverse of
  // elf_swap_ehdr_out, and it must precede the size check and the allocation below, which use the
  // count.
  if (i_ehdrp->e_shoff != 0) {
    unsigned char x_shdr[40];
    if (!_kox_read_at(abfd, i_ehdrp->e_shoff, x_shdr, sizeof x_shdr))
      return rec.fail();
    elf_swap_shdr_in(abfd, x_shdr, &i_shdr0);
    if (i_ehdrp->e_shnum == 0)
      i_ehdrp->e_shnum = i_shdr0.sh_size;
    if (i_ehdrp->e_shstrndx == SHN_XINDEX)
      i_ehdrp->e_shstrndx = i_shdr0.sh_link;
  }

  if (i_ehdrp->e_shnum != 0) {
    // A count the file cannot hold is a damaged header, not a request for
    // gigabytes of memory.
    if (!_kox_fits_in_file(abfd, i_ehdrp->e_shoff,
                           uint64_t{i_ehdrp->e_shnum} * elf32_layout::shdr::size)) {
      kox_set_error(kox_error_file_truncated);
      return rec.fail();
    }
    auto *shdrs = static_cast<Elf_Internal_Shdr *>(
        _kox_alloc_array(abfd, i_ehdrp->e_shnum, sizeof(Elf_Internal_Shdr), true));
    if (shdrs == nullptr)
      return rec.fail();
    // Header 0 is already decoded, and its read left the file position at header 1, where
    // read_section_headers goes on.
    shdrs[0] = i_shdr0;
    if (!read_section_headers(abfd, t, ebd, shdrs, i_ehdrp->e_shnum))
      return rec.fail();
  }

  // The name table's header is turned into a section ahead of the others, after its index has been
  // checked. Without section headers num_elf_sections is still 0 from the cleared record, so a
  // nonzero index would be refused.
  if (i_ehdrp->e_shstrndx != 0 && i_ehdrp->e_shoff != 0) {
    if (i_ehdrp->e_shstrndx >= t->num_elf_sections) {
      // The name table index points past the section headers.
      return rec.reject();
    }
    if (!kox_section_from_shdr(abfd, i_ehdrp->e_shstrndx))
      return rec.fail();
  }

  if (i_ehdrp->e_phnum != 0) {
    // The loop below steps through records of 32 bytes, so another entry size would make it read
    // the wrong fields. The count is widened to 64 bits before the multiplication so that the
    // product cannot wrap.
    if (i_ehdrp->e_phentsize != elf32_layout::phdr::size ||
        !_kox_fits_in_file(abfd, i_ehdrp->e_phoff,
                           uint64_t{i_ehdrp->e_phnum} * elf32_layout::phdr::size)) {
      kox_set_error(kox_error_file_truncated);
      return rec.fail();
    }
    t->phdr = static_cast<Elf_Internal_Phdr *>(
        _kox_alloc_array(abfd, i_ehdrp->e_phnum, sizeof(Elf_Internal_Phdr), false));
    if (t->phdr == nullptr)
      return rec.fail();
    // The position is wherever the section headers left it, so the table has to be sought.
    if (kox_seek(abfd, i_ehdrp->e_phoff, SEEK_SET) != 0)
      return rec.fail();
    for (uint32_t i = 0; i < i_ehdrp->e_phnum; ++i) {
      unsigned char x_phdr[32];
      if (kox_bread(x_phdr, sizeof x_phdr, abfd) != sizeof x_phdr) {
        if (kox_get_error() != kox_error_system_call)
          kox_set_error(kox_error_file_truncated);
        return rec.fail();
      }
      kox_elf32_swap_phdr_in(abfd, x_phdr, &t->phdr[i]);
    }
  } else {
    t->phdr = nullptr;
  }

  // A file without section headers or a name table skips this block and can still be recognised,
  // with no sections made from headers here.
  if (i_ehdrp->e_shstrndx != 0 && i_ehdrp->e_shoff != 0) {
    if (kox_elf_get_str_section(abfd, i_ehdrp->e_shstrndx) == nullptr)
      return rec.fail();
    // Index 0 is the null section. The loop meets the name table a second time, so
    // kox_section_from_shdr has to accept a header it has already handled.
    for (uint32_t shindex = 1; shindex < t->num_elf_sections; ++shindex) {
      if (!kox_section_from_shdr(abfd, shindex))
        return rec.fail();
    }
    if (!_kox_elf_setup_group_pointers(abfd))
      return rec.reject();
  }

  // The back end's own check runs after the headers and sections are in place, so it can examine
  // them, and it can still refuse the file.
  if (ebd->elf_backend_object_p != nullptr && !ebd->elf_backend_object_p(abfd))
    return rec.reject();

  // A relocation section of a debugging section is itself debugging data.
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    // For a relocation section sh_info is the number of the section it applies to. The debugging
    // flag of that section is known by now because the sections were made above.
    Elf_Internal_Shdr *hdr = &elf_section_data(s)->this_hdr;
    if ((hdr->sh_type == SHT_REL || hdr->sh_type == SHT_RELA) && hdr->sh_info != 0) {
      kox_section *target_sect = kox_section_from_elf_index(abfd, hdr->sh_info);
      if (target_sect != nullptr && (target_sect->flags & KOX_SEC_DEBUGGING))
        s->flags |= KOX_SEC_DEBUGGING;
    }
  }

  // Reached when no exit through reject or fail remains, so the saved state is no longer needed.
  kox_preserve_finish(abfd, &rec.preserve);
  return target;
}

// The record must start as zeros: null table pointers and zero counts are what the readers take to
// mean that nothing has been loaded yet.
bool kox_elf_mkobject(kox *abfd)
{
  abfd->format_data = kox_zalloc(abfd, sizeof(elf_file_record));
  return abfd->format_data != nullptr;
}

bool kox_elf_mkcorefile(kox *abfd)
{
  return kox_elf_mkobject(abfd);
}

// Writes the file header at offset 0 and the section header table at e_shoff, so the layout must
// be settled beforehand. A file without sections is complete after its header.
bool kox_elf32_write_shdrs_and_ehdr(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  Elf_Internal_Ehdr *i_ehdrp = &t->ehdr;
  unsigned char x_ehdr[elf32_layout::ehdr::size];
  elf_swap_ehdr_out(abfd, i_ehdrp, x_ehdr);
  if (kox_seek(abfd, 0, SEEK_SET) != 0 || kox_bwrite(x_ehdr, sizeof x_ehdr, abfd) != sizeof x_ehdr)
    return false;
  if (t->elf_sect_ptr == nullptr || i_ehdrp->e_shnum == 0)
    return true;
  // Completes the escapes of elf_swap_ehdr_out. The real numbers are stored in the in-memory
  // header 0, which must happen before the table is converted below.
  if (i_ehdrp->e_shnum >= SHN_LORESERVE)
    t->elf_sect_ptr[0]->sh_size = i_ehdrp->e_shnum;
  if (i_ehdrp->e_shstrndx >= SHN_LORESERVE)
    t->elf_sect_ptr[0]->sh_link = i_ehdrp->e_shstrndx;
  // Every number has its entry, so that a number is a position in the
  // table; the reserved numbers get all-zero placeholders.
  std::vector<unsigned char> x_shdr(size_t{i_ehdrp->e_shnum} * elf32_layout::shdr::size);
  // The buffer begins as zeros, so the numbers skipped here, 0xff00 to 0xffff, keep empty entries.
  // The second bound guards the pointer table if e_shnum is the larger of the two.
  for (uint32_t i = 0; i < i_ehdrp->e_shnum && i < t->num_elf_sections; ++i)
    if (i < SHN_LORESERVE || i > SHN_HIRESERVE)
      elf_swap_shdr_out(abfd, t->elf_sect_ptr[i], &x_shdr[size_t{i} * elf32_layout::shdr::size]);
  kox_size_type amt = static_cast<kox_size_type>(x_shdr.size());
  return kox_seek(abfd, i_ehdrp->e_shoff, SEEK_SET) == 0 &&
         kox_bwrite(x_shdr.data(), amt, abfd) == amt;
}

// Writes at the current file position, so the caller must seek first. The result is 0, or -1 at
// the first short write, when earlier entries may already be in the file.
int kox_elf32_write_out_phdrs(kox *abfd, const Elf_Internal_Phdr *phdr, unsigned count)
{
  for (unsigned i = 0; i < count; ++i) {
    unsigned char extphdr[32];
    kox_elf32_swap_phdr_out(abfd, &phdr[i], extphdr);
    if (kox_bwrite(extphdr, sizeof extphdr, abfd) != sizeof extphdr)
      return -1;
  }
  return 0;
}

long kox_get_elf_phdr_upper_bound(kox *abfd)
{
  // A null format_data means that the file has no ELF record yet, so there is no header to ask.
  if (abfd->target_vector->flavour != kox_flavour_elf || abfd->format_data == nullptr) {
    kox_set_error(kox_error_wrong_format);
    return -1;
  }
  return static_cast<long>(elf_tdata(abfd)->ehdr.e_phnum) * elf32_layout::phdr::size;
}

// Copies the internal records, not the file's, and returns their number. PHDRS needs room for
// e_phnum Elf_Internal_Phdr entries; it is left untouched when there are none.
int kox_get_elf_phdrs(kox *abfd, void *phdrs)
{
  if (abfd->target_vector->flavour != kox_flavour_elf || abfd->format_data == nullptr) {
    kox_set_error(kox_error_wrong_format);
    return -1;
  }
  uint32_t num_phdrs = elf_tdata(abfd)->ehdr.e_phnum;
  if (num_phdrs != 0 && elf_tdata(abfd)->phdr != nullptr)
    memcpy(phdrs, elf_tdata(abfd)->phdr, num_phdrs * sizeof(Elf_Internal_Phdr));
  return static_cast<int>(num_phdrs);
}

bool _kox_elf_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t machine)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  // Refuses when both architectures are known and differ. An unknown one on either side passes,
  // which lets a back end without an architecture accept what it is given.
  if (arch != bed->arch && arch != kox_arch_unknown && bed->arch != kox_arch_unknown)
    return false;
  return kox_default_set_arch_mach(abfd, arch, machine);
}

// ---------------------------------------------------------------------------
// Symbol tables.

namespace {

// A common symbol: its 16-bit index field held the common marker (an index
// from the extended-index table is always a real section number).
bool is_common(const Elf_Internal_Sym *isym)
{
  return !isym->st_shndx_extended && isym->st_shndx == SHN_COMMON;
}

// The flags of a symbol's binding and of its type (indexed by their
// fields of st_info).  A global symbol that is undefined or common is not
// marked global: the caller takes that flag away.
struct symbol_flag_tables {
  // Binding and type are four-bit fields of st_info, so 16 entries cover each possible index.
  // Values not set in the constructor add no flag.
  uint32_t bind[16] = {};
  uint32_t type[16] = {};
  constexpr symbol_flag_tables()
  {
    bind[STB_LOCAL] = KOX_SYM_LOCAL;
    bind[STB_GLOBAL] = KOX_SYM_GLOBAL;
    bind[STB_WEAK] = KOX_SYM_WEAK;
    type[STT_SECTION] = KOX_SYM_SECTION | KOX_SYM_DEBUGGING;
    type[STT_FILE] = KOX_SYM_FILE | KOX_SYM_DEBUGGING;
    type[STT_FUNC] = KOX_SYM_FUNCTION;
    type[STT_OBJECT] = KOX_SYM_OBJECT;
  }
};
constexpr symbol_flag_tables symbol_flag_table;

uint32_t symbol_flags(const Elf_Internal_Sym *isym, bool common, bool dynamic)
{
  // An st_info of 0x12 splits into binding 1 (global) and type 2 (function), which gives
  // KOX_SYM_GLOBAL | KOX_SYM_FUNCTION. The two tables are independent, so their flags can simply
  // be joined.
  uint32_t flags = symbol_flag_table.bind[st_bind(isym->st_info)] |
                   symbol_flag_table.type[st_type(isym->st_info)];
  // Just the global flag goes. An undefined weak symbol keeps KOX_SYM_WEAK, and the type's flags
  // stay.
  if (isym->st_shndx == SHN_UNDEF || common)
    flags &= ~KOX_SYM_GLOBAL;
  return dynamic ? flags | KOX_SYM_DYNAMIC : flags;
}

} // namespace

// Returns the number of symbols without the null symbol, or -1. A table of 80 bytes has five
// records, so the result is 4, and SYMPTRS, when not null, gets four pointers and a null at index
// 4. Each call allocates new records; the pointers refer to those of that call.
long kox_elf32_slurp_symbol_table(kox *abfd, kox_symbol **symptrs, bool dynamic)
{
  elf_file_record *t = elf_tdata(abfd);
  const elf_backend_record *ebd = get_elf_backend_data(abfd);
  Elf_Internal_Shdr *hdr;
  Elf_Internal_Shdr *verhdr = nullptr;
  if (!dynamic) {
    hdr = &t->symtab_hdr;
  } else {
    hdr = &t->dynsymtab_hdr;
    // The version definitions and references are read before the dynamic symbols, and just if one
    // of the sections exists and is not loaded yet.
    if ((t->dynverdef_section != 0 && t->verdef == nullptr) ||
        (t->dynverref_section != 0 && t->verref == nullptr)) {
      if (!_kox_elf_slurp_version_tables(abfd))
        return -1;
    }
    if (t->dynversym_section != 0)
      verhdr = &t->dynversym_hdr;
  }

  size_t symcount = hdr->sh_size / 16;
  // The back end's table hook is called for an empty table too, with a null pointer and count 0,
  // so it must accept them.
  if (symcount == 0) {
    if (ebd->elf_backend_symbol_table_processing != nullptr)
      ebd->elf_backend_symbol_table_processing(abfd, nullptr, 0);
    if (symptrs != nullptr)
      *symptrs = nullptr;
    return 0;
  }

  // The whole table is read and checked against the file at once; each
  // record is then decoded straight into its symbol.
  elf_raw_symbols raw;
  if (!kox_elf_read_raw_symbols(abfd, hdr, symcount, 0, nullptr, nullptr, &raw))
    return -1;
  // Not cleared: each record is filled whole, and the one spare record
  // after them is cleared.
  auto *symbase = static_cast<elf_symbol_record *>(
      _kox_alloc_array(abfd, symcount, sizeof(elf_symbol_record), false));
  if (symbase == nullptr)
    return -1;

  const unsigned char *xver = nullptr;
  std::vector<unsigned char> versions;
  if (verhdr != nullptr) {
    // There must be one two-byte version for each symbol. With another count the entries cannot be
    // matched up, so a message is given, xver stays null and the symbols are read with version 0.
    if (verhdr->sh_size / 2 != symcount) {
      (*_kox_error_handler)(_("%s: version count (%ld) does not match symbol count (%ld)"),
                            abfd->filename, static_cast<long>(verhdr->sh_size / 2),
                            static_cast<long>(symcount));
    } else {
      versions.resize(verhdr->sh_size);
      if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(verhdr->sh_offset), verhdr->sh_size)) {
        kox_set_error(kox_error_file_truncated);
        return -1;
      }
      if (!_kox_read_at(abfd, verhdr->sh_offset, versions.data(), verhdr->sh_size))
        return -1;
      xver = versions.data() + 2; // entry 0 belongs to the null symbol
    }
  }

  const bool sign_extend = ebd->sign_extend_vma;
  // The string table is found once; each name's offset is still checked
  // against its size, and one outside it takes the reporting path.
  uint64_t strsize = 0;
  // When this view is null, or a name lies outside it, the loop falls back on
  // kox_elf_string_from_elf_section.
  const char *strtab = kox_elf_string_section_view(abfd, hdr->sh_link, &strsize);
  Elf_Internal_Shdr *const *sections = t->elf_sect_ptr;
  const uint32_t nsections = t->num_elf_sections;
  // In linked files st_value is an address, while in relocatable files it is already an offset in
  // the section.
  const bool relative = (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0;
  const auto symbol_processing = ebd->elf_backend_symbol_processing;

  // Fills the records from the file's, in the byte order SWAPPED says;
  // false for a symbol that cannot be read.  The null symbol is not kept,
  // but its record is decoded like the others.
  elf_symbol_record *sym = symbase;
  // The argument is a type tag whose value is known at compile time. The byte order is thus chosen
  // once, and the loop is built in two versions without a test for each field.
  auto fill = [&](auto swapped) {
    constexpr bool swap = decltype(swapped)::value;
    Elf_Internal_Sym null_sym;
    if (!decode_symbol<swap>(raw.records, raw.indexes, sign_extend, &null_sym)) {
      kox_elf_report_missing_index_table(abfd, 0);
      return false;
    }
    for (size_t i = 1; i < symcount; ++i, ++sym) {
      Elf_Internal_Sym &isym = sym->internal_elf_sym;
      // Records take 16 bytes and extended indexes 4, so symbol 3 is at byte 48 of the first
      // buffer and byte 12 of the second. Without an index table null is passed, and decode_symbol
      // fails if the symbol needs one.
      if (!decode_symbol<swap>(raw.records + i * 16, raw.indexes ? raw.indexes + i * 4 : nullptr,
                               sign_extend, &isym)) {
        kox_elf_report_missing_index_table(abfd, i);
        return false;
      }
      const char *name;
      if (isym.st_name == 0)
        name = "";
      else if (strtab != nullptr && isym.st_name < strsize)
        name = strtab + isym.st_name;
      else
        name = kox_elf_string_from_elf_section(abfd, hdr->sh_link, isym.st_name);
      // A bad name does not drop the symbol. Relocations find symbol N at position N-1, so leaving
      // one out would shift those after it.
      if (name == nullptr)
        name = "";
      // The section the index names: undefined, common, absolute (a
      // reserved index, or one that names no section of the file), or one
      // of the file's, whose address a value in a linked file is taken
      // from.
      const bool common = is_common(&isym);
      kox_section *section;
      kox_vma value = isym.st_value;
      if (isym.st_shndx == SHN_UNDEF) {
        section = &kox_und_section;
      } else if (common) {
        // For a common symbol the generic value is its size. The file's st_value, which holds the
        // alignment, remains available in internal_elf_sym.
        section = &kox_com_section;
        value = isym.st_size;
      } else if (!kox_elf_sym_in_section(&isym) || isym.st_shndx >= nsections ||
                 sections[isym.st_shndx] == nullptr ||
                 sections[isym.st_shndx]->kox_section_ptr == nullptr) {
        section = &kox_abs_section;
      } else {
        section = sections[isym.st_shndx]->kox_section_ptr;
        // Turns an address into an offset: 0x08048120 in a section at 0x08048100 becomes 0x20. The
        // three standard sections have no place in the file's layout, so their values are left
        // alone.
        if (relative && !kox_is_abs_section(section) && !kox_is_und_section(section) &&
            !kox_is_com_section(section))
          value -= section->vma;
      }
      sym->symbol =
          kox_symbol{abfd, name, value, symbol_flags(&isym, common, dynamic), section, nullptr};
      sym->tc_data = nullptr;
      sym->version = 0;
      if (xver != nullptr) {
        // One version is used up per kept symbol, in step with the loop. The table's two-byte
        // entries are in the same byte order as the symbols.
        sym->version = load16<swap>(xver);
        xver += 2;
      }
      // The hook gets the finished symbol and so can still change its section, value or flags.
      if (symbol_processing != nullptr)
        symbol_processing(abfd, &sym->symbol);
      // Index 0 of the array is symbol 1 of the file, since the null symbol is not handed out.
      if (symptrs != nullptr)
        symptrs[i - 1] = &sym->symbol;
    }
    return true;
  };
  if (!(header_swapped(abfd) ? fill(std::true_type{}) : fill(std::false_type{}))) {
    kox_set_error(kox_error_wrong_format);
    return -1;
  }
  *sym = elf_symbol_record{};
  // SYM has stopped at the spare record, so the difference is the number of symbols kept, one less
  // than the table's records.
  symcount = static_cast<size_t>(sym - symbase);
  // The hook gets the symbol inside the first record. The symbols lie a whole elf_symbol_record
  // apart, so it must not step through them as a plain array of kox_symbol.
  if (ebd->elf_backend_symbol_table_processing != nullptr)
    ebd->elf_backend_symbol_table_processing(abfd, &symbase->symbol,
                                             static_cast<unsigned>(symcount));
  if (symptrs != nullptr)
    symptrs[symcount] = nullptr;
  return static_cast<long>(symcount);
}

// ---------------------------------------------------------------------------
// Relocation tables.

namespace {

// Converts the RELOC_COUNT records of one header into RELENTS, which must have room for them. A
// bad symbol index is reported and tolerated; a bad entry size or a failed read ends the
// conversion.
bool slurp_one_reloc_header(kox *abfd, kox_section *asect, Elf_Internal_Shdr *rel_hdr,
                            size_t reloc_count, reloc_entry *relents, kox_symbol **symbols,
                            bool dynamic)
{
  const elf_backend_record *ebd = get_elf_backend_data(abfd);
  // The two sizes stand for REL (8 bytes) and RELA (12 bytes). The loop tells the forms apart by
  // this size and not by sh_type.
  if (rel_hdr->sh_entsize != 8 && rel_hdr->sh_entsize != 12) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  size_t bytes = reloc_count * rel_hdr->sh_entsize;
  if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(rel_hdr->sh_offset), bytes)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  std::vector<unsigned char> allocated(bytes ? bytes : 1);
  if (!_kox_read_at(abfd, rel_hdr->sh_offset, allocated.data(), static_cast<kox_size_type>(bytes)))
    return false;
  // These counts leave out the null symbol, so valid indexes run from 1 to symcount inclusive,
  // which is why the test below uses > and the lookup subtracts 1.
  long symcount = dynamic ? abfd->dynamic_symbol_count : abfd->symbol_count;
  bool relative = !dynamic && (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0;
  for (size_t i = 0; i < reloc_count; ++i) {
    const unsigned char *native = allocated.data() + i * rel_hdr->sh_entsize;
    Elf_Internal_Rela rela;
    if (rel_hdr->sh_entsize == 12)
      kox_elf32_swap_reloca_in(abfd, native, &rela);
    else
      kox_elf32_swap_reloc_in(abfd, native, &rela);
    reloc_entry *relent = &relents[i];
    // In a linked file r_offset is an address: 0x08049008 in a section at 0x08049000 becomes 8.
    // Dynamic relocations keep the address, because ASECT is then the relocation section itself
    // and not the one being changed.
    relent->address = relative ? rela.r_offset - asect->vma : rela.r_offset;
    uint32_t symndx = r_sym(rela.r_info);
    // Index 0 means that the relocation has no symbol; the absolute section's symbol takes its
    // place, so sym_ptr_ptr can be followed without a special case.
    if (symndx == 0) {
      relent->sym_ptr_ptr = kox_abs_section.symbol_slot;
    } else if (static_cast<long>(symndx) > symcount || symbols == nullptr) {
      (*_kox_error_handler)(_("%s(%s): relocation %d has invalid symbol index %ld"), abfd->filename,
                            asect->name, static_cast<int>(i), static_cast<long>(symndx));
      relent->sym_ptr_ptr = kox_abs_section.symbol_slot;
    } else {
      // The entry may keep a pointer into the caller's SYMBOLS array, not just the symbol, so that
      // array must stay in place for as long as the relocations are used.
      kox_symbol **ps = symbols + symndx - 1;
      kox_symbol *s = *ps;
      // Relocations against a section symbol are led to the section's own symbol, so those naming
      // the same section share one slot.
      if ((s->flags & KOX_SYM_SECTION) && s->section != nullptr &&
          s->section->symbol_slot != nullptr)
        relent->sym_ptr_ptr = s->section->symbol_slot;
      else
        relent->sym_ptr_ptr = ps;
    }
    relent->addend = addr_from_s64(rela.r_addend);
    // RELA records go to elf_info_to_howto when the back end has it, REL records to
    // elf_info_to_howto_rel. A back end with just one of the two gets both forms through it, so at
    // least one must be set.
    if ((rel_hdr->sh_entsize == 12 && ebd->elf_info_to_howto != nullptr) ||
        ebd->elf_info_to_howto_rel == nullptr)
      ebd->elf_info_to_howto(abfd, relent, &rela);
    else
      ebd->elf_info_to_howto_rel(abfd, relent, &rela);
  }
  return true;
}

} // namespace

bool kox_elf32_slurp_reloc_table(kox *abfd, kox_section *asect, kox_symbol **symbols, bool dynamic)
{
  // The table is read once. Later calls return the stored one, whose entries refer to the SYMBOLS
  // array of the first call, whatever array is passed now.
  if (asect->relocations != nullptr)
    return true;
  elf_section_record *d = elf_section_data(asect);
  Elf_Internal_Shdr *rel_hdr, *rel_hdr2;
  size_t reloc_count, reloc_count2;
  if (!dynamic) {
    if ((asect->flags & KOX_SEC_HAS_RELOCS) == 0 || asect->reloc_count == 0)
      return true;
    // A section may have two relocation headers. Their entries end up in one array, those of
    // rel_hdr first and those of rel_hdr2 from index reloc_count on.
    rel_hdr = &d->rel_hdr;
    reloc_count = rel_hdr->sh_entsize ? rel_hdr->sh_size / rel_hdr->sh_entsize : 0;
    rel_hdr2 = d->rel_hdr2;
    reloc_count2 = rel_hdr2 && rel_hdr2->sh_entsize ? rel_hdr2->sh_size / rel_hdr2->sh_entsize : 0;
    // Other code sizes its arrays by asect->reloc_count, so the headers must yield exactly that
    // number.
    if (asect->reloc_count != reloc_count + reloc_count2) {
      kox_assert("elfcode", __LINE__);
      kox_set_error(kox_error_wrong_format);
      return false;
    }
  } else {
    if (asect->size == 0)
      return true;
    // Here ASECT is the relocation section itself, so its own header describes the records.
    rel_hdr = &d->this_hdr;
    if (rel_hdr->sh_entsize == 0) {
      kox_set_error(kox_error_wrong_format);
      return false;
    }
    reloc_count = rel_hdr->sh_size / rel_hdr->sh_entsize;
    rel_hdr2 = nullptr;
    reloc_count2 = 0;
  }
  // Each relocation occupies at least 8 bytes of the file.
  if (!_kox_fits_in_file(abfd, 0, (reloc_count + reloc_count2) * uint64_t{8})) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  auto *relents = static_cast<reloc_entry *>(
      _kox_alloc_array(abfd, reloc_count + reloc_count2, sizeof(reloc_entry), true));
  if (relents == nullptr)
    return false;
  if (!slurp_one_reloc_header(abfd, asect, rel_hdr, reloc_count, relents, symbols, dynamic))
    return false;
  if (rel_hdr2 != nullptr && !slurp_one_reloc_header(abfd, asect, rel_hdr2, reloc_count2,
                                                     relents + reloc_count, symbols, dynamic))
    return false;
  // Stored after both headers have been converted. A failure leaves the pointer null, so a
  // half-filled table is not mistaken for a complete one.
  asect->relocations = relents;
  return true;
}

long _kox_elf_get_reloc_upper_bound(kox *abfd, kox_section *asect)
{
  // Every relocation takes at least 8 bytes of the file: a count the file
  // cannot hold is damage, refused before a caller sizes an array by it.
  if (!_kox_fits_in_file(abfd, 0, uint64_t{asect->reloc_count} * 8)) {
    kox_set_error(kox_error_file_truncated);
    return -1;
  }
  // One pointer more than the count leaves room for the closing null: three relocations need four
  // pointers.
  return static_cast<long>((uint64_t{asect->reloc_count} + 1) * sizeof(reloc_entry *));
}

// Fills RELPTR with pointers into the section's own table, so the entries belong to the section
// and not to the caller. RELPTR needs the room given by _kox_elf_get_reloc_upper_bound.
long _kox_elf_canonicalize_reloc(kox *abfd, kox_section *section, reloc_entry **relptr,
                                 kox_symbol **symbols)
{
  if (!kox_elf32_slurp_reloc_table(abfd, section, symbols, false))
    return -1;
  reloc_entry *tblptr = section->relocations;
  uint32_t i = 0;
  if (tblptr != nullptr)
    for (; i < section->reloc_count; ++i)
      *relptr++ = tblptr++;
  *relptr = nullptr;
  return static_cast<long>(i);
}

// Relocation sections that belong to the dynamic symbol table.
static bool is_dynamic_reloc_section(kox *abfd, kox_section *s)
{
  // A relocation section names its symbol table in sh_link. Comparing it with dynsymtab_section
  // leaves out those that use the ordinary symbol table.
  elf_file_record *t = elf_tdata(abfd);
  const Elf_Internal_Shdr &h = elf_section_data(s)->this_hdr;
  return h.sh_link == t->dynsymtab_section && (h.sh_type == SHT_REL || h.sh_type == SHT_RELA);
}

long _kox_elf_get_dynamic_reloc_upper_bound(kox *abfd)
{
  if (abfd->format_data == nullptr || elf_tdata(abfd)->dynsymtab_section == 0) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  // Starts with the space of the closing null, so a file without such sections still asks for one
  // pointer.
  uint64_t ret = sizeof(reloc_entry *);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (is_dynamic_reloc_section(abfd, s)) {
      const Elf_Internal_Shdr &h = elf_section_data(s)->this_hdr;
      if (h.sh_entsize == 0) {
        kox_set_error(kox_error_wrong_format);
        return -1;
      }
      if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(h.sh_offset), h.sh_size)) {
        kox_set_error(kox_error_file_truncated);
        return -1;
      }
      ret += (h.sh_size / h.sh_entsize) * sizeof(reloc_entry *);
    }
  // The limit keeps the result positive where long has 32 bits.
  if (ret > 0x7fffffff) {
    kox_set_error(kox_error_file_too_big);
    return -1;
  }
  return static_cast<long>(ret);
}

// Joins the tables of the dynamic relocation sections into one list, in section order, with a
// single null at the end. On failure STORAGE may be partly filled and has no closing null.
long _kox_elf_canonicalize_dynamic_reloc(kox *abfd, reloc_entry **storage, kox_symbol **syms)
{
  if (abfd->format_data == nullptr || elf_tdata(abfd)->dynsymtab_section == 0) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  long ret = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (!is_dynamic_reloc_section(abfd, s))
      continue;
    if (!kox_elf32_slurp_reloc_table(abfd, s, syms, true))
      return -1;
    const Elf_Internal_Shdr &h = elf_section_data(s)->this_hdr;
    // The division is sound for a nonempty section, because kox_elf32_slurp_reloc_table has just
    // refused an entry size of 0. An empty one is returned earlier there, so it is tested here
    // first.
    size_t count = s->size == 0 ? 0 : h.sh_size / h.sh_entsize;
    reloc_entry *p = s->relocations;
    for (size_t i = 0; p != nullptr && i < count; ++i)
      *storage++ = p++;
    ret += static_cast<long>(count);
  }
  *storage = nullptr;
  return ret;
}

// The output symbol index of SYM: the ELF writer records it in the
// symbol's user data before relocations are written; index 0 stands for a
// zero-valued absolute symbol.
static long output_symbol_index(const kox_symbol *sym)
{
  // This test comes first, so a zero absolute symbol gets index 0 even if it has no user data.
  if (kox_is_abs_section(sym->section) && sym->value == 0)
    return 0;
  // The index is kept in the pointer itself, so null means that the symbol was given no place in
  // the output table. The -1 makes the caller fail.
  if (sym->user_data == nullptr)
    return -1;
  return static_cast<long>(reinterpret_cast<uintptr_t>(sym->user_data));
}

// Builds the relocation records of one section in memory and hangs them on its header. DATA points
// to a failure flag shared by successive calls: once it is set, the calls for later sections
// return at once.
void kox_elf32_write_relocs(kox *abfd, kox_section *sec, void *data)
{
  bool *failedp = static_cast<bool *>(data);
  if (*failedp || (sec->flags & KOX_SEC_HAS_RELOCS) == 0 || sec->reloc_count == 0)
    return;
  elf_section_record *d = elf_section_data(sec);
  Elf_Internal_Shdr *rela_hdr = &d->rel_hdr;
  bool use_rela;
  size_t extsize;
  if (rela_hdr->sh_type == SHT_RELA) {
    use_rela = true;
    extsize = 12;
  } else if (rela_hdr->sh_type == SHT_REL) {
    use_rela = false;
    extsize = 8;
  } else {
    _kox_abort("elfcode", __LINE__, "kox_elf32_write_relocs");
  }
  rela_hdr->sh_size = static_cast<uint32_t>(extsize * sec->reloc_count);
  rela_hdr->contents = static_cast<unsigned char *>(kox_alloc(abfd, rela_hdr->sh_size));
  if (rela_hdr->contents == nullptr) {
    *failedp = true;
    return;
  }
  // The reverse of the subtraction in slurp_one_reloc_header: linked files store addresses, so the
  // section's address is added back.
  kox_vma addr_offset = (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) ? sec->vma : 0;
  const kox_symbol *last_sym = nullptr;
  long last_sym_idx = 0;
  unsigned char *dst = rela_hdr->contents;
  for (uint32_t idx = 0; idx < sec->reloc_count; ++idx, dst += extsize) {
    reloc_entry *ptr = sec->output_relocations[idx];
    const kox_symbol *sym = *ptr->sym_ptr_ptr;
    long n;
    // Neighbouring relocations often name the same symbol, so the last index is kept. The saved
    // symbol starts as null, which no real symbol equals.
    if (sym == last_sym) {
      n = last_sym_idx;
    } else {
      n = output_symbol_index(sym);
      if (n < 0) {
        *failedp = true;
        return;
      }
      last_sym = sym;
      last_sym_idx = n;
    }
    // A symbol from a file of another target may come with a relocation type foreign to this one.
    // The check has to pass before howto->type is used for r_info.
    if (sym->owner != nullptr && sym->owner->target_vector != abfd->target_vector &&
        !_kox_elf_validate_reloc(abfd, ptr)) {
      *failedp = true;
      return;
    }
    Elf_Internal_Rela src;
    src.r_offset = ptr->address + addr_offset;
    // ELF32 keeps the symbol index in the upper 24 bits and the type in the low 8: symbol 5 with
    // type 2 gives 0x502.
    src.r_info = (static_cast<uint32_t>(n) << 8) | (ptr->howto->type & 0xff);
    src.r_addend = static_cast<int32_t>(ptr->addend);
    if (use_rela)
      kox_elf32_swap_reloca_out(abfd, &src, dst);
    else
      kox_elf32_swap_reloc_out(abfd, &src, dst);
  }
}

// The values are matched to members by position, so an entry must not be moved or inserted without
// the same change in _kox_elf_size_info. Generic ELF code reaches the 32-bit routines of this
// table through these pointers.
const _kox_elf_size_info _kox_elf32_size_info = {
    52,
    32,
    40,
    8,
    12,
    16,
    8,
    13,
    4,
    1,
    32,
    2,
    1,
    1,
    kox_elf32_write_out_phdrs,
    kox_elf32_write_shdrs_and_ehdr,
    kox_elf32_write_relocs,
    kox_elf32_swap_symbol_in,
    kox_elf32_swap_symbol_out,
    kox_elf32_slurp_reloc_table,
    kox_elf32_slurp_symbol_table,
    [](kox *abfd, const void *p, Elf_Internal_Dyn *d) { kox_elf32_swap_dyn_in(abfd, p, d); },
    [](kox *abfd, const Elf_Internal_Dyn *s, void *p) { kox_elf32_swap_dyn_out(abfd, s, p); },
    kox_elf32_swap_reloc_in,
    kox_elf32_swap_reloc_out,
    kox_elf32_swap_reloca_in,
    kox_elf32_swap_reloca_out};
