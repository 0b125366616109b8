#pragma once
// The state that the dialogue shares across screens and cycles, held in one
// object that is passed to the code that needs it.
#include <optional>
#include <string>
#include <string_view>

#include "from_wordstar/neuter.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/dos_names.h"
#include "platform/host_fs.h"
#include "platform/keys.h"
#include "platform/ui.h"

namespace kestra {

enum class ConversionMode { None = 0, PlainToWordStar = 1, WordStarToPlain = 2 };

// The step a failure arose in: all that `recover` looks at.
enum class FailureStep { OpenInput, OpenOutput, Listing, Other };

struct Program {
  Console& console;
  Ui& ui;
  Channels& channels;
  HostFs& fs;
  const Drives& drives;

  ConversionMode conversion_mode = ConversionMode::None;
  NeuterOptions neuter_options;
  NeuterState neuter_state;
};

// How the interactive program ended, for main() to act on once the
// terminal is given back.
struct RunOutcome {
  int status = 0;
  // Lines to show on the normal screen after the terminal is restored
  // (the failure report, "*Break*"), so they stay on view: the same rows
  // and line ends as the program's own screen ends with.
  std::string report;
  // A signal that asked us to stop; main() re-raises it.
  int signal = 0;
};

// start_up.cpp. The program never comes back from start_up: every way out
// is an exception that run_interactive catches.
[[noreturn]] void start_up(Program& p);
void show_notice(Program& p);
[[noreturn]] void main_menu(Program& p);
void new_screen(Program& p);
[[noreturn]] void end_program(Program& p);
// Waits for a key with the cursor shown at `column` of the current row.
Key wait_for_key(Program& p, int column);
// The key echoed at the cursor in the current colour, as any text is shown;
// a bell it rings is sounded at once.
void echo_key(Program& p, Key key);

// mode_screens.cpp
void plain_to_wordstar_screen(Program& p);
void wordstar_to_plain_dialogue(Program& p);
bool ask_option(Program& p, std::string_view first_line, std::string_view second_line,
                std::string_view true_letters, std::string_view false_letters);
void show_neuter_summary(Program& p);

// file_dialogue.cpp
// Asks for both names and opens both channels; returns the output file's
// name, or "" when Enter alone at the input question means back to the menu.
std::string ask_file_names(Program& p);
// Shows the listing that an entry beginning with "?" asks for; returns the
// name the entry stands for afterwards ("?b" lists drive B and is "b:").
std::string list_request(Program& p, std::string_view entry);
void list_directory(Program& p, std::string_view pattern);
void complete_file(Program& p);

// cycles.cpp
void soften_cycle(Program& p);
void neuter_cycle(Program& p);

// recover.cpp
enum class ResumePoint { WholeDialogue, OutputQuestion };

// How the file-name dialogue answers a failure of one of its steps; the
// dialogue carries it out in this order: the close, the beep, the message
// (a line of its own text), then the resume.
struct Recovery {
  enum class Close { AllChannels, OutputChannel };
  Close close;
  std::string_view message;
  ResumePoint resume;
};

// What a failure in `step` calls for; none when it ends the program with
// the failure report. Only the step counts, never the failure's code.
std::optional<Recovery> recover(FailureStep step);
// Shows the report of a failure that ends the program, closes the files
// and says how the program ends.
RunOutcome failure_report(Program& p, const Failure& failure);

// run.cpp: the whole interactive program, from start-up to its end.
RunOutcome run_interactive(Console& console, Ui& ui, Channels& channels, HostFs& fs,
                           const Drives& drives);

}  // namespace kestra
