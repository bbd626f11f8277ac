// The context menu of the page-title line.
#pragma once

#include "editor/menus/ContextMenu.h"

#include <QPointer>

#include <memory>

#include <QLineEdit>

namespace Ui { class TCMenuTitle; }

namespace kavro {

class TCMenuTitle : public TCMenu {
    Q_OBJECT
public:
    explicit TCMenuTitle(QWidget* owner = nullptr);
    ~TCMenuTitle() override;

    // Set by the main window before each showing; none leaves every
    // button enabled.
    QPointer<QLineEdit> LineEdit;

    Ui::TCMenuTitle* Form() const { return ui_.get(); }

protected:
    void ApplyRules() override;

private:
    std::unique_ptr<Ui::TCMenuTitle> ui_;
};

} // namespace kavro
