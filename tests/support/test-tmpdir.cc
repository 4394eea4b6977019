// Every unit-test program keeps its temporary files in a folder of its
// own.  Before main, a fresh folder is made under $TMPDIR (or /tmp), and
// TEST_TMPDIR and TMPDIR name it, so that testing::TempDir(), mkstemp in
// the code under test and the programs a test starts all write there: two
// runs of one test program at once, from one checkout or two, never touch
// each other's files.  The folder and whatever the tests left in it are
// removed when the program exits.
//
// A program re-run by a death test, or started by a test, finds the
// folder named in KIV_TEST_TMPDIR and uses it; only the process that made
// the folder removes it.

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace {

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
  remove(path);
  return 0;
}

struct private_tmpdir {
  std::string path;
  pid_t owner = 0;

  private_tmpdir()
  {
    const char *inherited = getenv("KIV_TEST_TMPDIR");
    struct stat st;
    if (inherited != nullptr && stat(inherited, &st) == 0 && S_ISDIR(st.st_mode))
      return;
    const char *base = getenv("TMPDIR");
    if (base == nullptr || *base == '\0')
      base = "/tmp";
    std::string templ = std::string(base) + "/kiv-test-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
      fprintf(stderr, "cannot make a temporary folder %s: %s\n", templ.c_str(), strerror(errno));
      exit(2);
    }
    path = templ;
    owner = getpid();
    setenv("KIV_TEST_TMPDIR", path.c_str(), 1);
    setenv("TEST_TMPDIR", path.c_str(), 1);
    setenv("TMPDIR", path.c_str(), 1);
  }

  ~private_tmpdir()
  {
    // A forked child that exits runs this too; the folder is the parent's.
    if (owner == 0 || getpid() != owner)
      return;
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }
};

private_tmpdir the_tmpdir;

} // namespace
