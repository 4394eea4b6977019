// Event hooks and the queue that holds events raised before a front end
// is ready to receive them.

#include "debugger/command/kiv-events.h"

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

// Announces breakpoint, tracepoint and architecture changes by calling the matching slot of the
// one table in current_event_hooks. At start-up that is null_event_hooks, whose slots are all
// null, so events are dropped. Passing null to deprecated_set_kiv_event_hooks selects
// queue_event_hooks, whose slots append to pending_events. kiv_events_deliver later detaches that
// list and replays it through the table it is given, which need not be the installed one.
int kiv_events_debug;

// Static storage zeroes the slots and the raising functions skip null ones, so this table needs no
// stub functions.
static kiv_events null_event_hooks;
static kiv_events *current_event_hooks = &null_event_hooks;

enum kiv_event_kind {
  BREAKPOINT_CREATE,
  BREAKPOINT_DELETE,
  BREAKPOINT_MODIFY,
  TRACEPOINT_CREATE,
  TRACEPOINT_DELETE,
  TRACEPOINT_MODIFY,
  ARCHITECTURE_CHANGED
};

struct event {
  int kind;
  event *next;
  int number; // unused for ARCHITECTURE_CHANGED
};

// Events in order of arrival, and the batch being delivered.
static event *pending_events;
// The head is the event whose callback is running, so if that callback leaves by a non-local exit
// the list still holds what has to be freed.
static event *delivering_events;

static void trace(const char *name)
{
  if (kiv_events_debug)
    fprintf_unfiltered(kiv_stdlog, "%s\n", name);
}

// The trace comes before the slot check, so an event is logged even when the installed table
// ignores it. The other raising functions work the same way.
void breakpoint_create_event(int b)
{
  trace("breakpoint_create_event");
  if (current_event_hooks->breakpoint_create != nullptr)
    current_event_hooks->breakpoint_create(b);
}

void breakpoint_delete_event(int b)
{
  trace("breakpoint_delete_event");
  if (current_event_hooks->breakpoint_delete != nullptr)
    current_event_hooks->breakpoint_delete(b);
}

void breakpoint_modify_event(int b)
{
  trace("breakpoint_modify_event");
  if (current_event_hooks->breakpoint_modify != nullptr)
    current_event_hooks->breakpoint_modify(b);
}

void tracepoint_create_event(int number)
{
  trace("tracepoint_create_event");
  if (current_event_hooks->tracepoint_create != nullptr)
    current_event_hooks->tracepoint_create(number);
}

void tracepoint_delete_event(int number)
{
  trace("tracepoint_delete_event");
  if (current_event_hooks->tracepoint_delete != nullptr)
    current_event_hooks->tracepoint_delete(number);
}

void tracepoint_modify_event(int number)
{
  trace("tracepoint_modify_event");
  if (current_event_hooks->tracepoint_modify != nullptr)
    current_event_hooks->tracepoint_modify(number);
}

void architecture_changed_event(void)
{
  trace("architecture_changed_event");
  if (current_event_hooks->architecture_changed != nullptr)
    current_event_hooks->architecture_changed();
}

// Walks a pointer to the link, not to the node, so an empty queue is no special case: the new node
// is stored straight into pending_events. With two events queued, tail ends at the second one's
// next field.
static void queue_event(int kind, int number)
{
  event *e = new event{kind, nullptr, number};
  event **tail = &pending_events;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  *tail = e;
}

static void queue_breakpoint_create(int b)
{
  queue_event(BREAKPOINT_CREATE, b);
}

static void queue_breakpoint_delete(int b)
{
  queue_event(BREAKPOINT_DELETE, b);
}

static void queue_breakpoint_modify(int b)
{
  queue_event(BREAKPOINT_MODIFY, b);
}

static void queue_tracepoint_create(int n)
{
  queue_event(TRACEPOINT_CREATE, n);
}

static void queue_tracepoint_delete(int n)
{
  queue_event(TRACEPOINT_DELETE, n);
}

static void queue_tracepoint_modify(int n)
{
  queue_event(TRACEPOINT_MODIFY, n);
}

static void queue_architecture_changed(void)
{
  queue_event(ARCHITECTURE_CHANGED, 0);
}

// Every slot appends the event to the pending queue.
static kiv_events queue_event_hooks = {
    queue_breakpoint_create,    queue_breakpoint_delete, queue_breakpoint_modify,
    queue_tracepoint_create,    queue_tracepoint_delete, queue_tracepoint_modify,
    queue_architecture_changed,
};

// Changing the table leaves pending_events alone, so events queued earlier can still be delivered.
kiv_events *deprecated_set_kiv_event_hooks(kiv_events *vector)
{
  kiv_events *old = current_event_hooks;
  current_event_hooks = vector != nullptr ? vector : &queue_event_hooks;
  return old;
}

void clear_kiv_event_hooks(void)
{
  deprecated_set_kiv_event_hooks(&null_event_hooks);
}

static void free_events(event **list)
{
  while (*list != nullptr) {
    event *e = *list;
    *list = e->next;
    delete e;
  }
}

void kiv_events_deliver(kiv_events *vector)
{
  // Whatever an interrupted delivery left behind is dropped, not
  // delivered twice.
  free_events(&delivering_events);

  // Events raised by the callbacks queue up for the next delivery.
  delivering_events = pending_events;
  // Emptied before the first callback, so an event queued during the loop starts a new list
  // instead of extending this batch.
  pending_events = nullptr;

  while (delivering_events != nullptr) {
    event *e = delivering_events;
    // Unlike the raising functions, this calls the slots without a null test, so VECTOR needs a
    // function for each kind that may be queued.
    switch (e->kind) {
    case BREAKPOINT_CREATE: vector->breakpoint_create(e->number); break;
    case BREAKPOINT_DELETE: vector->breakpoint_delete(e->number); break;
    case BREAKPOINT_MODIFY: vector->breakpoint_modify(e->number); break;
    case TRACEPOINT_CREATE: vector->tracepoint_create(e->number); break;
    case TRACEPOINT_DELETE: vector->tracepoint_delete(e->number); break;
    case TRACEPOINT_MODIFY: vector->tracepoint_modify(e->number); break;
    case ARCHITECTURE_CHANGED: vector->architecture_changed(); break;
    }
    // Must come before the delete, which takes the next link with it.
    delivering_events = e->next;
    delete e;
  }
}

void _initialize_kiv_events(void)
{
  const char *doc = "Set event debugging.\n"
                    "When non-zero, event/notify debugging is enabled.";
  cmd_entry *set =
      add_set_cmd("eventdebug", class_maintenance, var_zinteger, &kiv_events_debug, doc, &setlist);
  // Derived while set still refers to the old command; the variable is reused below for the
  // replacement. Both spellings write kiv_events_debug.
  cmd_entry *show = deprecated_add_show_from_set(set, &showlist);
  deprecate_cmd(set, "set debug event");
  deprecate_cmd(show, "show debug event");

  set =
      add_set_cmd("event", class_maintenance, var_zinteger, &kiv_events_debug, doc, &setdebuglist);
  deprecated_add_show_from_set(set, &showdebuglist);
}
