/*
 * Keeps key/value preferences in one SQLite table, through statements prepared once per
 * connection. Reads step a prepared query on the current connection and fall back to the caller's
 * default. Writes become Op values that go through write(), which runs them on the file or, once
 * the file has refused one, on a memory copy while queueing them in pending_. stopSaving() moves
 * the store from file to memory and retrySaving() moves it back, both by swapping connection and
 * statements with a temporary store. A non-empty saveProblem_ marks the memory state, and an empty
 * file_ marks a store that has no file at all.
 */
#include "platform/prefs/prefs.h"

#include <sqlite3.h>

#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/save_problems.h"

namespace ts {
namespace {

// These tags are stored in the type column and compared on every typed read, so a changed spelling
// would turn existing rows into wrong-type keys.
constexpr std::string_view kIntTag = "int";
constexpr std::string_view kStringTag = "string";

// Resets the statement when the call is done, so a failed step never leaves it busy.
class StmtScope {
  public:
    explicit StmtScope(sqlite3_stmt* s) : s_(s) {}
    ~StmtScope() {
        // Reset must come first, since SQLite refuses to change bindings on a statement that is
        // still running. Clearing them drops the pointers that bindText() left into the caller's
        // memory.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    StmtScope(const StmtScope&) = delete;
    StmtScope& operator=(const StmtScope&) = delete;

  private:
    sqlite3_stmt* s_;
};

// SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so the text must outlive the
// step. The StmtScope in each caller ends that use before the text goes away.
void bindText(sqlite3_stmt* s, int index, std::string_view text) {
    // Bound by length, so quotes, SQL text and even NUL bytes in keys are just bytes.
    sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* s, int col) {
    // Text first, byte count second: the first call may convert the value to UTF-8, and the count
    // then fits the converted form. The count also keeps text after an embedded NUL. SQL NULL
    // comes back as an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

std::string quoted(std::string_view key) {
    std::string out = "\"";
    out += key;
    out += '"';
    return out;
}

// The integrity check reports over several lines; a log wants one.
std::string oneLine(std::string text) {
    // "a\nb" becomes "a; b". The search restarts from the front each time, which ends because the
    // replacement holds no newline.
    for (size_t i; (i = text.find('\n')) != std::string::npos;) text.replace(i, 1, "; ");
    return text;
}

// Runs one statement of fixed text; returns the first column of its first row when it has one.
bool execFirst(sqlite3* db, const char* sql, std::optional<std::string>* firstRow, std::string* error) {
    // Stays null when preparing fails, and finalizing null does nothing, so both exits can share
    // the same cleanup. *firstRow is left as it was when the statement yields no row; a caller
    // that reuses the variable must reset it.
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            if (firstRow) *firstRow = columnText(s, 0);
            // Drain the rest so that pragmas with many rows finish.
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            }
        }
    }
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        // The message is copied before the finalize, while it still belongs to this failure.
        if (error) *error = sqlite3_errmsg(db);
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_finalize(s);
    return true;
}

// Extended result codes keep the primary code in their low byte. SQLITE_CORRUPT_INDEX is 779, and
// 779 & 0xff gives 11, which is SQLITE_CORRUPT.
bool isDamaged(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// A read-only handle for copying the file. A WAL file in a folder we cannot write is only readable
// as immutable, since SQLite cannot make its shared-memory file there.
sqlite3* openForCopy(const std::filesystem::path& file, std::string* error) {
    // A missing file returns null with *error untouched, which openUnsaved() takes as nothing to
    // read and nothing to log.
    if (!std::filesystem::exists(file)) return nullptr;
    // The plain form goes first because immutable=1 tells SQLite that nobody changes the file, so
    // it takes no locks. That promise is only made when normal reading does not work.
    const std::string uris[] = {"file:" + file.string(), "file:" + file.string() + "?immutable=1"};
    for (const std::string& uri : uris) {
        sqlite3* db = nullptr;
        // Opening alone does not read the file. The count over the schema forces the header to be
        // read, so an unreadable file fails here and the next form gets its turn.
        if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
            execFirst(db, "SELECT count(*) FROM sqlite_schema", nullptr, error)) {
            // Drops the message left by a failed first form; otherwise the caller would log a read
            // error for a file that was read.
            error->clear();
            return db;
        }
        // SQLite usually hands back a handle even when the open fails, and it has to be closed all
        // the same.
        if (db) {
            *error = sqlite3_errmsg(db);
            sqlite3_close_v2(db);
        }
    }
    return nullptr;
}

bool copyDatabase(sqlite3* from, sqlite3* to, std::string* error) {
    // The backup replaces the whole content of the target, schema included, so callers prepare the
    // target's statements anew afterwards. Errors from starting it are recorded on the target
    // handle.
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        *error = sqlite3_errmsg(to);
        return false;
    }
    // -1 copies all pages in one step, so SQLITE_DONE is the only full success; busy or locked
    // counts as failure here.
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        *error = sqlite3_errstr(rc);
        return false;
    }
    return true;
}

