// The generic linker: the global symbol table of a link with wrapping, the
// resolution of one input symbol by the action table, the archive scan,
// link orders, the generic final link and the link-once section table.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kox/archive.h"
#include "kox/libkox.h"

kox_hash_entry *_kox_link_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                       const char *string)
{
  if (entry == nullptr) {
    entry = static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(kox_link_symbol)));
    if (entry == nullptr)
      return nullptr;
  }
  entry = kox_hash_newfunc(entry, table, string);
  if (entry != nullptr) {
    auto *h = reinterpret_cast<kox_link_symbol *>(entry);
    h->type = kox_link_hash_new;
    h->und_next = nullptr;
    memset(&h->u, 0, sizeof h->u);
  }
  return entry;
}

kox_hash_entry *_kox_generic_link_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                               const char *string)
{
  if (entry == nullptr) {
    entry =
        static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(kox_generic_link_symbol)));
    if (entry == nullptr)
      return nullptr;
  }
  entry = _kox_link_hash_newfunc(entry, table, string);
  if (entry != nullptr) {
    auto *ret = reinterpret_cast<kox_generic_link_symbol *>(entry);
    ret->written = false;
    ret->sym = nullptr;
  }
  return entry;
}

bool _kox_link_hash_table_init(kox_link_symbol_table *table, kox *abfd,
                               kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                          const char *))
{
  table->creator = abfd->target_vector;
  table->undefs = nullptr;
  table->undefs_tail = nullptr;
  table->type = kox_link_generic_hash_table;
  return kox_hash_table_init(&table->table, newfunc);
}

kox_link_symbol_table *_kox_generic_link_hash_table_create(kox *abfd)
{
  auto *ret = static_cast<kox_link_symbol_table *>(kox_malloc(sizeof(kox_link_symbol_table)));
  if (ret == nullptr)
    return nullptr;
  if (!_kox_link_hash_table_init(ret, abfd, _kox_generic_link_hash_newfunc)) {
    free(ret);
    return nullptr;
  }
  return ret;
}

void _kox_generic_link_hash_table_free(kox_link_symbol_table *table)
{
  kox_hash_table_free(&table->table);
  free(table);
}

kox_link_symbol *kox_link_hash_lookup(kox_link_symbol_table *table, const char *string, bool create,
                                      bool copy, bool follow)
{
  auto *ret =
      reinterpret_cast<kox_link_symbol *>(kox_hash_lookup(&table->table, string, create, copy));
  if (follow && ret != nullptr) {
    // Indirections are followed a bounded number of times: a loop in a
    // damaged table must not hang the lookup.
    for (int guard = 0; guard < 1000 &&
                        (ret->type == kox_link_hash_indirect || ret->type == kox_link_hash_warning);
         ++guard)
      ret = ret->u.i.link;
  }
  return ret;
}

kox_link_symbol *kox_wrapped_link_hash_lookup(kox *abfd, kox_link_request *info, const char *string,
                                              bool create, bool copy, bool follow)
{
  if (info->wrap_hash == nullptr)
    return kox_link_hash_lookup(info->hash, string, create, copy, follow);
  char prefix = '\0';
  const char *l = string;
  if (*l != '\0' && (*l == abfd->target_vector->symbol_leading_char || *l == info->wrap_char)) {
    prefix = *l;
    ++l;
  }
  std::string pre = prefix ? std::string(1, prefix) : std::string();
  if (kox_hash_lookup(info->wrap_hash, l, false, false) != nullptr) {
    std::string n = pre + "__wrap_" + l;
    return kox_link_hash_lookup(info->hash, n.c_str(), create, true, follow);
  }
  static const char real[] = "__real_";
  if (strncmp(l, real, sizeof real - 1) == 0 &&
      kox_hash_lookup(info->wrap_hash, l + sizeof real - 1, false, false) != nullptr) {
    std::string n = pre + (l + sizeof real - 1);
    return kox_link_hash_lookup(info->hash, n.c_str(), create, true, follow);
  }
  return kox_link_hash_lookup(info->hash, string, create, copy, follow);
}

void kox_link_hash_traverse(kox_link_symbol_table *table, bool (*func)(kox_link_symbol *, void *),
                            void *info)
{
  struct adapter {
    bool (*func)(kox_link_symbol *, void *);
    void *info;
  } a{func, info};
  kox_hash_traverse(
      &table->table,
      [](kox_hash_entry *e, void *p) {
        auto *ad = static_cast<adapter *>(p);
        return ad->func(reinterpret_cast<kox_link_symbol *>(e), ad->info);
      },
      &a);
}

void kox_link_add_undef(kox_link_symbol_table *table, kox_link_symbol *h)
{
  if (h->und_next != nullptr)
    kox_assert("linker", __LINE__);
  if (table->undefs_tail != nullptr)
    table->undefs_tail->und_next = h;
  if (table->undefs == nullptr)
    table->undefs = h;
  table->undefs_tail = h;
}

// ---------------------------------------------------------------------------
// Resolving one symbol.

