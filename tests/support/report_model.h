// A model of the printed bytes of the sport report (report_by_sport), written
// from the report layout: the title block, pages of 52 band or filler
// lines between a 5-line heading and a 2-line footing with the page
// number, one detail line per card of the sport key, a subtotal block after
// every run of cards of one sport (compared as the key compares them, so
// BASEBALL and baseball are one sport, as they stand together in the key's
// order) and the grand total.  A 2-line block that would end past line 52 moves whole to
// the next page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/card_model.h"

namespace gs::testing {

class SportReportModel {
 public:
  static constexpr int kPageLength = 52;
  static constexpr int kLineWidth = 80;

  // The bytes of a report that ran to its end over `model`; `byline` and
  // `notice` are the title block's two settings.
  static std::string bytes(const CardModel& model, std::string_view byline, std::string_view notice) {
    SportReportModel r;
    r.title(byline, notice);
    r.heading();
    const std::vector<Entry> entries = model.entries_of(data::kCarBySport);
    std::int64_t subtotal = 0, total = 0;
    r.out_ += '\r';  // the group's head band: no line
    auto group_of = [&](std::size_t i) { return entries[i].value; };
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const CardRecord& card = model.records.at(entries[i].recno);
      r.detail(card);
      subtotal += card.units(data::kCarValue);
      total += card.units(data::kCarValue);
      if (i + 1 < entries.size()) {
        if (group_of(i + 1) != group_of(i)) {
          r.total_block(subtotal);
          subtotal = 0;
          r.out_ += '\r';
        }
      }
    }
    r.total_block(subtotal);
    r.total_block(total);
    r.footing();
    return r.out_;
  }

  // A number through a picture of `integers` places (leading zeros blank,
  // the units always shown) and `decimals`; asterisks when it does not fit,
  // a minus sign in the blank before the first digit.
  static std::string picture(std::int64_t units, int integers, int decimals) {
    const bool negative = units < 0;
    std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::uint64_t scale = 1;
    for (int d = 0; d < decimals; ++d) scale *= 10;
    std::string s = (negative ? "-" : "") + std::to_string(a / scale);
    const int width = integers + (decimals > 0 ? decimals + 1 : 0);
    if (static_cast<int>(s.size()) > integers) return std::string(static_cast<std::size_t>(width), '*');
    if (decimals > 0) {
      const std::string f = std::to_string(a % scale);
      s += "." + std::string(static_cast<std::size_t>(decimals) - f.size(), '0') + f;
    }
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
  }

 private:
  static std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
  static int lead(std::size_t length) { return static_cast<int>((kLineWidth - length + 1) / 2); }

  void title(std::string_view byline, std::string_view notice) {
    out_ += blanks(32) + "GRANDSTAND FILER\n\r";
    out_ += blanks(lead(byline.size())) + std::string(byline) + "\n\r";
    out_ += blanks(lead(notice.size())) + std::string(notice) + "\r\n\n\n\r";
  }

  void heading() {
    ++page_;
    out_ += "\n\r" + blanks(31) + "Print Card By Sport\n\n\r";
    out_ += "SPORT      NAME                  TEAM          POS   YEAR    BRAND        VALUE";
    out_ += "\r\n\n\r";
    lines_ = 0;
  }

  void footing() {
    const int filler = lines_ < kPageLength ? kPageLength - lines_ : 0;
    out_ += '\r';
    out_ += std::string(static_cast<std::size_t>(filler), '\n');
    out_ += "\n\r" + blanks(36) + "PAGE " + picture(page_, 3, 0) + "\r\n\r\f\r";
    lines_ += filler + 2;
  }

  // A band of `lines` lines: on the next page when it does not fit.
  void band(const std::string& bytes, int lines) {
    if (lines_ + lines > kPageLength) {
      footing();
      heading();
    }
    out_ += bytes;
    lines_ += lines;
  }

  static void put(std::string& line, int column, const std::string& text) {
    line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  }
  static std::string text_of(const CardRecord& card, const data::Field& f, int width) {
    std::string t = card.text(f);
    t.resize(static_cast<std::size_t>(width), ' ');
    return t;
  }

  void detail(const CardRecord& card) {
    std::string line = blanks(kLineWidth);
    put(line, 1, text_of(card, data::kCarSport, 10));
    put(line, 12, text_of(card, data::kCarName, 20));
    put(line, 34, text_of(card, data::kCarTeam, 11));
    put(line, 48, text_of(card, data::kCarPosition, 3));
    put(line, 54, picture(card.units(data::kCarYear), 4, 0));
    put(line, 62, text_of(card, data::kCarBrand, 10));
    put(line, 75, picture(card.units(data::kCarValue), 3, 2));
    band(line + "\r\n\r", 1);
  }

  void total_block(std::int64_t units) {
    std::string line = blanks(kLineWidth);
    put(line, 75, picture(units, 3, 2));
    band(blanks(74) + "======\n\r" + line + "\r\n\r", 2);
  }

  std::string out_;
  int lines_ = 0;
  int page_ = 0;
};

}  // namespace gs::testing
