// The names in a picture block's property document and the picture file it
// names for each place, read without a widget: the page's data and the
// picture control both read them.
#pragma once

#include "model/WebsiteLayout.h"

#include <QString>

namespace kavro {

class TXmlDocument;

namespace picturedoc {
inline constexpr char kRoot[] = "Control";
inline constexpr char kEffect[] = "Effect";
inline constexpr char kData[] = "Data";
inline constexpr char kLinkList[] = "LinkList";
inline constexpr char kPictureTwoColumn[] = "PictureTwoColumn";
inline constexpr char kPictureOneColumn[] = "PictureOneColumn";
inline constexpr char kPictureSideColumn[] = "PictureSideColumn";
// Root attributes a document from before has not: the text that says what
// the picture shows and the name of its file, as ASCII values
// (TextToAsciiValue), written only when not empty.
inline constexpr char kAltText[] = "AltText";
inline constexpr char kFileName[] = "FileName";
inline constexpr char kJpg[] = ".jpg";
inline constexpr char kPng[] = ".png";
inline constexpr int kJpegQuality = 80;
inline constexpr int kPngLevel = 6;
} // namespace picturedoc

// The element of `Data` that names the picture sized for a place.
const char* PicturePlaceElement(TPicturePlace place);

// A file name taken from a stored document: true for a plain name in the
// block's folder (no separator, no drive, not "." or "..").
bool IsPlainFileName(const QString& name);
// The picture file that `Data` names for one place of the block
// (picturedoc::kPictureOneColumn and its siblings); empty when the
// document names none or names something that is not a plain file name.
QString PictureDataFileName(const TXmlDocument* document, const char* place);
// What a picture block says its picture shows: its own text, else the words
// of its file's name; empty when it has neither.
QString PictureDescription(const TXmlDocument* document);

} // namespace kavro
