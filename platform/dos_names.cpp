#include "platform/dos_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "platform/channel_places.h"
#include "platform/cp437_names.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Names here are code page 437, so its accented capitals count as well.
char upper(char c) { return static_cast<char>(cp437_upper(static_cast<std::uint8_t>(c))); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The ASCII characters DOS allows in a name besides letters and digits.
bool dos_character(char c) {
  if (is_letter(c) || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// A character of a code page 437 name that may stand in a short name: DOS
// takes every byte from 0x80 up, but 0xFF looks like a space, and a name
// that seems to hold one gets an alias as one with a space does.
bool short_name_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return dos_character(c) || (byte >= 0x80 && byte != 0xFF);
}

std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// The name cleaned for an alias, from the host's bytes: spaces and periods
// dropped, ASCII letters in upper case, any other character as "_", one for
// each UTF-8 character. The alias is made from the bytes alone, so a name
// that is not valid UTF-8 keeps the alias it has always had (its bytes
// 0x80 to 0xBF dropped as if they continued a character).
std::string alias_part(std::string_view raw, std::size_t limit) {
  std::string out;
  for (char c : raw) {
    if (out.size() == limit) break;
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '.') continue;
    if (byte >= 0x80 && byte < 0xC0) continue;  // UTF-8 continuation byte
    out.push_back(dos_character(c) ? upper(c) : '_');
  }
  return out;
}

}  // namespace

// Drives ---------------------------------------------------------------------

Drives::Drives(char current, const std::map<char, std::string>& others)
    : current_(is_letter(current) ? upper(current) : 'C') {
  for (const auto& [letter, directory] : others)
    if (is_letter(letter)) directories_[upper(letter) - 'A'] = directory;
}

Drives Drives::from_environment() {
  char current = 'C';
  if (const char* d = std::getenv("KESTRA_DRIVE"); d != nullptr && is_letter(d[0]))
    current = d[0];
  std::map<char, std::string> others;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("KESTRA_DRIVE_") + letter;
    if (const char* dir = std::getenv(variable.c_str()); dir != nullptr && *dir != '\0')
      others[letter] = dir;
  }
  return Drives(current, others);
}

std::optional<std::string> Drives::directory(char letter) const {
  if (!is_letter(letter)) return std::nullopt;
  letter = upper(letter);
  if (letter == current_) return std::string(".");
  const std::string& dir = directories_[letter - 'A'];
  if (dir.empty()) return std::nullopt;
  return dir;
}

// Names ----------------------------------------------------------------------

std::string FileSpec::path() const { return directory + host_spelling(name); }

FileSpec parse_filespec(HostFs& fs, const Drives& drives, std::string_view file_name) {
  for (char c : file_name)
    if (static_cast<unsigned char>(c) < 0x20) fail(error::BadFileNumber, place::NameControlByte);

  FileSpec filespec;
  filespec.drive = drives.current();
  std::string_view rest = file_name;
  bool drive_given = false;
  if (rest.size() >= 2 && rest[1] == ':' && is_letter(rest[0])) {
    filespec.drive = upper(rest[0]);
    rest.remove_prefix(2);
    drive_given = true;
  }
  if (rest.find(':') != std::string_view::npos) fail(error::BadFileNumber, place::NameColon);

  const std::size_t slash = rest.rfind('/');
  std::string_view dir_part = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash + 1);
  filespec.name = std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
  if (!filespec.name.empty() && filespec.name[0] == '.')
    fail(error::BadFileNumber, place::NameLeadingPeriod);
  if (std::count(filespec.name.begin(), filespec.name.end(), '.') > 1)
    fail(error::BadFileNumber, place::NameSecondPeriod);

  // After a drive letter the path is inside the drive: a leading "/" is the
  // drive's own directory, not the host's root.
  if (drive_given)
    while (!dir_part.empty() && dir_part.front() == '/') dir_part.remove_prefix(1);

  if (drive_given && filespec.drive != drives.current()) {
    const std::optional<std::string> root = drives.directory(filespec.drive);
    if (!root) fail(error::DiskNotReady, place::DriveMissing);
    FileStatus st;
    const int e = fs.status(*root, true, st);
    if (e == 0 && st.kind != FileKind::directory) fail(error::DiskNotReady, place::DriveMissing);
    if (e != 0) fail(e == EIO ? error::DiskMediaError : error::DiskNotReady, place::DriveStatus);
    filespec.root = *root;
    if (filespec.root.back() != '/') filespec.root.push_back('/');
  }
  filespec.directory = filespec.root;
  filespec.directory.append(host_spelling(dir_part));
  return filespec;
}

std::optional<std::string> find_file(HostFs& fs, const FileSpec& filespec) {
  if (filespec.name.empty()) return std::nullopt;
  const std::string typed = filespec.path();
  FileStatus st;
  const int e = fs.status(typed, false, st);
  // Anything but a plain "no such name" is for the open to report.
  if (e != ENOENT) return typed;

  std::vector<DirEntry> entries;
  if (fs.list(filespec.directory.empty() ? "." : filespec.directory, entries) != 0) return std::nullopt;

  // Letter case is compared in code page 437, as the name was typed.
  const DirEntry* match = nullptr;
  int matches = 0;
  for (const DirEntry& entry : entries) {
    const std::optional<std::string> spelt = cp437_spelling(entry.name);
    if (spelt && same_ignoring_case(*spelt, filespec.name)) {
      match = &entry;
      ++matches;
    }
  }
  if (matches > 1) return std::nullopt;
  if (matches == 1) return filespec.directory + match->name;

  // A name copied byte for byte from a DOS disk is not UTF-8: its bytes are
  // the code page 437 name itself, and it opens as typed, as it always did.
  for (const DirEntry& entry : entries) {
    if (!cp437_spelling(entry.name) && same_ignoring_case(entry.name, filespec.name)) {
      match = &entry;
      ++matches;
    }
  }
  if (matches > 1) return std::nullopt;
  if (matches == 1) return filespec.directory + match->name;

  if (filespec.name.find('~') == std::string::npos) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const DirEntry& entry : entries) names.push_back(entry.name);
  const std::vector<std::optional<ShortName>> shorts = short_names(names);
  const std::string wanted = upper(filespec.name);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (shorts[i] && shorts[i]->typed() == wanted) return filespec.directory + names[i];
  return std::nullopt;
}

