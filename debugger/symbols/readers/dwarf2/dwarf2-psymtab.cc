// The partial pass of the DWARF 2 reader, run at load: the partial symbols
// and partial symtabs made from the partial DIEs (those have
// dwarf2-partial-dies.cc, and the included files that each unit's line
// program names dwarf2-includes.cc), and the units whose scan waits.

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"
#include "debugger/symbols/sightings.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/demangle.h"
#include "debugger/command/top.h"
#include "debugger/symbols/objfiles.h"
#include "kox/kox.h"
#include "utility/cplus-dem.h"
#include "utility/objalloc.h"

// ---------------------------------------------------------------------------
// Partial symbols.

// The text section's offset in the objfile being read.
CORE_ADDR dwarf2_text_offset_of(objfile *objf)
{
  if (objf->sect_index_text < 0 || objf->section_offsets == nullptr)
    error("Dwarf Error: no text section to place the debugging information of [in module %s]",
          objf->name != nullptr ? objf->name : "<unknown>");
  return objf->section_offsets[objf->sect_index_text];
}

static void complete_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit);

// The partial DIE that PART's specification points to, kept in PART when
// it is of PART's own unit (a DIE of another unit goes when that unit is
// dropped from the cache).
static dwarf2_partial_die *specified_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  if (part->spec_die != nullptr)
    return part->spec_die;
  // A specification may name a DIE of the unit that the partial pass does
  // not keep: the declaration of a static data member, a DW_TAG_member in
  // its class (the definition of a member of a class with internal
  // linkage has neither name nor linkage name of its own).  The DIE then
  // stands for itself, as one without a specification does; any other DIE
  // not kept is damage, and the lookup says so.
  if (offset_in_unit(part->spec_offset, unit)) {
    const dwarf2_objfile_info *info = dwarf2_per_objfile;
    const unsigned char *at = info->info_buffer + part->spec_offset;
    const unsigned char *end = dwarf2_unit_end(unit);
    unsigned n;
    uint64_t number = read_uleb(at, end, &n);
    const dwarf2_abbrev *abbrev = number == 0 || number > 0xffffffffu
                                      ? nullptr
                                      : find_abbrev(static_cast<uint32_t>(number), unit);
    if (abbrev != nullptr && abbrev->tag == DW_TAG_member) {
      part->spec_die = part;
      return part;
    }
  }
  dwarf2_partial_die *spec = dwarf2_lookup_partial_die(part->spec_offset, unit);
  if (offset_in_unit(part->spec_offset, unit))
    part->spec_die = spec;
  return spec;
}

// The partial DIE that defines PART: its specification chain followed.
static dwarf2_partial_die *defining_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  for (int depth = 0; part->has_specification && depth < DWARF2_MAX_REF_CHAIN; depth++) {
    dwarf2_partial_die *spec = specified_partial_die(part, unit);
    if (spec == part)
      break;
    part = spec;
  }
  return part;
}

static bool name_in_sections(const char *name);
static const char *canonical_name(const char *name);
// How intern_joined joins: as a scope's name is made from its parent's,
// or as a symbol's qualified name is (see join_scope); with the
// separator of Java or of the other languages.
enum join_kind { JOIN_SCOPE, JOIN_SCOPE_JAVA, JOIN_SYMBOL, JOIN_SYMBOL_JAVA };
struct section_name_key {
  const char *name;
  int length;
  symbol_name_key key;
};
static const section_name_key *intern_joined(const char *prefix, const char *name, join_kind kind);

// The qualified-name prefix of PART's parent scope (on the unit's pool,
// or kept for the scan when *STABLE is set), or null at the top.
static const char *partial_die_scope(dwarf2_partial_die *part, dwarf2_unit *unit,
                                     bool *stable = nullptr)
{
  dwarf2_partial_die *real = defining_partial_die(part, unit);
  dwarf2_partial_die *parent = real->die_parent;
  if (parent == nullptr)
    return nullptr;
  if (parent->scope_set) {
    if (stable != nullptr)
      *stable = parent->scope_stable;
    return parent->scope;
  }
  // Compute the chain's scopes from the outermost unset one down, without
  // recursion.
  std::vector<dwarf2_partial_die *> chain;
  for (dwarf2_partial_die *p = parent; p != nullptr && !p->scope_set; p = p->die_parent) {
    chain.push_back(p);
    if (chain.size() > 100000)
      break;
  }
  for (size_t i = chain.size(); i-- > 0;) {
    dwarf2_partial_die *p = chain[i];
    const char *grand =
        p->die_parent != nullptr && p->die_parent->scope_set ? p->die_parent->scope : nullptr;
    complete_partial_die(p, unit);
    switch (p->tag) {
    case DW_TAG_namespace:
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type:
      if (grand == nullptr) {
        p->scope_stable = p->name != nullptr && name_in_sections(p->name);
        p->scope = p->scope_stable ? canonical_name(p->name) : p->name;
      } else if (p->die_parent->scope_stable && p->name != nullptr && name_in_sections(p->name)) {
        // Scopes of the same names are joined once for the whole file.
        p->scope = intern_joined(grand, p->name,
                                 unit->language == language_java ? JOIN_SCOPE_JAVA : JOIN_SCOPE)
                       ->name;
        p->scope_stable = 1;
      } else {
        std::string joined = std::string(grand) + (unit->language == language_java ? "." : "::") +
                             (p->name != nullptr ? p->name : "");
        char *mem = static_cast<char *>(objalloc_alloc(unit->pool, joined.size() + 1));
        memcpy(mem, joined.c_str(), joined.size() + 1);
        p->scope = mem;
      }
      break;
    case DW_TAG_enumeration_type:
      p->scope = grand;
      p->scope_stable = grand != nullptr && p->die_parent->scope_stable;
      break;
    default:
      complaint(&symfile_complaints, "unhandled containing DIE tag %d for DIE at %d", p->tag,
                static_cast<int>(part->offset));
      p->scope = grand;
      p->scope_stable = grand != nullptr && p->die_parent->scope_stable;
      break;
    }
    p->scope_set = 1;
  }
  if (stable != nullptr)
    *stable = parent->scope_stable;
  return parent->scope;
}

