// Blocks: the lexical scopes of a compilation unit (its global block, its
// file's static block, function bodies and nested blocks), each with the
// dictionary of its symbols, and the lookup of the innermost block of a pc.
#ifndef DEBUGGER_BLOCK_H
#define DEBUGGER_BLOCK_H

#include <cstdint>

#include "debugger/base/utils.h" // CORE_ADDR

struct dictionary;
struct kox_section;
struct objalloc;
struct objfile;
struct symbol;
struct symtab;
struct blockvector;
struct using_direct;

// The C++ namespace data of a block: the namespace its code belongs to
// and its using directives.
struct block_namespace_info {
  const char *scope;
  using_direct *using_decl;
};

struct block {
  CORE_ADDR startaddr;
  CORE_ADDR endaddr; // first address after the scope: [start, end)
  // The function whose body this block is; null for the global, static
  // and nested lexical blocks.
  symbol *function;
  // The enclosing block; null only for the global block.
  block *superblock;
  dictionary *dict;
  block_namespace_info *namespace_info;
  // Copied from the compiler marker the reader found; 0 otherwise.
  uint8_t compiled;
};

#define BLOCK_START(bl) ((bl)->startaddr)
#define BLOCK_END(bl) ((bl)->endaddr)
#define BLOCK_FUNCTION(bl) ((bl)->function)
#define BLOCK_SUPERBLOCK(bl) ((bl)->superblock)
#define BLOCK_DICT(bl) ((bl)->dict)
#define BLOCK_GCC_COMPILED(bl) ((bl)->compiled)

// A zeroed block in POOL.
block *allocate_block(objalloc *pool);
// True when both are given and A's range lies within B's.
int contained_in(const block *a, const block *b);
// The function symbol of BL or of its nearest enclosing block with one.
symbol *block_function(const block *bl);
// The static block enclosing BL (BL itself when it is one); null for null
// and for the global block.
const block *block_static_block(const block *bl);
// The outermost block; null for null.
const block *block_global_block(const block *bl);

// The blockvector holding PC, with the index of its innermost block
// holding PC stored through PINDEX; SYMTAB is found from PC when null.
blockvector *blockvector_for_pc_sect(CORE_ADDR pc, kox_section *section, int *pindex,
                                     symtab *symtab);
blockvector *blockvector_for_pc(CORE_ADDR pc, int *pindex);
// The innermost block holding PC, or null.
block *block_for_pc_sect(CORE_ADDR pc, kox_section *section);
block *block_for_pc(CORE_ADDR pc);
// The innermost index of BV whose block holds PC, or -1 (the binary
// search of blockvector_for_pc_sect on one blockvector).
int blockvector_find_block(const blockvector *bv, CORE_ADDR pc);

// The C++ namespace scope of BL or its nearest enclosing block that has
// one; "" when none.
const char *block_scope(const block *bl);
void block_set_scope(block *bl, const char *scope, objalloc *pool);
using_direct *block_using(const block *bl);
void block_set_using(block *bl, using_direct *using_decl, objalloc *pool);

#endif
