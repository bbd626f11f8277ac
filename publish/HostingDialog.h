// The hosting window, shown while a website has no FTP account yet.
#pragma once

#include <QByteArray>
#include <QDialog>

#include <memory>

namespace Ui { class THostingDialog; }

namespace kavro {

class THostingDialog : public QDialog {
    Q_OBJECT
public:
    explicit THostingDialog(QWidget* owner = nullptr);
    ~THostingDialog() override;

    void CenterOnRect(const QRect& rect);
    QByteArray HostingChoice;
    Ui::THostingDialog* Form() const { return ui_.get(); }

private:
    void TntButton1Click();
    void TntButton2Click();

    std::unique_ptr<Ui::THostingDialog> ui_;
};

} // namespace kavro