static void infer_class_name(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  if (!unit_is_cplus_or_java(unit) || unit->has_namespace_info || !part->has_children)
    return;
  dwarf2_partial_die *real = defining_partial_die(part, unit);
  if (real->die_parent != nullptr)
    return;
  for (dwarf2_partial_die *child = part->die_child; child != nullptr; child = child->die_sibling) {
    if (child->tag != DW_TAG_subprogram)
      continue;
    char *cls = child->name != nullptr && unit->language_defn != nullptr
                    ? language_class_name_from_physname(unit->language_defn, child->name)
                    : nullptr;
    // A linkage name that gives no class name (one the demangler does not
    // read, such as a move constructor's) leaves the next method to try,
    // as the full symbols do.
    if (cls != nullptr) {
      size_t len = strlen(cls) + 1;
      char *mem = static_cast<char *>(objalloc_alloc(unit->pool, len));
      memcpy(mem, cls, len);
      xfree(cls);
      part->name = mem;
      break;
    }
  }
}

const char dwarf2_anonymous_class_name[] = "(anonymous class)";

static void complete_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  if (part->completing)
    return;
  part->completing = 1;
  // Follow the specification chain for a name, without recursion.
  dwarf2_partial_die *p = part;
  for (int depth = 0; part->name == nullptr && p->has_specification; depth++) {
    if (depth >= DWARF2_MAX_REF_CHAIN) {
      complaint(&symfile_complaints, "cyclic DW_AT_specification chain at DIE 0x%lx",
                static_cast<unsigned long>(part->offset));
      break;
    }
    dwarf2_partial_die *spec = specified_partial_die(p, unit);
    if (spec == p)
      break;
    if (spec->name != nullptr)
      part->name = spec->name;
    if (spec->is_external)
      part->is_external = 1;
    p = spec;
  }
  if (part->name == nullptr) {
    if (part->tag == DW_TAG_structure_type || part->tag == DW_TAG_class_type)
      part->name = dwarf2_anonymous_class_name;
    else if (part->tag == DW_TAG_namespace)
      part->name = "(anonymous namespace)";
  }
  if (part->tag == DW_TAG_structure_type || part->tag == DW_TAG_class_type ||
      part->tag == DW_TAG_union_type)
    infer_class_name(part, unit);
}

static CORE_ADDR partial_text_offset;

// The partial symbols of the unit being scanned, entered together when the
// unit's walk ends (or earlier, before a name they point to goes away):
// several at once, the memory they need arrives in parallel.
static std::vector<psymbol_request> pending_psymbols;

static void flush_pending_psymbols(objfile *objf)
{
  if (pending_psymbols.empty())
    return;
  // Cleared first: a failure inside must not enter them twice.
  std::vector<psymbol_request> requests;
  requests.swap(pending_psymbols);
  add_psymbols_to_lists(requests.data(), static_cast<int>(requests.size()), objf);
  requests.clear();
  pending_psymbols.swap(requests); // its storage serves the next unit
}

static void flush_pending_psymbols_cleanup(void *objf)
{
  flush_pending_psymbols(static_cast<objfile *>(objf));
}

// The keys of the names in the sections being scanned, by address: a name
// in .debug_str or .debug_info keeps its text for the whole scan, and the
// names of C++ units (linkage names of the library's templates, most of
// all) come back in unit after unit.  Emptied when a scan starts and ends.
static std::vector<section_name_key> section_name_keys;
static size_t section_name_count;
// The names met once: a name gets its entry when it comes again.
static sightings section_name_sightings;

static void forget_section_name_keys()
{
  std::vector<section_name_key>().swap(section_name_keys);
  section_name_count = 0;
  section_name_sightings.forget();
}

// Whether NAME lies in the scanned sections' data.
static bool name_in_sections(const char *name)
{
  const dwarf2_objfile_info *info = dwarf2_per_objfile;
  auto in = [name](const unsigned char *buf, uint32_t size) {
    auto p = reinterpret_cast<uintptr_t>(name), b = reinterpret_cast<uintptr_t>(buf);
    return buf != nullptr && p >= b && p - b < size;
  };
  return in(info->str_buffer, info->str_size) || in(info->info_buffer, info->info_size);
}

