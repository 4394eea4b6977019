// Annotations for front ends.  An annotation is a newline, two bytes of
// value 26, its name and a newline.

#include "debugger/base/ui/annotate.h"

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

int annotation_level;

void annotate_error(void)
{
  if (annotation_level > 1)
    printf_filtered("\n\032\032error\n");
}

void annotate_error_begin(void)
{
  if (annotation_level > 1)
    fprintf_filtered(kiv_stderr, "\n\032\032error-begin\n");
}

void annotate_quit(void)
{
  if (annotation_level > 1)
    printf_filtered("\n\032\032quit\n");
}

// Breakpoints.

int annotate_ignore_count_changed;

static void annotate_numbered(const char *name, int num)
{
  if (annotation_level > 1)
    printf_filtered("\n\032\032%s %d\n", name, num);
}

void annotate_breakpoint(int num)
{
  annotate_numbered("breakpoint", num);
}

void annotate_watchpoint(int num)
{
  annotate_numbered("watchpoint", num);
}

void annotate_catchpoint(int num)
{
  annotate_numbered("catchpoint", num);
}

void annotate_ignore_count_change(void)
{
  if (annotation_level > 1)
    annotate_ignore_count_changed = 1;
}
