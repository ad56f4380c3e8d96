// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STIFFNESSRECORD_H
#define STIFFNESSRECORD_H

#include <QMap>
#include <QString>

// The stiffness measured on the keys of each instrument, kept in a file in
// the musician's configuration folder, so a piano measured once stays
// measured. Each change is written at once, whole or not at all; a key
// measured again keeps only its newest value. A file there that is no
// regular file is neither read nor written over.
class StiffnessRecord
{
public:
    explicit StiffnessRecord(const QString &path = defaultPath());
    static QString defaultPath();   // "stiffness.ini" in the tuner's own config folder

    QMap<int, double> of(const QString &instrument) const;   // piano key -> B
    // Each false, with the reason in `why`, when the file was not written.
    bool record(const QString &instrument, int key, double stiffness, QString &why);
    bool forget(const QString &instrument, QString &why);

    QString filePath() const { return path; }
    // Why the file there is not taken; empty when it is, or none is there yet.
    QString whyUnfit() const;

private:
    QString path;
};

#endif