// The key of NAME, which lies in the sections; kept from the second time
// the name is asked for.  *MET is unset the first time.
static section_name_key section_name_key_of(const char *name, bool *met)
{
  uint64_t pointer_hash = reinterpret_cast<uintptr_t>(name) * 0x9e3779b97f4a7c15ull >> 20;
  *met = section_name_sightings.met_before(pointer_hash);
  if (!*met) {
    int length = static_cast<int>(strlen(name));
    return {name, length, symbol_name_key_of(name, length)};
  }
  if (2 * (section_name_count + 1) > section_name_keys.size()) {
    std::vector<section_name_key> old;
    old.swap(section_name_keys);
    section_name_keys.assign(std::max<size_t>(4096, 2 * old.size()), {nullptr, 0, {}});
    size_t mask = section_name_keys.size() - 1;
    for (const section_name_key &e : old)
      if (e.name != nullptr) {
        size_t h = (reinterpret_cast<uintptr_t>(e.name) * 0x9e3779b97f4a7c15ull >> 20) & mask;
        while (section_name_keys[h].name != nullptr)
          h = (h + 1) & mask;
        section_name_keys[h] = e;
      }
  }
  size_t mask = section_name_keys.size() - 1;
  size_t h = pointer_hash & mask;
  for (;; h = (h + 1) & mask) {
    section_name_key &e = section_name_keys[h];
    if (e.name == name)
      return e;
    if (e.name == nullptr) {
      int length = static_cast<int>(strlen(name));
      e = {name, length, symbol_name_key_of(name, length)};
      section_name_count++;
      return e;
    }
  }
}

