#include "strobe.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {
constexpr int minimumSide = 64;
constexpr float sectorDegrees = 360.0f / Strobe::sectorCount;

// Scratch tallies for one addAudio call. Every strobe lives on the GUI thread
// and analyses one block at a time, so all of them can share these.
int aboveCounts[Strobe::sectorCount];
int belowCounts[Strobe::sectorCount];

// The share of an oscillator cycle that passes per sample, always in 0 <= step < 1.
// A note at or above the sample rate aliases to its remainder, and a nonsensical
// frequency or rate stands still, so the sector index can never leave 0..23.
float cycleStep(float sampleRate, float noteFrequency)
{
    double step = 1.0 / (double(sampleRate) / double(noteFrequency));
    if (!std::isfinite(step))
        return 0;
    const float wrapped = float(step - std::floor(step));
    return wrapped < 1.0f ? wrapped : 0.0f;
}
}

Strobe::Strobe(QWidget *parent)
    : QWidget(parent)
{
    levels.fill(0.5f);
    setMinimumSize(minimumSide, minimumSide);
}

void Strobe::setNoteFrequency(float frequency)
{
    if (frequency == noteFrequency)
        return;
    noteFrequency = frequency;
    update();
}

void Strobe::setNoteName(const QString &name)
{
    if (name == noteName)
        return;
    noteName = name;
    update();
}

void Strobe::setContrast(float newContrast)
{
    newContrast = std::clamp(newContrast, 0.0f, 1.0f);
    if (newContrast == contrast)
        return;
    contrast = newContrast;
}

void Strobe::addAudio(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float peak)
{
    if (!isVisible())
        return;
    std::fill(std::begin(aboveCounts), std::end(aboveCounts), 0);
    std::fill(std::begin(belowCounts), std::end(belowCounts), 0);
    const float threshold = peak * contrast;
    const float step = cycleStep(sampleRate, noteFrequency);
    for (unsigned long i = 0; i < framesPerBuffer; ++i) {
        const int sector = std::min(int(phase * sectorCount), sectorCount - 1);
        if (buffer[i] > threshold)   // NaN never compares greater, so it counts as weak
            ++aboveCounts[sector];
        else
            ++belowCounts[sector];
        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    for (int s = 0; s < sectorCount; ++s) {
        const int heard = aboveCounts[s] + belowCounts[s];
        // A sector the oscillator never reached in this block keeps its level:
        // no information is not darkness.
        if (heard > 0)
            levels[s] = float(aboveCounts[s]) / float(heard);
    }
    update();
}

void Strobe::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2, height() / 2);

    const int side = std::min(width(), height());
    const int outer = side / 2 - 2;
    const int inner = outer / 2;
    const QRect outerSquare(-outer, -outer, 2 * outer, 2 * outer);
    const QRect innerSquare(-inner, -inner, 2 * inner, 2 * inner);
    QPen pen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

    const float angle = float(M_PI / 12);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const QPolygonF sector({QPointF(inner * c, inner * s), QPointF(inner, 0),
                            QPointF(outer, 0), QPointF(outer * c, outer * s)});

    painter.save();
    for (int i = sectorCount - 1; i >= 0; --i) {
        const int grey = int(std::floor(levels[i] * 255));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(grey, grey, grey));
        painter.drawPolygon(sector);
        painter.setPen(pen);
        painter.drawLine(inner - 1, 0, outer - 1, 0);
        painter.rotate(sectorDegrees);
    }
    painter.restore();

    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawEllipse(outerSquare);
    painter.drawEllipse(innerSquare);

    QFont label(painter.fontInfo().family());
    label.setPixelSize(std::max(1, 3 * inner / 4));
    label.setWeight(QFont::Bold);
    painter.setFont(label);
    painter.drawText(innerSquare, Qt::AlignCenter, noteName);
}