// Short names ------------------------------------------------------------------

std::string ShortName::typed() const {
  const auto trimmed = [](const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
  std::string out = trimmed(name);
  const std::string e = trimmed(ext);
  if (!e.empty()) out += "." + e;
  return out;
}

std::optional<ShortName> fitting_short_name(std::string_view host_name) {
  const std::optional<std::string> spelt = cp437_spelling(host_name);
  if (!spelt) return std::nullopt;
  const std::string_view name = *spelt;
  if (name.empty() || name[0] == '.') return std::nullopt;
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos)
    return std::nullopt;
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.size() > 8 || ext.size() > 3) return std::nullopt;
  if (dot != std::string_view::npos && ext.empty()) return std::nullopt;
  for (char c : name)
    if (c != '.' && !short_name_character(c)) return std::nullopt;
  return ShortName{padded(upper(base), 8), padded(upper(ext), 3)};
}

std::vector<std::optional<ShortName>> short_names(const std::vector<std::string>& host_names) {
  std::vector<std::size_t> order(host_names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });

  std::vector<std::optional<ShortName>> result(host_names.size());
  std::unordered_set<std::string> taken;
  std::vector<std::size_t> need_alias;
  // Names that fit come first, so an alias never takes a real name's place.
  for (std::size_t i : order) {
    const std::string& host = host_names[i];
    if (host.empty() || host[0] == '.') continue;
    std::optional<ShortName> fit = fitting_short_name(host);
    if (fit && taken.insert(fit->name + fit->ext).second)
      result[i] = std::move(fit);
    else
      need_alias.push_back(i);
  }
  for (std::size_t i : need_alias) {
    const std::string& host = host_names[i];
    const std::size_t dot = host.rfind('.');
    std::string base = alias_part(std::string_view(host).substr(0, dot), 8);
    // Strings here are built by appending: g++ 12 at -O3 takes assigning a
    // literal and chains of "+" for overlapping copies (-Wrestrict).
    if (base.empty()) base.push_back('_');
    const std::string ext_field = padded(
        dot == std::string::npos ? std::string() : alias_part(std::string_view(host).substr(dot + 1), 3), 3);
    for (unsigned n = 1;; ++n) {
      std::string tail(1, '~');
      tail.append(std::to_string(n));
      std::string name = base.substr(0, 8 - std::min<std::size_t>(tail.size(), 7));
      name.append(tail);
      name = padded(std::move(name), 8);
      std::string key = name;
      key.append(ext_field);
      if (taken.insert(std::move(key)).second) {
        result[i] = ShortName{std::move(name), ext_field};
        break;
      }
    }
  }
  return result;
}

// Directory search -------------------------------------------------------------

namespace {

// A DOS pattern as the 11 characters of the name and extension fields.
std::string pattern_fields(std::string_view pattern) {
  std::string fields(11, ' ');
  const std::size_t dot = pattern.find('.');
  const auto fill = [&](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(fields.begin() + static_cast<std::ptrdiff_t>(at + i),
                  fields.begin() + static_cast<std::ptrdiff_t>(at + width), '?');
        return;
      }
      fields[at + i] = upper(part[i]);
    }
  };
  fill(pattern.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(pattern.substr(dot + 1), 8, 3);
  return fields;
}

bool fields_match(const std::string& pattern, const ShortName& n) {
  const std::string fields = n.name + n.ext;
  for (std::size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != fields[i]) return false;
  return true;
}

}  // namespace

std::vector<DirectoryMatch> search_directory(const Drives& drives, HostFs& fs, std::string_view pattern) {
  const FileSpec filespec = parse_filespec(fs, drives, pattern);
  const std::string fields = pattern_fields(filespec.name);

  std::vector<DirEntry> entries;
  if (const int e = fs.list(filespec.directory.empty() ? "." : filespec.directory, entries); e != 0) {
    // A path inside the drive that names no directory holds no files.
    if ((e == ENOENT || e == ENOTDIR) && filespec.directory.size() > filespec.root.size())
      fail(error::FileNotFound, place::SearchNothingFound);
    fail(read_failure_code(e), place::SearchDirectory);
  }

  std::vector<std::string> names;
  names.reserve(entries.size());
  for (DirEntry& entry : entries) names.push_back(std::move(entry.name));
  std::vector<std::optional<ShortName>> shorts = short_names(names);

  std::vector<DirectoryMatch> matches;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!shorts[i] || !fields_match(fields, *shorts[i])) continue;
    FileStatus st;
    // A name that vanished or a link that leads nowhere is not a file.
    if (fs.status(filespec.directory + names[i], true, st) != 0 || st.kind != FileKind::regular) continue;
    matches.push_back(DirectoryMatch{std::move(*shorts[i]), std::move(names[i])});
  }
  if (matches.empty()) fail(error::FileNotFound, place::SearchNothingFound);
  std::sort(matches.begin(), matches.end(), [](const DirectoryMatch& a, const DirectoryMatch& b) {
    return a.short_name.name + a.short_name.ext < b.short_name.name + b.short_name.ext;
  });
  return matches;
}

}  // namespace kestra
