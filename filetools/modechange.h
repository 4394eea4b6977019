// Permission-mode changes: compile a mode text in chmod notation (octal, or
// symbolic clauses such as u+x,go-w) into a list of changes and apply it.
#ifndef FILETOOLS_MODECHANGE_H
#define FILETOOLS_MODECHANGE_H

#include <cstdint>
#include <sys/types.h>

struct mode_step {
  char op;    // '=', '+' or '-'
  char flags; // MODE_X_IF_ANY_X, MODE_COPY_EXISTING
  uint16_t affected;
  uint16_t value;
  mode_step *next;
};

enum {
  MODE_X_IF_ANY_X = 1,
  MODE_COPY_EXISTING = 2,
};

// Compile results other than a list.
enum {
  MODE_INVALID = 0,
  MODE_MEMORY_EXHAUSTED = 1,
  MODE_BAD_REFERENCE = 2,
};

// Masking flags: apply the file-creation mask to operators without a who letter.
enum {
  MODE_MASK_EQUALS = 1,
  MODE_MASK_PLUS = 2,
  MODE_MASK_MINUS = 4,
};

// Gives the list, or null with *RESULT set to one of the codes above.
mode_step *compile_mode_text(const char *text, int masking, int *result);
mode_step *mode_steps_from_file(const char *name, int *result);
mode_t apply_mode_steps(mode_t old_mode, const mode_step *steps);
void free_mode_steps(mode_step *steps);

#endif
