// The layouts of the seven reports.  The reports by their names in the
// design and the functions that print them (report_procedures.h):
//   RPT_SPORT     report_by_sport       RPT_YEAR      report_by_year
//   RPT_NAME      report_by_name        RPT_BRAND     report_by_brand
//   RPT_TEAM      report_by_team        RPT_VALUE     report_by_value
//   RPT_POSITION  report_by_position
#pragma once

#include <array>
#include <cstddef>

#include "reports/report_procedure.h"
#include "storage/card_record.h"
#include "storage/keys.h"

namespace gs::reports {

// This table holds the seven layouts, in the reports menu's order: sport, name, team,
// position, year, brand, value.
inline constexpr std::array<ReportVariant, 7> kReportVariants{{
    {"Print Card By Sport",
     &data::kCarBySport,
     52,
     true,
     32,
     "SPORT      NAME                  TEAM          POS   YEAR    BRAND        VALUE",
     {1, 12, 34, 48, 54, 62, 75},
     80},
    {"Print Card By Name",
     &data::kCarByName,
     53,
     false,
     32,
     "SPORT      NAME                 TEAM            POS  YEAR    BRAND         VALUE",
     {1, 12, 33, 49, 54, 62, 75},
     80},
    {"Print Card By Team",
     &data::kCarByTeam,
     53,
     false,
     32,
     "SPORT      NAME                 TEAM        POS      YEAR    BRAND        VALUE",
     {1, 12, 33, 45, 54, 62, 74},
     79},
    {"Print Card By Position",
     &data::kCarByPosition,
     53,
     false,
     30,
     "SPORT      NAME                 TEAM        POS      YEAR    BRAND        VALUE",
     {1, 12, 33, 45, 54, 62, 75},
     80},
    {"Print Card By Year",
     &data::kCarByYear,
     53,
     false,
     32,
     "SPORT      NAME                 TEAM        POS    YEAR      BRAND        VALUE",
     {1, 12, 33, 45, 52, 62, 74},
     79},
    {"Print Card By Brand",
     &data::kCarByBrand,
     53,
     false,
     32,
     "SPORT      NAME                 TEAM        POS    YEAR     BRAND         VALUE",
     {1, 12, 33, 45, 52, 61, 75},
     80},
    {"Print Card By Value",
     &data::kCarByValue,
     53,
     false,
     32,
     "SPORT      NAME                 TEAM        POS      YEAR     BRAND       VALUE",
     {1, 12, 33, 45, 54, 63, 75},
     80},
}};

// Gives the layout in kReportVariants of the report in the order of `key`; a key
// without a report stops the compilation wherever it is needed as a constant.
// Keys are told apart by their number: the addresses of two different keys
// do not compare as a constant under every compiler setting (the sanitizers').
constexpr const ReportVariant& report_variant(const data::Key& key) {
  for (const ReportVariant& variant : kReportVariants) {
    if (variant.key->number == key.number) return variant;
  }
  throw "no report is in the order of this key";
}

}  // namespace gs::reports
