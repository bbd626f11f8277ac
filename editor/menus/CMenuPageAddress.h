// The context menu of the page-address line.
#pragma once

#include "editor/menus/ContextMenu.h"

#include <QPointer>

#include <memory>

#include <QLineEdit>

namespace Ui { class TCMenuPageAddress; }

namespace kavro {

class TCMenuPageAddress : public TCMenu {
    Q_OBJECT
public:
    explicit TCMenuPageAddress(QWidget* owner = nullptr);
    ~TCMenuPageAddress() override;

    // Set by the main window before each showing; none leaves every
    // button enabled.
    QPointer<QLineEdit> LineEdit;

    Ui::TCMenuPageAddress* Form() const { return ui_.get(); }

protected:
    void ApplyRules() override;

private:
    std::unique_ptr<Ui::TCMenuPageAddress> ui_;
};

} // namespace kavro