// Names joined from names in the sections (or from names joined so), by
// the pointers they are joined from and how: the scopes of C++ units and
// the qualified names of their symbols repeat from unit to unit.  Kept,
// with their keys, for the scan of one file.
struct joined_key {
  const char *prefix, *name;
  join_kind kind;
  bool operator==(const joined_key &o) const
  {
    return prefix == o.prefix && name == o.name && kind == o.kind;
  }
};
struct joined_key_hash {
  size_t operator()(const joined_key &k) const
  {
    uint64_t h = reinterpret_cast<uintptr_t>(k.prefix) * 0x9e3779b97f4a7c15ull;
    h ^= (reinterpret_cast<uintptr_t>(k.name) + k.kind) * 0xc2b2ae3d27d4eb4full;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
static std::unordered_map<joined_key, section_name_key *, joined_key_hash> joined_names;
static std::deque<std::string> joined_texts;
static std::deque<section_name_key> joined_entries;

// Names written in .debug_info itself (short ones, which compilers do not
// put in .debug_str) stand at another place in each unit: the first copy
// of each text stands for them all.
static std::unordered_map<std::string_view, const char *> inline_names;

static const char *canonical_name(const char *name)
{
  const dwarf2_objfile_info *info = dwarf2_per_objfile;
  auto p = reinterpret_cast<uintptr_t>(name), b = reinterpret_cast<uintptr_t>(info->str_buffer);
  if (info->str_buffer != nullptr && p >= b && p - b < info->str_size)
    return name;
  return inline_names.emplace(std::string_view(name), name).first->second;
}

static void forget_joined_names()
{
  std::unordered_map<joined_key, section_name_key *, joined_key_hash>().swap(joined_names);
  std::deque<std::string>().swap(joined_texts);
  std::deque<section_name_key>().swap(joined_entries);
  std::unordered_map<std::string_view, const char *>().swap(inline_names);
}

static const section_name_key *intern_joined(const char *prefix, const char *name, join_kind kind)
{
  name = canonical_name(name);
  joined_key key{prefix, name, kind};
  auto found = joined_names.find(key);
  if (found != joined_names.end())
    return found->second;
  bool java = kind == JOIN_SCOPE_JAVA || kind == JOIN_SYMBOL_JAVA;
  std::string text;
  if (kind == JOIN_SCOPE || kind == JOIN_SCOPE_JAVA) {
    text = std::string(prefix) + (java ? "." : "::") + name;
  } else {
    text = prefix;
    if (*prefix != '\0' && *name != '\0')
      text += java ? "." : "::";
    text += name;
  }
  joined_texts.push_back(std::move(text));
  const std::string &kept = joined_texts.back();
  int length = static_cast<int>(kept.size());
  joined_entries.push_back({kept.c_str(), length, symbol_name_key_of(kept.c_str(), length)});
  joined_names.emplace(key, &joined_entries.back());
  return &joined_entries.back();
}

static void add_psymbol(const char *name, int domain, int aclass, psymbol_list *list, long val,
                        CORE_ADDR addr, dwarf2_unit *unit, const section_name_key *known = nullptr)
{
  if (known != nullptr) {
    pending_psymbols.push_back(psymbol_request{name, known->length, domain, aclass, list, val, addr,
                                               unit->language, true, known->key.hash,
                                               known->key.text_length});
    return;
  }
  if (name_in_sections(name)) {
    bool met;
    const section_name_key e = section_name_key_of(name, &met);
    pending_psymbols.push_back(psymbol_request{name, e.length, domain, aclass, list, val, addr,
                                               unit->language, true, e.key.hash, e.key.text_length,
                                               met});
    return;
  }
  pending_psymbols.push_back(psymbol_request{name, static_cast<int>(strlen(name)), domain, aclass,
                                             list, val, addr, unit->language});
}

// SCOPE and NAME joined as dwarf2_join_names joins them, in a buffer that
// serves each partial symbol in turn (its name is copied when entered).
static const char *join_scope(const char *scope, const char *name, const dwarf2_unit *unit)
{
  static std::string joined;
  if (scope == nullptr)
    scope = "";
  if (name == nullptr)
    name = "";
  joined.assign(scope);
  if (*scope != '\0' && *name != '\0')
    joined.append(unit->language == language_java ? "." : "::");
  joined.append(name);
  return joined.c_str();
}

static void record_partial_symbol(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  const char *name = part->name;
  // A name joined in join_scope's buffer, whose symbols are entered before
  // the next is joined; or one joined for the whole scan, with its key.
  const char *qualified = nullptr;
  const section_name_key *known = nullptr;
  bool joined = false;
  auto join = [&](const char *scope, bool stable) {
    if (stable && name != nullptr && name_in_sections(name)) {
      known = intern_joined(scope, name,
                            unit->language == language_java ? JOIN_SYMBOL_JAVA : JOIN_SYMBOL);
      name = known->name;
    } else {
      qualified = join_scope(scope, name, unit);
      name = qualified;
    }
    joined = true;
  };
  if (dwarf2_tag_takes_scope(part->tag)) {
    bool stable = false;
    const char *scope = partial_die_scope(part, unit, &stable);
    if (scope != nullptr)
      join(scope, stable);
  }
  bool cplus = unit_is_cplus_or_java(unit);
  // A namespace's variable or function without a linkage name (one of an
  // anonymous namespace) is named by its namespace, as its full symbol is.
  if (!joined && cplus && unit->has_namespace_info &&
      (part->tag == DW_TAG_variable || part->tag == DW_TAG_subprogram) && !part->has_linkage_name) {
    dwarf2_partial_die *decl = defining_partial_die(part, unit);
    if (!decl->has_linkage_name && decl->die_parent != nullptr &&
        decl->die_parent->tag == DW_TAG_namespace) {
      bool stable = false;
      const char *scope = partial_die_scope(part, unit, &stable);
      if (scope != nullptr && *scope != '\0')
        join(scope, stable);
    }
  }
  psymbol_list *global = &objf->global_psymbols, *statics = &objf->static_psymbols;
  // A function or variable whose qualified name is known only from its
  // linkage name (a unit without namespace entries).
  bool names_scopes = false;
  switch (part->tag) {
  case DW_TAG_subprogram:
    add_psymbol(name, DOMAIN_VAR, LOC_FUNCTION_BLOCK, part->is_external ? global : statics, 0,
                part->lowpc + partial_text_offset, unit, known);
    names_scopes = true;
    break;
  case DW_TAG_variable: {
    CORE_ADDR addr =
        part->locdesc != nullptr ? dwarf2_decode_simple_location(part->locdesc, unit) : 0;
    if (part->is_external) {
      if (part->locdesc != nullptr || part->has_type) {
        add_psymbol(name, DOMAIN_VAR, LOC_STATIC, global, 0, addr + partial_text_offset, unit,
                    known);
        names_scopes = true;
      }
    } else if (part->locdesc != nullptr) {
      add_psymbol(name, DOMAIN_VAR, LOC_STATIC, statics, 0, addr + partial_text_offset, unit,
                  known);
      names_scopes = true;
    }
    break;
  }
  case DW_TAG_typedef:
  case DW_TAG_base_type:
  case DW_TAG_subrange_type:
    add_psymbol(name, DOMAIN_VAR, LOC_TYPE_NAME, statics, 0, 0, unit, known);
    break;
  case DW_TAG_namespace:
    add_psymbol(name, DOMAIN_VAR, LOC_TYPE_NAME, global, 0, 0, unit, known);
    break;
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
  case DW_TAG_enumeration_type:
    if (!part->has_children)
      break;
    add_psymbol(name, DOMAIN_STRUCT, LOC_TYPE_NAME, cplus ? global : statics, 0, 0, unit, known);
    if (cplus)
      add_psymbol(name, DOMAIN_VAR, LOC_TYPE_NAME, global, 0, 0, unit, known);
    break;
  case DW_TAG_enumerator:
    add_psymbol(name, DOMAIN_VAR, LOC_CONSTANT, cplus ? global : statics, 0, 0, unit, known);
    break;
  default: break;
  }
  // Without namespace entries the namespaces are known only from the
  // qualified names the linkage names demangle to: each prefix of one is a
  // possible namespace, so that "ns::name" can be looked up.
  if (names_scopes && unit->language == language_cplus && !unit->has_namespace_info) {
    char *demangled = cplus_demangle(name, DEMANGLE_PARAMS | DEMANGLE_ANSI);
    if (demangled != nullptr) {
      cp_check_possible_namespace_symbols(demangled, objf);
      xfree(demangled);
    }
  }
  if (qualified != nullptr)
    flush_pending_psymbols(objf);
}

void dwarf2_record_unkept_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  record_partial_symbol(part, unit);
}

static void walk_partial_dies(dwarf2_partial_die *first, CORE_ADDR *lowpc, CORE_ADDR *highpc,
                              dwarf2_unit *unit)
{
  // Functions of a unit whose names take no scope, named by their DIEs
  // (most of a C program's partial symbols): completing them changes
  // nothing, and their symbol needs none of the scope work.
  bool scopeless = !unit_is_cplus_or_java(unit);
  objfile *objf = unit->objfile;
  // An explicit stack of sibling lists replaces recursion into namespaces.
  std::vector<dwarf2_partial_die *> todo{first};
  while (!todo.empty()) {
    dwarf2_partial_die *part = todo.back();
    todo.pop_back();
    for (; part != nullptr; part = part->die_sibling) {
      if (scopeless && part->tag == DW_TAG_subprogram && part->name != nullptr) {
        part->completing = 1;
        if (part->has_pc_info) {
          if (part->lowpc < *lowpc)
            *lowpc = part->lowpc;
          if (part->highpc > *highpc)
            *highpc = part->highpc;
          if (!part->is_declaration)
            add_psymbol(part->name, DOMAIN_VAR, LOC_FUNCTION_BLOCK,
                        part->is_external ? &objf->global_psymbols : &objf->static_psymbols, 0,
                        part->lowpc + partial_text_offset, unit);
        }
        continue;
      }
      complete_partial_die(part, unit);
      if (part->name == nullptr && part->tag != DW_TAG_namespace &&
          part->tag != DW_TAG_enumeration_type)
        continue;
      switch (part->tag) {
      case DW_TAG_subprogram:
        if (part->has_pc_info) {
          if (part->lowpc < *lowpc)
            *lowpc = part->lowpc;
          if (part->highpc > *highpc)
            *highpc = part->highpc;
          if (!part->is_declaration)
            record_partial_symbol(part, unit);
        }
        break;
      case DW_TAG_variable:
      case DW_TAG_typedef:
      case DW_TAG_union_type:
      case DW_TAG_class_type:
      case DW_TAG_structure_type:
        if (!part->is_declaration)
          record_partial_symbol(part, unit);
        break;
      case DW_TAG_enumeration_type:
        if (!part->is_declaration) {
          if (part->name != nullptr)
            record_partial_symbol(part, unit);
          for (dwarf2_partial_die *e = part->die_child; e != nullptr; e = e->die_sibling) {
            if (e->tag != DW_TAG_enumerator || e->name == nullptr)
              complaint(&symfile_complaints, "malformed enumerator DIE ignored");
            else
              record_partial_symbol(e, unit);
          }
        }
        break;
      case DW_TAG_base_type:
      case DW_TAG_subrange_type: record_partial_symbol(part, unit); break;
      case DW_TAG_namespace:
        record_partial_symbol(part, unit);
        if (part->die_child != nullptr)
          todo.push_back(part->die_child);
        break;
      default: break;
      }
    }
  }
}

static void free_stack_unit(void *arg)
{
  auto *unit = static_cast<dwarf2_unit *>(arg);
  dwarf2_free_unit(unit);
  dwarf2_age_loaded_units();
}

// The partial symbols of UNIT, whose own DIE TOP ends at AFTER, entered in
// PST, with the unit's text range.
static void scan_unit_symbols(dwarf2_partial_die *top, const unsigned char *after,
                              partial_symtab *pst, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  if (top->has_children) {
    CORE_ADDR lowpc = 0xffffffffu, highpc = 0;
    // Classes that name themselves (by their methods) need their children.
    delete unit->class_bodies;
    unit->class_bodies = dwarf2_step_over_class_bodies && unit->language != language_c &&
                                 (!unit_is_cplus_or_java(unit) || unit->has_namespace_info)
                             ? new std::vector<dwarf2_class_body>()
                             : nullptr;
    dwarf2_partial_die *kids = dwarf2_read_partial_dies(after, 1, unit);
    walk_partial_dies(kids, &lowpc, &highpc, unit);
    if (lowpc == 0xffffffffu)
      lowpc = highpc;
    if (!top->has_pc_info) {
      top->lowpc = lowpc;
      top->highpc = highpc;
    } else if (lowpc < highpc) {
      // Functions outside the unit's own range (placed in another section)
      // widen it, so that their pcs find this unit.
      top->lowpc = std::min(top->lowpc, lowpc);
      top->highpc = std::max(top->highpc, highpc);
    }
  }
  pst->textlow = top->lowpc + partial_text_offset;
  pst->texthigh = top->highpc + partial_text_offset;
  flush_pending_psymbols(objf);
  pst->n_global_syms = static_cast<int>(objf->global_psymbols.next -
                                        (objf->global_psymbols.list + pst->globals_offset));
  pst->n_static_syms = static_cast<int>(objf->static_psymbols.next -
                                        (objf->static_psymbols.list + pst->statics_offset));
  sort_pst_symbols_when_needed(pst);
  free_named_symtabs(pst->filename);
}

static void read_deferred_unit(partial_symtab *pst);
static bool deferred_unit_defines_type(partial_symtab *pst, const char *name);

// Whether the scan of UNIT, whose own DIE TOP ends at AFTER, may wait until
// its partial symbols are first asked for; LEADS takes the leads of the
// names they may be looked up by and FUNCTIONS the addresses of their
// functions, when *KNOWN is set, and NAMES their names where they are
// known.
static bool unit_scan_can_wait(const dwarf2_partial_die *top, const unsigned char *after,
                               dwarf2_unit *unit, std::vector<uint32_t> *leads,
                               std::vector<uint32_t> *pending,
                               std::vector<psymtab_function> *functions, bool *known,
                               dwarf2_symbol_names *names)
{
  names->known = false;
  objfile *objf = unit->objfile;
  if ((objf->flags & OBJF_READNOW) != 0 || readnow_symbol_files)
    return false;
  // What a scan complains of is shown while it reads, at load; a scan that
  // waits would show it later, or not at all.
  if (max_complaints != 0)
    return false;
  if (reader_info_of(objf) != dwarf2_per_objfile || dwarf2_per_objfile->refers_across_units)
    return false;
  // C++ names of units without namespace entries make the objfile's
  // possible namespaces as they are scanned.
  if (unit_is_cplus_or_java(unit) && !unit->has_namespace_info)
    return false;
  // Java names are kept apart in the names table, and a style that
  // decodes plain names may rewrite any: such units are read for every
  // lookup.
  *known = unit->language != language_java && !demangle_style_decodes_plain_names();
  // A C unit's symbols are named by its DIEs' names, with no demangled
  // forms.
  return dwarf2_unit_scan_can_wait(top, after, unit, *known ? leads : nullptr, pending, functions,
                                   unit->language == language_c ? names : nullptr);
}

// Scans the unit at POS; answers false, with the unit's version in
// *VERSION, when the unit is skipped because it is not DWARF 2.
static bool scan_one_unit(const unsigned char *pos, objfile *objf, unsigned *version)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  // Units of later DWARF versions (which current compilers emit by
  // default), or whose version field is damaged, are skipped whole and the
  // units around them are read; the caller tells the user.
  {
    const unsigned char *end = info->info_buffer + info->info_size;
    unsigned n;
    dwarf2_read_initial_length(pos, end, nullptr, &n);
    *version = static_cast<unsigned>(read_fixed(pos + n, end, 2, 0));
    if (*version != 2) {
      complaint(&symfile_complaints,
                "compilation unit at offset 0x%lx has DWARF version %u; only version 2 is read",
                static_cast<unsigned long>(pos - info->info_buffer), *version);
      return false;
    }
  }
  dwarf2_unit *unit = dwarf2_new_unit(objf);
  cleanup *back_to = make_cleanup(free_stack_unit, unit);
  // Symbols still pending when the scan fails are entered all the same,
  // before the unit whose names they use goes.
  pending_psymbols.clear();
  make_cleanup(flush_pending_psymbols_cleanup, objf);
  const unsigned char *first = dwarf2_check_unit_header(&unit->header, pos);
  unit->list_in_scope = &file_symbols;
  dwarf2_read_abbrev_table(unit);
  make_cleanup(dwarf2_drop_abbrev_table, unit);
  dwarf2_unit_entry *entry = dwarf2_unit_at_offset(unit->header.offset, objf);

