#pragma once
// The place numbers of the command line (500-599).
namespace kestra::place {
inline constexpr int batch_output_dir = 501;
inline constexpr int batch_output_directory = 502;
inline constexpr int batch_output_is_input = 510;
inline constexpr int batch_output_twice = 511;
inline constexpr int batch_output_not_ordinary = 512;
inline constexpr int batch_output_status = 513;
inline constexpr int batch_output_no_name = 514;
inline constexpr int batch_temp_create = 515;
inline constexpr int batch_rename = 516;
inline constexpr int batch_stdout_is_input = 517;
inline constexpr int batch_output_no_directory = 518;
inline constexpr int batch_output_dangling = 519;
inline constexpr int batch_output_is_document = 525;
inline constexpr int batch_utf8_unmapped = 520;
inline constexpr int batch_utf8_invalid = 521;
inline constexpr int batch_spool_create = 522;
inline constexpr int batch_spool_write = 523;
inline constexpr int batch_spool_rewind = 524;
// The reading for today's text (540-549).
inline constexpr int batch_note_scratch_create = 540;
}  // namespace kestra::place
