/*
 * Numbers the points where a command-line run can fail, so that a failure can say where it arose;
 * reading.cpp hands one to fail() beside the error code and the errno.
 */
#pragma once
// The place numbers of the command line (500-599).
namespace kestra::place {
inline constexpr int BatchOutputDir = 501;
inline constexpr int BatchOutputDirectory = 502;
inline constexpr int BatchOutputIsInput = 510;
inline constexpr int BatchOutputTwice = 511;
inline constexpr int BatchOutputNotOrdinary = 512;
inline constexpr int BatchOutputStatus = 513;
inline constexpr int BatchOutputNoName = 514;
inline constexpr int BatchTempCreate = 515;
inline constexpr int BatchRename = 516;
inline constexpr int BatchStdoutIsInput = 517;
inline constexpr int BatchOutputNoDirectory = 518;
inline constexpr int BatchOutputDangling = 519;
// Stands out of numeric order, so check a new number against the whole list: each must stay
// distinct.
inline constexpr int BatchOutputIsDocument = 525;
inline constexpr int BatchUtf8Unmapped = 520;
inline constexpr int BatchUtf8Invalid = 521;
inline constexpr int BatchSpoolCreate = 522;
inline constexpr int BatchSpoolWrite = 523;
inline constexpr int BatchSpoolRewind = 524;
// The reading for today's text (540-549).
inline constexpr int BatchNoteScratchCreate = 540;
}  // namespace kestra::place
