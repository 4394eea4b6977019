// Expansion of an mdebug partial symtab of a native file: the file's local
// symbols are read in order with a stack of scopes (file, procedure,
// lexical block, aggregate), making symbols, function and lexical blocks
// and the types of aggregates; then come the line numbers, the procedure
// descriptors and the file's external symbols.  A file whose local
// symbols carry stabs is replayed through the stabs reader instead
// (mdebug-stabs.cc).

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/demangle.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/mdebug/mdebug-internal.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"

namespace {

// One level of the scope stack.
struct scope {
  scope *next; // the enclosing level
  // The block that receives the level's symbols. A push copies it from the enclosing level, so an
  // aggregate's tag and enumerators land in the block around the aggregate.
  block *b;
  int blocktype; // stFile, stProc, stStaticProc, stBlock, or stNil
  // The aggregate whose members are being read or, inside a procedure, its function type, whose
  // argument fields read_end fills.
  type *cur_type;
  // Index of the field the next stMember fills. It is -1 in a procedure, so that a stray member is
  // refused rather than written into the function type.
  int cur_field;
  // Start address of the enclosing procedure. The values of lexical blocks and of their ends are
  // offsets from it.
  CORE_ADDR procadr;
  // The stParam entries counted at this level; read_end uses it as the upper limit for the
  // function type's argument fields.
  int numargs;
};

// The symtab being built: its blocks (global, static, then the others in
// the order made) and the symbols of each, turned into dictionaries at
// the end.
struct build {
  symtab *st = nullptr;
  std::vector<block *> blocks;
  // The lists keep arrival order, which read_end relies on when it turns parameters into argument
  // fields.
  std::unordered_map<block *, std::vector<symbol *>> syms;
  // A popped record stays here until expand_native deletes the whole stack, so popping only moves
  // top.
  std::vector<scope *> stack; // owns the records
  scope *top = nullptr;
  linetable *lines = nullptr;
  int maxlines = 0;
};

// Set by expand_native for the length of one expansion and restored afterwards. The helpers below
// dereference it without a test, so they may run only inside an expansion.
build *cur_build;

// Nested scopes deeper than this in one file are taken as damage.
constexpr int MAX_SCOPE_DEPTH = 512;

objfile *cur_objf()
{
  return mdebug_cur().objf;
}

// The new level starts as a copy of the enclosing one, inheriting its block, procedure address,
// type and argument count; callers then overwrite just the parts that differ. The depth limit is
// not tested here but by the code that handles each symbol entry, before it pushes.
void scope_push(void)
{
  build &b = *cur_build;
  auto *s = new scope(b.top != nullptr ? *b.top : scope{});
  s->next = b.top;
  b.stack.push_back(s);
  b.top = s;
}

// The bottom level is never popped. A surplus stEnd therefore leaves a valid top, and the symbols
// after it still have a block to go to.
void scope_pop(void)
{
  build &b = *cur_build;
  if (b.top != nullptr && b.top->next != nullptr)
    b.top = b.top->next;
}

int scope_depth(void)
{
  int n = 0;
  for (scope *s = cur_build->top; s != nullptr; s = s->next)
    n++;
  return n;
}

block *new_block(bool function)
{
  (void)function;
  block *bl = allocate_block(cur_objf()->objfile_obstack);
  // Indexing the map creates the block's empty symbol list. The block joins the block vector only
  // when add_block, or new_symtab for the first two, puts it there.
  cur_build->syms[bl];
  return bl;
}

void add_block(block *bl)
{
  // Position matters for the first two entries only, which are reached by index as the global and
  // static blocks; sort_blocks reorders the rest.
  cur_build->blocks.push_back(bl);
}

void block_add_symbol(symbol *sym, block *bl)
{
  cur_build->syms[bl].push_back(sym);
}

block *global_block()
{
  return cur_build->blocks[GLOBAL_BLOCK];
}
block *static_block()
{
  return cur_build->blocks[STATIC_BLOCK];
}

// Makes a zeroed symbol on the object file's obstack, so it lives as long as the object file and
// is not freed singly. The language comes from the shared state, which expand_native must have set
// first. Domain, class, type and value are left to the caller, as is entering the symbol in a
// block.
symbol *new_symbol(const char *name)
{
  objfile *objf = cur_objf();
  auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
  std::memset(sym, 0, sizeof *sym);
  objf->stats.n_syms++;
  symbol_init_language_specific(&sym->ginfo, mdebug_cur().cur_language);
  symbol_set_names(&sym->ginfo, name, static_cast<int>(std::strlen(name)), objf);
  return sym;
}

// Finds NAME with DOMAIN and CLASS in BL or the blocks around it.
symbol *find_in_block(const char *name, block *bl, int domain, int aclass)
{
  // The walk goes outward, so an inner symbol hides an outer one of the same name; within one
  // block the symbol added first wins.
  for (; bl != nullptr; bl = BLOCK_SUPERBLOCK(bl)) {
    auto it = cur_build->syms.find(bl);
    if (it == cur_build->syms.end())
      continue;
    for (symbol *s : it->second) {
      const char *sn = SYMBOL_LINKAGE_NAME(s);
      // Comparing the first characters first spares a strcmp for most names that differ.
      if (sn[0] == name[0] && SYMBOL_DOMAIN(s) == domain && SYMBOL_CLASS(s) == aclass &&
          std::strcmp(sn, name) == 0)
        return s;
    }
  }
  return nullptr;
}

// Plants a symbol with a reserved name in a procedure's block, its value pointing at a procedure
// record. The procedure descriptors are read only after the local symbols, so
// read_procedure_descriptor later finds this symbol by that name and has the record filled.
void new_efi_info(block *bl, int numargs, const PDR *pdr)
{
  objfile *objf = cur_objf();
  auto *e = static_cast<mdebug_proc_info *>(objfile_obstack_alloc(objf, sizeof(mdebug_proc_info)));
  std::memset(e, 0, sizeof *e);
  e->numargs = numargs;
  if (pdr != nullptr)
    e->pdr = *pdr;
  // Remains -1 in a procedure for which no descriptor turns up, since mdebug_fill_proc_info
  // replaces the whole pdr when one does.
  e->pdr.framereg = -1;
  symbol *s = new_symbol(MDEBUG_EFI_SYMBOL_NAME);
  s->ginfo.domain = DOMAIN_LABEL;
  s->ginfo.aclass = LOC_CONSTANT;
  s->type = mdebug_type_void();
  SYMBOL_VALUE_BYTES(s) = reinterpret_cast<unsigned char *>(e);
  block_add_symbol(s, bl);
}

// These are the four classes that the stParam case of mdebug_read_symbol hands out; a class added
// there must be added here too, or read_end will miss those arguments.
bool is_argument_class(int aclass)
{
  return aclass == LOC_ARGUMENT || aclass == LOC_REF_ARG || aclass == LOC_REG_ARGUMENT ||
         aclass == LOC_REGPARM_ADDR;
}

// The aggregate whose entry is J: returns the entries used.
int read_aggregate(const FDR &fh, int64_t j, const SYMR &sh, const char *name, int code)
{
  mdebug_state &st = mdebug_cur();
  st.found_ecoff_debugging_info = true;
  // The level keeps the enclosing block, as an aggregate has none of its own; its stEnd pops the
  // level again.
  scope_push();
  cur_build->top->blocktype = stBlock;

  // Count the members.
  int nfields = 0;
  int32_t max_value = 0;
  // A first pass that only looks ahead: it needs the number of members for the field array and,
  // for a plain stBlock, evidence of the kind of aggregate. It stops at the matching stEnd or at
  // the end of the file's symbols.
  for (int64_t k = j + 1;; k++) {
    SYMR m;
    if (!mdebug_get_local_sym(fh, k, &m))
      break;
    if (m.st == stMember) {
      // An stBlock entry does not say what it is, so the first member decides whether it is an
      // enum: enumerators carry no type of their own, seen as a nil index, as index 0 in an
      // aggregate of size 0, or as an unqualified nil or void type entry.
      if (nfields == 0 && code == TYPE_CODE_UNDEF) {
        TIR tir;
        bool is_enum = m.index == indexNil || (m.index == 0 && sh.value == 0);
        if (!is_enum && mdebug_get_tir(fh.iauxBase, m.index, fh.fBigendian, &tir))
          is_enum = (tir.bt == btNil || tir.bt == btVoid || (tir.bt == btEnum && sh.value == 0)) &&
                    tir.tq0 == tqNil;
        if (is_enum)
          code = TYPE_CODE_ENUM;
      }
      nfields++;
      max_value = std::max(max_value, static_cast<int32_t>(m.value));
    } else if (m.st == stBlock || m.st == stStruct || m.st == stUnion || m.st == stEnum) {
      // Past the nested one: the loop steps on to the entry at its index.
      if (m.index != 0 && static_cast<int64_t>(m.index) - 1 > k)
        k = static_cast<int64_t>(m.index) - 1;
    } else if (m.st == stTypedef || m.st == stIndirect) {
    } else if (m.st == stEnd) {
      const char *en = mdebug_local_string(fh, m.iss);
      // An stEnd that carries some other name does not end the count.
      if (m.iss == 0 || (en != nullptr && std::strcmp(en, name) == 0))
        break;
    } else {
      complaint(&symfile_complaints, "declaration block contains unhandled symbol type %d",
                static_cast<int>(m.st));
    }
  }
  if (code == TYPE_CODE_UNDEF)
    code = nfields > 1 && max_value == 0 ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;

  // Pending types are keyed by the position in the whole symbol table: with isymBase 100 and j 7
  // the key is 107. If an earlier entry already referred to this aggregate, the type made then is
  // completed in place, so those references see the members.
  int64_t entry = static_cast<int64_t>(fh.isymBase) + j;
  type *t = mdebug_pending_find(st.cur_fdr_index, entry);
  if (t == nullptr) {
    t = mdebug_new_type(nullptr);
    mdebug_pending_add(st.cur_fdr_index, entry, t);
  }
  objfile *objf = cur_objf();
  // A name beginning with a dot gives the type no tag.
  if (sh.iss != 0 && name[0] != '\0' && name[0] != '.')
    TYPE_TAG_NAME(t) = objfile_obstack_savestring(objf, name, std::strlen(name));
  else
    TYPE_TAG_NAME(t) = nullptr;
  TYPE_CODE(t) = code;
  TYPE_LENGTH(t) = static_cast<int>(sh.value);
  // A type read again (pending from an earlier reference) keeps one field
  // array: its members are filled once.
  if (TYPE_NFIELDS(t) == 0 && nfields > 0) {
    // The count is stored in a short, so it is capped at 32767. Members beyond that are read but
    // find no field: the enum loop tests n, and the stMember case complains.
    nfields = std::min(nfields, 0x7fff);
    auto *f = static_cast<field *>(objfile_obstack_alloc(objf, nfields * sizeof(field)));
    std::memset(f, 0, nfields * sizeof(field));
    TYPE_FIELDS(t) = f;
    TYPE_NFIELDS(t) = static_cast<short>(nfields);
  }

  // Counts the aggregate's own entry. Enumerators are consumed here, while struct and union
  // members go back to the main loop, since nested aggregates may lie among them. An enum with
  // three enumerators returns 4, leaving its stEnd to read_end.
  int used = 1;
  if (code == TYPE_CODE_ENUM) {
    int int_len = current_kivarch != nullptr ? kivarch_int_bit(current_kivarch) / 8 : 4;
    // A size of 0, or one equal to the number of enumerators, is not trusted as a byte size: an
    // enum of three with value 3 gets the length of an int instead.
    if (TYPE_LENGTH(t) == TYPE_NFIELDS(t) || TYPE_LENGTH(t) == 0)
      TYPE_LENGTH(t) = int_len;
    bool unsigned_enum = true;
    int n = 0;
    SYMR m;
    while (mdebug_get_local_sym(fh, j + used, &m) && m.st == stMember) {
      const char *mname = mdebug_sym_name(&fh, m);
      if (n < TYPE_NFIELDS(t)) {
        field &fl = TYPE_FIELD(t, n);
        // For an enumerator the bit position holds its value, not an offset.
        fl.loc.bitpos = static_cast<int32_t>(m.value);
        fl.type = t;
        fl.name = objfile_obstack_savestring(objf, mname, std::strlen(mname));
        fl.bitsize = 0;
        n++;
      }
      // Each enumerator is also a constant in the enclosing block, so that its name can be looked
      // up by itself; this happens even when no field was left for it.
      symbol *es = new_symbol(mname);
      es->ginfo.domain = DOMAIN_VAR;
      es->ginfo.aclass = LOC_CONSTANT;
      es->type = t;
      SYMBOL_VALUE(es) = static_cast<int32_t>(m.value);
      block_add_symbol(es, cur_build->top->b);
      if (static_cast<int32_t>(m.value) < 0)
        unsigned_enum = false;
      used++;
    }
    if (unsigned_enum)
      TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
  }

  cur_build->top->cur_type = t;
  // An enum's fields are complete by now, so the index starts at the end and a later stMember is
  // refused. A struct or union starts at 0.
  cur_build->top->cur_field = code == TYPE_CODE_ENUM ? TYPE_NFIELDS(t) : 0;
  if (sh.iss == 0)
    return used;
  // A tag without members is only a declaration: the type is marked as a stub, and no tag symbol
  // is entered for it.
  if (TYPE_NFIELDS(t) == 0) {
    TYPE_FLAGS(t) |= TYPE_FLAG_STUB;
    return used;
  }
  symbol *s = new_symbol(name);
  s->ginfo.domain = DOMAIN_STRUCT;
  s->ginfo.aclass = LOC_TYPE_NAME;
  SYMBOL_VALUE(s) = 0;
  s->type = t;
  block_add_symbol(s, cur_build->top->b);
  return used;
}

// Closes the innermost scope. The storage class tells an aggregate's end from one in code, and the
// level's blocktype then tells a procedure from a lexical block. The level is popped in every
// case, even after a complaint.
void read_end(const SYMR &sh)
{
  build &b = *cur_build;
  scope *top = b.top;
  if (sh.sc == scInfo || sc_is_common(sh.sc)) {
    top->cur_type = nullptr;
  } else if (sh.sc == scText && (top->blocktype == stProc || top->blocktype == stStaticProc)) {
    block *bl = top->b;
    // A procedure's stEnd holds its size, and read_proc set the end equal to the start: a
    // procedure at 0x400 with value 0x60 ends at 0x460.
    BLOCK_END(bl) += sh.value;
    new_efi_info(bl, top->numargs, nullptr);
    // A block directly inside the procedure that came out empty at its very start is stretched
    // over the whole procedure. This must follow the update of the procedure's own end, which is
    // copied here.
    for (block *other : b.blocks)
      if (BLOCK_SUPERBLOCK(other) == bl && BLOCK_START(other) == top->procadr &&
          BLOCK_END(other) == top->procadr) {
        BLOCK_START(other) = BLOCK_START(bl);
        BLOCK_END(other) = BLOCK_END(bl);
      }
    type *ft = top->cur_type;
    // The argument types are known only now that the stParam entries have been read. They are
    // taken from the block's list in arrival order, with locals passed over; a type that already
    // has fields is left alone.
    if (ft != nullptr && TYPE_NFIELDS(ft) == 0 && top->numargs > 0) {
      std::vector<symbol *> args;
      for (symbol *s : b.syms[bl])
        if (is_argument_class(SYMBOL_CLASS(s)))
          args.push_back(s);
      int n = std::min(static_cast<int>(args.size()), top->numargs);
      if (n > 0) {
        objfile *objf = cur_objf();
        auto *f = static_cast<field *>(objfile_obstack_alloc(objf, n * sizeof(field)));
        std::memset(f, 0, n * sizeof(field));
        for (int i = 0; i < n; i++)
          f[i].type = SYMBOL_TYPE(args[i]);
        TYPE_FIELDS(ft) = f;
        TYPE_NFIELDS(ft) = static_cast<short>(n);
      }
    }
  } else if (sh.sc == scText && top->blocktype == stBlock) {
    // The value is an offset into the procedure: with procadr 0x400, a block of value 0x10 whose
    // stEnd has 0x30 covers 0x410 to 0x430.
    BLOCK_END(top->b) = sh.value + top->procadr;
  } else if (sh.sc == scText && (top->blocktype == stNil || top->blocktype == stFile)) {
  } else {
    complaint(&symfile_complaints, "stEnd with storage class %d not handled",
              static_cast<int>(sh.sc));
  }
  scope_pop();
}

// A procedure entry; returns the entries used.
int read_proc(const FDR *fh, int64_t j, const SYMR &sh, const char *name, CORE_ADDR value)
{
  mdebug_state &st = mdebug_cur();
  build &b = *cur_build;
  // A global procedure outside the text section gets no symbol. For an entry followed by two
  // parameters and an stEnd the count is 4, so that the main loop resumes after the body and the
  // stEnd pops no scope it did not open.
  if (sh.st == stProc && sh.sc != scText) {
    // Skipped with its body, up to and including its stEnd.
    int count = 1;
    SYMR m;
    while (fh != nullptr && mdebug_get_local_sym(*fh, j + count, &m)) {
      count++;
      if (m.st == stEnd)
        break;
      if (m.st != stParam)
        complaint(&symfile_complaints, "unknown symbol type 0x%x", static_cast<unsigned>(m.st));
    }
    return count;
  }
  symbol *s = new_symbol(name);
  s->ginfo.domain = DOMAIN_VAR;
  s->ginfo.aclass = LOC_FUNCTION_BLOCK;
  bool undef = sc_is_undef(sh.sc) || sh.sc == scNil;
  // Stands as the result type when the procedure is undefined or belongs to no known file.
  type *result = mdebug_type_int();
  if (!undef && fh != nullptr) {
    // The result's type description begins one auxiliary entry after the one the symbol names.
    result = mdebug_read_type(st.cur_fdr_index, fh->iauxBase, static_cast<int64_t>(sh.index) + 1,
                              nullptr, fh->fBigendian, name);
    // A malloc recorded as returning void is given void * instead, so that its result can be used
    // as a pointer.
    if (std::strcmp(name, "malloc") == 0 && TYPE_CODE(result) == TYPE_CODE_VOID)
      result = make_pointer_type(mdebug_type_void(), nullptr);
  }
  block *cur = b.top->b;
  block *home = cur;
  // An stProc at file level goes into the global block, and so does one whose address equals that
  // of the enclosing procedure. A static procedure stays in the current block.
  if (sh.st == stProc && (cur == static_block() || value == b.top->procadr))
    home = global_block();
  block_add_symbol(s, home);
  // Each procedure's function type is its own, on the object file (its
  // argument fields are filled at the procedure's end).
  type *ft = alloc_type(cur_objf());
  make_function_type(result, &ft);
  if (st.cur_language == language_cplus)
    TYPE_FLAGS(ft) |= TYPE_FLAG_PROTOTYPED;
  s->type = ft;
  block *fb = new_block(true);
  BLOCK_FUNCTION(fb) = s;
  // The end equals the start until read_end adds the size, so a procedure whose stEnd never comes
  // keeps an empty range.
  BLOCK_START(fb) = BLOCK_END(fb) = value;
  // The parent is the current block even when the symbol went into the global one, so lookups from
  // a global function still pass through the file's statics.
  BLOCK_SUPERBLOCK(fb) = cur;
  SYMBOL_BLOCK_VALUE(s) = fb;
  add_block(fb);
  // An undefined procedure keeps its symbol and empty block, but opens no scope for the entries
  // after it.
  if (undef)
    return 1;
  if (scope_depth() >= MAX_SCOPE_DEPTH) {
    complaint(&symfile_complaints, "scopes of %s nested too deep", name);
    return 1;
  }
  // The push copied the enclosing level, so each field is set afresh; without the reset of
  // numargs, a nested procedure would go on with the outer one's count.
  scope_push();
  b.top->b = fb;
  b.top->blocktype = sh.st;
  b.top->cur_type = ft;
  b.top->cur_field = -1;
  b.top->procadr = value;
  b.top->numargs = 0;
  return 1;
}

void read_lexical_block(const SYMR &sh, CORE_ADDR value)
{
  mdebug_state &st = mdebug_cur();
  build &b = *cur_build;
  st.found_ecoff_debugging_info = true;
  if (scope_depth() >= MAX_SCOPE_DEPTH) {
    complaint(&symfile_complaints, "scopes nested too deep");
    return;
  }
  // Has to be read before the push, which makes a new level the top.
  int enclosing = b.top->blocktype;
  scope_push();
  // A block directly inside a procedure is its body: it gets a level but no block, so its symbols
  // go into the function's own block. The stNil mark lets read_end close it silently, and makes a
  // block nested within it a real lexical block.
  if (enclosing == stProc || enclosing == stStaticProc) {
    b.top->blocktype = stNil;
    return;
  }
  (void)sh;
  b.top->blocktype = stBlock;
  block *nb = new_block(false);
  // The value is still a bare offset, because mdebug_read_symbol adds no section offset to an
  // stBlock.
  BLOCK_START(nb) = value + b.top->procadr;
  BLOCK_SUPERBLOCK(nb) = b.top->next->b;
  b.top->b = nb;
  add_block(nb);
}

// The type of a variable. One that is undefined, has no type index or comes without a file gets
// the type for variables without debugging information.
type *data_type(const FDR *fh, const SYMR &sh, const char *name)
{
  if (sc_is_undef(sh.sc) || sh.sc == scNil || sh.index == indexNil || fh == nullptr)
    return mdebug_type_nodebug_var();
  return mdebug_read_type(mdebug_cur().cur_fdr_index, fh->iauxBase, sh.index, nullptr,
                          fh->fBigendian, name);
}

} // namespace

