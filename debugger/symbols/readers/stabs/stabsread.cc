// Symbols from stab debug text.  define_symbol reads NAME ':' DESCRIPTOR
// and the type (stabs-types) and files the symbol on the builder's
// pending lists; the state here is what the symbols of one unit share:
// the numbered types of the unit and of its header files, the global
// symbols that wait for the address of their minimal symbol, the open
// common block, the types referenced before their definition and the
// symbol-reference map.

#include "debugger/symbols/readers/stabs/stabsread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/command/demangle.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stab-codes.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/types/kivtypes.h"
#include "utility/xmalloc.h"

// Each unit runs through the same cycle: start_stabs empties the per-unit state, define_symbol
// turns one stab text at a time into a symbol, cleanup_undefined_types swaps stub types for their
// definitions, and end_stabs frees the unit's type table. Type numbers found in the text go
// through stabs_type_for_number, so that every mention of one number in a unit reaches the same
// type object. Global variables and common blocks outlive the unit on global_sym_chain until
// scan_file_globals gives them addresses from the minimal symbols. Damaged input mostly leads to a
// complaint and an error type, and reading goes on.
int psymtab_language = language_c;
int previous_stab_code;

// Types of file number 0, indexed by type number. A null entry is a number not met yet.
type **type_vector;
int type_vector_length;

// The largest type index a unit or header file may use: a number beyond
// it is damage, not a table to grow.
constexpr int MAX_TYPE_INDEX = 1 << 20;

// Global symbols waiting for an address ('G' symbols and common blocks).
static std::vector<symbol *> global_sym_chain;

// The open common block.
static char *common_block_name;
// Together with common_block_i this marks a place in local_symbols: the node that was the head
// when the block opened, and how many symbols it held then. What lies beyond the mark belongs to
// the block.
static pending *common_block;
static int common_block_i;

// Types referenced before their definition, which cleanup_undefined_types works through. The
// entries are borrowed pointers, so the list must be emptied before their storage goes away.
static std::vector<type *> undef_types;

// The symbol-reference map.
namespace {
// One numbered reference. The text pointer is stored as given, not copied, so whoever calls
// ref_add must keep the text alive.
struct ref_map_entry {
  char *stabs;
  CORE_ADDR value;
  symbol *sym;
};
} // namespace
static std::vector<ref_map_entry> ref_map;

// ---- Type slots.

// The cell returned for a type number that no table holds: a new error
// type each time, so that reading goes on.
static type *bad_number_cell;

// All callers share the one cell, so a returned pointer must be used before the next bad number
// replaces its content.
static type **error_cell(void)
{
  bad_number_cell = init_type(TYPE_CODE_ERROR, 0, 0, nullptr, nullptr);
  return &bad_number_cell;
}

// Returns the slot for index, enlarging the table by doubling when needed. With an empty table,
// initial 160 and index 200, the length goes to 160, then 320. The initial size must be positive
// or the doubling would never end, and index must already be checked as non-negative. A slot
// pointer is good only until the next growth, since xrealloc may move the table.
static type **grow_vector(type **&vector, int &length, int index, int initial)
{
  if (index >= length) {
    int old = length;
    if (length == 0)
      length = initial;
    while (index >= length)
      length *= 2;
    vector = static_cast<type **>(xrealloc(vector, length * sizeof(type *)));
    // xrealloc leaves the new part undefined, and readers take null to mean that the number has no
    // type yet.
    std::memset(vector + old, 0, (length - old) * sizeof(type *));
  }
  return &vector[index];
}

// The type table of this object's header file FILENUM (counted from 1), or
// null where no table stands for it.
static stabs_header_file *header_file_table(int filenum)
{
  // File 0 is the unit itself, whose types live in type_vector, so it has no header table.
  if (filenum <= 0 || filenum >= n_this_object_header_files)
    return nullptr;
  // Two steps are needed: the unit numbers its header files itself, and this array maps that
  // number to an index in the table that the whole object file shares.
  int real_filenum = this_object_header_files[filenum];
  stabs_objfile_info *info = current_objfile != nullptr ? stabs_info(current_objfile) : nullptr;
  if (info == nullptr || real_filenum < 0 || real_filenum >= info->n_header_files)
    return nullptr;
  return &info->header_files[real_filenum];
}

// Looks a number up without side effects: no table grows, no type is made and nothing is
// complained about. Null covers both a number out of range and a slot still empty.
type *stabs_type_held(stabs_type_number number)
{
  int filenum = number.file, index = number.index;
  if (index < 0)
    return nullptr;
  if (filenum == 0)
    return index < type_vector_length ? type_vector[index] : nullptr;
  const stabs_header_file *h = header_file_table(filenum);
  return h != nullptr && index < h->length ? h->vector[index] : nullptr;
}