// Owns the process-wide store; filled by installPrefs() or on demand by prefs().
std::unique_ptr<PreferenceStore> g_prefs;

}  // namespace

std::string_view prefTypeName(PrefType type) {
    return type == PrefType::Int ? kIntTag : kStringTag;
}

std::unique_ptr<PreferenceStore> PreferenceStore::open(const std::filesystem::path& file, std::string* error,
                                                       PrefCommit commit, PrefOpenFailure* failure) {
    // Another handle on the same file (the CLI while the game runs) waits a little instead of failing.
    return openWithTimeout(file, error, commit, failure, 2000);
}

std::unique_ptr<PreferenceStore> PreferenceStore::openWithTimeout(const std::filesystem::path& file,
                                                                  std::string* error, PrefCommit commit,
                                                                  PrefOpenFailure* failure, int busyMs) {
    const bool inMemory = file == ":memory:";
    std::string why;
    bool damaged = false;
    if (failure) *failure = PrefOpenFailure::None;
    // Shared exit for failures. The error code is read before the close, as it lives in the
    // handle. Callers that have already closed the connection pass null, and then only the damaged
    // flag decides between Damaged and Unavailable.
    auto failed = [&](sqlite3* db) -> std::unique_ptr<PreferenceStore> {
        if (db) damaged |= isDamaged(sqlite3_extended_errcode(db));
        if (error) *error = file.string() + ": " + why;
        if (failure) *failure = damaged ? PrefOpenFailure::Damaged : PrefOpenFailure::Unavailable;
        if (db) sqlite3_close_v2(db);
        return nullptr;
    };

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // The handle is null only when SQLite could not allocate it, so there is no message to ask
        // for.
        why = db ? sqlite3_errmsg(db) : "out of memory";
        return failed(db);
    }
    if (sqlite3_db_readonly(db, "main") == 1) {
        // SQLite falls back to read-only on a write-protected file; every write would then fail.
        why = "file is read-only";
        sqlite3_close_v2(db);
        return failed(nullptr);
    }
    sqlite3_busy_timeout(db, busyMs);

    // The first statement that reads the header is where a file that is no database shows itself.
    std::optional<std::string> row;
    if (!inMemory) {
        // SQLite answers with the mode now in force, and may keep the old one without reporting an
        // error. That is why the returned row is compared and a different mode is only logged.
        if (!execFirst(db, "PRAGMA journal_mode=WAL", &row, &why)) return failed(db);
        if (row != "wal") {
            logLine("Preferences: WAL journal not available for " + file.string() + ", using " +
                    row.value_or("?"));
        }
        // Unlike the WAL mode, this setting belongs to the connection and not to the file, so each
        // open sets it again.
        if (!execFirst(db, "PRAGMA synchronous=NORMAL", nullptr, &why)) return failed(db);
        // Without this, a check that returned no row would leave the journal mode in place as its
        // answer.
        row.reset();
        if (!execFirst(db, "PRAGMA quick_check", &row, &why)) return failed(db);
        if (row != "ok") {
            why = "damaged database: " + oneLine(row.value_or("no answer from the integrity check"));
            damaged = true;
            return failed(db);
        }
    }
    // The value column has no declared type, so SQLite stores what is bound without converting it:
    // the string "12" stays text and the int 12 stays an integer, which getInt() checks. An
    // existing prefs table of another shape passes this statement and is caught by prepareAll().
    if (!execFirst(db,
                   "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, "
                   "value NOT NULL) WITHOUT ROWID",
                   nullptr, &why)) {
        return failed(db);
    }
    // From here the store owns the connection, so a later failure must destroy the store and not
    // close db directly.
    std::unique_ptr<PreferenceStore> store(new PreferenceStore(db, commit));
    if (!store->prepareAll(&why)) {
        store.reset();  // the destructor closes the connection
        return failed(nullptr);
    }
    if (!inMemory) store->file_ = file;
    return store;
}

