// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusline.h"

#include "cents.h"
#include "music.h"
#include "strobe.h"

#include <QAccessible>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace {
constexpr double refreshesPerSecond = 4;   // more often is too fast to read
constexpr double holdSeconds = 2;          // a reading no longer heard stays, greyed, this long
constexpr double promptSeconds = 2;        // with no pitch for this long, the line asks for one
constexpr double agreeCents = 1.5;         // a disc must read within this of the finder
constexpr double aliasShare = 0.4;         // ... and within this share of a block's turn
constexpr double centsPerOctaveLog = 1200 / 0.69314718055994530942;   // cents per unit of ln
constexpr int farthestOctave = 2;          // discs up to two octaves from the note may read it
constexpr char spaces[] = "   ";

// "a, b or c"
QString eitherOf(QStringList places)
{
    if (places.isEmpty())
        return {};
    for (QString &place : places)
        place = QDir::toNativeSeparators(place);
    const QString last = places.takeLast();
    return places.isEmpty() ? last : places.join(QLatin1String(", ")) + QLatin1String(" or ") + last;
}

// Why no disc is shown, and the way out: where a catalogue may go, or which
// file was read.
QString noInstrumentsText(const Music &music)
{
    if (music.cataloguePath.isEmpty())
        return QStringLiteral("No instruments found: put \"instruments.xml\" in %1.").arg(eitherOf(music.catalogueFolders));
    return QStringLiteral("No instruments found: \"%1\" holds no instrument the tuner can read.")
        .arg(QDir::toNativeSeparators(music.cataloguePath));
}

int blocksIn(double seconds, double blocksPerSecond)
{
    return std::isfinite(blocksPerSecond) && blocksPerSecond > 0 ? int(std::ceil(seconds * blocksPerSecond)) : 1;
}
}

StatusLine::StatusLine(const Music *music, QWidget *parent)
    : QLabel(parent)
    , music(music)
{
    QFont big = font();
    if (big.pointSizeF() > 0)
        big.setPointSizeF(big.pointSizeF() * 1.5);
    else
        big.setPixelSize(big.pixelSize() * 3 / 2);
    setFont(big);
    // One line high whatever it says, so the discs keep their size and place;
    // and never wider than the window gives it, so a long notice is cut short
    // (whole in its tooltip) rather than widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumHeight(fontMetrics().height());
}

void StatusLine::setNotice(const QString &text)
{
    notice = text;
    display();
}

void StatusLine::setInstrumentShown(bool shown)
{
    instrumentShown = shown;
    display();
}

void StatusLine::setDiscs(const QList<Strobe *> &shown)
{
    for (Strobe *disc : std::as_const(discs)) {
        if (!shown.contains(disc))
            disc->updateDescription({});   // a disc put away reads nothing
    }
    discs = shown;
}

void StatusLine::listenTo(const QString &name)
{
    device = name;
    forget();
    display();
}

void StatusLine::forget()
{
    heardPitch.forget();
    blocksSinceRefresh = 0;
    blocksSincePitch = 0;
    blocksSinceReading = 0;
    reading.clear();
    readingPlain.clear();
    for (Strobe *disc : std::as_const(discs))
        disc->forgetReading();
}

// The line is refreshed every few blocks rather than on a timer: the blocks
// are the tuner's clock, and without them there is nothing new to read.
void StatusLine::addAudio(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float)
{
    blocksPerSecond = double(sampleRate) / double(framesPerBuffer);
    const bool found = heardPitch.addBlock(buffer, framesPerBuffer, sampleRate);
    blocksSincePitch = found ? 0 : blocksSincePitch + 1;
    ++blocksSinceReading;
    if (++blocksSinceRefresh < blocksIn(1 / refreshesPerSecond, blocksPerSecond))
        return;
    blocksSinceRefresh = 0;
    refresh();
}

void StatusLine::refresh()
{
    const Heard heard = heardNote();
    if (heard.clear) {
        readingPlain = readingFor(heard);
        blocksSinceReading = 0;
    } else {
        for (Strobe *disc : std::as_const(discs))
            disc->updateDescription({});
    }
    display();
}

// The nearest note of the chosen temperament to the last second's pitch,
// measured against its target.
StatusLine::Heard StatusLine::heardNote() const
{
    Heard heard;
    heard.frequency = heardPitch.frequency();
    if (!(heard.frequency > 0))
        return {};

    double nearest = HUGE_VAL;
    for (int note = 0; note < music->frequencies.size(); ++note) {
        const double cents = std::log(heard.frequency / music->targetFrequency(note)) * centsPerOctaveLog;
        if (std::abs(cents) < std::abs(nearest)) {
            nearest = cents;
            heard.note = note;
        }
    }
    heard.cents = nearest;
    heard.clear = std::isfinite(nearest) && std::abs(nearest) <= 50.5;
    return heard;
}