// Returns the place where the type of a number is kept, making room for it if necessary. Null
// means that the number has no slot at all: file -1, or a negative index in file 0. An
// out-of-range number yields the error cell instead, so its caller can read and write through the
// pointer as usual.
type **stabs_type_slot(stabs_type_number number)
{
  int filenum = number.file, index = number.index;
  if (filenum == -1)
    return nullptr;
  if (filenum == 0) {
    if (index < 0)
      return nullptr; // a built-in type; the caller asks stabs_builtin_type
    if (index >= MAX_TYPE_INDEX) {
      complaint(&symfile_complaints,
                "Invalid symbol data: type number (%d,%d) out of range at symtab pos %d.", filenum,
                index, symnum);
      return error_cell();
    }
    return grow_vector(type_vector, type_vector_length, index, 160);
  }
  if (filenum < 0 || filenum >= n_this_object_header_files || index < 0 ||
      index >= MAX_TYPE_INDEX) {
    complaint(&symfile_complaints,
              "Invalid symbol data: type number (%d,%d) out of range at symtab pos %d.", filenum,
              index, symnum);
    return error_cell();
  }
  stabs_header_file *h = header_file_table(filenum);
  if (h == nullptr) {
    warning("KIV internal error: bad real_filenum");
    return error_cell();
  }
  return grow_vector(h->vector, h->length, index, 10);
}

// The first mention of a number puts a blank type in its slot and later mentions return that same
// object, which is how a type can be referred to before it is defined.
type *stabs_type_for_number(stabs_type_number number, objfile *objf)
{
  // File -1 stands for a type without a number. It gets a fresh object each time, as there is no
  // slot to remember it in.
  if (number.file == -1)
    return alloc_type(objf);
  // This test and the one before it cover the two cases where stabs_type_slot returns null, so the
  // slot can be dereferenced below without a check.
  if (number.file == 0 && number.index < 0)
    return stabs_builtin_type(number.index);
  type **slot = stabs_type_slot(number);
  if (*slot == nullptr)
    *slot = alloc_type(objf);
  return *slot;
}

// Accepts both spellings of a type number: "(1,5)" gives file 1, index 5, and a bare "17" gives
// file 0, index 17. Returns 0, or -1 when a part cannot be read. After a failure the text pointer
// may have moved and the number may be half filled, so neither should be used.
int stabs_read_type_number(char **pp, stabs_type_number *number)
{
  int bits;
  if (**pp == '(') {
    (*pp)++;
    number->file = static_cast<int>(stabs_read_number(pp, ',', &bits));
    if (bits != 0)
      return -1;
    number->index = static_cast<int>(stabs_read_number(pp, ')', &bits));
    if (bits != 0)
      return -1;
  } else {
    number->file = 0;
    number->index = static_cast<int>(stabs_read_number(pp, 0, &bits));
    if (bits != 0)
      return -1;
  }
  return 0;
}

// ---- Units.

void stabsread_forget_unit(void)
{
  // Both lists are dropped without resolving anything, unlike cleanup_undefined_types and
  // scan_file_globals, which act on the entries first.
  undef_types.clear();
  global_sym_chain.clear();
}

void start_stabs(void)
{
  // Forward references of a unit an error cut short are not this unit's.
  undef_types.clear();
  finish_global_stabs(nullptr);
  // Counting starts at 1 because number 0 is the unit's own file.
  n_this_object_header_files = 1;
  if (this_object_header_files == nullptr)
    init_header_files();
  // An empty table is enough here, as grow_vector allocates it when the first type number arrives.
  type_vector_length = 0;
  type_vector = nullptr;
  common_block_name = nullptr;
}

void end_stabs(void)
{
  // Only the array of pointers is freed. The types it pointed to are not touched and stay in use
  // by the symbols.
  xfree(type_vector);
  type_vector = nullptr;
  type_vector_length = 0;
  previous_stab_code = 0;
}

void stabsread_init(void)
{
}

void stabsread_new_init(void)
{
  global_sym_chain.clear();
}

void finish_global_stabs(objfile *)
{
  // No reader of this system keeps global stab texts for later.
}

// ---- Common blocks.

void common_block_start(char *name, objfile *objf)
{
  if (common_block_name != nullptr)
    complaint(&symfile_complaints, "Invalid symbol data: common block within common block");
  // Remembers where the local list stands now, so that common_block_end can tell the block's
  // members from the locals read before it.
  common_block = local_symbols;
  common_block_i = local_symbols != nullptr ? local_symbols->nsyms : 0;
  // The name is copied to the object file's obstack because it becomes the name of the block's
  // symbol, which lives on after the stab text.
  common_block_name = objfile_obstack_savestring(objf, name, std::strlen(name));
}

