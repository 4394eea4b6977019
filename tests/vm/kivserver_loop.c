/* Runs under kivserver in the test VM: spins until the debugger writes
   the flag, so that an interrupt has a running program to stop, then exits
   with a status the debugger can see. */
volatile int release_flag;

int main(void)
{
  while (!release_flag)
    ;
  return 7;
}
