// SPDX-License-Identifier: GPL-3.0-or-later
#include "stiffnessrecord.h"

#include "configurationfolder.h"
#include "regularfile.h"
#include "savelock.h"
#include "settingsfile.h"
#include "stiffnesscurve.h"

#include <QSettings>

#include <cmath>

namespace {
// One group per instrument, one entry per key; a name's slashes would nest groups.
QString groupOf(const QString &instrument)
{
    // A name such as "Grand/2" becomes "Grand%2F2", one flat group. The encoded bytes are all
    // ASCII, so reading them as Latin-1 loses nothing.
    return QString::fromLatin1(instrument.toUtf8().toPercentEncoding());
}
}

// Nothing is read or kept open here: each call below opens the file afresh.
StiffnessRecord::StiffnessRecord(const QString &path)
    : path(path)
{
    // Taken and let go at once: QSettings takes the same lock as it writes.
    SaveLock clearsLeftovers(path);
}

QString StiffnessRecord::defaultPath()
{
    return ConfigurationFolder::path() + QStringLiteral("/stiffness.ini");
}

QString StiffnessRecord::whyUnfit() const
{
    return RegularFile::whyUnfit(path, SettingsFile::largestFile);
}

QMap<int, double> StiffnessRecord::of(const QString &instrument) const
{
    // The reason is dropped: an unfit file gives an empty map, just as an unmeasured piano does,
    // and whyUnfit() tells the two apart.
    QString why;
    const auto settings = SettingsFile::open(path, why);
    if (!settings)
        return {};
    settings->beginGroup(groupOf(instrument));
    QMap<int, double> measured;
    for (const QString &name : settings->childKeys()) {
        bool keyOk = false;
        bool valueOk = false;
        const int key = name.toInt(&keyOk);
        const double stiffness = settings->value(name).toDouble(&valueOk);
        // An entry that fails is skipped and the rest are kept: key "89", a value of 0 or one that
        // is no number. StiffnessCurve needs each B above 0, as it works on logarithms.
        if (keyOk && valueOk && key >= 1 && key <= StiffnessCurve::keyCount && stiffness > 0 && std::isfinite(stiffness))
            measured.insert(key, stiffness);
    }
    return measured;
}

bool StiffnessRecord::record(const QString &instrument, int key, double stiffness, QString &why)
{
    const auto settings = SettingsFile::open(path, why);
    if (!settings)
        return false;
    settings->beginGroup(groupOf(instrument));
    settings->setValue(QString::number(key), stiffness);
    // setValue() changes only the settings in memory; write() syncs them to the file and reports
    // whether that worked.
    return SettingsFile::write(*settings, why);
}

bool StiffnessRecord::forget(const QString &instrument, QString &why)
{
    const auto settings = SettingsFile::open(path, why);
    if (!settings)
        return false;
    settings->remove(groupOf(instrument));
    return SettingsFile::write(*settings, why);
}
