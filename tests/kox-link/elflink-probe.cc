// A small link editor over the library's ELF linker, for the link tests and
// the link benchmark: it adds the inputs' symbols (objects, archives and
// shared objects), drops repeated COMDAT groups, optionally collects
// unused sections from the entry symbol, sizes the dynamic sections,
// places the input sections into .text, .rodata, .data and .bss of an i386
// executable (each on its own page; the dynamic sections keep their own
// names, first the read-only ones behind the headers), allocates the
// commons, and runs the final link.  With --shared it links a shared
// object instead (placed from address 0, no entry symbol needed), named by
// -soname.  With --eh-frame the inputs' exception frames are edited and
// linked into .eh_frame behind .rodata, with --eh-frame-hdr also a search
// table in .eh_frame_hdr.  With -r it links a relocatable object: input
// sections of one name go into one output section of that name, at
// address 0, and the relocations and commons are kept.  Each
// --version NAME=PATTERN,...[:DEPENDENCY] gives a shared object a version
// definition (in order) covering the symbols the patterns match;
// --version-script FILE reads the nodes from a version script:
//
//   NAME { global: PATTERN; ... local: PATTERN; ... } DEPENDENCY ... ;
//
// (an anonymous node has no NAME).  With --emit-relocs a final link keeps
// the inputs' relocations in its output.
//
//   elflink-probe [-r] [--gc-sections] [--shared] [-soname NAME] [--eh-frame] [--eh-frame-hdr]
//                 [--version NODE...] [--version-script FILE] [--emit-relocs] [-e SYMBOL]
//                 [-I INTERPRETER] [--time] OUT INPUT...
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kox/elf-gc.h"
#include "kox/elf-kox.h"
#include "kox/elf-link.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

bool on_undefined(kox_link_request *, const char *name, kox *abfd, kox_section *, kox_vma, bool)
{
  printf("undefined %s in %s\n", name, abfd != nullptr ? abfd->filename : "?");
  return true;
}
bool on_overflow(kox_link_request *, const char *name, const char *howto, kox_vma, kox *,
                 kox_section *, kox_vma addr)
{
  printf("overflow %s %s at 0x%x\n", name, howto, addr);
  return true;
}
const kox_link_reports reports = {nullptr,      nullptr,     nullptr, nullptr, nullptr, nullptr,
                                  on_undefined, on_overflow, nullptr, nullptr, nullptr};

kox_vma align_up(kox_vma x, uint32_t power)
{
  kox_vma a = kox_vma{1} << (power > 12 ? 12 : power);
  return (x + a - 1) & ~(a - 1);
}

enum out_kind { K_TEXT, K_RODATA, K_EH, K_DATA, K_TDATA, K_TBSS, K_BSS, K_NONE };
constexpr int KINDS = K_NONE;

out_kind kind_of(const kox_section *s, bool frames)
{
  if ((s->flags & KOX_SEC_ALLOCATED) == 0 || (s->flags & KOX_SEC_EXCLUDED) ||
      s->output_section == &kox_abs_section || (s->flags & KOX_SEC_GROUP))
    return K_NONE;
  if (strcmp(s->name, ".eh_frame") == 0)
    return frames ? K_EH : K_NONE;
  if (s->flags & KOX_SEC_THREAD_LOCAL)
    return (s->flags & KOX_SEC_HAS_CONTENTS) ? K_TDATA : K_TBSS;
  if ((s->flags & KOX_SEC_HAS_CONTENTS) == 0)
    return K_BSS;
  if (s->flags & KOX_SEC_CODE)
    return K_TEXT;
  return (s->flags & KOX_SEC_READ_ONLY) ? K_RODATA : K_DATA;
}

