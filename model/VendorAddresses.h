// The vendor's web addresses, kept here and nowhere else.
#pragma once

namespace kavro {

// Shown to the user where a message asks to get in touch.
inline constexpr char kVendorWebSite[] = "www.kavro.net";
// The "Made with" line of every generated page links here.
inline constexpr char kVendorMadeWithAddress[] = "http://www.kavro.net/";

// The vendor's hosting service, opened by the publish options and hosting
// windows.
inline constexpr char kHostingServiceAddress[] = "https://www.kavro.net/hosting/";

// Opened when the user chooses "Donate" in the donate dialog.
inline constexpr char kDonationAddress[] = "https://www.kavro.net/donate/";

// The vendor's themes page, opened by "More Themes".
inline constexpr char kMoreThemesAddress[] = "https://www.kavro.net/themes/";

} // namespace kavro
