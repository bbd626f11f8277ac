// What a web or e-mail link of a text opens. The address is kept as the
// user typed it ("example.com", "someone@example.com"); the scheme is added
// only when it is missing. Links come from documents anyone may have made,
// so only web pages and mail messages are ever opened: any other scheme
// (file:, javascript:, a program's own) gives no address at all.
#pragma once

#include <QString>
#include <QUrl>

namespace kavro {

// The link kinds a text's item tag names.
inline constexpr char kPageLinkTag[] = "LOC:";
inline constexpr char kWebLinkTag[] = "EXT:";
inline constexpr char kEmailLinkTag[] = "EML:";

// "http://" goes before an address holding no "://". Invalid or not an
// http or https address: an empty URL.
QUrl WebLinkUrl(const QString& address);
// "mailto:" goes before an address holding no ":". Not a mailto address
// with a recipient: an empty URL.
QUrl EmailLinkUrl(const QString& address);

} // namespace kavro
