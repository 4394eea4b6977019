// Complaints.  Each distinct complaint, identified by its format text
// object and source position, is counted; with the default limit of zero
// nothing is printed.  The symbol readers' category explains its messages
// ("During symbol reading, ...") and, while a file is read, runs them
// together on one line that the clear at the end of reading closes.

#include "debugger/symbols/complaints.h"

#include <cstdarg>
#include <cstring>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-file.h"
#include "utility/xmalloc.h"

// Every category's entry list ends in this empty entry.
static complaint_entry complaint_sentinel;

// The value of a category's series is the row index, so the rows must keep the order of enum
// complaint_series. The text "bad size" comes out as "During symbol reading, bad size." from row
// 0, as "During symbol reading...bad size..." from row 1 and as "bad size..." from rows 2 and 3.
static const complaint_explanation symfile_explanations[] = {
    {"During symbol reading, ", "."},
    {"During symbol reading...", "..."},
    {"", "..."},
    {"", "..."},
};

static complaints symfile_complaint_book = {&complaint_sentinel, SERIES_ISOLATED,
                                            symfile_explanations};
complaints *symfile_complaints = &symfile_complaint_book;

int max_complaints = 0;

static complaints *get_complaints(complaints **c)
{
  // A category made here has no explanation, so vcomplaint prints it as a plain warning. Its root
  // must be the sentinel, not null, because the list walks stop at that address.
  if (*c == nullptr) {
    *c = static_cast<complaints *>(xmalloc(sizeof(complaints)));
    (*c)->root = &complaint_sentinel;
    (*c)->series = SERIES_ISOLATED;
    (*c)->explanation = nullptr;
  }
  return *c;
}

// Compares the addresses of the two texts, not their characters: equal texts at two addresses get
// an entry and a counter each, which complaint_count adds up again.
static complaint_entry *find_complaint(complaints *c, const char *file, int line, const char *fmt)
{
  for (complaint_entry *e = c->root; e != &complaint_sentinel; e = e->next)
    if (e->fmt == fmt && e->file == file && e->line == line)
      return e;
  // The zeroed entry starts with a count of 0. It keeps the caller's pointers and stays listed
  // after a clear, so both texts must outlive it.
  auto *e = static_cast<complaint_entry *>(xcalloc(1, sizeof(complaint_entry)));
  e->fmt = fmt;
  e->file = file;
  e->line = line;
  e->next = c->root;
  c->root = e;
  return e;
}

static void vcomplaint(complaints **cp, const char *file, int line, const char *fmt, va_list args)
{
  complaints *c = get_complaints(cp);
  complaint_entry *e = find_complaint(c, file, line, fmt);
  // Counting comes before the limit test, so unprinted complaints count too. With a limit of 2 the
  // first two are printed and the third returns below with the counter at 3.
  e->counter++;
  if (e->counter > static_cast<unsigned>(max_complaints))
    return;

  int series = info_verbose ? SERIES_SUBSEQUENT : c->series;
  if (e->file != nullptr) {
    internal_vwarning(file, line, fmt, args);
  } else if (deprecated_warning_hook != nullptr) {
    deprecated_warning_hook(fmt, args);
  } else if (c->explanation == nullptr) {
    vwarning(fmt, args);
  } else {
    char *msg = xstrvprintf(fmt, args);
    wrap_here("");
    if (series != SERIES_SUBSEQUENT)
      begin_line();
    fprintf_filtered(kiv_stderr, "%s%s%s", c->explanation[series].prefix, msg,
                     c->explanation[series].postfix);
    if (series == SERIES_ISOLATED)
      fputs_filtered("\n", kiv_stderr);
    else
      wrap_here("");
    xfree(msg);
  }
  // Records that a series is under way, which tells clear_complaints that a line needs closing. An
  // isolated complaint ended its own line and leaves the series as it is.
  if (series != SERIES_ISOLATED)
    c->series = SERIES_SUBSEQUENT;
  kiv_flush(kiv_stderr);
}

void complaint(complaints **c, const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  vcomplaint(c, nullptr, 0, fmt, args);
  va_end(args);
}

void internal_complaint(complaints **c, const char *file, int line, const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  vcomplaint(c, file, line, fmt, args);
  va_end(args);
}

void clear_complaints(complaints **cp, int less_verbose, int noisy)
{
  complaints *c = get_complaints(cp);
  for (complaint_entry *e = c->root; e != &complaint_sentinel; e = e->next)
    e->counter = 0;
  // The old series has to be examined before it is overwritten below.
  switch (c->series) {
  case SERIES_FIRST:
  case SERIES_SHORT_FIRST:
  case SERIES_ISOLATED: break;
  case SERIES_SUBSEQUENT:
    // Close the line the series was printed on.
    fputs_unfiltered("\n", kiv_stderr);
    break;
  default: internal_error(__FILE__, __LINE__, "bad switch");
  }
  if (!less_verbose)
    c->series = SERIES_ISOLATED;
  else if (noisy)
    c->series = SERIES_SHORT_FIRST;
  else
    c->series = SERIES_FIRST;
}

int complaint_count(complaints **cp, const char *fmt)
{
  // A category that was not yet created gives 0 and is not created by asking.
  int count = 0;
  if (*cp != nullptr)
    for (complaint_entry *e = (*cp)->root; e != &complaint_sentinel; e = e->next)
      if (std::strcmp(e->fmt, fmt) == 0)
        count += static_cast<int>(e->counter);
  return count;
}

void _initialize_complaints(void)
{
  add_setshow_zinteger_cmd("complaints", class_support, &max_complaints,
                           "Set max number of complaints about incorrect symbols.",
                           "Show max number of complaints about incorrect symbols.", nullptr,
                           "Max number of complaints about incorrect symbols is %s.", nullptr,
                           nullptr, &setlist, &showlist);
}