// Copies a descriptor into the record that new_efi_info planted; efi must be such a symbol, since
// its value is cast without a check.
void mdebug_fill_proc_info(symbol *efi, const PDR &pdr, const block *fb, const char *name)
{
  auto *info = reinterpret_cast<mdebug_proc_info *>(SYMBOL_VALUE_BYTES(efi));
  info->pdr = pdr;
  // The block's start already includes the section offset, which the address in the descriptor as
  // read does not.
  info->pdr.adr = BLOCK_START(fb);
  info->pdr.isym = 0; // stands for the function symbol
  if (info->pdr.pcreg == 0 && std::strcmp(name, "setjmp") == 0) {
    complaint(&symfile_complaints, "fixing bad setjmp PDR from libc");
    info->pdr.pcreg = 0;
    info->pdr.regmask = static_cast<int32_t>(0x80000000u);
    info->pdr.regoffset = -4;
  }
}

// Reads one symbol entry: local symbol J of FH, or (J -1) an external
// symbol of file FH, named in the external string space.  Returns the
// entries used.
int mdebug_read_symbol(const FDR *fh, int64_t j, const SYMR &sh, objfile *objf)
{
  mdebug_state &st = mdebug_cur();
  build &b = *cur_build;
  const char *name = mdebug_sym_name(j < 0 ? nullptr : fh, sh);
  CORE_ADDR value = sh.value;
  // Values of stEnd and stBlock are sizes or offsets within a procedure, not addresses. Adding the
  // section offset to them would count it twice, as the procedure's address already has it.
  if ((sh.sc == scText || sh.sc == scRConst) && sh.st != stEnd && sh.st != stBlock)
    value += mdebug_section_offset(objf, objf->sect_index_text, "sect_index_text not initialized");
  else if (sc_is_data(sh.sc))
    value += mdebug_section_offset(objf, objf->sect_index_data, "sect_index_data not initialized");
  else if (sh.sc == scBss || sh.sc == scSBss)
    value += mdebug_section_offset(objf, objf->sect_index_bss, "Section index is uninitialized");

  symbol *s;
  switch (sh.st) {
  case stNil:
  case stRegReloc:
  case stForward:
  case stConstant:
  case stIndirect: return 1;
  case stGlobal:
    s = new_symbol(name);
    s->ginfo.domain = DOMAIN_VAR;
    s->ginfo.aclass = LOC_STATIC;
    SYMBOL_VALUE_ADDRESS(s) = value;
    s->type = data_type(fh, sh, name);
    block_add_symbol(s, global_block());
    return 1;
  case stStatic:
    s = new_symbol(name);
    s->ginfo.domain = DOMAIN_VAR;
    s->ginfo.aclass = LOC_STATIC;
    s->type = data_type(fh, sh, name);
    if (sc_is_common(sh.sc)) {
      // A common symbol's address is the linker's: its minimal symbol.
      minimal_symbol *m = lookup_minimal_symbol(name, nullptr, objf);
      // With no minimal symbol to give an address, the variable is marked unresolved instead of
      // being shown at a wrong place.
      if (m != nullptr)
        SYMBOL_VALUE_ADDRESS(s) = SYMBOL_VALUE_ADDRESS(m);
      else
        s->ginfo.aclass = LOC_UNRESOLVED;
    } else {
      SYMBOL_VALUE_ADDRESS(s) = value;
    }
    block_add_symbol(s, b.top->b);
    return 1;
  case stLocal:
    s = new_symbol(name);
    s->ginfo.domain = DOMAIN_VAR;
    if (sh.sc == scRegister) {
      s->ginfo.aclass = LOC_IN_REGISTER;
      // The file uses its own register numbering, which the architecture maps to the debugger's.
      SYMBOL_VALUE(s) = kivarch_ecoff_reg_to_regnum(current_kivarch, static_cast<int>(sh.value));
    } else {
      s->ginfo.aclass = LOC_LOCAL;
      // Read as signed, since an offset may be negative: 0xfffffff8 means -8.
      SYMBOL_VALUE(s) = static_cast<int32_t>(sh.value);
    }
    s->type = data_type(fh, sh, name);
    block_add_symbol(s, b.top->b);
    return 1;
  case stParam: {
    // read_end compares this count with the argument symbols it finds in the procedure's block.
    b.top->numargs++;
    st.found_ecoff_debugging_info = true;
    // A C++ marker character followed by a lone t, such as $t, is the compiler's spelling of the
    // object pointer.
    if (name[0] != '\0' && is_cplus_marker(name[0]) && name[1] == 't' && name[2] == '\0')
      name = "this";
    s = new_symbol(name);
    s->ginfo.domain = DOMAIN_VAR;
    switch (sh.sc) {
    case scRegister:
      s->ginfo.aclass = LOC_REG_ARGUMENT;
      SYMBOL_VALUE(s) = kivarch_ecoff_reg_to_regnum(current_kivarch, static_cast<int>(sh.value));
      break;
    case scVar:
      s->ginfo.aclass = LOC_REF_ARG;
      SYMBOL_VALUE(s) = static_cast<int32_t>(sh.value);
      break;
    case scVarRegister:
      s->ginfo.aclass = LOC_REGPARM_ADDR;
      SYMBOL_VALUE(s) = kivarch_ecoff_reg_to_regnum(current_kivarch, static_cast<int>(sh.value));
      break;
    default:
      s->ginfo.aclass = LOC_ARGUMENT;
      SYMBOL_VALUE(s) = static_cast<int32_t>(sh.value);
      break;
    }
    s->type = fh != nullptr ? mdebug_read_type(st.cur_fdr_index, fh->iauxBase, sh.index, nullptr,
                                               fh->fBigendian, name)
                            : mdebug_type_int();
    block_add_symbol(s, b.top->b);
    return 1;
  }
  case stLabel:
    s = new_symbol(name);
    s->ginfo.domain = DOMAIN_VAR;
    s->ginfo.aclass = LOC_CODE_LABEL;
    SYMBOL_VALUE_ADDRESS(s) = value;
    // A label's value is a code address: a pointer, so that reading it
    // stores an address rather than meeting an integer.
    s->type = lookup_pointer_type(mdebug_type_void());
    block_add_symbol(s, b.top->b);
    return 1;
  case stProc:
  case stStaticProc: return read_proc(fh, j, sh, name, value);
  case stStruct:
  case stUnion:
  case stEnum:
  case stBlock:
    if (fh == nullptr)
      return 1;
    // An stBlock serves for two things: with an info or common storage class it describes an
    // aggregate, otherwise a lexical block of code.
    if (sh.st == stBlock && !(sh.sc == scInfo || sc_is_common(sh.sc))) {
      read_lexical_block(sh, value);
      return 1;
    }
    if (scope_depth() >= MAX_SCOPE_DEPTH) {
      complaint(&symfile_complaints, "scopes of %s nested too deep", name);
      return 1;
    }
    return read_aggregate(*fh, j, sh, name,
                          sh.st == stStruct  ? TYPE_CODE_STRUCT
                          : sh.st == stUnion ? TYPE_CODE_UNION
                          : sh.st == stEnum  ? TYPE_CODE_ENUM
                                             : TYPE_CODE_UNDEF);
  case stEnd: read_end(sh); return 1;
  case stMember: {
    type *t = b.top->cur_type;
    // The bound is the count made by read_aggregate, so members past the field array, or outside
    // any aggregate, are reported and dropped rather than written.
    if (t == nullptr || b.top->cur_field < 0 || b.top->cur_field >= TYPE_NFIELDS(t)) {
      complaint(&symfile_complaints, "member %s outside of an aggregate", name);
      return 1;
    }
    field &f = TYPE_FIELD(t, b.top->cur_field++);
    f.name = objfile_obstack_savestring(objf, name, std::strlen(name));
    f.loc.bitpos = static_cast<int32_t>(sh.value);
    int bitsize = 0;
    f.type = fh != nullptr ? mdebug_read_type(st.cur_fdr_index, fh->iauxBase, sh.index, &bitsize,
                                              fh->fBigendian, name)
                           : mdebug_type_int();
    f.bitsize = static_cast<unsigned>(bitsize) & 0x1fffffff;
    f.static_kind = 0;
    return 1;
  }
  case stTypedef: {
    st.found_ecoff_debugging_info = true;
    if (sh.iss == 0 || fh == nullptr)
      return 1;
    int64_t entry = static_cast<int64_t>(fh->isymBase) + j;
    // A type reference may have reached this typedef before its own entry came up; the type made
    // then is reused, so that both mean the same type.
    type *t = mdebug_pending_find(st.cur_fdr_index, entry);
    if (t == nullptr) {
      t = mdebug_read_type(st.cur_fdr_index, fh->iauxBase, sh.index, nullptr, fh->fBigendian, name);
      mdebug_pending_add(st.cur_fdr_index, entry, t);
    }
    if (mdebug_opaque_reference_p(*fh, sh))
      return 1;
    s = new_symbol(name);
    s->ginfo.domain = DOMAIN_VAR;
    s->ginfo.aclass = LOC_TYPE_NAME;
    SYMBOL_BLOCK_VALUE(s) = b.top->b;
    s->type = t;
    block_add_symbol(s, b.top->b);
    // An unnamed type takes the name of its first typedef, so an anonymous struct with members
    // becomes known by it. Pointers, functions and memberless structs or unions are left unnamed.
    int code = TYPE_CODE(t);
    if (TYPE_NAME(t) == nullptr && code != TYPE_CODE_PTR && code != TYPE_CODE_FUNC &&
        !((code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION) && TYPE_NFIELDS(t) == 0))
      TYPE_NAME(t) = SYMBOL_LINKAGE_NAME(s);
    return 1;
  }
  case stFile:
    if (scope_depth() < MAX_SCOPE_DEPTH) {
      // The level opened here is closed by its own stEnd, which read_end accepts without a
      // message.
      scope_push();
      b.top->blocktype = stFile;
    }
    return 1;
  default:
    complaint(&symfile_complaints, "unknown symbol type 0x%x", static_cast<unsigned>(sh.st));
    return 1;
  }
}

