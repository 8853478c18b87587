/*
 * Serves a key-value map from memory and mirrors its changes to an append-only file. open() takes
 * the lock, settles what an interrupted compaction left behind and replays the frames into
 * m_index, which then answers lookups. Puts and removals meet in writeFrames(), which encodes,
 * updates the index, appends, and rolls the index back if the append fails. m_writePos marks the
 * end of the good frames, and m_deleted counts replaced or removed entries until compact() or
 * clear() resets it. Changing a closed box throws, while lookups on it just find an empty index.
 */
#include "box/box.h"

#include "box/box_error.h"
#include "box/box_store.h"
#include "box/frame.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvi::box {

namespace {

constexpr std::size_t InitialWriteBuffer = 4096;
constexpr std::size_t CompactionBuffer = 64000;
constexpr std::size_t CompactionDeletedMin = 60;
constexpr double CompactionRatio = 0.15;
// One past the largest 32-bit key. After key 4294967295 has been used, m_nextAutoKey equals this
// limit and add() refuses instead of wrapping round to key 0.
constexpr std::uint64_t KeyLimit = 0x100000000ULL;

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

int openFile(const QString &path, int flags)
{
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started by this process; an inherited
        // lock descriptor would keep the flock held after the box is closed. The mode matters only
        // when O_CREAT makes the file.
        fd = ::open(native(path).constData(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw BoxError(QStringLiteral("Cannot open %1: %2").arg(path, errnoText(errno)));
    return fd;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    // Resetting to -1 makes a second call harmless, which the failure paths rely on when they
    // close handles that may already be closed.
    fd = -1;
}

// Writes all bytes at offset; returns 0 or the errno of the failure.
int writeAllAt(int fd, const char *data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that makes no progress is reported as an I/O error, since retrying it could loop
        // forever.
        if (n == 0)
            return EIO;
        data += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return 0;
}

// Reads up to size bytes at offset; returns the count read or -1.
ssize_t readAllAt(int fd, char *data, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file is not an error here: the caller gets a short count and must compare it with
        // what it asked for.
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

std::uint64_t fileSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw BoxError(QStringLiteral("Cannot read box file size: %1").arg(errnoText(errno)));
    return std::uint64_t(st.st_size);
}

}  // namespace

Box::Box(BoxStore *store, QString name, QString directory) : m_store(store), m_name(std::move(name)), m_directory(std::move(directory)) {}

Box::~Box()
{
    // A box whose open() failed has m_open false and was already cleaned up there. Unlike close(),
    // this does not call back into the store.
    if (m_open) {
        ::unlink(native(filePath(".lock")).constData());
        closeHandles();
    }
}

QString Box::filePath(const char *suffix) const
{
    return m_directory + QLatin1Char('/') + m_name + QLatin1String(suffix);
}

QString Box::path() const
{
    return filePath(".hive");
}

void Box::console(const QString &line) const
{
    if (m_store)
        m_store->console(line);
}

void Box::ensureOpen() const
{
    if (!m_open)
        throw BoxError(QStringLiteral("Box has already been closed."));
}

void Box::closeHandles()
{
    closeFd(m_readFd);
    closeFd(m_writeFd);
    closeFd(m_lockFd);
}

void Box::openFrameHandles()
{
    m_readFd = openFile(path(), O_RDONLY);
    m_writeFd = openFile(path(), O_WRONLY);
}

void Box::open()
{
    if (!QDir().mkpath(m_directory))
        throw BoxError(QStringLiteral("Cannot create the box directory %1.").arg(m_directory));

    const QString hive = path();
    const QString hivec = filePath(".hivec");
    const QString lock = filePath(".lock");
    try {
        m_lockFd = openFile(lock, O_RDWR | O_CREAT);
        // LOCK_NB makes a box that is in use fail at once instead of blocking the caller.
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            // Saved first because closing the descriptor may overwrite errno, which the message
            // below depends on.
            const int err = errno;
            closeFd(m_lockFd);
            // The lock file belongs to whoever holds it: leave it.
            throw BoxError(err == EWOULDBLOCK ? QStringLiteral("Box %1 is open in another process.").arg(m_name)
                                              : QStringLiteral("Cannot lock box %1: %2").arg(m_name, errnoText(err)));
        }

        // Only after the lock: another process may be in the middle of a
        // compaction of this box.
        if (QFile::exists(hive)) {
            // With both files present the compaction stopped before its rename, so the frames file
            // is still complete and the copy may be partial; the copy is dropped.
            if (QFile::exists(hivec))
                QFile::remove(hivec);
        } else if (QFile::exists(hivec)) {
            console(QStringLiteral("Restoring compacted file."));
            if (::rename(native(hivec).constData(), native(hive).constData()) != 0)
                throw BoxError(QStringLiteral("Cannot restore %1: %2").arg(hivec, errnoText(errno)));
        } else {
            int fd = openFile(hive, O_WRONLY | O_CREAT);
            closeFd(fd);
        }

        openFrameHandles();
        m_writePos = fileSize(m_writeFd);
        readFrames();
        m_open = true;
    } catch (...) {
        // The descriptor is still set only if this box got the lock; a refused lock has already
        // reset it to -1, so the holder's file stays.
        if (m_lockFd >= 0)
            ::unlink(native(lock).constData());
        closeHandles();
        m_index.clear();
        throw;
    }
}

void Box::readFrames()
{
    const std::uint64_t size = m_writePos;
    QByteArray bytes;
    bytes.resize(qsizetype(size));
    const ssize_t got = readAllAt(m_readFd, bytes.data(), std::size_t(size), 0);
    if (got < 0)
        throw BoxError(QStringLiteral("Cannot read %1: %2").arg(path(), errnoText(errno)));
    bytes.truncate(got);

    const TypeRegistry &registry = m_store->registry();
    std::uint64_t offset = 0;
    std::uint64_t maxIntKey = 0;
    bool anyIntKey = false;
    while (offset < std::uint64_t(bytes.size())) {
        const char *at = bytes.constData() + offset;
        const auto length = soundFrameLength(at, std::size_t(bytes.size() - offset));
        // The first unsound frame ends the replay: without a trustworthy length there is no way to
        // find where the next one starts.
        if (!length)
            break;
        // A frame with a good checksum that cannot be decoded, for example because of an
        // unsupported key type, throws and makes open() fail; the file is not cut in that case.
        Frame frame = decodeFrame(registry, at, *length);
        if (frame.key.isInt()) {
            anyIntKey = true;
            // Deletion frames count too, so a removed highest key is not handed out again after
            // reopening while its frames are still in the file. Replaying keys 3, 7 and a deletion
            // of 7 makes the next automatic key 8.
            maxIntKey = std::max<std::uint64_t>(maxIntKey, frame.key.toInt());
        }
        const auto it = m_index.find(frame.key);
        if (frame.deleted) {
            if (it != m_index.end()) {
                m_index.erase(it);
                ++m_deleted;
            }
        } else if (it != m_index.end()) {
            it->second = Entry{std::move(frame.value), offset, *length};
            ++m_deleted;
        } else {
            m_index.emplace(frame.key, Entry{std::move(frame.value), offset, *length});
        }
        offset += *length;
    }
    m_nextAutoKey = anyIntKey ? maxIntKey + 1 : 0;

    // Everything from the first unsound frame on is cut off, so later appends follow directly
    // after the last good frame and can be reached by the next replay.
    if (offset < size) {
        console(QStringLiteral("Recovering corrupted box."));
        if (::ftruncate(m_writeFd, off_t(offset)) != 0)
            throw BoxError(QStringLiteral("Cannot cut %1: %2").arg(path(), errnoText(errno)));
        m_writePos = offset;
    }
}

bool Box::containsKey(const Key &key) const
{
    return m_index.count(key) != 0;
}

Value Box::get(const Key &key, const Value &defaultValue) const
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? defaultValue : it->second.value;
}

