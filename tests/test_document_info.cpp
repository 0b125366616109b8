// What `info` says of a file: the kind, the evidence over the whole file,
// the command that would convert it, as text and as JSON.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "from_wordstar/document_info.h"
#include "support/memory_files.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

using namespace std::string_literals;

// Surveys files held in memory and checks what is reported of them. Bytes go through a ByteSource
// into survey(), and the resulting DocumentInfo feeds info_text(), info_json() and advice(), while
// its detection alone feeds classic_form_warning() and reading_note(). The test of long runs goes
// below that and drives a Decoder itself, to see its counters under different options. The tests
// share no state, so they may run in any order. Most expected strings are compared whole, so a
// change of wording in a report has to be made here too.
DocumentInfo survey_of(const std::string& file, std::size_t block = ByteSource::DefaultBlockSize) {
  ByteSource source(std::make_unique<test::MemoryInput>(file), block);
  return survey(source);
}

// The counters lie in one flat table of 26 by 26, the first letter choosing the row. "pa" is 15 *
// 26 + 0 = 390 and "he" is 7 * 26 + 4 = 186. The name must begin with two lower-case letters, as
// any other character gives a wrong index.
std::uint64_t dot_count(const DocumentInfo& info, std::string_view name) {
  return info.evidence.dot_commands[static_cast<std::size_t>(name[0] - 'a') * 26 +
                                    static_cast<std::size_t>(name[1] - 'a')];
}

TEST(DocumentInfo, NamesProjectWsWithItsDotCommands) {
  const DocumentInfo info = survey_of(test::test_data("PROJECT.WS"));
  EXPECT_EQ(info.detection.kind, DocumentKind::ws4);
  EXPECT_EQ(info.size, 55808u);
  EXPECT_EQ(dot_count(info, "pa"), 18u);
  EXPECT_EQ(dot_count(info, "he"), 1u);
  EXPECT_EQ(dot_count(info, "lh"), 1u);
  EXPECT_EQ(dot_count(info, "pn"), 1u);
  // Soft returns and word ends are held to lower bounds, while the dot commands above are exact.
  EXPECT_GT(info.evidence.soft_returns, 600u);
  EXPECT_GT(info.evidence.word_ends, 7000u);
  EXPECT_EQ(info.evidence.extended, 0u);
  const std::string text = info_text(info, "PROJECT.WS");
  EXPECT_EQ(text.substr(0, text.find('\n')), "PROJECT.WS: WordStar 3.x/4.x document, 55808 bytes");
  // The commands come by falling count, and those with equal counts by letter: .he, .lh and .pn
  // all have 1.
  EXPECT_NE(text.find("  dot commands: .pa 18, .sr 3, .uj 2, .he 1, .lh 1, .pn 1\n"), std::string::npos);
  EXPECT_NE(text.find("  control codes: ^S underline 132, "), std::string::npos);
  EXPECT_NE(text.find("  convert: kestra from-wordstar --modern PROJECT.WS PROJECT.txt\n"),
            std::string::npos);
  // The whole file is counted, whatever the blocks it is read in.
  const DocumentInfo small = survey_of(test::test_data("PROJECT.WS"), 7);
  // Blocks of 7 bytes cut lines, dot commands and code pairs at arbitrary places, so a counter
  // that forgot its state between two blocks would differ here.
  EXPECT_EQ(small.evidence.dot_commands, info.evidence.dot_commands);
  EXPECT_EQ(small.evidence.codes, info.evidence.codes);
  EXPECT_EQ(small.evidence.word_ends, info.evidence.word_ends);
}

