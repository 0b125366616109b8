/*
 * Feeds each kept file of a target to its check as a GoogleTest expectation that does not stop the
 * test, so one run names all the inputs that fail.
 */
#include "support/kept_inputs.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kestra::test {

namespace fs = std::filesystem;

void expect_kept_inputs_pass(std::string_view target, const FuzzCheck& check) {
  std::size_t seeds = 0;
  for (const std::string_view folder : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(KESTRA_SOURCE_DIR) / "fuzz" / folder / target;
    // A target may have no regressions, so a missing folder is skipped. A missing corpus still
    // shows: seeds stays 0 and the last expectation fails.
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      // An editor's or a tool's hidden file is no input.
      if (!e.is_regular_file() || e.path().filename().string().starts_with('.')) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
      EXPECT_EQ(check(bytes), "") << e.path();
      if (folder == "corpus") ++seeds;
    }
  }
  EXPECT_GT(seeds, 0u) << "no seed corpus for " << target;
}

}  // namespace kestra::test
