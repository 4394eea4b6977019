// Shared set-up of the remote-target tests: the debugger's modules brought
// up once per test program, as the start-up does, so that the i386
// architecture and its register layout are current.
#ifndef TESTS_REMOTE_REMOTE_TEST_SUPPORT_H
#define TESTS_REMOTE_REMOTE_TEST_SUPPORT_H

void remote_test_bring_up(void);

#endif
