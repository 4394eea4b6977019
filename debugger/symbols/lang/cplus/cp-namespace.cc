// C++ scopes in symbol lookup: the namespace scope of a block, the using
// directives of a compilation unit, and the namespaces that qualified
// names imply.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/utils.h"
#include "utility/objalloc.h"
#include "utility/xmalloc.h"

// Collects namespace information while symbols are read and uses it to find names in C++ scopes.
// During reading, using directives gather in pending_using until cp_finalize_namespace copies them
// to a pool and attaches them to the static block, and cp_set_block_scope stores the scope of a
// block. Lookup then goes from the deepest scope outwards; in each scope it follows the directives
// first and tries the qualified name afterwards. The pending list and the flag are shared by all
// units, so cp_initialize_namespace has to run before each one.
unsigned char processing_has_namespace_info;
// Becomes the block scope in cp_set_block_scope while processing_has_namespace_info is set; it
// must not be null then, because its length is taken.
const char *processing_current_prefix = "";

namespace {

// The directives of the unit being read, newest first.
using_direct *pending_using;

// For pending directives only, whose parts come from malloc. The copies made by
// cp_finalize_namespace belong to a pool and must not be passed here.
void free_directive(using_direct *u)
{
  free(u->inner);
  free(u->outer);
  free(u);
}

char *pool_copy(objalloc *pool, const char *text)
{
  size_t len = strlen(text);
  char *copy = static_cast<char *>(objalloc_alloc(pool, len + 1));
  if (copy == nullptr)
    nomem(static_cast<long>(len + 1));
  memcpy(copy, text, len + 1);
  return copy;
}

} // namespace

void cp_initialize_namespace(void)
{
  processing_has_namespace_info = 0;
  // Drops directives still pending from a unit that never reached cp_finalize_namespace; otherwise
  // they would be attached to the next one.
  while (pending_using != nullptr) {
    using_direct *next = pending_using->next;
    free_directive(pending_using);
    pending_using = next;
  }
}

// Both namespaces are prefixes of NAME, given by length: "A::B::f" with 1 and 4 records outer "A"
// and inner "A::B". The outer one may be empty, which stands for the global scope.
void cp_add_using_directive(const char *name, unsigned int outer_length, unsigned int inner_length)
{
  if (outer_length >= inner_length)
    internal_error(__FILE__, __LINE__, "outer_len < inner_len");
  // A directive already pending is not added again, so lookup does not follow it twice. The strlen
  // tests are needed because strncmp alone would also accept a longer recorded name that begins
  // the same way.
  for (using_direct *u = pending_using; u != nullptr; u = u->next)
    if (strncmp(u->inner, name, inner_length) == 0 && strlen(u->inner) == inner_length &&
        strlen(u->outer) == outer_length && strncmp(u->outer, name, outer_length) == 0)
      return;
  using_direct *u = static_cast<using_direct *>(xmalloc(sizeof(using_direct)));
  // savestring makes terminated copies, so NAME need not outlive the call.
  u->inner = savestring(name, inner_length);
  u->outer = savestring(name, outer_length);
  u->next = pending_using;
  pending_using = u;
}

void cp_finalize_namespace(block *static_block, objalloc *pool)
{
  // Copied in the order they were recorded.
  using_direct *reversed = nullptr;
  // The pending list is newest first, so it is turned round before copying: C, B, A becomes A, B,
  // C.
  while (pending_using != nullptr) {
    using_direct *next = pending_using->next;
    pending_using->next = reversed;
    reversed = pending_using;
    pending_using = next;
  }
  using_direct *head = nullptr;
  // tail points at the link to fill next, so the first directive needs no special case.
  using_direct **tail = &head;
  while (reversed != nullptr) {
    using_direct *u = static_cast<using_direct *>(objalloc_alloc(pool, sizeof(using_direct)));
    if (u == nullptr)
      nomem(sizeof(using_direct));
    u->inner = pool_copy(pool, reversed->inner);
    u->outer = pool_copy(pool, reversed->outer);
    u->next = nullptr;
    *tail = u;
    tail = &u->next;
    // The link must be read before free_directive releases the node.
    using_direct *next = reversed->next;
    free_directive(reversed);
    reversed = next;
  }
  if (head != nullptr)
    block_set_using(static_block, head, pool);
}

int cp_is_anonymous(const char *namespace_name)
{
  return strstr(namespace_name, "(anonymous namespace)") != nullptr;
}

