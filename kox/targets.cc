// The table of target vectors, the default vector, the triplet patterns
// that select a vector, and the vectors of formats whose readers are not in
// the library yet (they are registered by name so lookups and detection see
// the whole table; their recognisers decline every file).  The dump formats
// and the traditional core format define their vectors in their own modules.
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>

#include "kox/libkox.h"
#include "kox/targets.h"

const kox_target *_kox_dummy_target(kox *)
{
  kox_set_error(kox_error_wrong_format);
  return nullptr;
}

char *_kox_nocore_core_file_failing_command(kox *)
{
  kox_set_error(kox_error_invalid_operation);
  return nullptr;
}

int _kox_nocore_core_file_failing_signal(kox *)
{
  kox_set_error(kox_error_invalid_operation);
  return 0;
}

bool _kox_nocore_core_file_matches_executable_p(kox *, kox *)
{
  kox_set_error(kox_error_invalid_operation);
  return false;
}

void _kox_fill_byteorder(kox_target *v, kox_endian data, kox_endian header)
{
  auto fill = [](kox_endian order, auto &g64, auto &gs64, auto &p64, auto &g32, auto &gs32,
                 auto &p32, auto &g16, auto &gs16, auto &p16) {
    if (order == KOX_ENDIAN_LITTLE) {
      g64 = kox_getl64;
      gs64 = kox_getl_signed_64;
      p64 = kox_putl64;
      g32 = kox_getl32;
      gs32 = kox_getl_signed_32;
      p32 = kox_putl32;
      g16 = kox_getl16;
      gs16 = kox_getl_signed_16;
      p16 = kox_putl16;
    } else {
      g64 = kox_getb64;
      gs64 = kox_getb_signed_64;
      p64 = kox_putb64;
      g32 = kox_getb32;
      gs32 = kox_getb_signed_32;
      p32 = kox_putb32;
      g16 = kox_getb16;
      gs16 = kox_getb_signed_16;
      p16 = kox_putb16;
    }
  };
  fill(data, v->getx64, v->getx_signed_64, v->putx64, v->getx32, v->getx_signed_32, v->putx32,
       v->getx16, v->getx_signed_16, v->putx16);
  fill(header, v->h_getx64, v->h_getx_signed_64, v->h_putx64, v->h_getx32, v->h_getx_signed_32,
       v->h_putx32, v->h_getx16, v->h_getx_signed_16, v->h_putx16);
}

void _kox_fill_stub_vector(kox_target *v)
{
  v->check_format[kox_unknown] = _kox_dummy_target;
  v->check_format[kox_object] = _kox_dummy_target;
  v->check_format[kox_archive] = _kox_dummy_target;
  v->check_format[kox_core] = _kox_dummy_target;
  for (auto &slot : v->set_format)
    kox_stub_fail(slot);
  for (auto &slot : v->write_contents)
    kox_stub_fail(slot);
  kox_stub_true(v->close_and_cleanup);
  kox_stub_true(v->free_cached_info);
  kox_stub_true(v->new_section_hook);
  v->get_section_contents = _kox_generic_get_section_contents;
  v->get_section_contents_in_window = _kox_generic_get_section_contents_in_window;
  kox_stub_true(v->copy_private_kox_data);
  kox_stub_true(v->private_stub_a);
  kox_stub_true(v->copy_private_section_data);
  kox_stub_true(v->copy_private_symbol_data);
  kox_stub_true(v->copy_private_header_data);
  kox_stub_true(v->private_stub_b);
  kox_stub_true(v->print_private_kox_data);
  v->core_file_failing_command = _kox_nocore_core_file_failing_command;
  v->core_file_failing_signal = _kox_nocore_core_file_failing_signal;
  v->core_file_matches_executable_p = _kox_nocore_core_file_matches_executable_p;
  kox_stub_fail(v->slurp_armap);
  kox_stub_fail(v->slurp_extended_name_table);
  kox_stub_fail(v->construct_extended_name_table);
  kox_stub_zero(v->truncate_arname);
  kox_stub_fail(v->write_armap);
  kox_stub_fail(v->read_ar_hdr);
  kox_stub_fail(v->openr_next_archived_file);
  kox_stub_fail(v->get_elt_at_index);
  kox_stub_n1(v->stat_arch_elt);
  kox_stub_true(v->update_armap_timestamp);
  kox_stub_n1(v->get_symtab_upper_bound);
  kox_stub_n1(v->canonicalize_symtab);
  v->make_empty_symbol = _kox_generic_make_empty_symbol;
  kox_stub_zero(v->print_symbol);
  v->get_symbol_info = [](kox *, kox_symbol *s, symbol_info *r) { kox_symbol_info(s, r); };
  v->is_local_label_name = kox_generic_is_local_label_name;
  kox_stub_fail(v->symbol_stub_c);
  kox_stub_fail(v->get_lineno);
  kox_stub_fail(v->find_nearest_line);
  kox_stub_fail(v->make_debug_symbol);
  v->read_minisymbols = _kox_generic_read_minisymbols;
  v->minisymbol_to_symbol = _kox_generic_minisymbol_to_symbol;
  kox_stub_n1(v->get_reloc_upper_bound);
  kox_stub_n1(v->canonicalize_reloc);
  v->reloc_type_lookup = kox_default_reloc_type_lookup;
  v->set_arch_mach = kox_default_set_arch_mach;
  kox_stub_fail(v->set_section_contents);
  kox_stub_zero(v->sizeof_headers);
  v->get_relocated_section_contents = kox_generic_get_relocated_section_contents;
  v->relax_section = kox_generic_relax_section;
  v->link_hash_table_create = _kox_generic_link_hash_table_create;
  v->link_hash_table_free = _kox_generic_link_hash_table_free;
  v->link_add_symbols = _kox_generic_link_add_symbols;
  v->link_just_syms = _kox_generic_link_just_syms;
  v->final_link = _kox_generic_final_link;
  v->link_split_section = _kox_generic_link_split_section;
  v->gc_sections = kox_generic_gc_sections;
  v->merge_sections = kox_generic_merge_sections;
  v->is_group_section = kox_generic_is_group_section;
  v->discard_group = kox_generic_discard_group;
  v->section_already_linked = _kox_generic_section_already_linked;
  kox_stub_n1(v->get_dynamic_symtab_upper_bound);
  kox_stub_n1(v->canonicalize_dynamic_symtab);
  kox_stub_n1(v->get_synthetic_symtab);
  kox_stub_n1(v->get_dynamic_reloc_upper_bound);
  kox_stub_n1(v->canonicalize_dynamic_reloc);
}

