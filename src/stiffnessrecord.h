// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STIFFNESSRECORD_H
#define STIFFNESSRECORD_H

#include <QMap>
#include <QString>

// The stiffness measured on the keys of each instrument, kept in a file in
// the musician's configuration folder, so a piano measured once stays
// measured. Each change is written at once; a key measured again keeps only
// its newest value.
class StiffnessRecord
{
public:
    explicit StiffnessRecord(const QString &path = defaultPath());
    static QString defaultPath();   // "stiffness.ini" in the tuner's own config folder

    QMap<int, double> of(const QString &instrument) const;   // piano key -> B
    void record(const QString &instrument, int key, double stiffness);
    void forget(const QString &instrument);

private:
    QString path;
};

#endif
