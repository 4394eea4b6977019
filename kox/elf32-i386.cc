// The i386 ELF vectors: relocation descriptions, the mappings from
// relocation types and generic codes to them, and the i386 rules the
// reader needs (local labels, dynamic relocation classes, PLT entries).
#include <algorithm>
#include <cstring>

#include "kox/elf-eh-frame.h"
#include "kox/elf-kox.h"
#include "kox/elf32-i386.h"
#include "kox/elf-gc.h"
#include "kox/elf-link.h"
#include "kox/elfcore.h"

using namespace elfc;

namespace {

constexpr auto bf = complain_overflow_bitfield;

#define ROW(type, name, size, bits, pcrel, ovf, mask)                                              \
  {                                                                                                \
    type, 0, size, bits, pcrel, 0, ovf, kox_elf_generic_reloc, name, true, mask, mask, pcrel       \
  }

const reloc_howto elf_i386_howto_rows[30] = {
    ROW(0, "R_386_NONE", 0, 0, false, bf, 0),
    ROW(1, "R_386_32", 2, 32, false, bf, 0xffffffff),
    ROW(2, "R_386_PC32", 2, 32, true, bf, 0xffffffff),
    ROW(3, "R_386_GOT32", 2, 32, false, bf, 0xffffffff),
    ROW(4, "R_386_PLT32", 2, 32, true, bf, 0xffffffff),
    ROW(5, "R_386_COPY", 2, 32, false, bf, 0xffffffff),
    ROW(6, "R_386_GLOB_DAT", 2, 32, false, bf, 0xffffffff),
    ROW(7, "R_386_JUMP_SLOT", 2, 32, false, bf, 0xffffffff),
    ROW(8, "R_386_RELATIVE", 2, 32, false, bf, 0xffffffff),
    ROW(9, "R_386_GOTOFF", 2, 32, false, bf, 0xffffffff),
    ROW(10, "R_386_GOTPC", 2, 32, true, bf, 0xffffffff),
    ROW(14, "R_386_TLS_TPOFF", 2, 32, false, bf, 0xffffffff),
    ROW(15, "R_386_TLS_IE", 2, 32, false, bf, 0xffffffff),
    ROW(16, "R_386_TLS_GOTIE", 2, 32, false, bf, 0xffffffff),
    ROW(17, "R_386_TLS_LE", 2, 32, false, bf, 0xffffffff),
    ROW(18, "R_386_TLS_GD", 2, 32, false, bf, 0xffffffff),
    ROW(19, "R_386_TLS_LDM", 2, 32, false, bf, 0xffffffff),
    ROW(20, "R_386_16", 1, 16, false, bf, 0xffff),
    ROW(21, "R_386_PC16", 1, 16, true, bf, 0xffff),
    ROW(22, "R_386_8", 0, 8, false, bf, 0xff),
    ROW(23, "R_386_PC8", 0, 8, true, complain_overflow_signed, 0xff),
    ROW(32, "R_386_TLS_LDO_32", 2, 32, false, bf, 0xffffffff),
    ROW(33, "R_386_TLS_IE_32", 2, 32, false, bf, 0xffffffff),
    ROW(34, "R_386_TLS_LE_32", 2, 32, false, bf, 0xffffffff),
    ROW(35, "R_386_TLS_DTPMOD32", 2, 32, false, bf, 0xffffffff),
    ROW(36, "R_386_TLS_DTPOFF32", 2, 32, false, bf, 0xffffffff),
    ROW(37, "R_386_TLS_TPOFF32", 2, 32, false, bf, 0xffffffff),
    {250, 0, 2, 0, false, 0, complain_overflow_dont, nullptr, "R_386_GNU_VTINHERIT", false, 0, 0,
     false},
    {251, 0, 2, 0, false, 0, complain_overflow_dont, _kox_elf_rel_vtable_reloc_fn,
     "R_386_GNU_VTENTRY", false, 0, 0, false},
    // The dynamic relocation of an indirect function (a shared C library has
    // them); last, so that the rows before keep their places.
    ROW(42, "R_386_IRELATIVE", 2, 32, false, bf, 0xffffffff),
};
#undef ROW

} // namespace

const reloc_howto *elf_i386_howto_table()
{
  return elf_i386_howto_rows;
}

// The row of relocation type TYPE, or -1.
int elf_i386_row_of_type(unsigned type)
{
  if (type <= 10)
    return static_cast<int>(type);
  if (type >= 14 && type <= 23)
    return static_cast<int>(type - 3);
  if (type >= 32 && type <= 37)
    return static_cast<int>(type - 11);
  if (type == 250 || type == 251)
    return static_cast<int>(type - 223);
  if (type == 42)
    return 29;
  return -1;
}

void elf_i386_set_howto(kox *abfd, reloc_entry *cache_ptr, const Elf_Internal_Rela *dst)
{
  unsigned r_type = elfc::r_type(dst->r_info);
  int row = elf_i386_row_of_type(r_type);
  if (row < 0) {
    (*_kox_error_handler)(_("%B: invalid relocation type %d"), abfd, static_cast<int>(r_type));
    row = 0;
  }
  cache_ptr->howto = &elf_i386_howto_rows[row];
}

const reloc_howto *elf_i386_lookup_howto_by_code(kox *, int code)
{
  int row;
  if (code == KOX_RELOC_NONE)
    row = 0;
  else if (code == KOX_RELOC_32 || code == KOX_RELOC_CTOR)
    row = 1;
  else if (code == KOX_RELOC_32_PCREL)
    row = 2;
  else if (code >= KOX_RELOC_386_GOT32 && code <= KOX_RELOC_386_GOTPC)
    row = 3 + (code - KOX_RELOC_386_GOT32);
  else if (code >= KOX_RELOC_386_TLS_TPOFF && code <= KOX_RELOC_386_TLS_LDM)
    row = 11 + (code - KOX_RELOC_386_TLS_TPOFF);
  else if (code == KOX_RELOC_16)
    row = 17;
  else if (code == KOX_RELOC_16_PCREL)
    row = 18;
  else if (code == KOX_RELOC_8)
    row = 19;
  else if (code == KOX_RELOC_8_PCREL)
    row = 20;
  else if (code >= KOX_RELOC_386_TLS_LDO_32 && code <= KOX_RELOC_386_TLS_TPOFF32)
    row = 21 + (code - KOX_RELOC_386_TLS_LDO_32);
  else if (code == KOX_RELOC_VTABLE_INHERIT)
    row = 27;
  else if (code == KOX_RELOC_VTABLE_ENTRY)
    row = 28;
  else
    return nullptr;
  return &elf_i386_howto_rows[row];
}

bool elf_i386_local_label_p(kox *abfd, const char *name)
{
  if (name[0] == '.' && name[1] == 'X')
    return true;
  return _kox_elf_is_local_label_name(abfd, name);
}

bool elf_i386_section_header_hook(kox *, Elf_Internal_Shdr *hdr, kox_section *sec)
{
  if (strcmp(sec->name, ".reloc") == 0)
    hdr->sh_type = SHT_PROGBITS;
  return true;
}

int elf_i386_dynamic_reloc_class(const Elf_Internal_Rela *rela)
{
  switch (elfc::r_type(rela->r_info)) {
  case 8: return 1; // R_386_RELATIVE
  case 7: return 2; // R_386_JUMP_SLOT
  case 5: return 3; // R_386_COPY
  default: return 0;
  }
}

namespace {

// An i386 PLT entry after the reserved first one is 16 bytes: an indirect
// jump through the entry's GOT slot ("jmp *slot", ff 25, in a program;
// "jmp *slot(%ebx)", ff a3, in position-independent code), then "push $N"
// (68), where N is the byte offset of the entry's relocation in .rel.plt,
// then a jump back to the first entry.  The offset pushed of entry K, or -1
// when entry K does not have that form.
constexpr uint32_t plt_entry_size = 16;
constexpr uint32_t plt_rel_size = 8;

int64_t plt_entry_pushed_offset(const byte_reader &plt, uint64_t k)
{
  const unsigned char *e = plt.at(plt_entry_size + k * plt_entry_size, plt_entry_size);
  if (e == nullptr || e[0] != 0xff || (e[1] != 0x25 && e[1] != 0xa3) || e[6] != 0x68)
    return -1;
  byte_reader word(e + 7, 4, plt.order());
  return word.u32();
}

} // namespace

// Relocation I usually has entry I, but not always: the linker puts the
// R_386_IRELATIVE relocations of the file's own indirect functions at the end
// of .rel.plt while their entries sit among the others.  So when the PLT's
// bytes are at hand, the entry is the one that pushes relocation I's offset;
// a PLT of entries of that form where none pushes it has no entry for it.
// Without the bytes, or for a PLT of another form, entry I is taken.
kox_vma elf_i386_plt_entry_address(kox_vma i, const kox_section *plt, const byte_reader *contents,
                                   const reloc_entry *)
{
  kox_vma by_index = plt->vma + plt_entry_size + i * plt_entry_size;
  if (contents == nullptr || contents->size() < plt_entry_size)
    return by_index;
  uint64_t want = static_cast<uint64_t>(i) * plt_rel_size;
  uint64_t entries = (contents->size() - plt_entry_size) / plt_entry_size;
  if (i < entries && plt_entry_pushed_offset(*contents, i) == static_cast<int64_t>(want))
    return by_index;
  bool standard = false;
  for (uint64_t k = 0; k < entries; ++k) {
    int64_t pushed = plt_entry_pushed_offset(*contents, k);
    if (pushed == static_cast<int64_t>(want))
      return plt->vma + static_cast<kox_vma>(plt_entry_size + k * plt_entry_size);
    standard = standard || pushed >= 0;
  }
  return standard ? static_cast<kox_vma>(-1) : by_index;
}