std::vector<Key> Box::keys() const
{
    std::vector<Key> out;
    out.reserve(m_index.size());
    for (const auto &[k, e] : m_index)
        out.push_back(k);
    return out;
}

std::vector<Value> Box::values() const
{
    std::vector<Value> out;
    out.reserve(m_index.size());
    for (const auto &[k, e] : m_index)
        out.push_back(e.value);
    return out;
}

Entries Box::toMap() const
{
    Entries out;
    out.reserve(m_index.size());
    for (const auto &[k, e] : m_index)
        out.emplace_back(k, e.value);
    return out;
}

void Box::put(const Key &key, const Value &value)
{
    writeFrames({{key, &value}});
}

void Box::putAll(const Entries &entries)
{
    // The frames borrow pointers into entries, which is enough because writeFrames() has finished
    // with them when it returns.
    std::vector<std::pair<Key, const Value *>> frames;
    frames.reserve(entries.size());
    for (const auto &[k, v] : entries)
        frames.emplace_back(k, &v);
    writeFrames(frames);
}

std::uint32_t Box::add(const Value &value)
{
    ensureOpen();
    if (m_nextAutoKey >= KeyLimit)
        throw BoxError(QStringLiteral("No automatic integer keys are left in box %1.").arg(m_name));
    const auto key = std::uint32_t(m_nextAutoKey);
    // The counter is not advanced here: applyToIndex() does that for any integer key, and a failed
    // write puts it back.
    put(Key(key), value);
    return key;
}

