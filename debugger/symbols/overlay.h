// Overlays: sections stored at distinct load addresses (LMA) that run at one
// shared address (VMA), copied in by the program's overlay manager.  This
// module maps addresses between the two views, knows which overlay is
// mapped (told by the user or read from the program's overlay table), and
// provides the "overlay" commands.
#ifndef DEBUGGER_OVERLAY_H
#define DEBUGGER_OVERLAY_H

#include "debugger/base/utils.h" // CORE_ADDR

struct kox_section;
struct objfile_section;

// The overlay mode.
enum overlay_debugging_state { ovly_off = 0, ovly_on = 1, ovly_auto = 2 };
extern int overlay_debugging;

// Set when the mapped states may be stale (the program ran, or was
// loaded); the next automatic query then forgets them.
extern int overlay_cache_invalid;

// Refreshes the mapped state of OSECT (all overlay rows when null) from the
// program; null when the target cannot.  It is refresh_overlay_states.
extern void (*target_overlay_update)(objfile_section *osect);

// Overlay-event breakpoints follow the mode: the breakpoint module installs
// this (ENABLE 1 in automatic mode, 0 otherwise).
extern void (*overlay_breakpoints_hook)(int enable);

int section_is_overlay(kox_section *section);
int section_is_mapped(kox_section *section);
int pc_in_unmapped_range(CORE_ADDR pc, kox_section *section);
int pc_in_mapped_range(CORE_ADDR pc, kox_section *section);
CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, kox_section *section);
CORE_ADDR overlay_mapped_address(CORE_ADDR pc, kox_section *section);
CORE_ADDR symbol_overlayed_address(CORE_ADDR address, kox_section *section);
// The overlay section PC belongs to: the mapped one holding it, else the
// last candidate (unmapped at PC, or PC in its load range); null when none.
kox_section *find_pc_overlay(CORE_ADDR pc);
// The mapped overlay section whose run-time range holds PC, or null.
kox_section *find_pc_mapped_section(CORE_ADDR pc);

// The simple overlay manager: reads the program's _ovly_table/_novlys.
void refresh_overlay_states(objfile_section *osect);

// Registers the "overlay" command family (called by the symbol-file
// module's initialiser).
void add_overlay_commands(void);

#endif
