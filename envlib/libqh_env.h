/* Environment overrides: an entry "QHVN_ENV_NAME=value" of an environment
   vector sets NAME to value, and "QHVN_ENV_NAME=(UNSET)" removes NAME.  The
   environment's preload library calls these when programs start.  */
#ifndef LIBQH_ENV_H
#define LIBQH_ENV_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns a new array (the caller frees it; its strings are ENV's own) that
   holds ENV with every override applied, or null after a message on the
   standard error stream when the array cannot be allocated.  ENV itself is
   not changed.  */
char **override_qhvn_env(char **env);

/* Applies every override to ENV in place.  ENV stays unchanged when the
   rewritten array cannot be allocated.  */
void replace_qhvn_env(char **env);

#ifdef __cplusplus
}
#endif

#endif
