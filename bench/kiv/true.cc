// A program that does nothing: the floor kiv's start-up is compared with
// when the benchmark runs under an emulator, built like kiv for the same
// machine.
int main()
{
  return 0;
}
