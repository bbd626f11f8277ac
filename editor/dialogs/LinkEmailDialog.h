// Asks for an e-mail address the user links words to.
#pragma once

#include "editor/dialogs/AddressDialog.h"

#include <memory>

namespace Ui { class TLinkEmailDialog; }

namespace kavro {

class TLinkEmailDialog : public TAddressDialog {
    Q_OBJECT
public:
    explicit TLinkEmailDialog(QWidget* owner = nullptr);
    ~TLinkEmailDialog() override;

    Ui::TLinkEmailDialog* Form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TLinkEmailDialog> ui_;
};

} // namespace kavro
