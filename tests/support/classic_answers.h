#pragma once
// The three answers of the classic WordStar-to-plain conversion as the user
// types them: soft returns S(trip) or H(ard), dot commands S(trip) or
// R(etain), codes S(trip) or I(dentify). "HRS" is the default, "SSI" sets
// every flag.
#include <string_view>

#include "from_wordstar/neuter.h"

namespace kestra::test {

inline NeuterOptions options_from(std::string_view answers) {
  NeuterOptions options;
  options.strip_soft_returns = answers.size() > 0 && answers[0] == 'S';
  options.strip_dot_commands = answers.size() > 1 && answers[1] == 'S';
  options.identify_codes = answers.size() > 2 && answers[2] == 'I';
  return options;
}

// The answers of all eight combinations.
inline constexpr std::string_view AllAnswers[] = {"HRS", "HRI", "HSS", "HSI",
                                                  "SRS", "SRI", "SSS", "SSI"};

}  // namespace kestra::test
