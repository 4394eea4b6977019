// The standard user registers $fp, $pc, $sp and $ps, which every
// architecture understands.
#ifndef DEBUGGER_STD_REGS_H
#define DEBUGGER_STD_REGS_H

void _initialize_frame_reg(void);

#endif
