// The context menu of the text block and the navigation bar.
#pragma once

#include "editor/menus/ContextMenu.h"

#include "controls/TextControl.h"

#include <QPointer>

#include <memory>

namespace Ui { class TCMenuTextInsert; }

namespace kavro {

class TCMenuTextInsert : public TCMenu {
    Q_OBJECT
public:
    explicit TCMenuTextInsert(QWidget* owner = nullptr);
    ~TCMenuTextInsert() override;

    // Set by the main window before each showing; none leaves every
    // button enabled.
    QPointer<TITextControl> TextEdit;

    Ui::TCMenuTextInsert* Form() const { return ui_.get(); }

protected:
    void ApplyRules() override;

private:
    std::unique_ptr<Ui::TCMenuTextInsert> ui_;
};

} // namespace kavro
