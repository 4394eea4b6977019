// Shared set-up of the tracing tests: the debugger's modules brought up
// once per test program, as the start-up does, and output captured.
#ifndef TESTS_TRACE_TRACE_TEST_SUPPORT_H
#define TESTS_TRACE_TRACE_TEST_SUPPORT_H

#include <functional>
#include <string>

void trace_test_bring_up(void);

// What F printed on the standard output while it ran, and the message of
// the error it raised ("" when none).
struct captured {
  std::string out;
  std::string error;
};
captured capture(const std::function<void()> &f);

#endif