namespace {

enum link_row { UNDEF_ROW, UNDEFW_ROW, DEF_ROW, DEFW_ROW, COMMON_ROW, INDR_ROW, WARN_ROW, SET_ROW };

enum link_action {
  FAIL,
  UND,
  WEAK,
  DEF,
  DEFW,
  COM,
  REF,
  CREF,
  CDEF,
  NOACT,
  BIG,
  MDEF,
  MIND,
  IND,
  CIND,
  SET,
  MWARN,
  WARN,
  CWARN,
  CYCLE,
  REFC,
  WARNC
};

// Indexed by row, then by the entry's kind (new, undefined, undefweak,
// defined, defweak, common, indirect, warning).
const link_action link_action_table[8][8] = {
    {UND, NOACT, UND, REF, REF, NOACT, REFC, WARNC},
    {WEAK, NOACT, NOACT, REF, REF, NOACT, REFC, WARNC},
    {DEF, DEF, DEF, MDEF, DEF, CDEF, MDEF, CYCLE},
    {DEFW, DEFW, DEFW, NOACT, NOACT, NOACT, NOACT, CYCLE},
    {COM, COM, COM, CREF, COM, BIG, REFC, WARNC},
    {IND, IND, IND, MDEF, IND, CIND, MIND, CYCLE},
    {MWARN, WARN, WARN, CWARN, CWARN, WARN, CWARN, NOACT},
    {SET, SET, SET, SET, SET, SET, CYCLE, CYCLE},
};

kox *hash_entry_kox(const kox_link_symbol *h)
{
  for (int guard = 0; guard < 1000; ++guard) {
    switch (h->type) {
    case kox_link_hash_undefined:
    case kox_link_hash_undefweak: return h->u.undef.abfd;
    case kox_link_hash_defined:
    case kox_link_hash_defweak: return h->u.def.section->owner;
    case kox_link_hash_common: return h->u.c.p->section->owner;
    case kox_link_hash_warning: h = h->u.i.link; continue;
    default: return nullptr;
    }
  }
  return nullptr;
}

void detect_constructor(kox_link_request *info, kox *abfd, const char *name, kox_section *section,
                        kox_vma value, bool collect, bool *ok)
{
  if (!collect || *name != '_')
    return;
  const char *s = name + 1;
  while (*s == '_')
    ++s;
  if (strncmp(s, "GLOBAL", 6) != 0 || strlen(s) < 10)
    return;
  if ((s[8] == 'I' || s[8] == 'D') && s[7] == s[9]) {
    if (!kox_link_report(info->callbacks->on_constructor, info, s[8] == 'I', name, abfd, section,
                         value))
      *ok = false;
  }
}

// Gives common entry H (its record already made) SIZE, the alignment that
// size implies (at most 2**4) and a section of ABFD to allocate it in:
// "COMMON" for the standard common section, the symbol's own section when
// ABFD owns it, else a section of ABFD of the same name.
bool set_common(kox *abfd, kox_link_symbol *h, kox_section *section, kox_vma size)
{
  h->u.c.size = size;
  unsigned power = kox_log2(size);
  if (power > 4)
    power = 4;
  h->u.c.p->alignment_power = power;
  if (section != &kox_com_section && section->owner == abfd) {
    h->u.c.p->section = section;
    return true;
  }
  const char *name = section == &kox_com_section ? "COMMON" : section->name;
  h->u.c.p->section = kox_make_section_old_way(abfd, name);
  if (h->u.c.p->section == nullptr)
    return false;
  h->u.c.p->section->flags = KOX_SEC_ALLOCATED;
  return true;
}

// Makes H common with SIZE in a section of ABFD (see add_one_symbol).
bool make_common(kox_link_request *info, kox *abfd, kox_link_symbol *h, kox_section *section,
                 kox_vma value)
{
  h->type = kox_link_hash_common;
  h->u.c.p = static_cast<kox_link_hash_common_entry *>(
      kox_hash_allocate(&info->hash->table, sizeof(kox_link_hash_common_entry)));
  if (h->u.c.p == nullptr)
    return false;
  return set_common(abfd, h, section, value);
}

bool multiple_definition(kox_link_request *info, kox *abfd, kox_link_symbol *h,
                         kox_section *section, kox_vma value)
{
  if (info->flags & KOX_LINK_ALLOW_MULTIPLE_DEFINITION)
    return true;
  kox_section *msec;
  kox_vma mval;
  switch (h->type) {
  case kox_link_hash_defined:
    msec = h->u.def.section;
    mval = h->u.def.value;
    break;
  case kox_link_hash_indirect:
    msec = &kox_ind_section;
    mval = 0;
    break;
  default: _kox_abort("linker", __LINE__, "multiple_definition");
  }
  if (kox_is_abs_section(section) && kox_is_abs_section(msec) && value == mval)
    return true;
  return kox_link_report(info->callbacks->on_duplicate_definition, info, h->root.string,
                         msec->owner, msec, mval, abfd, section, value);
}

} // namespace

