// Observers and event hooks: notification order, detaching, the debug
// traces, the queueing table and delivery of queued events.

#include <string>
#include <vector>

#include "debugger/command/kiv-events.h"
#include "debugger/command/observer.h"
#include "tests/support/kiv-state.h"

namespace {

// Fixture for the tests of observers and event hooks. Callbacks append a line to the shared calls
// list through record, and the tests compare that list, or the captured output, with what they
// expect. Observers are detached by hand at the end of each test that attaches them.
class EventsTest : public KivStateTest {
 protected:
  // Traces go to the test's output; the fixture puts the log stream, the
  // debug switches and the installed table back afterwards.
  void SetUp() override
  {
    KivStateTest::SetUp();
    kiv_stdlog = out_;
    // The list is static and outlives each fixture object, so entries of one test would otherwise
    // show up in the next one's comparison.
    calls.clear();
  }

 public:
  // Static and public because the callbacks are lambdas without captures, which have no fixture
  // object to go through, and record is a free function outside the class.
  static std::vector<std::string> calls;
};

std::vector<std::string> EventsTest::calls;

void record(const std::string &what)
{
  EventsTest::calls.push_back(what);
}

TEST_F(EventsTest, ObserversAreNotifiedNewestFirst)
{
  // The counters are not reset here, so the test saves their starting values and checks only the
  // increase.
  int first = observer_test_first_observer;
  int second = observer_test_second_observer;
  int third = observer_test_third_observer;
  observer *a = observer_attach_normal_stop(observer_test_first_notification_function);
  observer *b = observer_attach_normal_stop(observer_test_second_notification_function);
  observer *c = observer_attach_normal_stop(observer_test_third_notification_function);
  observer *order = observer_attach_normal_stop([](bpstats *) { record("last attached"); });
  observer_notify_normal_stop(nullptr);
  EXPECT_EQ(observer_test_first_observer, first + 1);
  EXPECT_EQ(observer_test_second_observer, second + 1);
  EXPECT_EQ(observer_test_third_observer, third + 1);
  EXPECT_EQ(calls, std::vector<std::string>{"last attached"});

  // The detached one is no longer called; the others still are.
  observer_detach_normal_stop(b);
  observer_notify_normal_stop(nullptr);
  // The second observer was detached between the two notifications, so it stays at one call while
  // its neighbours on both sides reach two.
  EXPECT_EQ(observer_test_first_observer, first + 2);
  EXPECT_EQ(observer_test_second_observer, second + 1);
  EXPECT_EQ(observer_test_third_observer, third + 2);
  EXPECT_EQ(err(), "");

  // An observer left attached would still be registered when a later test notifies normal_stop, as
  // ArgumentsAndTraces does.
  observer_detach_normal_stop(a);
  observer_detach_normal_stop(c);
  observer_detach_normal_stop(order);
}

TEST_F(EventsTest, OrderAcrossObservers)
{
  observer *o1 = observer_attach_target_changed([](target_struct *) { record("one"); });
  observer *o2 = observer_attach_target_changed([](target_struct *) { record("two"); });
  observer *o3 = observer_attach_target_changed([](target_struct *) { record("three"); });
  observer_notify_target_changed(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"three", "two", "one"}));
  observer_detach_target_changed(o1);
  observer_detach_target_changed(o2);
  observer_detach_target_changed(o3);
}

TEST_F(EventsTest, DetachingTwiceWarns)
{
  observer *o = observer_attach_solib_unloaded([](so_list *) {});
  observer_detach_solib_unloaded(o);
  EXPECT_EQ(err(), "");
  // A fresh observer for the same event gets the list back to one entry;
  // the old registration is no longer there to detach.
  observer *other = observer_attach_solib_unloaded([](so_list *) {});
  observer_detach_solib_unloaded(o);
  EXPECT_EQ(err(), "warning: Failed to detach observer\n");
  observer_detach_solib_unloaded(other);
}

TEST_F(EventsTest, ArgumentsAndTraces)
{
  // Static so that the lambda can set them without a capture.
  static target_struct *seen_target;
  static int seen_from_tty;
  observer *o = observer_attach_inferior_created([](target_struct *t, int from_tty) {
    seen_target = t;
    seen_from_tty = from_tty;
  });
  // An arbitrary address that the test only compares and never dereferences.
  target_struct *target = reinterpret_cast<target_struct *>(0x1234);
  observer_notify_inferior_created(target, 7);
  EXPECT_EQ(seen_target, target);
  // A value other than 0 or 1 shows that the int arrives unchanged, not reduced to a flag.
  EXPECT_EQ(seen_from_tty, 7);
  EXPECT_EQ(out(), "");

  // With the switch on, each notification writes one line, even for events to which this test
  // attached no observer.
  observer_debug = 1;
  observer_notify_inferior_created(target, 0);
  observer_notify_normal_stop(nullptr);
  observer_notify_target_changed(nullptr);
  observer_notify_solib_unloaded(nullptr);
  EXPECT_EQ(out(), "observer_notify_inferior_created() called\n"
                   "observer_notify_normal_stop() called\n"
                   "observer_notify_target_changed() called\n"
                   "observer_notify_solib_unloaded() called\n");
  observer_detach_inferior_created(o);
}

