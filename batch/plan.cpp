/*
 * Gathers the inputs of a run into a Plan and settles, before any conversion, which of them are
 * refused. The Planner takes the paths of the command line first and the names of the list after
 * them; a directory is expanded by a TreeWalk under -r. Each find becomes a PlannedFile, and one
 * that has a problem points by index into the plan's problems. Once all names are in, a last pass
 * refuses outputs that an earlier file already has. Output names are not stored: output_of makes
 * them again from the command, the suffix and the walked directories.
 */
#include "batch/plan.h"

#include <functional>
#include <memory>
#include <unordered_map>

#include "batch/output_names.h"
#include "batch/name_list.h"
#include "batch/shown.h"
#include "batch/tree_walk.h"
#include "platform/failure.h"

namespace kestra {
namespace {

class Planner {
 public:
  Planner(const BatchCommand& command, const BatchIo& io) : command_(command), io_(io) {
    // The plan keeps this pointer and output_of reads through it, so the command must outlive the
    // plan.
    plan_.command = &command;
    plan_.suffix = output_suffix(command);
  }

  Plan run() {
    // The two-path form: paths[0] is the input and output_of gives paths[1]. With one output there
    // is nothing to compare.
    if (!command_.output_dir) {
      take_file(command_.paths[0]);
    } else {
      for (const std::string& path : command_.paths) take(path);
      // Read after the command line's paths, so a path given there keeps its output name against
      // one from the list.
      if (command_.files.files_from) read_list(*command_.files.files_from);
      refuse_outputs_given_twice();
    }
    // Comes after the last add() to the set, which take_file makes for each input whose status is
    // known.
    plan_.inputs.seal();
    return std::move(plan_);
  }

 private:
  void problem(std::string input, PlanProblem p) {
    PlannedFile file{std::move(input)};
    // The size before the push is the index the new problem gets.
    file.problem = static_cast<std::uint32_t>(plan_.problems.size());
    plan_.problems.push_back(std::move(p));
    plan_.files.push_back(std::move(file));
  }

  // A FILE: walked when it is a directory and -r is given.
  void take(const std::string& path) {
    FileStatus status;
    // A directory without -r, or a path whose status fails, goes on to take_file and is planned
    // like a file, with no problem noted here.
    if (command_.files.recursive && io_.fs.status(path, true, status) == 0 &&
        status.kind == FileKind::directory) {
      walk(path);
      return;
    }
    take_file(path);
  }

  void take_file(std::string path, std::uint32_t walked_from = NotWalked, std::uint32_t below_at = 0) {
    FileStatus status;
    const bool known = path == "-" ? standard_input_status(status) : io_.fs.status(path, true, status) == 0;
    if (known) plan_.inputs.add(status);
    if (known && status.kind == FileKind::regular) {
      if (plan_.total_bytes) *plan_.total_bytes += status.size;
    } else if (path == "-") {
      // Standard input that is no regular file has no size to count. Once reset, the total stays
      // unknown, since later sizes are added only while it has a value.
      plan_.total_bytes.reset();
    }
    plan_.files.push_back({std::move(path), walked_from, below_at, NoProblem});
  }

  bool standard_input_status(FileStatus& out) {
    std::unique_ptr<HostFile> input;
    return io_.fs.adopt_standard(io_.input_fd, input) == 0 && input->status(out) == 0;
  }

  void walk(const std::string& directory) {
    // Files refer to their directory by index, which stays right when the vector grows or the plan
    // is moved.
    const auto root = static_cast<std::uint32_t>(plan_.walked.size());
    plan_.walked.push_back(directory);
    // The outputs of an earlier run mirrored inside the tree are not
    // converted again.
    std::optional<FileStatus> output_dir;
    FileStatus status;
    // If the output directory does not exist yet, output_dir stays empty and the walk has nothing
    // to leave out.
    if (io_.fs.status(*command_.output_dir, true, status) == 0 &&
        status.kind == FileKind::directory)
      output_dir = status;
    TreeWalk walk(io_.fs, directory, [this](const WalkProblem& p) { walk_problem(p); }, output_dir);
    while (auto file = walk.next()) {
      // For "arch/sub/A.WS" (13) with the relative part "sub/A.WS" (8) this is 5, where output_of
      // later cuts the path. It must be worked out before the path is moved away.
      const auto below_at = static_cast<std::uint32_t>(file->path.size() - file->relative.size());
      take_file(std::move(file->path), root, below_at);
    }
  }

