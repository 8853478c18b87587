#pragma once

#include <QLockFile>
#include <QString>

// One running app per data folder. Two processes on one folder would both
// drive the same hosts while only one can open the stores, and the second's
// window geometry would overwrite the first's. The lock lives as long as
// this object; a lock left by a process that died is taken over.
class SingleInstance {
public:
    enum class Outcome {
        acquired,
        heldByAnother,  // another process runs on this folder
        unavailable,  // the lock cannot be made (the folder is not writable): go on without it
    };

    explicit SingleInstance(const QString &dataDirectory);
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    Outcome acquire();

    static QString lockFilePath(const QString &dataDirectory);
    // The words the second start shows before it ends.
    static QString alreadyRunningText();
    // Says so on the console and in a dialog, and returns once it is closed.
    static void tellAlreadyRunning();

private:
    QString m_directory;
    QLockFile m_lock;
};