  dwarf2_partial_die top;
  const unsigned char *after = dwarf2_read_unit_die(&top, first, unit);

  partial_text_offset = dwarf2_text_offset_of(objf);
  partial_symtab *pst =
      start_psymtab_common(objf, objf->section_offsets, top.name != nullptr ? top.name : "",
                           top.lowpc, objf->global_psymbols.next, objf->static_psymbols.next);
  if (top.dirname != nullptr)
    pst->dirname = objfile_strdup(objf, top.dirname);
  pst->read_symtab_private = entry;
  pst->read_symtab = dwarf2_expand_psymtab;

  if (entry->unit != nullptr)
    dwarf2_free_loaded_unit(entry->unit);
  entry->unit = unit;
  unit->entry = entry;
  entry->psymtab = pst;

  static std::vector<uint32_t> leads, pending;
  static std::vector<psymtab_function> functions;
  static dwarf2_symbol_names names;
  leads.clear();
  pending.clear();
  functions.clear();
  bool known = false;
  if (unit_scan_can_wait(&top, after, unit, &leads, &pending, &functions, &known, &names)) {
    pst->textlow = top.lowpc + partial_text_offset;
    pst->texthigh = top.highpc + partial_text_offset;
    if (known) {
      if (names.known) {
        // The leads are made from the names when a lookup first needs them.
        const std::vector<const char *> &fns = names.names[DWARF2_FUNCTION_NAMES],
                                        &data = names.names[DWARF2_DATA_NAMES],
                                        &types = names.names[DWARF2_TYPE_NAMES];
        size_t n = fns.size() + data.size() + types.size();
        auto *kept = static_cast<const char **>(
            objfile_obstack_alloc(objf, std::max<size_t>(n, 1) * sizeof(const char *)));
        std::copy(types.begin(), types.end(),
                  std::copy(data.begin(), data.end(), std::copy(fns.begin(), fns.end(), kept)));
        pst->deferred_names = kept;
        pst->n_deferred_names = static_cast<uint32_t>(n);
        pst->n_deferred_function_names = static_cast<uint32_t>(fns.size());
        pst->n_deferred_data_names = static_cast<uint32_t>(data.size());
      } else {
        psymtab_set_leads(pst, leads.data(), leads.size());
        psymtab_set_pending_leads(pst, pending.data(), pending.size());
      }
      for (psymtab_function &f : functions)
        f.address += partial_text_offset;
      // In the order of the DIEs: sorted by address when an address is
      // first looked up in the unit, as most units never are.
      auto *addrs = static_cast<psymtab_function *>(objfile_obstack_alloc(
          objf, std::max<size_t>(functions.size(), 1) * sizeof(psymtab_function)));
      std::copy(functions.begin(), functions.end(), addrs);
      pst->deferred_functions = addrs;
      pst->n_deferred_functions = static_cast<uint32_t>(functions.size());
    }
    pst->symbols_deferred = 1;
    objf->deferred_psymbol_units++;
    objf->read_deferred_psymbols = read_deferred_unit;
    objf->deferred_unit_defines_type = deferred_unit_defines_type;
    // Its names are made in the demangling style of the load.
    observe_demangling_style_change(read_all_deferred_psymbols);
  } else {
    scan_unit_symbols(&top, after, pst, unit);
  }
  if (top.has_stmt_list)
    dwarf2_include_files_of(&top, pst, unit);
  do_cleanups(back_to);
  return true;
}