bool _kox_generic_link_add_one_symbol(kox_link_request *info, kox *abfd, const char *name,
                                      uint32_t flags, kox_section *section, kox_vma value,
                                      const char *string, bool copy, bool collect,
                                      kox_link_symbol **hashp)
{
  link_row row;
  if (kox_is_ind_section(section) || (flags & KOX_SYM_INDIRECT))
    row = INDR_ROW;
  else if (flags & KOX_SYM_WARNING)
    row = WARN_ROW;
  else if (flags & KOX_SYM_CONSTRUCTOR)
    row = SET_ROW;
  else if (kox_is_und_section(section))
    row = (flags & KOX_SYM_WEAK) ? UNDEFW_ROW : UNDEF_ROW;
  else if (flags & KOX_SYM_WEAK)
    row = DEFW_ROW;
  else if (kox_is_com_section(section))
    row = COMMON_ROW;
  else
    row = DEF_ROW;

  kox_link_symbol *h;
  if (hashp != nullptr && *hashp != nullptr)
    h = *hashp;
  else if (row == UNDEF_ROW || row == UNDEFW_ROW)
    h = kox_wrapped_link_hash_lookup(abfd, info, name, true, copy, false);
  else
    h = kox_link_hash_lookup(info->hash, name, true, copy, false);
  if (h == nullptr) {
    if (hashp != nullptr)
      *hashp = nullptr;
    return false;
  }
  if ((info->flags & KOX_LINK_NOTICE_ALL) ||
      (info->notice_hash != nullptr &&
       kox_hash_lookup(info->notice_hash, name, false, false) != nullptr)) {
    if (!kox_link_report(info->callbacks->on_notice, info, h->root.string, abfd, section, value))
      return false;
  }
  if (hashp != nullptr)
    *hashp = h;

  // A damaged input could make indirections cycle; bound the walk.
  for (int cycles = 0; cycles < 1000; ++cycles) {
    link_action action = link_action_table[row][h->type];
    bool ok = true;
    switch (action) {
    case FAIL: _kox_abort("linker", __LINE__, "_kox_generic_link_add_one_symbol");
    case NOACT: return true;
    case UND:
      h->type = kox_link_hash_undefined;
      h->u.undef.abfd = abfd;
      kox_link_add_undef(info->hash, h);
      return true;
    case WEAK:
      h->type = kox_link_hash_undefweak;
      h->u.undef.abfd = abfd;
      return true;
    case CDEF:
      if (!kox_link_report(info->callbacks->on_duplicate_common, info, h->root.string,
                           h->u.c.p->section->owner, kox_link_hash_common, h->u.c.size, abfd,
                           kox_link_hash_defined, 0))
        return false;
      [[fallthrough]];
    case DEF:
    case DEFW:
      h->type = action == DEFW ? kox_link_hash_defweak : kox_link_hash_defined;
      h->u.def.section = section;
      h->u.def.value = value;
      detect_constructor(info, abfd, name, section, value, collect, &ok);
      return ok;
    case COM:
      if (h->type == kox_link_hash_new)
        kox_link_add_undef(info->hash, h);
      return make_common(info, abfd, h, section, value);
    case REF:
      if (h->und_next == nullptr && info->hash->undefs_tail != h)
        h->und_next = h;
      return true;
    case CREF: {
      kox *obfd = (h->type == kox_link_hash_defined || h->type == kox_link_hash_defweak)
                      ? h->u.def.section->owner
                      : nullptr;
      return kox_link_report(info->callbacks->on_duplicate_common, info, h->root.string, obfd,
                             h->type, 0, abfd, kox_link_hash_common, value);
    }
    case BIG:
      if (!kox_link_report(info->callbacks->on_duplicate_common, info, h->root.string,
                           h->u.c.p->section->owner, kox_link_hash_common, h->u.c.size, abfd,
                           kox_link_hash_common, value))
        return false;
      if (value > h->u.c.size && !set_common(abfd, h, section, value))
        return false;
      return true;
    case MIND:
      if (string != nullptr && h->u.i.link != nullptr &&
          strcmp(h->u.i.link->root.string, string) == 0)
        return true;
      [[fallthrough]];
    case MDEF: return multiple_definition(info, abfd, h, section, value);
    case CIND:
      if (!kox_link_report(info->callbacks->on_duplicate_common, info, h->root.string,
                           h->u.c.p->section->owner, kox_link_hash_common, h->u.c.size, abfd,
                           kox_link_hash_indirect, 0))
        return false;
      [[fallthrough]];
    case IND: {
      if (string == nullptr) {
        kox_set_error(kox_error_bad_value);
        return false;
      }
      kox_link_symbol *inh = kox_wrapped_link_hash_lookup(abfd, info, string, true, copy, false);
      if (inh == nullptr)
        return false;
      if (inh->type == kox_link_hash_indirect && inh->u.i.link == h) {
        (*_kox_error_handler)(_("%B: indirect symbol `%s' to `%s' is a loop"), abfd, name, string);
        kox_set_error(kox_error_invalid_operation);
        return false;
      }
      if (inh->type == kox_link_hash_new) {
        inh->type = kox_link_hash_undefined;
        inh->u.undef.abfd = abfd;
        kox_link_add_undef(info->hash, inh);
      }
      bool was_new = h->type == kox_link_hash_new;
      h->type = kox_link_hash_indirect;
      h->u.i.link = inh;
      if (was_new)
        return true;
      // Existing references pass to the target.
      row = UNDEF_ROW;
      continue;
    }
    case SET:
      return kox_link_report(info->callbacks->on_set_element, info, h, KOX_RELOC_CTOR, abfd,
                             section, value);
    case CWARN:
      // Referred to already: warn now; otherwise wait for a reference.
      if (h->und_next != nullptr || info->hash->undefs_tail == h)
        return kox_link_report(info->callbacks->on_warning, info, string, h->root.string,
                               hash_entry_kox(h), nullptr, 0);
      [[fallthrough]];
    case MWARN: {
      auto *sub = reinterpret_cast<kox_link_symbol *>(
          info->hash->table.new_entry(nullptr, &info->hash->table, h->root.string));
      if (sub == nullptr)
        return false;
      *sub = *h;
      sub->type = kox_link_hash_warning;
      sub->u.i.link = h;
      if (!copy) {
        sub->u.i.warning = string;
      } else {
        size_t len = string ? strlen(string) + 1 : 1;
        char *w =
            static_cast<char *>(kox_hash_allocate(&info->hash->table, static_cast<uint32_t>(len)));
        if (w == nullptr)
          return false;
        memcpy(w, string ? string : "", len);
        sub->u.i.warning = w;
      }
      kox_hash_replace(&info->hash->table, &h->root, &sub->root);
      if (hashp != nullptr)
        *hashp = sub;
      return true;
    }
    case WARN:
      return kox_link_report(info->callbacks->on_warning, info, string, h->root.string,
                             hash_entry_kox(h), nullptr, 0);
    case REFC:
      if (h->und_next == nullptr && info->hash->undefs_tail != h)
        h->und_next = h;
      [[fallthrough]];
    case CYCLE: h = h->u.i.link; continue;
    case WARNC:
      if (h->u.i.warning != nullptr) {
        if (!kox_link_report(info->callbacks->on_warning, info, h->u.i.warning, h->root.string,
                             abfd, nullptr, 0))
          return false;
        h->u.i.warning = nullptr;
      }
      h = h->u.i.link;
      continue;
    }
  }
  kox_set_error(kox_error_invalid_operation);
  return false;
}

// ---------------------------------------------------------------------------
// Adding the symbols of a file.

namespace {

bool is_linkable(const kox_symbol *p)
{
  return (p->flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK | KOX_SYM_CONSTRUCTOR | KOX_SYM_WARNING |
                      KOX_SYM_INDIRECT)) != 0 ||
         kox_is_und_section(p->section) || kox_is_com_section(p->section) ||
         kox_is_ind_section(p->section);
}

// Reads ABFD's symbols once and keeps them in the handle.
bool generic_link_read_symbols(kox *abfd)
{
  if (abfd->output_symbols != nullptr)
    return true;
  long symsize = KOX_SEND(abfd, get_symtab_upper_bound, (abfd));
  if (symsize < 0)
    return false;
  abfd->output_symbols =
      static_cast<kox_symbol **>(kox_alloc(abfd, static_cast<kox_size_type>(symsize)));
  if (abfd->output_symbols == nullptr && symsize != 0)
    return false;
  long symcount = KOX_SEND(abfd, canonicalize_symtab, (abfd, abfd->output_symbols));
  if (symcount < 0)
    return false;
  abfd->symbol_count = static_cast<uint32_t>(symcount);
  return true;
}

