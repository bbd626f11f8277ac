// Asks whether to follow a web or e-mail link, showing its address. The
// caller may re-word it (the e-mail link does); OK means follow the link.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TLinkComfirmationDialog; }

namespace kavro {

class TLinkComfirmationDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLinkComfirmationDialog(QWidget* owner = nullptr);
    ~TLinkComfirmationDialog() override;

    // Each non-empty text replaces the form's own; empty ones keep it.
    void SetTexts(const QString& caption, const QString& message, const QString& address,
                  const QString& note, const QString& okCaption);

    Ui::TLinkComfirmationDialog* Form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TLinkComfirmationDialog> ui_;
};

} // namespace kavro