// Long runs count every byte, whether soft spaces come as text (as the
// classic rules take them), as their own events (as info reads them) or
// as marks in the text (as --modern takes them).
TEST(DocumentInfo, CountsLongRunsWhole) {
  // The sink drops what it is given, because this test looks at the decoder's own counters and not
  // at its output.
  class Ignore final : public DecodedSink {
   public:
    void text(std::string_view) override {}
    void wide(std::string_view, std::size_t) override {}
    void code(std::uint8_t) override {}
    void soft_space() override {}
    void note_begin(NoteKind, unsigned) override {}
    void note_end() override {}
  };
  // E1h is "a" with bit 7 set and A0h is a space with bit 7 set. The 5000 pairs give 5000 word
  // ends and 5000 soft spaces, and the run of 9000 adds word ends alone: 5000 + 9000 = 14000.
  std::string file;
  for (int i = 0; i < 5000; ++i) file += "\xE1\xA0";
  file += std::string(9000, '\xE1');
  // Round 0 leaves both options off, so soft spaces come as events; round 1 turns them into text
  // and round 2 into marks. The counts must not depend on the choice.
  for (int soft_spaces = 0; soft_spaces < 3; ++soft_spaces) {
    SCOPED_TRACE(soft_spaces);
    DecodeOptions options;
    options.soft_space_text = soft_spaces == 1;
    options.soft_space_marks = soft_spaces == 2;
    Ignore sink;
    Decoder decoder(options, sink);
    // A source is read through once, so each round builds its own, together with a new decoder
    // whose counters start afresh.
    ByteSource source(std::make_unique<test::MemoryInput>(file));
    decoder.run(source);
    EXPECT_EQ(decoder.stats().word_ends, 14000u);
    EXPECT_EQ(decoder.stats().soft_spaces, 5000u);
  }
  std::string want;
  for (int i = 0; i < 5000; ++i) want += "a ";
  // Each pair is read as "a" and a space, and the long run as 9000 plain letters. The file has no
  // line end, yet the text read from it closes with one.
  EXPECT_EQ(test::read_utf8(file).text, want + std::string(9000, 'a') + "\r\n");
}

TEST(DocumentInfo, NamesTheReleaseAndDriverOfTheLetter) {
  // The sizes in the report add up: 353 bytes of text, the 1Ah that ends it and 286 bytes after it
  // make 640.
  const DocumentInfo info = survey_of(test::letter_55());
  EXPECT_EQ(info_text(info, "LETTER.WS5"),
            "LETTER.WS5: WordStar 5.5 document, printer driver HPLASER, 640 bytes\n"
            "  text: 353 bytes, ended by 1Ah; 286 bytes after it\n"
            "  header: release 5.5, printer driver HPLASER, style library at offset 512\n"
            "  line ends: 5 hard, 1 soft\n"
            "  bits and spaces: 0 bit-7 word ends, 1 soft space\n"
            "  dot commands: none\n"
            "  control codes: ^B bold 2\n"
            "  extended characters: 1\n"
            "  sequences: header 1, colour 1, font 1, footnote 1, endnote 1, annotation 1, "
            "comment 1, page end 1, paragraph number 1\n"
            "  notes: 1 footnote, 1 endnote, 1 annotation; 1 comment; 1 paragraph number\n"
            "  malformed sequences: 0\n"
            "  convert: kestra from-wordstar --modern LETTER.WS5 LETTER.txt\n"
            "  note: --comments keeps its 1 comment\n");
  // The raw strings join into one object on a single line. The counts under "signs" are kept apart
  // from those at the top level and can differ: soft_returns is 1 above and 0 there.
  EXPECT_EQ(info_json(info, "LETTER.WS5"),
            R"({"file":"LETTER.WS5","kind":"ws5","description":"WordStar 5.5 document, printer )"
            R"(driver HPLASER","release":"5.5","version":"55","printer_driver":"HPLASER",)"
            R"("style_library":512,"size":640,"text_bytes":353,"end_marker":true,"after_text":286,)"
            R"("hard_returns":5,"soft_returns":1,"word_ends":0,"soft_spaces":1,)"
            R"("extended_characters":1,"invalid_utf8":0,"dot_commands":{},)"
            R"("control_codes":{"^B":2},"sequences":{"header":1,"colour":1,"font":1,)"
            R"("footnote":1,"endnote":1,"annotation":1,"comment":1,"page_end":1,)"
            R"("paragraph_number":1},"footnotes":1,"endnotes":1,"annotations":1,"comments":1,)"
            R"("paragraph_numbers":1,"malformed_sequences":0,"font_code_pages":{"cp437":1,)"
            R"("cp850":0,"math":0,"symbols":0},"signs":{"examined":640,"soft_returns":0,)"
            R"("word_ends":0,"flagged_runs":0,"soft_spaces":0,"other_high":0,)"
            R"("print_dot_lines":0,"print_codes":2,"extended":0,"utf8_characters":0,)"
            R"("utf8_invalid":0,"nuls":147,"controls":38,"high_bytes":5},)"
            R"("command":"kestra from-wordstar --modern LETTER.WS5 )"
            R"(LETTER.txt","note":"--comments keeps its 1 comment"})");
}

