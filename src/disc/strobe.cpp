// SPDX-License-Identifier: GPL-3.0-or-later
#include "strobe.h"

#include "cents.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int minimumSide = 64;

// How thick the mark around a disc is drawn.
int markWidth(QSize size)
{
    return std::max(2, std::min(size.width(), size.height()) / 40);
}
}

Strobe::Strobe(QWidget *parent)
    : QWidget(parent)
    , levels(oscillator.levels)
    , noteFrequency(oscillator.noteFrequency)
    , phase(oscillator.phase)
    , contrast(oscillator.contrast)
    , marked(oscillator.marked)
{
    connect(&oscillator, &DiscOscillator::blockTaken, this, &Strobe::repaintAfter);
    connect(&oscillator, &DiscOscillator::blanked, this, [this] { update(disc.changing(size())); });
    connect(&oscillator, &DiscOscillator::markedChanged, this, [this] { update(); });
    connect(&oscillator, &DiscOscillator::described, this, &Strobe::updateDescription);
    setMinimumSize(minimumSide, minimumSide);
    // A disc takes the focus, so a keyboard can choose it for its reference tone.
    setFocusPolicy(Qt::StrongFocus);
    nameTarget();
    updateDescription({});
}

void Strobe::setNoteFrequency(float frequency)
{
    if (frequency == noteFrequency)
        return;
    oscillator.setNoteFrequency(frequency);
    update();
}

void Strobe::setNoteName(const QString &name)
{
    if (name == noteName)
        return;
    noteName = name;
    nameTarget();
    update();
}

void Strobe::setCentsFromEqual(double cents)
{
    if (cents == centsFromEqual)
        return;
    centsFromEqual = cents;
    nameTarget();
}

void Strobe::setMarked(bool isMarked)
{
    oscillator.setMarked(isMarked);
}

void Strobe::setUnreadable(bool isUnreadable, const QString &text)
{
    if (isUnreadable == unreadable && text == written)
        return;
    unreadable = isUnreadable;
    written = text;
    levels.fill(0.5f);
    forgetReading();
    nameTarget();
    update();
}

// The label on the disc stays the note's name; where the target is not the
// equal-tempered pitch, the tooltip and the accessible name say by how much.
void Strobe::nameTarget()
{
    if (unreadable) {
        const QString why = QStringLiteral("\u201C%1\u201D is not a note name").arg(written);
        setAccessibleName(why);
        setToolTip(why);
        return;
    }
    const Cents fromEqual(centsFromEqual, 1);
    if (fromEqual.isZero()) {
        setAccessibleName(noteName);
        setToolTip(QString());
        return;
    }
    const QString named = QStringLiteral("%1, %2 cents from equal").arg(noteName, fromEqual.signedText(QChar(0x2212)));
    setAccessibleName(named);
    setToolTip(named);
}

void Strobe::setContrast(float newContrast)
{
    oscillator.setContrast(newContrast);
}

void Strobe::addAudio(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float peak)
{
    oscillator.addAudio(buffer, framesPerBuffer, sampleRate, peak);
}

void Strobe::repaintAfter(const DiscImage::Levels &before)
{
    // A repaint that would put the same greys on the screen again is spared:
    // in silence, or below the threshold, nothing on the disc moves. Only the
    // disc changes, so nothing around it is painted again.
    for (int s = 0; s < sectorCount; ++s) {
        if (DiscShape::grey(levels[s]) != DiscShape::grey(before[s])) {
            update(disc.changing(size()));
            return;
        }
    }
}

TurnReader::Reading Strobe::reading(int lobes) const
{
    return oscillator.reading(lobes);
}

void Strobe::blank()
{
    oscillator.blank();
}

void Strobe::forgetReading()
{
    oscillator.forgetReading();
}

void Strobe::updateDescription(const TurnReader::Reading &shown)
{
    // In words as on the status line when a disc reads it: to a tenth of a cent.
    const QString words = shown.clear ? Cents(shown.cents, 1).words() : QStringLiteral("no reading");
    if (words == accessibleDescription())
        return;
    setAccessibleDescription(words);
    // Qt 6.4 does not announce a new description itself; screen readers hear it through this.
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QColor Strobe::backdrop() const
{
    // The nearest widget that fills its background is the one that shows
    // through; a style sheet's background is drawn by the style, unknown here.
    for (const QWidget *widget = this; widget; widget = widget->parentWidget()) {
        if (widget->testAttribute(Qt::WA_StyledBackground) || widget->testAttribute(Qt::WA_TranslucentBackground)
            || widget->testAttribute(Qt::WA_NoSystemBackground))
            return {};
        if (widget->autoFillBackground() || widget->isWindow()) {
            const QBrush brush = widget->palette().brush(widget->autoFillBackground() ? widget->backgroundRole()
                                                                                     : QPalette::Window);
            if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255)
                return brush.color();
            return {};
        }
    }
    return {};
}

void Strobe::changeEvent(QEvent *event)
{
    // Whether anything must be painted beneath the disc is settled before the
    // next paint, which a new palette or parent always brings.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        setAttribute(Qt::WA_OpaquePaintEvent, backdrop().isValid());
    if (event->type() == QEvent::ParentChange)
        oscillator.setShown(isVisible());
    QWidget::changeEvent(event);
}

// The oscillator takes blocks exactly while the disc is visible, which only
// showing, hiding and a new parent change. A hidden disc is handed no blocks:
// what it read before is no longer news once it is shown again.
void Strobe::hideEvent(QHideEvent *event)
{
    oscillator.setShown(isVisible());
    oscillator.forgetTurning();
    QWidget::hideEvent(event);
}

void Strobe::showEvent(QShowEvent *event)
{
    oscillator.setShown(isVisible());
    QWidget::showEvent(event);
}

void Strobe::paintEvent(QPaintEvent *event)
{
    // Over a plain, opaque background the disc paints every pixel of its own,
    // the background included, so the widget system paints nothing beneath it.
    const QColor background = backdrop();
    if (background.isValid() != testAttribute(Qt::WA_OpaquePaintEvent)) {
        setAttribute(Qt::WA_OpaquePaintEvent, background.isValid());
        if (!background.isValid()) {
            // A change that came without notice (say, a parent that stopped
            // filling its background): nothing was painted beneath this time,
            // so the disc is painted again over what lies behind.
            update();
            return;
        }
    }
    QPainter painter(this);
    // The label in the window's text colour, which the palette makes legible
    // over the window's colour that shows through the ring's centre.
    disc.draw(painter, size(), levels, unreadable ? QStringLiteral("?") : noteName, background, event->region(),
              palette().color(QPalette::WindowText));
    if (marked) {
        // A frame just around the disc's square, within the widget, and never
        // over the disc: where the cell is tight it shows in the corners.
        const int width = markWidth(size());
        const QRect square = DiscShape::square(size());
        const QRect frame = square.adjusted(-width, -width, width, width) & rect();
        painter.setClipRegion(event->region() - QRegion(square, QRegion::Ellipse));
        const QColor colour = palette().color(QPalette::Highlight);
        painter.fillRect(QRect(frame.topLeft(), QSize(frame.width(), width)), colour);
        painter.fillRect(QRect(frame.left(), frame.bottom() - width + 1, frame.width(), width), colour);
        painter.fillRect(QRect(frame.topLeft(), QSize(width, frame.height())), colour);
        painter.fillRect(QRect(frame.right() - width + 1, frame.top(), width, frame.height()), colour);
    }
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange))
        drawFocus(painter);
}

// A dotted frame around the disc, in the colour of text: clear of the ring,
// and unlike the mark drawn in the highlight colour.
void Strobe::drawFocus(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
