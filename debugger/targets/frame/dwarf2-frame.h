// The call-frame-information unwinder: finds a frame's caller from the
// ".debug_frame" and ".eh_frame" tables of the object file that holds the
// frame's code.  Each object file's tables are read (dwarf2-cfi) the first
// time a frame asks for them and indexed once; a frame's rules are computed
// once per frame flush.
#ifndef DEBUGGER_DWARF2_FRAME_H
#define DEBUGGER_DWARF2_FRAME_H

#include "debugger/symbols/readers/dwarf2/dwarf2-cfi.h"
#include "debugger/base/utils.h"

struct frame_info;
struct frame_unwind;
struct frame_base;
struct kivarch;
struct objfile;

// The rule a caller's register gets before the CFI says anything: the
// architecture's hook (by default the PC is the return address and the SP
// is the CFA, every other register unspecified).
typedef void dwarf2_frame_init_reg_ftype(kivarch *arch, int regnum, cfi_reg_rule *rule);

void _initialize_dwarf2_frame(void);

// Reads OBJF's call-frame information, unless it was read already.
void dwarf2_build_frame_info(objfile *objf);

// The CFI unwinder when an FDE covers the frame above NEXT_FRAME, else
// null (an architecture appends it to its unwinder table).
const frame_unwind *dwarf2_frame_sniffer(frame_info *next_frame);
// The CFI frame base (the CFA for base, locals and arguments) on the same
// condition.
const frame_base *dwarf2_frame_base_sniffer(frame_info *next_frame);

// Replaces ARCH's initial-rule hook.
void dwarf2_frame_set_init_reg(kivarch *arch, dwarf2_frame_init_reg_ftype *init_reg);

// The FDE covering PC (a run-time address) in any object file, the
// ".debug_frame" one first; *OFFSET gets the load offset of its object
// file.  Null when none covers PC.
const cfi_fde *dwarf2_frame_find_fde(CORE_ADDR pc, CORE_ADDR *offset);

#endif
