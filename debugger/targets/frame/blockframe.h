// Function bounds and frame blocks: which function contains an address,
// where it starts and ends, and the lexical block and function of a frame.
#ifndef DEBUGGER_BLOCKFRAME_H
#define DEBUGGER_BLOCKFRAME_H

#include "debugger/base/utils.h"

struct block;
struct frame_info;
struct kox_section;
struct symbol;

// The function containing PC: its linkage name in *NAME and its code range
// [*ADDRESS, *ENDADDR) (each pointer may be null).  Returns 1, or 0 with
// the non-null outputs cleared when no function is known there.
int find_pc_partial_function(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                             CORE_ADDR *endaddr);
// Forgets the last function found (called whenever symbols change).
void clear_pc_function_cache(void);
// The start of the function containing PC, or 0.
CORE_ADDR get_pc_function_start(CORE_ADDR pc);
// The function symbol whose block contains PC (in SECTION), or null.
symbol *find_pc_sect_function(CORE_ADDR pc, kox_section *section);
symbol *find_pc_function(CORE_ADDR pc);

// The innermost block containing FRAME's address-in-block, also storing
// that address in *ADDR_IN_BLOCK when non-null.
block *get_frame_block(frame_info *frame, CORE_ADDR *addr_in_block);
// The function of FRAME's block, or null.
symbol *get_frame_function(frame_info *frame);
// The innermost frame already built whose address-in-block lies in BLOCK.
frame_info *block_innermost_frame(const block *block);
// Whether FRAME is a frame of the program's main function / of the
// function holding the entry point.
int inside_main_func(frame_info *frame);
int inside_entry_func(frame_info *frame);

#endif
