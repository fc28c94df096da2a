#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace rk::app {

SingleInstance::SingleInstance(const QString& lockFile) : m_lock(std::make_unique<QLockFile>(lockFile)) {
    // A lock is never stale by its age, only when the program holding it is gone.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileFor(const QString& executablePath) {
    const QByteArray key = QFileInfo(executablePath).absoluteFilePath().toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("reelkeep-%1.lock").arg(hash));
}

bool SingleInstance::tryLock() {
    return m_lock->isLocked() || m_lock->tryLock(0);
}

bool SingleInstance::locked() const {
    return m_lock->isLocked();
}

}  // namespace rk::app
