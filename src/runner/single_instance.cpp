/*
 * Keeps a lock file in the data folder for the lifetime of the object and sorts the result of
 * taking it into acquired, held by another process or unavailable.
 */
#include "single_instance.h"

#include <QDir>
#include <QMessageBox>

SingleInstance::SingleInstance(const QString &dataDirectory) : m_directory(dataDirectory), m_lock(lockFilePath(dataDirectory))
{
    // Held for the whole run: never stale by age, only when its process is gone.
    m_lock.setStaleLockTime(0);
}

QString SingleInstance::lockFilePath(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("instance.lock"));
}

SingleInstance::Outcome SingleInstance::acquire()
{
    // Repeated calls keep the lock and give the same answer.
    if (m_lock.isLocked())
        return Outcome::acquired;
    if (!QDir().mkpath(m_directory))
        return Outcome::unavailable;
    // Zero means no waiting. A lock held elsewhere is told apart from other errors, such as a
    // missing permission, by error() below.
    if (m_lock.tryLock(0))
        return Outcome::acquired;
    return m_lock.error() == QLockFile::LockFailedError ? Outcome::heldByAnother : Outcome::unavailable;
}

QString SingleInstance::alreadyRunningText()
{
    return QStringLiteral("MORVI Control is already running.");
}

void SingleInstance::tellAlreadyRunning()
{
    qWarning("%s", qPrintable(alreadyRunningText()));
    QMessageBox box(QMessageBox::Information, QStringLiteral("MORVI Control"), alreadyRunningText(), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("already_running_dialog"));
    box.exec();
}
