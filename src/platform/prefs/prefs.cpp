#include "platform/prefs/prefs.h"

#include <sqlite3.h>

#include <limits>
#include <optional>

#include "platform/core/log.h"
#include "platform/core/paths.h"

namespace ts {
namespace {

constexpr std::string_view kIntTag = "int";
constexpr std::string_view kStringTag = "string";

// Resets the statement when the call is done, so a failed step never leaves it busy.
class StmtScope {
  public:
    explicit StmtScope(sqlite3_stmt* s) : s_(s) {}
    ~StmtScope() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    StmtScope(const StmtScope&) = delete;
    StmtScope& operator=(const StmtScope&) = delete;

  private:
    sqlite3_stmt* s_;
};

void bindText(sqlite3_stmt* s, int index, std::string_view text) {
    // Bound by length, so quotes, SQL text and even NUL bytes in keys are just bytes.
    sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* s, int col) {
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
    for (size_t i; (i = text.find('\n')) != std::string::npos;) text.replace(i, 1, "; ");
    return text;
}

// Runs one statement of fixed text; returns the first column of its first row when it has one.
bool execFirst(sqlite3* db, const char* sql, std::optional<std::string>* firstRow, std::string* error) {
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
        if (error) *error = sqlite3_errmsg(db);
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_finalize(s);
    return true;
}

std::unique_ptr<PreferenceStore> g_prefs;

}  // namespace

std::string_view prefTypeName(PrefType type) {
    return type == PrefType::Int ? kIntTag : kStringTag;
}

std::unique_ptr<PreferenceStore> PreferenceStore::open(const std::filesystem::path& file, std::string* error,
                                                       PrefCommit commit) {
    const bool inMemory = file == ":memory:";
    std::string why;
    auto failed = [&](sqlite3* db) -> std::unique_ptr<PreferenceStore> {
        if (error) *error = file.string() + ": " + why;
        if (db) sqlite3_close_v2(db);
        return nullptr;
    };

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : "out of memory";
        return failed(db);
    }
    if (sqlite3_db_readonly(db, "main") == 1) {
        // SQLite falls back to read-only on a write-protected file; every write would then fail.
        why = "file is read-only";
        return failed(db);
    }
    // Another handle on the same file (the CLI while the game runs) waits a little instead of failing.
    sqlite3_busy_timeout(db, 2000);

    // The first statement that reads the header is where a file that is no database shows itself.
    std::optional<std::string> row;
    if (!inMemory) {
        if (!execFirst(db, "PRAGMA journal_mode=WAL", &row, &why)) return failed(db);
        if (row != "wal") {
            logLine("Preferences: WAL journal not available for " + file.string() + ", using " +
                    row.value_or("?"));
        }
        if (!execFirst(db, "PRAGMA synchronous=NORMAL", nullptr, &why)) return failed(db);
        row.reset();
        if (!execFirst(db, "PRAGMA quick_check", &row, &why)) return failed(db);
        if (row != "ok") {
            why = "damaged database: " + oneLine(row.value_or("no answer from the integrity check"));
            return failed(db);
        }
    }
    if (!execFirst(db,
                   "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, "
                   "value NOT NULL) WITHOUT ROWID",
                   nullptr, &why)) {
        return failed(db);
    }
    std::unique_ptr<PreferenceStore> store(new PreferenceStore(db, commit));
    if (!store->prepareAll(&why)) {
        if (error) *error = file.string() + ": " + why;
        return nullptr;  // the destructor closes the connection
    }
    return store;
}

std::unique_ptr<PreferenceStore> PreferenceStore::openInMemory(PrefCommit commit) {
    std::string error;
    auto store = open(":memory:", &error, commit);
    if (!store) logLine("Preferences: in-memory store failed: " + error);
    return store;
}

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
    flush();
    for (sqlite3_stmt* s : {get_, set_, del_, delAll_, list_, begin_, commitStmt_}) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
}

void PreferenceStore::fail(std::string_view what) {
    logLine("Preferences: " + std::string(what) + " failed: " + sqlite3_errmsg(db_));
}

int32_t PreferenceStore::getInt(std::string_view key, int32_t def) {
    StmtScope scope(get_);
    bindText(get_, 1, key);
    const int rc = sqlite3_step(get_);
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
    if (commit_ == PrefCommit::Batched && sqlite3_get_autocommit(db_)) {
        StmtScope scope(begin_);
        if (sqlite3_step(begin_) != SQLITE_DONE) fail("starting a batch");  // the write then commits alone
    }
}

void PreferenceStore::setInt(std::string_view key, int32_t value) {
    beforeWrite();
    StmtScope scope(set_);
    bindText(set_, 1, key);
    bindText(set_, 2, kIntTag);
    sqlite3_bind_int64(set_, 3, value);
    if (sqlite3_step(set_) != SQLITE_DONE) fail("writing " + quoted(key));
}

void PreferenceStore::setString(std::string_view key, std::string_view value) {
    beforeWrite();
    StmtScope scope(set_);
    bindText(set_, 1, key);
    bindText(set_, 2, kStringTag);
    bindText(set_, 3, value);
    if (sqlite3_step(set_) != SQLITE_DONE) fail("writing " + quoted(key));
}

bool PreferenceStore::hasKey(std::string_view key) {
    StmtScope scope(get_);
    bindText(get_, 1, key);
    const int rc = sqlite3_step(get_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("reading " + quoted(key));
    return rc == SQLITE_ROW;
}

void PreferenceStore::deleteKey(std::string_view key) {
    beforeWrite();
    StmtScope scope(del_);
    bindText(del_, 1, key);
    if (sqlite3_step(del_) != SQLITE_DONE) fail("deleting " + quoted(key));
}

void PreferenceStore::deleteAll() {
    beforeWrite();
    StmtScope scope(delAll_);
    if (sqlite3_step(delAll_) != SQLITE_DONE) fail("deleting all keys");
}

// Columns firstCol and firstCol + 1 hold the type tag and the value.
PreferenceStore::Entry PreferenceStore::readEntry(sqlite3_stmt* s, int firstCol, std::string key) {
    Entry e;
    e.key = std::move(key);
    const std::string type = columnText(s, firstCol);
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
    if (sqlite3_get_autocommit(db_)) return;
    StmtScope scope(commitStmt_);
    // On failure the transaction stays open and the next flush tries again.
    if (sqlite3_step(commitStmt_) != SQLITE_DONE) fail("committing");
}

std::filesystem::path prefsFile() {
    return dataFolder() / "preferences.sqlite";
}

PreferenceStore& prefs() {
    if (!g_prefs) g_prefs = PreferenceStore::openInMemory();
    return *g_prefs;
}

void installPrefs(std::unique_ptr<PreferenceStore> store) {
    g_prefs = std::move(store);
}

}  // namespace ts
