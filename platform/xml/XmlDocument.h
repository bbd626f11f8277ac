// XML documents: a small document object model of our own.
//
// A document has at most one root element; an element has a name, its
// attributes in the order they were first set, its character data and its
// child elements. Saving writes the program's fixed byte layout (see
// XmlFormat.h and XmlWriter.h); loading accepts that layout and what other
// XML writers produce for the same documents (see XmlReader.h).
#pragma once

#include "base/Stream.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kavro {

// Documents made new are UTF-8; a cleared document is written in US-ASCII,
// every character above code 126 becoming "_".
enum TXmlEncoding { xeUTF8, xeUSASCII };

struct TXmlAttribute {
    QString Name;
    QString Value;
};

class TXmlElement {
public:
    explicit TXmlElement(QString name);
    TXmlElement(const TXmlElement&) = delete;
    TXmlElement& operator=(const TXmlElement&) = delete;

    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    TXmlElement* Parent() const { return parent_; }

    // Attributes. Setting an existing one changes its value in place, so the
    // order stays that of the first setting.
    void SetAttribute(const QString& name, const QString& value);
    void SetAttribute(const QString& name, const char* value) { SetAttribute(name, QString::fromUtf8(value)); }
    void SetIntAttribute(const QString& name, int value);
    void SetFlag(const QString& name, bool value);  // "y" or "n"
    bool HasAttribute(const QString& name) const;
    QString GetAttribute(const QString& name, const QString& defaultValue = QString()) const;
    // The decimal value; nullopt when missing or not a number.
    std::optional<int> GetIntAttribute(const QString& name) const;
    // True when the value is "y"; the default when the attribute is missing.
    bool GetFlag(const QString& name, bool defaultValue = false) const;
    const QList<TXmlAttribute>& Attributes() const { return attributes_; }

    // Character data. An element without it is written as an empty element.
    const QString& Text() const { return text_; }
    void SetText(const QString& text) { text_ = text; }
    bool HasText() const { return !text_.isEmpty(); }

    // Children, in document order.
    TXmlElement* AddChild(const QString& name);
    TXmlElement* AppendChild(std::unique_ptr<TXmlElement> child);
    int ChildCount() const { return int(children_.size()); }
    TXmlElement* Child(int index) const;  // nullptr when out of range
    TXmlElement* FirstChild() const { return Child(0); }
    // First child of that name (names compare exactly); nullptr when none.
    TXmlElement* FindChild(const QString& name) const;
    QList<TXmlElement*> FindChildren(const QString& name) const;
    std::unique_ptr<TXmlElement> TakeChild(int index);
    void RemoveChild(int index) { TakeChild(index); }
    void ClearChildren() { children_.clear(); }

private:
    QString name_;
    QList<TXmlAttribute> attributes_;
    QString text_;
    std::vector<std::unique_ptr<TXmlElement>> children_;
    TXmlElement* parent_ = nullptr;
};

class TXmlDocument {
public:
    TXmlDocument() = default;
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    TXmlEncoding Encoding() const { return encoding_; }
    void SetEncoding(TXmlEncoding encoding) { encoding_ = encoding; }

    TXmlElement* DocumentElement() const { return root_.get(); }
    // Makes a new root element in place of any old one and returns it.
    TXmlElement* CreateDocumentElement(const QString& name);

    // Removes the root; the document is then written in US-ASCII, as block
    // property documents are.
    void Clear();

    QByteArray SaveToBytes() const;
    // Writes at the stream's position; stream errors pass through.
    void SaveToStream(TStream& stream) const;

    // Replaces the document by the one parsed. On failure the document is
    // left empty and ErrorText() says why.
    bool LoadFromBytes(const QByteArray& bytes);
    // As LoadFromBytes, but a document that cannot be parsed keeps what was
    // read before the error: every element whose start tag was whole, with
    // its attributes and the children before the error; the character data
    // of an element cut off is dropped. Still false then.
    bool LoadReadSoFar(const QByteArray& bytes);
    // From the stream's position to its end.
    bool LoadFromStream(TStream& stream);
    const QString& ErrorText() const { return error_; }

private:
    std::unique_ptr<TXmlElement> root_;
    TXmlEncoding encoding_ = xeUTF8;
    QString error_;
};

} // namespace kavro
