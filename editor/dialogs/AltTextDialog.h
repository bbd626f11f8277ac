// Asks what a picture shows, in words for visitors who can't see it: the
// alternative text of a picture block or of a picture in a text.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui { class TAltTextDialog; }

namespace kavro {

class TAltTextDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAltTextDialog(QWidget* owner = nullptr);
    ~TAltTextDialog() override;

    void SetAltText(const QString& text);
    // As typed, blanks at both ends taken away; empty: the picture is
    // described by its file's name.
    QString AltText() const;

    Ui::TAltTextDialog* Form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TAltTextDialog> ui_;
};

} // namespace kavro
