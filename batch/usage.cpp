#include "batch/usage.h"

#include <string>

namespace kestra {
namespace {

// The one synopsis: usage errors, --help, the README and the manual page
// all show these forms.
constexpr std::string_view Synopsis =
    "usage: kestra to-wordstar [--lf] [--utf8] [--quiet] INPUT OUTPUT\n"
    "       kestra from-wordstar [--strip-soft-returns] [--strip-dot-commands]\n"
    "                            [--identify-codes] [--unix] [--quiet] INPUT OUTPUT\n"
    "       kestra COMMAND [flags] [--quiet] [--jobs N] --output-dir DIR FILE...\n"
    "       kestra\n"
    "       kestra --help | --version\n";

constexpr std::string_view Details =
    "\n"
    "With no arguments, kestra is the interactive converter between plain DOS\n"
    "text files and WordStar documents, on an 80 x 25 text screen. With a\n"
    "command it converts files from the command line and writes exactly the\n"
    "bytes that the interactive program writes for the same file and answers.\n"
    "\n"
    "Commands:\n"
    "  to-wordstar     plain text to a WordStar document (menu choice O)\n"
    "  from-wordstar   a WordStar document to plain text (menu choice W)\n"
    "\n"
    "INPUT and OUTPUT are paths; - is standard input or standard output. INPUT\n"
    "must be an ordinary file. OUTPUT, if it exists, must be an ordinary file\n"
    "other than the input; it is replaced only once the conversion is complete.\n"
    "\n"
    "from-wordstar flags, the answers to the program's three questions (without\n"
    "a flag the answer is H, R and S):\n"
    "  --strip-soft-returns   S: join the lines of a paragraph (else H: hard)\n"
    "  --strip-dot-commands   S: drop print-control dot lines (else R: retain)\n"
    "  --identify-codes       I: show control codes as <<^B>> (else S: strip)\n"
    "  --unix                 LF line ends; the output ends with its last line\n"
    "                         (no end-marker line, no 0x1A, no 128-byte fill)\n"
    "\n"
    "to-wordstar flags:\n"
    "  --lf                   a lone LF also ends a line, as CR LF does\n"
    "  --utf8                 the input is UTF-8; it is written in code page 437,\n"
    "                         and a character that code page 437 lacks is an\n"
    "                         error (nothing is written)\n"
    "\n"
    "Options:\n"
    "  --output-dir DIR       convert each FILE to DIR/its name, several at once\n"
    "  --jobs N               convert at most N files at once (default: one per core)\n"
    "  --quiet                no progress bar on the terminal\n"
    "  --                     what follows are file names\n"
    "\n"
    "A file that cannot be read or written is named on standard error and the\n"
    "other files go on. Exit status: 0 all converted, 1 a file failed, 2 bad usage.\n";

constexpr std::string_view MoreHelp = "Try 'kestra --help' for more.\n";

}  // namespace

std::string_view usage_text() {
  static const std::string text = std::string(Synopsis) + std::string(MoreHelp);
  return text;
}

std::string_view help_text() {
  static const std::string text = std::string(Synopsis) + std::string(Details);
  return text;
}

}  // namespace kestra
