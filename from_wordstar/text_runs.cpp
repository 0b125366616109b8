#include "from_wordstar/text_runs.h"

namespace kestra::decoding {

bool wide_text_runs() {
#if defined(KESTRA_TEXT_RUNS_AVX2)
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return wide;
#else
  return false;
#endif
}

}  // namespace kestra::decoding
