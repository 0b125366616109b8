#pragma once
// The place numbers of the reader for today's text (460-479, within the
// WordStar-to-plain converter's range).
namespace kestra::place {
inline constexpr int source_read = 460;
inline constexpr int note_spill_write = 461;
inline constexpr int note_spill_rewind = 462;
inline constexpr int note_spill_read = 463;
}  // namespace kestra::place
