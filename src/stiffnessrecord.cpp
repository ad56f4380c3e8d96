// SPDX-License-Identifier: GPL-3.0-or-later
#include "stiffnessrecord.h"

#include "catalogue.h"
#include "stiffnesscurve.h"

#include <QSettings>

#include <cmath>

namespace {
// One group per instrument, one entry per key; a name's slashes would nest groups.
QString groupOf(const QString &instrument)
{
    // Percent encoding turns "A/B" into "A%2FB", one flat group; its output is plain ASCII, so
    // fromLatin1 loses nothing.
    return QString::fromLatin1(instrument.toUtf8().toPercentEncoding());
}
}

StiffnessRecord::StiffnessRecord(const QString &path)
    : path(path)
{
}

QString StiffnessRecord::defaultPath()
{
    return Catalogue::ownFolder() + QStringLiteral("/stiffness.ini");
}

QMap<int, double> StiffnessRecord::of(const QString &instrument) const
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(groupOf(instrument));
    QMap<int, double> measured;
    for (const QString &name : settings.childKeys()) {
        bool keyOk = false;
        bool valueOk = false;
        const int key = name.toInt(&keyOk);
        const double stiffness = settings.value(name).toDouble(&valueOk);
        // Entries whose name is no number, or a key such as 89, are passed over; the finite test
        // stops "inf", which parses as a number above 0.
        if (keyOk && valueOk && key >= 1 && key <= StiffnessCurve::keyCount && stiffness > 0 && std::isfinite(stiffness))
            measured.insert(key, stiffness);
    }
    return measured;
}

void StiffnessRecord::record(const QString &instrument, int key, double stiffness)
{
    // Destroyed on return, which writes the change out. Nothing is checked here, since of()
    // filters on reading.
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(groupOf(instrument));
    settings.setValue(QString::number(key), stiffness);
}

void StiffnessRecord::forget(const QString &instrument)
{
    QSettings settings(path, QSettings::IniFormat);
    // Removing a group's name takes every key below it, so no beginGroup() is needed.
    settings.remove(groupOf(instrument));
}