void common_block_end(objfile *objf)
{
  // A null name is the mark that no block is open, which is why the name is cleared again at the
  // end of this method.
  if (common_block_name == nullptr) {
    complaint(&symfile_complaints, "ECOMM symbol unmatched by BCOMM");
    return;
  }
  auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
  std::memset(sym, 0, sizeof *sym);
  sym->ginfo.name = common_block_name;
  sym->ginfo.aclass = LOC_FUNCTION_BLOCK;
  // The members added since N_BCOMM, in a pending list of their own kept
  // in the type field until the block gets its address.
  pending *members = nullptr;
  // Newer nodes stand before the remembered one and hold members only. The remembered node is
  // mixed: if it held 5 symbols at the start and holds 8 now, entries 5 to 7 are members and the
  // second loop takes just those. With no remembered node, the first loop takes the whole list.
  for (pending *link = local_symbols; link != nullptr && link != common_block; link = link->next)
    for (int j = 0; j < link->nsyms; j++)
      add_symbol_to_list(link->symbol[j], &members);
  if (common_block != nullptr)
    for (int j = common_block_i; j < common_block->nsyms; j++)
      add_symbol_to_list(common_block->symbol[j], &members);
  // The type field is borrowed to carry a pending list, so it must not be read as a type.
  // resolve_global recognises such an entry by its LOC_FUNCTION_BLOCK class.
  sym->type = reinterpret_cast<type *>(members);
  global_sym_chain.push_back(sym);
  common_block_name = nullptr;
}

// ---- Global symbols.

static bool file_local_kind(minimal_symbol_kind k)
{
  return k == MSYM_FILE_TEXT || k == MSYM_FILE_DATA || k == MSYM_FILE_BSS;
}

// The external minimal symbol of NAME in OBJF, through its name hash.
static minimal_symbol *external_minimal_symbol(objfile *objf, const char *name)
{
  // Also covers an object file whose minimal symbols have not been read.
  if (objf == nullptr || objf->msymbols == nullptr)
    return nullptr;
  unsigned h = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  // Different names can share a hash bucket, hence the full comparison. File-local entries are
  // passed over, as a static of the same name is another object than the global wanted here.
  for (minimal_symbol *m = objf->msymbol_hash[h]; m != nullptr; m = m->hash_next)
    if (!file_local_kind(MSYMBOL_TYPE(m)) && std::strcmp(SYMBOL_LINKAGE_NAME(m), name) == 0)
      return m;
  return nullptr;
}

// Moves the address and section of a minimal symbol into a waiting symbol. It must run once per
// entry, because the members of a common block are adjusted by adding.
static void resolve_global(symbol *sym, minimal_symbol *m)
{
  if (SYMBOL_CLASS(sym) == LOC_FUNCTION_BLOCK) {
    // Until now each member's value is its offset in the block. A member at offset 8 in a block at
    // 0x4000 ends up at 0x4008.
    auto *members = reinterpret_cast<pending *>(sym->type);
    for (pending *link = members; link != nullptr; link = link->next)
      for (int j = 0; j < link->nsyms; j++)
        SYMBOL_VALUE_ADDRESS(link->symbol[j]) += SYMBOL_VALUE_ADDRESS(m);
  } else {
    SYMBOL_VALUE_ADDRESS(sym) = SYMBOL_VALUE_ADDRESS(m);
  }
  SYMBOL_SECTION(sym) = SYMBOL_SECTION(m);
  SYMBOL_KOX_SECTION(sym) = SYMBOL_KOX_SECTION(m);
}

// Settles every waiting symbol in one pass and leaves the chain empty, whether or not an address
// was found.
void scan_file_globals(objfile *objf)
{
  if (global_sym_chain.empty())
    return;
  // The main symbol file is searched first and objf second. If they are the same file, or there is
  // no main one, a single search of objf is enough.
  objfile *first = symfile_objfile != nullptr && symfile_objfile != objf ? symfile_objfile : objf;
  std::vector<symbol *> left;
  for (symbol *sym : global_sym_chain) {
    QUIT;
    const char *name = SYMBOL_LINKAGE_NAME(sym);
    minimal_symbol *m = name != nullptr ? external_minimal_symbol(first, name) : nullptr;
    if (m == nullptr && first != objf && name != nullptr)
      m = external_minimal_symbol(objf, name);
    if (m != nullptr)
      resolve_global(sym, m);
    else
      left.push_back(sym);
  }
  for (symbol *sym : left) {
    // What no minimal symbol matched gets address 0. A variable is also marked LOC_UNRESOLVED, so
    // that this 0 is not taken for its real address; a common block only draws a complaint.
    SYMBOL_VALUE_ADDRESS(sym) = 0;
    if (SYMBOL_CLASS(sym) == LOC_STATIC)
      sym->ginfo.aclass = LOC_UNRESOLVED;
    else
      complaint(&symfile_complaints, "%s: common block `%s' from global_sym_chain unresolved",
                objf->name, SYMBOL_PRINT_NAME(sym));
  }
  global_sym_chain.clear();
}

// True if the names are equal or if the first is the second with a scope before it. "N::Foo"
// matches "Foo", while "MyFoo" does not, since two colons must precede the tail.
bool stabs_tag_matches(const char *qualified, const char *name)
{
  if (std::strcmp(qualified, name) == 0)
    return true;
  size_t ql = std::strlen(qualified), nl = std::strlen(name);
  // The length test comes first because it keeps the index arithmetic below from wrapping. It also
  // demands at least one character before the "::".
  return ql > nl + 2 && std::strcmp(qualified + ql - nl, name) == 0 &&
         qualified[ql - nl - 1] == ':' && qualified[ql - nl - 2] == ':';
}

// ---- Forward-referenced types.

