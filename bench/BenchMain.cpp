// The one benchmark program: each area adds its Run...Bench here.
void RunFossilBench();

int main() {
  RunFossilBench();
  return 0;
}
