// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SAVELOCK_H
#define SAVELOCK_H

#include <QLockFile>
#include <QString>

// Held while one of the tuner's files is read and written again, so two
// tuners never save over each other's changes; the lock QSettings takes for
// the same file. Taking it clears away what a save cut short left beside the
// file: the copy that was to be renamed over it, named after it with a dot
// and six characters more.
class SaveLock
{
public:
    explicit SaveLock(const QString &path);
    bool held() const { return lock.isLocked(); }
    QString whyNot() const;   // why it is not held, in the musician's words
    // Not held because another holds it, or the folder may not be written.
    bool refused() const;

private:
    QLockFile lock;
};

#endif