void Box::remove(const Key &key)
{
    removeAll({key});
}

void Box::removeAll(const std::vector<Key> &keys)
{
    ensureOpen();
    std::vector<std::pair<Key, const Value *>> frames;
    for (const Key &k : keys) {
        // The index does not change during this loop, so a key listed twice yields two deletion
        // frames; applyToIndex() counts only the first as a deletion.
        if (containsKey(k))
            frames.emplace_back(k, nullptr);
    }
    if (!frames.empty())
        writeFrames(frames);
}

void Box::writeFrames(const std::vector<std::pair<Key, const Value *>> &entries)
{
    ensureOpen();
    if (entries.empty())
        return;

    // Encode everything first: a value that cannot be written stops the
    // whole write before anything changes.
    QByteArray buffer;
    buffer.reserve(InitialWriteBuffer);
    std::vector<std::uint32_t> lengths;
    lengths.reserve(entries.size());
    for (const auto &[key, value] : entries)
        lengths.push_back(appendFrame(buffer, m_store->registry(), key, value));

    // Apply to the index as one transaction, remembering how to undo it.
    const std::size_t deletedBefore = m_deleted;
    const std::uint64_t nextKeyBefore = m_nextAutoKey;
    const std::uint64_t startPos = m_writePos;
    std::uint64_t offset = startPos;
    // Moves offset past the last new frame while startPos stays at the old end, where the buffer
    // is written and to which a failed write is cut back.
    const std::vector<IndexChange> undo = applyToIndex(entries, lengths, offset);

    const int err = writeAllAt(m_writeFd, buffer.constData(), std::size_t(buffer.size()), startPos);
    if (err != 0) {
        // Leave file and index as they were.
        [[maybe_unused]] const int cut = ::ftruncate(m_writeFd, off_t(startPos));
        m_writePos = startPos;
        undoIndex(undo);
        m_deleted = deletedBefore;
        m_nextAutoKey = nextKeyBefore;
        throw BoxError(QStringLiteral("Cannot write box %1: %2").arg(m_name, errnoText(err)));
    }
    // Advanced only after the whole buffer is written. Compaction must wait until here as well,
    // because it reads the live frames back from the file by their offsets.
    m_writePos = offset;
    maybeCompact();
}

std::vector<Box::IndexChange> Box::applyToIndex(const std::vector<std::pair<Key, const Value *>> &entries,
                                                const std::vector<std::uint32_t> &lengths, std::uint64_t &offset)
{
    std::vector<IndexChange> undo;
    undo.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto &[key, value] = entries[i];
        const auto it = m_index.find(key);
        const bool existed = it != m_index.end();
        // The old entry is copied before the index changes. A key occurring twice in one batch
        // gets two records, the second holding the value set by the first.
        undo.push_back(IndexChange{key, existed, existed ? it->second : Entry{}});
        if (existed)
            ++m_deleted;
        if (value) {
            m_index[key] = Entry{*value, offset, lengths[i]};
            // Explicit integer keys push the counter up as well: a put under 10 makes the next
            // add() use at least 11. Removing a key does not lower it.
            if (key.isInt() && key.toInt() >= m_nextAutoKey)
                m_nextAutoKey = std::uint64_t(key.toInt()) + 1;
        } else if (existed) {
            m_index.erase(key);
        }
        offset += lengths[i];
    }
    return undo;
}

void Box::undoIndex(const std::vector<IndexChange> &undo)
{
    // Runs backwards so that the oldest state wins. For a new key put twice in one batch, the
    // second record restores the first value and the first record then erases the key; forwards,
    // the first value would remain.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        if (it->existed)
            m_index[it->key] = it->previous;
        else
            m_index.erase(it->key);
    }
}

