// Driver of the a.out tests: prints what the library reads from an a.out
// file, copies one through the library's writer, and links a.out objects
// with the library's a.out linker the way a link editor would drive it
// (section placement, commons, link orders, then the final link).
//
//   aout-probe dump FILE
//   aout-probe copy IN OUT
//   aout-probe link [-r] [-e SYMBOL] OUT IN...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kox/aoutx.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

// Runs one of three commands on files opened with this target name. Dump prints what the reader
// returns, copy passes the same data from a reader to a writer, and link loads symbols, lays out
// three output sections and starts the final link. In dump and copy the symbol table is read
// before the relocations, which are built against it. Results and link reports go to stdout and
// library errors to stderr; the exit status is 1 for a failed operation and 2 for bad usage.
const char *const VEC = "a.out-i386-linux";

// Ends the process on failure, so callers use the result without a null check. An archive is
// refused here; link opens its inputs itself because it accepts both kinds.
kox *open_object(const char *name)
{
  kox *abfd = kox_openr(koxtest::lasting_name(name), VEC);
  if (abfd == nullptr || !kox_check_format(abfd, kox_object)) {
    fprintf(stderr, "%s: %s\n", name, kox_errmsg(kox_get_error()));
    exit(1);
  }
  return abfd;
}

int dump(const char *name)
{
  kox *abfd = open_object(name);
  aout_data *d = aout_data_of(abfd);
  printf("header info=0x%x entry=0x%x flags=0x%x\n", d->hdr->a_info, abfd->start_address,
         abfd->flags);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    printf("section %s vma=0x%x size=0x%x filepos=0x%llx flags=0x%x align=%u\n", s->name, s->vma,
           s->size, static_cast<unsigned long long>(s->file_offset), s->flags, s->alignment_power);
  long storage = kox_get_symtab_upper_bound(abfd);
  if (storage < 0) {
    fprintf(stderr, "%s: symbols: %s\n", name, kox_errmsg(kox_get_error()));
    return 1;
  }
  // The bound is in bytes, hence the division. The extra slot keeps the array non-empty even for a
  // bound of 0.
  std::vector<kox_symbol *> syms(static_cast<size_t>(storage) / sizeof(kox_symbol *) + 1);
  long count = kox_canonicalize_symtab(abfd, syms.data());
  for (long i = 0; i < count; ++i) {
    auto *as = reinterpret_cast<aout_canonical_symbol *>(syms[i]);
    // Symbol values are relative to their section, so the section's address is added back: value
    // 0x10 in a section at 0x2000 prints as 0x2010. A section that this file doesn't own adds
    // nothing.
    kox_vma section_vma = syms[i]->section->owner == abfd ? syms[i]->section->vma : 0;
    printf("symbol %s type=0x%x value=0x%x section=%s flags=0x%x\n", syms[i]->name, as->type,
           syms[i]->value + section_vma, syms[i]->section->name, syms[i]->flags);
  }
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    long relsize = kox_get_reloc_upper_bound(abfd, s);
    if (relsize < 0) {
      fprintf(stderr, "%s: relocations: %s\n", name, kox_errmsg(kox_get_error()));
      return 1;
    }
    std::vector<reloc_entry *> rels(static_cast<size_t>(relsize) / sizeof(reloc_entry *) + 1);
    long n = kox_canonicalize_reloc(abfd, s, rels.data(), syms.data());
    if (n < 0) {
      fprintf(stderr, "%s: relocations: %s\n", name, kox_errmsg(kox_get_error()));
      return 1;
    }
    for (long i = 0; i < n; ++i) {
      // A relocation reaches its symbol through a pointer to a symbol pointer, so syms has to
      // outlive the use of rels.
      kox_symbol *sym = *rels[i]->sym_ptr_ptr;
      printf("reloc %s addr=0x%x howto=%s sym=%s addend=0x%x\n", s->name, rels[i]->address,
             rels[i]->howto->name, sym->name, rels[i]->addend);
    }
  }
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_HAS_CONTENTS) == 0)
      continue;
    std::vector<unsigned char> buf(s->size);
    if (!kox_get_section_contents(abfd, s, buf.data(), 0, s->size)) {
      fprintf(stderr, "%s: contents: %s\n", name, kox_errmsg(kox_get_error()));
      return 1;
    }
    printf("contents %s ", s->name);
    // The unsigned type keeps every byte at two digits; a signed 0xcc would be widened and print
    // as ffffffcc.
    for (unsigned char c : buf)
      printf("%02x", c);
    printf("\n");
  }
  kox_close(abfd);
  return 0;
}

