// The whole program under a seeded stream of keys, on the headless console.
//
// ProgramDriver makes a card file in a directory of its own and runs the
// program body run_catalogue there.  The keys are not made in advance: at every wait
// for a key (the console's on_wait hook) the driver first checks what the
// display and the file must show at that moment, then, when no key is
// waiting, looks at the screen that waits (a menu, a browse, the update form,
// help, the stop box) and picks the next keys for it from a seeded generator,
// weighted so that every screen is reached.  The same seed gives the same
// keys and the same run.  When the program ends (Esc in the Ctrl-Break stop
// box, Esc, Ctrl-Esc or Quit in the main menu) the driver checks the file and
// starts the program again from start-up on the same file.
//
// The oracle:
//   - A model of the collection (card_model.h) starts equal to the file.  The
//     update form is the only writer in the program; the driver puts a
//     transparent wrapper in the form's place (set_form_procedure), which
//     calls the real update_card and, when it returns with action_code 0 (its
//     contract for a completed write), applies that one write to the model:
//     the ADD of the record buffer at the record number POINTER gives (which
//     must be the number the model hands out), the PUT of the buffer over the
//     card that was read for the change, the DELETE of that card.  A written
//     card must equal what the form's seven fields showed at its last wait,
//     and the card handed to a change or a delete must be the one under the
//     browse's bar when the key was pressed, and equal the model's.
//   - After every key, while a browse waits in its list: a model of the
//     browse (browse_model.h) takes the key the list read, with the key
//     left waiting after it, and computes the page and the bar that the key
//     must give: the bar's moves, Down and Up at the page's edges, PgDn,
//     PgUp, Ctrl-PgDn, Ctrl-PgUp, the locator's search, and the rebuild
//     after an add, a change or a delete.  The 17 list rows are read cell
//     by cell from the display and must show exactly the model's page
//     (fields in the run's own formats, the rows below it blank) with the
//     bar on exactly the model's row.  The update form must open exactly
//     when the model's list pass calls it, with the card under the model's
//     bar.  The browse reads these rows from the file, so a write that the
//     model lacks, or one that went wrong, shows here.
//   - A report printed to its end must be one job; the sport report's bytes
//     must equal those of a model of its layout (report_model.h) over the
//     model of the collection.
//   - Whenever the program has ended, and at the end of the run, the file is
//     opened afresh and compared with the model card by card and key by key.
//   - No stop box other than Ctrl-Break's, no Program Halt, no orderly stop
//     may appear: with a sound file nothing in a normal run fails.  In a
//     run with storage faults a write's fault may show its stop box; every
//     write the program took as done must be in the file, and one that
//     failed must have changed nothing.
// A failed check ends the run with a message that names the seed, the index
// of the key and the keys just before it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "printer/printer.h"
#include "support/card_model.h"
#include "terminal/headless_console.h"

namespace gs::testing {

// What a run reached, for the tests to require that every screen was seen.
struct DriverStats {
  long keys = 0;    // keys the program read
  long waits = 0;   // waits for a key (every one checked)
  long starts = 0;  // runs of the program from start-up
  long browse_waits[7] = {};
  long browse_checks = 0;  // list displays compared with the model
  long main_waits = 0, reports_waits = 0, form_waits = 0, help_waits = 0, break_boxes = 0;
  long forms[4] = {};                     // by action_code on entry, 1 add, 2 change, 3 delete
  long written[4] = {};                   // the same, completed with action_code 0
  long reports = 0, reports_stopped = 0;  // chosen; with Ctrl-Esc waiting
  long reports_compared = 0;              // sport reports compared byte for byte
  long ends_by_break = 0;                 // Esc in the Ctrl-Break box
  long file_checks = 0;                   // whole-file comparisons with the model
  long faults = 0;                        // writes that met an injected storage fault
  long fault_stops = 0;                   // ... and showed their stop box
  long faults_undone = 0;                 // ... and left the file without the write
  long kills = 0;                         // forms run in a child process killed in its write
  long kills_in_write = 0;                // ... that the kill reached before the write ended
};

class ProgramDriver {
 public:
  // Makes a card file of `cards` cards in a fresh directory (duplicates,
  // mixed case, blank and zero fields); the adds and deletes of the run keep
  // the collection between 4/9 and 16/9 of that size.
  // With `faults`, a third of the form's writes meet a storage fault at a
  // chosen I/O call (the card file through support/faulty_vfs.h); the
  // stop box that reports it is answered with Enter, and the file must then
  // hold the collection with that write or without it, nothing else; a
  // sixth run in a child process killed at a chosen I/O call of the write,
  // after which the program starts again from start-up.
  ProgramDriver(std::uint64_t seed, int cards = 45, bool faults = false);
  ~ProgramDriver();
  ProgramDriver(const ProgramDriver&) = delete;
  ProgramDriver& operator=(const ProgramDriver&) = delete;

  // Runs the program until it has read `keys` more keys.  False when a check
  // failed; failure() says which, where and after what.
  bool run(long keys);
  const std::string& failure() const { return failure_; }
  const DriverStats& stats() const { return stats_; }
  std::uint64_t seed() const { return seed_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t seed_;
  std::string failure_;
  DriverStats stats_;
};

}  // namespace gs::testing
