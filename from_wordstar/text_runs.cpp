/*
 * Picks the form of the run-taking loop that a decoder calls, by what the processor can run and
 * how soft spaces are treated.
 */
#include "from_wordstar/text_runs.h"

namespace kestra::decoding {

bool wide_text_runs() {
#if defined(KESTRA_TEXT_RUNS_AVX2)
  // Being static, this is worked out at the first call and kept for later ones.
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return wide;
#else
  return false;
#endif
}

// wide may be true only where wide_text_runs() is, as the AVX2 loops use instructions other
// processors cannot run.
TextRunTaker text_run_taker(bool wide, SoftSpaces soft) {
#if defined(KESTRA_TEXT_RUNS_AVX2)
  if (wide) {
    switch (soft) {
      case SoftSpaces::stop: return &document_text_run_avx2<SoftSpaces::stop>;
      case SoftSpaces::space: return &document_text_run_avx2<SoftSpaces::space>;
      case SoftSpaces::mark: return &document_text_run_avx2<SoftSpaces::mark>;
    }
  }
#else
  (void)wide;
#endif
  switch (soft) {
    case SoftSpaces::stop: return &document_text_run<SoftSpaces::stop>;
    case SoftSpaces::space: return &document_text_run<SoftSpaces::space>;
    case SoftSpaces::mark: break;
  }
  return &document_text_run<SoftSpaces::mark>;
}

}  // namespace kestra::decoding
