#pragma once
// The console model to terminal bytes. A frame is what the screen shows; the
// bytes that turn one frame into the next are a pure function of the two, so
// the tests need no terminal. Only changed cells are sent, colour codes only
// where the colour changes, and the whole frame goes out in one write.
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/terminal.h"

namespace kestra {

struct Frame {
  Console::Cells cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = false;
  bool insert_cursor = false;
  // The terminal's size: the picture sits at its top left.
  int term_rows = Console::Rows;
  int term_columns = Console::Columns;

  bool fits() const { return term_rows >= Console::Rows && term_columns >= Console::Columns; }
  bool operator==(const Frame&) const = default;
};

Frame capture_frame(const Console& console, TermSize size);

// The bytes that change the terminal from `old` to `now`; with no `old`
// (first frame, after a resize or a resume) everything is drawn afresh.
// Empty when nothing changed. `utf8` picks the glyphs, else ASCII stand-ins.
std::string render_diff(const std::optional<Frame>& old, const Frame& now, bool utf8);

// What a terminal smaller than 80 x 25 shows instead of the picture.
std::string too_small_message(int rows, int columns);

// Keeps the last frame sent, so each frame is a diff against it.
class Renderer {
 public:
  explicit Renderer(bool utf8 = true) : utf8_(utf8) {}
  // The bytes for `now` (empty when it is the frame on view); remembers it.
  std::string render(const Frame& now);
  // The next frame is drawn whole: the terminal's content is unknown.
  void invalidate() { last_.reset(); }

 private:
  bool utf8_;
  std::optional<Frame> last_;
};

}  // namespace kestra