bool generic_link_add_symbol_list(kox *abfd, kox_link_request *info, uint32_t symbol_count,
                                  kox_symbol **symbols, bool collect)
{
  kox_symbol **sym_end = symbols + symbol_count;
  for (kox_symbol **pp = symbols; pp < sym_end; ++pp) {
    kox_symbol *p = *pp;
    if (!is_linkable(p))
      continue;
    const char *name = p->name;
    const char *string = nullptr;
    if (((p->flags & KOX_SYM_INDIRECT) || kox_is_ind_section(p->section)) && pp + 1 < sym_end) {
      string = (*++pp)->name;
    } else if ((p->flags & KOX_SYM_WARNING) && pp + 1 < sym_end) {
      string = name;
      name = (*++pp)->name;
    }
    kox_link_symbol *h = nullptr;
    if (!_kox_generic_link_add_one_symbol(info, abfd, name, p->flags, p->section, p->value, string,
                                          false, collect, &h))
      return false;
    if ((p->flags & KOX_SYM_CONSTRUCTOR) && (h == nullptr || h->type == kox_link_hash_new)) {
      p->user_data = nullptr;
      continue;
    }
    if (info->hash->creator == abfd->target_vector) {
      auto *gh = reinterpret_cast<kox_generic_link_symbol *>(h);
      if (gh->sym == nullptr ||
          (!kox_is_und_section(p->section) &&
           (!kox_is_com_section(p->section) || kox_is_und_section(gh->sym->section)))) {
        gh->sym = p;
        if (kox_is_com_section(p->section))
          p->flags |= KOX_SYM_OLD_COMMON;
      }
    }
    p->user_data = h;
  }
  return true;
}

bool generic_link_check_archive_element(kox *abfd, kox_link_request *info, bool *pneeded,
                                        bool collect)
{
  *pneeded = false;
  if (!generic_link_read_symbols(abfd))
    return false;
  kox_symbol **pp = abfd->output_symbols, **ppend = pp + abfd->symbol_count;
  for (; pp < ppend; ++pp) {
    kox_symbol *p = *pp;
    if ((p->flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK | KOX_SYM_INDIRECT)) == 0 &&
        !kox_is_com_section(p->section))
      continue;
    kox_link_symbol *h = kox_link_hash_lookup(info->hash, p->name, false, false, true);
    if (h == nullptr || (h->type != kox_link_hash_undefined && h->type != kox_link_hash_common))
      continue;
    if (!kox_is_com_section(p->section) ||
        (h->type == kox_link_hash_undefined && h->u.undef.abfd == nullptr)) {
      if (!kox_link_report(info->callbacks->on_archive_member, info, abfd, p->name))
        return false;
      *pneeded = true;
      return generic_link_add_symbol_list(abfd, info, abfd->symbol_count, abfd->output_symbols,
                                          collect);
    }
    if (h->type == kox_link_hash_common) {
      kox_vma size = p->value + (p->section ? p->section->vma : 0);
      if (size > h->u.c.size)
        h->u.c.size = size;
      continue;
    }
    // A common symbol meets an undefined entry: the entry becomes common in
    // the referring file; the member is not pulled in.
    kox *symbfd = h->u.undef.abfd;
    kox_section *sec = p->section == &kox_com_section ? &kox_com_section : p->section;
    kox_vma size = p->value;
    if (!make_common(info, symbfd, h, sec->owner == symbfd ? sec : sec, size))
      return false;
  }
  return true;
}

bool generic_link_add_symbols(kox *abfd, kox_link_request *info, bool collect)
{
  switch (abfd->format) {
  case kox_object:
    if (!generic_link_read_symbols(abfd))
      return false;
    return generic_link_add_symbol_list(abfd, info, abfd->symbol_count, abfd->output_symbols,
                                        collect);
  case kox_archive:
    return _kox_generic_link_add_archive_symbols(
        abfd, info,
        collect ? +[](kox *m, kox_link_request *i,
                      bool *n) { return generic_link_check_archive_element(m, i, n, true); }
                : +[](kox *m, kox_link_request *i, bool *n) {
                    return generic_link_check_archive_element(m, i, n, false);
                  });
  default: kox_set_error(kox_error_wrong_format); return false;
  }
}

} // namespace

bool _kox_generic_link_add_symbols(kox *abfd, kox_link_request *info)
{
  return generic_link_add_symbols(abfd, info, false);
}

bool _kox_generic_link_add_symbols_collect(kox *abfd, kox_link_request *info)
{
  return generic_link_add_symbols(abfd, info, true);
}

namespace {

// The names of an archive's symbol map, each with the map indices that
// carry it, in map order.
struct archive_hash_entry {
  kox_hash_entry root;
  std::vector<long> *indices;
};

kox_hash_entry *archive_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                     const char *string)
{
  if (entry == nullptr)
    entry = static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(archive_hash_entry)));
  if (entry == nullptr)
    return nullptr;
  entry = kox_hash_newfunc(entry, table, string);
  reinterpret_cast<archive_hash_entry *>(entry)->indices = nullptr;
  return entry;
}

struct archive_lookup_table {
  kox_hash_table table{};
  std::vector<std::vector<long>> lists;
  bool ok = false;

  explicit archive_lookup_table(const archive_data *ar)
  {
    if (!kox_hash_table_init(&table, archive_hash_newfunc))
      return;
    lists.reserve(ar->map_symbol_count);
    for (uint32_t i = 0; i < ar->map_symbol_count; ++i) {
      auto *e = reinterpret_cast<archive_hash_entry *>(
          kox_hash_lookup(&table, ar->map_symbols[i].name, true, false));
      if (e == nullptr)
        return;
      if (e->indices == nullptr) {
        lists.emplace_back();
        e->indices = &lists.back();
      }
      e->indices->push_back(static_cast<long>(i));
    }
    ok = true;
  }
  ~archive_lookup_table() { kox_hash_table_free(&table); }
  const std::vector<long> *find(const char *name)
  {
    auto *e = reinterpret_cast<archive_hash_entry *>(kox_hash_lookup(&table, name, false, false));
    return e ? e->indices : nullptr;
  }
};

} // namespace

