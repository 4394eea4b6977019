// Function bounds and frame blocks.  The function containing an address
// comes from the full symbols when its unit is read in, else from the
// partial symbols, else from the minimal symbols: the minimal symbol at or
// before the address, ending at the next minimal symbol above it in the
// same object-file section or at the end of that section.  The last
// function found through full or minimal symbols is cached.

#include "debugger/targets/frame/blockframe.h"

#include "debugger/symbols/block.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"

namespace {

struct {
  CORE_ADDR low;
  CORE_ADDR high;
  const char *name;
  kox_section *section;
} pc_cache;

// The object file whose (sorted) minimal-symbol table holds MSYM.
objfile *objfile_of_msymbol(const minimal_symbol *msym)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    if (objf->msymbols != nullptr && msym >= objf->msymbols &&
        msym < objf->msymbols + objf->minimal_symbol_count)
      return objf;
  }
  return nullptr;
}

void clear_outputs(const char **name, CORE_ADDR *address, CORE_ADDR *endaddr)
{
  if (name != nullptr)
    *name = nullptr;
  if (address != nullptr)
    *address = 0;
  if (endaddr != nullptr)
    *endaddr = 0;
}

int return_cached(const char **name, CORE_ADDR *address, CORE_ADDR *endaddr)
{
  if (name != nullptr)
    *name = pc_cache.name;
  if (address != nullptr)
    *address = pc_cache.low;
  if (endaddr != nullptr)
    *endaddr = pc_cache.high;
  return 1;
}

} // namespace

void clear_pc_function_cache(void)
{
  pc_cache.low = 0;
  pc_cache.high = 0;
  pc_cache.name = nullptr;
  pc_cache.section = nullptr;
}

int find_pc_partial_function(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                             CORE_ADDR *endaddr)
{
  objfile_section *osect = find_pc_section(pc);
  kox_section *section = osect != nullptr ? osect->the_kox_section : nullptr;

  if (pc >= pc_cache.low && pc < pc_cache.high && section == pc_cache.section &&
      pc_cache.name != nullptr)
    return return_cached(name, address, endaddr);

  minimal_symbol *msym = lookup_minimal_symbol_by_pc_section(pc, section);
  partial_symtab *pst = find_pc_sect_psymtab(pc, section);
  if (pst != nullptr) {
    // The end needs the full symbols: read the unit in.
    if (endaddr != nullptr && !pst->readin) {
      target_terminal_ours_for_output();
      psymtab_to_symtab(pst);
    }
    if (pst->readin) {
      symbol *f = find_pc_sect_function(pc, section);
      // Code without debug information after a function with it: the
      // higher of the two starts wins.
      if (f != nullptr &&
          (msym == nullptr || BLOCK_START(SYMBOL_BLOCK_VALUE(f)) >= SYMBOL_VALUE_ADDRESS(msym))) {
        pc_cache.low = BLOCK_START(SYMBOL_BLOCK_VALUE(f));
        pc_cache.high = BLOCK_END(SYMBOL_BLOCK_VALUE(f));
        pc_cache.name = SYMBOL_LINKAGE_NAME(f);
        pc_cache.section = section;
        return return_cached(name, address, endaddr);
      }
    } else {
      partial_symbol *psb = find_pc_sect_psymbol(pst, pc, section);
      if (psb != nullptr &&
          (msym == nullptr || SYMBOL_VALUE_ADDRESS(psb) >= SYMBOL_VALUE_ADDRESS(msym))) {
        if (address != nullptr)
          *address = SYMBOL_VALUE_ADDRESS(psb);
        if (name != nullptr)
          *name = SYMBOL_LINKAGE_NAME(psb);
        return 1;
      }
    }
  }

  // An address outside every object-file section is in no function, even
  // when a symbol precedes it.
  if (msym == nullptr || osect == nullptr) {
    clear_outputs(name, address, endaddr);
    return 0;
  }

  CORE_ADDR low = SYMBOL_VALUE_ADDRESS(msym);
  CORE_ADDR high = osect->endaddr;
  // The following symbols are sorted by address: the first one at another
  // address inside the same section ends the function.
  if (objfile *objf = objfile_of_msymbol(msym)) {
    minimal_symbol *end = objf->msymbols + objf->minimal_symbol_count;
    for (minimal_symbol *m = msym + 1; m < end && SYMBOL_LINKAGE_NAME(m) != nullptr; m++) {
      CORE_ADDR a = SYMBOL_VALUE_ADDRESS(m);
      if (a != low && a >= osect->addr && a < osect->endaddr) {
        if (a < high)
          high = a;
        break;
      }
    }
  }
  pc_cache.low = low;
  pc_cache.high = high;
  pc_cache.name = SYMBOL_LINKAGE_NAME(msym);
  pc_cache.section = section;
  return return_cached(name, address, endaddr);
}

