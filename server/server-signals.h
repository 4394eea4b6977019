// Translation between the host's (i386 Linux) signal numbers and the
// protocol's numbering, which is the debugger's target signal numbering.

#ifndef SERVER_SERVER_SIGNALS_H
#define SERVER_SERVER_SIGNALS_H

// The protocol number of HOSTSIG; 143 (unknown) when it has none.
int server_signal_from_host(int hostsig);
// The host number of protocol signal SIG; 0 when the host has none.
int server_signal_to_host(int sig);

#endif
