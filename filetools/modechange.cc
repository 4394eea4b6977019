// Permission-mode changes.
#include "filetools/modechange.h"

#include <cstdlib>
#include <sys/stat.h>

#include "filetools/support.h"

// Compiles a mode text into a linked list of steps and applies such a list to a mode. A step holds
// an operator, the bits it may affect and the bits it brings, so one list can be applied to
// several modes. The caller owns the list and releases it with free_mode_steps; a compile that
// fails part way frees its own steps and gives null.
static const uint16_t all_bits = 07777;

void free_mode_steps(mode_step *steps)
{
  while (steps) {
    mode_step *next = steps->next;
    free(steps);
    steps = next;
  }
}

static mode_step *new_step(char op, uint16_t affected, uint16_t value)
{
  mode_step *s = (mode_step *)malloc(sizeof *s);
  if (s)
    *s = {op, 0, affected, value, nullptr};
  return s;
}

static mode_step *fail(mode_step *list, int code, int *result)
{
  free_mode_steps(list);
  *result = code;
  return nullptr;
}

static bool is_op(char c)
{
  return c == '=' || c == '+' || c == '-';
}

static int mask_flag(char op)
{
  return op == '=' ? MODE_MASK_EQUALS : op == '+' ? MODE_MASK_PLUS : MODE_MASK_MINUS;
}

mode_step *compile_mode_text(const char *text, int masking, int *result)
{
  unsigned long octal;
  char *end;
  // A text that is octal to its end becomes one '=' step over all twelve bits, so 755 also clears
  // the set-ID and sticky bits.
  if (read_unsigned(text, &end, 8, &octal, "") == READ_OK && *end == '\0') {
    if (octal > all_bits) {
      *result = MODE_INVALID;
      return nullptr;
    }
    mode_step *s = new_step('=', all_bits, (uint16_t)octal);
    if (!s)
      *result = MODE_MEMORY_EXHAUSTED;
    return s;
  }
  if (*text == '\0') {
    *result = MODE_INVALID;
    return nullptr;
  }
  // The mask can be read only by setting it, so it is put back at once.
  mode_t mask = umask(0);
  umask(mask);

  mode_step *head = nullptr, **tail = &head;
  const char *p = text;
  for (;;) {
    uint16_t who = 0;
    for (;; p++) {
      // Each letter carries its own special bit: u+s gives 04000, g+s gives 02000 and u+t gives
      // nothing.
      if (*p == 'u')
        who |= 04700;
      else if (*p == 'g')
        who |= 02070;
      else if (*p == 'o')
        who |= 01007;
      else if (*p == 'a')
        who |= 07777;
      else
        break;
    }
    if (!is_op(*p))
      return fail(head, MODE_INVALID, result);
    // Operators can share one who part, as in u+r-w.
    while (is_op(*p)) {
      char op = *p++;
      if (who == 0 && op == '=' && (masking & MODE_MASK_EQUALS)) {
        // Bits held back by the mask lie outside the next step and would keep their old values.
        // With mask 022, =w therefore gives 0200 whatever the mode was.
        mode_step *clear = new_step('=', all_bits, 0);
        if (!clear)
          return fail(head, MODE_MEMORY_EXHAUSTED, result);
        *tail = clear;
        tail = &clear->next;
      }
      uint16_t affected = who ? who : all_bits;
      if (who == 0 && (masking & mask_flag(op)))
        affected &= ~mask;
      mode_step *s = new_step(op, affected, 0);
      if (!s)
        return fail(head, MODE_MEMORY_EXHAUSTED, result);
      *tail = s;
      tail = &s->next;
      for (;; p++) {
        uint16_t bits = 0;
        switch (*p) {
        case 'r': bits = 0444; break;
        case 'w': bits = 0222; break;
        case 'x': bits = 0111; break;
        case 'X':
          bits = 0111;
          s->flags |= MODE_X_IF_ANY_X;
          break;
        case 's': bits = 06000; break;
        case 't': bits = 01000; break;
        case 'u':
        case 'g':
        case 'o':
          // A copied class stands alone after its operator, so g=uu is refused, and so is g=ur
          // below.
          if (s->value != 0)
            return fail(head, MODE_INVALID, result);
          s->value = *p == 'u' ? 0700 : *p == 'g' ? 0070 : 0007;
          s->flags |= MODE_COPY_EXISTING;
          continue;
        default: goto letters_done;
        }
        if (s->flags & MODE_COPY_EXISTING)
          return fail(head, MODE_INVALID, result);
        s->value |= bits & affected;
      }
    letters_done:;
    }
    if (*p == '\0')
      return head;
    if (*p != ',')
      return fail(head, MODE_INVALID, result);
    p++;
  }
}

mode_step *mode_steps_from_file(const char *name, int *result)
{
  struct stat st;
  if (stat(name, &st) != 0) {
    *result = MODE_BAD_REFERENCE;
    return nullptr;
  }
  mode_step *s = new_step('=', all_bits, st.st_mode & all_bits);
  if (!s)
    *result = MODE_MEMORY_EXHAUSTED;
  return s;
}

// Returns permission bits only; the file type in old_mode just decides how X is treated.
mode_t apply_mode_steps(mode_t old_mode, const mode_step *steps)
{
  mode_t mode = old_mode & all_bits;
  bool is_dir = S_ISDIR(old_mode);
  for (const mode_step *s = steps; s; s = s->next) {
    mode_t value;
    if (s->flags & MODE_COPY_EXISTING) {
      // Example: g=u on 0640 selects 0600, shifts it to 06, spreads it to 0666 and cuts that to
      // 0060, so the mode becomes 0660.
      value = mode & s->value;
      // Spread the selected class over user, group and other.
      if (s->value & 0700)
        value >>= 6;
      else if (s->value & 0070)
        value >>= 3;
      value = (value << 6) | (value << 3) | value;
      value &= s->affected;
    } else {
      value = s->value;
      // mode is the running result, so an execute bit from an earlier step makes X count.
      if ((s->flags & MODE_X_IF_ANY_X) && !is_dir && !(mode & 0111))
        value &= ~(mode_t)0111;
    }
    switch (s->op) {
    case '=': mode = (mode & ~(mode_t)s->affected) | value; break;
    case '+': mode |= value; break;
    case '-': mode &= ~value; break;
    }
  }
  return mode;
}
