// Asks for the name of one section while the new-website wizard's sections
// are edited.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TSectionNameDialog; }

namespace kavro {

class TSectionNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSectionNameDialog(QWidget* owner = nullptr);
    ~TSectionNameDialog() override;

    void SetName(const QString& name);
    QString GetName() const;  // as typed, not trimmed

    Ui::TSectionNameDialog* Form() const { return ui_.get(); }

private:
    void TntEditNameChange();

    std::unique_ptr<Ui::TSectionNameDialog> ui_;
};

} // namespace kavro