  void walk_problem(const WalkProblem& p) {
    PlanProblem found;
    // The first two cases keep the default failure = true; the other three are notes about
    // something left out on purpose.
    switch (p.why) {
      case WalkSkip::unreadable: found.reason = system_message(p.error); break;
      case WalkSkip::not_ordinary: found.reason = "not an ordinary file"; break;
      case WalkSkip::directory_link:
        found.reason = "a link to a directory, not followed";
        found.failure = false;
        break;
      case WalkSkip::loop:
        found.reason = "a directory inside itself, walked once";
        found.failure = false;
        break;
      case WalkSkip::left_out:
        found.reason = "the output directory, not walked";
        found.failure = false;
        break;
    }
    found.message = shown_name(p.path, false) + ": " + found.reason;
    problem(p.path, std::move(found));
  }

  // The names of a --files-from list, one at a time.
  void read_list(const std::string& list_path) {
    const std::string list_name = shown_name(list_path, false);
    // A problem of the list takes an entry in the plan under the list's own path, so it is
    // reported along with the files.
    const auto list_problem = [&](const std::string& reason) {
      problem(list_path, {"", list_name + ": " + reason, reason, true});
    };
    std::unique_ptr<HostFile> list;
    const int e = list_path == "-" ? io_.fs.adopt_standard(io_.input_fd, list)
                                   : io_.fs.open_read(list_path, list);
    if (e != 0) return list_problem(system_message(e));
    NameList names(*list, command_.files.nul_separated);
    const std::string entry_word = command_.files.nul_separated ? "name " : "line ";
    for (std::string name;;) {
      const NameList::Next next = names.next(name);
      if (next == NameList::Next::end) break;
      const std::string where = entry_word + std::to_string(names.entry());
      switch (next) {
        case NameList::Next::name:
          // A name in a list is a file's, never standard input.
          take(name == "-" ? "./-" : name);
          break;
        case NameList::Next::failed:
          // Reading stops here, but the names taken before the failure stay in the plan.
          list_problem(system_message(names.error()));
          return;
        case NameList::Next::too_long:
          list_problem(where + ": a name longer than any path, skipped");
          break;
        case NameList::Next::holds_nul:
          list_problem(where + ": holds a NUL byte (a list for -0?), skipped");
          break;
        case NameList::Next::end:
          break;
      }
    }
    (void)list->close();
  }

  // The first input keeps an output name; any other that would have it is
  // refused.
  void refuse_outputs_given_twice() {
    // Maps the hash of an output to a file's index. Different outputs can share a hash, so several
    // entries per key are allowed, and a match counts only after the full names compare equal.
    std::unordered_multimap<std::size_t, std::uint32_t> seen;
    seen.reserve(plan_.files.size());
    const std::hash<std::string> hash;
    for (std::size_t i = 0; i < plan_.files.size(); ++i) {
      PlannedFile& file = plan_.files[i];
      // A file already refused writes nothing, so it claims no output name.
      if (file.problem != NoProblem) continue;
      std::string output = plan_.output_of(file);
      const std::size_t h = hash(output);
      std::optional<std::uint32_t> first;
      for (auto [at, end] = seen.equal_range(h); at != end; ++at) {
        if (plan_.output_of(plan_.files[at->second]) == output) {
          first = at->second;
          break;
        }
      }
      // Only the first holder is entered. With ".txt", "a/X.WS" and "b/X.WS" both give
      // "OUT/X.txt": the second is refused, and a third would be refused against the first too.
      if (!first) {
        seen.emplace(h, static_cast<std::uint32_t>(i));
        continue;
      }
      const std::string& earlier = plan_.files[*first].input;
      PlanProblem twice;
      twice.reason = "also the output of " + earlier;
      twice.message = shown_name(file.input, false) + ": not converted, " +
                      shown_name(output, true) + " is already the output of " +
                      shown_name(earlier, false);
      // Moved only now, because the message above still needs the name.
      twice.output = std::move(output);
      file.problem = static_cast<std::uint32_t>(plan_.problems.size());
      plan_.problems.push_back(std::move(twice));
    }
  }

  const BatchCommand& command_;
  const BatchIo& io_;
  Plan plan_;
};

}  // namespace

std::string Plan::output_of(const PlannedFile& file) const {
  if (!command->output_dir) return command->paths[1];
  if (file.walked_from != NotWalked)
    return output_for_walked(*command->output_dir, walked[file.walked_from],
                             std::string_view(file.input).substr(file.below_at), suffix);
  return output_for_file(*command->output_dir, file.input, suffix);
}

std::size_t Plan::convertible() const {
  std::size_t n = 0;
  for (const PlannedFile& file : files) n += file.problem == NoProblem;
  return n;
}

Plan make_plan(const BatchCommand& command, const BatchIo& io) {
  return Planner(command, io).run();
}

}  // namespace kestra
