// Fuzz target: opens the input as an ELF object and runs the link-time
// section editors over it: every ".stab" section with the file's
// ".stabstr" through stabs merging, discarding, offset mapping and writing,
// and every mergeable section through the merger, offset mapping and
// writing.  Failures are fine; crashes and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kox/elf-kox.h"
#include "kox/elf-link.h"
#include "kox/kox.h"
#include "kox/libkox.h"
#include "kox/merge.h"
#include "kox/stabs.h"
#include "tests/support/kox-open.h"

namespace {

void quiet_handler(const char *, ...)
{
}

// Deleted-symbol answers taken from the input bytes.
struct cookie {
  const uint8_t *data;
  size_t size;
};

bool deleted_p(kox_vma off, void *c)
{
  auto *k = static_cast<cookie *>(c);
  return k->size != 0 && (k->data[off % k->size] & 1) != 0;
}

bool is_stab_name(const char *n)
{
  return strcmp(n, ".stab") == 0 || (strncmp(n, ".stab.", 6) == 0 && n[6] >= '0' && n[6] <= '9');
}

// Output sections of one run; sized before the first write fixes the
// output's layout.
struct outputs {
  kox_section *stab, *stabstr, *merged;
};

void link_stabs(kox *in, const outputs &o, stabs_link_info &sinfo, const cookie &k)
{
  kox_section *str = kox_get_section_by_name(in, ".stabstr");
  if (str == nullptr)
    return;
  kox_size_type stroff = 0;
  for (kox_section *s = in->sections; s != nullptr; s = s->next) {
    if (!is_stab_name(s->name) || s->size > (1u << 20))
      continue;
    s->output_section = o.stab;
    void *info = nullptr;
    if (!_kox_link_section_stabs(in, &sinfo, s, str, &info, &stroff) || info == nullptr)
      continue;
    elf_section_data(s)->sec_info = info;
    s->info_kind = sec_info_stabs;
    _kox_discard_section_stabs(in, s, info, deleted_p, const_cast<cookie *>(&k));
    for (kox_vma off = 0; off <= s->raw_size + 12; off += 4)
      _kox_stab_section_offset(s, info, off);
    s->output_offset = o.stab->size;
    o.stab->size += s->size;
  }
  if (sinfo.stabstr != nullptr) {
    o.stabstr->size = sinfo.stabstr->size;
    sinfo.stabstr->output_section = o.stabstr;
  }
}

void write_stabs(kox *in, kox *out, const outputs &o, stabs_link_info &sinfo)
{
  for (kox_section *s = in->sections; s != nullptr; s = s->next) {
    if (s->output_section != o.stab || s->info_kind != sec_info_stabs)
      continue;
    unsigned char *c = nullptr;
    if (kox_malloc_and_get_section(in, s, &c))
      _kox_write_section_stabs(out, &sinfo, s, &elf_section_data(s)->sec_info, c);
    free(c);
  }
  _kox_write_stab_strings(out, &sinfo);
}

void merge(kox *in, kox *out, const outputs &o, kox_link_request &info)
{
  for (kox_section *s = in->sections; s != nullptr; s = s->next)
    if ((s->flags & KOX_SEC_MERGE) != 0 && s->size <= (1u << 20) && s->output_section == nullptr)
      s->output_section = o.merged;
  info.input_kox = in;
  _kox_elf_merge_sections(out, &info);
  for (kox_section *s = in->sections; s != nullptr; s = s->next) {
    if (s->output_section != o.merged || s->info_kind != sec_info_merge)
      continue;
    void *si = elf_section_data(s)->sec_info;
    for (kox_vma off = 0; off <= s->raw_size + 1; ++off) {
      kox_section *t = s;
      _kox_merged_section_offset(out, &t, si, off);
    }
    s->output_offset = o.merged->size;
    o.merged->size += s->size;
  }
}

void write_merged(kox *in, kox *out, const outputs &o)
{
  for (kox_section *s = in->sections; s != nullptr; s = s->next)
    if (s->output_section == o.merged && s->info_kind == sec_info_merge)
      _kox_write_merged_section(out, s, elf_section_data(s)->sec_info);
}

void run(kox *in, kox *out, const cookie &k)
{
  outputs o{kox_make_section(out, ".stab.out"), kox_make_section(out, ".stabstr.out"),
            kox_make_section(out, ".merged.out")};
  if (o.stab == nullptr || o.stabstr == nullptr || o.merged == nullptr)
    return;
  o.stab->flags = o.stabstr->flags = o.merged->flags = KOX_SEC_HAS_CONTENTS;
  kox_link_request info{};
  info.hash = _kox_elf_link_hash_table_create(out);
  if (info.hash == nullptr)
    return;
  stabs_link_info sinfo{};
  link_stabs(in, o, sinfo, k);
  merge(in, out, o, info);
  if (kox_set_section_contents(out, o.stab, nullptr, 0, 0)) {
    write_stabs(in, out, o, sinfo);
    write_merged(in, out, o);
  }
  if (sinfo.strings != nullptr)
    _kox_stringtab_free(sinfo.strings);
  if (sinfo.includes != nullptr) {
    kox_hash_table_free(sinfo.includes);
    free(sinfo.includes);
  }
  _kox_merge_free_groups(elf_link_table(&info)->merge_info);
  kox_hash_table_free(&info.hash->table);
  free(info.hash);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kox_set_error_handler(quiet_handler);
  kox *in = koxtest::open_memory(data, size, "elf32-i386");
  if (in == nullptr)
    return 0;
  if (kox_check_format(in, kox_object) && in->format_data != nullptr) {
    cookie k{data, size};
    kox *out = kox_openw("/dev/null", "elf32-i386");
    if (out != nullptr && kox_set_format(out, kox_object))
      run(in, out, k);
    if (out != nullptr)
      kox_close(out);
  }
  kox_close(in);
  return 0;
}
