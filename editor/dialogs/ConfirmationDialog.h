// Asks one yes/no question, by default whether to delete a theme. Callers
// may re-word the question, the window caption and the OK button.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TConfirmationDialog; }

namespace kavro {

class TConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmationDialog(QWidget* owner = nullptr);
    ~TConfirmationDialog() override;

    // An empty text keeps the form's own.
    void SetTexts(const QString& caption, const QString& question, const QString& okCaption = QString());
    QString Question() const;

    Ui::TConfirmationDialog* Form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TConfirmationDialog> ui_;
};

} // namespace kavro
