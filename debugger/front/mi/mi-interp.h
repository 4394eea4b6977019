// The machine-interface interpreters "mi", "mi1", "mi2" and "mi3".
#ifndef DEBUGGER_FRONT_MI_MI_INTERP_H
#define DEBUGGER_FRONT_MI_MI_INTERP_H

// The input handler while an MI interpreter is current: runs LINE (a heap
// string it frees; null at the end of input).
void mi_input_line_handler(char *line);

void _initialize_mi_interp(void);

#endif
