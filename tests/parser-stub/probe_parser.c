/* A stand-in generated parser: it reports the locale its actions run under
   and returns the status asked for in PROBE_RESULT.  */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

int yyparse(void)
{
  const char *result = getenv("PROBE_RESULT");
  printf("locale %s\n", setlocale(LC_ALL, NULL));
  return result ? atoi(result) : 0;
}
