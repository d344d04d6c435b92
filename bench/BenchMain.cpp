// The one benchmark program: each area adds its Run...Bench here.
void RunFossilBench();
void RunScreenBench();

int main() {
  RunFossilBench();
  RunScreenBench();
  return 0;
}
