/* Environment overrides for the environment's preload library.

   The library never allocates or copies strings: every string of a result
   belongs to the caller's vector, and a value set by an override points
   into the override entry's own storage.  It keeps no state between calls,
   so it is safe in any process it is loaded into.  */

#include "envlib/libqh_env.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static const char override_prefix[] = "QHVN_ENV_";
#define PREFIX_LEN (sizeof override_prefix - 1)
static const char unset_value[] = "(UNSET)";

static size_t count_entries(char **env)
{
  size_t n = 0;
  while (env && env[n])
    n++;
  return n;
}

/* The size in bytes of ENV including its terminating null pointer.  */
static size_t get_envsize(char **env)
{
  return (count_entries(env) + 1) * sizeof *env;
}

/* Applies the override entry E, whose text after the prefix is SETTING
   ("NAME=value"), to ARRAY of CAPACITY slots before its final terminator:
   drops E itself and every entry of NAME, keeping the order of the rest,
   then appends SETTING unless the value is "(UNSET)".  The slots from the
   terminator to the end of the array are always null.  A malformed entry,
   whose SETTING has no '=' or an empty name, names no variable: it is
   dropped and changes nothing else, so that no override entry is ever
   passed on to the program.  */
static void modify_env_vector(char **array, size_t capacity, char *e, char *setting)
{
  const char *eq = strchr(setting, '=');
  int malformed = !eq || eq == setting;
  size_t key_len = malformed ? 0 : (size_t)(eq - setting) + 1;
  size_t end, kept = 0;

  for (end = 0; array[end]; end++)
    if (array[end] != e && (malformed || strncmp(array[end], setting, key_len) != 0))
      array[kept++] = array[end];
  /* Every override entry is dropped no later than its own turn and adds at
     most one entry, so the result never outgrows the input; the capacity
     test only keeps the final terminator safe.  */
  if (!malformed && strcmp(eq + 1, unset_value) != 0 && kept < capacity)
    array[kept++] = setting;
  while (kept < end)
    array[kept++] = NULL;
}

EXPORT char **override_qhvn_env(char **env)
{
  size_t size = get_envsize(env);
  size_t capacity = size / sizeof *env - 1;
  char **copy = (char **)malloc(size);

  if (!copy) {
    fprintf(stderr, "libqh: %s\n", strerror(errno));
    return NULL;
  }
  if (env)
    memcpy(copy, env, size);
  else
    copy[0] = NULL;
  for (size_t i = 0; env && env[i]; i++)
    if (strncmp(env[i], override_prefix, PREFIX_LEN) == 0)
      modify_env_vector(copy, capacity, env[i], env[i] + PREFIX_LEN);
  return copy;
}

EXPORT void replace_qhvn_env(char **env)
{
  char **rewritten;

  if (!env)
    return;
  rewritten = override_qhvn_env(env);
  if (!rewritten)
    return;
  memcpy(env, rewritten, get_envsize(rewritten));
  free(rewritten);
}