bool elf_i386_new_object_data(kox *abfd)
{
  return kox_elf_mkobject(abfd);
}

namespace {

// Layout of the i386 process-status and process-information notes.
// FreeBSD's carry a structure version first; Linux's are told apart by
// their fixed descriptor sizes.
constexpr uint32_t FBSD_PR_VERSION = 0, FBSD_PR_GREGSETSZ = 8, FBSD_PR_CURSIG = 20,
                   FBSD_PR_PID = 24, FBSD_PR_REG = 28;
constexpr uint32_t FBSD_PS_FNAME = 8, FBSD_PS_FNAME_SIZE = 17, FBSD_PS_ARGS = 25,
                   FBSD_PS_ARGS_SIZE = 81;
constexpr uint32_t LINUX_PRSTATUS_SIZE = 144, LINUX_PR_CURSIG = 12, LINUX_PR_PID = 24,
                   LINUX_PR_REG = 72, LINUX_PR_REG_SIZE = 68;
constexpr uint32_t LINUX_PRPSINFO_SIZE = 124, LINUX_PS_FNAME = 28, LINUX_PS_FNAME_SIZE = 16,
                   LINUX_PS_ARGS = 44, LINUX_PS_ARGS_SIZE = 80;

bool is_freebsd_note(const Elf_Internal_Note *n)
{
  return n->namesz == 8 && strcmp(n->namedata, "FreeBSD") == 0;
}

// A FreeBSD note whose descriptor holds at least NEED bytes and whose
// structure version is the only one known (1).
bool freebsd_version_1(kox *abfd, const Elf_Internal_Note *n, uint32_t need)
{
  return n->descsz >= need && kox_note_desc_reader(abfd, *n).u32_at(FBSD_PR_VERSION) == 1;
}

} // namespace

bool elf_i386_core_status_note(kox *abfd, void *note)
{
  const auto *n = static_cast<const Elf_Internal_Note *>(note);
  byte_reader desc = kox_note_desc_reader(abfd, *n);
  uint32_t signal, pid, reg_at, reg_size;
  if (is_freebsd_note(n)) {
    if (!freebsd_version_1(abfd, n, FBSD_PR_REG))
      return false;
    signal = desc.u32_at(FBSD_PR_CURSIG);
    pid = desc.u32_at(FBSD_PR_PID);
    reg_at = FBSD_PR_REG;
    reg_size = desc.u32_at(FBSD_PR_GREGSETSZ);
    // The register block must lie inside the descriptor.
    if (reg_size > n->descsz - reg_at)
      return false;
  } else if (n->descsz == LINUX_PRSTATUS_SIZE) {
    signal = desc.u16_at(LINUX_PR_CURSIG);
    pid = desc.u32_at(LINUX_PR_PID);
    reg_at = LINUX_PR_REG;
    reg_size = LINUX_PR_REG_SIZE;
  } else {
    return false;
  }
  elf_file_record *t = elf_tdata(abfd);
  // The first thread's signal is the one that stopped the process.
  if (t->core_signal == 0)
    t->core_signal = static_cast<int>(signal);
  t->core_pid = static_cast<int>(pid);
  return _kox_elfcore_make_pseudosection(abfd, ".reg", reg_size, n->descpos + reg_at);
}

bool elf_i386_core_process_note(kox *abfd, void *note)
{
  const auto *n = static_cast<const Elf_Internal_Note *>(note);
  const char *desc = reinterpret_cast<const char *>(n->descdata);
  elf_file_record *t = elf_tdata(abfd);
  if (is_freebsd_note(n)) {
    if (!freebsd_version_1(abfd, n, FBSD_PS_ARGS + FBSD_PS_ARGS_SIZE))
      return false;
    t->core_program = _kox_elfcore_strndup(abfd, desc + FBSD_PS_FNAME, FBSD_PS_FNAME_SIZE);
    t->core_command = _kox_elfcore_strndup(abfd, desc + FBSD_PS_ARGS, FBSD_PS_ARGS_SIZE);
  } else if (n->descsz == LINUX_PRPSINFO_SIZE) {
    t->core_program = _kox_elfcore_strndup(abfd, desc + LINUX_PS_FNAME, LINUX_PS_FNAME_SIZE);
    t->core_command = _kox_elfcore_strndup(abfd, desc + LINUX_PS_ARGS, LINUX_PS_ARGS_SIZE);
  } else {
    return false;
  }
  if (t->core_program == nullptr || t->core_command == nullptr)
    return false;
  // The kernel leaves one blank after the last argument.
  size_t len = strlen(t->core_command);
  if (len > 0 && t->core_command[len - 1] == ' ')
    t->core_command[len - 1] = 0;
  return true;
}

void elf_i386_freebsd_mark_osabi(kox *abfd, kox_link_request *)
{
  elf_tdata(abfd)->ehdr.e_ident[EI_OSABI] = ELFOSABI_FREEBSD;
}