std::unique_ptr<PreferenceStore> PreferenceStore::openOrRecover(const std::filesystem::path& file,
                                                                PrefCommit commit) {
    std::string error;
    PrefOpenFailure failure = PrefOpenFailure::None;
    // Only a Damaged result leads to renaming. A locked or read-only file still holds good values
    // and goes straight to openUnsaved().
    if (auto store = open(file, &error, commit, &failure)) return store;
    if (failure == PrefOpenFailure::Damaged) {
        std::string moveError;
        // SQLite finds these side files by the database's name, so a fresh database under the same
        // name would otherwise meet those of the damaged one.
        const auto aside = setAsideDamaged(file, &moveError, {"-wal", "-shm"});
        if (aside) {
            logLine("Preferences damaged (" + error + "); kept as " + aside->string() +
                    ", starting with fresh preferences");
            // This open overwrites error when it fails, so the reason handed to openUnsaved() then
            // describes the fresh file and not the damaged one.
            if (auto store = open(file, &error, commit, &failure)) return store;
        } else {
            error += "; cannot set it aside: " + moveError;
        }
    }
    auto store = openUnsaved(file, error, commit);
    // Reported here and not in openUnsaved(), so a caller that only wants to read can use that
    // function without raising a save problem.
    saveProblems().report("preferences", store->saveProblem());
    return store;
}

std::unique_ptr<PreferenceStore> PreferenceStore::openUnsaved(const std::filesystem::path& file,
                                                              std::string reason, PrefCommit commit) {
    // The empty store is the fallback. It is replaced only when the copy succeeded and every
    // statement could be prepared against the copied schema.
    auto store = openInMemory(commit);
    std::string readError;
    if (sqlite3* source = openForCopy(file, &readError)) {
        // A copy that does not hold our table (a foreign one) is dropped for an empty store.
        auto copy = openInMemory(commit);
        if (copyDatabase(source, copy->db_, &readError)) {
            // The statements were prepared for the empty table that the backup has just replaced.
            // Preparing them again also proves that the copied table has the columns the store
            // needs.
            copy->finalizeAll();
            if (copy->prepareAll(&readError)) store = std::move(copy);
        }
        sqlite3_close_v2(source);
    }
    if (!readError.empty()) logLine("Preferences: cannot read " + file.string() + ": " + readError);
    store->file_ = file;
    // A non-empty reason is what makes write() queue its operations for the file. retryDue_ stays
    // false, so flush() leaves the file alone until a write has come in.
    store->saveProblem_ = std::move(reason);
    return store;
}

std::unique_ptr<PreferenceStore> PreferenceStore::openInMemory(PrefCommit commit) {
    std::string error;
    auto store = open(":memory:", &error, commit);
    if (!store) logLine("Preferences: in-memory store failed: " + error);
    return store;
}

