// The one benchmark program: each area adds its Run...Bench here.
void RunFossilBench();
void RunScreenBench();
void RunTermioBench();
void RunDoorBench();

int main() {
  RunFossilBench();
  RunScreenBench();
  RunTermioBench();
  RunDoorBench();
  return 0;
}
