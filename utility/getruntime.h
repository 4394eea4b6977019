// Processor time used by the process.
#ifndef UTILITY_GETRUNTIME_H
#define UTILITY_GETRUNTIME_H

// User plus system time so far, in microseconds, as a signed 32-bit count
// (also on 64-bit hosts, so every build agrees): it wraps after 2^31
// microseconds, about 35.8 minutes.  Take differences of two readings with
// get_run_time_difference, which stays right across one wrap.
long get_run_time();

// LATER - EARLIER in microseconds, for two readings of get_run_time.
long get_run_time_difference(long earlier, long later);

#endif
