/*
 * Keeps an in-memory XML tree in which each element owns its children and points back to its
 * parent, and turns it into bytes and back. Saving hands the whole document to WriteXmlDocument.
 * Loading goes through ReadXmlDocument, whose one result sets the root, the encoding and the error
 * text together; LoadFromBytes and LoadFromStream both end in LoadReadSoFar.
 */
#include "platform/xml/XmlDocument.h"

#include "platform/xml/XmlFormat.h"
#include "platform/xml/XmlReader.h"
#include "platform/xml/XmlWriter.h"

namespace kavro {

TXmlElement::TXmlElement(QString name) : name_(std::move(name)) {}

void TXmlElement::SetAttribute(const QString& name, const QString& value)
{
    // Linear search by exact name; a match is overwritten where it stands, so setting "a", then
    // "b", then "a" again keeps the order a, b.
    for (TXmlAttribute& a : attributes_) {
        if (a.Name == name) {
            a.Value = value;
            return;
        }
    }
    attributes_.append({name, value});
}

void TXmlElement::SetIntAttribute(const QString& name, int value)
{
    SetAttribute(name, QString::number(value));
}

void TXmlElement::SetFlag(const QString& name, bool value)
{
    SetAttribute(name, value ? xmlformat::kFlagTrue : xmlformat::kFlagFalse);
}

bool TXmlElement::HasAttribute(const QString& name) const
{
    for (const TXmlAttribute& a : attributes_)
        if (a.Name == name)
            return true;
    return false;
}

QString TXmlElement::GetAttribute(const QString& name, const QString& defaultValue) const
{
    for (const TXmlAttribute& a : attributes_)
        if (a.Name == name)
            return a.Value;
    return defaultValue;
}

std::optional<int> TXmlElement::GetIntAttribute(const QString& name) const
{
    if (!HasAttribute(name))
        return std::nullopt;
    bool ok = false;
    // Blanks around the number are allowed, so " 12 " gives 12; "12px" or a value beyond int range
    // makes toInt fail and gives nullopt.
    int value = GetAttribute(name).trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool TXmlElement::GetFlag(const QString& name, bool defaultValue) const
{
    if (!HasAttribute(name))
        return defaultValue;
    // Only the exact text "y" counts as true: "Y", "yes" or "1" read as false, not as the default.
    return GetAttribute(name) == QLatin1String(xmlformat::kFlagTrue);
}

TXmlElement* TXmlElement::AddChild(const QString& name)
{
    return AppendChild(std::make_unique<TXmlElement>(name));
}

TXmlElement* TXmlElement::AppendChild(std::unique_ptr<TXmlElement> child)
{
    // `child` must not be null. The element takes ownership, and the returned pointer stays valid
    // while the child stays in this element.
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}

TXmlElement* TXmlElement::Child(int index) const
{
    if (index < 0 || index >= int(children_.size()))
        return nullptr;
    return children_[size_t(index)].get();
}

TXmlElement* TXmlElement::FindChild(const QString& name) const
{
    for (const auto& child : children_)
        if (child->Name() == name)
            return child.get();
    return nullptr;
}

QList<TXmlElement*> TXmlElement::FindChildren(const QString& name) const
{
    QList<TXmlElement*> found;
    for (const auto& child : children_)
        if (child->Name() == name)
            found.append(child.get());
    return found;
}

std::unique_ptr<TXmlElement> TXmlElement::TakeChild(int index)
{
    if (index < 0 || index >= int(children_.size()))
        return nullptr;
    std::unique_ptr<TXmlElement> child = std::move(children_[size_t(index)]);
    children_.erase(children_.begin() + index);
    // The taken element becomes a detached root owned by the caller; the indexes of the later
    // children drop by one.
    child->parent_ = nullptr;
    return child;
}

TXmlElement* TXmlDocument::CreateDocumentElement(const QString& name)
{
    // The old root and its whole subtree are destroyed here, so pointers into them dangle
    // afterwards.
    root_ = std::make_unique<TXmlElement>(name);
    return root_.get();
}

void TXmlDocument::Clear()
{
    root_.reset();
    // Not the default xeUTF8: a cleared document saves as US-ASCII.
    encoding_ = xeUSASCII;
    error_.clear();
}

QByteArray TXmlDocument::SaveToBytes() const
{
    return WriteXmlDocument(*this);
}

void TXmlDocument::SaveToStream(TStream& stream) const
{
    QByteArray bytes = SaveToBytes();
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

bool TXmlDocument::LoadFromBytes(const QByteArray& bytes)
{
    const bool whole = LoadReadSoFar(bytes);
    // Drops the partial tree LoadReadSoFar kept, while the encoding and error text it set stay.
    if (!whole)
        root_.reset();
    return whole;
}

bool TXmlDocument::LoadReadSoFar(const QByteArray& bytes)
{
    TXmlReadResult result = ReadXmlDocument(bytes);
    const bool whole = result.Root != nullptr;
    // When decoding already failed, both are null and the document ends up empty.
    root_ = whole ? std::move(result.Root) : std::move(result.ReadSoFar);
    encoding_ = result.Encoding;
    error_ = result.Error;
    return whole;
}

bool TXmlDocument::LoadFromStream(TStream& stream)
{
    int64_t size = stream.GetSize() - stream.GetPosition();
    // A position past the end gives a negative remainder, clamped to an empty buffer; the buffer
    // is then cut to what Read actually returned.
    QByteArray bytes(qsizetype(std::max<int64_t>(size, 0)), Qt::Uninitialized);
    int64_t got = stream.Read(bytes.data(), bytes.size());
    bytes.truncate(qsizetype(std::max<int64_t>(got, 0)));
    return LoadFromBytes(bytes);
}

} // namespace kavro
