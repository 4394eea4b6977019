// Frame printing and the stack commands: the one-line description of a
// frame with its arguments and source position, the backtrace, selecting
// frames by number or stack address, moving the selection, the detailed
// frame report, locals, arguments, catch labels and returning from a
// frame.
#ifndef DEBUGGER_STACK_H
#define DEBUGGER_STACK_H

#include "debugger/base/utils.h"

struct block;
struct frame_info;
struct symbol;
struct symtab;
struct ui_file;

// A front end's replacement for the source line printed under a frame.
extern void (*deprecated_print_frame_info_listing_hook)(symtab *s, int line, int stopline,
                                                        int noerror);

// What print_stack_frame and print_frame_info print.
enum print_what {
  PRINT_SOURCE_LINE = -1,         // the source line only
  PRINT_LOCATION = 0,             // the location line only
  PRINT_SOURCE_AND_LOCATION = 1,  // the location line, then the source line
  PRINT_LOCATION_AND_ADDRESS = 2, // the location line, always with the pc
};

// Prints FRAME (with its level when PRINT_LEVEL) under a catch point, so
// that an error in one frame's description is reported without aborting
// the caller.
void print_stack_frame(frame_info *frame, int print_level, enum print_what print_what);
// Prints FRAME's description (arguments when PRINT_ARGS) and makes its
// source line the current source position.  Errors propagate.
void print_frame_info(frame_info *frame, int print_level, enum print_what print_what,
                      int print_args);
// Kept for the front ends; prints nothing.
void show_stack_frame(frame_info *frame);

// The frame COUNT levels outward from FRAME (inward when negative); COUNT
// is left at the number of levels that could not be taken.
frame_info *find_relative_frame(frame_info *frame, int *level_offset_ptr);
// The frame a "frame" argument names: nothing for the selected frame, a
// level, or a stack address (a stand-alone frame when no frame has it).
frame_info *parse_frame_specification(const char *frame_exp);
// The innermost block of the selected frame and its address-in-block in
// *ADDR_IN_BLOCK (when non-null); null when the program has no stack.
const block *get_selected_block(CORE_ADDR *addr_in_block);
// The language of the selected frame's source, or 0 (unknown).
int get_frame_language(void);

// The locals of FRAME, each line preceded by NUM_TABS tabs.
void print_frame_local_vars(frame_info *frame, int num_tabs, ui_file *stream);
// The arguments of FRAME, one per line.
void print_frame_arg_vars(frame_info *frame, ui_file *stream);

void frame_command(char *level_exp, int from_tty);
void select_frame_command(char *level_exp, int from_tty);
void return_command(char *retval_exp, int from_tty);
void locals_info(char *args, int from_tty);
void args_info(char *args, int from_tty);

void _initialize_stack(void);

#endif
