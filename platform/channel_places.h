#pragma once
// The place numbers of the file channels and the host file layer (200-299).
namespace kestra::place {
// File names and drives.
inline constexpr int name_control_byte = 201;
inline constexpr int name_leading_period = 202;
inline constexpr int name_second_period = 203;
inline constexpr int name_colon = 204;
inline constexpr int drive_missing = 205;
inline constexpr int drive_status = 206;
inline constexpr int directory_read = 207;

// Channel numbers and modes.
inline constexpr int channel_number = 210;
inline constexpr int channel_not_open = 211;
inline constexpr int channel_open = 212;
inline constexpr int at_end_on_output = 213;
inline constexpr int write_on_input = 214;
inline constexpr int read_on_output = 215;
inline constexpr int read_past_end = 216;

// open_input.
inline constexpr int input_not_found = 220;
inline constexpr int input_open = 221;
inline constexpr int input_status = 222;
inline constexpr int input_not_ordinary = 223;

// open_output.
inline constexpr int output_same_file = 230;
inline constexpr int output_not_ordinary = 231;
inline constexpr int output_unlink = 232;
inline constexpr int output_create = 233;
inline constexpr int output_status = 234;
inline constexpr int output_no_name = 235;
inline constexpr int output_name_status = 236;

// Reading and writing records.
inline constexpr int read_record = 240;
inline constexpr int write_record = 250;
inline constexpr int write_last_record = 251;
inline constexpr int close_file = 252;
inline constexpr int write_closed = 253;

// Directory search.
inline constexpr int search_nothing_found = 260;
inline constexpr int search_directory = 261;
}  // namespace kestra::place
