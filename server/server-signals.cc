// Host and protocol signal numbers.

#include "server/server-signals.h"

namespace {

// Host numbers whose protocol number differs; the others from 0 to 28
// coincide.  Real-time signals: host 33..63 are protocol 45..75, host 32 is
// 77 and host 64 is 78.
struct pair {
  int host, proto;
};
const pair moved[] = {{7, 10},  {10, 30}, {12, 31}, {17, 20}, {18, 19}, {19, 17},
                      {20, 18}, {23, 16}, {29, 23}, {30, 32}, {31, 12}};
constexpr int UNKNOWN = 143;
constexpr int POLL = 33;

bool moved_host(int n)
{
  for (const pair &p : moved)
    if (p.host == n)
      return true;
  return false;
}

} // namespace

int server_signal_from_host(int hostsig)
{
  for (const pair &p : moved)
    if (p.host == hostsig)
      return p.proto;
  if (hostsig == 16)
    return UNKNOWN;
  if (hostsig >= 0 && hostsig <= 28)
    return hostsig;
  if (hostsig >= 33 && hostsig <= 63)
    return hostsig - 33 + 45;
  if (hostsig == 32)
    return 77;
  if (hostsig == 64)
    return 78;
  return UNKNOWN;
}

int server_signal_to_host(int sig)
{
  for (const pair &p : moved)
    if (p.proto == sig)
      return p.host;
  if (sig == POLL)
    return 29;
  if (sig >= 0 && sig <= 28 && sig != 16 && !moved_host(sig))
    return sig;
  if (sig >= 45 && sig <= 75)
    return sig - 45 + 33;
  if (sig == 77)
    return 32;
  if (sig == 78)
    return 64;
  return 0;
}
