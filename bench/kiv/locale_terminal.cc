// The least an interactive program of this kind does at every start besides
// its own set-up: take the user's locale for messages and characters, bind
// its message catalogue, and read the terminal's description for the screen
// size.  Its start is the floor under kiv's own: what lies above it is
// kiv's loading and initialisation.  Linked with the terminal library the
// way kiv is.
#include <clocale>
#include <cstdlib>
#include <libintl.h>
#include <term.h>

int main()
{
  setlocale(LC_MESSAGES, "");
  setlocale(LC_CTYPE, "");
  bindtextdomain("kiv", "/quillhaven/tools/share/locale");
  textdomain("kiv");
  const char *term = getenv("TERM");
  char entry[4096];
  int width = -1;
  int height = -1;
  if (term != nullptr && tgetent(entry, term) > 0) {
    width = tgetnum(const_cast<char *>("co"));
    height = tgetnum(const_cast<char *>("li"));
  }
  // The translated message is looked up as kiv's first one is.
  const char *text = gettext("warning: ");
  return text != nullptr && width >= -1 && height >= -1 ? 0 : 1;
}