void cp_scan_for_anonymous_namespaces(const symbol *sym)
{
  const char *name = SYMBOL_DEMANGLED_NAME(sym);
  if (processing_has_namespace_info || name == nullptr || !cp_is_anonymous(name))
    return;
  static const char anon[] = "(anonymous namespace)";
  const unsigned int anon_len = sizeof anon - 1;
  unsigned int previous = 0;
  unsigned int next = cp_find_first_component(name);
  // The loop runs only while a "::" follows, so the last component, the symbol's own name, is not
  // tested.
  while (name[next] == ':') {
    // In "A::(anonymous namespace)::x" the second component spans 3 to 24, which is the 21
    // characters of anon; the directive gets outer "A" (length 1) and inner length 24. At the
    // start of the name the outer length is 0, since previous - 2 would wrap around.
    if (next - previous == anon_len && strncmp(name + previous, anon, anon_len) == 0)
      cp_add_using_directive(name, previous == 0 ? 0 : previous - 2, next);
    previous = next + 2;
    next = previous + cp_find_first_component(name + previous);
  }
}

// A symbol without a demangled name leaves the block's scope unset. Otherwise the scope is the
// prefix in force during reading or, without namespace information, the prefix of the name itself.
void cp_set_block_scope(const symbol *sym, block *blk, objalloc *pool)
{
  const char *name = SYMBOL_DEMANGLED_NAME(sym);
  if (name == nullptr)
    return;
  if (processing_has_namespace_info) {
    block_set_scope(blk, pool_copy(pool, processing_current_prefix), pool);
    return;
  }
  // For a prefix "A::B" the length is 4 and 5 bytes are allocated; a name without a prefix gets an
  // empty scope.
  unsigned int prefix_len = cp_entire_prefix_len(name);
  char *scope = static_cast<char *>(objalloc_alloc(pool, prefix_len + 1));
  if (scope == nullptr)
    nomem(prefix_len + 1);
  memcpy(scope, name, prefix_len);
  scope[prefix_len] = '\0';
  block_set_scope(blk, scope, pool);
}

// Possible namespaces: one symtab per objfile whose third block holds a
// namespace symbol for every prefix of a qualified name seen.

namespace {

symtab *namespace_symtab(objfile *objf)
{
  // Made once per objfile and reused, so namespaces added earlier remain visible.
  if (objf->cp_namespace_symtab != nullptr)
    return static_cast<symtab *>(objf->cp_namespace_symtab);
  objalloc *pool = objf->objfile_obstack;
  symtab *st = static_cast<symtab *>(objfile_obstack_alloc(objf, sizeof(symtab)));
  // The fields not set below must read as zero, and pool memory does not come cleared.
  memset(st, 0, sizeof(symtab));
  st->filename = objfile_obstack_savestring(objf, "<<C++-namespaces>>", 18);
  st->language = language_cplus;
  st->free_code = 0;
  st->objfile = objf;
  blockvector *bv = static_cast<blockvector *>(objfile_obstack_alloc(objf, BLOCKVECTOR_SIZE(3)));
  bv->nblocks = 3;
  for (int i = 0; i < 3; i++) {
    block *b = allocate_block(pool);
    // Only the third block gets an expandable dictionary, because add_possible_namespace keeps
    // adding symbols to it; the first two stay empty.
    b->dict = i < 2 ? dict_create_linear(pool, nullptr) : dict_create_hashed_expandable();
    bv->block[i] = b;
  }
  st->blockvector = bv;
  objf->cp_namespace_symtab = st;
  return st;
}

// Creates the symtab when the objfile has none yet; a caller that only wants to search should test
// cp_namespace_symtab first.
block *possible_namespace_block(objfile *objf)
{
  return BLOCKVECTOR_BLOCK(BLOCKVECTOR(namespace_symtab(objf)), FIRST_LOCAL_BLOCK);
}

// Adds the namespace NAME (LEN characters) to OBJF's possible namespaces;
// 1 when it was already there.
int add_possible_namespace(const char *name, size_t len, objfile *objf)
{
  // NAME goes on after LEN characters, so a terminated copy is needed for the lookup.
  std::string ns(name, len);
  block *b = possible_namespace_block(objf);
  if (lookup_block_symbol(b, ns.c_str(), nullptr, DOMAIN_VAR) != nullptr)
    return 1;
  // One copy of the name, allocated for the objfile, serves both the type and the symbol.
  char *saved = objfile_obstack_savestring(objf, ns.c_str(), ns.size());
  type *t = init_type(TYPE_CODE_NAMESPACE, 0, 0, saved, objf);
  // cp_lookup_nested_type builds qualified names from the tag name, so a namespace type needs it
  // too.
  TYPE_TAG_NAME(t) = TYPE_NAME(t);
  symbol *sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
  memset(sym, 0, sizeof(symbol));
  sym->ginfo.name = saved;
  sym->ginfo.language = language_cplus;
  SYMBOL_DOMAIN(sym) = DOMAIN_VAR;
  SYMBOL_CLASS(sym) = LOC_TYPE_NAME;
  SYMBOL_TYPE(sym) = t;
  dict_add_symbol(BLOCK_DICT(b), sym);
  return 0;
}

symbol *lookup_possible_namespace(const char *name, symtab **symtab_out)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    // Skipping here keeps a mere lookup from creating empty symtabs.
    if (objf->cp_namespace_symtab == nullptr)
      continue;
    symbol *sym = lookup_block_symbol(possible_namespace_block(objf), name, nullptr, DOMAIN_VAR);
    if (sym != nullptr) {
      if (symtab_out != nullptr)
        *symtab_out = namespace_symtab(objf);
      return sym;
    }
  }
  return nullptr;
}

