#pragma once
// The state that the dialogue shares across screens and cycles, held in one
// object that is passed to the code that needs it.
#include <string>

#include "from_wordstar/neuter.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/dos_names.h"
#include "platform/host_fs.h"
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
  // The last name typed in the file-name dialogue.
  std::string file_name;
};

// How the interactive program ended, for main() to act on once the
// terminal is given back.
struct RunOutcome {
  int status = 0;
  // Lines to show on the normal screen after the terminal is restored
  // (the failure report, "*Break*"), so they stay on view.
  std::string report;
  // A signal that asked us to stop; main() re-raises it.
  int signal = 0;
};

// start_up.cpp
void start_up(Program& p);
void show_notice(Program& p);
void main_menu(Program& p);
void new_screen(Program& p);
[[noreturn]] void end_program(Program& p);
// Waits for a key with the cursor shown at `column` of the current row.
std::string wait_for_key(Program& p, int column);

// mode_screens.cpp
void plain_to_wordstar_screen(Program& p);
void wordstar_to_plain_dialogue(Program& p);
bool ask_option(Program& p, std::string_view first_line, std::string_view second_line,
                std::string_view true_letters, std::string_view false_letters);
void show_neuter_summary(Program& p);

// file_dialogue.cpp
const std::string& ask_file_names(Program& p);
void list_request(Program& p);
void list_directory(Program& p, std::string_view pattern);
void complete_file(Program& p);

// cycles.cpp
void soften_cycle(Program& p);
void neuter_cycle(Program& p);

// recover.cpp
enum class ResumePoint { WholeDialogue, OutputQuestion };
ResumePoint recover(Program& p, const Failure& failure, FailureStep step);
[[noreturn]] void failure_report(Program& p, const Failure& failure);

// run.cpp: the whole interactive program, from start-up to its end.
RunOutcome run_interactive(Console& console, Ui& ui, Channels& channels, HostFs& fs,
                           const Drives& drives);

}  // namespace kestra
