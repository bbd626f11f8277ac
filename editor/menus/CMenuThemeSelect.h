// The context menu of the theme banner.
#pragma once

#include "editor/menus/ContextMenu.h"

#include <QPointer>

#include <memory>

namespace Ui { class TCMenuThemeSelect; }

namespace kavro {

class TCMenuThemeSelect : public TCMenu {
    Q_OBJECT
public:
    explicit TCMenuThemeSelect(QWidget* owner = nullptr);
    ~TCMenuThemeSelect() override;

    Ui::TCMenuThemeSelect* Form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TCMenuThemeSelect> ui_;
};

} // namespace kavro