void stabs_add_undefined_type(type *t)
{
  undef_types.push_back(t);
}

// Searches the pending lists of the unit, so it must run while file_symbols and global_symbols
// still hold the unit's symbols.
void cleanup_undefined_types(void)
{
  for (type *t : undef_types) {
    int code = TYPE_CODE(t);
    if (code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION || code == TYPE_CODE_ENUM) {
      // A type whose definition arrived after it was queued is no longer a stub and needs nothing
      // more.
      if (!TYPE_STUB(t))
        continue;
      const char *tag = TYPE_TAG_NAME(t);
      if (tag == nullptr) {
        complaint(&symfile_complaints, "need a type name");
        continue;
      }
      // Both lists are needed because define_symbol files C++ classes as global and other tags as
      // file-local.
      for (pending *link : {file_symbols, global_symbols})
        for (; link != nullptr; link = link->next) {
          for (int i = 0; i < link->nsyms; i++) {
            symbol *sym = link->symbol[i];
            // A replacement must be a tag of the same kind, with a matching name and the same
            // instance flags, so that a qualified variant is not swapped for a plain one. The type
            // itself is excluded, as its own tag symbol may be on the list.
            if (SYMBOL_CLASS(sym) == LOC_TYPE_NAME && SYMBOL_DOMAIN(sym) == DOMAIN_STRUCT &&
                TYPE_CODE(SYMBOL_TYPE(sym)) == code && SYMBOL_LINKAGE_NAME(sym) != nullptr &&
                stabs_tag_matches(SYMBOL_LINKAGE_NAME(sym), tag) && SYMBOL_TYPE(sym) != t &&
                TYPE_INSTANCE_FLAGS(SYMBOL_TYPE(sym)) == TYPE_INSTANCE_FLAGS(t))
              replace_type(t, SYMBOL_TYPE(sym));
          }
        }
    } else if (code != TYPE_CODE_UNDEF || TYPE_STUB(t)) {
      // A plain forward reference that the unit later defined is done.
      if (code == TYPE_CODE_UNDEF)
        complaint(&symfile_complaints, "forward-referenced types left unresolved, type code %d.",
                  code);
    }
  }
  undef_types.clear();
}

// ---- The reference map.

int symbol_reference_defined(char **pp)
{
  char *p = *pp;
  if (*p != '#')
    return 0;
  p++;
  long refnum = 0;
  // The limit ends the loop before the number can overflow: the largest value that still takes a
  // digit, 99999999, grows to at most 999999999, which fits an int.
  while (*p >= '0' && *p <= '9' && refnum < 100000000)
    refnum = refnum * 10 + (*p++ - '0');
  if (*p == '=') {
    *pp = p + 1;
    return static_cast<int>(refnum);
  }
  *pp = p;
  return -1;
}

void ref_add(int refnum, symbol *sym, char *stabs, CORE_ADDR value)
{
  if (refnum < 0 || refnum >= MAX_TYPE_INDEX)
    return;
  if (static_cast<size_t>(refnum) >= ref_map.size()) {
    // Rounds up to whole hundreds so that refnum itself is covered: 99 needs 100 entries, 100
    // needs 200.
    size_t chunks = (static_cast<size_t>(refnum) + 100) / 100;
    ref_map.resize(chunks * 100, ref_map_entry{nullptr, 0, nullptr});
  }
  // A number that is defined again replaces the earlier entry.
  ref_map[refnum] = ref_map_entry{stabs, value, sym};
}

symbol *ref_search(int refnum)
{
  // Null is also the answer for a number inside the map that was never added, because new entries
  // start out empty.
  if (refnum < 0 || static_cast<size_t>(refnum) >= ref_map.size())
    return nullptr;
  return ref_map[refnum].sym;
}

void stabsread_clear_cache(void)
{
  ref_map.clear();
}

// ---- Symbols.

static symbol *new_stab_symbol(objfile *objf)
{
  auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
  // Zeroing matters: several kinds of symbol leave their value unset, and resolution code checks
  // for null names.
  std::memset(sym, 0, sizeof *sym);
  objf->stats.n_syms++;
  return sym;
}

// The register number of a stab value, checked against the architecture.
static int stab_register(symbol *sym, CORE_ADDR value)
{
  kivarch *arch = current_kivarch;
  // A number outside the architecture's range is replaced by the stack pointer's, so the symbol
  // always names some register. The complaint prints the symbol's name, which must therefore be
  // set before this call.
  int regno = kivarch_stab_reg_to_regnum(arch, static_cast<int>(value));
  int total = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  if (regno < 0 || regno >= total) {
    complaint(&symfile_complaints, "register number %d too large (max %d) in symbol %s", regno,
              total - 1, SYMBOL_PRINT_NAME(sym));
    regno = kivarch_sp_regnum(arch);
  }
  return regno;
}