// One file with the advice expected for it. An empty command means that there is nothing to run,
// and an empty note that there is nothing to add.
struct AdviceCase {
  const char* what;
  std::string file;
  // The name serves only to build the command. The bytes come from memory, so no file of that name
  // has to exist.
  std::string name;
  std::string command;
  std::string note;
};

TEST(DocumentInfo, AdvisesTheCommandThatConvertsIt) {
  const std::string cp850_font =
      test::sequence(0x02, "\x0C\x00\x0A\x00\x00\x10\x0C\x00\x0A\x00\x00\x10"s);
  // The s suffix keeps the closing NUL, which would end a plain C string after two bytes. The case
  // below uses this piece twice and expects a count of 2.
  const std::string broken = "\x1D\xFF\x00"s;
  // The output name swaps the extension for .txt or adds it, and the dot in "dir.d" does not count
  // as one. x.txt becomes x.utf8.txt, so that the output is not the input, and "-" stays "-" on
  // both sides. Names with a space or a quote are quoted for the shell: it's closes the quotes,
  // adds an escaped quote and opens them again.
  const AdviceCase cases[] = {
      {"a 3.x/4.x document", "Tw\xEF line\xF3 \x8D\nof text.\r\n.pa\r\n", "A.WS",
       "kestra from-wordstar --modern A.WS A.txt", ""},
      {"no soft returns, no print commands", ".xx Text\r\nCaf\x1B\x82\x1C\r\n", "dir.d/NOTES",
       "kestra from-wordstar --utf8 dir.d/NOTES dir.d/NOTES.txt", ""},
      {"fonts that name code page 850", test::ws5_header(0x60, "X") + cp850_font + "Text",
       "my file.ws5", "kestra from-wordstar --utf8 --codepage 850 'my file.ws5' 'my file.txt'", ""},
      {"malformed sequences", test::ws5_header(0x60, "X") + "A" + broken + "B" + broken,
       "it's", "kestra from-wordstar --utf8 'it'\\''s' 'it'\\''s.txt'",
       "2 malformed sequences are read as text"},
      {"code page 437 text", "Caf\x82\r\n", "x.txt", "kestra from-wordstar --utf8 x.txt x.utf8.txt",
       "read as text: its characters beyond ASCII become UTF-8"},
      {"ASCII text", "Text\r\n", "-", "kestra from-wordstar --utf8 - -",
       "read as text: only its line ends change"},
      {"UTF-8 text", "Grüße\n", "a.md", "", "already UTF-8 text: nothing to convert"},
      {"binary data", "MZ" + std::string(100, '\0') + "\x01", "a.bin", "",
       "neither a document nor text; --utf8 --force reads it as code page 437 text"},
  };
  for (const AdviceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Advice a = advice(survey_of(c.file), c.name);
    EXPECT_EQ(a.command, c.command);
    EXPECT_EQ(a.note, c.note);
  }
}

TEST(DocumentInfo, ShowsNamesSafely) {
  const DocumentInfo info = survey_of("Text\r\n");
  // The name holds a quote, a backslash, an escape character, a valid UTF-8 é and the byte FFh,
  // which is never valid in UTF-8.
  const std::string name = "a\"b\\c\x1B[2J\xC3\xA9\xFF.txt";
  const std::string text = info_text(info, name);
  // The name has no colon, so the text before the first one is the name as shown. The escape
  // character becomes "?", and the other bytes stay, even the FFh.
  EXPECT_EQ(text.substr(0, text.find(':')), "a\"b\\c?[2J\xC3\xA9\xFF.txt");
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  const std::string json = info_json(info, name);
  EXPECT_EQ(json.substr(0, 46), R"({"file":"a\"b\\c\u001b[2Jé\ufffd.txt","kind":)");
  EXPECT_EQ(json.find('\n'), std::string::npos);
}

