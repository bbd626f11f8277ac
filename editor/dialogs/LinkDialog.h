// Asks for a web address the user links words to.
#pragma once

#include "editor/dialogs/AddressDialog.h"

#include <memory>

namespace Ui { class TLinkDialog; }

namespace kavro {

class TLinkDialog : public TAddressDialog {
    Q_OBJECT
public:
    explicit TLinkDialog(QWidget* owner = nullptr);
    ~TLinkDialog() override;

    Ui::TLinkDialog* Form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TLinkDialog> ui_;
};

} // namespace kavro
