// SPDX-License-Identifier: GPL-3.0-or-later
#include "music.h"

#include "configurationfolder.h"
#include "notename.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int noteCount = NoteName::noteCount;
constexpr int semitonesPerOctave = NoteName::semitonesPerOctave;
}

Music::Music(QObject *parent)
    : Music(Tuning::shippedFolders(), parent)
{
}

Music::Music(const QStringList &shippedTemperaments, QObject *parent)
    : QObject(parent)
    , noteNames(NoteName::pitchClasses())
    , frequencies(noteCount, 0.0f)
{
    readConfiguration();
    tuning.readFolders(shippedTemperaments, cataloguePath, &mistakes);
    computeScale();
}

int Music::noteNumber(const char *text) const
{
    return NoteName::number(text);
}

QString Music::noteName(int note) const
{
    note = std::max(note, 0);
    return QStringLiteral("%1%2").arg(noteNames[note % semitonesPerOctave]).arg(note / semitonesPerOctave);
}

void Music::computeScale()
{
    const int a = noteNumber("A4");
    const float ratio = float(std::pow(2.0, 1.0 / semitonesPerOctave));
    frequencies[a] = referenceFrequency;
    // Every A is an exact octave multiple of the reference and the semitones are
    // stepped from it, so rounding never accumulates beyond one octave.
    for (int i = a + 1; i < noteCount; ++i) {
        if (i % semitonesPerOctave == a % semitonesPerOctave)
            frequencies[i] = frequencies[i - semitonesPerOctave] * 2.0f;
        else
            frequencies[i] = ratio * frequencies[i - 1];
    }
    for (int i = a - 1; i >= 0; --i) {
        if (i % semitonesPerOctave == a % semitonesPerOctave)
            frequencies[i] = frequencies[i + semitonesPerOctave] * 0.5f;
        else
            frequencies[i] = frequencies[i + 1] / ratio;
    }
    emit scaleChanged();
}

void Music::setReferenceFrequency(double frequency)
{
    // Written so that NaN, which compares false, is raised to 1 Hz too.
    const float reference = frequency >= 1.0 ? float(frequency) : 1.0f;
    if (reference == referenceFrequency)
        return;
    referenceFrequency = reference;
    computeScale();
}

void Music::setTemperament(int index)
{
    if (tuning.setTemperament(index))
        emit scaleChanged();
}

void Music::setKey(int pitchClass)
{
    if (tuning.setKey(pitchClass))
        emit scaleChanged();
}

void Music::setStretch(const StretchedScale::Cents &cents, const StretchedScale::Cents &discShift)
{
    if (cents == tuning.stretch && discShift == tuning.discShift)
        return;
    tuning.stretch = cents;
    tuning.discShift = discShift;
    if (tuning.isStretched())
        emit scaleChanged();
}

double Music::centsFromEqual(int note, double offset) const
{
    return tuning.centsFromEqual(note, offset);
}

float Music::targetFrequency(int note, double offset) const
{
    return ::targetFrequency(frequencies[note], centsFromEqual(note, offset));
}

float Music::discFrequency(int note, double offset) const
{
    return ::targetFrequency(frequencies[note], centsFromEqual(note, offset) + tuning.discShiftOf(note));
}

// The first readable catalogue found is read; when there is none, that is
// said once, and no other file is tried.
void Music::readConfiguration()
{
    const QString found = catalogue.find(&mistakes);
    if (found.isEmpty() || !readFile(found)) {
        std::fputs("Failed to read configuration.", stdout);
        std::fflush(stdout);
    }
    // The search stops at the first catalogue: one found before the
    // musician's own folder leaves the saved instruments to be read beside it.
    const qsizetype own = catalogue.folders.indexOf(ConfigurationFolder::path());
    if (!found.isEmpty() && catalogue.path == found && catalogue.folders.indexOf(QFileInfo(found).path()) < own)
        readOwnBeside();
}

void Music::readConfiguration(const char *fileName)
{
    if (!readFile(QString::fromLatin1(fileName))) {
        std::fputs("Failed to read configuration.", stdout);
        std::fflush(stdout);
    }
}

bool Music::readFile(const QString &path)
{
    QString why;
    if (!catalogueFile.read(path, instruments, why))
        return false;
    catalogue.path = path;
    return true;
}

// The musician's own instruments, saved where the search did not reach: each
// takes the place of the first one read of its name, or comes last.
void Music::readOwnBeside()
{
    const QString own = Catalogue::ownPath();
    const QFileInfo info(own);
    if (!info.exists() && !info.isSymLink())
        return;
    QList<Instrument> mine;
    QString why;
    if (!catalogueFile.read(own, mine, why)) {
        mistakes.add(own, QStringLiteral("Passing over your own instruments \"%1\": %2.")
                              .arg(QDir::toNativeSeparators(own), why));
        return;
    }
    const qsizetype found = instruments.size();
    QList<bool> replaced(found, false);
    for (const Instrument &instrument : std::as_const(mine)) {
        qsizetype same = 0;
        while (same < found && (replaced[same] || instruments[same].name != instrument.name))
            ++same;
        if (same < found) {
            instruments[same] = instrument;
            replaced[same] = true;
        } else {
            instruments.append(instrument);
        }
    }
}

Instrument Music::readInstrument(QXmlStreamReader &xml)
{
    return catalogueFile.readInstrument(xml);
}

QList<int> Music::readRow(QXmlStreamReader &xml)
{
    return catalogueFile.readRow(xml);
}

void Music::fillInstrumentBox(QComboBox *box) const
{
    for (const Instrument &instrument : instruments)
        box->addItem(instrument.name);
}
