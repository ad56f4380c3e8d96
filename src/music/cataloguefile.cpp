// SPDX-License-Identifier: GPL-3.0-or-later
#include "cataloguefile.h"

#include "cataloguetext.h"
#include "mistakes.h"
#include "notename.h"
#include "regularfile.h"
#include "savelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace {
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

QString centsText(double cents)
{
    const double written = CatalogueFile::asWritten(cents);
    return QString::number(written == 0 ? 0.0 : written, 'f', CatalogueFile::centsDecimals);   // never "-0.000"
}

// The bytes into a save file, all of them on the disk. QSaveFile commits a
// file whose last buffered bytes found no room, so they are pushed out, and
// to the disk, before it may.
bool writeWhole(QSaveFile &file, const QByteArray &bytes, QString &why)
{
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        why = file.errorString();
        return false;
    }
    if (::fsync(file.handle()) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

// One <instrument> element, indented as the shipped catalogue is, without
// the blanks before it and the line break after it.
QString elementOf(const Instrument &instrument, const CatalogueText &into)
{
    QString text = QStringLiteral("<instrument name=\"%1\">\n").arg(into.escaped(instrument.name));
    for (int k = 0; k < instrument.rows.size(); ++k) {
        text += QStringLiteral("    <tr>");
        for (int c = 0; c < instrument.rows[k].size(); ++c)
            text += QStringLiteral("<td cents=\"%1\">%2</td>")
                        .arg(centsText(instrument.offset(k, c)), NoteName::of(instrument.rows[k][c]));
        text += QStringLiteral("</tr>\n");
    }
    return text + QStringLiteral("  </instrument>");
}
}

CatalogueFile::CatalogueFile(Mistakes *mistakes)
    : mistakes(mistakes)
{
}

bool CatalogueFile::read(const QString &path, QList<Instrument> &into, QString &why)
{
    QByteArray text;
    if (!RegularFile::read(path, largestFile, text, why))
        return false;
    QXmlStreamReader xml(text);
    pathBeingRead = QDir::toNativeSeparators(path);
    read(xml, into);
    pathBeingRead.clear();
    return true;
}

void CatalogueFile::read(QXmlStreamReader &xml, QList<Instrument> &into)
{
    fileBeingRead = fileNameOf(xml);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("instrument"))
            into.append(readInstrument(xml));
    }
    if (xml.hasError())
        reportMistake(QStringLiteral("%1:%2:%3").arg(fileNameOf(xml)).arg(xml.lineNumber()).arg(xml.columnNumber()),
                      xml.errorString());
}

QString CatalogueFile::fileNameOf(const QXmlStreamReader &xml) const
{
    if (const auto *file = qobject_cast<const QFile *>(xml.device()))
        return QDir::toNativeSeparators(file->fileName());
    return pathBeingRead.isEmpty() ? QStringLiteral("instruments") : pathBeingRead;
}

Instrument CatalogueFile::readInstrument(QXmlStreamReader &xml)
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

QList<int> CatalogueFile::readRow(QXmlStreamReader &xml)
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
        const int note = NoteName::number(eightBit(text).constData());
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
void CatalogueFile::reportMistake(const QString &where, const QString &what)
{
    if (mistakes)
        mistakes->add(fileBeingRead, where + QStringLiteral(": ") + what);
}

double CatalogueFile::readOffset(const QString &text, const QString &where, int note)
{
    bool ok = false;
    const double cents = text.toDouble(&ok);
    if (ok && std::isfinite(cents) && std::abs(cents) <= widestCents)
        return cents;
    reportMistake(where, QStringLiteral("cents=\"%1\" on %2 of \"%3\" is not a number of cents from -1200 to 1200; "
                                        "ignored").arg(shown(text), NoteName::of(note), instrumentBeingRead));
    return 0;
}

double CatalogueFile::asWritten(double cents)
{
    if (!std::isfinite(cents))
        return 0;
    const double scale = std::pow(10.0, centsDecimals);
    return std::clamp(std::round(cents * scale) / scale, -widestCents, widestCents);
}

bool CatalogueFile::withInstrument(const QByteArray &bytes, const Instrument &instrument, QByteArray &edited,
                                   QString &why)
{
    CatalogueText text;
    if (!text.decode(bytes, why) || !text.put(instrument.name, elementOf(instrument, text), why))
        return false;
    edited = text.encoded();
    return true;
}

bool CatalogueFile::save(const QString &path, const Instrument &instrument, const QString &startFrom, QString &why)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        why = QStringLiteral("its folder cannot be made");
        return false;
    }
    // A lock that cannot be written on a full disk leaves the save to say so.
    const SaveLock lock(path);
    if (!lock.held() && lock.refused()) {
        why = lock.whyNot();
        return false;
    }
    QByteArray text;
    if (target.exists() || target.isSymLink()) {
        if (!RegularFile::read(path, largestFile, text, why))
            return false;
    } else if (!startFrom.isEmpty()) {
        QString unread;   // a catalogue that cannot be copied leaves a fresh one
        RegularFile::read(startFrom, largestFile, text, unread);
    }
    QByteArray edited;
    if (!withInstrument(text, instrument, edited, why))
        return false;
    // Written beside it and renamed over it, so a kill or a full disk leaves
    // the old file or the new one whole, never a part.
    QSaveFile file(path);
    if (!writeWhole(file, edited, why)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        why = file.errorString();
        return false;
    }
    return true;
}
