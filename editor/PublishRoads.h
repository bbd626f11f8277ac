// Publishing is built above the main window (the account, its dialogs and
// the upload need the window, not the other way round). The program hands
// the main window this interface at start; without it the Publish and
// Publish Options buttons do nothing and no website address is known.
#pragma once

namespace kavro {

class TMainForm;

class TIPublishRoads {
public:
    virtual ~TIPublishRoads() = default;
    // The whole publish road; regenerateAll as a flag.
    virtual void PublishWebsite(TMainForm& form, int regenerateAll) = 0;
    // The Publish Options button.
    virtual void GButtonHostingClick(TMainForm& form) = 0;
    // Sets the form's WebsiteAddress from the open website's account.
    virtual void LoadWebsiteAddress(TMainForm& form) = 0;
};

} // namespace kavro