// Sections are created first, because the relocation and contents loops find their target through
// s->output_section. The output is closed before the input, and its close is checked like any
// other write step.
int copy(const char *in, const char *out)
{
  kox *ibfd = open_object(in);
  kox *obfd = kox_openw(koxtest::lasting_name(out), VEC);
  if (obfd == nullptr || !kox_set_format(obfd, kox_object)) {
    fprintf(stderr, "%s: %s\n", out, kox_errmsg(kox_get_error()));
    return 1;
  }
  // Keeps only the flags that the output target supports, then drops the executable and dynamic
  // marks, so the copy carries neither even if the input did.
  kox_set_file_flags(obfd, ibfd->flags & obfd->target_vector->object_flags &
                               ~(KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT));
  KOX_SEND(obfd, set_arch_mach, (obfd, kox_get_arch(ibfd), kox_get_mach(ibfd)));
  kox_set_start_address(obfd, ibfd->start_address);
  long storage = kox_get_symtab_upper_bound(ibfd);
  // A negative bound cast to size_t would ask for a huge array, so anything not above 0 is
  // replaced by 8 bytes; with 8-byte pointers that makes two slots.
  std::vector<kox_symbol *> syms(
      static_cast<size_t>(storage > 0 ? storage : 8) / sizeof(kox_symbol *) + 1);
  long symcount = kox_canonicalize_symtab(ibfd, syms.data());
  if (symcount < 0) {
    fprintf(stderr, "%s: %s\n", in, kox_errmsg(kox_get_error()));
    return 1;
  }
  for (kox_section *s = ibfd->sections; s != nullptr; s = s->next) {
    kox_section *o = kox_make_section(obfd, s->name);
    if (o == nullptr)
      return 1;
    kox_set_section_flags(obfd, o, s->flags);
    kox_set_section_size(obfd, o, s->size);
    o->vma = s->vma;
    o->lma = s->lma;
    o->vma_set_by_user = 1;
    o->alignment_power = s->alignment_power;
    // Maps each input section to the start of its own copy, so offsets within the section are the
    // same on both sides.
    s->output_section = o;
    s->output_offset = 0;
    KOX_SEND(ibfd, copy_private_section_data, (ibfd, s, obfd, o));
  }
  kox_set_symtab(obfd, syms.data(), static_cast<uint32_t>(symcount));
  // Owns the relocation arrays until after the output is closed. When keep grows, the inner
  // vectors move but their buffers stay put, so pointers already given to kox_set_reloc remain
  // valid.
  std::vector<std::vector<reloc_entry *>> keep;
  for (kox_section *s = ibfd->sections; s != nullptr; s = s->next) {
    long relsize = kox_get_reloc_upper_bound(ibfd, s);
    if (relsize < 0)
      return 1;
    keep.emplace_back(static_cast<size_t>(relsize) / sizeof(reloc_entry *) + 1);
    long n = kox_canonicalize_reloc(ibfd, s, keep.back().data(), syms.data());
    if (n < 0) {
      fprintf(stderr, "%s: %s\n", in, kox_errmsg(kox_get_error()));
      return 1;
    }
    kox_set_reloc(obfd, s->output_section, n ? keep.back().data() : nullptr,
                  static_cast<uint32_t>(n));
  }
  for (kox_section *s = ibfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_HAS_CONTENTS) == 0 || s->size == 0)
      continue;
    std::vector<unsigned char> buf(s->size);
    if (!kox_get_section_contents(ibfd, s, buf.data(), 0, s->size) ||
        !kox_set_section_contents(obfd, s->output_section, buf.data(), 0, s->size)) {
      fprintf(stderr, "%s: %s\n", out, kox_errmsg(kox_get_error()));
      return 1;
    }
  }
  if (!kox_close(obfd)) {
    fprintf(stderr, "%s: %s\n", out, kox_errmsg(kox_get_error()));
    return 1;
  }
  kox_close(ibfd);
  return 0;
}

// Reports of the link, printed so that the test can check them.
bool on_undefined(kox_link_request *, const char *name, kox *abfd, kox_section *, kox_vma, bool)
{
  // The report may come without a file, in which case "?" is printed.
  printf("undefined %s in %s\n", name, abfd ? abfd->filename : "?");
  return true;
}
bool on_duplicate(kox_link_request *, const char *name, kox *, kox_section *, kox_vma, kox *,
                  kox_section *, kox_vma)
{
  printf("duplicate %s\n", name);
  return true;
}
bool on_member(kox_link_request *, kox *abfd, const char *name)
{
  printf("member %s for %s\n", abfd->filename, name);
  return true;
}
bool on_overflow(kox_link_request *, const char *name, const char *howto, kox_vma, kox *,
                 kox_section *, kox_vma addr)
{
  printf("overflow %s %s at 0x%x\n", name, howto, addr);
  return true;
}
// Filled by position, so the order must follow the members of kox_link_reports. Null slots are
// events for which this driver has no handler.
const kox_link_reports reports = {on_member,    on_duplicate, nullptr, nullptr, nullptr, nullptr,
                                  on_undefined, on_overflow,  nullptr, nullptr, nullptr};

