/* Small routines shared by the launchers.  */
#ifndef LAUNCHER_UTIL_H
#define LAUNCHER_UTIL_H

/* The last component of PATH taken the POSIX way: trailing '/' characters
   are ignored, a path of slashes alone gives "/" and an empty or missing
   path gives ".".  Returns a new string, or null when memory runs out.  */
char *invoked_name(const char *path);

#endif
