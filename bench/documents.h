#pragma once
// The documents the benchmarks convert, the same bytes for every one of
// them (a fixed seed), so that their figures can be set side by side.
#include <cstddef>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace kestra::bench {

inline constexpr std::size_t DocumentSize = 64u << 20;

// A WordStar document as the word processor writes it: paragraphs of lines
// of about 65 columns, each line but the last ended by a soft return whose
// last letter carries bit 7; hard CR LF at paragraph ends and blank lines
// between; now and then a dot command, bold or underlined words, a tab or a
// soft hyphen. `release5`: the same text as a release 5+ document would hold
// it: a header, no word-end bits, a font sequence and a footnote now and then.
inline std::string make_document(bool release5 = false) {
  static const char* const words[] = {
      "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was",
      "with", "be", "by", "on", "not", "he", "this", "are", "or", "his",
      "from", "at", "which", "but", "have", "an", "had", "they", "you",
      "measurement", "interface", "analyser", "instrument", "project",
      "engineering", "report", "voltage", "bus", "controller", "logic",
      "computer", "system", "results", "program", "design", "signal"};
  static const std::string Font =
      std::string("\x1D\x10\x00\x02\x0C\x00\x0A\x00\x00\x00\x0C\x00\x0A\x00\x00\x00\x10\x00\x1D", 19);
  static const std::string Footnote =
      std::string("\x1D\x19\x00\x03\x01\x00\x01\x00\x00", 9) + "A note on the text." +
      std::string("\x19\x00\x1D", 3);
  std::mt19937 rng(1984);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
  std::uniform_int_distribution<int> chance(0, 999);
  std::uniform_int_distribution<int> lines_per_paragraph(2, 12);
  std::string doc;
  doc.reserve(DocumentSize + 4096);
  if (release5) {
    doc += std::string("\x1D\x7D\x00\x00\x55", 5) + "HPLASER";
    doc.append(128 - doc.size() - 3, '\0');
    doc += "\x7D";
    doc += '\0';
    doc += "\x1D";
  }
  doc += ".he KESTRA Test Document\r\n.pn 1\r\n";
  while (doc.size() < DocumentSize) {
    const int c = chance(rng);
    if (c < 20) doc += ".pa\r\n";
    else if (c < 30) doc += ".cp 5\r\n";
    if (release5 && c < 100) doc += Font;
    const int lines = lines_per_paragraph(rng);
    for (int l = 0; l < lines; ++l) {
      std::string line = l == 0 ? "\t" : "";
      while (line.size() < 62) {
        const std::string word = words[pick(rng)];
        const int style = chance(rng);
        if (style < 15) line += "\x02" + word + "\x02";
        else if (style < 25) line += "\x13" + word + "\x13";
        else if (style < 30 && word.size() > 6)
          line += word.substr(0, 3) + "\x1F" + word.substr(3);
        else line += word;
        if (release5 && style > 995) line += Footnote;
        line += ' ';
      }
      line.pop_back();
      if (l + 1 < lines) {
        if (!release5) line.back() = static_cast<char>(line.back() | 0x80);
        line += " \x8D\n";
      } else {
        line += "\r\n";
      }
      doc += line;
    }
    doc += "\r\n";
  }
  doc += '\x1A';
  return doc;
}

// The real sample, repeated: bit 7 on nearly every word end.
// The real sample, repeated: bit 7 on nearly every word end.
inline std::string make_sample_document() {
  // The benchmarks get no source-directory define; find the sample from here.
  const std::string here = __FILE__;
  const std::string root = here.substr(0, here.rfind("/bench/"));
  std::ifstream in(root + "/tests/data/PROJECT.WS", std::ios::binary);
  std::string sample(std::istreambuf_iterator<char>(in), {});
  sample = sample.substr(0, sample.find('\x1A'));
  std::string doc;
  doc.reserve(DocumentSize + sample.size());
  while (!sample.empty() && doc.size() < DocumentSize) doc += sample;
  return doc;
}

inline const std::string& document() {
  static const std::string doc = make_document(false);
  return doc;
}
inline const std::string& release5_document() {
  static const std::string doc = make_document(true);
  return doc;
}
inline const std::string& sample_document() {
  static const std::string doc = make_sample_document();
  return doc;
}

}  // namespace kestra::bench
