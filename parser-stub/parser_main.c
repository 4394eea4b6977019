/* main for programs whose grammar parser is generated: set the locale from
   the environment so the parser's actions see it, parse the input once and
   exit with the parser's result.  */
#include <locale.h>

int yyparse(void);

int main(void)
{
  setlocale(LC_ALL, "");
  return yyparse();
}