void Box::maybeCompact()
{
    // Both limits must be exceeded. With 61 deleted entries, 406 live ones give about 0.1502 and
    // compact, while 407 give about 0.1499 and do not; 60 deleted entries are not enough at any
    // ratio.
    if (m_deleted <= CompactionDeletedMin)
        return;
    // With no live entries the ratio is infinite.
    if (!m_index.empty() && double(m_deleted) / double(m_index.size()) <= CompactionRatio)
        return;
    compact();
}

void Box::compact()
{
    ensureOpen();
    std::vector<Entry *> live;
    live.reserve(m_index.size());
    for (auto &[k, e] : m_index)
        live.push_back(&e);
    // File order lets the copy read forward through the old file. The pointers stay valid because
    // nothing is inserted into or erased from the map meanwhile.
    std::sort(live.begin(), live.end(), [](const Entry *a, const Entry *b) { return a->offset < b->offset; });

    const QString hivec = filePath(".hivec");
    const std::vector<std::uint64_t> newOffsets = writeCompacted(hivec, live);
    // An open descriptor stays with the file it was opened on, so handles kept across the rename
    // would go on using the replaced file.
    closeFd(m_readFd);
    closeFd(m_writeFd);
    const bool renamed = ::rename(native(hivec).constData(), native(path()).constData()) == 0;
    // Taken before the reopening below, whose system calls could overwrite errno.
    const int renameErr = errno;
    // Reopen in either case; without the rename the old file is still whole.
    openFrameHandles();
    if (!renamed) {
        QFile::remove(hivec);
        throw BoxError(QStringLiteral("Could not compact box: %1").arg(errnoText(renameErr)));
    }
    // The index is touched only once the new file is in place, so a failed copy or rename leaves
    // the offsets matching the old file. newOffsets has the same order as live.
    for (std::size_t i = 0; i < live.size(); ++i)
        live[i]->offset = newOffsets[i];
    m_writePos = fileSize(m_writeFd);
    m_deleted = 0;
}

std::vector<std::uint64_t> Box::writeCompacted(const QString &hivec, const std::vector<Entry *> &live)
{
    int out = openFile(hivec, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<std::uint64_t> newOffsets;
    newOffsets.reserve(live.size());
    try {
        QByteArray buffer;
        buffer.reserve(qsizetype(CompactionBuffer));
        std::uint64_t written = 0;
        std::uint64_t next = 0;
        auto drain = [&] {
            const int err = writeAllAt(out, buffer.constData(), std::size_t(buffer.size()), written);
            if (err != 0)
                throw BoxError(QStringLiteral("Could not compact box: %1").arg(errnoText(err)));
            written += std::uint64_t(buffer.size());
            buffer.clear();
        };
        for (const Entry *e : live) {
            const qsizetype at = buffer.size();
            // Frames are copied as raw bytes, checksum included, without decoding. One larger than
            // CompactionBuffer simply grows the buffer and is drained right after.
            buffer.resize(at + qsizetype(e->length));
            const ssize_t got = readAllAt(m_readFd, buffer.data() + at, e->length, e->offset);
            if (got != ssize_t(e->length))
                throw BoxError(QStringLiteral("Could not compact box: Unexpected EOF."));
            // Offsets are running sums of the lengths: frames of 20, 30 and 15 bytes land at 0, 20
            // and 50.
            newOffsets.push_back(next);
            next += e->length;
            if (std::size_t(buffer.size()) >= CompactionBuffer)
                drain();
        }
        if (!buffer.isEmpty())
            drain();
    } catch (...) {
        closeFd(out);
        QFile::remove(hivec);
        throw;
    }
    closeFd(out);
    return newOffsets;
}

void Box::clear()
{
    ensureOpen();
    // The file is cut first, so a failure leaves the index and counters untouched. Automatic keys
    // start again at 0 afterwards.
    if (::ftruncate(m_writeFd, 0) != 0)
        throw BoxError(QStringLiteral("Cannot clear box %1: %2").arg(m_name, errnoText(errno)));
    m_writePos = 0;
    m_index.clear();
    m_deleted = 0;
    m_nextAutoKey = 0;
}

void Box::flush()
{
    ensureOpen();
    if (::fsync(m_writeFd) != 0)
        throw BoxError(QStringLiteral("Cannot flush box %1: %2").arg(m_name, errnoText(errno)));
}

void Box::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_index.clear();
    ::unlink(native(filePath(".lock")).constData());
    closeHandles();
    // Must stay last: the store may hold the final shared pointer to this box, and forgetting it
    // then destroys the object.
    if (m_store)
        m_store->forget(m_name);
}

}  // namespace morvi::box