// Adds the prefixes of NAME that end at a "::", deepest first; 1 when the
// deepest one existed already.
int check_one_possible_namespace(const char *name, size_t len, objfile *objf)
{
  // The ends of the prefixes, shallowest first.
  std::vector<size_t> ends;
  size_t pos = cp_find_first_component(name);
  while (pos < len && name[pos] == ':') {
    ends.push_back(pos);
    pos += 2;
    pos += cp_find_first_component(name + pos);
  }
  // A known prefix had its shallower ones added along with it, so the walk can stop there. For
  // "A::B::C::f" the ends are 1, 4 and 7; with "A::B" known, "A::B::C" is added, "A::B" is found
  // and "A" is not looked at.
  for (size_t i = ends.size(); i-- > 0;)
    if (add_possible_namespace(name, ends[i], objf))
      return 1;
  return 0;
}

} // namespace

void cp_check_possible_namespace_symbols(const char *name, objfile *objf)
{
  check_one_possible_namespace(name, strlen(name), objf);
}

// Lookup.

namespace {

symbol *lookup_in_file_scope(const char *the_namespace, const char *name, const char *linkage_name,
                             const block *blk, domain_enum domain, symtab **symtab_out)
{
  // The global scope is the empty string and must yield the plain name, not one starting with
  // "::".
  std::string qualified =
      *the_namespace == '\0' ? std::string(name) : std::string(the_namespace) + "::" + name;
  const char *qname = qualified.c_str();
  symbol *sym = nullptr;
  // Static symbols found from BLK come before global ones, so a unit's own definition wins over
  // one elsewhere.
  if (blk != nullptr)
    sym = lookup_symbol_static(qname, linkage_name, blk, domain, symtab_out);
  if (sym != nullptr)
    return sym;
  if (cp_is_anonymous(the_namespace)) {
    // Names of an anonymous namespace are visible only in their own unit.
    const block *global = block_global_block(blk);
    if (global != nullptr)
      sym = lookup_symbol_aux_block(qname, linkage_name, global, domain, symtab_out);
  } else {
    sym = lookup_symbol_global(qname, linkage_name, domain, symtab_out);
  }
  if (sym != nullptr)
    return sym;
  // Tried last, so a symbol from the debug information is preferred to a namespace that was only
  // deduced from a name.
  if (domain == DOMAIN_VAR)
    return lookup_possible_namespace(qname, symtab_out);
  return nullptr;
}

// NAME from the scope SCOPE (its first SCOPE_LEN characters already
// taken): the deeper namespaces first, then this level.
symbol *lookup_through_scopes(const char *name, const char *linkage_name, const block *blk,
                              domain_enum domain, const char *scope, unsigned int scope_len,
                              symtab **symtab_out)
{
  // With scope "A::B" and name x, SCOPE_LEN goes 0, 1, 4; the recursion goes down first, so
  // "A::B::x" is tried before "A::x" and finally x.
  if (scope[scope_len] != '\0') {
    unsigned int new_scope_len = scope_len;
    if (new_scope_len != 0) {
      // A length that is not 0 must stand at a "::", which the next component starts behind.
      if (scope[new_scope_len] != ':')
        internal_error(__FILE__, __LINE__, "scope[new_scope_len] == ':'");
      new_scope_len += 2;
    }
    new_scope_len += cp_find_first_component(scope + new_scope_len);
    symbol *sym =
        lookup_through_scopes(name, linkage_name, blk, domain, scope, new_scope_len, symtab_out);
    if (sym != nullptr)
      return sym;
  }
  std::string the_namespace(scope, scope_len);
  return cp_lookup_symbol_namespace(the_namespace.c_str(), name, linkage_name, blk, domain,
                                    symtab_out);
}

} // namespace

