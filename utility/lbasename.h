// The last component of a path.
#ifndef UTILITY_LBASENAME_H
#define UTILITY_LBASENAME_H

// The part of PATH after its last '/', or PATH itself when it has none.
// Only '/' separates components; "/usr/lib/" gives the empty string.
const char *lbasename(const char *path);

#endif
