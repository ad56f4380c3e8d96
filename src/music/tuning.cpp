// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuning.h"

#include "configurationfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
// Gathers the scales from an ordered list of folders into one list of choices, then answers how
// many cents a note lies from equal temperament under the choice made. Targets come from one of
// two sources: the chosen temperament's degrees and key, or, when it is stretched, a table per
// piano key. The setters only report a change; telling others is left to the caller.
constexpr char temperamentFolder[] = "temperaments";

QString temperamentsIn(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).filePath(QLatin1String(temperamentFolder)));
}
}

Tuning::Tuning()
    : temperaments({Temperament::equal(), Temperament::stretchedToPiano()})
{
}

QStringList Tuning::shippedFolders()
{
    // applicationDirPath() needs an application object; without one there are no shipped folders.
    if (!QCoreApplication::instance())
        return {};
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {temperamentsIn(programFolder + QStringLiteral("/../share/strobe-tuner")), temperamentsIn(programFolder)};
}

void Tuning::readFolders(const QStringList &shipped, const QString &cataloguePath, Mistakes *mistakes)
{
    // Paths are cleaned first because duplicates are found by comparing text.
    folders.clear();
    for (const QString &folder : shipped)
        folders << QDir::cleanPath(folder);
    if (!cataloguePath.isEmpty())
        folders << temperamentsIn(QFileInfo(cataloguePath).absolutePath());
    folders << temperamentsIn(ConfigurationFolder::path());
    // The program started in its build folder reads the copied scales beside
    // it as its catalogue's: once is enough.
    folders.removeDuplicates();

    // Starts afresh without the stretched choice, so that it can be put last once the files are
    // read.
    temperaments = {Temperament::equal()};
    for (const QString &folder : std::as_const(folders)) {
        for (const Temperament &read : Temperament::readFolder(folder, mistakes)) {
            const auto same = std::find_if(temperaments.begin(), temperaments.end(),
                                           [&](const Temperament &t) { return t.name == read.name; });
            if (same == temperaments.end())
                temperaments.append(read);
            else
                *same = read;
        }
    }
    temperaments.append(Temperament::stretchedToPiano());
    // Old positions may now mean other scales, so the choice goes back to the first; the key and
    // the stretch tables stay.
    temperament = 0;
}

bool Tuning::setTemperament(int index)
{
    index = std::clamp(index, 0, int(temperaments.size()) - 1);
    if (index == temperament)
        return false;
    temperament = index;
    return true;
}

bool Tuning::setKey(int pitchClass)
{
    pitchClass = std::clamp(pitchClass, 0, Temperament::degreeCount - 1);
    if (pitchClass == key)
        return false;
    key = pitchClass;
    return true;
}

double Tuning::discShiftOf(int note) const
{
    if (!isStretched())
        return 0;
    // Piano keys count from 1 and the table from 0: key 1 reads entry 0, as does any note below
    // it.
    return discShift[std::clamp(StiffnessCurve::keyOf(note), 1, StiffnessCurve::keyCount) - 1];
}

double Tuning::centsFromEqual(int note, double offset) const
{
    if (isStretched()) {
        // This local key is the note's piano key, hiding the member of that name, which is a pitch
        // class.
        const int key = std::clamp(StiffnessCurve::keyOf(note), 1, StiffnessCurve::keyCount);
        return stretch[key - 1] + offset;
    }
    return temperaments[temperament].centsFromEqual(note, key) + offset;
}
