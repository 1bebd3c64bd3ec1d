// A storage engine for tests whose I/O can be made to fail on demand, as a
// failing disk would fail it: it passes everything through to the real
// engine until told to fail every write (fail_writes) or one chosen call
// (fail_call).
#pragma once

namespace gs::testing {

// Registers the engine once and returns its name, for SqliteDriver(name).
const char* faulty_vfs_name();

// Makes the engine the one that files opened without a named engine use
// (the program's own card file), or gives that place back to the real one.
void faulty_vfs_as_default(bool on);

// From now on every write, truncation, sync and delete fails (or works again).
void fail_writes(bool on);

// From now on every read fails as a disk's read error (EIO) fails it (or
// works again).
void fail_reads(bool on);

// Starts counting the I/O calls of every file the engine opens (the card
// file and its journal alike): opens, reads, writes, syncs, truncations and
// deletes.  The n-th call from now fails, as the disk would fail it; n = 0
// fails none and only counts.
void fail_call(long n);
// As fail_call(n), but the n-th call and every counted call after it fail,
// as a disk that has failed for good fails them, until fail_call() or
// fail_calls_from() is called again.
void fail_calls_from(long n);
// From now on the n-th counted call ends the process before it is made,
// as a kill would, after calling `last_words` (n = 0: none).  The count
// starts again from 0.
void die_at_call(long n, void (*last_words)());
inline constexpr int kDiedExitCode = 86;

// The calls counted since fail_call().
long io_calls();
// Whether the call chosen by fail_call() has come and failed.
bool fault_injected();

}  // namespace gs::testing
