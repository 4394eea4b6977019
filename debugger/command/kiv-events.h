// Event hooks: breakpoint, tracepoint and architecture changes announced
// through one installed table of callbacks.  Front ends install their own
// table; the queueing table keeps events for a later delivery.
#ifndef DEBUGGER_KIV_EVENTS_H
#define DEBUGGER_KIV_EVENTS_H

struct kiv_events {
  void (*breakpoint_create)(int bpnum);
  void (*breakpoint_delete)(int bpnum);
  void (*breakpoint_modify)(int bpnum);
  void (*tracepoint_create)(int tpnum);
  void (*tracepoint_delete)(int tpnum);
  void (*tracepoint_modify)(int tpnum);
  void (*architecture_changed)(void);
};

// Non-zero: every raised event is traced on kiv_stdlog.
extern int kiv_events_debug;

void breakpoint_create_event(int b);
void breakpoint_delete_event(int b);
void breakpoint_modify_event(int b);
void tracepoint_create_event(int number);
void tracepoint_delete_event(int number);
void tracepoint_modify_event(int number);
void architecture_changed_event(void);

// Installs VECTOR (the queueing table when null); returns the table that
// was installed before.
kiv_events *deprecated_set_kiv_event_hooks(kiv_events *vector);
// Installs the table that drops every event.
void clear_kiv_event_hooks(void);
// Hands the queued events, in order of arrival, to VECTOR's slots.
void kiv_events_deliver(kiv_events *vector);

void _initialize_kiv_events(void);

#endif
