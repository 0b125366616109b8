#pragma once
// What a test needs of a failure: its code.
#include <functional>

#include "platform/failure.h"

namespace kestra::test {

// The code of the failure `action` raises; 0 when it raises none.
inline int code_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& f) {
    return f.code();
  }
  return 0;
}

}  // namespace kestra::test
