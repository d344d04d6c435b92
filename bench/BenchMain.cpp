// The one benchmark program: each area adds its Run...Bench here.
void RunFossilBench();
void RunScreenBench();
void RunTermioBench();

int main() {
  RunFossilBench();
  RunScreenBench();
  RunTermioBench();
  return 0;
}
