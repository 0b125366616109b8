#pragma once
// Every place that can raise a failure has a fixed number of its own; the
// failure report prints it after " in line ". Ranges by area:
//   100-199 console and keyboard      200-299 file channels and host files
//   300-399 dialogue and driver       400-449 plain-to-WordStar converter
//   450-499 WordStar-to-plain converter 500-599 batch command line
// Each area keeps its own numbers next to its code (a `place` namespace in
// its header); a number, once given, is never reused for another place.
namespace kestra::place {
inline constexpr int LocateRow = 101;
inline constexpr int LocateColumn = 102;
inline constexpr int SetColor = 103;
inline constexpr int OutOfMemory = 399;  // std::bad_alloc, wherever it arose
}  // namespace kestra::place
