// What the MI data commands share with the rest of the machine interface:
// the per-architecture record of the register contents last reported by
// -data-list-changed-registers.
#ifndef DEBUGGER_FRONT_MI_MI_DATA_H
#define DEBUGGER_FRONT_MI_MI_DATA_H

// Gives the current architecture a fresh, all-zero record.
void mi_setup_architecture_data(void);
// Registers the record as per-architecture data (once, at start-up).
void mi_register_architecture_data(void);

#endif