namespace {

constexpr unsigned R_386_TLS_LE_TYPE = 17, R_386_TLS_LE_32_TYPE = 34;
constexpr unsigned R_386_32_TYPE = 1, R_386_PC32_TYPE = 2, R_386_GOT32_TYPE = 3,
                   R_386_PLT32_TYPE = 4, R_386_TLS_IE_TYPE = 15, R_386_TLS_GOTIE_TYPE = 16,
                   R_386_TLS_GD_TYPE = 18, R_386_TLS_IE_32_TYPE = 33,
                   R_386_GNU_VTINHERIT_TYPE = 250, R_386_GNU_VTENTRY_TYPE = 251;
constexpr unsigned R_386_TLS_LDM_TYPE = 19, R_386_TLS_LDO_32_TYPE = 32,
                   R_386_TLS_DTPMOD32_TYPE = 35, R_386_TLS_DTPOFF32_TYPE = 36,
                   R_386_TLS_TPOFF32_TYPE = 37, R_386_TLS_TPOFF_TYPE = 14;
constexpr unsigned R_386_GLOB_DAT_TYPE = 6, R_386_GOTOFF_TYPE = 9, R_386_GOTPC_TYPE = 10;
constexpr unsigned STV_DEFAULT = 0, STV_INTERNAL = 1, STV_HIDDEN = 2;

kox_vma output_address(const kox_section *s)
{
  return s != nullptr && s->output_section != nullptr ? s->output_section->vma + s->output_offset
                                                      : 0;
}

kox_section *dynobj_section(kox_link_request *info, const char *name)
{
  kox *dynobj = elf_link_table(info)->dynobj;
  return dynobj != nullptr ? kox_get_section_by_name(dynobj, name) : nullptr;
}

bool unsupported_reloc(kox *input, kox_section *sec, const char *howto, const char *name)
{
  (*_kox_error_handler)(
      _("%B: relocation %s against `%s' in section `%A' is not supported in this link"), input,
      howto, name ? name : "", sec);
  kox_set_error(kox_error_bad_value);
  return false;
}

constexpr unsigned R_386_RELATIVE_TYPE = 8;

bool linking_shared(const kox_link_request *info)
{
  return (info->flags & KOX_LINK_SHARED) != 0;
}

// Whether references to H from a shared object being linked may be bound
// elsewhere at run time (a symbol of default visibility that the object
// exports or imports): they then go through dynamic relocations.
bool preemptible(const elf_link_symbol *h, const kox_link_request *info)
{
  return linking_shared(info) && h != nullptr && h->dynindx != -1 &&
         (h->other & 3) == STV_DEFAULT && (h->flags & ELF_LINK_FORCED_LOCAL) == 0;
}

// Whether the GOT slot of H is filled by the dynamic linker: H is defined
// only by a shared object and was not copied into the executable, or H
// may be bound elsewhere in a shared object being linked.
bool got_slot_is_dynamic(const elf_link_symbol *h, kox_link_request *info)
{
  if (linking_shared(info))
    return preemptible(h, info);
  return elf_link_table(info)->dynamic_sections_created &&
         (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) &&
         (h->flags & ELF_LINK_DEF_DYNAMIC) && (h->flags & ELF_LINK_DEF_REGULAR) == 0 &&
         (h->flags & ELF_LINK_NEEDS_COPY) == 0;
}

// Writes a dynamic relocation of a section's contents into .rel.dyn; its
// relocation count serves as the fill counter.  False, with a message,
// when the scan counted fewer.
bool emit_section_reloc(kox *output_kox, kox_link_request *info, kox *input, kox_section *sec,
                        kox_vma place, uint32_t info_word)
{
  kox_section *reldyn = dynobj_section(info, ".rel.dyn");
  if (reldyn == nullptr || reldyn->contents == nullptr ||
      8 * (uint64_t{reldyn->reloc_count} + 1) > reldyn->size) {
    (*_kox_error_handler)(_("%B: more dynamic relocations in section `%A' than were counted"),
                          input, sec);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  Elf_Internal_Rela rel{place, info_word, 0};
  kox_elf32_swap_reloc_out(output_kox, &rel, reldyn->contents + 8 * reldyn->reloc_count++);
  return true;
}

} // namespace

// The GOT of a link that holds position-independent code: ".got" for the
// slots and ".got.plt", whose start is _GLOBAL_OFFSET_TABLE_, the base that
// GOT-relative relocations count from.  Made in the dynamic-section owner
// (ABFD becomes it when the link has none yet).  The slots' relocation
// section is made with the other dynamic sections.
bool elf_i386_create_got_sections(kox *abfd, kox_link_request *info)
{
  elf_link_symbol_table *htab = elf_link_table(info);
  if (htab->dynobj == nullptr)
    htab->dynobj = abfd;
  kox *dynobj = htab->dynobj;
  if (kox_get_section_by_name(dynobj, ".got") != nullptr)
    return true;
  const uint32_t flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS |
                         KOX_SEC_CONTENTS_IN_MEMORY | KOX_SEC_LINKER_CREATED | KOX_SEC_DATA;
  kox_section *gotplt = nullptr;
  for (const char *name : {".got", ".got.plt"}) {
    kox_section *s = kox_get_section_by_name(dynobj, name);
    if (s == nullptr && (s = kox_make_section(dynobj, name)) == nullptr)
      return false;
    s->flags = flags;
    s->alignment_power = 2;
    gotplt = s;
  }
  kox_link_symbol *bh = nullptr;
  if (!_kox_generic_link_add_one_symbol(info, dynobj, "_GLOBAL_OFFSET_TABLE_", KOX_SYM_GLOBAL,
                                        gotplt, 0, nullptr, false, false, &bh))
    return false;
  auto *h = reinterpret_cast<elf_link_symbol *>(bh);
  h->type = STT_OBJECT;
  h->flags |= ELF_LINK_DEF_REGULAR;
  h->flags &= ~ELF_LINK_NON_ELF;
  htab->hgot = h;
  return true;
}

kox_section *elf_i386_gc_mark_target(kox_section *sec, kox_link_request *,
                                     const Elf_Internal_Rela *rel, elf_link_symbol *h,
                                     const Elf_Internal_Sym *sym)
{
  if (h != nullptr) {
    unsigned type = rel->r_info & 0xff;
    if (type == R_386_GNU_VTINHERIT_TYPE || type == R_386_GNU_VTENTRY_TYPE)
      return nullptr;
    switch (h->root.type) {
    case kox_link_hash_defined:
    case kox_link_hash_defweak: return h->root.u.def.section;
    case kox_link_hash_common: return h->root.u.c.p->section;
    default: return nullptr;
    }
  }
  if (sym == nullptr || !kox_elf_sym_in_section(sym))
    return nullptr;
  return kox_section_from_elf_index(sec->owner, sym->st_shndx);
}

bool elf_i386_gc_release_relocs(kox *abfd, kox_link_request *info, kox_section *sec,
                                const Elf_Internal_Rela *relocs)
{
  elf_file_record *t = elf_tdata(abfd);
  size_t symcount = t->symtab_hdr.sh_size / 16;
  size_t nlocals = std::min<size_t>(t->symtab_hdr.sh_info, symcount);
  auto lower = [](elf_link_ref &ref) {
    if (ref.refcount > 0)
      --ref.refcount;
  };
  for (uint32_t i = 0; i < sec->reloc_count; ++i) {
    size_t r_symndx = relocs[i].r_info >> 8;
    if (r_symndx < nlocals || r_symndx >= symcount || t->sym_hashes == nullptr)
      continue;
    elf_link_symbol *h = elf_link_follow(t->sym_hashes[r_symndx - nlocals]);
    if (h == nullptr)
      continue;
    switch (relocs[i].r_info & 0xff) {
    case R_386_GOT32_TYPE:
    case R_386_TLS_GD_TYPE:
    case R_386_TLS_IE_32_TYPE:
    case R_386_TLS_IE_TYPE:
    case R_386_TLS_GOTIE_TYPE: lower(h->got); break;
    case R_386_PLT32_TYPE: lower(h->plt); break;
    case R_386_32_TYPE:
    case R_386_PC32_TYPE:
      if ((info->flags & KOX_LINK_SHARED) == 0)
        lower(h->plt);
      break;
    default: break;
    }
  }
  return true;
}

bool elf_i386_tls_ie_to_le(kox *input, kox_section *sec, unsigned char *contents,
                           const Elf_Internal_Rela &rel, const char *name)
{
  // Initial exec in an executable whose own block holds the variable:
  //   movl foo@indntpoff, %eax      a1 <addr>      ->  movl $off, %eax    b8 <off>
  //   movl foo@indntpoff, %reg      8b /r (disp32) ->  movl $off, %reg    c7 c0+reg
  //   addl foo@indntpoff, %reg      03 /r (disp32) ->  addl $off, %reg    81 c0+reg
  // Anything else is left as it is and the link fails: a rewrite of bytes
  // that are not one of these instructions would corrupt the code.
  const kox_vma off = rel.r_offset;
  const kox_size_type size = kox_section_read_size(sec);
  bool ok = false;
  if (off >= 1 && off + 4 <= size && contents[off - 1] == 0xa1) {
    contents[off - 1] = 0xb8;
    ok = true;
  } else if (off >= 2 && off + 4 <= size && (contents[off - 1] & 0xc7) == 0x05 &&
             (contents[off - 2] == 0x8b || contents[off - 2] == 0x03)) {
    unsigned reg = (contents[off - 1] >> 3) & 7;
    contents[off - 2] = contents[off - 2] == 0x8b ? 0xc7 : 0x81;
    contents[off - 1] = static_cast<unsigned char>(0xc0 | reg);
    ok = true;
  }
  if (!ok) {
    (*_kox_error_handler)(_("%B: TLS transition from R_386_TLS_IE to R_386_TLS_LE against `%s' "
                            "at 0x%lx in section `%A' failed"),
                          input, name ? name : "", static_cast<unsigned long>(off), sec);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  // The field now holds the offset itself, not an addend.
  kox_putl32(0, contents + off);
  return true;
}

bool elf_i386_tls_dynamic_to_le(kox *input, kox_section *sec, unsigned char *contents,
                                const Elf_Internal_Rela &rel, const Elf_Internal_Rela *next,
                                bool local_dynamic, kox_vma tpoff, const char *name)
{
  // General dynamic, the address from __tls_get_addr:
  //   leal x@tlsgd(,%ebx,1), %eax   8d 04 1d <field>   call ___tls_get_addr   e8 <rel32>
  //   leal x@tlsgd(%reg), %eax      8d 8r <field>       call                   e8 <rel32> [90]
  // becomes, from the leal on (the call's relocation is then dropped):
  //   movl %gs:0, %eax; subl $tpoff, %eax     65 a1 00 00 00 00 81 e8 <tpoff>
  //   (without the no-op: subl's short form 2d <tpoff>)
  // Local dynamic, the block's address:
  //   leal x@tlsldm(%reg), %eax     8d 8r <field>       call                   e8 <rel32>
  // becomes movl %gs:0, %eax and an 5-byte no-op: 65 a1 00 00 00 00 90 8d 74 26 00.
  // Every byte is checked first: anything else fails the link untouched.
  const kox_vma off = rel.r_offset;
  const kox_size_type size = kox_section_read_size(sec);
  const unsigned call_type = next != nullptr ? (next->r_info & 0xff) : 0;
  const bool room = off >= 2 && off <= size && size - off >= 9;
  const bool scaled = room && !local_dynamic && off >= 3 && contents[off - 3] == 0x8d &&
                      contents[off - 2] == 0x04 && (contents[off - 1] & 0xc7) == 0x05;
  const bool plain = room && contents[off - 2] == 0x8d && (contents[off - 1] & 0xf8) == 0x80 &&
                     contents[off - 1] != 0x84;
  const bool ok = (scaled || plain) && contents[off + 4] == 0xe8 && next != nullptr &&
                  next->r_offset == off + 5 &&
                  (call_type == R_386_PLT32_TYPE || call_type == R_386_PC32_TYPE);
  if (!ok) {
    (*_kox_error_handler)(_("%B: TLS transition from %s to R_386_TLS_LE_32 against `%s' at 0x%lx "
                            "in section `%A' failed"),
                          input, local_dynamic ? "R_386_TLS_LDM" : "R_386_TLS_GD", name ? name : "",
                          static_cast<unsigned long>(off), sec);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  static const unsigned char le_long[12] = {0x65, 0xa1, 0, 0, 0, 0, 0x81, 0xe8, 0, 0, 0, 0};
  static const unsigned char le_short[11] = {0x65, 0xa1, 0, 0, 0, 0, 0x2d, 0, 0, 0, 0};
  static const unsigned char ld[11] = {0x65, 0xa1, 0, 0, 0, 0, 0x90, 0x8d, 0x74, 0x26, 0};
  if (local_dynamic) {
    memcpy(contents + off - 2, ld, sizeof ld);
  } else if (scaled) {
    memcpy(contents + off - 3, le_long, sizeof le_long);
    kox_putl32(tpoff, contents + off + 5);
  } else if (size - off >= 10 && contents[off + 9] == 0x90) {
    memcpy(contents + off - 2, le_long, sizeof le_long);
    kox_putl32(tpoff, contents + off + 6);
  } else {
    memcpy(contents + off - 2, le_short, sizeof le_short);
    kox_putl32(tpoff, contents + off + 5);
  }
  return true;
}

bool elf_i386_tls_gd_to_ie(kox *input, kox_section *sec, unsigned char *contents,
                           const Elf_Internal_Rela &rel, const Elf_Internal_Rela *next,
                           kox_vma got_offset, const char *name)
{
  // The general-dynamic sequence (see above; the register-base form needs
  // its trailing no-op for room) becomes, from the leal on:
  //   movl %gs:0, %eax; subl x@gottpoff(%reg), %eax   65 a1 00 00 00 00 2b 8r <got_offset>
  // where %reg keeps the GOT address as the leal's did.  Every byte is
  // checked first: anything else fails the link untouched.
  const kox_vma off = rel.r_offset;
  const kox_size_type size = kox_section_read_size(sec);
  const unsigned call_type = next != nullptr ? (next->r_info & 0xff) : 0;
  const bool room = off >= 2 && off <= size && size - off >= 9;
  const bool scaled = room && off >= 3 && contents[off - 3] == 0x8d && contents[off - 2] == 0x04 &&
                      (contents[off - 1] & 0xc7) == 0x05;
  const bool plain = room && size - off >= 10 && contents[off - 2] == 0x8d &&
                     (contents[off - 1] & 0xf8) == 0x80 && contents[off - 1] != 0x84 &&
                     contents[off + 9] == 0x90;
  const bool ok = (scaled || plain) && contents[off + 4] == 0xe8 && next != nullptr &&
                  next->r_offset == off + 5 &&
                  (call_type == R_386_PLT32_TYPE || call_type == R_386_PC32_TYPE);
  if (!ok) {
    (*_kox_error_handler)(_("%B: TLS transition from R_386_TLS_GD to R_386_TLS_IE_32 against `%s' "
                            "at 0x%lx in section `%A' failed"),
                          input, name ? name : "", static_cast<unsigned long>(off), sec);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  const unsigned reg = scaled ? (contents[off - 1] >> 3) & 7 : contents[off - 1] & 7;
  unsigned char *p = contents + off - (scaled ? 3 : 2);
  static const unsigned char ie[8] = {0x65, 0xa1, 0, 0, 0, 0, 0x2b, 0x80};
  memcpy(p, ie, sizeof ie);
  p[7] = static_cast<unsigned char>(0x80 | reg);
  kox_putl32(got_offset, p + 8);
  return true;
}

namespace {

// A relocatable link keeps the relocations; only those against a local
// section symbol change the contents: the addend, kept in the field, now
// counts from the output section rather than from the input section.
bool relocate_for_relocatable_output(kox *input, kox_section *sec, unsigned char *contents,
                                     const Elf_Internal_Rela *relocs,
                                     const Elf_Internal_Sym *locals, size_t nlocals)
{
  for (uint32_t i = 0; i < sec->reloc_count; ++i) {
    const Elf_Internal_Rela &rel = relocs[i];
    const unsigned type = rel.r_info & 0xff;
    const size_t r_symndx = rel.r_info >> 8;
    if (r_symndx >= nlocals || st_type(locals[r_symndx].st_info) != STT_SECTION)
      continue;
    int row = elf_i386_row_of_type(type);
    if (row < 0) {
      (*_kox_error_handler)(_("%B: unrecognized relocation (0x%x) in section `%A'"), input, type,
                            sec);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    kox_section *ssec = kox_section_from_elf_index(input, locals[r_symndx].st_shndx);
    if (ssec == nullptr)
      continue;
    // A dropped copy's references go to the kept copy, or to nothing.
    const bool dropped =
        ssec->output_section == nullptr || kox_is_abs_section(ssec->output_section);
    kox_section *kept = dropped ? _kox_elf_kept_section(ssec, sec) : ssec;
    if (kept != nullptr && kept->output_offset == 0)
      continue;
    const reloc_howto *howto = &elf_i386_howto_table()[row];
    const unsigned bytes = kox_get_reloc_size(howto);
    if (bytes == 0)
      continue;
    if (rel.r_offset > kox_section_read_size(sec) ||
        kox_section_read_size(sec) - rel.r_offset < bytes) {
      (*_kox_error_handler)(_("%B: relocation at 0x%lx lies outside section `%A'"), input,
                            static_cast<unsigned long>(rel.r_offset), sec);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    unsigned char *p = contents + rel.r_offset;
    if (kept == nullptr) {
      memset(p, 0, bytes);
      continue;
    }
    switch (bytes) {
    case 1: *p = static_cast<unsigned char>(*p + kept->output_offset); break;
    case 2: kox_putl16(static_cast<uint16_t>(kox_getl16(p) + kept->output_offset), p); break;
    case 4: kox_putl32(kox_getl32(p) + kept->output_offset, p); break;
    default: _kox_abort("elf32-i386", __LINE__, "relocate_for_relocatable_output");
    }
  }
  return true;
}

} // namespace

bool elf_i386_relocate_section(kox *output_kox, kox_link_request *info, kox *input,
                               kox_section *sec, unsigned char *contents,
                               const Elf_Internal_Rela *relocs, const Elf_Internal_Sym *locals,
                               size_t nlocals)
{
  elf_file_record *t = elf_tdata(input);
  const size_t symcount = t->symtab_hdr.sh_size / 16;
  if (info->flags & KOX_LINK_RELOCATABLE)
    return relocate_for_relocatable_output(input, sec, contents, relocs, locals, nlocals);
  for (uint32_t i = 0; i < sec->reloc_count; ++i) {
    const Elf_Internal_Rela &rel = relocs[i];
    const unsigned type = rel.r_info & 0xff;
    const size_t r_symndx = rel.r_info >> 8;
    if (type == 0 || type == R_386_GNU_VTINHERIT_TYPE || type == R_386_GNU_VTENTRY_TYPE)
      continue;
    int row = elf_i386_row_of_type(type);
    if (row < 0) {
      (*_kox_error_handler)(_("%B: unrecognized relocation (0x%x) in section `%A'"), input, type,
                            sec);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    const reloc_howto *howto = &elf_i386_howto_table()[row];
    kox_vma value = 0;
    const char *name = nullptr;
    if (r_symndx >= symcount) {
      kox_set_error(kox_error_bad_value);
      return false;
    }
    if (r_symndx < nlocals) {
      const Elf_Internal_Sym &sym = locals[r_symndx];
      name = kox_elf_local_sym_name(input, &sym);
      if (kox_elf_sym_in_section(&sym)) {
        kox_section *ssec = kox_section_from_elf_index(input, sym.st_shndx);
        if (ssec != nullptr && ssec->output_section != nullptr) {
          value = ssec->output_section->vma + ssec->output_offset;
          if (st_type(sym.st_info) != STT_SECTION)
            value += sym.st_value;
        }
      } else if (sym.st_shndx == SHN_ABS) {
        value = sym.st_value;
      }
    } else {
      elf_link_symbol *h =
          t->sym_hashes != nullptr ? elf_link_follow(t->sym_hashes[r_symndx - nlocals]) : nullptr;
      if (h == nullptr) {
        kox_set_error(kox_error_bad_value);
        return false;
      }
      name = h->root.root.string;
      if (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) {
        kox_section *ssec = h->root.u.def.section;
        value = h->root.u.def.value + ssec->output_offset +
                (ssec->output_section != nullptr ? ssec->output_section->vma : 0);
      } else if (h->root.type != kox_link_hash_undefweak &&
                 !(linking_shared(info) && (h->other & 3) == STV_DEFAULT)) {
        // A shared object may leave symbols to the objects it is loaded with.
        if (!kox_link_report(info->callbacks->on_undefined_symbol, info, name, input, sec,
                             rel.r_offset, true))
          return false;
      }
    }
    if (r_symndx >= nlocals && (type == R_386_PC32_TYPE || type == R_386_PLT32_TYPE)) {
      // A call to a function of a shared object goes through its PLT entry.
      elf_link_symbol *h = elf_link_follow(t->sym_hashes[r_symndx - nlocals]);
      elf_link_symbol_table *htab = elf_link_table(info);
      if (htab->dynamic_sections_created && htab->bucketcount != 0 && h->plt.offset > 0) {
        kox_section *plt = kox_get_section_by_name(htab->dynobj, ".plt");
        value = plt->output_section->vma + plt->output_offset + static_cast<kox_vma>(h->plt.offset);
      }
    }
    if (r_symndx >= nlocals) {
      elf_link_symbol *h = elf_link_follow(t->sym_hashes[r_symndx - nlocals]);
      const bool in_shared =
          (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) &&
          (h->flags & ELF_LINK_DEF_REGULAR) == 0 && (h->flags & ELF_LINK_DEF_DYNAMIC) &&
          (h->flags & ELF_LINK_NEEDS_COPY) == 0;
      const bool via_plt = elf_link_table(info)->bucketcount != 0 && h->plt.offset > 0 &&
                           (type == R_386_PC32_TYPE || type == R_386_PLT32_TYPE);
      // A GOT slot may hold the address of a shared object's symbol, and a
      // shared object being linked relocates its data at run time.
      const bool dynamic_reloc =
          linking_shared(info) && (type == R_386_32_TYPE || type == R_386_PC32_TYPE);
      if (in_shared && !via_plt && type != R_386_GOT32_TYPE && type != R_386_TLS_GD_TYPE &&
          type != R_386_TLS_IE_TYPE && !dynamic_reloc) {
        (*_kox_error_handler)(
            _("%B: relocation %s against `%s' in section `%A' is not supported in this link"),
            input, howto->name, name ? name : "", sec);
        kox_set_error(kox_error_bad_value);
        return false;
      }
    }
    if (type == R_386_TLS_GD_TYPE || type == R_386_TLS_LDM_TYPE || type == R_386_TLS_LDO_32_TYPE) {
      // General- and local-dynamic accesses in an executable whose own
      // block holds the variable become local-exec ones.
      elf_link_symbol_table *htab = elf_link_table(info);
      elf_link_symbol *h =
          r_symndx >= nlocals ? elf_link_follow(t->sym_hashes[r_symndx - nlocals]) : nullptr;
      const bool local_to_output = h == nullptr || (h->flags & ELF_LINK_DEF_REGULAR);
      if (linking_shared(info)) {
        // A shared object keeps the dynamic models: GOT entries that the
        // dynamic linker fills, offsets within the object's own block.
        kox_section *gotplt = dynobj_section(info, ".got.plt");
        kox_section *got = dynobj_section(info, ".got");
        if (gotplt == nullptr || got == nullptr || gotplt->output_section == nullptr)
          return unsupported_reloc(input, sec, howto->name, name);
        int32_t entry = -1;
        if (type == R_386_TLS_GD_TYPE && h != nullptr && h->got_kind == ELF_GOT_TLS_GD)
          entry = h->got.offset;
        else if (type == R_386_TLS_GD_TYPE && h == nullptr && t->local_tls_got != nullptr &&
                 htab->tls_sec != nullptr && got->contents != nullptr) {
          // A file-local variable's pair: its offset is known here.
          entry = t->local_tls_got[r_symndx];
          if (entry >= 0 && uint64_t{static_cast<uint32_t>(entry)} + 8 <= got->size) {
            const kox_vma addend = rel.r_offset + 4 <= kox_section_read_size(sec)
                                       ? kox_getl32(contents + rel.r_offset)
                                       : 0;
            kox_putl32(0, got->contents + entry);
            kox_putl32(value + addend - htab->tls_sec->vma, got->contents + entry + 4);
            if (rel.r_offset + 4 <= kox_section_read_size(sec))
              kox_putl32(0, contents + rel.r_offset); // the field now names the pair
          }
        } else if (type == R_386_TLS_LDM_TYPE)
          entry = htab->tls_ldm_got;
        if (type == R_386_TLS_LDO_32_TYPE) {
          if (htab->tls_sec == nullptr)
            return unsupported_reloc(input, sec, howto->name, name);
          value -= htab->tls_sec->vma;
        } else if (entry < 0 || uint64_t{static_cast<uint32_t>(entry)} + 8 > got->size) {
          // A general-dynamic access to a file-local variable has no entry.
          return unsupported_reloc(input, sec, howto->name, name);
        } else {
          value = output_address(got) + static_cast<kox_vma>(entry) - output_address(gotplt);
        }
        const reloc_howto *h32 = &elf_i386_howto_table()[elf_i386_row_of_type(R_386_32_TYPE)];
        if (_kox_final_link_relocate(h32, input, sec, contents, rel.r_offset, value, 0) !=
            kox_reloc_ok) {
          (*_kox_error_handler)(_("%B(%A+0x%lx): relocation lies outside the section"), input, sec,
                                static_cast<unsigned long>(rel.r_offset));
          kox_set_error(kox_error_bad_value);
          return false;
        }
        continue;
      }
      if (type == R_386_TLS_GD_TYPE && !local_to_output && h->got_kind == ELF_GOT_TLS_IE &&
          got_slot_is_dynamic(h, info)) {
        // The variable is another object's: its offset from the thread
        // pointer comes from a GOT entry the dynamic linker fills.
        kox_section *gotplt = dynobj_section(info, ".got.plt");
        kox_section *got = dynobj_section(info, ".got");
        if (gotplt == nullptr || got == nullptr || h->got.offset < 0 ||
            uint64_t{static_cast<uint32_t>(h->got.offset)} + 4 > got->size)
          return unsupported_reloc(input, sec, howto->name, name);
        const Elf_Internal_Rela *next = i + 1 < sec->reloc_count ? &relocs[i + 1] : nullptr;
        if (!elf_i386_tls_gd_to_ie(input, sec, contents, rel, next,
                                   output_address(got) + static_cast<kox_vma>(h->got.offset) -
                                       output_address(gotplt),
                                   name))
          return false;
        ++i; // the call to __tls_get_addr is gone
        continue;
      }
      if (htab->tls_sec == nullptr || !local_to_output)
        return unsupported_reloc(input, sec, howto->name, name);
      const kox_vma tls_end = htab->tls_sec->vma + htab->tls_size;
      if (uint64_t{rel.r_offset} + 4 > kox_section_read_size(sec))
        return unsupported_reloc(input, sec, howto->name, name);
      if (type == R_386_TLS_LDO_32_TYPE) {
        // An offset within the block: from the thread pointer in code (the
        // access was rewritten), from the block's start elsewhere.
        kox_vma offset = (sec->flags & KOX_SEC_CODE) ? value - tls_end : value - htab->tls_sec->vma;
        const reloc_howto *h32 = &elf_i386_howto_table()[elf_i386_row_of_type(R_386_32_TYPE)];
        if (_kox_final_link_relocate(h32, input, sec, contents, rel.r_offset, offset, 0) !=
            kox_reloc_ok) {
          kox_set_error(kox_error_bad_value);
          return false;
        }
        continue;
      }
      const Elf_Internal_Rela *next = i + 1 < sec->reloc_count ? &relocs[i + 1] : nullptr;
      const kox_vma addend = kox_getl32(contents + rel.r_offset);
      if (!elf_i386_tls_dynamic_to_le(input, sec, contents, rel, next, type == R_386_TLS_LDM_TYPE,
                                      tls_end - (value + addend), name))
        return false;
      ++i; // the call to __tls_get_addr is gone
      continue;
    }
    if (type == R_386_TLS_IE_TYPE && !linking_shared(info) && r_symndx >= nlocals) {
      // Another object's variable: the instruction reads the GOT word the
      // dynamic linker fills, at its absolute address.
      elf_link_symbol *h = elf_link_follow(t->sym_hashes[r_symndx - nlocals]);
      kox_section *got = dynobj_section(info, ".got");
      if (h != nullptr && (h->flags & ELF_LINK_DEF_REGULAR) == 0 &&
          h->got_kind == ELF_GOT_TLS_IE_NEG && got_slot_is_dynamic(h, info)) {
        if (got == nullptr || h->got.offset < 0 ||
            uint64_t{static_cast<uint32_t>(h->got.offset)} + 4 > got->size)
          return unsupported_reloc(input, sec, howto->name, name);
        const reloc_howto *h32 = &elf_i386_howto_table()[elf_i386_row_of_type(R_386_32_TYPE)];
        if (_kox_final_link_relocate(h32, input, sec, contents, rel.r_offset,
                                     output_address(got) + static_cast<kox_vma>(h->got.offset),
                                     0) != kox_reloc_ok) {
          kox_set_error(kox_error_bad_value);
          return false;
        }
        continue;
      }
    }
    if (type == R_386_TLS_IE_TYPE || type == R_386_TLS_LE_TYPE || type == R_386_TLS_LE_32_TYPE) {
      elf_link_symbol_table *htab = elf_link_table(info);
      elf_link_symbol *h =
          r_symndx >= nlocals ? elf_link_follow(t->sym_hashes[r_symndx - nlocals]) : nullptr;
      const bool local_to_output = h == nullptr || (h->flags & ELF_LINK_DEF_REGULAR);
      // Offsets from the thread pointer are known only in an executable.
      if (htab->tls_sec == nullptr || !local_to_output || linking_shared(info)) {
        (*_kox_error_handler)(
            _("%B: relocation %s against `%s' in section `%A' is not supported in this link"),
            input, howto->name, name ? name : "", sec);
        kox_set_error(kox_error_bad_value);
        return false;
      }
      // Offsets from the thread pointer, which points at the end of the
      // executable's thread-local block.
      kox_vma tls_end = htab->tls_sec->vma + htab->tls_size;
      if (type == R_386_TLS_IE_TYPE && !elf_i386_tls_ie_to_le(input, sec, contents, rel, name))
        return false;
      kox_vma offset = type == R_386_TLS_LE_32_TYPE ? tls_end - value : value - tls_end;
      // The field holds the addend; the offset replaces nothing else.
      const reloc_howto *h32 = &elf_i386_howto_table()[elf_i386_row_of_type(R_386_32_TYPE)];
      reloc_status r = _kox_final_link_relocate(h32, input, sec, contents, rel.r_offset, offset, 0);
      if (r != kox_reloc_ok) {
        kox_set_error(kox_error_bad_value);
        return false;
      }
      continue;
    }
    if (type == R_386_GOT32_TYPE || type == R_386_GOTOFF_TYPE || type == R_386_GOTPC_TYPE) {
      // GOT-relative values count from _GLOBAL_OFFSET_TABLE_, the start of
      // .got.plt.
      kox_section *gotplt = dynobj_section(info, ".got.plt");
      if (gotplt == nullptr || gotplt->output_section == nullptr)
        return unsupported_reloc(input, sec, howto->name, name);
      const kox_vma base = output_address(gotplt);
      if (type == R_386_GOTPC_TYPE) {
        value = base;
      } else if (type == R_386_GOTOFF_TYPE) {
        value -= base;
      } else {
        kox_section *got = dynobj_section(info, ".got");
        elf_link_symbol *h =
            r_symndx >= nlocals ? elf_link_follow(t->sym_hashes[r_symndx - nlocals]) : nullptr;
        if (h == nullptr || got == nullptr || h->got.offset < 0 ||
            uint64_t{static_cast<uint32_t>(h->got.offset)} + 4 > got->size)
          return unsupported_reloc(input, sec, howto->name, name);
        value = output_address(got) + static_cast<kox_vma>(h->got.offset) - base;
      }
    }
    if (linking_shared(info) && (sec->flags & KOX_SEC_ALLOCATED) && r_symndx != 0 &&
        (type == R_386_32_TYPE || type == R_386_PC32_TYPE)) {
      // Addresses in a shared object move with its load address: absolute
      // ones get a relocation, as do references that may bind elsewhere.
      elf_link_symbol *h =
          r_symndx >= nlocals ? elf_link_follow(t->sym_hashes[r_symndx - nlocals]) : nullptr;
      const bool symbolic = preemptible(h, info) && !(type == R_386_PC32_TYPE && h->plt.offset > 0);
      if (type == R_386_32_TYPE || symbolic) {
        if (uint64_t{rel.r_offset} + 4 > kox_section_read_size(sec)) {
          (*_kox_error_handler)(_("%B(%A+0x%lx): relocation lies outside the section"), input, sec,
                                static_cast<unsigned long>(rel.r_offset));
          kox_set_error(kox_error_bad_value);
          return false;
        }
        const kox_vma place =
            sec->output_section->vma + sec->output_offset + static_cast<kox_vma>(rel.r_offset);
        const uint32_t word =
            symbolic ? static_cast<uint32_t>(h->dynindx) << 8 | type : R_386_RELATIVE_TYPE;
        if (!emit_section_reloc(output_kox, info, input, sec, place, word))
          return false;
        if (symbolic)
          continue; // the field keeps its addend for the dynamic linker
      }
    }
    switch (type) {
    case R_386_GOT32_TYPE:
    case R_386_GOTOFF_TYPE:
    case R_386_GOTPC_TYPE:
    case R_386_32_TYPE:
    case R_386_PC32_TYPE:
    case R_386_PLT32_TYPE: // without a PLT entry the call goes straight to the function
    case 20:
    case 21:
    case 22:
    case 23: break;
    default:
      (*_kox_error_handler)(
          _("%B: relocation %s against `%s' in section `%A' is not supported in this link"), input,
          howto->name, name ? name : "", sec);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    reloc_status r = _kox_final_link_relocate(howto, input, sec, contents, rel.r_offset, value, 0);
    if (r == kox_reloc_ok)
      continue;
    if (r == kox_reloc_overflow) {
      if (!kox_link_report(info->callbacks->on_reloc_overflow, info, name ? name : "", howto->name,
                           kox_vma{0}, input, sec, rel.r_offset))
        return false;
      continue;
    }
    (*_kox_error_handler)(_("%B(%A+0x%lx): relocation lies outside the section"), input, sec,
                          static_cast<unsigned long>(rel.r_offset));
    kox_set_error(kox_error_bad_value);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Calls into shared objects: the PLT, its GOT part and its relocations.

namespace {

constexpr unsigned R_386_JUMP_SLOT_TYPE = 7, R_386_COPY_TYPE = 5;
constexpr uint32_t PLT_ENTRY = 16, GOT_HEADER = 12;

bool elf_i386_create_dynamic_sections(kox *dynobj, kox_link_request *)
{
  const uint32_t base = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS |
                        KOX_SEC_CONTENTS_IN_MEMORY | KOX_SEC_LINKER_CREATED;
  struct {
    const char *name;
    uint32_t flags;
    unsigned align;
  } made[] = {{".plt", base | KOX_SEC_CODE | KOX_SEC_READ_ONLY, 4},
              {".got.plt", base | KOX_SEC_DATA, 2},
              {".rel.plt", base | KOX_SEC_READ_ONLY, 2},
              // The GOT's, the sections' and the copies' relocations are
              // one run of relocations behind DT_REL: made side by side.
              {".rel.got", base | KOX_SEC_READ_ONLY, 2},
              {".rel.dyn", base | KOX_SEC_READ_ONLY, 2},
              {".rel.bss", base | KOX_SEC_READ_ONLY, 2},
              {".dynbss", KOX_SEC_ALLOCATED | KOX_SEC_LINKER_CREATED, 3}};
  for (auto m : made) {
    // The GOT may have been made already, for position-independent code.
    kox_section *s = kox_get_section_by_name(dynobj, m.name);
    if (s == nullptr && (s = kox_make_section(dynobj, m.name)) == nullptr)
      return false;
    s->flags = m.flags;
    s->alignment_power = m.align;
  }
  return true;
}

// Counts a dynamic relocation of SEC's contents (the space in .rel.dyn);
// one in read-only contents makes the object need text relocations.
void count_section_reloc(kox_link_request *info, kox_section *sec)
{
  kox_section *reldyn = dynobj_section(info, ".rel.dyn");
  if (reldyn == nullptr)
    return; // the relocation pass reports the missing space
  reldyn->size += 8;
  if (sec->flags & KOX_SEC_READ_ONLY)
    elf_link_table(info)->text_relocs = true;
}

bool elf_i386_check_relocs(kox *abfd, kox_link_request *info, kox_section *sec,
                           const Elf_Internal_Rela *relocs)
{
  const bool shared = linking_shared(info);
  elf_file_record *t = elf_tdata(abfd);
  size_t symcount = t->symtab_hdr.sh_size / 16;
  size_t nlocals = std::min<size_t>(t->symtab_hdr.sh_info, symcount);
  for (uint32_t i = 0; i < sec->reloc_count; ++i) {
    size_t r_symndx = relocs[i].r_info >> 8;
    unsigned type = relocs[i].r_info & 0xff;
    const bool tls_dynamic = (shared && type == R_386_TLS_LDM_TYPE) ||
                             (r_symndx >= nlocals && (type == R_386_TLS_GD_TYPE ||
                                                      (!shared && type == R_386_TLS_IE_TYPE)));
    if (type == R_386_GOT32_TYPE || type == R_386_GOTOFF_TYPE || type == R_386_GOTPC_TYPE ||
        tls_dynamic) {
      if (!elf_i386_create_got_sections(abfd, info))
        return false;
    }
    if (shared && type == R_386_TLS_LDM_TYPE)
      ++elf_link_table(info)->tls_ldm_got;
    if (shared && type == R_386_TLS_GD_TYPE && r_symndx < nlocals) {
      if (t->local_tls_got == nullptr) {
        t->local_tls_got = static_cast<int32_t *>(kox_zalloc(abfd, nlocals * sizeof(int32_t)));
        if (t->local_tls_got == nullptr)
          return false;
      }
      ++t->local_tls_got[r_symndx];
      continue;
    }
    if (shared && type == R_386_32_TYPE && r_symndx != 0 && r_symndx < symcount)
      count_section_reloc(info, sec);
    if (r_symndx < nlocals || r_symndx >= symcount || t->sym_hashes == nullptr)
      continue;
    elf_link_symbol *h = elf_link_follow(t->sym_hashes[r_symndx - nlocals]);
    if (h == nullptr)
      continue;
    if (type == R_386_GOT32_TYPE || type == R_386_TLS_GD_TYPE ||
        (!shared && type == R_386_TLS_IE_TYPE)) {
      // In an executable a general-dynamic access ends local-exec, or
      // initial-exec through one GOT word when another object has the
      // variable; an initial-exec access reads its own form of that word.
      ++h->got.refcount;
      if (type != R_386_GOT32_TYPE) {
        unsigned char kind = shared                      ? ELF_GOT_TLS_GD
                             : type == R_386_TLS_GD_TYPE ? ELF_GOT_TLS_IE
                                                         : ELF_GOT_TLS_IE_NEG;
        if (h->got_kind != 0 && h->got_kind != kind && !shared)
          kind = ELF_GOT_TLS_IE_BOTH;
        h->got_kind = kind;
      }
      continue;
    }
    if (shared) {
      // A direct reference to a symbol others may take over needs a
      // relocation (calls may go through the PLT instead); whether it may
      // be taken over is known once the dynamic sections are sized.
      if (type == R_386_PC32_TYPE && (h->other & 3) == STV_DEFAULT &&
          (h->flags & ELF_LINK_FORCED_LOCAL) == 0) {
        ++h->pc_relocs;
        if (sec->flags & KOX_SEC_READ_ONLY)
          h->pc_relocs_read_only = true;
      }
      if (type == R_386_PLT32_TYPE) {
        ++h->plt.refcount;
        h->flags |= ELF_LINK_NEEDS_PLT;
      }
      continue;
    }
    if (type != R_386_PC32_TYPE && type != R_386_PLT32_TYPE && type != R_386_32_TYPE)
      continue;
    if (type == R_386_32_TYPE || type == R_386_PC32_TYPE)
      h->flags |= ELF_LINK_NON_GOT_REF; // may need a copy of a shared object's data
    if (type == R_386_32_TYPE)
      continue;
    ++h->plt.refcount;
    h->flags |= ELF_LINK_NEEDS_PLT;
  }
  return true;
}

struct plt_state {
  kox_link_request *info;
  uint32_t entries;
  uint32_t copies;
  bool failed;
};

// Gives every symbol that GOT32 relocations name a slot of .got (offsets
// from its start; -1 for none); a slot the dynamic linker fills gets a
// relocation in .rel.got and its symbol a dynamic index.  Runs after the
// copy decisions: a copied symbol's slot is filled by the link.
bool size_got(kox *output_kox, kox_link_request *info)
{
  kox_section *got = dynobj_section(info, ".got");
  kox_section *gotplt = dynobj_section(info, ".got.plt");
  if (got == nullptr || gotplt == nullptr)
    return true;
  struct got_state {
    kox_link_request *info;
    uint32_t size, relocs;
    bool failed;
  } st{info, 0, 0, false};
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *s = static_cast<got_state *>(data);
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        if (h->root.type == kox_link_hash_indirect || h->root.type == kox_link_hash_warning)
          return true;
        if (h->got.refcount <= 0) {
          h->got.offset = -1;
          return true;
        }
        if (got_slot_is_dynamic(h, s->info) && h->got_kind != ELF_GOT_TLS_IE_BOTH) {
          if (!kox_elf_link_record_dynamic_symbol(s->info, h)) {
            s->failed = true;
            return false;
          }
          ++s->relocs;
        } else if (linking_shared(s->info)) {
          ++s->relocs; // the address moves with the load address
        }
        h->got.offset = static_cast<int32_t>(s->size);
        s->size += 4;
        if (h->got_kind == ELF_GOT_TLS_GD) {
          // Module and offset: the offset is known here unless the
          // variable may be bound elsewhere.
          s->size += 4;
          if (got_slot_is_dynamic(h, s->info))
            ++s->relocs;
        }
        return true;
      },
      &st);
  if (st.failed)
    return false;
  elf_link_symbol_table *htab = elf_link_table(info);
  for (elf_link_symbol_table::elf_loaded_file *l = htab->loaded; l != nullptr; l = l->next) {
    elf_file_record *t =
        l->abfd->target_vector->flavour == kox_flavour_elf ? elf_tdata(l->abfd) : nullptr;
    if (t == nullptr || t->local_tls_got == nullptr)
      continue;
    const size_t nlocals = std::min<size_t>(t->symtab_hdr.sh_info, t->symtab_hdr.sh_size / 16);
    for (size_t i = 0; i < nlocals; ++i) {
      if (t->local_tls_got[i] <= 0) {
        t->local_tls_got[i] = -1;
        continue;
      }
      t->local_tls_got[i] = static_cast<int32_t>(st.size);
      st.size += 8;
      ++st.relocs;
    }
  }
  if (htab->tls_ldm_got > 0 && linking_shared(info)) {
    htab->tls_ldm_got = static_cast<int32_t>(st.size);
    st.size += 8;
    ++st.relocs;
  } else {
    htab->tls_ldm_got = -1;
  }
  got->size = st.size;
  if (!elf_link_table(info)->dynamic_sections_created)
    gotplt->size = GOT_HEADER;
  kox_section *relgot = dynobj_section(info, ".rel.got");
  if (relgot != nullptr)
    relgot->size = 8 * st.relocs;
  else if (st.relocs != 0) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  for (kox_section *s : {got, gotplt, relgot}) {
    if (s == nullptr)
      continue;
    s->contents = static_cast<unsigned char *>(kox_zalloc(output_kox, s->size ? s->size : 1));
    if (s->contents == nullptr)
      return false;
  }
  return true;
}

// Fills the GOT slots: the symbol's address, or zero and a GLOB_DAT
// relocation for the dynamic linker.
bool fill_got(kox *output_kox, kox_link_request *info)
{
  kox_section *got = dynobj_section(info, ".got");
  if (got == nullptr || got->size == 0)
    return true;
  if (got->contents == nullptr) {
    kox_set_error(kox_error_invalid_operation); // never sized
    return false;
  }
  struct fill_state {
    kox *abfd;
    kox_link_request *info;
    kox_section *got, *relgot;
    uint32_t n;
    bool failed;
    // Appends a relocation for the GOT word at OFF to .rel.got.
    bool put(uint32_t off, uint32_t word)
    {
      if (relgot == nullptr || relgot->contents == nullptr || 8 * (uint64_t{n} + 1) > relgot->size)
        return false;
      Elf_Internal_Rela rel{output_address(got) + off, word, 0};
      kox_elf32_swap_reloc_out(abfd, &rel, relgot->contents + 8 * n++);
      return true;
    }
  } st{output_kox, info, got, dynobj_section(info, ".rel.got"), 0, false};
  elf_link_symbol_table *htab = elf_link_table(info);
  // The module words of the file-local variables' pairs (the offsets were
  // put in by the relocation pass, which knows the local symbols).
  for (elf_link_symbol_table::elf_loaded_file *l = htab->loaded; l != nullptr; l = l->next) {
    elf_file_record *t =
        l->abfd->target_vector->flavour == kox_flavour_elf ? elf_tdata(l->abfd) : nullptr;
    if (t == nullptr || t->local_tls_got == nullptr)
      continue;
    const size_t nlocals = std::min<size_t>(t->symtab_hdr.sh_info, t->symtab_hdr.sh_size / 16);
    for (size_t i = 0; i < nlocals; ++i) {
      const int32_t off = t->local_tls_got[i];
      if (off < 0)
        continue;
      if (uint64_t{static_cast<uint32_t>(off)} + 8 > got->size ||
          !st.put(static_cast<uint32_t>(off), R_386_TLS_DTPMOD32_TYPE)) {
        kox_set_error(kox_error_invalid_operation);
        return false;
      }
    }
  }
  if (htab->tls_ldm_got >= 0) {
    // The module of this object's block; the offsets are in the code.
    if (uint64_t{static_cast<uint32_t>(htab->tls_ldm_got)} + 8 > got->size ||
        !st.put(static_cast<uint32_t>(htab->tls_ldm_got), R_386_TLS_DTPMOD32_TYPE)) {
      kox_set_error(kox_error_invalid_operation);
      return false;
    }
  }
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *s = static_cast<fill_state *>(data);
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        if (h->root.type == kox_link_hash_indirect || h->root.type == kox_link_hash_warning ||
            h->got.offset < 0)
          return true;
        const uint32_t off = static_cast<uint32_t>(h->got.offset);
        const bool tls = h->got_kind == ELF_GOT_TLS_GD;
        if (uint64_t{off} + (tls ? 8 : 4) > s->got->size) {
          s->failed = true;
          return false;
        }
        const bool dynamic = got_slot_is_dynamic(h, s->info);
        const uint32_t sym = dynamic ? static_cast<uint32_t>(h->dynindx) << 8 : 0;
        if (dynamic && h->dynindx <= 0) {
          s->failed = true;
          return false;
        }
        const bool defined =
            h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak;
        kox_vma value = defined ? h->root.u.def.value + output_address(h->root.u.def.section) : 0;
        if (h->got_kind == ELF_GOT_TLS_IE_BOTH) {
          kox_putl32(0, s->got->contents + off); // refused by the relocation pass
          return true;
        }
        if (h->got_kind == ELF_GOT_TLS_IE_NEG) {
          kox_section *block = elf_link_table(s->info)->tls_sec;
          const kox_vma tls_end =
              block != nullptr ? block->vma + elf_link_table(s->info)->tls_size : 0;
          kox_putl32(dynamic || block == nullptr ? 0 : value - tls_end, s->got->contents + off);
          s->failed = dynamic && !s->put(off, sym | R_386_TLS_TPOFF_TYPE);
          return !s->failed;
        }
        if (h->got_kind == ELF_GOT_TLS_IE) {
          // The variable's offset below the thread pointer: from the
          // dynamic linker for another object's variable, else known here.
          kox_section *block = elf_link_table(s->info)->tls_sec;
          const kox_vma tls_end =
              block != nullptr ? block->vma + elf_link_table(s->info)->tls_size : 0;
          kox_putl32(dynamic || block == nullptr ? 0 : tls_end - value, s->got->contents + off);
          s->failed = dynamic && !s->put(off, sym | R_386_TLS_TPOFF32_TYPE);
          return !s->failed;
        }
        if (tls) {
          // Module and offset within its block, both for the dynamic
          // linker unless the variable is bound here.
          kox_section *block = elf_link_table(s->info)->tls_sec;
          kox_putl32(0, s->got->contents + off);
          kox_putl32(dynamic || block == nullptr ? 0 : value - block->vma,
                     s->got->contents + off + 4);
          s->failed = !s->put(off, sym | R_386_TLS_DTPMOD32_TYPE) ||
                      (dynamic && !s->put(off + 4, sym | R_386_TLS_DTPOFF32_TYPE));
          return !s->failed;
        }
        if (dynamic) {
          value = 0;
          s->failed = !s->put(off, sym | R_386_GLOB_DAT_TYPE);
        } else if (defined && linking_shared(s->info)) {
          s->failed = !s->put(off, R_386_RELATIVE_TYPE); // moves with the load address
        }
        kox_putl32(value, s->got->contents + off);
        return !s->failed;
      },
      &st);
  if (st.failed) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  return true;
}

bool elf_i386_size_dynamic_sections(kox *output_kox, kox_link_request *info)
{
  elf_link_symbol_table *htab = elf_link_table(info);
  if (!htab->dynamic_sections_created)
    return size_got(output_kox, info); // a GOT without dynamic sections
  kox_get_section_by_name(htab->dynobj, ".dynbss")->size = 0;
  plt_state st{info, 0, 0, false};
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *s = static_cast<plt_state *>(data);
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        if (h->root.type == kox_link_hash_indirect || h->root.type == kox_link_hash_warning)
          return true;
        if (linking_shared(s->info)) {
          // A shared object exports its definitions and imports what it
          // uses but lacks, unless they are hidden; calls to symbols that
          // may bind elsewhere go through the PLT.
          const bool defined_here =
              (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) &&
              (h->flags & ELF_LINK_DEF_REGULAR);
          const bool undefined =
              h->root.type == kox_link_hash_undefined || h->root.type == kox_link_hash_undefweak;
          const bool local = (h->other & 3) == STV_HIDDEN || (h->other & 3) == STV_INTERNAL ||
                             (h->flags & ELF_LINK_FORCED_LOCAL) ||
                             h == elf_link_table(s->info)->hgot;
          if (local)
            h->dynindx = -1; // never seen by the objects it is loaded with
          else if ((defined_here || undefined) && h->dynindx == -1 &&
                   !kox_elf_link_record_dynamic_symbol(s->info, h)) {
            s->failed = true;
            return false;
          }
          if (h->plt.refcount > 0 && preemptible(h, s->info)) {
            ++s->entries;
            h->plt.offset = static_cast<int32_t>(s->entries * PLT_ENTRY);
          } else {
            h->plt.offset = -1;
          }
          // Direct references bound elsewhere at run time, unless they
          // reach the symbol through its PLT entry.
          if (h->pc_relocs != 0 && preemptible(h, s->info) && h->plt.offset <= 0) {
            kox_section *reldyn = dynobj_section(s->info, ".rel.dyn");
            if (reldyn != nullptr)
              reldyn->size += 8 * h->pc_relocs;
            if (h->pc_relocs_read_only)
              elf_link_table(s->info)->text_relocs = true;
          }
          return true;
        }
        const bool from_shared =
            (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) &&
            (h->flags & ELF_LINK_DEF_DYNAMIC) && (h->flags & ELF_LINK_DEF_REGULAR) == 0;
        if (from_shared && h->type != STT_FUNC && (h->flags & ELF_LINK_NON_GOT_REF)) {
          // The executable reads the object's data directly: the data is
          // copied into the executable at start-up and lives there.
          h->plt.offset = -1;
          kox_section *dynbss = kox_get_section_by_name(elf_link_table(s->info)->dynobj, ".dynbss");
          uint32_t power = h->size >= 8 ? 3 : h->size >= 4 ? 2 : h->size >= 2 ? 1 : 0;
          kox_vma a = kox_vma{1} << power;
          kox_vma at = (dynbss->size + a - 1) & ~(a - 1);
          dynbss->size = at + h->size;
          if (power > dynbss->alignment_power)
            dynbss->alignment_power = power;
          h->root.u.def.section = dynbss;
          h->root.u.def.value = at;
          h->flags |= ELF_LINK_NEEDS_COPY;
          ++s->copies;
          if (!kox_elf_link_record_dynamic_symbol(s->info, h)) {
            s->failed = true;
            return false;
          }
          return true;
        }
        if (h->plt.refcount > 0 && from_shared) {
          if (!kox_elf_link_record_dynamic_symbol(s->info, h)) {
            s->failed = true;
            return false;
          }
          ++s->entries;
          h->plt.offset = static_cast<int32_t>(s->entries * PLT_ENTRY);
        } else {
          h->plt.offset = -1;
        }
        return true;
      },
      &st);
  if (st.failed)
    return false;
  kox *dynobj = htab->dynobj;
  kox_section *plt = kox_get_section_by_name(dynobj, ".plt");
  kox_section *gotplt = kox_get_section_by_name(dynobj, ".got.plt");
  kox_section *relplt = kox_get_section_by_name(dynobj, ".rel.plt");
  plt->size = st.entries != 0 ? (st.entries + 1) * PLT_ENTRY : 0;
  gotplt->size = GOT_HEADER + 4 * st.entries;
  relplt->size = 8 * st.entries;
  kox_section *relbss = kox_get_section_by_name(dynobj, ".rel.bss");
  relbss->size = 8 * st.copies;
  // .rel.dyn was sized by the relocation scan; the relocation pass fills
  // it from the start.
  kox_section *reldyn = kox_get_section_by_name(dynobj, ".rel.dyn");
  if (reldyn != nullptr)
    reldyn->reloc_count = 0;
  for (kox_section *s : {plt, gotplt, relplt, relbss, reldyn}) {
    if (s == nullptr)
      continue;
    s->contents = static_cast<unsigned char *>(kox_zalloc(output_kox, s->size ? s->size : 1));
    if (s->contents == nullptr)
      return false;
  }
  return size_got(output_kox, info);
}

bool elf_i386_finish_dynamic_sections(kox *output_kox, kox_link_request *info)
{
  elf_link_symbol_table *htab = elf_link_table(info);
  if (!fill_got(output_kox, info))
    return false;
  if (!htab->dynamic_sections_created)
    return true; // .got.plt's header stays zero without a .dynamic
  kox *dynobj = htab->dynobj;
  kox_section *plt = kox_get_section_by_name(dynobj, ".plt");
  kox_section *gotplt = kox_get_section_by_name(dynobj, ".got.plt");
  kox_section *relplt = kox_get_section_by_name(dynobj, ".rel.plt");
  kox_section *dynamic = kox_get_section_by_name(dynobj, ".dynamic");
  auto addr = [](const kox_section *s) {
    return s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
  };
  const kox_vma got = addr(gotplt), pltaddr = addr(plt);
  kox_putl32(addr(dynamic), gotplt->contents);
  const bool pic = linking_shared(info);
  if (plt->size != 0 && pic) {
    // pushl 4(%ebx); jmp *8(%ebx): the object's code keeps its GOT address
    // in %ebx, wherever it was loaded.
    static const unsigned char first[PLT_ENTRY] = {0xff, 0xb3, 4, 0, 0, 0, 0xff, 0xa3, 8, 0, 0, 0};
    memcpy(plt->contents, first, PLT_ENTRY);
  } else if (plt->size != 0) {
    // pushl GOT+4; jmp *GOT+8; the dynamic linker fills both words.
    unsigned char *p = plt->contents;
    p[0] = 0xff;
    p[1] = 0x35;
    kox_putl32(got + 4, p + 2);
    p[6] = 0xff;
    p[7] = 0x25;
    kox_putl32(got + 8, p + 8);
  }
  struct copy_state {
    kox *abfd;
    kox_section *relbss;
    uint32_t n;
  } cst{output_kox, kox_get_section_by_name(dynobj, ".rel.bss"), 0};
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *s = static_cast<copy_state *>(data);
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        if ((h->flags & ELF_LINK_NEEDS_COPY) == 0 || h->root.type == kox_link_hash_indirect ||
            h->root.type == kox_link_hash_warning || 8 * (s->n + 1) > s->relbss->size)
          return true;
        kox_section *sec = h->root.u.def.section;
        kox_vma where = h->root.u.def.value + sec->output_offset +
                        (sec->output_section != nullptr ? sec->output_section->vma : 0);
        Elf_Internal_Rela rel{where, static_cast<uint32_t>(h->dynindx) << 8 | R_386_COPY_TYPE, 0};
        kox_elf32_swap_reloc_out(s->abfd, &rel, s->relbss->contents + 8 * s->n++);
        return true;
      },
      &cst);
  struct state {
    kox *abfd;
    kox_section *plt, *gotplt, *relplt;
    kox_vma got, pltaddr;
    bool pic;
  } st{output_kox, plt, gotplt, relplt, got, pltaddr, pic};
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *s = static_cast<state *>(data);
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        if (h->plt.offset <= 0 || h->root.type == kox_link_hash_indirect ||
            h->root.type == kox_link_hash_warning)
          return true;
        uint32_t n = static_cast<uint32_t>(h->plt.offset) / PLT_ENTRY - 1;
        kox_vma slot = s->got + GOT_HEADER + 4 * n;
        kox_vma entry = s->pltaddr + static_cast<kox_vma>(h->plt.offset);
        unsigned char *p = s->plt->contents + h->plt.offset;
        // jmp *slot (in a shared object: *offset(%ebx)); pushl relocation
        // offset; jmp to the first entry.
        p[0] = 0xff;
        p[1] = s->pic ? 0xa3 : 0x25;
        kox_putl32(s->pic ? GOT_HEADER + 4 * n : slot, p + 2);
        p[6] = 0x68;
        kox_putl32(n * 8, p + 7);
        p[11] = 0xe9;
        kox_putl32(s->pltaddr - (entry + PLT_ENTRY), p + 12);
        // The slot first leads back to the push, for lazy binding.
        kox_putl32(entry + 6, s->gotplt->contents + GOT_HEADER + 4 * n);
        Elf_Internal_Rela rel{slot, static_cast<uint32_t>(h->dynindx) << 8 | R_386_JUMP_SLOT_TYPE,
                              0};
        kox_elf32_swap_reloc_out(s->abfd, &rel, s->relplt->contents + 8 * n);
        return true;
      },
      &st);
  return true;
}

} // namespace

