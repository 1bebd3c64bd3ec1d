// A storage engine for tests whose writes can be made to fail on demand, as
// a failing disk would fail them: it passes everything through to the real
// engine until fail_writes(true).
#pragma once

namespace gs::testing {

// Registers the engine once and returns its name, for SqliteDriver(name).
const char* faulty_vfs_name();

// From now on every write, truncation, sync and delete fails (or works again).
void fail_writes(bool on);

}  // namespace gs::testing
