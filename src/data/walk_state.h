// What a card file knows of its walk (card_file.h): the key it walks, its
// position, the EOF and BOF indicators, the rows it read last and the row it
// read ahead.  The card file holds one and changes it only in its non-const
// operations; EOF and BOF are among them, since they may work out what a
// read or a SKIP left to be worked out.
#pragma once

#include "storage/keys.h"
#include "storage/storage_driver.h"

namespace gs::data {

struct WalkState {
  // Where the walk stands (card_file.h tells what each place means).
  enum class Place { None, Outside, Seek, At, Behind, BeforeStart, AfterEnd };
  // What is known about an entry on the far side of the one just read.
  enum class Known { Unknown, Nothing, Something };
  // What the walk has read ahead of its position, in direction ahead_dir:
  // nothing known; the following row (the driver's cursor runs on beyond
  // it); or that no entry follows.  Known only until the next write.
  enum class Ahead { None, Row, End };

  bool eof = false;
  bool bof = false;
  // The indicator on the far side of the last read (BOF after a NEXT, EOF
  // after a PREVIOUS) is worked out when it is first asked for, or before
  // the next write: a walk that never asks pays no look-up for it.
  bool far_lazy = false;
  Direction far_dir = Direction::Forward;  // the direction of that read

  const Key* key = nullptr;
  Place place = Place::None;
  Entry entry;                              // Seek: (value, n); At, Behind: the entry reached
  bool entry_exists = false;                // At, Behind: entry was reached, nothing written since
  Row last;                                 // At, Behind (entry_exists): the row of entry
  Direction last_dir = Direction::Forward;  // the way the walk came to entry
  Known last_far = Known::Unknown;          // an entry beyond entry on the side it came from
  // The row before last as the walk read it.  last_held and before_held:
  // the row was read and nothing has been written since (GET takes it).
  Row before;
  bool last_held = false;
  bool before_held = false;
  bool behind_lazy = false;  // Behind: the indicator on the far side is still to be worked out
  Ahead ahead = Ahead::None;
  Direction ahead_dir = Direction::Forward;
  Row pending;  // Ahead::Row: the row that follows, and its entry
  Entry pending_entry;
  Known ahead_far = Known::Something;  // Ahead::Row: what lies behind the pending row
};

}  // namespace gs::data
