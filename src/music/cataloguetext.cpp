// SPDX-License-Identifier: GPL-3.0-or-later
#include "cataloguetext.h"

#include <QXmlStreamReader>

#include <optional>

namespace {
constexpr char freshCatalogue[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<instruments>\n</instruments>\n";

// The encoding the XML reader reads the text in: a byte-order mark or the
// shape of "<" first, else the declaration's, else UTF-8.
std::optional<QStringConverter::Encoding> encodingOf(const QByteArray &text, QString &why)
{
    if (const auto marked = QStringConverter::encodingForData(text, u'<'))
        return marked;
    QXmlStreamReader xml(text);
    xml.readNext();
    const QString declared = xml.documentEncoding().toString();
    if (declared.isEmpty())
        return QStringConverter::Utf8;
    const auto named = QStringConverter::encodingForName(declared.toLatin1().constData());
    if (!named)
        why = QStringLiteral("its encoding, %1, is not one the tuner can write").arg(declared);
    return named;
}

QString notWellFormed(const QXmlStreamReader &xml)
{
    return QStringLiteral("it is not well-formed XML (line %1: %2)").arg(xml.lineNumber()).arg(xml.errorString());
}

// Where an instrument goes in a catalogue's text, in characters.
struct Place
{
    qsizetype from = -1;    // the text from here ...
    qsizetype to = -1;      // ... to here is replaced
    QString before;         // by these, around the element
    QString after;
};

// Reads the catalogue as the tuner does: the first instrument of the name is
// replaced, else the new one goes before the root element's end tag. The
// reader looks one character ahead, so a tag's start is found from its end.
bool placeIn(const QString &text, const QString &name, Place &place, QString &why)
{
    QXmlStreamReader xml(text);
    int depth = 0;
    int instrumentDepth = 0;   // of the instrument being read; 0 outside one
    qsizetype instrumentStart = -1;
    qsizetype rootStartEnd = -1;
    QString rootName;
    while (!xml.atEnd()) {
        const qsizetype before = qsizetype(xml.characterOffset());
        xml.readNext();
        const qsizetype after = qsizetype(xml.characterOffset());
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 1) {
                rootName = xml.qualifiedName().toString();
                rootStartEnd = after;
            }
            if (instrumentDepth == 0 && xml.name() == QLatin1String("instrument")) {
                instrumentDepth = depth;
                const bool same = xml.attributes().value(QLatin1String("name")) == name;
                instrumentStart = same && place.from < 0 ? text.lastIndexOf(QLatin1Char('<'), after - 1) : -1;
            }
        } else if (xml.isEndElement()) {
            if (depth == instrumentDepth) {
                instrumentDepth = 0;
                if (instrumentStart >= 0) {
                    place.from = instrumentStart;
                    place.to = after;
                    instrumentStart = -1;
                }
            }
            if (depth == 1 && place.to < 0) {   // none of the name: the new one goes last
                if (after == before) {   // <instruments/>: its "/>" becomes a start and an end tag
                    place.from = rootStartEnd - 2;
                    place.to = rootStartEnd;
                    place.before = QStringLiteral(">\n  ");
                    place.after = QStringLiteral("\n</%1>").arg(rootName);
                } else {
                    place.from = place.to = text.lastIndexOf(QLatin1String("</"), after - 1);
                    place.before = QStringLiteral("  ");
                    place.after = QStringLiteral("\n");
                }
            }
            --depth;
        }
    }
    if (xml.hasError()) {
        why = notWellFormed(xml);
        return false;
    }
    if (place.from < 0) {
        why = QStringLiteral("it has no root element to add to");
        return false;
    }
    return true;
}
}

bool CatalogueText::decode(const QByteArray &bytes, QString &why)
{
    if (bytes.trimmed().isEmpty()) {
        text = QString::fromLatin1(freshCatalogue);
        encoding = QStringConverter::Utf8;
        byteOrderMark = false;
        return true;
    }
    QXmlStreamReader xml(bytes);   // as the tuner reads it
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError()) {
        why = notWellFormed(xml);
        return false;
    }
    const auto found = encodingOf(bytes, why);
    if (!found)
        return false;
    encoding = *found;
    QStringDecoder decoder(encoding);
    text = decoder(bytes);
    for (const bool mark : {false, true}) {
        byteOrderMark = mark;
        if (encoded() == bytes && !decoder.hasError())
            return true;
    }
    why = QStringLiteral("it is not valid text in its own encoding");
    return false;
}

bool CatalogueText::put(const QString &name, const QString &element, QString &why)
{
    Place place;
    if (!placeIn(text, name, place, why))
        return false;
    text.replace(place.from, place.to - place.from, place.before + element + place.after);
    return true;
}

QByteArray CatalogueText::encoded() const
{
    QStringEncoder encoder(encoding, byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

QString CatalogueText::escaped(const QString &value) const
{
    // Whether a character goes into the file as itself, or as a reference.
    const auto holds = [this](char32_t character) {
        switch (encoding) {
        case QStringConverter::Latin1: return character <= 0xFF;
        case QStringConverter::System: return character < 0x80;
        default: return true;
        }
    };
    QString out;
    for (const char32_t character : value.toUcs4()) {
        switch (character) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default:
            // A line break or tab in an attribute would read back as a blank.
            if (character < 0x20 || !holds(character))
                out += QStringLiteral("&#x%1;").arg(uint(character), 0, 16);
            else
                out += QString::fromUcs4(&character, 1);
        }
    }
    return out;
}
