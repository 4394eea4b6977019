// Blocks and the innermost block of a pc.

#include "debugger/symbols/block.h"

#include "debugger/symbols/overlay.h"

#include <cstring>

#include "debugger/symbols/symtab.h"
#include "utility/objalloc.h"

// Answers questions about lexical blocks by following their links and address ranges. Scope
// queries climb the superblock chain from a block towards the global block, whose null link ends
// the walk. Address queries go from a pc to its symtab, then to that symtab's blockvector, where a
// binary search and a backward scan pick the block. Namespace data is attached on first use from
// the caller's pool.
static void *pool_zalloc(objalloc *pool, size_t len)
{
  void *p = objalloc_alloc(pool, len);
  if (p == nullptr)
    nomem(static_cast<long>(len));
  std::memset(p, 0, len);
  return p;
}

block *allocate_block(objalloc *pool)
{
  return static_cast<block *>(pool_zalloc(pool, sizeof(block)));
}

int contained_in(const block *a, const block *b)
{
  if (a == nullptr || b == nullptr)
    return 0;
  // Both bounds are inclusive here, so blocks with equal ranges contain each other.
  return BLOCK_START(a) >= BLOCK_START(b) && BLOCK_END(a) <= BLOCK_END(b);
}

symbol *block_function(const block *bl)
{
  while (bl != nullptr && BLOCK_FUNCTION(bl) == nullptr)
    bl = BLOCK_SUPERBLOCK(bl);
  return bl != nullptr ? BLOCK_FUNCTION(bl) : nullptr;
}

const block *block_static_block(const block *bl)
{
  if (bl == nullptr || BLOCK_SUPERBLOCK(bl) == nullptr)
    return nullptr;
  // The guard above makes the inner link non-null, and each step keeps it so. From a function
  // directly under the static block, one step reaches the static block, whose grandparent is null.
  while (BLOCK_SUPERBLOCK(BLOCK_SUPERBLOCK(bl)) != nullptr)
    bl = BLOCK_SUPERBLOCK(bl);
  return bl;
}

const block *block_global_block(const block *bl)
{
  if (bl == nullptr)
    return nullptr;
  while (BLOCK_SUPERBLOCK(bl) != nullptr)
    bl = BLOCK_SUPERBLOCK(bl);
  return bl;
}

int blockvector_find_block(const blockvector *bv, CORE_ADDR pc)
{
  int nblocks = BLOCKVECTOR_NBLOCKS(bv);
  if (nblocks <= 0)
    return -1;
  // The last block starting at or below PC; blocks are sorted by start and
  // nested blocks follow their superblocks, so the first block from there
  // down that still holds PC is the innermost one.
  int bot = 0;
  // Blocks from top on start above PC; bot starts at or below it, except that index 0 is untested
  // until after the loop.
  int top = nblocks;
  while (top - bot > 1) {
    // Rounding up keeps half between 1 and top - bot - 1, so either branch shrinks the range.
    int half = (top - bot + 1) / 2;
    if (BLOCK_START(BLOCKVECTOR_BLOCK(bv, bot + half)) <= pc)
      bot += half;
    else
      top = bot + half;
  }
  // Below the first block's start nothing holds PC.
  if (bot == 0 && BLOCK_START(BLOCKVECTOR_BLOCK(bv, 0)) > pc)
    return -1;
  // With ranges [0,100), [10,50), [20,30) and pc 60, the search stops at index 2, and the scan
  // rejects ends 30 and 50 and returns 0.
  for (; bot >= 0; --bot)
    if (BLOCK_END(BLOCKVECTOR_BLOCK(bv, bot)) > pc)
      return bot;
  return -1;
}

blockvector *blockvector_for_pc_sect(CORE_ADDR pc, kox_section *section, int *pindex,
                                     symtab *symtab)
{
  if (symtab == nullptr) {
    symtab = find_pc_sect_symtab(pc, section);
    if (symtab == nullptr)
      return nullptr;
  }
  blockvector *bv = BLOCKVECTOR(symtab);
  if (bv == nullptr)
    return nullptr;
  int index = blockvector_find_block(bv, pc);
  if (index < 0)
    return nullptr;
  // Written only on success; on a null return the caller's index is unchanged.
  if (pindex != nullptr)
    *pindex = index;
  return bv;
}

blockvector *blockvector_for_pc(CORE_ADDR pc, int *pindex)
{
  // With overlay debugging, the overlay mapped at PC narrows the search.
  return blockvector_for_pc_sect(pc, find_pc_mapped_section(pc), pindex, nullptr);
}

block *block_for_pc_sect(CORE_ADDR pc, kox_section *section)
{
  int index = 0;
  blockvector *bv = blockvector_for_pc_sect(pc, section, &index, nullptr);
  return bv != nullptr ? BLOCKVECTOR_BLOCK(bv, index) : nullptr;
}

block *block_for_pc(CORE_ADDR pc)
{
  return block_for_pc_sect(pc, nullptr);
}

const char *block_scope(const block *bl)
{
  for (; bl != nullptr; bl = BLOCK_SUPERBLOCK(bl))
    if (bl->namespace_info != nullptr && bl->namespace_info->scope != nullptr)
      return bl->namespace_info->scope;
  return "";
}

static void block_initialize_namespace(block *bl, objalloc *pool)
{
  // Existing data is kept, so scope and using directives can be set in either order.
  if (bl->namespace_info == nullptr)
    bl->namespace_info =
        static_cast<block_namespace_info *>(pool_zalloc(pool, sizeof(block_namespace_info)));
}

void block_set_scope(block *bl, const char *scope, objalloc *pool)
{
  block_initialize_namespace(bl, pool);
  // The pointer is stored without copying, so the string must outlive the block.
  bl->namespace_info->scope = scope;
}

using_direct *block_using(const block *bl)
{
  const block *static_block = block_static_block(bl);
  // Only the static block's directives are read, not those set on nested blocks.
  if (static_block == nullptr || static_block->namespace_info == nullptr)
    return nullptr;
  return static_block->namespace_info->using_decl;
}

void block_set_using(block *bl, using_direct *using_decl, objalloc *pool)
{
  block_initialize_namespace(bl, pool);
  bl->namespace_info->using_decl = using_decl;
}
