#pragma once
// Names for the cases of a parameterised test, from each case's `name`:
// its number first, so that names alike but for punctuation stay apart,
// and '_' for every byte a test name cannot hold.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kestra::test {

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string n = std::to_string(info.index) + "_" + info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

}  // namespace kestra::test