// Every object is JSON a real reader takes, on one line each.
TEST(DocumentInfo, WritesJsonThatParses) {
  // The check needs an outside JSON reader, so it is skipped where python3 does not run.
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const test::TempDir dir;
  std::string lines;
  const std::string files[] = {test::test_data("PROJECT.WS"), test::letter_55(), "Caf\x82\r\n",
                               "Grüße\n", std::string(300, '\0'), ""};
  // The name brings a control character, a byte that is not UTF-8 and a quote. A raw newline
  // inside an object would split it over two lines, and neither half would parse.
  for (const std::string& f : files) lines += info_json(survey_of(f), "name \x01\xE9\"") + "\n";
  dir.write_file("lines.json", lines);
  const std::string path = dir / "lines.json";
  // The file is opened as UTF-8, so a stray byte fails the check as surely as broken JSON does:
  // either way python3 ends with a status other than 0.
  const std::string check =
      "python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1], encoding=\"utf-8\")]' " +
      path;
  EXPECT_EQ(std::system(check.c_str()), 0);
}

// A file and the warning expected when one of the classic forms converts it.
struct WarningCase {
  const char* what;
  std::string file;
  std::string warning;  // "" for none
};

TEST(DocumentInfo, WarnsTheClassicFormsOfWhatTheyLose) {
  const WarningCase cases[] = {
      {"release 5.5", test::letter_55(),
       "WordStar 5.5 document: its header, notes and comments are converted as text; --utf8 reads it"},
      {"an unknown release", test::ws5_header(0x41, "X"),
       "WordStar 5+ document: its header, notes and comments are converted as text; --utf8 reads it"},
      {"3.x/4.x with extended characters", "Caf\x1B\x82\x1C \x8D\n",
       "WordStar 3.x/4.x document with extended characters: they are lost; --utf8 reads them"},
      {"3.x/4.x without them", test::test_data("PROJECT.WS"), ""},
      {"code page 437 text", "Caf\x82\r\n",
       "plain DOS text (code page 437): its characters beyond ASCII lose bit 7; --utf8 reads them"},
      {"ASCII", "Text\r\n", ""},
      {"binary data", std::string(100, '\0'), ""},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The warning depends on the detection alone. value_or("") lets a row write "" for no warning,
    // as for ASCII text, which has nothing beyond 7 bits to lose.
    EXPECT_EQ(classic_form_warning(survey_of(c.file).detection).value_or(""), c.warning);
  }
}

TEST(DocumentInfo, SaysWhenAFileIsReadAsText) {
  const Detection ascii = survey_of("Text\r\n").detection;
  const Detection cp437 = survey_of("Caf\x82\r\n").detection;
  const Detection ws4 = survey_of(test::test_data("PROJECT.WS")).detection;
  EXPECT_EQ(reading_note(DocumentKind::cp437_text, ascii).value_or(""),
            "plain text (ASCII): converted as text");
  EXPECT_EQ(reading_note(DocumentKind::cp437_text, cp437).value_or(""),
            "plain DOS text (code page 437): converted as text");
  // The code page in use is named in the note, but not for ASCII text below, which reads the same
  // in both.
  EXPECT_EQ(reading_note(DocumentKind::cp437_text, cp437, CodePage::cp850).value_or(""),
            "plain DOS text (code page 850): converted as text");
  EXPECT_EQ(reading_note(DocumentKind::cp437_text, ascii, CodePage::cp850).value_or(""),
            "plain text (ASCII): converted as text");
  // The kind the file is read as decides here, not the kind detected: a WordStar file read as
  // UTF-8 is reported as UTF-8 text.
  EXPECT_EQ(reading_note(DocumentKind::utf8_text, ws4).value_or(""), "UTF-8 text: converted as text");
  EXPECT_EQ(reading_note(DocumentKind::binary, survey_of("MZ" + std::string(99, '\0')).detection)
                .value_or(""),
            "binary data: converted as text");
  // Reading a file as a document gives no note, even where the detection found plain ASCII.
  EXPECT_FALSE(reading_note(DocumentKind::ws4, ws4).has_value());
  EXPECT_FALSE(reading_note(DocumentKind::ws5, ascii).has_value());
}

TEST(DocumentInfo, NamesCodes) {
  // The name is "^" and the code plus 40h: 02h gives "B" and 1Bh gives "[". Bit 7 is dropped
  // first, so 82h has the name of 02h.
  EXPECT_EQ(code_name(0x02), "^B");
  EXPECT_EQ(code_name(0x82), "^B");
  EXPECT_EQ(code_name(0x1B), "^[");
  EXPECT_EQ(code_meaning(0x13), "underline");
  EXPECT_EQ(code_meaning(0x19), "italics or ribbon colour");
  // A code without a known meaning gives an empty string and does not fail.
  EXPECT_EQ(code_meaning(0x15), "");
}

}  // namespace
}  // namespace kestra
