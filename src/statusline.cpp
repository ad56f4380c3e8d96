// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusline.h"

#include "cents.h"
#include "heardnote.h"
#include "hearing.h"
#include "music.h"

#include <QAccessible>
#include <QDir>

namespace {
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

void StatusLine::listenTo(const QString &name)
{
    device = name;
    reading.clear();
    readingPlain.clear();
    old = false;
    ask = false;
    display();
}

void StatusLine::showHeard(const HeardNote &note, bool isOld, bool askForString)
{
    old = isOld;
    ask = askForString;
    if (!note.clear) {
        reading.clear();
        readingPlain.clear();
        display();
        return;
    }
    const QString name = music->noteName(note.note);
    const QString rest = Cents(note.cents, note.decimals()).signedText() + QStringLiteral(" cents")
        + QLatin1String(spaces) + QString::number(note.hertz, 'f', 2) + QStringLiteral(" Hz");
    reading = QStringLiteral("<b>%1</b>&nbsp;&nbsp;&nbsp;%2")
                  .arg(name, rest.toHtmlEscaped().replace(QLatin1String(spaces),
                                                          QStringLiteral("&nbsp;&nbsp;&nbsp;")));
    readingPlain = name + QLatin1String(spaces) + rest;
    display();
}

// Whole cents, as a glance at six strings needs; the string furthest off in
// bold, and said to be so for screen readers.
void StatusLine::showStrum(const QList<HeardString> &strings, int furthest, bool isOld)
{
    old = isOld;
    ask = false;
    QStringList rich, plainParts;
    for (int i = 0; i < strings.size(); ++i) {
        const QString text = strings[i].name + QLatin1Char(' ') + Cents(strings[i].cents, 0).signedText();
        rich.append(i == furthest ? QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()) : text.toHtmlEscaped());
        plainParts.append(i == furthest ? text + QStringLiteral(" (furthest off)") : text);
    }
    reading = rich.join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
    readingPlain = plainParts.join(QLatin1String(spaces));
    display();
}

// One thing at a time, the most pressing first.
void StatusLine::display()
{
    if (!notice.isEmpty())
        displayPlain(notice);
    else if (!instrumentShown)
        displayPlain(noInstrumentsText(*music));
    else if (!reading.isEmpty())
        displayReading();
    else if (!device.isEmpty() && ask)
        displayPlain(QStringLiteral("Listening to \"%1\": play a string").arg(device));
    else
        displayPlain(QString());
}

// A reading no longer heard is drawn in the colour of text that stands in for
// something, not disabled: a disabled label would tell a screen reader it is unavailable.
void StatusLine::displayReading()
{
    setForegroundRole(old ? QPalette::PlaceholderText : QPalette::WindowText);
    setTextFormat(Qt::RichText);
    setText(reading);
    setToolTip(QString());
    announce(readingPlain);
}

void StatusLine::displayPlain(const QString &text)
{
    setForegroundRole(QPalette::WindowText);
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
