// The program's one colour chooser: the 140 named web colours as a grid of
// swatches, no free colour entry. The picture-effect dialog and the theme
// editor preselect a colour, show it modally and read the choice back.
#pragma once

#include "platform/Color.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <memory>

class QFrame;

namespace Ui { class TIColorDialog; }

namespace kavro {


class TIColorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TIColorDialog(QWidget* owner = nullptr);
    ~TIColorDialog() override;

    // Selects the swatch of the colour (the first of two with one value). A
    // colour outside the table is kept as it is: shown, and returned on OK.
    void SetSelectedColor(TColor colour);
    TColor GetSelectedColor() const { return selected_; }

    // Values as RRGGBB and display names, entry n belonging to swatch n + 1.
    const QStringList& ColorHexList() const { return hexList_; }
    const QStringList& ColorNameList() const { return nameList_; }
    // Swatch n (1 to 140), named "TntPanel" + n.
    QFrame* Swatch(int n) const;

    // "RRGGBB" as a stored colour 0x00BBGGRR.
    static TColor ColorFromHex(const QString& hex);

    // The swatches' shared handlers.
    void TntPanelClick(QWidget* swatch);
    void TntPanelDblClick(QWidget* swatch);

    Ui::TIColorDialog* Form() const { return ui_.get(); }
    QWidget* SelectionFrame() const { return frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadColorTable();
    void showSelected(TColor colour, const QString& name);

    std::unique_ptr<Ui::TIColorDialog> ui_;
    QStringList hexList_;
    QStringList nameList_;
    QWidget* frame_ = nullptr;
    TColor selected_ = 0;
};

} // namespace kavro
