// One bench program; each area adds its Run...Bench here.
void RunTermioBench();

int main() {
  RunTermioBench();
  return 0;
}
