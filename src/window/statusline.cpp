// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusline.h"

#include "cents.h"
#include "judgednote.h"
#include "music.h"
#include "stringreading.h"

#include <QAccessible>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
constexpr char spaces[] = "   ";
constexpr int fileNoteMilliseconds = 8000;   // long enough to read twice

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
    , fileNoteTimer(new QTimer(this))
{
    fileNoteTimer->setSingleShot(true);
    fileNoteTimer->setInterval(fileNoteMilliseconds);
    connect(fileNoteTimer, &QTimer::timeout, this, [this] { setFileNote(QString()); });
    QFont big = font();
    if (big.pointSizeF() > 0)
        big.setPointSizeF(big.pointSizeF() * 1.5);
    else
        big.setPixelSize(big.pixelSize() * 3 / 2);
    setFont(big);
    // One line high whatever it says, so the discs keep their size and place;
    // and never wider than the window gives it, so a long notice is cut short
    // (whole in its tooltip) rather than widening the window.
    // It asks for the reading's height but makes do with one line of its own
    // words, so a large reading never makes the window larger.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumHeight(fontMetrics().height());
    setReadingSize(QFontInfo(big).pixelSize());
}

void StatusLine::setReadingSize(int pixels)
{
    pixels = std::max(pixels, QFontInfo(font()).pixelSize());
    if (pixels == readingPixels)
        return;
    readingPixels = pixels;
    QFont reading = font();
    reading.setPixelSize(pixels);
    reading.setBold(true);
    readingHeight = QFontMetrics(reading).height();
    updateGeometry();
    display();
}

QSize StatusLine::sizeHint() const
{
    return {QLabel::sizeHint().width(), readingHeight};
}

QSize StatusLine::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

// The reading's size, as far as the height the line was given allows.
int StatusLine::readingSize() const
{
    if (readingHeight <= 0 || height() >= readingHeight)
        return readingPixels;
    return std::max(QFontInfo(font()).pixelSize(), readingPixels * height() / readingHeight);
}

void StatusLine::setNotice(const QString &text)
{
    notice = text;
    display();
}

void StatusLine::setTone(const QString &text)
{
    tone = text;
    display();
}

void StatusLine::setFileNote(const QString &text)
{
    fileNote = text;
    if (fileNote.isEmpty())
        fileNoteTimer->stop();
    else
        fileNoteTimer->start();
    display();
}

void StatusLine::setInstrumentShown(bool shown)
{
    instrumentShown = shown;
    display();
}

void StatusLine::setMistakes(const QString &summary, const QStringList &lines)
{
    mistakes = summary;
    mistakeLines = lines.join(QLatin1Char('\n'));
    display();
}

void StatusLine::listenTo(const QString &name)
{
    device = name;
    readingPlain.clear();
    old = false;
    ask = false;
    display();
}

void StatusLine::showHeard(const JudgedNote &note, bool isOld, bool askForString)
{
    old = isOld;
    ask = askForString;
    if (!note.clear) {
        readingPlain.clear();
        display();
        return;
    }
    strumRich.clear();
    readingName = music->noteName(note.note);
    readingCents = Cents(note.cents, note.decimals()).signedText() + QStringLiteral(" cents");
    readingHertz = QString::number(note.hertz, 'f', 2) + QStringLiteral(" Hz");
    readingPlain = readingName + QLatin1String(spaces) + readingCents + QLatin1String(spaces) + readingHertz;
    centsHeard = note.cents;
    display();
}

// The note and the cents large, to be read from where the instrument is
// played; the frequency in the line's own size.
QString StatusLine::readingText() const
{
    if (!strumRich.isEmpty())
        return QStringLiteral("<span style=\"font-size:%1px\">%2</span>").arg(strumSize()).arg(strumRich);
    const QString gap = QStringLiteral("&nbsp;&nbsp;&nbsp;");
    return QStringLiteral("<span style=\"font-size:%1px\"><b>%2</b>%3%4</span>%3%5")
        .arg(readingSize())
        .arg(readingName.toHtmlEscaped(), gap, readingCents.toHtmlEscaped(), readingHertz.toHtmlEscaped());
}

// Whole cents, as a glance at six strings needs; the string furthest off in
// bold, and said to be so for screen readers.
void StatusLine::showStrum(const QList<StringReading> &strings, int furthest, bool isOld)
{
    old = isOld;
    ask = false;
    QStringList rich, shownParts, plainParts;
    for (int i = 0; i < strings.size(); ++i) {
        const QString text = strings[i].name + QLatin1Char(' ') + Cents(strings[i].cents, 0).signedText();
        rich.append(i == furthest ? QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()) : text.toHtmlEscaped());
        shownParts.append(text);
        plainParts.append(i == furthest ? text + QStringLiteral(" (furthest off)") : text);
    }
    strumRich = rich.join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
    strumShown = shownParts.join(QLatin1String(spaces));
    readingPlain = plainParts.join(QLatin1String(spaces));
    centsHeard = std::numeric_limits<double>::quiet_NaN();   // no one string's cents for the bar
    display();
}

// A strum's strings as large as the reading, as far as the line's width allows.
int StatusLine::strumSize() const
{
    const int pixels = readingSize();
    QFont large = font();
    large.setPixelSize(pixels);
    large.setBold(true);
    const int needs = QFontMetrics(large).horizontalAdvance(strumShown);
    if (needs <= width() || needs <= 0)
        return pixels;
    return std::max(QFontInfo(font()).pixelSize(), pixels * width() / needs);
}

// One thing at a time, the most pressing first.
void StatusLine::display()
{
    if (!fileNote.isEmpty())
        displayPlain(fileNote);
    else if (!notice.isEmpty())
        displayPlain(notice);
    else if (!tone.isEmpty())
        displayPlain(tone);
    else if (!instrumentShown)
        displayPlain(noInstrumentsText(*music));
    else if (!readingPlain.isEmpty())
        displayReading();
    else
        displayPlain(prompt(), mistakeLines);
}

// The prompt for a string, after a while of nothing, and the mistakes until
// the first reading.
QString StatusLine::prompt() const
{
    QStringList parts;
    if (!device.isEmpty() && ask)
        parts << QStringLiteral("Listening to \"%1\": play a string").arg(device);
    if (!mistakes.isEmpty())
        parts << mistakes;
    return parts.join(QLatin1String(spaces));
}

// A reading no longer heard is drawn in the colour of text that stands in for
// something, not disabled: a disabled label would tell a screen reader it is unavailable.
void StatusLine::displayReading()
{
    mistakes.clear();
    mistakeLines.clear();
    setForegroundRole(old ? QPalette::PlaceholderText : QPalette::WindowText);
    setTextFormat(Qt::RichText);
    setText(readingText());
    setToolTip(QString());
    announce(readingPlain);
    emit centsShown(centsHeard, old);
}

void StatusLine::displayPlain(const QString &text, const QString &tip)
{
    emit centsShown(std::numeric_limits<double>::quiet_NaN(), false);
    setForegroundRole(QPalette::WindowText);
    setTextFormat(Qt::PlainText);
    const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, width());
    setText(shown);
    QStringList tips;
    if (shown != text)
        tips << text;
    if (!tip.isEmpty())
        tips << tip;
    setToolTip(tips.join(QLatin1Char('\n')));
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
    display();
}
