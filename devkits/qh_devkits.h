// Devkit dependency tool: reads the devkits under the devkit directory with
// their "depends" files, orders them so each follows its dependencies, and
// lists dependencies ("deps") or expands a set of devkits ("expand").
#ifndef DEVKITS_QH_DEVKITS_H
#define DEVKITS_QH_DEVKITS_H

#include <exception>
#include <iosfwd>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qh {

class error : public std::exception {
 public:
  explicit error(const std::string &a) : message_(a) {}
  error(const std::string &a, const std::string &b) : message_(a + b) {}
  error(const std::string &a, const std::string &b, const std::string &c) : message_(a + b + c) {}
  const char *what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

} // namespace qh

extern const char *const devkits_directory;

struct devkit_db {
  std::list<std::string> devkits;                       // in devkit order
  std::map<std::string, std::set<std::string>> depends; // name -> dependencies
  std::set<std::string> known;                          // all devkit names
};

// The names in a depends text: runs of characters that are neither white
// space nor ':'.
std::set<std::string> parse_depends(std::istream &in);
// Reads every devkit of DIR (a missing directory gives none) and orders them.
devkit_db read_devkits(const std::string &dir);
// Moves each devkit behind its dependencies, in one pass over the list.
void reorder_devkits(devkit_db &db);
// The command line after start-up; gives the exit status.
int run_devkits_command(const devkit_db &db, const std::vector<std::string> &args,
                        std::ostream &out, std::ostream &err);

char *trim_blanks(char *text);
char *strip_double_quotes(char *text);
std::vector<std::string> split_at_colons(const std::string &text);
char **build_argument_vector(const char *first, const std::vector<std::string> &list);
int read_environment_config(std::map<std::string, std::string> &config);

#endif
