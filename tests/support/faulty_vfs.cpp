/*
 * Puts a shim VFS between SQLite and the platform's default one, so that tests can make chosen
 * file operations fail or end the process. Opens, reads, writes, truncations, syncs and deletes
 * pass through one shared counter, which decides whether the call fails, kills the process or goes
 * on to the real engine; the other operations are forwarded uncounted. The switches and the
 * counter are plain globals, so they act on all files opened through the shim at once.
 * Registration must come first, since it finds the real engine that the forwarding needs.
 */
#include "support/faulty_vfs.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gs::testing {

namespace {

bool g_fail_writes = false;
bool g_fail_reads = false;
long g_fail_at = 0;      // the counted call that fails; 0 none
bool g_fail_on = false;  // every counted call from g_fail_at on fails too
long g_calls = 0;        // calls counted since fail_call()
// Set only by a counted failure; the blanket read and write switches leave it false.
bool g_injected = false;
long g_die_at = 0;  // the counted call before which the process ends; 0 none
void (*g_last_words)() = nullptr;
sqlite3_vfs* g_real = nullptr;

// Counts one I/O call; true when it is the one to fail.
bool faulty_call() {
  ++g_calls;
  if (g_die_at != 0 && g_calls == g_die_at) {
    // _exit runs no destructors or exit handlers, so SQLite gets no chance to roll back or close,
    // and the file stays as the earlier calls left it.
    if (g_last_words) g_last_words();
    ::_exit(kDiedExitCode);
  }
  // With g_fail_at 3, calls 1 and 2 pass and 3 fails; call 4 passes again unless g_fail_on is set.
  if (g_fail_at == 0 || g_calls < g_fail_at || (g_calls > g_fail_at && !g_fail_on)) return false;
  g_injected = true;
  return true;
}
sqlite3_vfs g_vfs;

// A file of the faulty engine: our methods in front, the real file behind.
struct FaultyFile {
  // Must stay first: SQLite hands back a pointer to this member, and real_of() casts it to the
  // whole struct.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }

int x_close(sqlite3_file* f) {
  sqlite3_file* r = real_of(f);
  const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
  return rc;
}
int x_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  if (g_fail_reads || faulty_call()) {
    errno = EIO;
    return SQLITE_IOERR_READ;
  }
  return real_of(f)->pMethods->xRead(real_of(f), buf, n, off);
}
int x_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  // A blanket failure short-circuits the counter, so such calls are not counted. A failed write
  // puts none of its buffer in the file.
  if (g_fail_writes || faulty_call()) return SQLITE_IOERR_WRITE;
  return real_of(f)->pMethods->xWrite(real_of(f), buf, n, off);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (g_fail_writes || faulty_call()) return SQLITE_IOERR_TRUNCATE;
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int x_sync(sqlite3_file* f, int flags) {
  if (g_fail_writes || faulty_call()) return SQLITE_IOERR_FSYNC;
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int x_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int x_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int x_check_reserved(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int x_file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int x_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int x_device_characteristics(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }

// Version 1 methods only: the card file uses a rollback journal, no WAL and
// no memory mapping, so the shared-memory methods are never needed.
const sqlite3_io_methods g_methods = {
    1,
    x_close,
    x_read,
    x_write,
    x_truncate,
    x_sync,
    x_file_size,
    x_lock,
    x_unlock,
    x_check_reserved,
    x_file_control,
    x_sector_size,
    x_device_characteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int x_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
  auto* ff = reinterpret_cast<FaultyFile*>(f);
  // The real file's structure lies directly behind ours, in the space that szOsFile reserves for
  // both.
  ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
  // Zeroed so that pMethods reads as null if the real open fails before setting it.
  std::memset(ff->real, 0, static_cast<std::size_t>(g_real->szOsFile));
  if (faulty_call()) {
    ff->base.pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
  const int rc = g_real->xOpen(g_real, name, ff->real, flags, out_flags);
  // SQLite calls xClose even after a failed open when pMethods is set, so ours mirrors the real
  // file's state.
  ff->base.pMethods = ff->real->pMethods ? &g_methods : nullptr;
  return rc;
}
int x_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  if (g_fail_writes || faulty_call()) return SQLITE_IOERR_DELETE;
  return g_real->xDelete(g_real, name, sync_dir);
}
int x_access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int x_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_real->xFullPathname(g_real, name, n, out);
}
void* x_dl_open(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void x_dl_error(sqlite3_vfs*, int n, char* msg) { g_real->xDlError(g_real, n, msg); }
void (*x_dl_sym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void x_dl_close(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int x_randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int x_sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int x_current_time(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int x_get_last_error(sqlite3_vfs*, int n, char* out) {
  return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}

}  // namespace

const char* faulty_vfs_name() {
  if (!g_real) {
    // Taken before the shim can become the default; otherwise it would find itself and forward to
    // itself without end.
    g_real = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 1;
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "gs_faulty";
    g_vfs.xOpen = x_open;
    g_vfs.xDelete = x_delete;
    g_vfs.xAccess = x_access;
    g_vfs.xFullPathname = x_full_pathname;
    g_vfs.xDlOpen = x_dl_open;
    g_vfs.xDlError = x_dl_error;
    g_vfs.xDlSym = x_dl_sym;
    g_vfs.xDlClose = x_dl_close;
    g_vfs.xRandomness = x_randomness;
    g_vfs.xSleep = x_sleep;
    g_vfs.xCurrentTime = x_current_time;
    g_vfs.xGetLastError = x_get_last_error;
    // SQLite keeps this pointer, hence the static g_vfs; 0 leaves the default engine unchanged.
    sqlite3_vfs_register(&g_vfs, 0);
  }
  return "gs_faulty";
}

void faulty_vfs_as_default(bool on) {
  // Ensures g_real is set; registering an engine again only changes which is the default.
  faulty_vfs_name();
  if (on)
    sqlite3_vfs_register(&g_vfs, 1);
  else
    sqlite3_vfs_register(g_real, 1);
}

void fail_writes(bool on) { g_fail_writes = on; }

void fail_reads(bool on) { g_fail_reads = on; }

void die_at_call(long n, void (*last_words)()) {
  g_die_at = n;
  g_last_words = last_words;
  g_calls = 0;
}

// Also clears g_injected, so ask fault_injected() before disarming with 0. The count is shared
// with die_at_call(), and either call restarts it for both.
void fail_call(long n) {
  g_fail_at = n;
  g_fail_on = false;
  g_calls = 0;
  g_injected = false;
}

void fail_calls_from(long n) {
  fail_call(n);
  // Set after fail_call(), which clears it.
  g_fail_on = true;
}

long io_calls() { return g_calls; }

bool fault_injected() { return g_injected; }

}  // namespace gs::testing
