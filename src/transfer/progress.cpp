#include "transfer/progress.h"

#include <string_view>

namespace gs::transfer {

namespace {

// The bar's line shows "importing [" BAR "] " and the percent in three columns.
constexpr std::string_view kBarLead = "importing [";
constexpr int kBarWidth = 40;
constexpr std::string_view kBarTail = "] 100%";
// These columns are blanked when the import ends: the whole of the bar's line.
constexpr int kClearedColumns = 60;
static_assert(kBarLead.size() + kBarWidth + kBarTail.size() <= kClearedColumns,
              "the blanks at the end cover the bar's whole line");

}  // namespace

void ProgressBar::update(std::uint64_t bytes_read, bool done) {
  if (total_ == 0 || !out_) return;
  if (done) {
    if (shown_ >= 0) std::fprintf(out_, "\r%*s\r", kClearedColumns, "");
    (void)std::fflush(out_);  // the bar is only shown: a failure loses nothing
    shown_ = -1;
    return;
  }
  const int percent = static_cast<int>(bytes_read >= total_ ? 100 : bytes_read * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < percent * kBarWidth / 100 ? '#' : '-';
  bar[kBarWidth] = '\0';
  std::fprintf(out_, "\r%.*s%s] %3d%%", static_cast<int>(kBarLead.size()), kBarLead.data(), bar, percent);
  (void)std::fflush(out_);
}

}  // namespace gs::transfer