// The scan's caches of names, which serve unit after unit of one file:
// kept with the objfile while some of its units wait for their scan.
struct dwarf2_waiting_scans {
  std::vector<psymbol_request> pending;
  std::vector<section_name_key> keys;
  size_t key_count = 0;
  sightings key_sightings;
  std::unordered_map<joined_key, section_name_key *, joined_key_hash> joined;
  std::deque<std::string> texts;
  std::deque<section_name_key> entries;
  std::unordered_map<std::string_view, const char *> inline_names;
};

// Exchanges the scan's caches with STATE.
static void swap_scan_caches(dwarf2_waiting_scans &state)
{
  pending_psymbols.swap(state.pending);
  section_name_keys.swap(state.keys);
  std::swap(section_name_count, state.key_count);
  section_name_sightings.swap(state.key_sightings);
  joined_names.swap(state.joined);
  joined_texts.swap(state.texts);
  joined_entries.swap(state.entries);
  inline_names.swap(state.inline_names);
}

void dwarf2_free_waiting_scans(dwarf2_objfile_info *info)
{
  delete info->waiting_scans;
  info->waiting_scans = nullptr;
}

static void free_waiting_unit(void *arg)
{
  // The units that an expansion in progress keeps read are left as they
  // are: only this unit goes.
  dwarf2_free_unit(static_cast<dwarf2_unit *>(arg));
}

