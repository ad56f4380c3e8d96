#include "music.h"

#include <QComboBox>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int octaveCount = 10;
constexpr int semitonesPerOctave = 12;
constexpr int noteCount = octaveCount * semitonesPerOctave;
constexpr char configurationFile[] = "instruments.xml";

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

Music::Music(QObject *parent)
    : QObject(parent)
    , noteNames({"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"})
    , frequencies(noteCount, 0.0f)
{
    readConfiguration();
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

void Music::readConfiguration()
{
    readConfiguration(configurationFile);
}

void Music::readConfiguration(const char *fileName)
{
    QFile file(QString::fromLatin1(fileName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fputs("Failed to read configuration.", stdout);
        std::fflush(stdout);
        return;
    }
    configurationOpened = true;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("instrument"))
            instruments.append(readInstrument(xml));
    }
}

Instrument Music::readInstrument(QXmlStreamReader &xml)
{
    Instrument instrument;
    instrument.name = xml.attributes().value(QLatin1String("name")).toString();
    while (nextChildElement(xml)) {
        if (xml.name() == QLatin1String("tr"))
            instrument.rows.append(readRow(xml));
        else
            xml.readElementText();
    }
    return instrument;
}

QList<int> Music::readRow(QXmlStreamReader &xml)
{
    QList<int> row;
    while (nextChildElement(xml)) {
        const bool isNote = xml.name() == QLatin1String("td");
        // A note keeps the text gathered so far even when the reader fails inside it.
        const QString text = xml.readElementText();
        if (isNote)
            row.append(noteNumber(eightBit(text).constData()));
    }
    return row;
}

void Music::fillInstrumentBox(QComboBox *box) const
{
    for (const Instrument &instrument : instruments)
        box->addItem(instrument.name);
}