// Rounds x up to a multiple of 2 to the given power. With x = 0x1235 and power 2, adding 3 gives
// 0x1238, and clearing the low two bits leaves 0x1238. An aligned x is unchanged, as is any x for
// power 0.
kox_vma align_to(kox_vma x, uint32_t power)
{
  kox_vma a = kox_vma{1} << power;
  return (x + a - 1) & ~(a - 1);
}

// The order of the steps matters: all symbols are loaded first, then sections get offsets, commons
// get space, output sections get addresses, and only then can the entry address be computed and
// the final link run.
int link(bool relocatable, const char *entry, const char *out, std::vector<const char *> ins)
{
  kox *obfd = kox_openw(koxtest::lasting_name(out), VEC);
  if (obfd == nullptr || !kox_set_format(obfd, kox_object)) {
    fprintf(stderr, "%s: %s\n", out, kox_errmsg(kox_get_error()));
    return 1;
  }
  KOX_SEND(obfd, set_arch_mach, (obfd, kox_arch_i386, 0));
  if (!relocatable)
    kox_set_file_flags(obfd, KOX_DEMAND_PAGED | KOX_TEXT_WRITE_PROTECTED | KOX_EXECUTABLE);
  else
    kox_set_file_flags(obfd, KOX_HAS_RELOCS);
  kox_link_request info{};
  info.callbacks = &reports;
  info.flags = relocatable ? uint32_t{KOX_LINK_RELOCATABLE} : 0u;
  info.hash = KOX_SEND(obfd, link_hash_table_create, (obfd));
  if (info.hash == nullptr)
    return 1;
  std::vector<kox *> inputs;
  // Points at the link field to fill next, so inputs are chained in command-line order without a
  // special case for the first.
  kox **last = &info.input_kox;
  for (const char *name : ins) {
    kox *ibfd = kox_openr(koxtest::lasting_name(name), VEC);
    if (ibfd == nullptr ||
        !(kox_check_format(ibfd, kox_object) || kox_check_format(ibfd, kox_archive))) {
      fprintf(stderr, "%s: %s\n", name, kox_errmsg(kox_get_error()));
      return 1;
    }
    if (!KOX_SEND(ibfd, link_add_symbols, (ibfd, &info))) {
      fprintf(stderr, "%s: %s\n", name, kox_errmsg(kox_get_error()));
      return 1;
    }
    // An archive is not an input itself. Its members with archive_scan_pass at -1 take its place,
    // which is why this test comes after link_add_symbols has gone through the archive.
    if (ibfd->format == kox_archive) {
      for (kox *m = ibfd->first_member; m != nullptr; m = m->next_member)
        if (m->archive_scan_pass == -1) {
          inputs.push_back(m);
          *last = m;
          last = &m->next_link_input;
        }
      continue;
    }
    inputs.push_back(ibfd);
    *last = ibfd;
    last = &ibfd->next_link_input;
  }
  kox_section *otext = kox_make_section(obfd, ".text");
  kox_section *odata = kox_make_section(obfd, ".data");
  kox_section *obss = kox_make_section(obfd, ".bss");
  kox_set_section_flags(obfd, otext,
                        KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_CODE | KOX_SEC_HAS_CONTENTS);
  kox_set_section_flags(obfd, odata,
                        KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_DATA | KOX_SEC_HAS_CONTENTS);
  kox_set_section_flags(obfd, obss, KOX_SEC_ALLOCATED);
  kox_vma tsize = 0, dsize = 0, bsize = 0;
  // Appends one input section to an output section, aligning to 4 bytes at most. With *size at 5,
  // a 6-byte section of alignment power 4 is placed at offset 8 and *size becomes 14.
  auto place = [](kox_section *in, kox_section *o, kox_vma *size) {
    *size = align_to(*size, in->alignment_power > 2 ? 2 : in->alignment_power);
    in->output_section = o;
    in->output_offset = *size;
    *size += in->size;
  };
  for (kox *ibfd : inputs) {
    aout_data *d = aout_data_of(ibfd);
    place(d->textsec, otext, &tsize);
    place(d->datasec, odata, &dsize);
    place(d->bsssec, obss, &bsize);
    // Only text and data get link orders, as .bss has no bytes to copy. Each order takes its
    // offset from output_offset, so place() has to run first.
    for (kox_section *s : {d->textsec, d->datasec}) {
      if (s->size == 0)
        continue;
      kox_link_order *lo = kox_new_link_order(obfd, s->output_section);
      lo->type = kox_indirect_link_order;
      lo->offset = s->output_offset;
      lo->size = s->size;
      lo->u.indirect.section = s;
    }
  }
  // Commons go to .bss as definitions in their "COMMON" sections.
  if (!relocatable)
    kox_link_hash_traverse(
        info.hash,
        [](kox_link_symbol *h, void *data) -> bool {
          (void)data;
          if (h->type != kox_link_hash_common)
            return true;
          // Section, size and alignment are read into locals before u.def is written, because both
          // forms live in h->u. For a section of size 6, an 8-byte common of power 3 is capped to
          // power 2, lands at 8 and grows the section to 16.
          kox_section *sec = h->u.c.p->section;
          kox_vma size = h->u.c.size;
          uint32_t power = h->u.c.p->alignment_power > 2 ? 2 : h->u.c.p->alignment_power;
          kox_vma at = align_to(sec->size, power);
          sec->size = at + size;
          h->type = kox_link_hash_defined;
          h->u.def.section = sec;
          h->u.def.value = at;
          return true;
        },
        nullptr);
  // Runs after the traversal, which gives the COMMON sections their size in a final link; placed
  // earlier, they would not get the room their symbols need. They follow the .bss of all inputs.
  for (kox *ibfd : inputs)
    for (kox_section *s = ibfd->sections; s != nullptr; s = s->next)
      if (strcmp(s->name, "COMMON") == 0)
        place(s, obss, &bsize);
  tsize = align_to(tsize, 2);
  dsize = align_to(dsize, 2);
  kox_vma tvma = relocatable ? 0 : 0x1020;
  // In a final link data starts on a 4096-byte boundary: 0x30 bytes of text end at 0x1050, so data
  // goes to 0x2000. In a relocatable link it directly follows the text, which starts at 0.
  kox_vma dvma = relocatable ? tsize : ((tvma + tsize + 4095) & ~kox_vma{4095});
  otext->vma = otext->lma = tvma;
  otext->size = tsize;
  odata->vma = odata->lma = dvma;
  odata->size = dsize;
  obss->vma = obss->lma = dvma + dsize;
  obss->size = bsize;
  otext->vma_set_by_user = odata->vma_set_by_user = obss->vma_set_by_user = 1;
  if (entry != nullptr) {
    kox_link_symbol *h = kox_link_hash_lookup(info.hash, entry, false, false, true);
    // Adds the symbol's offset, its section's place in the output section and that section's
    // address: 0x10 + 0x20 + 0x1020 gives 0x1050. An entry name that is unknown or not defined
    // leaves the start address unset, without a message.
    if (h != nullptr && h->type == kox_link_hash_defined)
      kox_set_start_address(obfd, h->u.def.value + h->u.def.section->output_offset +
                                      h->u.def.section->output_section->vma);
  }
  // The dynamic sections are sized first, and the final link is skipped if that fails.
  if (!kox_i386linux_size_dynamic_sections(obfd, &info) ||
      !KOX_SEND(obfd, final_link, (obfd, &info))) {
    fprintf(stderr, "%s: link failed: %s\n", out, kox_errmsg(kox_get_error()));
    return 1;
  }
  if (!kox_close(obfd)) {
    fprintf(stderr, "%s: %s\n", out, kox_errmsg(kox_get_error()));
    return 1;
  }
  _kox_generic_link_hash_table_free(info.hash);
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc >= 3 && strcmp(argv[1], "dump") == 0)
    return dump(argv[2]);
  if (argc == 4 && strcmp(argv[1], "copy") == 0)
    return copy(argv[2], argv[3]);
  if (argc >= 4 && strcmp(argv[1], "link") == 0) {
    bool relocatable = false;
    const char *entry = nullptr;
    int i = 2;
    // Options must precede OUT. Other words starting with a dash are skipped silently, and so is
    // an -e with nothing after it.
    for (; i < argc && argv[i][0] == '-'; ++i) {
      if (strcmp(argv[i], "-r") == 0)
        relocatable = true;
      else if (strcmp(argv[i], "-e") == 0 && i + 1 < argc)
        entry = argv[++i];
    }
    // Requires OUT and at least one input: for "link -r out", i is 3 and argc is 4, so the command
    // is refused.
    if (i + 2 > argc)
      return 2;
    return link(relocatable, entry, argv[i], std::vector<const char *>(argv + i + 1, argv + argc));
  }
  fprintf(stderr, "usage: aout-probe dump FILE | copy IN OUT | link [-r] [-e SYM] OUT IN...\n");
  return 2;
}