// Reads the header, the abbreviation table (dropped by a cleanup) and the
// own DIE TOP of ENTRY's unit, which waited, into UNIT; where its other
// DIEs begin.
static const unsigned char *read_waiting_unit_head(dwarf2_unit *unit,
                                                   const dwarf2_objfile_info *info,
                                                   const dwarf2_unit_entry *entry,
                                                   dwarf2_partial_die *top)
{
  const unsigned char *first =
      dwarf2_check_unit_header(&unit->header, info->info_buffer + entry->offset);
  unit->list_in_scope = &file_symbols;
  dwarf2_read_abbrev_table(unit);
  make_cleanup(dwarf2_drop_abbrev_table, unit);
  return dwarf2_read_unit_die(top, first, unit);
}

// Scans the unit of PST, which waited: its symbols are entered as the scan
// at load would have entered them.  Asked for at any time (in the middle
// of another unit's expansion, or of another file's scan), so whatever is
// in progress is set aside and put back.
static void read_deferred_unit(partial_symtab *pst)
{
  objfile *objf = pst->objfile;
  pst->symbols_deferred = 0;
  objf->deferred_psymbol_units--;
  dwarf2_objfile_info *info = reader_info_of(objf);
  auto *entry = static_cast<dwarf2_unit_entry *>(pst->read_symtab_private);
  if (info == nullptr || entry == nullptr)
    return;
  if (info->waiting_scans == nullptr)
    info->waiting_scans = new dwarf2_waiting_scans();

  dwarf2_objfile_info *current = dwarf2_per_objfile;
  CORE_ADDR text_offset = partial_text_offset;
  psymbol_sorts_state sorts = suspend_psymbol_sorts();
  swap_scan_caches(*info->waiting_scans);
  dwarf2_per_objfile = info;
  int globals_next = static_cast<int>(objf->global_psymbols.next - objf->global_psymbols.list);
  int statics_next = static_cast<int>(objf->static_psymbols.next - objf->static_psymbols.list);
  // The scan at load would have said nothing: complaints were not shown
  // then, and are not shown now.
  int complaints_shown = max_complaints;
  max_complaints = 0;
  auto restore = [&]() {
    resume_psymbol_sorts(sorts); // ends this unit's sorts first
    swap_scan_caches(*info->waiting_scans);
    dwarf2_per_objfile = current;
    partial_text_offset = text_offset;
    max_complaints = complaints_shown;
  };
  begin_psymbol_sorts(objf);
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  try {
    dwarf2_unit *unit = dwarf2_new_unit(objf);
    make_cleanup(free_waiting_unit, unit);
    pending_psymbols.clear();
    make_cleanup(flush_pending_psymbols_cleanup, objf);
    dwarf2_partial_die top;
    const unsigned char *after = read_waiting_unit_head(unit, info, entry, &top);
    partial_text_offset = dwarf2_text_offset_of(objf);
    if (entry->unit == nullptr) {
      entry->unit = unit;
      unit->entry = entry;
    }
    pst->globals_offset = globals_next;
    pst->statics_offset = statics_next;
    scan_unit_symbols(&top, after, pst, unit);
    do_cleanups(back_to);
  } catch (...) {
    // The unit waits again, with none of its symbols entered.
    do_cleanups(back_to);
    objf->global_psymbols.next = objf->global_psymbols.list + globals_next;
    objf->static_psymbols.next = objf->static_psymbols.list + statics_next;
    pst->n_global_syms = pst->n_static_syms = 0;
    pst->globals_unsorted = 0;
    pst->symbols_deferred = 1;
    objf->deferred_psymbol_units++;
    restore();
    throw;
  }
  restore();
  if (objf->deferred_psymbol_units == 0)
    dwarf2_free_waiting_scans(info);
}

