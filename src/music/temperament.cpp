// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperament.h"

#include "mistakes.h"
#include "regularfile.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <cmath>
#include <cstdio>

namespace {
constexpr double centsPerOctave = 1200;
constexpr double centsPerSemitone = 100;
constexpr double octaveTolerance = 1e-6;   // cents; "1200.000000" and 2/1 are both exact
constexpr double widestDeviation = 100;    // cents: further from its place, a pitch would be another note's
constexpr int pitchClassOfA = 9;
constexpr qint64 largestFile = 64 * 1024;  // bytes; a twelve-note scale with all its comments is far smaller
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";

QString tooLarge()
{
    return RegularFile::tooLarge(largestFile);
}

// The file's lines without their line breaks, comments left out.
QList<QByteArray> meaningfulLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    QList<QByteArray> pieces = text.split('\n');
    if (text.endsWith('\n'))
        pieces.removeLast();   // what follows the last line break is no line
    for (QByteArray line : pieces) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith('!'))
            lines.append(line);
    }
    return lines;
}

// A pitch line's value in cents above the scale's first note: cents when it
// has a period, otherwise a ratio a/b or a whole number. Text after the value
// is a remark and ignored.
bool pitchCents(const QByteArray &line, double &cents)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    const QByteArray value = words.first();
    bool ok = false;
    if (value.contains('.')) {
        cents = value.toDouble(&ok);
        return ok && std::isfinite(cents);
    }
    const qsizetype slash = value.indexOf('/');
    const QByteArray numeratorText = slash < 0 ? value : value.left(slash);
    const QByteArray denominatorText = slash < 0 ? QByteArray("1") : value.mid(slash + 1);
    bool numeratorOk = false;
    bool denominatorOk = false;
    const qulonglong numerator = numeratorText.toULongLong(&numeratorOk);
    const qulonglong denominator = denominatorText.toULongLong(&denominatorOk);
    if (!numeratorOk || !denominatorOk || numerator == 0 || denominator == 0
        || numeratorText.startsWith('+') || denominatorText.startsWith('+'))
        return false;
    cents = centsPerOctave * std::log2(double(numerator) / double(denominator));
    return std::isfinite(cents);
}
}

Temperament Temperament::equal()
{
    Temperament temperament;
    temperament.name = QStringLiteral("Equal");
    return temperament;
}

Temperament Temperament::stretchedToPiano()
{
    Temperament temperament;
    temperament.name = QStringLiteral("Stretched to this piano");
    // Kept by this name among the choices; no scale file can have it.
    temperament.fileName = QStringLiteral("stretched to this piano");
    temperament.stretched = true;
    return temperament;
}

bool Temperament::read(const QByteArray &text, QString &why)
{
    if (text.size() > largestFile) {
        why = tooLarge();
        return false;
    }
    const QList<QByteArray> lines =
        meaningfulLines(text.startsWith(byteOrderMark) ? text.mid(int(sizeof byteOrderMark) - 1) : text);
    if (lines.size() < 2) {
        why = QStringLiteral("it has no note count");
        return false;
    }
    bool ok = false;
    const QByteArray countText = lines[1].simplified().split(' ').first();
    const int count = countText.toInt(&ok);
    if (!ok) {
        why = QStringLiteral("its note count \"%1\" is not a number").arg(QString::fromUtf8(countText));
        return false;
    }
    if (count != degreeCount) {
        why = QStringLiteral("it has %1 notes, not 12").arg(count);
        return false;
    }
    std::array<double, degreeCount> pitches{};
    for (int i = 0; i < degreeCount; ++i) {
        if (2 + i >= lines.size()) {
            why = QStringLiteral("it ends after %1 of its 12 pitches").arg(i);
            return false;
        }
        const QString written = QString::fromUtf8(lines[2 + i].trimmed());
        if (!pitchCents(lines[2 + i], pitches[i])) {
            why = QStringLiteral("pitch %1, \"%2\", is not cents, a ratio or a whole number").arg(i + 1).arg(written);
            return false;
        }
        const double place = centsPerSemitone * (i + 1);
        const bool last = i == degreeCount - 1;
        if (last && std::abs(pitches[i] - centsPerOctave) > octaveTolerance) {
            why = QStringLiteral("its last pitch is not the octave, 1200.0 or 2/1");
            return false;
        }
        if (!last && std::abs(pitches[i] - place) > widestDeviation) {
            why = QStringLiteral("pitch %1, \"%2\", is more than 100 cents from %3.0, its place in equal temperament")
                      .arg(i + 1).arg(written).arg(place);
            return false;
        }
        // The scale's first note, 1/1, is never written: pitch 1 rises from 0 cents.
        if (pitches[i] <= (i == 0 ? 0 : pitches[i - 1])) {
            why = QStringLiteral("pitch %1, \"%2\", is not above the pitch before it").arg(i + 1).arg(written);
            return false;
        }
    }
    name = QString::fromUtf8(lines[0].trimmed());
    deviations[0] = 0;   // the scale's first note, 1/1, is never written
    for (int degree = 1; degree < degreeCount; ++degree)
        deviations[degree] = pitches[degree - 1] - centsPerSemitone * degree;
    return true;
}

QList<Temperament> Temperament::readFolder(const QString &folder, Mistakes *mistakes)
{
    QList<Temperament> found;
    const QDir directory(folder);
    // Special files too (a FIFO, a device, a link to one), so each one left
    // out is told; a folder of the name is no scale, and passed over silently.
    const auto entries = QDir::Files | QDir::System;
    for (const QFileInfo &info : directory.entryInfoList({QStringLiteral("*.scl")}, entries, QDir::Name)) {
        QByteArray text;
        Temperament temperament;
        QString why;
        if (RegularFile::read(info.filePath(), largestFile, text, why) && temperament.read(text, why)) {
            temperament.fileName = info.fileName();
            if (temperament.name.isEmpty())
                temperament.name = info.completeBaseName();
            found.append(temperament);
            continue;
        }
        const QString line = QStringLiteral("Leaving out the temperament \"%1\": %2.")
                                 .arg(QDir::toNativeSeparators(info.filePath()), why);
        if (mistakes) {
            mistakes->add(info.filePath(), line);
        } else {
            std::fprintf(stderr, "%s\n", qUtf8Printable(line));
            std::fflush(stderr);
        }
    }
    return found;
}

double Temperament::centsFromEqual(int note, int key) const
{
    const auto degree = [key](int n) { return ((n - key) % degreeCount + degreeCount) % degreeCount; };
    // Shifted as a keyboard mapping with A4 as its reference shifts it: A
    // keeps the reference pitch, every other note its interval to A.
    return deviations[degree(note)] - deviations[degree(pitchClassOfA)];
}

float targetFrequency(float equalFrequency, double centsFromEqual)
{
    return float(double(equalFrequency) * std::exp2(centsFromEqual / centsPerOctave));
}
