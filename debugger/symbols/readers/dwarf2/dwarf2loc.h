// DWARF 2 computed locations: symbols whose location is a DWARF
// expression or a location list in .debug_loc.  Through their records the
// rest of the debugger reads a variable's value in a frame, asks whether
// reading it needs a frame, and prints where it lives.  Run-time
// evaluation uses the expression machine with callbacks that read
// registers through the frame layer, memory through the target, the frame
// base from the enclosing function and thread-local addresses through the
// target.
#ifndef DEBUGGER_DWARF2LOC_H
#define DEBUGGER_DWARF2LOC_H

#include <cstddef>

#include "debugger/base/utils.h"
#include "debugger/symbols/symtab.h"

struct symbol;
struct frame_info;
struct objfile;
struct ui_file;
struct value;
struct agent_expr;
struct axs_value;

// How a symbol with a computed location (LOC_COMPUTED_LOCATION or
// LOC_COMPUTED_ARGUMENT) is read; its aux value points at the record's
// data.
struct symbol_location_funcs {
  // The variable's value in FRAME.
  value *(*read_variable)(symbol *symbol, frame_info *frame);
  // Non-zero when reading the variable needs a frame.
  int (*read_needs_frame)(symbol *symbol);
  // Prints where the variable lives; 1 when something was printed.
  int (*describe_location)(symbol *symbol, ui_file *stream);
  // Appends to AX the agent bytecode that reaches the variable at AX's
  // scope and says in VALUE where it is (a register, or memory at the
  // address the code leaves on the stack).
  void (*tracepoint_var_ref)(symbol *symbol, agent_expr *ax, axs_value *value);
};

// One DWARF expression (also a function's frame base); HEAD names
// dwarf2_locexpr_funcs.  Sizes are 32 bits wide: large .debug_loc sections
// and long expressions do not wrap.  The reader gives the symbols of one
// object file whose expressions have the same bytes one record.
struct dwarf2_expr_location {
  symbol_location_head head;
  const unsigned char *data;
  unsigned int size;
  struct objfile *objfile;
};

// A location list in .debug_loc; HEAD names dwarf2_loclist_funcs.
struct dwarf2_list_location {
  symbol_location_head head;
  const unsigned char *data;
  struct objfile *objfile;
  CORE_ADDR base_address; // the unit's base address
  unsigned int size;
};

extern const symbol_location_funcs dwarf2_locexpr_funcs;
extern const symbol_location_funcs dwarf2_loclist_funcs;

// What a run-time evaluation needs of frames and the target beyond the
// value layer's frame slots.  The frame and target code install them from
// their initialisers; unset, there is no frame and no thread-local storage.
struct dwarf2_loc_target_hooks {
  CORE_ADDR (*get_frame_pc)(frame_info *frame);
  // The function whose code holds the frame's pc, or null.
  symbol *(*get_frame_function)(frame_info *frame);
  // When the current target can find thread-local storage: 1 and the
  // address of OFFSET in OBJF's block for the current thread in *ADDR.
  // 0 when it cannot.
  int (*get_thread_local_address)(objfile *objf, CORE_ADDR offset, CORE_ADDR *addr);
};
extern dwarf2_loc_target_hooks dwarf2_loc_target;

// The agent-bytecode emitters the tracepoint translator lends this module
// from its initialiser, so that a DWARF location becomes agent code here,
// where DWARF is understood, without this layer knowing the bytecode.
// Unset, a computed variable cannot be traced.
struct dwarf2_loc_agent_hooks {
  void (*ax_reg)(agent_expr *ax, int regnum);    // push a register
  void (*ax_const_l)(agent_expr *ax, LONGEST l); // push a constant
  void (*ax_add)(agent_expr *ax);                // add the top two
  CORE_ADDR (*scope)(agent_expr *ax);            // the pc it is made for
  // VALUE is register REGNUM (IN_REGISTER 1), else an object in memory
  // whose address the code leaves on the stack.
  void (*set_value)(axs_value *value, int in_register, int regnum);
};
extern dwarf2_loc_agent_hooks dwarf2_loc_agent;

// The value of VAR in FRAME described by the SIZE bytes of expression at
// DATA (from OBJF); SIZE 0 is a value that was optimized out.
value *dwarf2_evaluate_location(symbol *var, frame_info *frame, const unsigned char *data,
                                size_t size, objfile *objf);
// Whether evaluating the expression needs a frame (a dry run that never
// touches the target).
int dwarf2_location_needs_frame(const unsigned char *data, size_t size);
// The expression of BATON's list that covers PC, with its length in
// *LOCEXPR_LENGTH; null when no entry covers it.
const unsigned char *dwarf2_find_list_entry(dwarf2_list_location *baton, size_t *locexpr_length,
                                            CORE_ADDR pc);

#endif