// Which discs read the heard note, and what the line then says. A disc reads
// it when its note is the heard note or up to two octaves from it, a wave made
// by a partial of the note turns steadily, and that turning agrees with the
// finder: a disc can only tell its turning to within one turn
// per block, and one that is a turn off reads a wrong number with full
// confidence. Every other disc says it has no reading.
QString StatusLine::readingFor(const Heard &heard)
{
    const double noteFrequency = music->targetFrequency(heard.note);
    bool noteHasDisc = false;
    const Strobe *closest = nullptr;     // the reading disc nearest the heard note's octave
    int closestOctave = 0;
    for (Strobe *disc : std::as_const(discs)) {
        TurnReader::Reading agreed;
        const double octaves = std::log2(disc->noteFrequency / noteFrequency);
        const int octave = int(std::lround(octaves));
        if (std::abs(octaves - octave) < 1e-3 && std::abs(octave) <= farthestOctave) {
            noteHasDisc = noteHasDisc || octave == 0;
            // A disc below the note sees its fundamental as a wave of 2 or 4 lobes.
            const int firstLobes = octave < 0 ? 1 << -octave : 1;
            // Of the waves its partials make, the clearest one that agrees.
            for (int lobes = firstLobes; lobes <= TurnReader::waveCount; lobes += firstLobes) {
                const TurnReader::Reading own = disc->reading(lobes);
                const double partial = lobes * disc->noteFrequency;
                const double oneTurnOff = centsPerOctaveLog * blocksPerSecond / partial;
                if (own.clear && own.clarity > agreed.clarity
                    && std::abs(own.cents - heard.cents) <= std::min(agreeCents, aliasShare * oneTurnOff))
                    agreed = own;
            }
        }
        disc->updateDescription(agreed);
        // The lower of two octaves at the same distance: a weak fundamental makes
        // the finder hear a string an octave too high, never too low.
        if (agreed.clear && (!closest || std::abs(octave) < std::abs(closestOctave)
                             || (std::abs(octave) == std::abs(closestOctave) && octave < closestOctave))) {
            closest = disc;
            closestOctave = octave;
        }
    }

    // The instrument's own note: the heard one when it has a disc, else the
    // octave whose disc reads it.
    const int namedOctave = noteHasDisc || !closest ? 0 : closestOctave;
    const QString name = namedOctave == 0 ? music->noteName(heard.note) : closest->noteName;
    // The finder's cents in any case; a disc that agrees vouches for the tenth.
    const Cents cents(heard.cents, closest ? 1 : 0);
    const QString hertz = QString::number(heard.frequency * std::pow(2.0, namedOctave), 'f', 2);
    const QString rest = cents.signedText() + QStringLiteral(" cents") + QLatin1String(spaces) + hertz
        + QStringLiteral(" Hz");
    reading = QStringLiteral("<b>%1</b>&nbsp;&nbsp;&nbsp;%2")
                  .arg(name, rest.toHtmlEscaped().replace(QLatin1String(spaces),
                                                          QStringLiteral("&nbsp;&nbsp;&nbsp;")));
    return name + QLatin1String(spaces) + rest;
}

// One thing at a time, the most pressing first.
void StatusLine::display()
{
    if (!notice.isEmpty())
        displayPlain(notice);
    else if (!instrumentShown)
        displayPlain(noInstrumentsText(*music));
    else if (!reading.isEmpty() && blocksSinceReading <= blocksIn(holdSeconds, blocksPerSecond))
        displayReading(blocksSinceReading > 0);
    else if (!device.isEmpty() && blocksSincePitch > blocksIn(promptSeconds, blocksPerSecond))
        displayPlain(QStringLiteral("Listening to \"%1\": play a string").arg(device));
    else
        displayPlain(QString());
}

void StatusLine::displayReading(bool old)
{
    setEnabled(!old);   // a disabled label is drawn greyed
    setTextFormat(Qt::RichText);
    setText(reading);
    setToolTip(QString());
    announce(readingPlain);
}

void StatusLine::displayPlain(const QString &text)
{
    setEnabled(true);
    setTextFormat(Qt::PlainText);
    const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, width());
    setText(shown);
    setToolTip(shown == text ? QString() : text);
    announce(text);
}

void StatusLine::announce(const QString &text)
{
    plain = text;
    if (accessibleName() == text)
        return;
    setAccessibleName(text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void StatusLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (textFormat() == Qt::PlainText)
        displayPlain(plain);
}
