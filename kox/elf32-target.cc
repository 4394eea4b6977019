// The template every ELF32 target vector is filled from: the generic ELF
// operations in the vector's slots, with the back end's record attached.
#include <cstdio>

#include "kox/elf-kox.h"
#include "kox/archive.h"
#include "kox/elf-output.h"
#include "kox/elf-print.h"
#include "kox/elfcore.h"
#include "kox/merge.h"
#include "kox/targets.h"

// Writes at least eight hex digits with leading zeros, so 0x1000 becomes "00001000". For a value
// within 32 bits BUF needs nine bytes, the last for the terminating null. The cast makes the
// argument match %lx whatever integer type kox_vma is.
void _kox_elf_sprintf_vma(kox *, char *buf, kox_vma value)
{
  sprintf(buf, "%08lx", static_cast<unsigned long>(value));
}

// STREAM must be a FILE pointer passed as void. The text is the same as that of
// _kox_elf_sprintf_vma, so a change to one format belongs in both.
void _kox_elf_fprintf_vma(kox *, void *stream, kox_vma value)
{
  fprintf(static_cast<FILE *>(stream), "%08lx", static_cast<unsigned long>(value));
}

// Order matters here. The vector is cleared first, then the three fill calls run, and the ELF
// assignments come last so that they replace whatever those calls left in the same slots. Moving a
// fill call further down could undo an ELF slot.
void _kox_elf32_fill_vector(kox_target *v, const char *name, kox_endian order,
                            const elf_backend_record *backend)
{
  *v = kox_target{};
  v->name = name;
  v->flavour = kox_flavour_elf;
  v->byteorder = order;
  v->header_byteorder = order;
  v->object_flags = 0x1ff;
  v->section_flags = 0xe20d027f;
  v->symbol_leading_char = 0;
  v->ar_pad_char = '/';
  // An ar header has 16 bytes for the member name and '/' ends it, which leaves 15 for the name.
  v->ar_max_namelen = 15;
  _kox_fill_byteorder(v, order, order);
  _kox_fill_stub_vector(v);
  _kox_archive_fill_coff_vector(v);
  v->check_format[kox_object] = kox_elf32_object_p;
  v->check_format[kox_core] = kox_elf32_core_file_p;
  v->core_file_failing_command = kox_elf32_core_file_failing_command;
  v->core_file_failing_signal = kox_elf32_core_file_failing_signal;
  v->core_file_matches_executable_p = kox_elf32_core_file_matches_executable_p;
  v->set_format[kox_object] = kox_elf_mkobject;
  v->set_format[kox_core] = kox_elf_mkcorefile;
  v->write_contents[kox_object] = _kox_elf_write_object_contents;
  v->write_contents[kox_core] = _kox_elf_write_corefile_contents;
  v->close_and_cleanup = _kox_elf_close_and_cleanup;
  v->print_private_kox_data = _kox_elf_print_private_kox_data;
  v->print_symbol = kox_elf_print_symbol;
  v->copy_private_kox_data = _kox_elf_copy_private_kox_data;
  v->copy_private_section_data = _kox_elf_copy_private_section_data;
  v->copy_private_symbol_data = _kox_elf_copy_private_symbol_data;
  v->copy_private_header_data = _kox_elf_copy_private_header_data;
  v->new_section_hook = _kox_elf_new_section_hook;
  v->get_symtab_upper_bound = _kox_elf_get_symtab_upper_bound;
  v->canonicalize_symtab = _kox_elf_canonicalize_symtab;
  v->make_empty_symbol = _kox_elf_make_empty_symbol;
  v->get_symbol_info = _kox_elf_get_symbol_info;
  v->is_local_label_name = _kox_elf_is_local_label_name;
  v->get_lineno = _kox_elf_get_lineno;
  v->find_nearest_line = _kox_elf_find_nearest_line;
  v->make_debug_symbol = nullptr;
  v->get_reloc_upper_bound = _kox_elf_get_reloc_upper_bound;
  v->canonicalize_reloc = _kox_elf_canonicalize_reloc;
  v->set_arch_mach = _kox_elf_set_arch_mach;
  v->set_section_contents = _kox_elf_set_section_contents;
  v->sizeof_headers = _kox_elf_sizeof_headers;
  v->is_group_section = kox_elf_is_group_section;
  v->discard_group = kox_elf_discard_group;
  v->get_dynamic_symtab_upper_bound = _kox_elf_get_dynamic_symtab_upper_bound;
  v->canonicalize_dynamic_symtab = _kox_elf_canonicalize_dynamic_symtab;
  v->get_synthetic_symtab = _kox_elf_get_synthetic_symtab;
  v->get_dynamic_reloc_upper_bound = _kox_elf_get_dynamic_reloc_upper_bound;
  v->canonicalize_dynamic_reloc = _kox_elf_canonicalize_dynamic_reloc;
  v->merge_sections = _kox_elf_merge_sections;
  v->link_just_syms = _kox_elf_link_just_syms;
  // The pointer is stored, not the record, so the record must outlive the vector. It must not be
  // null either: _kox_elf_machine_claimed reads through it for each vector of ELF flavour.
  v->backend_data = backend;
}
