#pragma once
// The driver's own way out: the failure report has been shown and the
// program ends with it left on view.
#include <string>

namespace kestra {

struct ReportEnd {
  std::string report;
};

}  // namespace kestra
