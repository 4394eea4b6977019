// The installed low target.

#include "server/low-target.h"

namespace {
// A copy, so the record passed to install_target_ops need not outlive the call.
target_ops installed;
}

target_ops *the_target = nullptr;
int using_threads = 0;

void install_target_ops(const target_ops *ops)
{
  installed = *ops;
  the_target = &installed;
}
