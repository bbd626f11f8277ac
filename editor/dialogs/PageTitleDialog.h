// Asks the title of a new page.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TPageTitleDialog; }

namespace kavro {

class TPageTitleDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPageTitleDialog(QWidget* owner = nullptr);
    ~TPageTitleDialog() override;

    // As typed, not trimmed.
    QString GetTitle() const;
    void TntEditTitleChange();

    Ui::TPageTitleDialog* Form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TPageTitleDialog> ui_;
};

} // namespace kavro
