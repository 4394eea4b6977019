// Observers: any number of functions attached to an event, all called
// (newest first) when the event is notified.
#ifndef DEBUGGER_OBSERVER_H
#define DEBUGGER_OBSERVER_H

struct bpstats;
struct target_struct;
struct so_list;

// One registration; ARGS points at the event's arguments.
struct observer {
  void (*notify)(const void *data, const void *args);
  const void *data;
};

typedef void observer_normal_stop_ftype(bpstats *bs);
typedef void observer_target_changed_ftype(target_struct *target);
typedef void observer_inferior_created_ftype(target_struct *objfile, int from_tty);
typedef void observer_solib_unloaded_ftype(so_list *solib);

observer *observer_attach_normal_stop(observer_normal_stop_ftype *f);
void observer_detach_normal_stop(observer *obs);
void observer_notify_normal_stop(bpstats *bs);

observer *observer_attach_target_changed(observer_target_changed_ftype *f);
void observer_detach_target_changed(observer *obs);
void observer_notify_target_changed(target_struct *target);

observer *observer_attach_inferior_created(observer_inferior_created_ftype *f);
void observer_detach_inferior_created(observer *obs);
void observer_notify_inferior_created(target_struct *objfile, int from_tty);

observer *observer_attach_solib_unloaded(observer_solib_unloaded_ftype *f);
void observer_detach_solib_unloaded(observer *obs);
void observer_notify_solib_unloaded(so_list *solib);

// Non-zero: every notification is traced on kiv_stdlog.
extern int observer_debug;

// Counting observers any code may attach to check notifications.
extern int observer_test_first_observer;
extern int observer_test_second_observer;
extern int observer_test_third_observer;
void observer_test_first_notification_function(bpstats *bs);
void observer_test_second_notification_function(bpstats *bs);
void observer_test_third_notification_function(bpstats *bs);

void _initialize_observer(void);

#endif
