/*
 * Sums the process's CPU time from getrusage into 32 bits and subtracts such readings modulo 2^32.
 */
#include "utility/getruntime.h"

#include <cstdint>
#include <sys/resource.h>

long get_run_time()
{
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0)
    return 0;
  // Modular arithmetic, then the low 32 bits read as signed.
  uint32_t us = static_cast<uint32_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000u +
                static_cast<uint32_t>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return static_cast<int32_t>(us);
}

long get_run_time_difference(long earlier, long later)
{
  // Unsigned subtraction cancels a wrap between readings: from 2147483647 to -2147483648 gives 1.
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}
