#include "support/reference_models.h"

#include <cstdint>

#include "from_wordstar/dot_filter.h"
#include "support/record_model.h"

namespace kestra::test {

ByTheRules soften_by_the_rules(std::string_view file, const SoftenOptions& options) {
  InputRecordModel in{std::string(file)};
  const LineEnd ends = options.lf_ends_line ? LineEnd::cr_or_lf : LineEnd::cr;
  ByTheRules result;
  std::string& out = result.written;
  // Each mark with the bytes written before it.
  const auto mark = [&](char m) {
    result.marks += m;
    result.marked_at.push_back(result.written.size());
  };
  const std::string Hard = "\r\n", Soft = "\x8D\n";
  bool pending = false, full = false;
  // One piece as written, and whether it filled its room: its line goes
  // on in the next.
  const auto write_piece = [&](const std::string& piece, bool piece_full) {
    // Both measured before the trim.
    const bool tail = !piece_full && full;
    full = piece_full;
    std::string text = piece.substr(0, piece.find_last_not_of(' ') + 1);
    if (!text.empty()) text.push_back(' ');
    const bool break_line = text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '.';
    if (tail) {
      // After a full piece no line end is pending.
      if (!break_line && pending) {
        out += Soft;
        mark('s');
      }
      out += text + Hard;
      mark('H');
      pending = false;
    } else if (full) {
      // The pending end of a body line is dropped before a full body piece.
      if (break_line && pending) {
        out += Hard;
        mark('h');
      }
      mark('*');
      out += text;
      pending = false;
    } else if (break_line) {
      if (pending) {
        out += Hard;
        mark('h');
      }
      out += text + Hard;
      mark('H');
      pending = false;
    } else {
      if (pending) {
        out += Soft;
        mark('s');
      }
      out += text;
      pending = true;
    }
  };
  if (!options.extended_characters) {
    while (!in.at_end()) {
      const std::string piece = in.read_line(ends);
      write_piece(piece, piece.size() == LineLimit);
    }
  } else {
    // Each byte from 80h is written as 1Bh, itself, 1Ch. A line's bytes
    // are cut into pieces of at most LineLimit bytes as written, a byte
    // at a time, never inside a triple; the piece that read_line ended
    // short ends the line.
    const auto size_of = [](char b) -> std::size_t { return static_cast<std::uint8_t>(b) >= 0x80 ? 3 : 1; };
    std::string line;
    const auto give = [&](std::size_t count, bool piece_full) {
      std::string written;
      for (std::size_t i = 0; i < count; ++i) {
        if (size_of(line[i]) == 1) written += line[i];
        else written += std::string("\x1B") + line[i] + "\x1C";
      }
      line.erase(0, count);
      write_piece(written, piece_full);
    };
    while (!in.at_end()) {
      const std::string piece = in.read_line(ends);
      line += piece;
      for (;;) {
        std::size_t taken = 0, size = 0;
        while (taken < line.size() && size + size_of(line[taken]) <= LineLimit)
          size += size_of(line[taken++]);
        if (size < LineLimit && taken == line.size()) break;
        give(taken, true);
      }
      if (piece.size() < LineLimit) give(line.size(), false);
    }
    if (!line.empty()) give(line.size(), false);
  }
  // The last body line ends hard, and one empty line follows.
  if (pending) out += Hard + Hard;
  out += '\x1A';
  return result;
}

ByTheRules neuter_by_the_rules(std::string_view file, const NeuterOptions& o) {
  InputRecordModel in{std::string(file)};
  ByTheRules result;
  std::string& out = result.written;
  std::string& marks = result.marks;
  bool& warned = result.long_line_warned;
  std::string line;  // the pending line: the piece gathered since the last write
  bool read_ahead = false;
  std::uint8_t byte = 0;
  // What the turn after a dispatch does: take the next byte for the same
  // piece, begin a new piece, or end the input.
  enum Next { same_piece, new_piece, end_of_input };

  const auto flush = [&] { out += line; };
  const auto end_hard = [&] {
    flush();
    out += "\r\n";
    marks += "H";
  };
  const auto end_soft = [&] {
    flush();
    marks += "s";
  };
  const auto show_code = [&](unsigned k) {
    line += "<<^";
    line.push_back(static_cast<char>(k + 64));
    line += ">>";
    flush();
  };
  // At a CR LF: true when the line is a print-control dot command and goes;
  // else it is written.
  const auto dropped = [&] {
    if (o.strip_dot_commands && line.size() >= 3 && line[0] == '.') {
      const auto fold = [](char ch) {
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 0x20) : ch;
      };
      const char command[2] = {fold(line[1]), fold(line[2])};
      for (std::string_view entry : DotCommandTable)
        if (entry == std::string_view(command, 2)) return true;
    }
    flush();
    return false;
  };
  // A lone CR or LF shown as its code; it ends the line hard unless soft
  // returns are stripped too.
  const auto lone = [&](std::string_view shown_as, std::string_view mark) {
    if (o.identify_codes) {
      line += shown_as;
      marks += mark;
    }
    if (o.identify_codes && o.strip_soft_returns)
      end_soft();
    else
      end_hard();
  };