// Whether the unit of PST, whose symbols wait, defines a class, structure,
// union or enumeration that its scan would enter under NAME, a qualified
// name of plain identifiers: a DIE of the type with children, no
// declaration, named by its own DW_AT_name as NAME's last component, in
// namespaces each named by its own name as the components before it (the
// scan names such a type by its namespaces and its name, in the global
// list).  Only the unit's partial DIEs are read, not its symbols; a type
// named any other way, a unit that cannot be read, says no, and its scan
// answers.
static bool deferred_unit_defines_type(partial_symtab *pst, const char *name)
{
  objfile *objf = pst->objfile;
  dwarf2_objfile_info *info = reader_info_of(objf);
  auto *entry = static_cast<dwarf2_unit_entry *>(pst->read_symtab_private);
  if (info == nullptr || entry == nullptr || !pst->symbols_deferred)
    return false;
  std::vector<std::string_view> parts;
  for (const char *p = name;;) {
    const char *sep = strstr(p, "::");
    parts.emplace_back(p, sep != nullptr ? static_cast<size_t>(sep - p) : strlen(p));
    if (sep == nullptr)
      break;
    p = sep + 2;
  }
  // Identifiers of the plain characters only (as the C locale reads them,
  // whatever the locale).
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::string_view part : parts) {
    if (part.empty() || !letter(part[0]) ||
        !std::all_of(part.begin(), part.end(), [&](char c) { return letter(c) || digit(c); }))
      return false;
  }

  dwarf2_objfile_info *current = dwarf2_per_objfile;
  dwarf2_per_objfile = info;
  bool found = false;
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  try {
    dwarf2_unit *unit = dwarf2_new_unit(objf);
    make_cleanup(free_waiting_unit, unit);
    dwarf2_partial_die top;
    const unsigned char *after = read_waiting_unit_head(unit, info, entry, &top);
    if (top.has_children && unit->language == language_cplus && unit->has_namespace_info) {
      // Class bodies are stepped over as the scan steps over them.
      unit->class_bodies =
          dwarf2_step_over_class_bodies ? new std::vector<dwarf2_class_body>() : nullptr;
      // Each list of DIEs to look at, with how many of NAME's components
      // its namespaces match.
      std::vector<std::pair<dwarf2_partial_die *, size_t>> todo{
          {dwarf2_read_partial_dies(after, 0, unit), 0}};
      while (!todo.empty() && !found) {
        auto [part, depth] = todo.back();
        todo.pop_back();
        for (; part != nullptr && !found; part = part->die_sibling) {
          if (part->name == nullptr || part->has_specification || part->has_linkage_name ||
              parts[depth] != part->name)
            continue;
          if (depth + 1 < parts.size()) {
            if (part->tag == DW_TAG_namespace && part->die_child != nullptr)
              todo.emplace_back(part->die_child, depth + 1);
            continue;
          }
          found = (part->tag == DW_TAG_class_type || part->tag == DW_TAG_structure_type ||
                   part->tag == DW_TAG_union_type || part->tag == DW_TAG_enumeration_type) &&
                  part->has_children && !part->is_declaration;
        }
      }
    }
  } catch (...) {
    found = false;
  }
  do_cleanups(back_to);
  dwarf2_per_objfile = current;
  return found;
}

void dwarf2_build_psymtabs(objfile *objf, int mainline)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  info->info_buffer = dwarf2_read_section(objf, dwarf_info_section);
  info->abbrev_buffer = dwarf2_read_section(objf, dwarf_abbrev_section);
  info->line_buffer = dwarf2_read_section(objf, dwarf_line_section);
  info->str_buffer = dwarf2_read_section(objf, dwarf_str_section);
  // The quick pass reads every unit and its abbreviations, and the names
  // most of their DIEs give: their pages are mapped in one request each.
  if (objf->obfd != nullptr) {
    kox_map_ahead(objf->obfd, info->info_buffer, info->info_size);
    kox_map_ahead(objf->obfd, info->abbrev_buffer, info->abbrev_size);
    kox_map_ahead(objf->obfd, info->str_buffer, info->str_size);
  }
  info->macinfo_buffer = nullptr;
  info->macinfo_section = info->macinfo_size > 0 ? dwarf_macinfo_section : nullptr;
  info->ranges_buffer = dwarf2_read_section(objf, dwarf_ranges_section);
  info->loc_buffer = nullptr;
  info->loc_blocks_read = nullptr;
  info->loc_section = info->loc_size > 0 ? dwarf_loc_section : nullptr;
  if (info->info_buffer == nullptr)
    info->info_size = 0;
  if (info->abbrev_buffer == nullptr)
    info->abbrev_size = 0;
  if (mainline || (objf->global_psymbols.size == 0 && objf->static_psymbols.size == 0))
    init_psymbol_list(objf, 1024);

  dwarf2_scan_all_units(objf);
}

void dwarf2_scan_all_units(objfile *objf)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  cleanup *back_to = make_cleanup(dwarf2_free_loaded_units, nullptr);
  begin_psymbol_sorts(objf);
  forget_section_name_keys();
  forget_joined_names();
  dwarf2_forget_lead_cache();
  begin_pending_leads(objf);
  make_cleanup(
      [](void *arg) {
        end_psymbol_sorts();
        // The caches serve the units that wait.
        auto *objf = static_cast<objfile *>(arg);
        dwarf2_objfile_info *info = reader_info_of(objf);
        if (objf->deferred_psymbol_units > 0 && info != nullptr) {
          if (info->waiting_scans == nullptr)
            info->waiting_scans = new dwarf2_waiting_scans();
          swap_scan_caches(*info->waiting_scans);
          pending_psymbols.clear();
        }
        forget_section_name_keys();
        forget_joined_names();
        dwarf2_forget_lead_cache();
        end_pending_leads(objf);
      },
      objf);
  dwarf2_make_unit_table(objf);
  // Skipped units are reported once for the file, with the first version
  // found, so that a program built with a compiler's default debugging
  // format does not load as if it had no debugging information.
  int skipped = 0;
  unsigned first_version = 0;
  for (int i = 0; i < info->n_comp_units; i++) {
    unsigned version;
    if (!scan_one_unit(info->info_buffer + info->all_comp_units[i]->offset, objf, &version) &&
        skipped++ == 0) {
      first_version = version;
      objf->skipped_debug_units = 1;
      objf->skipped_debug_version = version;
    }
  }
  if (skipped != 0)
    warning("%s: %d of %d compilation units skipped: DWARF version %u is not read, only version "
            "2 (compile with -gdwarf-2).",
            module_name(), skipped, info->n_comp_units, first_version);
  do_cleanups(back_to);
  // A unit that names a DIE of another unit may have named one of a unit
  // that waits: the units read at once then, each after the last.
  if (info->refers_across_units)
    read_objfile_deferred_psymbols(objf);
}
