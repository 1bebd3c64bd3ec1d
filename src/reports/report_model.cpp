#include "reports/report_model.h"

#include <algorithm>
#include <utility>

#include "base/program_end.h"
#include "reports/printing_line.h"
#include "screen/runtime.h"
#include "terminal/key_codes.h"

namespace gs::reports {

// ---- Bands ---------------------------------------------------------------

Band& Band::text(std::string_view text) {
  bytes_.append(text);
  controls_.append(text.size(), '\0');
  return *this;
}

Band& Band::blanks(int count) {
  bytes_.append(static_cast<std::size_t>(count), ' ');
  controls_.append(static_cast<std::size_t>(count), '\0');
  return *this;
}

Band& Band::control(char c) {
  bytes_ += c;
  controls_ += '\1';
  return *this;
}

Band& Band::cr() { return control('\r'); }
Band& Band::lf() {
  ++lines_;
  return control('\n');
}
Band& Band::ff() { return control('\f'); }

Band& Band::line(int width, std::initializer_list<Place> fields) {
  // Taken before the blanks are added: with 2 bytes already in the template, column 12 becomes
  // offset 2 + 11 = 13.
  const std::size_t start = bytes_.size();
  blanks(width);
  for (const Place& p : fields)
    fields_.push_back({start + static_cast<std::size_t>(p.column - 1), static_cast<std::size_t>(p.width)});
  return *this;
}

void Band::fill(const std::string_view* values, std::size_t count) {
  const std::size_t n = std::min(count, fields_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Field& f = fields_[i];
    const std::size_t take = std::min(values[i].size(), f.width);
    char* field = bytes_.data() + f.offset;  // the template has room for every field
    std::copy_n(values[i].data(), take, field);
    std::fill_n(field + take, f.width - take, ' ');
  }
}

// ---- The print job ---------------------------------------------------------

namespace {

// While a write waits for its destination (a FIFO nobody reads), the keys
// still act: Ctrl-Break shows its stop box, Ctrl-Esc gives the report up
// (the write ends, failing with printer::kWriteGivenUp), Esc has the
// printing line say which key stops it; other keys are taken, as between
// bands.
printer::WaitAnswer keys_while_a_write_waits() {
  while (screen::peek_key() != 0) {
    screen::wait_for_key();
    if (screen::last_key_code() == terminal::kKeyCtrlEsc) return printer::WaitAnswer::kGiveUp;
    if (screen::last_key_code() == terminal::kKeyEsc) PrintingLine::tell_esc_to_the_line_shown();
  }
  screen::present();  // the display as it is again once a stop box has gone
  return printer::WaitAnswer::kWaitOn;
}

}  // namespace

ReportOutput::ReportOutput(std::unique_ptr<printer::Printer> printer, DeviceErrorPrompt prompt)
    : job_(std::move(printer)), prompt_(prompt) {
  printer::set_write_wait(keys_while_a_write_waits);
}

ReportOutput::~ReportOutput() { printer::set_write_wait(nullptr); }

namespace {

// Ends the program in an orderly stop when the user chose Abort at the
// Printer Error window: the report's fault is what its report tells.
[[noreturn]] void abort_program(const std::string& error) {
  base::orderly_stop({"ERROR IN PRINT", 0, error, "the user chose Abort at the Printer Error window"});
}

}  // namespace

Sent ReportOutput::send(std::string_view bytes, std::string_view controls) {
  for (;;) {
    const base::Outcome written = write(bytes, controls);
    if (written) return Sent::Printed;
    if (written.code() == printer::kWriteGivenUp) return Sent::GivenUp;
    switch (prompt_(written)) {
      case DeviceAnswer::Abort: abort_program(written.text());
      case DeviceAnswer::Retry: continue;
      case DeviceAnswer::Ignore: return Sent::Printed;
      case DeviceAnswer::Fail: return Sent::NotPrinted;
      case DeviceAnswer::EndReport: cancel(); return Sent::GivenUp;
    }
  }
}

void ReportOutput::finish() {
  for (;;) {
    const base::Outcome finished = job_.finish();
    if (finished) return;
    if (finished.code() == printer::kWriteGivenUp) {
      cancel();
      return;
    }
    switch (prompt_(finished)) {
      case DeviceAnswer::Abort: abort_program(finished.text());
      case DeviceAnswer::Retry: continue;
      // The report so far stays where it went; what the failing write held
      // is dropped (Fail) or counted as printed (Ignore), as for a band.
      case DeviceAnswer::Ignore:
      case DeviceAnswer::Fail: job_.keep(); return;
      case DeviceAnswer::EndReport: cancel(); return;
    }
  }
}

void ReportOutput::cancel() { job_.cancel(); }

base::Outcome ReportOutput::write(std::string_view bytes, std::string_view controls) {
  base::Outcome written = job_.write(bytes, controls);
  if (written.code() == printer::kWriteGivenUp) cancel();
  return written;
}

// ---- Report definitions ----------------------------------------------------

ReportDefinition::ReportDefinition(ReportOutput& output, int page_length, Band* heading, Band* footing,
                                   std::int16_t* page_counter, screen::Picture counter_picture)
    : out_(output),
      page_length_(page_length),
      heading_(heading),
      footing_(footing),
      counter_(page_counter),
      counter_picture_(counter_picture) {}

ReportStep ReportDefinition::open() {
  lines_ = 0;
  if (counter_) *counter_ = 0;
  open_ = true;
  return heading();
}

ReportStep ReportDefinition::print(Band& band, std::initializer_list<std::string_view> values) {
  if (!open_ && open() == ReportStep::GivenUp) return ReportStep::GivenUp;
  if (page_length_ != 0 && lines_ + band.lines() > page_length_) {
    if (footing() == ReportStep::GivenUp || heading() == ReportStep::GivenUp) return ReportStep::GivenUp;
  }
  band.fill(values.begin(), values.size());
  const Sent sent = out_.send(band.bytes(), band.controls());
  if (sent == Sent::GivenUp) return ReportStep::GivenUp;
  if (sent == Sent::Printed) lines_ += band.lines();
  return ReportStep::GoesOn;
}

ReportStep ReportDefinition::heading() {
  if (counter_) *counter_ = static_cast<std::int16_t>(*counter_ + 1);
  if (counter_ && page_begins_) page_begins_(*counter_);
  if (heading_ && out_.send(heading_->bytes(), heading_->controls()) == Sent::GivenUp) return ReportStep::GivenUp;
  lines_ = 0;
  return ReportStep::GoesOn;
}

ReportStep ReportDefinition::footing() {
  if (!footing_) return ReportStep::GoesOn;
  const int filler = std::max(0, page_length_ - lines_);
  filler_.assign(1, '\r');
  filler_.append(static_cast<std::size_t>(filler), '\n');
  filler_controls_.assign(filler_.size(), '\1');
  if (out_.send(filler_, filler_controls_) == Sent::GivenUp) return ReportStep::GivenUp;
  const std::string number = counter_ ? screen::format_number(counter_picture_, *counter_, 0) : std::string();
  const std::string_view value = number;
  footing_->fill(&value, counter_ ? 1 : 0);
  if (out_.send(footing_->bytes(), footing_->controls()) == Sent::GivenUp) return ReportStep::GivenUp;
  lines_ += filler + footing_->lines();
  return ReportStep::GoesOn;
}

ReportStep ReportDefinition::close() {
  if (!open_) return ReportStep::GoesOn;
  open_ = false;
  return footing();
}

}  // namespace gs::reports
