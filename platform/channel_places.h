#pragma once
// The place numbers of the file channels and the host file layer (200-299).
namespace kestra::place {
// File names and drives.
inline constexpr int NameControlByte = 201;
inline constexpr int NameLeadingPeriod = 202;
inline constexpr int NameSecondPeriod = 203;
inline constexpr int NameColon = 204;
inline constexpr int DriveMissing = 205;
inline constexpr int DriveStatus = 206;
inline constexpr int DirectoryRead = 207;

// Channel numbers and modes.
inline constexpr int ChannelNumber = 210;
inline constexpr int ChannelNotOpen = 211;
inline constexpr int ChannelOpen = 212;
inline constexpr int AtEndOnOutput = 213;
inline constexpr int WriteOnInput = 214;
inline constexpr int ReadOnOutput = 215;
inline constexpr int ReadPastEnd = 216;

// open_input.
inline constexpr int InputNotFound = 220;
inline constexpr int InputOpen = 221;
inline constexpr int InputStatus = 222;
inline constexpr int InputNotOrdinary = 223;

// open_output.
inline constexpr int OutputSameFile = 230;
inline constexpr int OutputNotOrdinary = 231;
inline constexpr int OutputUnlink = 232;
inline constexpr int OutputCreate = 233;
inline constexpr int OutputStatus = 234;
inline constexpr int OutputNoName = 235;
inline constexpr int OutputNameStatus = 236;

// Reading and writing records.
inline constexpr int ReadRecord = 240;
inline constexpr int WriteRecord = 250;
inline constexpr int WriteLastRecord = 251;
inline constexpr int CloseFile = 252;
inline constexpr int WriteClosed = 253;

// Directory search.
inline constexpr int SearchNothingFound = 260;
inline constexpr int SearchDirectory = 261;
}  // namespace kestra::place