CORE_ADDR get_pc_function_start(CORE_ADDR pc)
{
  block *bl = block_for_pc(pc);
  if (bl != nullptr) {
    symbol *fn = block_function(bl);
    if (fn != nullptr)
      return BLOCK_START(SYMBOL_BLOCK_VALUE(fn));
  }
  minimal_symbol *msym = lookup_minimal_symbol_by_pc(pc);
  if (msym != nullptr && find_pc_section(SYMBOL_VALUE_ADDRESS(msym)) != nullptr)
    return SYMBOL_VALUE_ADDRESS(msym);
  return 0;
}

symbol *find_pc_sect_function(CORE_ADDR pc, kox_section *section)
{
  block *b = block_for_pc_sect(pc, section);
  return b != nullptr ? block_function(b) : nullptr;
}

symbol *find_pc_function(CORE_ADDR pc)
{
  objfile_section *osect = find_pc_section(pc);
  return find_pc_sect_function(pc, osect != nullptr ? osect->the_kox_section : nullptr);
}

block *get_frame_block(frame_info *frame, CORE_ADDR *addr_in_block)
{
  CORE_ADDR pc = get_frame_address_in_block(frame);
  if (addr_in_block != nullptr)
    *addr_in_block = pc;
  return block_for_pc(pc);
}

symbol *get_frame_function(frame_info *frame)
{
  block *bl = get_frame_block(frame, nullptr);
  return bl != nullptr ? block_function(bl) : nullptr;
}

frame_info *block_innermost_frame(const block *bl)
{
  if (bl == nullptr)
    return nullptr;
  CORE_ADDR start = BLOCK_START(bl);
  CORE_ADDR end = BLOCK_END(bl);
  // Only frames already built: starting from no frame yields the current
  // frame only once it exists.
  for (frame_info *frame = get_prev_frame(nullptr); frame != nullptr;
       frame = get_prev_frame(frame)) {
    CORE_ADDR pc = get_frame_address_in_block(frame);
    if (pc >= start && pc < end)
      return frame;
  }
  return nullptr;
}

int inside_main_func(frame_info *frame)
{
  if (symfile_objfile == nullptr)
    return 0;
  minimal_symbol *msym = lookup_minimal_symbol(main_name(), nullptr, symfile_objfile);
  if (msym == nullptr)
    return 0;
  CORE_ADDR maddr = kivarch_convert_from_func_ptr_addr(current_kivarch, SYMBOL_VALUE_ADDRESS(msym),
                                                       &current_target);
  return maddr == get_frame_func(frame);
}

int inside_entry_func(frame_info *frame)
{
  CORE_ADDR entry = entry_point_address();
  if (entry == 0)
    return 0;
  // The entry function is the one the program starts in: it begins at the
  // entry point.  The function found for the entry address is not asked,
  // since that may be a function merely placed before it (the cold part of
  // a function split over sections, when the entry point has no symbol of
  // its own), whose frames have callers.
  return get_frame_func(frame) == entry;
}
