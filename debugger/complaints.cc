// Complaints.  Nothing is printed: the default limit of printed
// complaints is 0, and the setting that raises it is not built yet.

#include "debugger/complaints.h"

#include <map>

struct complaints {
  std::map<const char *, int> counts;
};

complaints *symfile_complaints;

void complaint(complaints **c, const char *fmt, ...)
{
  if (*c == nullptr)
    *c = new complaints;
  (*c)->counts[fmt]++;
}

int complaint_count(complaints **c, const char *fmt)
{
  if (*c == nullptr)
    return 0;
  auto it = (*c)->counts.find(fmt);
  return it == (*c)->counts.end() ? 0 : it->second;
}