// The parameter list after a function's type: ';' TYPE ... (Sun style).
static void read_prototype(char *p, type *ftype, objfile *objf)
{
  if (*p != ';')
    return;
  // The semicolons give an upper bound for the number of parameters, since types can contain
  // semicolons too. For ";1;2;0" the count is 3 and two parameters are stored.
  int nsemi = 0;
  for (char *q = p; *q != '\0'; q++)
    if (*q == ';')
      nsemi++;
  if (nsemi > 1024)
    nsemi = 1024;
  auto *fields =
      static_cast<field *>(objf != nullptr ? objfile_obstack_alloc(objf, nsemi * sizeof(field))
                                           : xcalloc(nsemi, sizeof(field)));
  std::memset(fields, 0, nsemi * sizeof(field));
  int nparams = 0;
  while (*p == ';' && nparams < nsemi) {
    p++;
    // A final lone "0" ends the list and is not a type number.
    if (p[0] == '0' && p[1] == '\0')
      break;
    type *ptype = stabs_read_type(&p, objf);
    if (TYPE_CODE(ptype) == TYPE_CODE_VOID)
      ptype = builtin_type_int;
    fields[nparams].type = ptype;
    fields[nparams].artificial = 0;
    nparams++;
  }
  // Written into the type directly, so the caller must pass a function type that may be changed.
  TYPE_FIELDS(ftype) = fields;
  TYPE_NFIELDS(ftype) = static_cast<short>(nparams);
  TYPE_FLAGS(ftype) |= TYPE_FLAG_PROTOTYPED;
}

// The function type of a 'f' or 'F' symbol whose text gave T.
static type *function_type_of(type *t, char *p, objfile *objf)
{
  type *ftype = t;
  if (TYPE_CODE(t) != TYPE_CODE_FUNC)
    ftype = lookup_function_type(t);
  TYPE_FLAGS(ftype) |= TYPE_FLAG_PROTOTYPED;
  if (*p == ';') {
    // The parameters make the type this function's own.
    if (ftype == t || TYPE_OBJFILE(ftype) != objf) {
      // The new type has a core of its own, so adding parameters leaves the original alone. The
      // length is copied separately because copying the core does not cover it.
      type *own = alloc_type(objf);
      *TYPE_CORE(own) = *TYPE_CORE(ftype);
      TYPE_LENGTH(own) = TYPE_LENGTH(ftype);
      ftype = own;
    }
    read_prototype(p, ftype, objf);
  }
  return ftype;
}

// Shared by all "=i" constants, made on first use and owned by no object file.
static type *integer_constant_type;

// 'c' constants: "=r" real, "=i" integer, "=e" enumerator.
static symbol *define_constant(symbol *sym, char *p, objfile *objf)
{
  sym->ginfo.domain = DOMAIN_VAR;
  sym->ginfo.aclass = LOC_CONSTANT;
  // Malformed constants are still filed, with an error type, so that the name can be found.
  if (*p != '=') {
    sym->type = builtin_type_error;
    add_symbol_to_list(sym, &file_symbols);
    return sym;
  }
  p++;
  switch (*p++) {
  case 'r': {
    double d = std::strtod(p, nullptr);
    // Stands in when the architecture has no double type yet. It is made once and then reused.
    static type *own_double;
    type *dbl = builtin_type_double;
    if (dbl == nullptr) {
      if (own_double == nullptr)
        own_double = init_type(TYPE_CODE_FLT, 8, 0, "double", nullptr);
      dbl = own_double;
    }
    // The value is kept as bytes in the layout of its type, on the obstack so that it lives as
    // long as the symbol.
    auto *bytes = static_cast<unsigned char *>(objfile_obstack_alloc(objf, TYPE_LENGTH(dbl)));
    store_typed_floating(bytes, dbl, d);
    sym->type = dbl;
    SYMBOL_VALUE_BYTES(sym) = bytes;
    sym->ginfo.aclass = LOC_CONST_BYTES;
    break;
  }
  case 'i': {
    if (integer_constant_type == nullptr)
      integer_constant_type = init_type(TYPE_CODE_INT, 4, 0, "integer constant", nullptr);
    sym->type = integer_constant_type;
    SYMBOL_VALUE(sym) = std::strtol(p, nullptr, 10);
    break;
  }
  case 'e': {
    // The type comes first, then a comma and the value: "=e(0,5),3" is value 3 of type (0,5).
    sym->type = stabs_read_type(&p, objf);
    if (*p != ',') {
      sym->type = builtin_type_error;
      break;
    }
    p++;
    SYMBOL_VALUE(sym) = std::strtol(p, nullptr, 10);
    break;
  }
  default: sym->type = builtin_type_error; break;
  }
  add_symbol_to_list(sym, &file_symbols);
  return sym;
}

// Gives the unnamed base classes of a named class the names of their
// types.
static void name_base_classes(type *t)
{
  int code = TYPE_CODE(t);
  if ((code != TYPE_CODE_STRUCT && code != TYPE_CODE_UNION) || !HAVE_CPLUS_STRUCT(t))
    return;
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--)
    if (TYPE_BASECLASS_NAME(t, i) == nullptr)
      TYPE_BASECLASS_NAME(t, i) = const_cast<char *>(type_name_no_tag(TYPE_BASECLASS(t, i)));
}