namespace {

// Enters one external symbol in the symtab being built. Undefined ones are only counted, for the
// verbose summary in expand_native. Of the defined ones just global variables and labels are read,
// and commons are left out.
void read_external(const EXTR &ext, objfile *objf)
{
  mdebug_state &st = mdebug_cur();
  const SYMR &s = ext.asym;
  FDR fh;
  const FDR *fhp = nullptr;
  // Types are looked up relative to the current file, so its index must be set before the symbol
  // is read. Without a usable file, fhp stays null and a global variable gets the type for missing
  // debugging information.
  if (ext.ifd != -1 && mdebug_get_fdr(ext.ifd, &fh)) {
    st.cur_fdr_index = ext.ifd;
    fhp = &fh;
  }
  const char *name = mdebug_sym_name(nullptr, s);
  if (sc_is_undef(s.sc) || s.sc == scNil) {
    if (s.st == stNil)
      return;
    st.n_undef_symbols++;
    const char *what;
    if (s.st == stProc || s.st == stStaticProc) {
      what = "procedure";
      st.n_undef_procs++;
    } else if (s.st == stGlobal) {
      what = "variable";
      st.n_undef_vars++;
    } else if (s.st == stLabel) {
      what = "label";
      st.n_undef_labels++;
    } else {
      what = "symbol";
    }
    if (info_verbose) {
      const char *file = fhp != nullptr ? mdebug_fdr_name(*fhp) : "<unknown file>";
      printf_filtered("Warning: %s `%s' is undefined (in %s)\n", what, name, file);
    }
    return;
  }
  if ((s.st == stGlobal || s.st == stLabel) && !sc_is_common(s.sc))
    mdebug_read_symbol(fhp, -1, s, objf);
}

// Orders by start address, and at equal starts puts the longer block first, so an enclosing block
// precedes those inside it: 0x400 to 0x500 comes before 0x400 to 0x420.
bool block_less(const block *a, const block *b)
{
  if (BLOCK_START(a) != BLOCK_START(b))
    return BLOCK_START(a) < BLOCK_START(b);
  return BLOCK_END(a) > BLOCK_END(b);
}

void sort_blocks(build &b)
{
  std::vector<block *> &bl = b.blocks;
  // With only the global and static blocks there is no code range to derive. A block that never
  // got an end has its start cleared as well, undoing the textlow that expand_native gave the
  // static block.
  if (bl.size() == 2) {
    for (block *x : bl)
      if (BLOCK_END(x) == 0)
        BLOCK_START(x) = 0;
    return;
  }
  std::stable_sort(bl.begin() + FIRST_LOCAL_BLOCK, bl.end(), block_less);
  CORE_ADDR high = 0;
  // The last block in the order need not end last, since it may be nested in an earlier one, so
  // the highest end is searched for. The lowest start is simply that of the first sorted block.
  for (size_t i = FIRST_LOCAL_BLOCK; i < bl.size(); i++)
    high = std::max(high, BLOCK_END(bl[i]));
  BLOCK_END(bl[GLOBAL_BLOCK]) = high;
  BLOCK_START(bl[GLOBAL_BLOCK]) = BLOCK_START(bl[FIRST_LOCAL_BLOCK]);
  BLOCK_START(bl[STATIC_BLOCK]) = BLOCK_START(bl[GLOBAL_BLOCK]);
  BLOCK_END(bl[STATIC_BLOCK]) = BLOCK_END(bl[GLOBAL_BLOCK]);
}

// Gives every block its dictionary and the symtab its block vector.
void finish_symtab(build &b)
{
  objfile *objf = cur_objf();
  objalloc *pool = objf->objfile_obstack;
  for (block *bl : b.blocks) {
    // The block's symbols as the pending list the dictionaries are made
    // from: chunks in arrival order, the newest at the head.
    const std::vector<symbol *> &syms = b.syms[bl];
    // The division rounds up. Were PENDINGSIZE 10, 23 symbols would fill chunks of 10, 10 and 3,
    // with the third at the head. The vector has its final size from the start, so the pointers
    // between chunks stay valid.
    std::vector<pending> chunks((syms.size() + PENDINGSIZE - 1) / PENDINGSIZE);
    for (size_t i = 0; i < chunks.size(); i++) {
      chunks[i].next = i > 0 ? &chunks[i - 1] : nullptr;
      chunks[i].nsyms = 0;
    }
    for (size_t i = 0; i < syms.size(); i++) {
      pending &c = chunks[i / PENDINGSIZE];
      c.symbol[c.nsyms++] = syms[i];
    }
    const pending *list = chunks.empty() ? nullptr : &chunks.back();
    // A function's block gets a linear dictionary, which does not scatter its parameters by hash;
    // other blocks are hashed for faster lookup.
    BLOCK_DICT(bl) = BLOCK_FUNCTION(bl) != nullptr ? dict_create_linear(pool, list)
                                                   : dict_create_hashed(pool, list);
  }
  // The vector takes the blocks in their present order, so sort_blocks must have run before on the
  // normal path.
  auto *bv =
      static_cast<blockvector *>(objfile_obstack_alloc(objf, BLOCKVECTOR_SIZE(b.blocks.size())));
  bv->nblocks = static_cast<int>(b.blocks.size());
  for (size_t i = 0; i < b.blocks.size(); i++)
    bv->block[i] = b.blocks[i];
  b.st->blockvector = bv;
}

symtab *new_symtab(build &b, const char *name, int maxlines, objfile *objf)
{
  b.st = allocate_symtab(name, objf);
  b.maxlines = maxlines > 0 ? maxlines : 0;
  // The extra entry keeps room for one even when maxlines is 0.
  b.lines = static_cast<linetable *>(objfile_obstack_alloc(objf, LINETABLE_SIZE(b.maxlines + 1)));
  b.lines->nitems = 0;
  block *g = new_block(false);
  block *s = new_block(false);
  // This link lets find_in_block, started at the static block, go on to the global one.
  BLOCK_SUPERBLOCK(s) = g;
  b.blocks = {g, s};
  b.st->free_code = free_nothing;
  b.st->debugformat = objfile_obstack_savestring(objf, "ECOFF", 5);
  return b.st;
}

void read_procedure_descriptor(const FDR &fh, const PDR &pdr, block *search, partial_symtab *pst)
{
  (void)pst;
  mdebug_state &st = mdebug_cur();
  const char *name;
  SYMR sh;
  // A file without a name string has its descriptors index the external symbols; otherwise isym
  // counts from the file's first local symbol. Either way only the name is taken, and the function
  // is then found by that name.
  if (fh.rss == -1) {
    EXTR ext;
    if (pdr.isym == -1) {
      complaint(&symfile_complaints, "can't handle PDR for static proc at 0x%lx",
                static_cast<unsigned long>(pdr.adr));
      return;
    }
    if (!mdebug_get_ext(pdr.isym, &ext)) {
      complaint(&symfile_complaints, "PDR at 0x%lx names external symbol %ld, outside the table",
                static_cast<unsigned long>(pdr.adr), static_cast<long>(pdr.isym));
      return;
    }
    name = mdebug_sym_name(nullptr, ext.asym);
  } else {
    if (!mdebug_get_local_sym(fh, pdr.isym, &sh)) {
      complaint(&symfile_complaints, "PDR at 0x%lx names symbol %ld, outside the symbols of %s",
                static_cast<unsigned long>(pdr.adr), static_cast<long>(pdr.isym),
                mdebug_fdr_name(fh));
      return;
    }
    name = mdebug_sym_name(&fh, sh);
  }
  symbol *s = find_in_block(name, search, DOMAIN_VAR, LOC_FUNCTION_BLOCK);
  if (s == nullptr) {
    complaint(&symfile_complaints, "PDR for %s, but no symbol", name);
    return;
  }
  block *fb = SYMBOL_BLOCK_VALUE(s);
  symbol *e = find_in_block(MDEBUG_EFI_SYMBOL_NAME, fb, DOMAIN_LABEL, LOC_CONSTANT);
  // The planted symbol is made at a procedure's stEnd, so there may be none, and the descriptor is
  // then not stored.
  if (e != nullptr && BLOCK_SUPERBLOCK(fb) != nullptr)
    mdebug_fill_proc_info(e, pdr, fb, name);
  // If the file gave no real debugging information, a void result says nothing, and the function
  // gets the type for functions without any.
  if (!st.found_ecoff_debugging_info &&
      TYPE_CODE(TYPE_TARGET_TYPE(SYMBOL_TYPE(s))) == TYPE_CODE_VOID)
    s->type = mdebug_type_nodebug_func();
}

void expand_native(partial_symtab *pst, const FDR *fh)
{
  mdebug_state &st = mdebug_cur();
  objfile *objf = pst->objfile;
  auto *priv = static_cast<mdebug_psymtab_info *>(pst->read_symtab_private);
  build b;
  // Kept so that an expansion started while another is under way hands the outer one its state
  // back, on return and on failure alike.
  build *saved = cur_build;
  cur_build = &b;
  try {
    if (fh == nullptr)
      new_symtab(b, "unknown", 0, objf);
    else
      // Twice the line count the file gives, but no more entries than
      // its packed bytes can make (one at most per byte).
      new_symtab(b, pst->filename,
                 static_cast<int>(std::min<int64_t>(
                     2 * static_cast<int64_t>(std::max(fh->cline, 0)), std::max(fh->cbLine, 0))),
                 objf);
    st.cur_language = priv->language;
    b.st->language = priv->language;

    // This bottom level puts file-level symbols into the static block, and is the one that
    // scope_pop refuses to remove.
    scope_push();
    b.top->b = static_block();
    BLOCK_START(b.top->b) = pst->textlow;
    // 0 means that no end is known yet; sort_blocks tests for it or replaces it.
    BLOCK_END(b.top->b) = 0;
    b.top->blocktype = stFile;
    st.found_ecoff_debugging_info = false;

    if (fh != nullptr) {
      for (int64_t j = 0; j < fh->csym;) {
        QUIT;
        SYMR sh;
        if (!mdebug_get_local_sym(*fh, j, &sh))
          break;
        int used = mdebug_read_symbol(fh, j, sh, objf);
        // Steps over the entries already consumed, and by at least one, so that the loop must end.
        j += used > 0 ? used : 1;
      }
      if (fh->cpd > 0) {
        std::vector<PDR> pdrs;
        // Starts at the highest address so that the first descriptor replaces it.
        CORE_ADDR lowest = ~static_cast<CORE_ADDR>(0);
        for (int k = 0; k < fh->cpd; k++) {
          PDR p;
          if (!mdebug_get_pdr(*fh, k, &p))
            break;
          pdrs.push_back(p);
          lowest = std::min(lowest, static_cast<CORE_ADDR>(p.adr));
        }
        mdebug_read_lines(*fh, pdrs.data(), static_cast<int>(pdrs.size()), b.lines, b.maxlines, pst,
                          lowest);
        // Waits until the local symbols have been read, because the function symbols and their
        // planted records have to exist before a descriptor can be matched to them.
        for (const PDR &p : pdrs)
          read_procedure_descriptor(*fh, p, b.top->b, pst);
      }
    }
    // The line table is kept in address order.
    std::stable_sort(
        b.lines->item, b.lines->item + b.lines->nitems,
        [](const linetable_entry &x, const linetable_entry &y) { return x.pc < y.pc; });
    b.st->linetable = b.lines;

    // Labels are entered in the block of the current level, so external ones need the global block
    // here.
    b.top->b = global_block();
    b.top->blocktype = stFile;
    for (int i = 0; i < priv->extern_count; i++)
      read_external(priv->extern_tab[i], objf);
    if (info_verbose && st.n_undef_symbols != 0) {
      printf_filtered("File %s contains %d unresolved references:", b.st->filename,
                      st.n_undef_symbols);
      printf_filtered("\n\t%4d variables\n\t%4d procedures\n\t%4d labels\n", st.n_undef_vars,
                      st.n_undef_procs, st.n_undef_labels);
    }
    // The counters live in the state shared between files and would otherwise carry over into the
    // next expansion.
    st.n_undef_symbols = st.n_undef_vars = st.n_undef_procs = st.n_undef_labels = 0;
    scope_pop();
    b.st->primary = 1;
    // Sorting comes first, as finish_symtab copies the order of the blocks.
    sort_blocks(b);
    finish_symtab(b);
    pst->symtab = b.st;
  } catch (...) {
    // What was made so far still needs its dictionaries.
    if (b.st != nullptr && b.st->blockvector == nullptr) {
      b.st->linetable = b.lines;
      finish_symtab(b);
    }
    for (scope *s : b.stack)
      delete s;
    // The build is local to this call, so the pointer to it must not outlive the exception.
    cur_build = saved;
    throw;
  }
  for (scope *s : b.stack)
    delete s;
  cur_build = saved;
}

} // namespace

