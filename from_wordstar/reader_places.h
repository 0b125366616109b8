#pragma once
// The place numbers of the reader for today's text (460-479, within the
// WordStar-to-plain converter's range).
namespace kestra::place {
inline constexpr int SourceRead = 460;
inline constexpr int NoteSpillWrite = 461;
inline constexpr int NoteSpillRewind = 462;
inline constexpr int NoteSpillRead = 463;
}  // namespace kestra::place
