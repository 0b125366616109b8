/*
 * Holds the wording of the command line's help as constant blocks and joins them into one text for
 * a usage error, one for the whole program and one for each command. Blocks that several texts
 * need are written once and shared, so a change to one shows in each text that includes it. The
 * joined strings are built on first use and kept until the program ends, which is why callers can
 * be given views of them. Nothing here parses options: the wording has to be kept in step with the
 * code that does.
 */
#include "batch/usage.h"

#include <string>

namespace kestra {
namespace {

// The one synopsis: usage errors, --help, the README and the manual page
// all show these forms.
constexpr std::string_view Synopsis =
    "usage: kestra to-wordstar [--lf] [--utf8] [OPTION]... [INPUT [OUTPUT]]\n"
    "       kestra from-wordstar [FLAG]... [OPTION]... [INPUT [OUTPUT]]\n"
    "       kestra COMMAND [FLAG]... [OPTION]... -o OUTPUT [INPUT]\n"
    "       kestra COMMAND [FLAG]... [OPTION]... -t DIR [-r] FILE...\n"
    "       kestra COMMAND [FLAG]... [OPTION]... -t DIR [-r] --files-from LIST [-0]\n"
    "       kestra info [--json] FILE...\n"
    "       kestra COMMAND --help\n"
    "       kestra\n"
    "       kestra --help | --version\n";

// The same forms for one command.
constexpr std::string_view ToWordStarSynopsis =
    "usage: kestra to-wordstar [--lf] [--utf8] [OPTION]... [INPUT [OUTPUT]]\n"
    "       kestra to-wordstar [--lf] [--utf8] [OPTION]... -o OUTPUT [INPUT]\n"
    "       kestra to-wordstar [--lf] [--utf8] [OPTION]... -t DIR [-r] FILE...\n"
    "       kestra to-wordstar [--lf] [--utf8] [OPTION]... -t DIR [-r]\n"
    "                          --files-from LIST [-0]\n";

// These forms repeat in full what the general synopsis partly gives under COMMAND, so a changed
// form has to be edited in both. The wrapped last line is indented by 28 columns, 7 for the
// margin, 7 for the program's name and 14 for the command's, to stand under the first flag.
constexpr std::string_view FromWordStarSynopsis =
    "usage: kestra from-wordstar [FLAG]... [OPTION]... [INPUT [OUTPUT]]\n"
    "       kestra from-wordstar [FLAG]... [OPTION]... -o OUTPUT [INPUT]\n"
    "       kestra from-wordstar [FLAG]... [OPTION]... -t DIR [-r] FILE...\n"
    "       kestra from-wordstar [FLAG]... [OPTION]... -t DIR [-r]\n"
    "                            --files-from LIST [-0]\n";

// The same form as the info line of the general synopsis, kept as a block of its own because the
// info help starts with it.
constexpr std::string_view InfoSynopsis = "usage: kestra info [--json] FILE...\n";

// Part of the whole help only. The newline at its start makes the blank line after the synopsis,
// as the blocks are joined with nothing between them.
constexpr std::string_view Program =
    "\n"
    "With no arguments, kestra is the interactive converter between plain DOS\n"
    "text files and WordStar documents, on an 80 x 25 text screen. With a\n"
    "command it converts files from the command line; without the flags for\n"
    "today's text it writes exactly the bytes that the interactive program\n"
    "writes for the same file and answers.\n"
    "\n"
    "Commands:\n"
    "  to-wordstar     plain text to a WordStar document (menu choice O)\n"
    "  from-wordstar   a WordStar document to plain text (menu choice W)\n"
    "  info            what each FILE is, and the command that converts it well\n";

// Takes the place, in this command's own help, of the command list in the whole help, which has
// just a line for it.
constexpr std::string_view ToWordStarIntro =
    "\n"
    "Plain text to a WordStar document, as the interactive program's choice O\n"
    "converts it: the line ends inside a paragraph become soft returns.\n";

// The counterpart for the other direction. It names the flags for today's text early, because
// without them the output follows the interactive program.
constexpr std::string_view FromWordStarIntro =
    "\n"
    "A WordStar document to plain text, as the interactive program's choice W\n"
    "converts it, or, with --utf8, --modern or --markdown, to text for today's\n"
    "tools.\n";

// Shared by the whole help and by both conversion commands, so its wording must hold for either
// direction and it speaks of COMMAND, not of one name. The info help leaves it out, since that
// command's form takes no output and no options but its own.
constexpr std::string_view Paths =
    "\n"
    "INPUT and OUTPUT are paths; - is standard input or standard output, and\n"
    "one left out is - too, so that kestra COMMAND < IN > OUT is a filter.\n"
    "INPUT must be an ordinary file. OUTPUT, if it exists, must be an ordinary\n"
    "file other than the input; it is replaced only once the conversion is\n"
    "complete.\n"
    "\n"
    "Files and names:\n"
    "  -o, --output FILE      the OUTPUT (then at most one INPUT)\n"
    "  -t, --output-dir DIR   convert each FILE to DIR/its name, several at once\n"
    "                         (DIR and the directories above it are made as\n"
    "                         needed)\n"
    "  -r, --recursive        convert the files in the directories among the\n"
    "                         FILEs, each tree mirrored below DIR with its own\n"
    "                         name (arch/sub/A.WS becomes DIR/arch/sub/A.WS)\n"
    "  --files-from LIST      more FILEs: the names in LIST, one a line (empty\n"
    "                         lines are skipped); - is standard input\n"
    "  -0, --null             the names in LIST end with a NUL byte instead,\n"
    "                         as find -print0 writes them\n"
    "  --suffix .EXT          each output in DIR named with its input's last\n"
    "                         extension replaced (ONE.WS becomes ONE.EXT)\n"
    "  -n, --no-clobber       keep an output that exists (it counts as skipped)\n"
    "  -p, --preserve         give each output its input's modification time\n"
    "  --dry-run              tell what would be converted to what; touch nothing\n"
    "\n"
    "Other options:\n"
    "  -j, --jobs N           convert at most N files at once (default: one per\n"
    "                         core)\n"
    "  -q, --quiet            no progress bar, no notes and no summary\n"
    "  -v, --verbose          a summary at the end of a run of more than one\n"
    "                         file, even when standard error is no terminal (the\n"
    "                         later of -q and -v wins)\n"
    "  -h, --help             this help\n"
    "  --                     what follows are file names\n"
    "\n"
    "Short flags combine: -rnp is -r -n -p; -j4, -tDIR and -rt DIR take their\n"
    "values as -j 4 and -t DIR do. A long option takes its value after = or as\n"
    "the next argument.\n";

// The letters in front of the first three meanings are the answers to three separate questions, so
// S differs by place: it joins lines in the first, drops dot lines in the second, and in the third
// is the default that strips codes. Giving -s alone therefore means the answers S, R and S.
constexpr std::string_view FromWordStarFlags =
    "\n"
    "from-wordstar flags, the answers to the program's three questions (without\n"
    "a flag the answer is H, R and S):\n"
    "  -s, --strip-soft-returns  S: join the lines of a paragraph (else H: hard)\n"
    "  -d, --strip-dot-commands  S: drop print-control dot lines (else R: retain)\n"
    "  -i, --identify-codes      I: show control codes as <<^B>> (else S: strip)\n"
    "  -u, --unix                LF line ends; the output ends with its last line\n"
    "                            (no end-marker line, no 0x1A, no 128-byte fill)\n"
    "\n"
    "from-wordstar flags for today's text:\n"
    "  --utf8                 UTF-8 text, each file read by its kind: a WordStar\n"
    "                         5 to 7 document, a 3.x or 4.x one, DOS text or\n"
    "                         UTF-8 text\n"
    "  --codepage 437|850     the DOS code page of characters beyond ASCII\n"
    "  --comments             keep comments, as [comment: text]\n"
    "  --as ws4|ws5|cp437|utf8\n"
    "                         read every file as this kind, whatever it seems\n"
    "  --modern               readable text: --utf8 -u -s -d with the codes\n"
    "                         stripped (-i shows them), dot lines, soft spaces\n"
    "                         and soft hyphens gone\n"
    "  --markdown             --modern with emphasis and notes as Markdown;\n"
    "                         outputs in DIR are named NAME.md\n"
    "  --force                replace an OUTPUT that is a WordStar document, and\n"
    "                         convert binary data under --utf8\n"
    "--codepage, --comments and --as go with --utf8 (or --modern or --markdown,\n"
    "which imply it).\n";

// Here --utf8 describes the input, while for from-wordstar it describes the output, so each block
// needs its own heading where the whole help shows both. The bytes described are those Utf8ToCp437
// writes with triples: U+00E9 is 82h in code page 437 and comes out as 1B 82 1C. Change the two
// together.
constexpr std::string_view ToWordStarFlags =
    "\n"
    "to-wordstar flags:\n"
    "  --lf                   a lone LF also ends a line, as CR LF does\n"
    "  --utf8                 the input is UTF-8; it is written in code page 437,\n"
    "                         and a character that code page 437 lacks is an\n"
    "                         error (nothing is written). Each character beyond\n"
    "                         ASCII is written as WordStar's own extended\n"
    "                         character, 1B xx 1C (a change: earlier releases\n"
    "                         wrote the bare byte, which WordStar reads as\n"
    "                         another letter ending a word)\n";

// Used in the info help alone; the whole help has the short line in its command list instead.
constexpr std::string_view InfoIntro =
    "\n"
    "For each FILE (- is standard input) one short block: what it is (a\n"
    "WordStar document and its release, DOS text, UTF-8 text or binary data),\n"
    "its size, the evidence, the dot commands and codes it uses, and the\n"
    "command that would convert it well.\n";

// Lists -h itself because the info help lacks the shared options block, where the other commands'
// help has it. The whole help includes both blocks and so shows -h twice.
constexpr std::string_view InfoFlags =
    "\n"
    "info flags:\n"
    "  --json                 one JSON object a line, a line for each FILE\n"
    "  -h, --help             this help\n";

// Closes the whole help as well as the two conversion helps, so a change to the meaning of an exit
// status has to be made here and in the info ending.
constexpr std::string_view ConversionEnd =
    "\n"
    "A file that cannot be read or written is named on standard error and the\n"
    "other files go on. Exit status: 0 all converted, 1 a file failed, 2 bad usage.\n";

// Separate from the conversion ending because info converts nothing: its 0 and 1 tell whether the
// FILEs could be read.
constexpr std::string_view InfoEnd =
    "\n"
    "Exit status: 0 every FILE read, 1 a FILE could not be read, 2 bad usage.\n";

// Has no newline in front, unlike most blocks, so it follows the last form of the synopsis
// directly.
constexpr std::string_view MoreHelp = "Try 'kestra --help' for more.\n";

// Appends the parts in order and adds nothing between them, so each block must bring its own line
// ends and leading blank line. The nine lines of the general synopsis and the one line after them
// make a usage error of ten lines.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

}  // namespace

// The string is static because the view returned points into it; a local one would be gone before
// the caller could print it.
std::string_view usage_text() {
  static const std::string text = joined({Synopsis, MoreHelp});
  return text;
}

// Gives a view of the same string as asking for HelpTopic::all, so the two cannot drift apart.
std::string_view help_text() { return help_text(HelpTopic::all); }

std::string_view help_text(HelpTopic topic) {
  // The first call builds all four texts, whatever the topic, and later calls only choose among
  // them. Initialization of local statics is thread-safe, so no lock is needed.
  static const std::string all = joined({Synopsis, Program, Paths, FromWordStarFlags,
                                         ToWordStarFlags, InfoFlags, ConversionEnd});
  static const std::string to = joined(
      {ToWordStarSynopsis, ToWordStarIntro, Paths, ToWordStarFlags, ConversionEnd});
  static const std::string from = joined(
      {FromWordStarSynopsis, FromWordStarIntro, Paths, FromWordStarFlags, ConversionEnd});
  static const std::string info = joined({InfoSynopsis, InfoIntro, InfoFlags, InfoEnd});
  switch (topic) {
    case HelpTopic::to_wordstar: return to;
    case HelpTopic::from_wordstar: return from;
    case HelpTopic::info: return info;
    // Leaves the switch for the return below it, which also serves a value that no case names, so
    // the function has a result for any topic.
    case HelpTopic::all: break;
  }
  return all;
}

}  // namespace kestra
