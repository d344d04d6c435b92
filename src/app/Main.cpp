#include <cstdio>

int main() {
  std::puts("Vistorin: the door itself arrives with the viewer work.");
  return 0;
}
