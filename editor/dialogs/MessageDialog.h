// Shows a caption and a text with one OK button; the page's box limits are
// told through it.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TMessageDialog; }

namespace kavro {

class TMessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMessageDialog(QWidget* owner = nullptr);
    ~TMessageDialog() override;

    // Sets the caption and the text, then shows the dialog modally and
    // returns when it closes.
    void ShowMessageDialog(const QString& caption, const QString& text);
    // The same, without showing.
    void SetMessage(const QString& caption, const QString& text);
    QString Text() const;

    Ui::TMessageDialog* Form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TMessageDialog> ui_;
};

} // namespace kavro
