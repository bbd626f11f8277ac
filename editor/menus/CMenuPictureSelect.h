// The context menu of the picture block.
#pragma once

#include "editor/menus/ContextMenu.h"

#include "controls/PictureControl.h"

#include <QPointer>

#include <memory>

namespace Ui { class TCMenuPictureSelect; }

namespace kavro {

class TCMenuPictureSelect : public TCMenu {
    Q_OBJECT
public:
    explicit TCMenuPictureSelect(QWidget* owner = nullptr);
    ~TCMenuPictureSelect() override;

    // Set by the main window before each showing; none leaves every
    // button enabled.
    QPointer<TIPictureControl> PictureBlock;

    Ui::TCMenuPictureSelect* Form() const { return ui_.get(); }

protected:
    void ApplyRules() override;

private:
    std::unique_ptr<Ui::TCMenuPictureSelect> ui_;
};

} // namespace kavro
