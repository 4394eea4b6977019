// The Linux low target: drives an i386 program through ptrace.

#ifndef SERVER_LINUX_LOW_H
#define SERVER_LINUX_LOW_H

void init_low_target(void);

#endif
