// Complaints.  Each distinct complaint (identified by its format text
// object) is counted; with the default limit of zero complaints nothing
// is printed.

#include "debugger/complaints.h"

#include <cstdarg>
#include <cstring>

#include "utility/xmalloc.h"

struct complaint_entry {
  const char *fmt;
  int counter;
  complaint_entry *next;
};

struct complaints {
  complaint_entry *root;
};

complaints *symfile_complaints;

// The most complaints of one kind that are printed between two clears.
static int max_complaints = 0;

static complaint_entry *find_complaint(complaints **c, const char *fmt)
{
  if (*c == nullptr)
    *c = static_cast<complaints *>(xcalloc(1, sizeof(complaints)));
  for (complaint_entry *e = (*c)->root; e != nullptr; e = e->next)
    if (e->fmt == fmt)
      return e;
  auto *e = static_cast<complaint_entry *>(xcalloc(1, sizeof(complaint_entry)));
  e->fmt = fmt;
  e->next = (*c)->root;
  (*c)->root = e;
  return e;
}

void complaint(complaints **c, const char *fmt, ...)
{
  complaint_entry *e = find_complaint(c, fmt);
  e->counter++;
  if (static_cast<unsigned>(e->counter) > static_cast<unsigned>(max_complaints))
    return;
  va_list args;
  va_start(args, fmt);
  vwarning(fmt, args);
  va_end(args);
}

int complaint_count(complaints **c, const char *fmt)
{
  int count = 0;
  if (*c != nullptr)
    for (complaint_entry *e = (*c)->root; e != nullptr; e = e->next)
      if (std::strcmp(e->fmt, fmt) == 0)
        count += e->counter;
  return count;
}