namespace {

elf_backend_record make_i386_backend()
{
  elf_backend_record b{};
  b.arch = kox_arch_i386;
  b.elf_machine_code = EM_386;
  b.maxpagesize = 0x1000;
  b.dynamic_sec_flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS |
                        KOX_SEC_CONTENTS_IN_MEMORY | KOX_SEC_LINKER_CREATED;
  b.elf_info_to_howto = elf_i386_set_howto;
  b.elf_info_to_howto_rel = elf_i386_set_howto;
  b.elf_backend_fake_sections = elf_i386_section_header_hook;
  b.elf_backend_sprintf_vma = _kox_elf_sprintf_vma;
  b.elf_backend_fprintf_vma = _kox_elf_fprintf_vma;
  b.elf_backend_reloc_type_class = elf_i386_dynamic_reloc_class;
  b.elf_backend_grok_prstatus = elf_i386_core_status_note;
  b.elf_backend_grok_psinfo = elf_i386_core_process_note;
  b.plt_sym_val = elf_i386_plt_entry_address;
  b.s = &_kox_elf32_size_info;
  b.got_header_size = 12;
  b.elf_backend_can_make_relative_eh_frame = _kox_elf_can_make_relative;
  b.elf_backend_can_make_lsda_relative_eh_frame = _kox_elf_can_make_relative;
  b.elf_backend_encode_eh_address = _kox_elf_encode_eh_address;
  b.can_refcount = true;
  b.can_gc_sections = true;
  b.gc_mark_hook = elf_i386_gc_mark_target;
  b.gc_sweep_hook = elf_i386_gc_release_relocs;
  b.elf_backend_relocate_section = elf_i386_relocate_section;
  b.check_relocs = elf_i386_check_relocs;
  b.create_dynamic_sections = elf_i386_create_dynamic_sections;
  b.size_dynamic_sections = elf_i386_size_dynamic_sections;
  b.finish_dynamic_sections = elf_i386_finish_dynamic_sections;
  b.may_use_rel_p = true;
  return b;
}

const elf_backend_record i386_backend = make_i386_backend();

elf_backend_record make_i386_freebsd_backend()
{
  elf_backend_record b = make_i386_backend();
  b.elf_backend_post_process_headers = elf_i386_freebsd_mark_osabi;
  return b;
}

const elf_backend_record i386_freebsd_backend = make_i386_freebsd_backend();

kox_target make_i386(const char *name, const elf_backend_record *backend)
{
  kox_target v;
  _kox_elf32_fill_vector(&v, name, KOX_ENDIAN_LITTLE, backend);
  v.set_format[kox_object] = elf_i386_new_object_data;
  v.is_local_label_name = elf_i386_local_label_p;
  v.reloc_type_lookup = elf_i386_lookup_howto_by_code;
  v.link_add_symbols = kox_elf_link_add_symbols;
  v.gc_sections = kox_elf_gc_sections;
  v.section_already_linked = _kox_elf_section_already_linked;
  v.link_hash_table_create = _kox_elf_link_hash_table_create;
  v.final_link = kox_elf_final_link;
  return v;
}

} // namespace

const kox_target kox_elf32_i386_vec = make_i386("elf32-i386", &i386_backend);
const kox_target kox_elf32_i386_freebsd_vec =
    make_i386("elf32-i386-freebsd", &i386_freebsd_backend);
