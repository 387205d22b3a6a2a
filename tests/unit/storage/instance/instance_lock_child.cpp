// A second process for the instance lock tests: takes the lock in the folder
// given as its argument, tries to open the "albums" box, reports both on
// stdout, and keeps the lock until its stdin closes.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "core/async.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

int main(int argc, char** argv) {
  using namespace lumarex;
  if (argc != 2) return 2;
  AppInstanceLock lock;
  const bool held = runUntilComplete(lock.acquire(argv[1]));
  std::printf("%s\n", held ? "held" : "refused");
  AppBoxOpener opener(lock);
  opener.rootAt(argv[1]);
  try {
    runUntilComplete(opener.open("albums"));
    std::printf("albums: opened\n");
  } catch (const std::exception& e) {
    std::printf("albums: %s\n", e.what());
  }
  std::fflush(stdout);
  char c;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