// The end of the name of TEXT: its ':' (the one after ']' for an
// Objective-C method; "::" is part of a C++ name), or null.
static char *name_end(char *text)
{
  char *p;
  if (text[0] == '-' || text[0] == '+') {
    if (text[1] != '[')
      error("invalid symbol name \"%s\"", text);
    // A selector may contain colons itself, as in "-[Foo bar:]:f1", so the search for the
    // separator starts at the bracket.
    p = std::strchr(text, ']');
    if (p == nullptr)
      error("invalid symbol name \"%s\"", text);
    p = std::strchr(p, ':');
  } else {
    p = std::strchr(text, ':');
  }
  // Steps over each "::" pair. In "A::B:t5" the colons after A are skipped and the one before 't'
  // is returned.
  while (p != nullptr && p[1] == ':')
    p = std::strchr(p + 2, ':');
  return p;
}

static void set_symbol_name(symbol *sym, char *string, char *p, objfile *objf)
{
  int len = static_cast<int>(p - string);
  // Names that begin with a C++ marker are compiler-made. The two fixed ones point at string
  // literals, so a symbol's name must not be modified or freed.
  if (is_cplus_marker(string[0])) {
    switch (string[1]) {
    case 't': sym->ginfo.name = const_cast<char *>("this"); return;
    case 'e': sym->ginfo.name = const_cast<char *>("eh_throw"); return;
    case '_':
    case 'v': break;
    default: {
      std::string n(string, len);
      complaint(&symfile_complaints, "Unknown C++ symbol name `%s'", n.c_str());
      break;
    }
    }
  }
  int lang = current_subfile != nullptr ? current_subfile->language : language_c;
  symbol_init_language_specific(&sym->ginfo, lang);
  symbol_set_names(&sym->ginfo, string, len, objf);
}