// Expects all statement members to be null, since preparing overwrites them; a store that is
// already prepared needs finalizeAll() first. After a failure some members may be set, and
// finalizeAll() copes with that mix. BEGIN IMMEDIATE takes the write lock at the start, so a busy
// file shows up before any write of the batch has run.
bool PreferenceStore::prepareAll(std::string* error) {
    struct Item {
        sqlite3_stmt** stmt;
        const char* sql;
    };
    const Item items[] = {
        {&get_, "SELECT type, value FROM prefs WHERE key = ?1"},
        {&set_, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)"},
        {&del_, "DELETE FROM prefs WHERE key = ?1"},
        {&delAll_, "DELETE FROM prefs"},
        {&list_, "SELECT key, type, value FROM prefs ORDER BY key"},
        {&begin_, "BEGIN IMMEDIATE"},
        {&commitStmt_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    for (const Item& item : items) {
        if (sqlite3_prepare_v3(db_, item.sql, -1, SQLITE_PREPARE_PERSISTENT, item.stmt, nullptr) !=
            SQLITE_OK) {
            // A "prefs" table of some other shape fails here.
            if (error) *error = std::string("unusable prefs table: ") + sqlite3_errmsg(db_);
            return false;
        }
    }
    return true;
}

PreferenceStore::~PreferenceStore() {
    // flush() comes first because it still needs the statements, and it may swap in another
    // connection. The two lines below then release whichever connection the store ends up with.
    flush();
    finalizeAll();
    sqlite3_close_v2(db_);
}

void PreferenceStore::finalizeAll() {
    // The nulls make a second call harmless and leave the members ready for prepareAll().
    for (sqlite3_stmt** s : {&get_, &set_, &del_, &delAll_, &list_, &begin_, &commitStmt_, &rollback_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
}

// A statement works only on the connection that prepared it, so all of them travel with db_. The
// path, the queue and the save problem stay put. The other store now owns the old connection and
// closes it when destroyed.
void PreferenceStore::swapConnection(PreferenceStore& other) {
    std::swap(db_, other.db_);
    for (auto m : {&PreferenceStore::get_, &PreferenceStore::set_, &PreferenceStore::del_,
                   &PreferenceStore::delAll_, &PreferenceStore::list_, &PreferenceStore::begin_,
                   &PreferenceStore::commitStmt_, &PreferenceStore::rollback_}) {
        std::swap(this->*m, other.*m);
    }
}

// Reads the connection's latest error, so call it before any further SQLite call on db_ can
// replace the message.
void PreferenceStore::fail(std::string_view what) {
    logLine("Preferences: " + std::string(what) + " failed: " + sqlite3_errmsg(db_));
}

int32_t PreferenceStore::getInt(std::string_view key, int32_t def) {
    StmtScope scope(get_);
    bindText(get_, 1, key);
    const int rc = sqlite3_step(get_);
    // No row means an absent key, which is normal and not logged. Any other code than a row is a
    // real read error.
    if (rc == SQLITE_DONE) return def;
    if (rc != SQLITE_ROW) {
        fail("reading " + quoted(key));
        return def;
    }
    const std::string type = columnText(get_, 0);
    if (type != kIntTag) {
        logLine("Preference " + quoted(key) + " holds a " + type + ", not an int; using the default");
        return def;
    }
    // The type must be asked before the value: reading the value may convert it.
    const bool isInteger = sqlite3_column_type(get_, 1) == SQLITE_INTEGER;
    const sqlite3_int64 v = sqlite3_column_int64(get_, 1);
    // The range is checked on the 64-bit value, before narrowing: 2147483648 would otherwise turn
    // into -2147483648.
    if (!isInteger || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        // Only an outside edit of the file can put this here.
        logLine("Preference " + quoted(key) + " holds no 32-bit int; using the default");
        return def;
    }
    return static_cast<int32_t>(v);
}

std::string PreferenceStore::getString(std::string_view key, std::string_view def) {
    StmtScope scope(get_);
    bindText(get_, 1, key);
    const int rc = sqlite3_step(get_);
    if (rc == SQLITE_DONE) return std::string(def);
    if (rc != SQLITE_ROW) {
        fail("reading " + quoted(key));
        return std::string(def);
    }
    const std::string type = columnText(get_, 0);
    if (type != kStringTag) {
        logLine("Preference " + quoted(key) + " holds an " + type + ", not a string; using the default");
        return std::string(def);
    }
    return columnText(get_, 1);
}

void PreferenceStore::beforeWrite() {
    // Autocommit is on exactly while no transaction is open, so the first write of a batch begins
    // one and the later ones join it.
    if (commit_ == PrefCommit::Batched && sqlite3_get_autocommit(db_)) {
        StmtScope scope(begin_);
        if (sqlite3_step(begin_) != SQLITE_DONE) fail("starting a batch");  // the write then commits alone
    }
}

// Runs one operation on the current connection without opening a transaction, logging or queueing.
// That lets write(), the replay in stopSaving() and the replay in retrySaving() share it.
bool PreferenceStore::apply(const Op& op) {
    sqlite3_stmt* s = op.kind == Op::Set ? set_ : op.kind == Op::Delete ? del_ : delAll_;
    StmtScope scope(s);
    // The key is parameter 1 in both the insert and the delete; deleting everything takes no
    // parameters.
    if (op.kind != Op::DeleteAll) bindText(s, 1, op.entry.key);
    if (op.kind == Op::Set) {
        const bool isInt = op.entry.type == PrefType::Int;
        bindText(s, 2, isInt ? kIntTag : kStringTag);
        if (isInt) {
            sqlite3_bind_int64(s, 3, op.entry.intValue);
        } else {
            bindText(s, 3, op.entry.stringValue);
        }
    }
    return sqlite3_step(s) == SQLITE_DONE;
}

void PreferenceStore::write(Op op) {
    // Built up front because op may have been moved into pending_ by the time the text is needed.
    const std::string what = op.kind == Op::Set      ? "writing " + ts::quoted(op.entry.key)
                             : op.kind == Op::Delete ? "deleting " + ts::quoted(op.entry.key)
                                                     : std::string("deleting all keys");
    // Memory state: the write goes to the copy so that reads see it, and joins the queue for the
    // file. PerWrite mode tries the file at once, while Batched mode leaves that to flush().
    if (!saveProblem_.empty()) {
        if (!apply(op)) fail(what);
        pending_.push_back(std::move(op));
        retryDue_ = true;
        if (commit_ == PrefCommit::PerWrite) retrySaving();
        return;
    }
    beforeWrite();
    if (!apply(op)) {
        if (file_.empty()) {
            fail(what);
            return;
        }
        // The message is taken now, as stopSaving() runs further statements on this connection.
        // The failed operation must also be queued before that call, because the replay there is
        // what makes it visible to reads.
        const std::string reason = what + " failed: " + sqlite3_errmsg(db_);
        pending_.push_back(std::move(op));
        stopSaving(reason);
        return;
    }
    // Inside a batch the write is only safe once the batch commits.
    if (!sqlite3_get_autocommit(db_)) pending_.push_back(std::move(op));
}

// The file refused a write: carry on from a memory copy of what it holds plus the writes it missed.
void PreferenceStore::stopSaving(std::string reason) {
    // Undoes the open batch, whose writes are all in pending_. With a=1 and b=2 in the batch and
    // c=3 refused, the copy starts without any of them and the replay adds all three. Left open,
    // the transaction would be committed by the flush() in the destructor of the temporary store
    // that takes over this connection. SQLite may already have rolled back by itself, hence the
    // check.
    if (!sqlite3_get_autocommit(db_)) {
        StmtScope scope(rollback_);
        sqlite3_step(rollback_);
    }
    auto copy = openInMemory(commit_);
    if (!copy) return;  // out of memory: stay on the file and keep trying it
    std::string readError;
    if (copyDatabase(db_, copy->db_, &readError)) {
        copy->finalizeAll();
        if (!copy->prepareAll(&readError)) {
            copy = openInMemory(commit_);
            if (!copy) return;
        }
    }
    if (!readError.empty()) logLine("Preferences: cannot read " + file_.string() + ": " + readError);
    swapConnection(*copy);
    // The queue is replayed but not emptied, since the file still lacks these writes.
    for (const Op& op : pending_) apply(op);
    saveProblem_ = std::move(reason);
    // The write or commit that just failed counts as the attempt, so the next try waits for a new
    // write.
    retryDue_ = false;
    saveProblems().report("preferences", saveProblem_);
}

// Replays the missed writes onto a fresh connection in one transaction; only when all of them land
// does the store move back onto the file.
void PreferenceStore::retrySaving() {
    retryDue_ = false;
    std::string why;
    // No waiting on a lock here: the game must not stall on every write while the file is busy.
    auto disk = openWithTimeout(file_, &why, commit_, nullptr, 0);
    if (!disk) return;
    // The lambda ends the statement's scope right after the step, so BEGIN is reset before the
    // replay starts.
    bool ok = [&] {
        StmtScope b(disk->begin_);
        return sqlite3_step(disk->begin_) == SQLITE_DONE;
    }();
    // Order matters: set a=1, delete a, set a=2 must end with a=2. Only the queue is replayed, not
    // the whole memory copy, so values another process stored meanwhile survive unless a queued
    // operation touches them.
    for (size_t i = 0; ok && i < pending_.size(); ++i) ok = disk->apply(pending_[i]);
    if (ok) {
        StmtScope c(disk->commitStmt_);
        ok = sqlite3_step(disk->commitStmt_) == SQLITE_DONE;
    }
    if (!ok) {
        // Without the rollback, the flush() in disk's destructor would commit a half-finished
        // replay. pending_ is kept whole, so the next attempt starts from its beginning.
        if (!sqlite3_get_autocommit(disk->db_)) {
            StmtScope r(disk->rollback_);
            sqlite3_step(disk->rollback_);
        }
        return;
    }
    // Back to the normal wait, now that this connection becomes the everyday one. After the swap,
    // disk holds the memory copy and closes it on return.
    sqlite3_busy_timeout(disk->db_, 2000);
    swapConnection(*disk);
    pending_.clear();
    saveProblem_.clear();
    saveProblems().clear("preferences");
    logLine("Preferences: saving to " + file_.string() + " again");
}

void PreferenceStore::setInt(std::string_view key, int32_t value) {
    write({Op::Set, {std::string(key), PrefType::Int, value, {}}});
}

void PreferenceStore::setString(std::string_view key, std::string_view value) {
    write({Op::Set, {std::string(key), PrefType::String, 0, std::string(value)}});
}

bool PreferenceStore::hasKey(std::string_view key) {
    StmtScope scope(get_);
    bindText(get_, 1, key);
    const int rc = sqlite3_step(get_);
    // A read error is logged and then answered as "no such key".
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("reading " + quoted(key));
    return rc == SQLITE_ROW;
}

void PreferenceStore::deleteKey(std::string_view key) {
    // Type and value are only fillers; apply() binds nothing but the key for a delete.
    write({Op::Delete, {std::string(key), PrefType::Int, 0, {}}});
}

void PreferenceStore::deleteAll() {
    write({Op::DeleteAll, {}});
}

// Columns firstCol and firstCol + 1 hold the type tag and the value.
PreferenceStore::Entry PreferenceStore::readEntry(sqlite3_stmt* s, int firstCol, std::string key) {
    Entry e;
    e.key = std::move(key);
    const std::string type = columnText(s, firstCol);
    // Asked before columnText() can convert the value. An "int" row holding 3000000000 fails the
    // range test below and is returned as the string "3000000000".
    const bool isInteger = sqlite3_column_type(s, firstCol + 1) == SQLITE_INTEGER;
    const sqlite3_int64 v = isInteger ? sqlite3_column_int64(s, firstCol + 1) : 0;
    if (type == kIntTag && isInteger && v >= std::numeric_limits<int32_t>::min() &&
        v <= std::numeric_limits<int32_t>::max()) {
        e.type = PrefType::Int;
        e.intValue = static_cast<int32_t>(v);
    } else {
        // Anything the store did not write itself is shown as text rather than hidden.
        e.type = PrefType::String;
        e.stringValue = columnText(s, firstCol + 1);
    }
    return e;
}

std::vector<PreferenceStore::Entry> PreferenceStore::list() {
    std::vector<Entry> out;
    StmtScope scope(list_);
    int rc;
    while ((rc = sqlite3_step(list_)) == SQLITE_ROW) out.push_back(readEntry(list_, 1, columnText(list_, 0)));
    // After an error the rows read so far are still returned.
    if (rc != SQLITE_DONE) fail("listing keys");
    return out;
}

std::optional<PreferenceStore::Entry> PreferenceStore::find(std::string_view key) {
    StmtScope scope(get_);
    bindText(get_, 1, key);
    const int rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) return readEntry(get_, 0, std::string(key));
    if (rc != SQLITE_DONE) fail("reading " + quoted(key));
    return std::nullopt;
}

void PreferenceStore::flush() {
    // In the memory state there is no batch to commit; the only work is another try at the file,
    // and only if a write came since the last one.
    if (!saveProblem_.empty()) {
        if (retryDue_) retrySaving();
        return;
    }
    // No open transaction means nothing to commit, which covers PerWrite mode and an empty batch.
    if (sqlite3_get_autocommit(db_)) return;
    std::string why;
    {
        StmtScope scope(commitStmt_);  // closed before the connection may change
        if (sqlite3_step(commitStmt_) == SQLITE_DONE) {
            // The operations are in the file once COMMIT succeeds. Until then they are kept, so
            // that stopSaving() can replay them if it fails.
            pending_.clear();
            persistSavedFiles();
            return;
        }
        why = std::string("committing failed: ") + sqlite3_errmsg(db_);
    }
    if (file_.empty()) {
        logLine("Preferences: " + why);
    } else {
        stopSaving(why);
    }
}

std::filesystem::path prefsFile() {
    return dataFolder() / "preferences.sqlite";
}

PreferenceStore& prefs() {
    // The reference returned below is valid only until installPrefs() replaces the store, so
    // callers should not hold on to it across that call.
    if (!g_prefs) g_prefs = PreferenceStore::openInMemory();
    return *g_prefs;
}

void installPrefs(std::unique_ptr<PreferenceStore> store) {
    // Destroying the previous store runs its flush(), so an open batch is committed here.
    g_prefs = std::move(store);
}

}  // namespace ts
