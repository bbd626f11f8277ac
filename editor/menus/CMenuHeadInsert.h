// The context menu of the heading block.
#pragma once

#include "editor/menus/ContextMenu.h"

#include "controls/TextControl.h"

#include <QPointer>

#include <memory>

namespace Ui { class TCMenuHeadInsert; }

namespace kavro {

class TCMenuHeadInsert : public TCMenu {
    Q_OBJECT
public:
    explicit TCMenuHeadInsert(QWidget* owner = nullptr);
    ~TCMenuHeadInsert() override;

    // Set by the main window before each showing; none leaves every
    // button enabled.
    QPointer<TITextControl> TextEdit;

    Ui::TCMenuHeadInsert* Form() const { return ui_.get(); }

protected:
    void ApplyRules() override;
    bool ClearFocusOnShow() const override { return true; }

private:
    std::unique_ptr<Ui::TCMenuHeadInsert> ui_;
};

} // namespace kavro