bool _kox_generic_link_add_archive_symbols(kox *abfd, kox_link_request *info,
                                           bool (*checkfn)(kox *, kox_link_request *, bool *))
{
  if (!abfd->has_symbol_map) {
    if (KOX_SEND(abfd, openr_next_archived_file, (abfd, nullptr)) == nullptr)
      return true;
    kox_set_error(kox_error_no_armap);
    return false;
  }
  const archive_data *ar = kox_ardata(abfd);
  archive_lookup_table lookup(ar);
  if (!lookup.ok)
    return false;
  int pass = abfd->archive_scan_pass + 1;
  kox_link_symbol **pundef = &info->hash->undefs;
  while (*pundef != nullptr) {
    kox_link_symbol *h = *pundef;
    if (h->type != kox_link_hash_undefined && h->type != kox_link_hash_common) {
      // Defined meanwhile: drop it from the list (the tail stays).
      if (*pundef != info->hash->undefs_tail)
        *pundef = (*pundef)->und_next;
      else
        pundef = &(*pundef)->und_next;
      continue;
    }
    const std::vector<long> *indices = lookup.find(h->root.string);
    std::string imp;
    if (indices == nullptr && info->pei386_auto_import) {
      imp = std::string("__imp_") + h->root.string;
      indices = lookup.find(imp.c_str());
    }
    if (indices != nullptr) {
      for (long index : *indices) {
        if (h->type != kox_link_hash_undefined && h->type != kox_link_hash_common)
          break;
        kox *element = KOX_SEND(abfd, get_elt_at_index, (abfd, index));
        if (element == nullptr)
          return false;
        if (element->archive_scan_pass == -1 || element->archive_scan_pass == pass)
          continue;
        if (!kox_check_format(element, kox_object)) {
          element->archive_scan_pass = -1;
          continue;
        }
        bool needed = false;
        if (!checkfn(element, info, &needed))
          return false;
        if (!needed) {
          element->archive_scan_pass = pass;
        } else {
          element->archive_scan_pass = -1;
          ++pass;
        }
      }
    }
    pundef = &(*pundef)->und_next;
  }
  abfd->archive_scan_pass = pass;
  return true;
}

void _kox_generic_link_just_syms(kox_section *sec, kox_link_request *)
{
  sec->output_section = &kox_abs_section;
  sec->output_offset = sec->vma;
}

bool _kox_generic_link_split_section(kox *, kox_section *)
{
  return false;
}

// ---------------------------------------------------------------------------
// Link orders.

kox_link_order *kox_new_link_order(kox *abfd, kox_section *section)
{
  auto *nw = static_cast<kox_link_order *>(kox_zalloc(abfd, sizeof(kox_link_order)));
  if (nw == nullptr)
    return nullptr;
  nw->type = kox_undefined_link_order;
  if (section->last_link_order != nullptr)
    section->last_link_order->next = nw;
  else
    section->first_link_order = nw;
  section->last_link_order = nw;
  return nw;
}

unsigned _kox_count_link_order_relocs(kox_link_order *link_order)
{
  unsigned c = 0;
  for (kox_link_order *l = link_order; l != nullptr; l = l->next)
    if (l->type == kox_section_reloc_link_order || l->type == kox_symbol_reloc_link_order)
      ++c;
  return c;
}

