#pragma once
// The preference store: a persistent map from string keys to 32-bit ints or strings, kept in one
// SQLite file (WAL journal). Every read names a default; a write is seen at once by later reads.
//
// Writes commit one transaction each by default: with WAL and synchronous=NORMAL a commit costs no
// fsync, so it is cheap enough for the game's handful of writes per event, survives a crash of the
// process and never leaves a write waiting for a flush. Batched mode (one transaction per flush())
// exists for bulk writers such as imports and for the benchmark that compares the two.
//
// Single-threaded: the game touches preferences from the main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ts {

enum class PrefType { Int, String };
std::string_view prefTypeName(PrefType type);  // "int" or "string"

enum class PrefOpenFailure {
    None,
    Damaged,      // SQLite calls the file corrupt or not a database
    Unavailable,  // read-only, locked, I/O error, disk full, missing folder, foreign table
};

enum class PrefCommit {
    PerWrite,  // each write is its own transaction
    Batched,   // writes join one open transaction until flush() (or the store closes)
};

class PreferenceStore {
  public:
    struct Entry {
        std::string key;
        PrefType type = PrefType::Int;
        int32_t intValue = 0;     // when type is Int
        std::string stringValue;  // when type is String
        bool operator==(const Entry&) const = default;
    };

    // Opens or creates the file. On failure returns nullptr and puts the reason in *error (when
    // given): the folder is missing or unwritable, the file is read-only or locked, the file is not a
    // SQLite database, or the database is damaged (checked at open) or has a foreign "prefs" table.
    // *failure tells a damaged file (the only kind that may be set aside) from one that is merely
    // out of reach and still holds the player's values.
    static std::unique_ptr<PreferenceStore> open(const std::filesystem::path& file, std::string* error,
                                                 PrefCommit commit = PrefCommit::PerWrite,
                                                 PrefOpenFailure* failure = nullptr);
    // The game's way in; never gives up stored values. A damaged file is renamed to the first free
    // name of "<file>.bad", "<file>.bad.1", ... and a fresh one is made. Any other failure gives
    // openUnsaved(). Never returns nullptr.
    static std::unique_ptr<PreferenceStore> openOrRecover(const std::filesystem::path& file,
                                                          PrefCommit commit = PrefCommit::PerWrite);
    // A store in memory seeded from whatever of the file can be read, with saveProblem() = reason.
    // Writes stay in memory and are written to the file on the next write (the next flush() in
    // Batched mode) that finds it writable again.
    static std::unique_ptr<PreferenceStore> openUnsaved(const std::filesystem::path& file, std::string reason,
                                                        PrefCommit commit = PrefCommit::PerWrite);
    // A store that lives only as long as the object; for tests and as the last fallback.
    static std::unique_ptr<PreferenceStore> openInMemory(PrefCommit commit = PrefCommit::PerWrite);

    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // An absent key, or one that holds the other type, gives the default; the wrong-type read also
    // logs one line, since it means two components disagree about a key.
    int32_t getInt(std::string_view key, int32_t def = 0);
    std::string getString(std::string_view key, std::string_view def = "");
    // Writing with the other type replaces the key's type.
    void setInt(std::string_view key, int32_t value);
    void setString(std::string_view key, std::string_view value);
    bool hasKey(std::string_view key);
    void deleteKey(std::string_view key);
    void deleteAll();
    std::vector<Entry> list();                        // sorted by key, bytewise
    std::optional<Entry> find(std::string_view key);  // the key with whatever type it holds

    // Commits pending writes in Batched mode; nothing to do in PerWrite mode. Safe to call at any time.
    void flush();

    PrefCommit commitMode() const { return commit_; }
    // Why writes are not reaching the file (empty while they are). A file store turns into this state
    // when a write fails, keeps every value in memory and logs "Progress cannot be saved: <reason>"
    // once; the next write that reaches the file again clears it.
    const std::string& saveProblem() const { return saveProblem_; }

  private:
    // A write kept until it is known to be in the file, so it can be replayed onto another connection.
    struct Op {
        enum Kind { Set, Delete, DeleteAll } kind;
        Entry entry;  // the key (and for Set the value)
    };

    PreferenceStore(sqlite3* db, PrefCommit commit) : db_(db), commit_(commit) {}
    static std::unique_ptr<PreferenceStore> openWithTimeout(const std::filesystem::path& file,
                                                            std::string* error, PrefCommit commit,
                                                            PrefOpenFailure* failure, int busyMs);
    bool prepareAll(std::string* error);
    void finalizeAll();
    void swapConnection(PreferenceStore& other);
    void beforeWrite();
    void fail(std::string_view what);
    bool apply(const Op& op);
    void write(Op op);
    void stopSaving(std::string reason);
    void retrySaving();
    static Entry readEntry(sqlite3_stmt* s, int firstCol, std::string key);

    sqlite3* db_;
    PrefCommit commit_;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* del_ = nullptr;
    sqlite3_stmt* delAll_ = nullptr;
    sqlite3_stmt* list_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commitStmt_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;

    std::filesystem::path file_;  // the file behind the store; empty for a store in memory only
    std::string saveProblem_;     // non-empty: db_ is a memory copy and pending_ waits for the file
    std::vector<Op> pending_;     // writes not yet committed to the file
    bool retryDue_ = false;       // a write came since the last attempt to reach the file
};

// The file of the game's store: dataFolder() / "preferences.sqlite".
std::filesystem::path prefsFile();

// The process-wide store that the game's components use. If none was installed, an in-memory store
// is created on first use, so components and tests never find it missing.
PreferenceStore& prefs();
// Replaces (and closes) the current store; nullptr drops it, and the next prefs() makes a fresh one.
void installPrefs(std::unique_ptr<PreferenceStore> store);

}  // namespace ts
