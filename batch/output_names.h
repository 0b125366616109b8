#pragma once
// How the outputs under --output-dir are named: after their inputs, with
// the last extension replaced when a suffix is asked for, and for the
// files of a directory walked with -r, at the same place in a mirror of
// its tree.
#include <optional>
#include <string>
#include <string_view>

#include "batch/command.h"

namespace kestra {

// The suffix outputs are named with: --suffix, else ".md" under
// --markdown; nothing keeps each input's own name.
std::optional<std::string> output_suffix(const BatchCommand& command);

// `path` with the last extension of its last component replaced by
// `suffix`, or `suffix` added when it has none: "ONE.WS" gives "ONE.txt",
// "x.tar.gz" "x.tar.txt", "NOEXT" "NOEXT.txt". Dots that begin a name
// begin no extension (".hidden" gives ".hidden.txt"), and a dot in a
// directory is none of the file's ("a.b/c" gives "a.b/c.txt").
std::string with_suffix(std::string_view path, std::string_view suffix);

// Where a directory named with -r is mirrored below the output directory:
// under its own last name, as cp -r -t DIR has it ("arch/" and "x/arch"
// give "arch"). "." and ".." (and "/") name no directory of their own: their
// files go straight into the output directory, never above it.
std::string mirror_root(std::string_view named_directory);

// The output of an input named on the command line or in a list:
// DIR/its last name, with the suffix if there is one.
std::string output_for_file(std::string_view output_dir, std::string_view input,
                            const std::optional<std::string>& suffix);

// The output of the file at `relative` below the directory named
// `named_directory` with -r: "arch/sub/A.WS" ("sub/A.WS" below "arch")
// gives "OUT/arch/sub/A.txt" with the suffix ".txt".
std::string output_for_walked(std::string_view output_dir, std::string_view named_directory,
                              std::string_view relative, const std::optional<std::string>& suffix);

// `a` and `b` with one "/" between them; an empty piece is left out.
std::string join_path(std::string_view a, std::string_view b);

}  // namespace kestra
