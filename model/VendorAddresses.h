// The vendor's web addresses, kept here and nowhere else.
#pragma once

namespace kavro {

// Shown to the user where a message asks to get in touch.
inline constexpr char kVendorWebSite[] = "www.kavro.net";

} // namespace kavro
