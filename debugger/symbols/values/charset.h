// Host and target character sets: the registry of known sets, the
// translations between them, their selection and single-character
// translation and classification.
#ifndef DEBUGGER_CHARSET_H
#define DEBUGGER_CHARSET_H

const char *host_charset(void);
const char *target_charset(void);
// Non-zero when HOST_CHAR may be printed as itself.
int host_char_print_literally(int host_char);
// Non-zero when HOST_CHAR exists in the target set; its code goes to
// *TARGET_CHAR.
int host_char_to_target(int host_char, int *target_char);
// Non-zero when TARGET_CHAR exists in the host set; its code goes to
// *HOST_CHAR.
int target_char_to_host(int target_char, int *host_char);
// Non-zero when TARGET_CHAR has a control-character form (^X).
int target_char_to_control_char(int target_char, int *target_ctrl_char);
// The C escape letter of a target character, or null.
const char *c_target_char_has_backslash_escape(int target_char);
// Selects the host and target sets by name; an error leaves both as they
// were.
void set_host_and_target_charsets(const char *host, const char *target);

void _initialize_charset(void);

#endif