// A relocatable link: one output section per input section name, in the
// order the names are first met.  A COMDAT group that stays keeps its
// members in output sections of their own, in an output group of the same
// signature, so that a later link can still drop repeated copies; the
// sections of dropped copies are left out.
void place_by_name(kox *obfd, const std::vector<kox *> &objects)
{
  const uint32_t dropped = KOX_SEC_EXCLUDED | KOX_SEC_LINKER_CREATED;
  const uint32_t kept = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_READ_ONLY | KOX_SEC_CODE |
                        KOX_SEC_DATA | KOX_SEC_HAS_CONTENTS | KOX_SEC_THREAD_LOCAL |
                        KOX_SEC_DEBUGGING | KOX_SEC_NEVER_LOAD;
  std::map<kox_section *, std::vector<kox_section *>> groups; // output group -> members
  for (kox *f : objects) {
    std::map<const char *, kox_section *> own_groups; // signature -> output group
    for (kox_section *s = f->sections; s != nullptr; s = s->next) {
      if ((s->flags & KOX_SEC_GROUP) && s->output_section != &kox_abs_section) {
        kox_section *g = kox_make_section_anyway(obfd, s->name);
        kox_set_section_flags(obfd, g,
                              KOX_SEC_GROUP | KOX_SEC_READ_ONLY | (s->flags & KOX_SEC_LINK_ONCE));
        s->output_section = &kox_abs_section; // its contents are written anew
        own_groups[elf_section_data(s)->group_name != nullptr ? elf_section_data(s)->group_name
                                                              : s->name] = g;
        groups[g];
      }
    }
    for (kox_section *s = f->sections; s != nullptr; s = s->next) {
      if ((s->flags & (dropped | KOX_SEC_GROUP)) || s->output_section == &kox_abs_section ||
          strcmp(s->name, "COMMON") == 0) {
        if (s->output_section == nullptr)
          s->output_section = &kox_abs_section;
        continue;
      }
      const char *gname = elf_section_data(s)->group_name;
      auto g = gname != nullptr ? own_groups.find(gname) : own_groups.end();
      kox_section *o = g != own_groups.end() ? nullptr : kox_get_section_by_name(obfd, s->name);
      if (o == nullptr) {
        o = kox_make_section_anyway(obfd, s->name);
        kox_set_section_flags(obfd, o, s->flags & kept);
        if (g != own_groups.end()) {
          elf_section_data(o)->group_name = gname;
          groups[g->second].push_back(o);
        }
      }
      kox_vma a = kox_vma{1} << (s->alignment_power > 31 ? 31 : s->alignment_power);
      s->output_section = o;
      s->output_offset = (o->size + a - 1) & ~(a - 1);
      o->size = s->output_offset + s->size;
      if (s->alignment_power > o->alignment_power)
        o->alignment_power = s->alignment_power;
      if ((s->flags & KOX_SEC_HAS_CONTENTS) && s->size != 0) {
        kox_link_order *lo = kox_new_link_order(obfd, o);
        lo->type = kox_indirect_link_order;
        lo->offset = s->output_offset;
        lo->size = s->size;
        lo->u.indirect.section = s;
      }
    }
  }
  // Each output group names its first member, each member the next one.
  for (auto &[g, members] : groups) {
    g->size = 4 * (members.size() + 1);
    for (size_t k = 0; k < members.size(); ++k)
      elf_section_data(members[k])->next_in_group = members[(k + 1) % members.size()];
    elf_section_data(g)->next_in_group = members.empty() ? nullptr : members[0];
  }
}

// A version node from "NAME=PATTERN,...[:DEPENDENCY]"; the dependency
// names an earlier node.  The nodes live as long as the program.
elf_version_node *parse_version(const std::string &spec, elf_version_node *earlier)
{
  static std::deque<std::string> texts;
  auto *n = new elf_version_node{};
  size_t eq = spec.find('=');
  size_t colon = spec.find(':', eq == std::string::npos ? 0 : eq);
  n->name = texts.emplace_back(spec.substr(0, eq)).c_str();
  if (colon != std::string::npos) {
    const std::string dep = spec.substr(colon + 1);
    for (elf_version_node *e = earlier; e != nullptr; e = e->next)
      if (dep == e->name)
        n->deps = new elf_version_dep{nullptr, e};
  }
  if (eq == std::string::npos)
    return n;
  const std::string list = spec.substr(eq + 1, colon == std::string::npos ? colon : colon - eq - 1);
  elf_version_pattern **tail = &n->globals;
  for (size_t at = 0; at <= list.size();) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos)
      comma = list.size();
    if (comma > at) {
      *tail = new elf_version_pattern{
          nullptr, texts.emplace_back(list.substr(at, comma - at)).c_str(), false, false};
      tail = &(*tail)->next;
    }
    at = comma + 1;
  }
  return n;
}