// Returns the symbol, or null when the text yields none: no text, no ':', a prototype, or a
// nameless type. A nameless type's text is still read first, since that is what defines its type
// numbers.
symbol *define_symbol(CORE_ADDR valu, char *string, int desc, int type_code, objfile *objf)
{
  if (string == nullptr || string[0] == '\0')
    return nullptr;
  char *p = name_end(string);
  if (p == nullptr)
    return nullptr;
  bool nameless = p == string || (p - string == 1 && string[0] == ' ');

  symbol *sym = new_stab_symbol(objf);
  // The mask drops the external bit and the debugger bits, so that N_FUN counts as text here just
  // as N_TEXT does.
  switch (type_code & N_TYPE) {
  case N_TEXT:
    SYMBOL_SECTION(sym) = static_cast<int16_t>(objf->sect_index_text);
    if (objf->sect_index_text == -1)
      internal_error(__FILE__, __LINE__, "sect_index_text not initialized");
    break;
  case N_DATA:
    SYMBOL_SECTION(sym) = static_cast<int16_t>(objf->sect_index_data);
    if (objf->sect_index_data == -1)
      internal_error(__FILE__, __LINE__, "sect_index_data not initialized");
    break;
  case N_BSS: SYMBOL_SECTION(sym) = static_cast<int16_t>(objf->sect_index_bss); break;
  default: break;
  }
  sym->ginfo.line = processing_tzo_compilation ? static_cast<unsigned>(desc & 0xffff) : 0;
  if (!nameless)
    set_symbol_name(sym, string, p, objf);
  else
    sym->ginfo.name = const_cast<char *>(""); // blocks hash every symbol's name

  p++; // the ':'
  int deschar;
  // No descriptor letter means a local variable, as in "x:5" or "x:(0,1)". The character already
  // belongs to the type, so it is not consumed.
  if ((*p >= '0' && *p <= '9') || *p == '(' || *p == '-')
    deschar = 'l';
  else
    deschar = *p++;

  if (deschar == 'c')
    return define_constant(sym, p, objf);

  kivarch *arch = current_kivarch;
  switch (deschar) {
  case 'C':
    sym->type = stabs_read_type(&p, objf);
    sym->ginfo.aclass = LOC_CODE_LABEL;
    sym->ginfo.domain = DOMAIN_VAR;
    SYMBOL_VALUE_ADDRESS(sym) = valu;
    add_symbol_to_list(sym, &local_symbols);
    break;
  case 'f':
  case 'F':
    sym->type = function_type_of(stabs_read_type(&p, objf), p, objf);
    sym->ginfo.aclass = LOC_FUNCTION_BLOCK;
    sym->ginfo.domain = DOMAIN_VAR;
    add_symbol_to_list(sym, deschar == 'f' ? &file_symbols : &global_symbols);
    break;
  case 'G':
    sym->type = stabs_read_type(&p, objf);
    sym->ginfo.aclass = LOC_STATIC;
    sym->ginfo.domain = DOMAIN_VAR;
    // The stab's own value is not used. The address comes later from scan_file_globals, which
    // looks the symbol up by name, so a nameless one is not queued.
    if (!nameless && SYMBOL_LINKAGE_NAME(sym)[0] != '#')
      global_sym_chain.push_back(sym);
    add_symbol_to_list(sym, &global_symbols);
    break;
  case 'S':
  case 'V':
    sym->type = stabs_read_type(&p, objf);
    sym->ginfo.aclass = LOC_STATIC;
    sym->ginfo.domain = DOMAIN_VAR;
    SYMBOL_VALUE_ADDRESS(sym) = valu;
    add_symbol_to_list(sym, deschar == 'S' ? &file_symbols : &local_symbols);
    break;
  case 'l':
  case 's':
  case 'X':
    sym->type = stabs_read_type(&p, objf);
    sym->ginfo.aclass = LOC_LOCAL;
    sym->ginfo.domain = DOMAIN_VAR;
    // Going through 32 bits restores the sign of a frame offset: 0xfffffff8 becomes -8 even where
    // addresses are 64 bits wide.
    SYMBOL_VALUE(sym) = static_cast<long>(static_cast<int32_t>(valu));
    add_symbol_to_list(sym, &local_symbols);
    break;
  case 'v':
    sym->type = stabs_read_type(&p, objf);
    sym->ginfo.aclass = LOC_REF_ARG;
    sym->ginfo.domain = DOMAIN_VAR;
    SYMBOL_VALUE(sym) = static_cast<long>(static_cast<int32_t>(valu));
    add_symbol_to_list(sym, &local_symbols);
    break;
  case 'p': {
    // "pF" is a parameter that points to a function; the type that follows is what the function
    // returns.
    if (*p == 'F') {
      p++;
      sym->type = lookup_pointer_type(lookup_function_type(stabs_read_type(&p, objf)));
    } else {
      sym->type = stabs_read_type(&p, objf);
    }
    sym->ginfo.aclass = LOC_ARGUMENT;
    sym->ginfo.domain = DOMAIN_VAR;
    SYMBOL_VALUE(sym) = static_cast<long>(static_cast<int32_t>(valu));
    add_symbol_to_list(sym, &local_symbols);
    // A small integer argument is widened to int by its caller, and on a big-endian machine its
    // low-order bytes then lie at the end of the word. Giving the symbol type int makes the whole
    // word be read, where a char at the same offset would get the high-order byte.
    if (kivarch_byte_order(arch) == KIVARCH_BIG_ENDIAN && !processing_tzo_compilation &&
        !kivarch_believe_pcc_promotion(arch)) {
      type *t = sym->type;
      int int_len = kivarch_int_bit(arch) / 8;
      if (TYPE_LENGTH(t) < int_len && TYPE_CODE(t) == TYPE_CODE_INT)
        sym->type = TYPE_UNSIGNED(t) ? builtin_type_unsigned_int : builtin_type_int;
    }
    break;
  }
  case 'P':
    if (type_code == N_FUN) {
      // A prototype, not a symbol.
      function_type_of(stabs_read_type(&p, objf), p, objf);
      return nullptr;
    }
    [[fallthrough]];
  case 'R':
    sym->type = stabs_read_type(&p, objf);
    sym->ginfo.aclass = LOC_REG_ARGUMENT;
    sym->ginfo.domain = DOMAIN_VAR;
    SYMBOL_VALUE(sym) = stab_register(sym, valu);
    add_symbol_to_list(sym, &local_symbols);
    break;
  case 'a':
    sym->type = stabs_read_type(&p, objf);
    sym->ginfo.aclass = LOC_REGPARM_ADDR;
    sym->ginfo.domain = DOMAIN_VAR;
    SYMBOL_VALUE(sym) = stab_register(sym, valu);
    add_symbol_to_list(sym, &local_symbols);
    break;
  case 'r': {
    sym->type = stabs_read_type(&p, objf);
    sym->ginfo.aclass = LOC_IN_REGISTER;
    sym->ginfo.domain = DOMAIN_VAR;
    SYMBOL_VALUE(sym) = stab_register(sym, valu);
    if (within_function) {
      // A parameter that the function keeps in a register: the argument
      // record just made and this one are the same variable.
      pending *link = local_symbols;
      // Only the symbol added last is compared, so the argument record must come directly before
      // this one.
      if (link != nullptr && link->nsyms > 0 && kivarch_stabs_argument_has_addr(arch, sym->type)) {
        symbol *prev = link->symbol[link->nsyms - 1];
        if ((SYMBOL_CLASS(prev) == LOC_REF_ARG || SYMBOL_CLASS(prev) == LOC_ARGUMENT) &&
            SYMBOL_LINKAGE_NAME(prev) != nullptr && SYMBOL_LINKAGE_NAME(sym) != nullptr &&
            std::strcmp(SYMBOL_LINKAGE_NAME(prev), SYMBOL_LINKAGE_NAME(sym)) == 0) {
          prev->ginfo.aclass = LOC_REG_ARGUMENT;
          prev->type = sym->type;
          SYMBOL_VALUE(prev) = SYMBOL_VALUE(sym);
          // The earlier record is updated and returned, and the new symbol is filed nowhere. The
          // break leaves the switch, so the address adjustment at the end still applies to the
          // merged symbol.
          sym = prev;
          break;
        }
      }
      add_symbol_to_list(sym, &local_symbols);
    } else {
      add_symbol_to_list(sym, &file_symbols);
    }
    break;
  }
  case 't': {
    sym->type = stabs_read_type(&p, objf);
    if (nameless)
      return nullptr;
    sym->ginfo.aclass = LOC_TYPE_NAME;
    sym->ginfo.domain = DOMAIN_VAR;
    SYMBOL_VALUE(sym) = static_cast<long>(valu);
    type *t = sym->type;
    // Types of no object file (the built-in ones) are shared: they keep
    // their names.
    if (TYPE_OBJFILE(t) != objf) {
    } else if (TYPE_NAME(t) != nullptr) {
      name_base_classes(t);
    } else {
      int code = TYPE_CODE(t);
      bool give = true;
      // Pointer and function types are shared by all their users: if a typedef gave its name to
      // "int *", every such pointer would print under it. The exceptions are __vtbl_ptr_type and
      // Pascal units.
      if ((code == TYPE_CODE_PTR &&
           std::strcmp(SYMBOL_LINKAGE_NAME(sym), "__vtbl_ptr_type") != 0) ||
          code == TYPE_CODE_FUNC)
        give = current_subfile != nullptr && current_subfile->language == language_pascal;
      if (give)
        TYPE_NAME(t) = SYMBOL_LINKAGE_NAME(sym);
    }
    add_symbol_to_list(sym, &file_symbols);
    break;
  }
  case 'T': {
    // "Tt" declares a tag and a typedef of the same name at once, as C++ classes need.
    bool synonym = *p == 't';
    if (synonym)
      p++;
    sym->type = stabs_read_type(&p, objf);
    if (nameless)
      return nullptr;
    sym->ginfo.aclass = LOC_TYPE_NAME;
    sym->ginfo.domain = DOMAIN_STRUCT;
    SYMBOL_VALUE(sym) = static_cast<long>(valu);
    type *t = sym->type;
    if (TYPE_OBJFILE(t) != objf) {
      // A shared type keeps its names.
    } else if (TYPE_TAG_NAME(t) == nullptr) {
      const char *n = SYMBOL_LINKAGE_NAME(sym);
      TYPE_TAG_NAME(t) = objfile_obstack_savestring(objf, n, std::strlen(n));
    } else if (stabs_tag_matches(TYPE_TAG_NAME(t), SYMBOL_LINKAGE_NAME(sym)) &&
               std::strcmp(TYPE_TAG_NAME(t), SYMBOL_LINKAGE_NAME(sym)) != 0) {
      // A class named with its namespaces (from its members' names).
      symbol_set_names(&sym->ginfo, TYPE_TAG_NAME(t),
                       static_cast<int>(std::strlen(TYPE_TAG_NAME(t))), objf);
    }
    // C++ classes are global: a namespace scope finds them there.
    pending **list = current_subfile != nullptr && current_subfile->language == language_cplus
                         ? &global_symbols
                         : &file_symbols;
    add_symbol_to_list(sym, list);
    if (synonym) {
      // The copy differs only in its domain, so the name is found both as a tag and as an ordinary
      // type name. Its hash link is cleared because each symbol must be chained on its own.
      symbol *typedef_sym = new_stab_symbol(objf);
      *typedef_sym = *sym;
      typedef_sym->hash_next = nullptr;
      typedef_sym->ginfo.aclass = LOC_TYPE_NAME;
      typedef_sym->ginfo.domain = DOMAIN_VAR;
      if (TYPE_NAME(t) == nullptr && TYPE_OBJFILE(t) == objf)
        TYPE_NAME(t) = SYMBOL_LINKAGE_NAME(sym);
      add_symbol_to_list(typedef_sym, list);
    }
    break;
  }
  default:
    // An unknown descriptor still gives a symbol, a constant 0 of error type, so the name remains
    // visible.
    sym->type = stabs_error_type(&p, objf);
    sym->ginfo.aclass = LOC_CONSTANT;
    sym->ginfo.domain = DOMAIN_VAR;
    SYMBOL_VALUE(sym) = 0;
    add_symbol_to_list(sym, &file_symbols);
    break;
  }

  // Where the architecture passes an argument of this type by address, the register or stack slot
  // holds a pointer to the value. The class is corrected here, after the switch, because the test
  // needs the final type.
  if (sym->type != nullptr &&
      (SYMBOL_CLASS(sym) == LOC_REG_ARGUMENT || SYMBOL_CLASS(sym) == LOC_ARGUMENT) &&
      kivarch_stabs_argument_has_addr(arch, sym->type)) {
    if (SYMBOL_CLASS(sym) == LOC_REG_ARGUMENT)
      sym->ginfo.aclass = LOC_REGPARM_ADDR;
    else if (SYMBOL_CLASS(sym) == LOC_ARGUMENT)
      sym->ginfo.aclass = LOC_REF_ARG;
  }
  return sym;
}

void _initialize_stabsread(void)
{
  // Sets aside capacity only; the list stays empty, and clearing it later keeps the room.
  undef_types.reserve(20);
}
