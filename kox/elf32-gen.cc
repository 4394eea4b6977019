// The generic ELF32 vectors "elf32-little" and "elf32-big": they read files
// of any machine that no specific vector claims.
#include "kox/elf-kox.h"

namespace {

// One entry serves every relocation type: sizes and masks are zero and there is no handler, so it
// names a relocation without describing any change to contents.
const reloc_howto dummy_howto = {0,       0,         0,     0, false, 0,    complain_overflow_dont,
                                 nullptr, "UNKNOWN", false, 0, 0,     false};

// The relocation record is ignored, so an unknown type is no error here; refusal is left to the
// link hook below.
void elf_generic_info_to_howto(kox *, reloc_entry *cache_ptr, const Elf_Internal_Rela *)
{
  cache_ptr->howto = &dummy_howto;
}

// Relocatable objects of an unknown machine cannot be linked: their
// relocations mean nothing to this library.
bool elf32_generic_link_add_symbols(kox *abfd, kox_link_request *info)
{
  // All sections are checked before the generic routine runs, so a refused file adds no symbols to
  // the link.
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (s->flags & KOX_SEC_HAS_RELOCS) {
      (*_kox_error_handler)(_("%B: Relocations in generic ELF (EM: %d)"), abfd,
                            static_cast<int>(elf_tdata(abfd)->ehdr.e_machine));
      kox_set_error(kox_error_wrong_format);
      return false;
    }
  return _kox_generic_link_add_symbols(abfd, info);
}

elf_backend_record make_generic_backend()
{
  elf_backend_record b{};
  b.arch = kox_arch_unknown;
  b.elf_machine_code = 0;
  b.maxpagesize = 1;
  b.dynamic_sec_flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS |
                        KOX_SEC_CONTENTS_IN_MEMORY | KOX_SEC_LINKER_CREATED;
  b.elf_info_to_howto = elf_generic_info_to_howto;
  b.elf_info_to_howto_rel = elf_generic_info_to_howto;
  b.elf_backend_sprintf_vma = _kox_elf_sprintf_vma;
  b.elf_backend_fprintf_vma = _kox_elf_fprintf_vma;
  b.elf_backend_reloc_type_class = _kox_elf_reloc_type_class;
  b.s = &_kox_elf32_size_info;
  b.may_use_rela_p = true;
  b.default_use_rela_p = true;
  return b;
}

// Must stay above the two vectors: they are given its address, and objects in one file are
// initialized in order.
const elf_backend_record generic_backend = make_generic_backend();

kox_target make_generic(const char *name, kox_endian order, const kox_target *alternative)
{
  kox_target v;
  _kox_elf32_fill_vector(&v, name, order, &generic_backend);
  // Set after the fill, so that these two values are the ones that stand.
  v.link_add_symbols = elf32_generic_link_add_symbols;
  v.alternative_target = alternative;
  return v;
}

} // namespace

// The vectors name each other as alternatives; only the address is taken, so the second need not
// be initialized yet.
const kox_target kox_elf32_little_generic_vec =
    make_generic("elf32-little", KOX_ENDIAN_LITTLE, &kox_elf32_big_generic_vec);
const kox_target kox_elf32_big_generic_vec =
    make_generic("elf32-big", KOX_ENDIAN_BIG, &kox_elf32_little_generic_vec);