// Reads the version nodes of a version script into *TAIL (which then
// points past them); false, with a message, when the script is malformed.
bool read_version_script(const char *path, elf_version_node ***tail, elf_version_node *earlier)
{
  static std::deque<std::string> texts;
  FILE *f = fopen(path, "r");
  if (f == nullptr) {
    perror(path);
    return false;
  }
  std::string text;
  for (int c; (c = fgetc(f)) != EOF;)
    text += static_cast<char>(c);
  fclose(f);
  std::vector<std::string> tokens;
  for (size_t at = 0; at < text.size();) {
    char c = text[at];
    if (c == '#') {
      at = text.find('\n', at);
      continue;
    }
    if (isspace(static_cast<unsigned char>(c))) {
      ++at;
    } else if (strchr("{};:", c) != nullptr) {
      tokens.emplace_back(1, c);
      ++at;
    } else {
      size_t end = text.find_first_of(" \t\r\n{};:#", at);
      if (end == std::string::npos)
        end = text.size();
      tokens.push_back(text.substr(at, end - at));
      at = end;
    }
  }
  auto bad = [path](const char *what) {
    fprintf(stderr, "%s: %s\n", path, what);
    return false;
  };
  for (size_t k = 0; k < tokens.size();) {
    auto *n = new elf_version_node{};
    n->name = "";
    if (tokens[k] != "{")
      n->name = texts.emplace_back(tokens[k++]).c_str();
    if (k >= tokens.size() || tokens[k++] != "{")
      return bad("expected `{'");
    elf_version_pattern **list = &n->globals;
    while (k < tokens.size() && tokens[k] != "}") {
      if ((tokens[k] == "global" || tokens[k] == "local") && k + 1 < tokens.size() &&
          tokens[k + 1] == ":") {
        list = tokens[k] == "global" ? &n->globals : &n->locals;
        while (*list != nullptr)
          list = &(*list)->next;
        k += 2;
      } else if (tokens[k] == ";") {
        ++k;
      } else {
        *list =
            new elf_version_pattern{nullptr, texts.emplace_back(tokens[k++]).c_str(), false, false};
        list = &(*list)->next;
      }
    }
    if (k++ >= tokens.size())
      return bad("expected `}'");
    elf_version_dep **deps = &n->deps;
    for (; k < tokens.size() && tokens[k] != ";"; ++k) {
      elf_version_node *e = earlier;
      while (e != nullptr && tokens[k] != e->name)
        e = e->next;
      if (e == nullptr)
        return bad("a dependency on an unknown version");
      *deps = new elf_version_dep{nullptr, e};
      deps = &(*deps)->next;
    }
    if (k++ >= tokens.size())
      return bad("expected `;'");
    **tail = n;
    *tail = &n->next;
    if (earlier == nullptr)
      earlier = n;
  }
  return true;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char **argv)
{
  bool gc = false, timing = false, shared = false, frames = false, frame_hdr = false;
  bool relocatable = false, emit_relocs = false;
  elf_version_node *versions = nullptr, **version_tail = &versions;
  const char *entry = "_start";
  const char *interpreter = nullptr, *soname = nullptr;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (strcmp(argv[i], "--gc-sections") == 0)
      gc = true;
    else if (strcmp(argv[i], "--time") == 0)
      timing = true;
    else if (strcmp(argv[i], "-e") == 0 && i + 1 < argc)
      entry = argv[++i];
    else if (strcmp(argv[i], "-I") == 0 && i + 1 < argc)
      interpreter = argv[++i];
    else if (strcmp(argv[i], "-r") == 0)
      relocatable = true;
    else if (strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
      *version_tail = parse_version(argv[++i], versions);
      version_tail = &(*version_tail)->next;
    } else if (strcmp(argv[i], "--version-script") == 0 && i + 1 < argc) {
      if (!read_version_script(argv[++i], &version_tail, versions))
        return 1;
    } else if (strcmp(argv[i], "--emit-relocs") == 0)
      emit_relocs = true;
    else if (strcmp(argv[i], "--shared") == 0)
      shared = true;
    else if (strcmp(argv[i], "--eh-frame") == 0)
      frames = true;
    else if (strcmp(argv[i], "--eh-frame-hdr") == 0)
      frames = frame_hdr = true;
    else if (strcmp(argv[i], "-soname") == 0 && i + 1 < argc)
      soname = argv[++i];
  }
  if (i + 2 > argc) {
    fprintf(stderr, "usage: elflink-probe [--gc-sections] [-e SYM] [--time] OUT INPUT...\n");
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  const char *outname = argv[i++];
  kox *obfd = kox_openw(koxtest::lasting_name(outname), "elf32-i386");
  const uint32_t file_flags = relocatable ? KOX_HAS_RELOCS | KOX_HAS_SYMBOLS
                                          : (shared ? KOX_DYNAMIC_OBJECT : KOX_EXECUTABLE) |
                                                KOX_DEMAND_PAGED | KOX_HAS_SYMBOLS;
  if (obfd == nullptr || !kox_set_format(obfd, kox_object) ||
      !kox_set_file_flags(obfd, file_flags)) {
    fprintf(stderr, "%s: %s\n", outname, kox_errmsg(kox_get_error()));
    return 1;
  }
  KOX_SEND(obfd, set_arch_mach, (obfd, kox_arch_i386, 0));
  kox_link_request info{};
  info.callbacks = &reports;
  if (shared)
    info.flags |= KOX_LINK_SHARED;
  if (relocatable)
    info.flags |= KOX_LINK_RELOCATABLE;
  if (emit_relocs)
    info.flags |= KOX_LINK_EMIT_RELOCS;
  info.hash = KOX_SEND(obfd, link_hash_table_create, (obfd));
  if (info.hash == nullptr || !kox_section_already_linked_table_init())
    return 1;
  if (interpreter != nullptr)
    kox_elf_link_set_interpreter(&info, interpreter);
  if (soname != nullptr)
    kox_elf_link_set_soname(&info, soname);
  kox_elf_link_set_versions(&info, versions);
  std::vector<kox *> files, objects;
  for (; i < argc; ++i) {
    kox *f = kox_openr(koxtest::lasting_name(argv[i]), nullptr);
    if (f == nullptr || !(kox_check_format(f, kox_object) || kox_check_format(f, kox_archive))) {
      fprintf(stderr, "%s: %s\n", argv[i], kox_errmsg(kox_get_error()));
      return 1;
    }
    files.push_back(f);
    if (!KOX_SEND(f, link_add_symbols, (f, &info))) {
      fprintf(stderr, "%s: %s\n", argv[i], kox_errmsg(kox_get_error()));
      return 1;
    }
    if (f->format == kox_object)
      objects.push_back(f);
    else
      for (kox *m = f->first_member; m != nullptr; m = m->next_member)
        if (m->archive_scan_pass == -1)
          objects.push_back(m);
  }
  kox **last = &info.input_kox;
  for (kox *f : objects) {
    *last = f;
    last = &f->next_link_input;
    for (kox_section *s = f->sections; s != nullptr; s = s->next)
      KOX_SEND(f, section_already_linked, (f, s));
  }
  double t_add = seconds_since(t0);
  if (relocatable) {
    place_by_name(obfd, objects);
    if (!KOX_SEND(obfd, final_link, (obfd, &info)) || !kox_close(obfd)) {
      fprintf(stderr, "%s: link failed: %s\n", outname, kox_errmsg(kox_get_error()));
      return 1;
    }
    _kox_generic_link_hash_table_free(info.hash);
    kox_section_already_linked_table_free();
    for (kox *f : files)
      kox_close(f);
    return 0;
  }

  kox_link_symbol *h = kox_link_hash_lookup(info.hash, entry, false, false, true);
  if (!shared && (h == nullptr || h->type != kox_link_hash_defined)) {
    fprintf(stderr, "entry symbol %s is not defined\n", entry);
    return 1;
  }
  if (gc && h != nullptr && h->type == kox_link_hash_defined) {
    h->u.def.section->flags |= KOX_SEC_KEEP;
    // The frames stay; the frame editor drops those of collected code.
    for (kox *f : objects)
      if (kox_section *eh = frames ? kox_get_section_by_name(f, ".eh_frame") : nullptr)
        eh->flags |= KOX_SEC_KEEP;
    if (!KOX_SEND(obfd, gc_sections, (obfd, &info))) {
      fprintf(stderr, "gc: %s\n", kox_errmsg(kox_get_error()));
      return 1;
    }
  }
  double t_gc = seconds_since(t0);
  if (!kox_elf_link_size_dynamic_sections(obfd, &info)) {
    fprintf(stderr, "dynamic sections: %s\n", kox_errmsg(kox_get_error()));
    return 1;
  }

  // Commons become definitions in their files' COMMON sections.
  kox_link_hash_traverse(
      info.hash,
      [](kox_link_symbol *c, void *) -> bool {
        if (c->type != kox_link_hash_common)
          return true;
        kox_section *sec = c->u.c.p->section;
        kox_vma at = align_up(sec->size, c->u.c.p->alignment_power);
        sec->size = at + c->u.c.size;
        sec->flags |= KOX_SEC_ALLOCATED;
        c->type = kox_link_hash_defined;
        c->u.def.section = sec;
        c->u.def.value = at;
        return true;
      },
      nullptr);

  // The frames are edited (repeated CIEs merged, frames of dropped code
  // removed) before their sizes are used.
  if (frames && !objects.empty()) {
    // Collected sections go nowhere, which tells the editor their frames
    // are dead.
    for (kox *f : objects)
      for (kox_section *s = f->sections; s != nullptr; s = s->next)
        if (s->flags & KOX_SEC_EXCLUDED)
          s->output_section = &kox_abs_section;
    if (frame_hdr) {
      kox_section *hdr = kox_make_section_anyway(objects[0], ".eh_frame_hdr");
      if (hdr == nullptr)
        return 1;
      hdr->flags = KOX_SEC_LINKER_CREATED | KOX_SEC_ALLOCATED | KOX_SEC_LOADED |
                   KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY;
      hdr->alignment_power = 2;
      elf_link_table(&info)->eh_info.hdr_sec = hdr;
      info.flags |= KOX_LINK_EH_FRAME_HDR;
      _kox_elf_maybe_strip_eh_frame_hdr(&info);
    }
    kox_elf_discard_info(obfd, &info);
  }

  const char *names[KINDS] = {".text", ".rodata", ".eh_frame", ".data", ".tdata", ".tbss", ".bss"};
  const uint32_t alloc = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
  const uint32_t flags[KINDS] = {alloc | KOX_SEC_CODE | KOX_SEC_READ_ONLY,
                                 alloc | KOX_SEC_DATA | KOX_SEC_READ_ONLY,
                                 alloc | KOX_SEC_DATA | KOX_SEC_READ_ONLY,
                                 alloc | KOX_SEC_DATA,
                                 alloc | KOX_SEC_DATA | KOX_SEC_THREAD_LOCAL,
                                 KOX_SEC_ALLOCATED | KOX_SEC_THREAD_LOCAL,
                                 KOX_SEC_ALLOCATED};
  kox_section *out[KINDS];
  kox_vma size[KINDS] = {};
  for (int k = 0; k < KINDS; ++k) {
    out[k] = kox_make_section(obfd, names[k]);
    kox_set_section_flags(obfd, out[k], flags[k]);
  }
  // The linker's own sections, each in an output section of its name.
  std::vector<kox_section *> dyn_ro, dyn_code, dyn_rw;
  for (kox *f : objects) {
    for (kox_section *s = f->sections; s != nullptr; s = s->next) {
      if ((s->flags & KOX_SEC_LINKER_CREATED) == 0 || (s->flags & KOX_SEC_HAS_CONTENTS) == 0)
        continue; // sections without contents go to .bss below
      if (s->size == 0) {
        s->output_section = &kox_abs_section;
        continue;
      }
      kox_section *o = kox_make_section(obfd, s->name);
      kox_set_section_flags(obfd, o,
                            s->flags & ~(KOX_SEC_LINKER_CREATED | KOX_SEC_CONTENTS_IN_MEMORY));
      o->size = s->size;
      o->alignment_power = s->alignment_power;
      s->output_section = o;
      s->output_offset = 0;
      ((s->flags & KOX_SEC_READ_ONLY) == 0 ? dyn_rw
       : (s->flags & KOX_SEC_CODE)         ? dyn_code
                                           : dyn_ro)
          .push_back(o);
    }
  }
  for (kox *f : objects) {
    for (kox_section *s = f->sections; s != nullptr; s = s->next) {
      if ((s->flags & KOX_SEC_LINKER_CREATED) && (s->flags & KOX_SEC_HAS_CONTENTS))
        continue;
      out_kind k = kind_of(s, frames);
      if (strcmp(s->name, "COMMON") == 0 && s->size != 0)
        k = K_BSS;
      if (k == K_NONE) {
        if (s->output_section == nullptr)
          s->output_section = &kox_abs_section;
        continue;
      }
      size[k] = align_up(size[k], s->alignment_power);
      s->output_section = out[k];
      s->output_offset = size[k];
      size[k] += s->size;
      if (s->alignment_power > out[k]->alignment_power)
        out[k]->alignment_power = s->alignment_power;
      if (k != K_BSS && k != K_TBSS && s->size != 0) {
        kox_link_order *lo = kox_new_link_order(obfd, out[k]);
        lo->type = kox_indirect_link_order;
        lo->offset = s->output_offset;
        lo->size = s->size;
        lo->u.indirect.section = s;
      }
    }
  }
  const kox_vma base = shared ? 0 : 0x08048000;
  kox_vma vma = base + 0x200;
  auto place_at = [&vma](kox_section *o) {
    vma = align_up(vma, o->alignment_power);
    o->vma = o->lma = vma;
    vma += o->size;
  };
  for (kox_section *o : dyn_ro)
    place_at(o);
  vma = base + 0x1000;
  for (int k = 0; k < KINDS; ++k) {
    out[k]->size = size[k];
    place_at(out[k]);
    if (k == K_TEXT)
      for (kox_section *o : dyn_code)
        place_at(o);
    if (k == K_DATA)
      for (kox_section *o : dyn_rw)
        place_at(o);
    if (k == K_TBSS)
      vma = out[K_TBSS]->vma; // takes no room of its own
    if (k == K_TEXT || k == K_EH || k == K_TBSS)
      vma = (vma + 0x1fff) & ~kox_vma{0xfff};
  }
  // Output sections nothing went into are left out.
  for (int k = 0; k < KINDS; ++k)
    if (size[k] == 0 && k != K_TEXT)
      kox_set_section_flags(obfd, out[k], 0);
  if (h != nullptr && h->type == kox_link_hash_defined)
    kox_set_start_address(obfd, h->u.def.value + h->u.def.section->output_offset +
                                    h->u.def.section->output_section->vma);
  if (!KOX_SEND(obfd, final_link, (obfd, &info))) {
    fprintf(stderr, "%s: link failed: %s\n", outname, kox_errmsg(kox_get_error()));
    return 1;
  }
  if (!kox_close(obfd)) {
    fprintf(stderr, "%s: %s\n", outname, kox_errmsg(kox_get_error()));
    return 1;
  }
  double t_all = seconds_since(t0);
  if (timing)
    fprintf(stderr, "add symbols %.3f s, gc %.3f s, total %.3f s\n", t_add, t_gc - t_add, t_all);
  _kox_generic_link_hash_table_free(info.hash);
  kox_section_already_linked_table_free();
  for (kox *f : files)
    kox_close(f);
  return 0;
}
