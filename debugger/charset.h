// Host and target character sets.
#ifndef DEBUGGER_CHARSET_H
#define DEBUGGER_CHARSET_H

const char *host_charset(void);
const char *target_charset(void);
// Non-zero when HOST_CHAR exists in the target set; its code goes to
// *TARGET_CHAR.
int host_char_to_target(int host_char, int *target_char);
// Non-zero when TARGET_CHAR has a control-character form (^X).
int target_char_to_control_char(int target_char, int *target_ctrl_char);

void _initialize_charset(void);

#endif
