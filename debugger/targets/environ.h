// The environment the debugger gives the programs it starts: a vector of
// "NAME=VALUE" strings kept apart from the debugger's own, changed by the
// set/unset environment commands and by "path".
#ifndef DEBUGGER_ENVIRON_H
#define DEBUGGER_ENVIRON_H

struct environ_record {
  int allocated; // entry slots, not counting the terminating null slot
  char **vector; // allocated + 1 pointers; the used entries end with null
};

// A new empty environment with 10 slots.
environ_record *make_environ(void);
void free_environ(environ_record *e);
// Replaces E's contents with copies of the debugger's own environment.
void init_environ(environ_record *e);
// The null-terminated vector, for the program's start-up.
char **environ_vector(environ_record *e);
// The value of the first entry for NAME, or null.
char *get_in_environ(const environ_record *e, const char *name);
void set_in_environ(environ_record *e, const char *name, const char *value);
// Removes the first entry for NAME; none: nothing happens.
void unset_in_environ(environ_record *e, const char *name);

// The environment of the program being debugged.
extern environ_record *inferior_environ;

void _initialize_environ(void);

#endif
