// SPDX-License-Identifier: GPL-3.0-or-later
#include "music.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int octaveCount = 10;
constexpr int semitonesPerOctave = 12;
constexpr int noteCount = octaveCount * semitonesPerOctave;
constexpr double widestOffset = 100;   // cents: beyond a semitone a note would be another note

// Moves the reader to the start tag of the next child element; false at the
// parent's end tag, or where the document ends or breaks off.
bool nextChildElement(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement())
            return false;
        if (xml.isStartElement())
            return true;
    }
    return false;
}

// A note's text as 8-bit text, one byte per character: U+0000 to U+00FF keep
// their value, every other character becomes one '?'. Works on characters, not
// UTF-16 units, so a character beyond U+FFFF is one '?' and not two.
QByteArray eightBit(const QString &text)
{
    QByteArray bytes;
    for (const char32_t character : text.toUcs4())
        bytes.append(character <= 0xFF ? char(character) : '?');
    return bytes;
}

// A capital letter, an optional # or b and an octave digit; blanks may follow.
bool isNoteName(const QString &text)
{
    int next = 0;
    if (text.size() < 2 || text[next] < QLatin1Char('A') || text[next] > QLatin1Char('G'))
        return false;
    ++next;
    if (text[next] == QLatin1Char('#') || text[next] == QLatin1Char('b'))
        ++next;
    if (next >= text.size() || text[next] < QLatin1Char('0') || text[next] > QLatin1Char('9'))
        return false;
    for (++next; next < text.size(); ++next) {
        if (!text[next].isSpace())
            return false;
    }
    return true;
}

// A note's text on one line, as it was written.
QString shown(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"))
               .replace(QLatin1Char('\r'), QLatin1String("\\r"))
               .replace(QLatin1Char('\t'), QLatin1String("\\t"));
}

QString fileNameOf(const QXmlStreamReader &xml)
{
    const auto *file = qobject_cast<const QFile *>(xml.device());
    return file ? QDir::toNativeSeparators(file->fileName()) : QStringLiteral("instruments");
}

int pitchOfLetter(char letter)
{
    switch (letter) {
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return 0;   // C, and anything that is not a note letter
    }
}
}

double Instrument::offset(int row, int column) const
{
    if (row < 0 || row >= offsets.size() || column < 0 || column >= offsets[row].size())
        return 0;
    return offsets[row][column];
}

Music::Music(QObject *parent)
    : Music(Tuning::shippedFolders(), parent)
{
}

Music::Music(const QStringList &shippedTemperaments, QObject *parent)
    : QObject(parent)
    , noteNames({"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"})
    , frequencies(noteCount, 0.0f)
{
    readConfiguration();
    tuning.readFolders(shippedTemperaments, cataloguePath, &mistakes);
    computeScale();
}

int Music::noteNumber(const char *text) const
{
    int pitch = 0;
    int octave = 4;
    if (text[0] == '\0')
        return 48;
    pitch = pitchOfLetter(text[0]);
    const char *next = text + 1;
    if (*next == '#') {
        ++pitch;
        ++next;
    } else if (*next == 'b') {
        --pitch;
        ++next;
    }
    if (*next >= '0' && *next <= '9')
        octave = *next - '0';
    // Accidentals wrap inside the octave number: Cb4 is the B of octave 4, B#4 is C4.
    return (pitch + semitonesPerOctave) % semitonesPerOctave
         + (octave + octaveCount) % octaveCount * semitonesPerOctave;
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

// The first readable catalogue found is read; only when there is none is the
// bare name tried, which fails and says so.
void Music::readConfiguration()
{
    const QString found = catalogue.find();
    if (found.isEmpty())
        readConfiguration(Catalogue::fileName);
    else
        readFile(found);
}

void Music::readConfiguration(const char *fileName)
{
    readFile(QString::fromLatin1(fileName));
}

void Music::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fputs("Failed to read configuration.", stdout);
        std::fflush(stdout);
        return;
    }
    catalogue.path = path;
    QXmlStreamReader xml(&file);
    fileBeingRead = fileNameOf(xml);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("instrument"))
            instruments.append(readInstrument(xml));
    }
    if (xml.hasError())
        reportMistake(QStringLiteral("%1:%2:%3").arg(fileNameOf(xml)).arg(xml.lineNumber()).arg(xml.columnNumber()),
                      xml.errorString());
}

Instrument Music::readInstrument(QXmlStreamReader &xml)
{
    Instrument instrument;
    instrument.name = xml.attributes().value(QLatin1String("name")).toString();
    instrumentBeingRead = instrument.name;
    while (nextChildElement(xml)) {
        if (xml.name() == QLatin1String("tr")) {
            const int row = int(instrument.rows.size());
            instrument.rows.append(readRow(xml));
            instrument.offsets.append(rowOffsets);
            for (auto cell = rowUnreadable.cbegin(); cell != rowUnreadable.cend(); ++cell)
                instrument.unreadable.insert(QPoint(cell.key(), row), cell.value());
        } else {
            xml.readElementText();
        }
    }
    return instrument;
}

QList<int> Music::readRow(QXmlStreamReader &xml)
{
    QList<int> row;
    // A fresh list: a cleared one would keep an allocation even for an empty row.
    rowOffsets = QList<double>();
    rowUnreadable.clear();
    fileBeingRead = fileNameOf(xml);
    while (nextChildElement(xml)) {
        const bool isNote = xml.name() == QLatin1String("td");
        const qint64 line = xml.lineNumber();
        const QString cents = xml.attributes().value(QLatin1String("cents")).toString();
        // A note keeps the text gathered so far even when the reader fails inside it.
        const QString written = xml.readElementText();
        if (!isNote)
            continue;
        const QString text = written.trimmed();
        const int note = noteNumber(eightBit(text).constData());
        const QString where = QStringLiteral("%1:%2").arg(fileNameOf(xml)).arg(line);
        if (!isNoteName(text)) {
            reportMistake(where, QStringLiteral("\"%1\" is not a note name such as E2, F#3 or Bb1; its disc is "
                                                "marked unreadable").arg(shown(written)));
            rowUnreadable.insert(int(row.size()), written);
        }
        row.append(note);
        rowOffsets.append(cents.isNull() ? 0 : readOffset(cents, where, note));
    }
    return row;
}

// One mistake in the catalogue, as compilers tell theirs: "file:line: what".
void Music::reportMistake(const QString &where, const QString &what)
{
    mistakes.add(fileBeingRead, where + QStringLiteral(": ") + what);
}

double Music::readOffset(const QString &text, const QString &where, int note)
{
    bool ok = false;
    const double cents = text.toDouble(&ok);
    if (ok && std::isfinite(cents) && std::abs(cents) <= widestOffset)
        return cents;
    reportMistake(where, QStringLiteral("cents=\"%1\" on %2 of \"%3\" is not a number of cents from -100 to 100; "
                                        "ignored").arg(shown(text), noteName(note), instrumentBeingRead));
    return 0;
}

void Music::fillInstrumentBox(QComboBox *box) const
{
    for (const Instrument &instrument : instruments)
        box->addItem(instrument.name);
}