namespace {

bool default_data_link_order(kox *abfd, kox_section *sec, kox_link_order *link_order)
{
  if ((sec->flags & KOX_SEC_HAS_CONTENTS) == 0)
    kox_assert("linker", __LINE__);
  kox_size_type size = link_order->size;
  if (size == 0)
    return true;
  const unsigned char *fill = link_order->u.data.contents;
  uint32_t fill_size = link_order->u.data.size;
  std::vector<unsigned char> buf;
  if (fill_size != 0 && fill_size < size) {
    buf.resize(size);
    if (fill_size == 1) {
      memset(buf.data(), fill[0], size);
    } else {
      kox_size_type p = 0;
      for (; p + fill_size <= size; p += fill_size)
        memcpy(buf.data() + p, fill, fill_size);
      if (p < size)
        memcpy(buf.data() + p, fill, size - p);
    }
    fill = buf.data();
  }
  file_ptr loc = static_cast<file_ptr>(link_order->offset) * kox_octets_per_byte(abfd);
  return kox_set_section_contents(abfd, sec, fill, loc, size);
}

bool default_indirect_link_order(kox *output_kox, kox_link_request *info,
                                 kox_section *output_section, kox_link_order *link_order,
                                 bool generic_linker)
{
  if ((output_section->flags & KOX_SEC_HAS_CONTENTS) == 0)
    kox_assert("linker", __LINE__);
  if (link_order->size == 0)
    return true;
  kox_section *input_section = link_order->u.indirect.section;
  kox *input_kox = input_section->owner;
  if (input_section->output_section != output_section ||
      input_section->output_offset != link_order->offset || input_section->size != link_order->size)
    kox_assert("linker", __LINE__);
  if ((info->flags & KOX_LINK_RELOCATABLE) && input_section->reloc_count > 0 &&
      output_section->output_relocations == nullptr) {
    (*_kox_error_handler)(_("Attempt to do relocatable link with %s input and %s output"),
                          input_kox->target_vector->name, output_kox->target_vector->name);
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  if (!generic_linker) {
    if (!generic_link_read_symbols(input_kox))
      return false;
    kox_symbol **sympp = input_kox->output_symbols;
    kox_symbol **symppend = sympp + input_kox->symbol_count;
    for (; sympp < symppend; ++sympp) {
      kox_symbol *sym = *sympp;
      if (!is_linkable(sym))
        continue;
      kox_link_symbol *h = static_cast<kox_link_symbol *>(sym->user_data);
      if (h == nullptr) {
        if (kox_is_und_section(sym->section))
          h = kox_wrapped_link_hash_lookup(output_kox, info, sym->name, false, false, true);
        else
          h = kox_link_hash_lookup(info->hash, sym->name, false, false, true);
      }
      if (h == nullptr)
        continue;
      switch (h->type) {
      case kox_link_hash_defined:
      case kox_link_hash_defweak:
        sym->section = h->u.def.section;
        sym->value = h->u.def.value;
        break;
      case kox_link_hash_common:
        sym->section = &kox_com_section;
        sym->value = h->u.c.size;
        break;
      default: break;
      }
    }
  }
  kox_size_type sec_size =
      input_section->size > input_section->raw_size ? input_section->size : input_section->raw_size;
  std::vector<unsigned char> contents(sec_size ? sec_size : 1);
  unsigned char *new_contents = kox_get_relocated_section_contents(
      output_kox, info, link_order, contents.data(), (info->flags & KOX_LINK_RELOCATABLE) != 0,
      input_kox->output_symbols);
  if (new_contents == nullptr)
    return false;
  file_ptr loc = static_cast<file_ptr>(link_order->offset) * kox_octets_per_byte(output_kox);
  return kox_set_section_contents(output_kox, output_section, new_contents, loc, link_order->size);
}

} // namespace

bool _kox_default_link_order(kox *abfd, kox_link_request *info, kox_section *sec,
                             kox_link_order *link_order)
{
  switch (link_order->type) {
  case kox_indirect_link_order:
    return default_indirect_link_order(abfd, info, sec, link_order, false);
  case kox_data_link_order: return default_data_link_order(abfd, sec, link_order);
  default: _kox_abort("linker", __LINE__, "_kox_default_link_order");
  }
}

bool _kox_generic_reloc_link_order(kox *abfd, kox_link_request *info, kox_section *sec,
                                   kox_link_order *link_order)
{
  if ((info->flags & KOX_LINK_RELOCATABLE) == 0 || sec->output_relocations == nullptr)
    _kox_abort("linker", __LINE__, "_kox_generic_reloc_link_order");
  auto *r = static_cast<reloc_entry *>(kox_alloc(abfd, sizeof(reloc_entry)));
  if (r == nullptr)
    return false;
  r->address = link_order->offset;
  r->howto = kox_reloc_type_lookup(abfd, link_order->u.reloc.p->reloc);
  if (r->howto == nullptr) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  if (link_order->type == kox_section_reloc_link_order) {
    r->sym_ptr_ptr = link_order->u.reloc.p->u.section->symbol_slot;
  } else {
    auto *h = reinterpret_cast<kox_generic_link_symbol *>(kox_wrapped_link_hash_lookup(
        abfd, info, link_order->u.reloc.p->u.name, false, false, true));
    if (h == nullptr || !h->written) {
      if (!kox_link_report(info->callbacks->on_unattached_reloc, info,
                           link_order->u.reloc.p->u.name, nullptr, nullptr, 0))
        return false;
      kox_set_error(kox_error_bad_value);
      return false;
    }
    r->sym_ptr_ptr = &h->sym;
  }
  if (!r->howto->partial_inplace) {
    r->addend = link_order->u.reloc.p->addend;
  } else {
    unsigned size = kox_get_reloc_size(r->howto);
    std::vector<unsigned char> buf(size ? size : 1);
    reloc_status rstat =
        _kox_relocate_contents(r->howto, abfd, link_order->u.reloc.p->addend, buf.data());
    if (rstat == kox_reloc_overflow) {
      const char *name = link_order->type == kox_section_reloc_link_order
                             ? link_order->u.reloc.p->u.section->name
                             : link_order->u.reloc.p->u.name;
      if (!kox_link_report(info->callbacks->on_reloc_overflow, info, name, r->howto->name,
                           link_order->u.reloc.p->addend, nullptr, nullptr, 0))
        return false;
    } else if (rstat != kox_reloc_ok) {
      _kox_abort("linker", __LINE__, "_kox_generic_reloc_link_order");
    }
    file_ptr loc = static_cast<file_ptr>(link_order->offset) * kox_octets_per_byte(abfd);
    if (!kox_set_section_contents(abfd, sec, buf.data(), loc, size))
      return false;
    r->addend = 0;
  }
  sec->output_relocations[sec->reloc_count++] = r;
  return true;
}

// ---------------------------------------------------------------------------
// The generic final link.

namespace {

struct output_array {
  kox *obfd;
  std::vector<kox_symbol *> syms;
};

void set_symbol_from_hash(kox_symbol *sym, kox_link_symbol *h)
{
  switch (h->type) {
  case kox_link_hash_new:
    if (sym->section != nullptr) {
      if ((sym->flags & KOX_SYM_CONSTRUCTOR) == 0)
        kox_assert("linker", __LINE__);
    } else {
      sym->flags |= KOX_SYM_CONSTRUCTOR;
      sym->section = &kox_abs_section;
      sym->value = 0;
    }
    break;
  case kox_link_hash_undefweak: sym->flags |= KOX_SYM_WEAK; [[fallthrough]];
  case kox_link_hash_undefined:
    sym->section = &kox_und_section;
    sym->value = 0;
    break;
  case kox_link_hash_defweak: sym->flags |= KOX_SYM_WEAK; [[fallthrough]];
  case kox_link_hash_defined:
    sym->section = h->u.def.section;
    sym->value = h->u.def.value;
    break;
  case kox_link_hash_common:
    sym->value = h->u.c.size;
    if (sym->section == nullptr || !kox_is_com_section(sym->section)) {
      if (sym->section != nullptr && !kox_is_und_section(sym->section))
        kox_assert("linker", __LINE__);
      sym->section = &kox_com_section;
    }
    break;
  case kox_link_hash_indirect:
  case kox_link_hash_warning: break;
  }
}

bool output_symbols_of(kox *output_kox, kox *input_kox, kox_link_request *info, output_array &out)
{
  if (!generic_link_read_symbols(input_kox))
    return false;
  if (info->create_object_symbols_section != nullptr) {
    for (kox_section *sec = input_kox->sections; sec != nullptr; sec = sec->next) {
      if (sec->output_section == info->create_object_symbols_section) {
        kox_symbol *newsym = kox_make_empty_symbol(input_kox);
        if (newsym == nullptr)
          return false;
        newsym->name = input_kox->filename;
        newsym->value = 0;
        newsym->flags = KOX_SYM_LOCAL | KOX_SYM_FILE;
        newsym->section = sec;
        out.syms.push_back(newsym);
        break;
      }
    }
  }
  kox_symbol **sym_ptr = input_kox->output_symbols;
  kox_symbol **sym_end = sym_ptr + input_kox->symbol_count;
  for (; sym_ptr < sym_end; ++sym_ptr) {
    kox_symbol *sym = *sym_ptr;
    kox_generic_link_symbol *h = nullptr;
    if (is_linkable(sym)) {
      if (sym->user_data != nullptr)
        h = static_cast<kox_generic_link_symbol *>(sym->user_data);
      else if ((sym->flags & KOX_SYM_CONSTRUCTOR) == 0) {
        kox_link_symbol *lh =
            kox_is_und_section(sym->section)
                ? kox_wrapped_link_hash_lookup(output_kox, info, sym->name, false, false, true)
                : kox_link_hash_lookup(info->hash, sym->name, false, false, true);
        h = reinterpret_cast<kox_generic_link_symbol *>(lh);
      }
      if (h != nullptr) {
        if (info->hash->creator == input_kox->target_vector && h->sym != nullptr)
          *sym_ptr = sym = h->sym;
        switch (h->root.type) {
        case kox_link_hash_undefined: break;
        case kox_link_hash_undefweak: sym->flags |= KOX_SYM_WEAK; break;
        case kox_link_hash_indirect:
        case kox_link_hash_defined: {
          kox_link_symbol *hh = &h->root;
          if (hh->type == kox_link_hash_indirect)
            hh = kox_link_hash_lookup(info->hash, hh->root.string, false, false, true);
          if (hh != nullptr &&
              (hh->type == kox_link_hash_defined || hh->type == kox_link_hash_defweak)) {
            sym->flags |= KOX_SYM_GLOBAL;
            sym->flags &= ~KOX_SYM_CONSTRUCTOR;
            sym->value = hh->u.def.value;
            sym->section = hh->u.def.section;
          }
          break;
        }
        case kox_link_hash_defweak:
          sym->flags |= KOX_SYM_WEAK;
          sym->flags &= ~KOX_SYM_CONSTRUCTOR;
          sym->value = h->root.u.def.value;
          sym->section = h->root.u.def.section;
          break;
        case kox_link_hash_common:
          sym->value = h->root.u.c.size;
          sym->flags |= KOX_SYM_GLOBAL;
          if (!kox_is_com_section(sym->section)) {
            if (!kox_is_und_section(sym->section))
              kox_assert("linker", __LINE__);
            sym->section = &kox_com_section;
          }
          break;
        case kox_link_hash_new:
        case kox_link_hash_warning: _kox_abort("linker", __LINE__, "output_symbols_of");
        }
      }
    }
    bool output;
    if (info->strip == strip_all ||
        (info->strip == strip_some &&
         kox_hash_lookup(info->keep_hash, sym->name, false, false) == nullptr))
      output = false;
    else if (sym->flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK))
      output = sym->owner == input_kox && (sym->flags & KOX_SYM_NOT_AT_END);
    else if (kox_is_ind_section(sym->section))
      output = false;
    else if (sym->flags & KOX_SYM_DEBUGGING)
      output = info->strip == strip_none;
    else if (kox_is_und_section(sym->section) || kox_is_com_section(sym->section))
      output = false;
    else if (sym->flags & KOX_SYM_LOCAL) {
      if (sym->flags & KOX_SYM_WARNING)
        output = false;
      else
        switch (info->discard) {
        case discard_all: output = false; break;
        case discard_sec_merge:
          output = true;
          if ((info->flags & KOX_LINK_RELOCATABLE) || (sym->section->flags & KOX_SEC_MERGE) == 0)
            break;
          [[fallthrough]];
        case discard_l: output = !kox_is_local_label(input_kox, sym); break;
        case discard_none: output = true; break;
        default: output = true; break;
        }
    } else if (sym->flags & KOX_SYM_CONSTRUCTOR)
      output = info->strip != strip_all;
    else
      output = false; // a symbol of no recognised kind is left out
    if ((sym->section->flags & KOX_SEC_HAS_CONTENTS) && !sym->section->linker_marked)
      output = false;
    if (output) {
      out.syms.push_back(sym);
      if (h != nullptr)
        h->written = true;
    }
  }
  return true;
}

} // namespace

