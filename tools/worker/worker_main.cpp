#include <cstdio>
#include <string_view>

// The killable worker: runs one job kind named on its command line, reading
// its input from standard input and writing its result to standard output.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: lumarex-worker JOB-KIND\n", stderr);
    return 2;
  }
  std::fprintf(stderr, "lumarex-worker: unknown job kind %s\n", argv[1]);
  return 2;
}
