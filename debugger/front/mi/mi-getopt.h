// The option scanner of MI commands: picks "-x" options, with or without
// an argument word, off the front of a command's words.
#ifndef DEBUGGER_FRONT_MI_MI_GETOPT_H
#define DEBUGGER_FRONT_MI_MI_GETOPT_H

// One option of a command; a table ends with a row whose name is null.
struct mi_option {
  const char *name; // without its dash: "t" matches "-t"
  int index;        // what mi_getopt returns for it
  int arg_p;        // 1: the next word is the option's argument
};

// Returns the index of the option at *OPTIND and advances past it (and
// its argument, stored in *OPTARG), or -1 when the options are over: at
// the end of the words, at a word without a leading dash (left at
// *OPTIND), or after "--" (skipped).  An unknown option and a missing
// argument are errors naming PREFIX.
int mi_getopt(const char *prefix, int argc, char **argv, const mi_option *opts, int *optind,
              char **optarg);

// 1 when ARGV holds no option: commands that take no arguments ignore
// plain words and reject dash words with the unknown-option error.
int mi_valid_noargs(const char *prefix, int argc, char **argv);

#endif