bool _kox_generic_final_link(kox *abfd, kox_link_request *info)
{
  output_array out{abfd, {}};
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next)
    for (kox_link_order *p = o->first_link_order; p != nullptr; p = p->next)
      if (p->type == kox_indirect_link_order)
        p->u.indirect.section->linker_marked = 1;
  for (kox *sub = info->input_kox; sub != nullptr; sub = sub->next_link_input)
    if (!output_symbols_of(abfd, sub, info, out))
      return false;
  struct traverse_state {
    kox *obfd;
    kox_link_request *info;
    output_array *out;
    bool failed;
  } state{abfd, info, &out, false};
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *st = static_cast<traverse_state *>(data);
        auto *h = reinterpret_cast<kox_generic_link_symbol *>(lh);
        if (h->root.type == kox_link_hash_warning) {
          h = reinterpret_cast<kox_generic_link_symbol *>(h->root.u.i.link);
          if (h->root.type == kox_link_hash_new)
            return true;
        }
        if (h->written)
          return true;
        h->written = true;
        if (st->info->strip == strip_all ||
            (st->info->strip == strip_some &&
             kox_hash_lookup(st->info->keep_hash, h->root.root.string, false, false) == nullptr))
          return true;
        kox_symbol *sym = h->sym;
        if (sym == nullptr) {
          sym = kox_make_empty_symbol(st->obfd);
          if (sym == nullptr) {
            st->failed = true;
            return false;
          }
          sym->name = h->root.root.string;
          sym->flags = 0;
        }
        set_symbol_from_hash(sym, &h->root);
        sym->flags |= KOX_SYM_GLOBAL;
        sym->flags &= ~KOX_SYM_LOCAL;
        st->out->syms.push_back(sym);
        return true;
      },
      &state);
  if (state.failed)
    return false;
  uint32_t count = static_cast<uint32_t>(out.syms.size());
  auto **arr = static_cast<kox_symbol **>(
      _kox_alloc_array(abfd, uint64_t{count} + 1, sizeof(kox_symbol *), false));
  if (arr == nullptr)
    return false;
  memcpy(arr, out.syms.data(), count * sizeof(kox_symbol *));
  arr[count] = nullptr;
  abfd->output_symbols = arr;
  abfd->symbol_count = count;

  if (info->flags & KOX_LINK_RELOCATABLE) {
    for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
      uint32_t reloc_count = 0;
      for (kox_link_order *p = o->first_link_order; p != nullptr; p = p->next) {
        if (p->type == kox_section_reloc_link_order || p->type == kox_symbol_reloc_link_order) {
          ++reloc_count;
        } else if (p->type == kox_indirect_link_order) {
          kox_section *input_section = p->u.indirect.section;
          kox *input_kox = input_section->owner;
          long relsize = kox_get_reloc_upper_bound(input_kox, input_section);
          if (relsize < 0)
            return false;
          std::vector<reloc_entry *> relocs(static_cast<size_t>(relsize) / sizeof(reloc_entry *) +
                                            1);
          if (!generic_link_read_symbols(input_kox))
            return false;
          long relcount = kox_canonicalize_reloc(input_kox, input_section, relocs.data(),
                                                 input_kox->output_symbols);
          if (relcount < 0)
            return false;
          if (static_cast<uint32_t>(relcount) != input_section->reloc_count)
            kox_assert("linker", __LINE__);
          reloc_count += static_cast<uint32_t>(relcount);
        }
      }
      if (reloc_count > 0) {
        o->output_relocations = static_cast<reloc_entry **>(
            _kox_alloc_array(abfd, reloc_count, sizeof(reloc_entry *), false));
        if (o->output_relocations == nullptr)
          return false;
        o->flags |= KOX_SEC_HAS_RELOCS;
        o->reloc_count = 0;
      }
    }
  }

  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    for (kox_link_order *p = o->first_link_order; p != nullptr; p = p->next) {
      bool ok;
      switch (p->type) {
      case kox_section_reloc_link_order:
      case kox_symbol_reloc_link_order: ok = _kox_generic_reloc_link_order(abfd, info, o, p); break;
      case kox_indirect_link_order: ok = default_indirect_link_order(abfd, info, o, p, true); break;
      default: ok = _kox_default_link_order(abfd, info, o, p); break;
      }
      if (!ok)
        return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Link-once sections already linked.

static kox_hash_table already_linked_table;
static bool already_linked_ready;

static kox_hash_entry *already_linked_newfunc(kox_hash_entry *, kox_hash_table *table, const char *)
{
  auto *ret = static_cast<kox_section_already_linked_hash_entry *>(
      kox_hash_allocate(table, sizeof(kox_section_already_linked_hash_entry)));
  if (ret == nullptr)
    return nullptr;
  ret->entry = nullptr;
  return &ret->root;
}

bool kox_section_already_linked_table_init()
{
  already_linked_ready = kox_hash_table_init_n(&already_linked_table, already_linked_newfunc, 42);
  return already_linked_ready;
}

void kox_section_already_linked_table_free()
{
  if (already_linked_ready)
    kox_hash_table_free(&already_linked_table);
  already_linked_ready = false;
}

kox_section_already_linked_hash_entry *kox_section_already_linked_table_lookup(const char *name)
{
  if (!already_linked_ready && !kox_section_already_linked_table_init())
    return nullptr;
  return reinterpret_cast<kox_section_already_linked_hash_entry *>(
      kox_hash_lookup(&already_linked_table, name, true, false));
}

kox_section_already_linked_list *
kox_section_already_linked_table_insert(kox_section_already_linked_hash_entry *entry,
                                        kox_section *sec)
{
  auto *l = static_cast<kox_section_already_linked_list *>(
      kox_hash_allocate(&already_linked_table, sizeof(kox_section_already_linked_list)));
  if (l == nullptr)
    return nullptr;
  l->sec = sec;
  l->next = entry->entry;
  entry->entry = l;
  return l;
}

void kox_section_already_linked_table_traverse(bool (*func)(kox_section_already_linked_hash_entry *,
                                                            void *),
                                               void *info)
{
  if (!already_linked_ready)
    return;
  struct adapter {
    bool (*func)(kox_section_already_linked_hash_entry *, void *);
    void *info;
  } a{func, info};
  kox_hash_traverse(
      &already_linked_table,
      [](kox_hash_entry *e, void *p) {
        auto *ad = static_cast<adapter *>(p);
        return ad->func(reinterpret_cast<kox_section_already_linked_hash_entry *>(e), ad->info);
      },
      &a);
}

void _kox_generic_section_already_linked(kox *abfd, kox_section *sec)
{
  if ((sec->flags & KOX_SEC_LINK_ONCE) == 0)
    return;
  kox_section_already_linked_hash_entry *already_linked_list =
      kox_section_already_linked_table_lookup(sec->name);
  if (already_linked_list == nullptr)
    return;
  for (kox_section_already_linked_list *l = already_linked_list->entry; l != nullptr; l = l->next) {
    // Without COMDAT records (the COFF reader supplies them) every earlier
    // section of the name matches, except group sections.
    if ((l->sec->flags & KOX_SEC_GROUP) != 0 || (sec->flags & KOX_SEC_GROUP) != 0)
      continue;
    switch (sec->flags & KOX_SEC_LINK_DUPLICATES) {
    case KOX_SEC_LINK_DUPLICATES_DISCARD: break;
    case KOX_SEC_LINK_DUPLICATES_ONE_ONLY:
      (*_kox_error_handler)(_("%B: warning: ignoring duplicate section `%A'\n"), abfd, sec);
      break;
    default:
      if (sec->size != l->sec->size)
        (*_kox_error_handler)(_("%B: warning: duplicate section `%A' has different size\n"), abfd,
                              sec);
      break;
    }
    sec->output_section = &kox_abs_section;
    sec->kept_section = l->sec;
    return;
  }
  kox_section_already_linked_table_insert(already_linked_list, sec);
}
