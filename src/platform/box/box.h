#pragma once

#include "box/value.h"

#include <QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace morvi::box {

class BoxStore;

using Entries = std::vector<std::pair<Key, Value>>;

// One open box: an append-only file of checksummed frames and the in-memory
// index of its live entries. Made by BoxStore::openBox; every operation is
// synchronous and throws BoxError on failure.
class Box {
public:
    ~Box();
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    // The lower-cased name.
    const QString &name() const { return m_name; }
    // Path of the frames file (name + ".hive").
    QString path() const;
    bool isOpen() const { return m_open; }

    std::size_t length() const { return m_index.size(); }
    bool isEmpty() const { return m_index.empty(); }
    bool containsKey(const Key &key) const;
    // The value under key, or defaultValue (null) when there is none.
    Value get(const Key &key, const Value &defaultValue = {}) const;
    // Integer keys ascending, then text keys.
    std::vector<Key> keys() const;
    std::vector<Value> values() const;
    Entries toMap() const;

    void put(const Key &key, const Value &value);
    // All entries in one append; on failure none of them is applied.
    void putAll(const Entries &entries);
    // Puts under the next automatic integer key and returns that key.
    std::uint32_t add(const Value &value);
    // Appends a deletion frame; nothing happens for a key that is not there.
    void remove(const Key &key);
    void removeAll(const std::vector<Key> &keys);
    void clear();
    // Rewrites the file with one frame per live entry.
    void compact();
    // Writes pending data of the frames file to disk.
    void flush();
    void close();

    // Entries replaced or removed since the last compaction or clear.
    std::size_t deletedEntries() const { return m_deleted; }

private:
    friend class BoxStore;

    struct Entry {
        Value value;
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };

    Box(BoxStore *store, QString name, QString directory);
    void open();
    void readFrames();
    void openFrameHandles();
    void closeHandles();
    void ensureOpen() const;
    // Appends the frames of entries (value nullptr: deletion) as one write.
    void writeFrames(const std::vector<std::pair<Key, const Value *>> &entries);
    // One key's index entry before a write, to put back if the write fails.
    struct IndexChange {
        Key key;
        bool existed;
        Entry previous;
    };
    // Enters the frames at offset on (which ends past the last one).
    std::vector<IndexChange> applyToIndex(const std::vector<std::pair<Key, const Value *>> &entries,
                                          const std::vector<std::uint32_t> &lengths, std::uint64_t &offset);
    void undoIndex(const std::vector<IndexChange> &undo);
    void maybeCompact();
    // Copies the live frames, in file order, into a new file; their new offsets.
    std::vector<std::uint64_t> writeCompacted(const QString &hivec, const std::vector<Entry *> &live);
    void console(const QString &line) const;
    QString filePath(const char *suffix) const;

    BoxStore *m_store;
    QString m_name;
    QString m_directory;
    bool m_open = false;
    int m_readFd = -1;
    int m_writeFd = -1;
    int m_lockFd = -1;
    std::uint64_t m_writePos = 0;
    std::map<Key, Entry> m_index;
    std::size_t m_deleted = 0;
    // Next automatic key; 2^32 when the integer keys are used up.
    std::uint64_t m_nextAutoKey = 0;
};

}  // namespace morvi::box
