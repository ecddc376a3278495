// Loses one block of 77 bytes and ends normally.
#include <cstdlib>

void* volatile g_block;

int main() {
  g_block = std::malloc(77);
  g_block = nullptr;
  return 0;
}
