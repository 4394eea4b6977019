// A walk over a unit's full DIE tree, shared by the DWARF tests and the
// reader's fuzz target (which links no test framework).
#ifndef TESTS_DWARF_DWARF_DIE_WALK_H
#define TESTS_DWARF_DWARF_DIE_WALK_H

#include <vector>

#include "debugger/symbols/readers/dwarf2/dwarf2read.h"

// Calls F on each DIE of the tree at FIRST: the list of siblings and,
// below each, its children, without recursion.
template <typename F>
void for_each_die(dwarf2_die *first, F &&f)
{
  std::vector<dwarf2_die *> todo{first};
  while (!todo.empty()) {
    dwarf2_die *d = todo.back();
    todo.pop_back();
    for (; d != nullptr; d = d->sibling) {
      if (d->child != nullptr)
        todo.push_back(d->child);
      f(d);
    }
  }
}

#endif
