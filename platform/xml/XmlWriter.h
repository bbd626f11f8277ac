// Writer of the program's XML byte layout.
//
//   <?xml version = "1.0"?>CR LF
//   <Root First = "1" Second = "y">CR LF
//      <Child>character data</Child>CR LF
//      <Empty/>CR LF
//   </Root>
//
// The root follows the declaration's line end; every further element starts
// a new line indented by three blanks a level; an end tag follows character
// data directly and otherwise stands on its own line. Nothing follows the
// root's end tag.
//
// Escaping is unconditional, so that text always reads back as written:
// "&", "<" and ">" in character data and attribute values, the double quote
// in attribute values, and CR (and in attribute values LF and TAB, which a
// reader would turn into blanks) as character references. Characters that
// XML 1.0 does not allow (most C0 controls, U+FFFE, U+FFFF, unpaired
// surrogates) are dropped. A US-ASCII document writes "_" for every
// character above code 126.
#pragma once

#include "platform/xml/XmlDocument.h"

#include <QByteArray>
#include <QStringView>

namespace kavro {

QByteArray WriteXmlDocument(const TXmlDocument& document);

// The escaped, encoded form of one character-data text or attribute value.
QByteArray XmlEncodeText(QStringView text, TXmlEncoding encoding);
QByteArray XmlEncodeAttribute(QStringView text, TXmlEncoding encoding);

// True for the characters XML 1.0 allows in a document.
bool IsXmlChar(char32_t c);

} // namespace kavro
