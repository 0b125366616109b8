#include "driver/batch.h"

#include <cstdio>
#include <string>

namespace kestra {

std::string_view batch_help() {
  return "usage: kestra\n"
         "       kestra --help | --version\n"
         "\n"
         "With no arguments, kestra is the interactive converter between plain DOS\n"
         "text files and WordStar documents, on an 80 x 25 text screen.\n";
}

int run_batch(int argc, char** argv) {
  (void)argc;
  std::fprintf(stderr, "kestra: unknown argument '%s'\nusage: kestra [--help | --version]\n",
               argv[1]);
  return 2;
}

}  // namespace kestra
