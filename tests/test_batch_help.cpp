// The help of the command line: the whole help and each command's name
// every option that command takes, with its short letter, and no option
// of another command; every line fits an 80-column terminal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "batch/option_table.h"
#include "batch/usage.h"

namespace kestra {
namespace {

struct Topic {
  HelpTopic topic;
  // A bit set, tested with & against each row's own set. The whole help takes Converters | Info,
  // so a row of either group counts as its own.
  unsigned commands;  // whose options it tells
  std::string_view first_line;
};

constexpr Topic Topics[] = {
    {HelpTopic::all, Converters | Info, "usage: kestra to-wordstar "},
    {HelpTopic::to_wordstar, ToWordStar, "usage: kestra to-wordstar "},
    {HelpTopic::from_wordstar, FromWordStar, "usage: kestra from-wordstar "},
    {HelpTopic::info, Info, "usage: kestra info "},
};

// Goes on past a hit that is only part of a longer word: in "--utf8x --utf8" the hit at 0 fails on
// its end and the one at 8 passes.
bool mentions(std::string_view text, std::string_view word) {
  // A whole option: "--utf8" is not found in "--utf8x", nor "-s" in "-sd".
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    // The test for 0 comes first, so the byte before the text is never read. The '[' lets a
    // synopsis form such as "[--lf]" count.
    const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '[' || text[at - 1] == '\n';
    const bool ends = end == text.size() || std::string_view(" ,]=\n").find(text[end]) != std::string_view::npos;
    if (starts && ends) return true;
  }
  return false;
}

TEST(BatchHelp, EachTopicTellsItsOwnOptionsAndNoOthers) {
  for (const Topic& t : Topics) {
    const std::string_view text = help_text(t.topic);
    EXPECT_TRUE(text.starts_with(t.first_line)) << text.substr(0, 80);
    for (const OptionRow& o : option_table()) {
      // Checked both ways: a row of this topic must be mentioned, and one of another command must
      // not be, even in running text.
      const bool own = (o.commands & t.commands) != 0;
      EXPECT_EQ(mentions(text, o.name), own) << o.name << " in the help of " << t.first_line;
      // A letter of '\0' means the option has no short form. For letter n and name "--x" the help
      // must hold "-n, --x", so the two stand together.
      if (own && o.letter != '\0') {
        const std::string both = "-" + std::string(1, o.letter) + ", " + std::string(o.name);
        EXPECT_NE(text.find(both), std::string_view::npos) << both << " in " << t.first_line;
      }
    }
  }
  EXPECT_EQ(help_text(), help_text(HelpTopic::all));
}

TEST(BatchHelp, EveryLineFitsEightyColumns) {
  std::vector<std::string_view> texts = {usage_text()};
  for (const Topic& t : Topics) texts.push_back(help_text(t.topic));
  for (const std::string_view text : texts) {
    ASSERT_TRUE(text.ends_with("\n"));
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
      // Bytes are counted, so the longest line allowed is 79. A tab would be one byte but several
      // columns, hence the next check.
      EXPECT_LT(line.size(), 80u) << line;
      EXPECT_EQ(line.find('\t'), std::string::npos) << line;
      EXPECT_FALSE(line.ends_with(" ")) << line;
    }
  }
}

// A command's forms are the whole synopsis's forms for that command: the
// same words, with the command named where the whole says COMMAND.
TEST(BatchHelp, EachCommandsFormsAreTheSynopsisForms) {
  // Gives one string per form, from the text before the first blank line, with indents removed and
  // wrapped forms joined by one space.
  const auto forms = [](std::string_view text) {
    std::vector<std::string> out;
    std::istringstream lines{std::string(text.substr(0, text.find("\n\n")))};
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("usage: ")) line.erase(0, 7);
      const std::size_t word = line.find_first_not_of(' ');
      // A line that does not begin with "kestra " belongs to the form above it: "kestra a [X]" and
      // "  [Y]" become "kestra a [X] [Y]".
      if (word == std::string::npos || line.compare(word, 7, "kestra ") != 0) {
        out.back() += " " + line.substr(word);  // a form's second line
        continue;
      }
      out.push_back(line.substr(word));
    }
    return out;
  };
  const std::vector<std::string> all = forms(help_text(HelpTopic::all));
  const auto in_synopsis = [&](std::string form, std::string_view command) {
    // Taken by value, since the replacement below must not change the list that later forms are
    // compared with.
    for (std::string general : all) {
      // The 17 below is the length of this text. A general form without it is compared as it
      // stands.
      if (const std::size_t at = general.find("COMMAND [FLAG]..."); at != std::string::npos) {
        general.replace(at, 17, std::string(command) +
                                    (command == "to-wordstar" ? " [--lf] [--utf8]" : " [FLAG]..."));
      }
      if (general == form) return true;
    }
    return false;
  };
  for (const auto& [topic, command] : {std::pair{HelpTopic::to_wordstar, "to-wordstar"},
                                       std::pair{HelpTopic::from_wordstar, "from-wordstar"},
                                       std::pair{HelpTopic::info, "info"}}) {
    const std::vector<std::string> own = forms(help_text(topic));
    // With no forms at all, the loop below would pass without checking anything.
    ASSERT_FALSE(own.empty());
    for (const std::string& form : own) EXPECT_TRUE(in_synopsis(form, command)) << form;
  }
  // The loop only proves that each form is in the synopsis; the count also notices when one goes
  // missing here.
  EXPECT_EQ(forms(help_text(HelpTopic::from_wordstar)).size(), 4u);
}

TEST(BatchHelp, UsageIsTheSynopsisAndWhereToLearnMore) {
  const std::string_view usage = usage_text();
  // Everything before "Try " must open the whole help word for word, so a change to the synopsis
  // has to reach both texts.
  EXPECT_TRUE(help_text().starts_with(usage.substr(0, usage.find("Try "))));
  EXPECT_TRUE(usage.ends_with("\nTry 'kestra --help' for more.\n"));
}

}  // namespace
}  // namespace kestra