symbol *cp_lookup_symbol_namespace(const char *the_namespace, const char *name,
                                   const char *linkage_name, const block *blk, int domain,
                                   symtab **symtab_out)
{
  // With a directive from "A" to "A::(anonymous namespace)", x is looked up in the inner namespace
  // before "A" itself. cp_add_using_directive insists on an inner name longer than the outer, so
  // for its directives each recursion moves to a longer name and comes to an end.
  for (using_direct *u = blk != nullptr ? block_using(blk) : nullptr; u != nullptr; u = u->next)
    if (strcmp(the_namespace, u->outer) == 0) {
      symbol *sym =
          cp_lookup_symbol_namespace(u->inner, name, linkage_name, blk, domain, symtab_out);
      if (sym != nullptr)
        return sym;
    }
  return lookup_in_file_scope(the_namespace, name, linkage_name, blk,
                              static_cast<domain_enum>(domain), symtab_out);
}

symbol *cp_lookup_symbol_nonlocal(const char *name, const char *linkage_name, const block *blk,
                                  int domain, symtab **symtab_out)
{
  // Starting with 0 characters taken makes the walk cover the whole scope of BLK, down to the
  // global scope.
  return lookup_through_scopes(name, linkage_name, blk, static_cast<domain_enum>(domain),
                               block_scope(blk), 0, symtab_out);
}

// Finds the type by its qualified name, parent "::" nested, through the same lookup as other
// symbols. A parent without a tag name is treated as the global scope.
type *cp_lookup_nested_type(type *parent_type, const char *nested_name, const block *blk)
{
  switch (TYPE_CODE(parent_type)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_NAMESPACE: {
    const char *parent_name = TYPE_TAG_NAME(parent_type);
    symbol *sym = cp_lookup_symbol_namespace(parent_name ? parent_name : "", nested_name, nullptr,
                                             blk, DOMAIN_VAR, nullptr);
    // A variable or function of that name is not a type, so the answer is null just as when
    // nothing was found.
    if (sym == nullptr || SYMBOL_CLASS(sym) != LOC_TYPE_NAME)
      return nullptr;
    return SYMBOL_TYPE(sym);
  }
  default:
    internal_error(__FILE__, __LINE__, "cp_lookup_nested_type called on a non-aggregate type.");
  }
}

// Supplies the block whose scope cp_lookup_transparent_type searches; while it is unset, a null
// block is used.
const block *(*cp_selected_block_hook)(void);

type *cp_lookup_transparent_type(const char *name)
{
  // The name as given comes first. For T in scope "A::B" the order is "T", "A::B::T", "A::T", and
  // then null.
  type *t = basic_lookup_transparent_type(name);
  if (t != nullptr)
    return t;
  const block *blk = cp_selected_block_hook ? cp_selected_block_hook() : nullptr;
  const char *scope = block_scope(blk);
  if (*scope == '\0')
    return nullptr;
  // The deepest enclosing scope first.
  unsigned int len = static_cast<unsigned int>(strlen(scope));
  for (;;) {
    std::string qualified = std::string(scope, len) + "::" + name;
    t = basic_lookup_transparent_type(qualified.c_str());
    if (t != nullptr)
      return t;
    // The scope is cut to LEN before it is measured, so that each round removes one more
    // component; measuring the full scope would give the same length every time.
    unsigned int shorter = cp_entire_prefix_len(std::string(scope, len).c_str());
    if (shorter == 0)
      return nullptr;
    len = shorter;
  }
}

static void maintenance_cplus_namespace(char *, int)
{
  printf_unfiltered("Possible namespaces:\n");
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    dict_iterator iter;
    // possible_namespace_block makes an empty symtab for an objfile that has none, so there is a
    // dictionary to walk in every case.
    for (symbol *sym = dict_iterator_first(BLOCK_DICT(possible_namespace_block(objf)), &iter);
         sym != nullptr; sym = dict_iterator_next(&iter))
      printf_unfiltered("%s\n", SYMBOL_PRINT_NAME(sym));
  }
}

void _initialize_cp_namespace(void)
{
  add_cmd("namespace", class_maintenance, maintenance_cplus_namespace,
          "Print the list of possible C++ namespaces.", cp_maint_cplus_list());
}
