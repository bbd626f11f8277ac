// Reader of XML documents into our document object model.
//
// It accepts what our writer writes and what other writers make of the same
// documents: a byte-order mark, any declaration (UTF-8, UTF-16, US-ASCII,
// ISO-8859-1 or Windows-1252), single or double quotes and blanks around
// "=", comments, processing instructions, a document type declaration,
// CDATA sections. It is lenient where older writers were sloppy: an "&"
// that does not begin a known reference is taken literally, and bytes that
// are not UTF-8 in a document that declares no encoding are read as
// Windows-1252. Line ends inside text and attribute values are kept as they
// are. Character data of an element that has child elements is dropped when
// it is only white space (it is the indentation).
#pragma once

#include "platform/xml/XmlDocument.h"

#include <QByteArray>
#include <QString>

namespace kavro {

struct [[nodiscard]] TXmlReadResult {
    std::unique_ptr<TXmlElement> Root;
    TXmlEncoding Encoding = xeUTF8;
    QString Error;  // empty on success
    // After a failure, the elements read before it (see ParseElement in
    // XmlReader.cpp); nullptr when not even the root's start tag was whole.
    std::unique_ptr<TXmlElement> ReadSoFar;
};

TXmlReadResult ReadXmlDocument(const QByteArray& bytes);

} // namespace kavro
