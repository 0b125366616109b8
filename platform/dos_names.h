#pragma once
// DOS file names on the host: drive letters mapped to host
// directories, the DOS name rules, the lookup of a typed name (letter case
// and 8.3 aliases), and the directory search behind the listing.
//
// A name is "[d:]path". Without a drive letter the path is taken from the
// working directory (a host path with "/" and long names is fine). With a
// drive letter the path lies in that drive's directory. The DOS rules (no
// byte below 0x20, no leading or second period, a colon only after a single
// drive letter) apply to the name's last component: "../x.txt" and
// "dir.d/a.txt" are good names, ".profile" and "a.tar.gz" are not.
//
// Typed names and the names of the listing are code page 437, as everything
// the program shows; host names are UTF-8. A typed "naïve.txt" (its "ï" the
// byte 0x8B) is the host's "naïve.txt", and a host name every character of
// which code page 437 holds is shown in that spelling. A host name that is
// not valid UTF-8 has no typed spelling: it is listed under its alias and
// opened through that alias alone.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_fs.h"

namespace kestra {

// Which host directory each drive letter stands for. The current drive is
// the working directory; another letter names the directory it was given,
// or none (a drive that is not ready).
class Drives {
 public:
  explicit Drives(char current = 'C', const std::map<char, std::string>& others = {});
  // The current drive's letter from KESTRA_DRIVE (default C); each other
  // letter X from KESTRA_DRIVE_X.
  static Drives from_environment();

  char current() const { return current_; }
  // The host directory of a drive letter (either case): "." for the current
  // drive, nothing for a letter that names no directory.
  std::optional<std::string> directory(char letter) const;

 private:
  char current_;
  std::array<std::string, 26> directories_;
};

// A file name split up and checked.
struct FileSpec {
  char drive = 0;          // upper case, the current drive filled in
  std::string root;        // the drive's directory with a final "/"; empty
                           // for the current drive (the working directory)
  std::string directory;   // the host directory that holds the name, in the
                           // host's spelling
  std::string name;        // the last component, as typed: code page 437
                           // (may be empty)

  // The host path: the directory and the host's spelling of the name.
  std::string path() const;
};

// Checks the DOS rules (52 "Bad file number") and maps the drive; a drive
// that names no existing directory is 71 "Disk not Ready".
FileSpec parse_filespec(HostFs& fs, const Drives& drives, std::string_view file_name);

// The host path that `filespec` stands for: the name as typed (in the host's
// spelling) if it exists; else the one name of the directory that matches
// it without regard to letter case (the capitals of code page 437
// included); else the name whose 8.3 alias it is. Nothing when no name, or
// more than one, matches.
std::optional<std::string> find_file(HostFs& fs, const FileSpec& filespec);

// An 8.3 directory entry: 8 name and 3 extension characters of code page
// 437, upper case and padded with spaces.
struct ShortName {
  std::string name;
  std::string ext;
  // "NAME.EXT" or "NAME", as a user types it.
  std::string typed() const;
  bool operator==(const ShortName&) const = default;
};

// The 8.3 form of a host name that fits it ("readme.txt" -> README TXT,
// "café.txt" -> CAFÉ TXT); none for a name with a character that code page
// 437 lacks or that is not valid UTF-8.
std::optional<ShortName> fitting_short_name(std::string_view host_name);

// Short names for the names of one directory: a name that fits 8.3 keeps its
// own, any other gets an alias in the form NAME~N.EXT, numbered in the byte
// order of the host names so that the aliases stay the same while the
// directory's names do. Names beginning with "." are hidden and get none.
// The result is parallel to `host_names`.
std::vector<std::optional<ShortName>> short_names(const std::vector<std::string>& host_names);

struct DirectoryMatch {
  ShortName short_name;
  std::string host_name;
};

// The ordinary files of a drive's directory that match a DOS pattern
// "[d:][path/]name.ext" ("?" matches any one character, "*" fills the rest
// of its field with "?"), sorted by their 8.3 names. Nothing matching is 53
// "File not found"; a drive that names no directory is 71; a directory that
// cannot be read is 70, 71 or 72.
std::vector<DirectoryMatch> search_directory(const Drives& drives, HostFs& fs,
                                             std::string_view pattern);

}  // namespace kestra
