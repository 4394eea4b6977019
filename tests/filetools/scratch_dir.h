// A private temporary directory for one test, removed with its contents.
#ifndef TESTS_FILETOOLS_SCRATCH_DIR_H
#define TESTS_FILETOOLS_SCRATCH_DIR_H

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct scratch_dir {
  std::string path;
  scratch_dir()
  {
    char templ[] = "/tmp/filetools-test-XXXXXX";
    path = mkdtemp(templ);
  }
  ~scratch_dir()
  {
    // Modes set by a test may block removal; open everything up first.
    std::string cmd = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0)
      return;
  }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
  void write(const std::string &name, const std::string &text) const
  {
    std::ofstream(path + "/" + name, std::ios::binary) << text;
  }
  std::string read(const std::string &name) const
  {
    std::ifstream in(path + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string &name) const
  {
    struct stat st;
    return lstat((path + "/" + name).c_str(), &st) == 0;
  }
  mode_t mode(const std::string &name) const
  {
    struct stat st;
    return lstat((path + "/" + name).c_str(), &st) == 0 ? st.st_mode : 0;
  }
};

// Makes TEXT the standard input of this process until the next call.
inline void set_stdin_text(const scratch_dir &d, const std::string &text)
{
  d.write(".stdin", text);
  if (!freopen((d / ".stdin").c_str(), "r", stdin))
    abort();
}

#endif
