// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CATALOGUETEXT_H
#define CATALOGUETEXT_H

#include <QByteArray>
#include <QString>
#include <QStringConverter>

// A catalogue's text as the XML reader reads it, decoded so that one
// instrument's element can be put into it, and encoded back with every byte
// outside that element as it was, in the file's own encoding.
class CatalogueText
{
public:
    // False, with the reason in `why`, for a text that is no well-formed
    // XML, or that would not encode back byte for byte. An empty text is
    // taken as a fresh catalogue.
    bool decode(const QByteArray &bytes, QString &why);
    // Puts `element` in place of the first instrument named `name`, or else
    // before the root element's end tag; false when there is no root.
    bool put(const QString &name, const QString &element, QString &why);
    QByteArray encoded() const;
    // The text as an attribute's value in this file: what its encoding
    // cannot hold, and what XML would take for markup, as references.
    QString escaped(const QString &value) const;

private:
    QString text;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    bool byteOrderMark = false;
};

#endif