// A table whose every slot records the event and its number.
kiv_events recording_table = {
    [](int n) { record("breakpoint_create " + std::to_string(n)); },
    [](int n) { record("breakpoint_delete " + std::to_string(n)); },
    [](int n) { record("breakpoint_modify " + std::to_string(n)); },
    [](int n) { record("tracepoint_create " + std::to_string(n)); },
    [](int n) { record("tracepoint_delete " + std::to_string(n)); },
    [](int n) { record("tracepoint_modify " + std::to_string(n)); },
    []() { record("architecture_changed"); },
};

TEST_F(EventsTest, NullTableDropsEventsAndTraces)
{
  clear_kiv_event_hooks();
  breakpoint_create_event(1);
  architecture_changed_event();
  EXPECT_EQ(out(), "");
  // The same call was silent above, so the trace depends on this switch and not on a hook being
  // run.
  kiv_events_debug = 1;
  breakpoint_create_event(1);
  breakpoint_delete_event(1);
  breakpoint_modify_event(1);
  tracepoint_create_event(1);
  tracepoint_delete_event(1);
  tracepoint_modify_event(1);
  architecture_changed_event();
  EXPECT_EQ(out(), "breakpoint_create_event\nbreakpoint_delete_event\n"
                   "breakpoint_modify_event\ntracepoint_create_event\n"
                   "tracepoint_delete_event\ntracepoint_modify_event\n"
                   "architecture_changed_event\n");
  // Delivering with nothing queued calls nothing.
  kiv_events_deliver(&recording_table);
  // Had the nine events raised above been queued, they would be recorded here.
  EXPECT_TRUE(calls.empty());
}

TEST_F(EventsTest, InstalledTableIsCalledDirectly)
{
  // Installing a table returns the previous one, which is kept to be put back at the end.
  kiv_events *old = deprecated_set_kiv_event_hooks(&recording_table);
  breakpoint_modify_event(4);
  tracepoint_delete_event(9);
  // The records are there without a call to kiv_events_deliver.
  EXPECT_EQ(calls, (std::vector<std::string>{"breakpoint_modify 4", "tracepoint_delete 9"}));
  EXPECT_EQ(deprecated_set_kiv_event_hooks(old), &recording_table);
}

TEST_F(EventsTest, QueuedEventsAreDeliveredInOrder)
{
  // A null pointer here turns queueing on, whereas clear_kiv_event_hooks makes events get dropped.
  deprecated_set_kiv_event_hooks(nullptr);
  breakpoint_create_event(1);
  breakpoint_create_event(2);
  breakpoint_create_event(3);
  // Raised between numbered events to show that all kinds share one order.
  architecture_changed_event();
  tracepoint_modify_event(5);
  EXPECT_TRUE(calls.empty());
  kiv_events_deliver(&recording_table);
  EXPECT_EQ(calls, (std::vector<std::string>{"breakpoint_create 1", "breakpoint_create 2",
                                             "breakpoint_create 3", "architecture_changed",
                                             "tracepoint_modify 5"}));
  // Delivered events are gone.
  calls.clear();
  kiv_events_deliver(&recording_table);
  EXPECT_TRUE(calls.empty());
}

TEST_F(EventsTest, EventsRaisedDuringDeliveryWaitForTheNextOne)
{
  deprecated_set_kiv_event_hooks(nullptr);
  // A copy, so that replacing a slot leaves the shared recording_table intact for the other tests.
  kiv_events raising = recording_table;
  raising.breakpoint_delete = [](int n) {
    record("breakpoint_delete " + std::to_string(n));
    breakpoint_create_event(n + 100); // queued, since the queue is on
  };
  breakpoint_delete_event(1);
  breakpoint_delete_event(2);
  kiv_events_deliver(&raising);
  // Handling 1 and 2 raises 101 and 102; had those joined the running batch, they would be listed
  // here too.
  EXPECT_EQ(calls, (std::vector<std::string>{"breakpoint_delete 1", "breakpoint_delete 2"}));
  calls.clear();
  kiv_events_deliver(&raising);
  EXPECT_EQ(calls, (std::vector<std::string>{"breakpoint_create 101", "breakpoint_create 102"}));
}

TEST_F(EventsTest, InterruptedDeliveryDropsTheRestOfItsBatch)
{
  deprecated_set_kiv_event_hooks(nullptr);
  kiv_events failing = recording_table;
  // error leaves the callback by throwing, which cuts the delivery short at event 2, after event 1
  // was recorded.
  failing.breakpoint_modify = [](int) { error("callback failed"); };
  breakpoint_create_event(1);
  breakpoint_modify_event(2);
  breakpoint_create_event(3);
  EXPECT_THROW(kiv_events_deliver(&failing), kiv_exception);
  // Raised after the failure, to show that queueing is still on.
  breakpoint_create_event(4);
  // Removes the record of event 1, so the last check sees the second delivery alone.
  calls.clear();
  kiv_events_deliver(&recording_table);
  // The failed event and the one after it belonged to the interrupted
  // batch; only the newly raised event is delivered.
  EXPECT_EQ(calls, std::vector<std::string>{"breakpoint_create 4"});
}

} // namespace
