// Observers.  Each event keeps a list of registrations; the typed attach
// functions keep the caller's function as the registration's data behind
// an adapter that unpacks the event's arguments.

#include "debugger/command/observer.h"

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

// Keeps one list of registrations per event and calls them when the event is notified. An attach
// function stores the caller's typed function as untyped data next to an adapter; a notify
// function passes its arguments behind one pointer, and the adapter casts both back and makes the
// typed call. The handle returned by attach is what detach needs, and it must go to the detach
// function of the same event. The test functions at the end merely count calls.
int observer_debug;

namespace {

struct observer_list {
  observer_list *next;
  observer *obs;
};

// The registrations of one event, newest first.
struct subject {
  observer_list *head = nullptr;

  // The returned handle is what detach compares by address. New entries go to the front, so one
  // attached during a notification is not called until the next one.
  observer *attach(void (*notify)(const void *, const void *), const void *data)
  {
    observer *obs = new observer{notify, data};
    head = new observer_list{head, obs};
    return obs;
  }

  // Walks the links themselves, so removing the first entry updates head like any other link. Both
  // the list node and the observer are deleted, which makes OBS invalid afterwards. An OBS that is
  // not in this list, null included, only yields the warning.
  void detach(observer *obs)
  {
    for (observer_list **link = &head; *link != nullptr; link = &(*link)->next)
      if ((*link)->obs == obs) {
        observer_list *dead = *link;
        *link = dead->next;
        delete dead->obs;
        delete dead;
        return;
      }
    warning("Failed to detach observer");
  }

  void notify(const void *args)
  {
    // An observer may detach itself while it is notified; the next link
    // is taken before the call.
    observer_list *l = head;
    while (l != nullptr) {
      observer_list *next = l->next;
      l->obs->notify(l->obs->data, args);
      l = next;
    }
  }
};

void trace(const char *text)
{
  if (observer_debug)
    fprintf_unfiltered(kiv_stdlog, "%s", text);
}

subject normal_stop_subject;
subject target_changed_subject;
subject inferior_created_subject;
subject solib_unloaded_subject;

// Bundles two arguments because notify carries a single pointer; events with one argument pass
// that argument's address directly.
struct inferior_created_args {
  target_struct *objfile;
  int from_tty;
};

// ARGS is the address of the notifier's bs parameter, hence the extra level of indirection. The
// casts are unchecked, so DATA must be a function stored by observer_attach_normal_stop.
void normal_stop_adapter(const void *data, const void *args)
{
  ((observer_normal_stop_ftype *)data)(*(bpstats *const *)args);
}

void target_changed_adapter(const void *data, const void *args)
{
  ((observer_target_changed_ftype *)data)(*(target_struct *const *)args);
}

void inferior_created_adapter(const void *data, const void *args)
{
  const inferior_created_args *a = (const inferior_created_args *)args;
  ((observer_inferior_created_ftype *)data)(a->objfile, a->from_tty);
}

void solib_unloaded_adapter(const void *data, const void *args)
{
  ((observer_solib_unloaded_ftype *)data)(*(so_list *const *)args);
}

} // namespace

observer *observer_attach_normal_stop(observer_normal_stop_ftype *f)
{
  return normal_stop_subject.attach(normal_stop_adapter, (const void *)f);
}

void observer_detach_normal_stop(observer *obs)
{
  normal_stop_subject.detach(obs);
}

void observer_notify_normal_stop(bpstats *bs)
{
  trace("observer_notify_normal_stop() called\n");
  // The address of a parameter is good only until this function returns, so an adapter has to read
  // it during the call and not keep it.
  normal_stop_subject.notify(&bs);
}

observer *observer_attach_target_changed(observer_target_changed_ftype *f)
{
  return target_changed_subject.attach(target_changed_adapter, (const void *)f);
}

void observer_detach_target_changed(observer *obs)
{
  target_changed_subject.detach(obs);
}

void observer_notify_target_changed(target_struct *target)
{
  trace("observer_notify_target_changed() called\n");
  target_changed_subject.notify(&target);
}

observer *observer_attach_inferior_created(observer_inferior_created_ftype *f)
{
  return inferior_created_subject.attach(inferior_created_adapter, (const void *)f);
}

void observer_detach_inferior_created(observer *obs)
{
  inferior_created_subject.detach(obs);
}

void observer_notify_inferior_created(target_struct *objfile, int from_tty)
{
  trace("observer_notify_inferior_created() called\n");
  inferior_created_args args = {objfile, from_tty};
  inferior_created_subject.notify(&args);
}

observer *observer_attach_solib_unloaded(observer_solib_unloaded_ftype *f)
{
  return solib_unloaded_subject.attach(solib_unloaded_adapter, (const void *)f);
}

void observer_detach_solib_unloaded(observer *obs)
{
  solib_unloaded_subject.detach(obs);
}

void observer_notify_solib_unloaded(so_list *solib)
{
  trace("observer_notify_solib_unloaded() called\n");
  solib_unloaded_subject.notify(&solib);
}

int observer_test_first_observer;
int observer_test_second_observer;
int observer_test_third_observer;

void observer_test_first_notification_function(bpstats *)
{
  observer_test_first_observer++;
}

void observer_test_second_notification_function(bpstats *)
{
  observer_test_second_observer++;
}

void observer_test_third_notification_function(bpstats *)
{
  observer_test_third_observer++;
}

void _initialize_observer(void)
{
  add_setshow_zinteger_cmd(
      "observer", class_maintenance, &observer_debug, "Set observer debugging.",
      "Show observer debugging.", "When non-zero, observer debugging is enabled.",
      "Observer debugging is %s.", nullptr, nullptr, &setdebuglist, &showdebuglist);
}
