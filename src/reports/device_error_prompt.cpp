#include "reports/device_error_prompt.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "screen/box.h"
#include "screen/picture.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"
#include "terminal/key_codes.h"

namespace gs::reports {

namespace {

constexpr int kTop = 9, kLeft = 16, kColumns = 50;
constexpr std::uint8_t kColour = 0x4F;  // white on red, as the stop box
// The error takes three rows between the title and the question, and more, the
// window growing downwards, for an error that needs them.
constexpr std::size_t kTextRows = 3;
constexpr std::size_t kTextRowsMost = 6;
constexpr std::size_t kTextWidth = kColumns - 4;

// Gives the window's rows for `text_rows` rows of the error: the frame, the
// title, the error, the question and the Esc line.
int window_rows(std::size_t text_rows) { return static_cast<int>(text_rows) + 5; }
// Gives the row of the answers; the Esc line stands under them.
int question_row(std::size_t text_rows) { return kTop + 2 + static_cast<int>(text_rows); }
constexpr int kQuestionRows = 2;

// Puts the error's text on up to kTextRowsMost rows of kTextWidth, broken at
// blanks: each row takes as many whole words as fit, the blanks where it breaks
// are dropped, and only a word longer than a whole row is cut within it. Text
// beyond the last row is not shown.
std::vector<std::string_view> error_rows(std::string_view error) {
  std::vector<std::string_view> rows;
  std::size_t at = 0;
  while (rows.size() < kTextRowsMost) {
    while (at < error.size() && error[at] == ' ') ++at;
    if (at == error.size()) break;
    std::size_t end = at + kTextWidth;
    if (end >= error.size()) {
      end = error.size();
    } else if (error[end] != ' ') {
      // The row would end within a word, so it goes back to the blank before
      // it.
      const std::size_t blank = error.rfind(' ', end);
      if (blank != std::string_view::npos && blank > at) end = blank;
    }
    std::string_view row = error.substr(at, end - at);
    while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
    rows.push_back(row);
    at = end;
  }
  return rows;
}

// Holds the answers a click on a word of the question's rows gives.
struct AnswerWord {
  std::string_view word;
  DeviceAnswer answer;
};
constexpr AnswerWord kAnswerWords[] = {
    {"Abort", DeviceAnswer::Abort}, {"Retry", DeviceAnswer::Retry},   {"Ignore", DeviceAnswer::Ignore},
    {"Fail", DeviceAnswer::Fail},   {"Esc", DeviceAnswer::EndReport},
};
// Tells whether a click is on one of the answers' words on the question's rows
// (at `question`): true with `answer` set; any other report gives false and
// leaves it.
bool clicked_answer(int question, DeviceAnswer& answer) {
  const std::string word = screen::clicked_word(question, kLeft, kQuestionRows, kColumns);
  if (word.empty()) return false;
  for (const AnswerWord& a : kAnswerWords)
    if (word == a.word) {
      answer = a.answer;
      return true;
    }
  return false;
}

}  // namespace

DeviceAnswer device_error_prompt(const base::Outcome& fault) {
  using namespace gs::screen;
  Runtime& rt = runtime();
  // The error goes on three rows or more, broken at blanks.
  const std::vector<std::string_view> rows = error_rows(fault.text());
  const std::size_t text_rows = std::max(kTextRows, rows.size());
  const int window = window_rows(text_rows), question = question_row(text_rows);
  const auto saved = save_rect(kTop, kLeft, window, kColumns);
  const terminal::CursorState cursor = rt.cursor();
  rt.cursor().visible = false;
  draw_frame(kDoubleLines, kTop, kLeft, window, kColumns, kColour);
  put_text(kTop + 1, kLeft + 1, centred_text("Printer Error", kColumns - 2), kColour);
  for (std::size_t row = 0; row < rows.size(); ++row)
    put_text(kTop + 2 + static_cast<int>(row), kLeft + 2, rows[row], kColour);
  put_text(question, kLeft + 2, centred_text("Abort, Retry, Ignore, Fail?", kColumns - 4), kColour);
  put_text(question + 1, kLeft + 2, centred_text("Esc: stop printing this report", kColumns - 4), kColour);
  DeviceAnswer answer = DeviceAnswer::EndReport;
  for (bool answered = false; !answered;) {
    const int key = read_window_key();  // Ctrl-Break shows its box there
    if (key == terminal::kKeyMouse) {
      answered = clicked_answer(question, answer);
      continue;
    }
    answered = true;
    switch (key) {
      case 'A':
      case 'a': answer = DeviceAnswer::Abort; break;
      case 'R':
      case 'r': answer = DeviceAnswer::Retry; break;
      case 'I':
      case 'i': answer = DeviceAnswer::Ignore; break;
      case 'F':
      case 'f': answer = DeviceAnswer::Fail; break;
      case terminal::kKeyEsc:
      case terminal::kKeyCtrlEsc: answer = DeviceAnswer::EndReport; break;
      default:
        beep();
        answered = false;
        break;
    }
  }
  restore_rect(kTop, kLeft, window, kColumns, saved);
  rt.cursor() = cursor;
  present();
  return answer;
}

}  // namespace gs::reports
