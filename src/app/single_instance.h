// SingleInstance: keeps a second copy of the program from starting while one runs. The lock is a
// QLockFile in the temporary folder named after the executable's path, so two installations do
// not block each other; a lock left by a copy that died is taken over. Held until destroyed.
#pragma once

#include <memory>

#include <QString>

class QLockFile;

namespace rk::app {

class SingleInstance {
public:
    explicit SingleInstance(const QString& lockFile);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The lock file of the program at `executablePath`.
    static QString lockFileFor(const QString& executablePath);
    // Takes the lock; false when another running program holds it.
    bool tryLock();
    bool locked() const;

private:
    std::unique_ptr<QLockFile> m_lock;
};

}  // namespace rk::app