const kox_target *const kox_target_vector[] = {&kox_elf32_i386_vec,
                                               &i386linux_vec,
                                               &kox_efi_app_ia32_vec,
                                               &kox_coff_i386_vec,
                                               &kox_elf32_little_generic_vec,
                                               &kox_elf32_big_generic_vec,
                                               &srec_vec,
                                               &symbolsrec_vec,
                                               &tekhex_vec,
                                               &binary_vec,
                                               &ihex_vec,
                                               &trad_core_vec,
                                               nullptr};
const size_t _kox_target_vector_entries = sizeof kox_target_vector / sizeof kox_target_vector[0];

const kox_target *kox_default_vector[] = {&kox_elf32_i386_vec, nullptr};
const kox_target *const kox_associated_vector[] = {nullptr};

namespace {

// Target-triplet patterns; a pattern without a vector takes the vector of
// the next pattern below it that has one.
struct triplet_row {
  const char *pattern;
  const kox_target *vector;
};

const triplet_row triplets[] = {
    {"i[3-7]86-*-sysv4*", nullptr},
    {"i[3-7]86-*-unixware*", nullptr},
    {"i[3-7]86-*-elf", nullptr},
    {"i[3-7]86-*-sco3.2v5*", nullptr},
    {"i[3-7]86-*-dgux*", nullptr},
    {"i[3-7]86-*-sysv5*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-solaris2*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-kaos*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-nto*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-aros*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-chorus*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-rtemself*", nullptr},
    {"i[3-7]86-*-rtems*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-netbsdelf*", nullptr},
    {"i[3-7]86-*-netbsd*-gnu*", nullptr},
    {"i[3-7]86-*-knetbsd*-gnu", &kox_elf32_i386_vec},
    {"i[3-7]86-*-openbsd*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-netware*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-linux*aout*", &i386linux_vec},
    {"i[3-7]86-*-linux-gnu*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-lynxos*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-gnu*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-moss*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-beoself*", nullptr},
    {"i[3-7]86-*-beos*", &kox_elf32_i386_vec},
    {"i[3-7]86-*-vxworks", &kox_elf32_i386_vec},
    {"i[3-7]86-*-chaos", &kox_elf32_i386_vec},
};

const kox_target *find_target(const char *name)
{
  for (const kox_target *const *t = kox_target_vector; *t != nullptr; ++t)
    if (strcmp(name, (*t)->name) == 0)
      return *t;
  const size_t n = sizeof triplets / sizeof triplets[0];
  for (size_t i = 0; i < n; ++i) {
    if (fnmatch(triplets[i].pattern, name, 0) != 0)
      continue;
    for (size_t j = i; j < n; ++j)
      if (triplets[j].vector != nullptr)
        return triplets[j].vector;
  }
  kox_set_error(kox_error_invalid_target);
  return nullptr;
}

} // namespace

const kox_target *kox_find_target(const char *target_name, kox *abfd)
{
  const char *targname = target_name ? target_name : getenv("VELTARGET");
  if (targname != nullptr && strcmp(targname, "default") != 0) {
    abfd->default_target_used = false;
    const kox_target *target = find_target(targname);
    if (target == nullptr)
      return nullptr;
    abfd->target_vector = target;
    return target;
  }
  abfd->default_target_used = true;
  abfd->target_vector = kox_default_vector[0] ? kox_default_vector[0] : kox_target_vector[0];
  return abfd->target_vector;
}

bool kox_set_default_target(const char *name)
{
  if (kox_default_vector[0] != nullptr && strcmp(name, kox_default_vector[0]->name) == 0)
    return true;
  const kox_target *target = find_target(name);
  if (target == nullptr)
    return false;
  kox_default_vector[0] = target;
  return true;
}

const char **kox_target_list()
{
  size_t vec_length = _kox_target_vector_entries;
  auto **name_list = static_cast<const char **>(kox_malloc((vec_length + 1) * sizeof(char *)));
  if (name_list == nullptr)
    return nullptr;
  const char **name_ptr = name_list;
  for (const kox_target *const *t = kox_target_vector; *t != nullptr; ++t)
    if (t == kox_target_vector || *t != kox_target_vector[0])
      *name_ptr++ = (*t)->name;
  *name_ptr = nullptr;
  return name_list;
}

const kox_target *kox_search_for_target(bool (*pred)(const kox_target *, void *), void *arg)
{
  for (const kox_target *const *t = kox_target_vector; *t != nullptr; ++t)
    if (pred(*t, arg))
      return *t;
  return nullptr;
}