  // The dispatch of `byte`, its rules tried in order.
  const auto dispatch = [&]() -> Next {
    unsigned k = byte;
    if (k >= 32 && k <= 127) {
      line.push_back(static_cast<char>(k));
      return same_piece;
    }
    if (k == 0x8D && o.strip_soft_returns) {
      if (in.at_end()) return end_of_input;  // the soft return is dropped
      const std::uint8_t after = in.read_char();
      if (after != 0x0A && after != 0x8A) {
        marks += "?\n";
        line.push_back(static_cast<char>(after));  // as read
      }
      end_soft();
      return new_piece;
    }
    if (k >= 128) byte = static_cast<std::uint8_t>(k -= 128);
    if (k >= 32) {
      line.push_back(static_cast<char>(k));
      return same_piece;
    }
    switch (k) {
      case 15:  // a hard space
        line.push_back(' ');
        return same_piece;
      case 9:
        if (o.identify_codes) {
          show_code(9);
          return new_piece;
        }
        line.append(8 - line.size() % 8, ' ');
        return same_piece;
      case 0:
      case 30:
        return same_piece;
      case 12:
        if (o.identify_codes) {
          show_code(12);
          return new_piece;
        }
        line.push_back('\x0C');
        flush();
        return new_piece;
      case 31:  // a soft hyphen
        if (!o.strip_soft_returns) line.push_back('-');
        return same_piece;
      case 10:
        lone("<<^J>>", "j");
        return new_piece;
      case 13:
        if (in.at_end()) return end_of_input;  // the CR is dropped
        byte = in.read_char();
        if (byte == 0x0A) {
          if (line.empty() || !dropped()) {
            out += "\r\n";
            marks += "H";
          }
        } else {
          read_ahead = true;
          lone("<<^M>>", "m");
        }
        return new_piece;
      default:
        if (!o.identify_codes) return same_piece;
        show_code(k);
        return new_piece;
    }
  };

  for (Next next = new_piece; next != end_of_input;) {
    line.clear();
    if (!read_ahead) {
      if (in.at_end()) break;
      byte = in.read_char();
    }
    do {
      // The long-line guard.
      if (line.size() >= LongLineLimit) {
        if (!warned) {
          marks +=
              "\n  The input has reached 248 bytes without encountering a Wordstar \n"
              "  end of line. This is an unnatural condition for Wordstar so the\n"
              "  input file is either non-WS or may be contaminated in some way.\n"
              "  Every * in the progress line indicates an occurrence. \n";
          warned = true;
        }
        marks += "*";
        flush();
        line.clear();
      }
      read_ahead = false;
      next = dispatch();
      if (next == same_piece) {
        if (in.at_end())
          next = end_of_input;
        else
          byte = in.read_char();
      }
    } while (next == same_piece);
  }
  // The last line, which the dot-command filter never sees, and the
  // end-marker line.
  out += line + "\r\n";
  marks += "H";
  out += "\x1A\r\n";
  return result;
}

}  // namespace kestra::test