void mdebug_expand_psymtab(partial_symtab *pst)
{
  if (pst->readin)
    return;
  // Set before the dependencies are read, so that two files depending on each other do not recurse
  // without end.
  pst->readin = 1;
  for (int i = 0; i < pst->number_of_dependencies; i++) {
    partial_symtab *dep = pst->dependencies[i];
    if (dep->readin)
      continue;
    announce_dependency_read(dep);
    mdebug_expand_psymtab(dep);
  }
  // A psymtab with no symbols and no text serves only to pull in its dependencies, and gets no
  // symtab of its own.
  if (pst->n_global_syms == 0 && pst->n_static_syms == 0 && pst->textlow == 0 && pst->texthigh == 0)
    return;

  auto *priv = static_cast<mdebug_psymtab_info *>(pst->read_symtab_private);
  // The state is a single shared object that each recursive call overwrites, so it may be filled
  // only after the dependencies are done.
  mdebug_state &st = mdebug_cur();
  st.abfd = priv->abfd;
  st.swap = priv->swap;
  st.info = priv->info;
  st.pending_list = priv->pending_list;
  st.objf = pst->objfile;
  st.module = pst->objfile->name;
  current_objfile = pst->objfile;
  st.cur_fdr_index = priv->fdr_index;
  FDR fh;
  // A negative or out-of-range index leaves this null, and expand_native then builds a symtab
  // named "unknown" from the external symbols alone.
  const FDR *fhp = priv->fdr_index >= 0 && mdebug_get_fdr(priv->fdr_index, &fh) ? &fh : nullptr;
  st.cur_fdr = fhp;
  try {
    if (fhp != nullptr && mdebug_fdr_has_stabs(*fhp)) {
      processing_tzo_compilation = 2;
      mdebug_expand_stabs_file(pst, *fhp);
    } else {
      processing_tzo_compilation = 0;
      expand_native(pst, fhp);
    }
  } catch (...) {
    current_objfile = nullptr;
    throw;
  }
  current_objfile = nullptr;
}
