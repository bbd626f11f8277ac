/*
 * Provides the program's colour chooser, a fixed grid of framed swatches built from the
 * named-colour table, each swatch named by its 1-based table position. The constructor lays out
 * and paints the swatches, then selects the first one. A click, a call to SetSelectedColor, or the
 * event filter on every swatch reaches TntPanelClick, which moves the dotted frame and records the
 * colour. SetSelectedColor turns a stored colour back into RRGGBB text to find its swatch; a
 * colour not in the table is shown without a frame. A double click selects and then accepts.
 */
#include "editor/dialogs/IColorDialog.h"

#include "ui_IColorDialog.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>

namespace kavro {

namespace {

// The swatches in their order, the names spelled as the program always has
// (themes and effect documents already carry them).
struct TNamedColour {
    const char* name;
    const char* hex;
};
// Entry i is painted on swatch i + 1 and fills hexList_ and nameList_ at index i, so the order
// here fixes each swatch's place in the grid.
constexpr TNamedColour kColours[] = {
    {"Maroon", "800000"},
    {"Dark red", "8B0000"},
    {"Red", "FF0000"},
    {"Light pink", "FFB6C1"},
    {"Crimson", "DC143C"},
    {"Pale violet red", "DB7093"},
    {"Hot pink", "FF69B4"},
    {"Deep pink", "FF1493"},
    {"Medium violet red", "C71585"},
    {"Purple", "800080"},
    {"Dark magenta", "8B008B"},
    {"Orchid", "DA70D6"},
    {"Thistle", "D8BFD8"},
    {"Plum", "DDA0DD"},
    {"Violet", "EE82EE"},
    {"Fuchsia", "FF00FF"},
    {"Magenta", "FF00FF"},
    {"Medium orchid", "BA55D3"},
    {"Dark violet", "9400D3"},
    {"Dark orchid", "9932CC"},
    {"Blue violet", "8A2BE2"},
    {"Indigo", "4B0082"},
    {"Medium purple", "9370DB"},
    {"Slate blue", "6A5ACD"},
    {"Medium slate blue", "7B68EE"},
    {"Dark blue", "00008B"},
    {"Medium blue", "0000CD"},
    {"Blue", "0000FF"},
    {"Navy", "000080"},
    {"Midnight blue", "191970"},
    {"Dark slate blue", "483D8B"},
    {"Royal blue", "4169E1"},
    {"Cornflower blue", "6495ED"},
    {"Light steel blue", "B0C4DE"},
    {"Alice blue", "F0F8FF"},
    {"Ghost white", "F8F8FF"},
    {"Avender", "E6E6FA"},
    {"Dodger blue", "1E90FF"},
    {"Steel blue", "4682B4"},
    {"Deepsky blue", "00BFFF"},
    {"Slate gray", "708090"},
    {"Light slate gray", "778899"},
    {"Light skyblue", "87CEFA"},
    {"Skyblue", "87CEEB"},
    {"Light blue", "ADD8E6"},
    {"Teal", "008080"},
    {"Dark cyan", "008B8B"},
    {"Dark turquoise", "00CED1"},
    {"Aqua", "00FFFF"},
    {"Cyan", "00FFFF"},
    {"Medium turquoise", "48D1CC"},
    {"Cadet blue", "5F9EA0"},
    {"Pale turquoise", "AFEEEE"},
    {"Light cyan", "E0FFFF"},
    {"Azure", "F0FFFF"},
    {"Light seagreen", "20B2AA"},
    {"Turquoise", "40E0D0"},
    {"Powder blue", "B0E0E6"},
    {"Dark slate gray", "2F4F4F"},
    {"Aqua marine", "7FFFD4"},
    {"Medium spring green", "00FA9A"},
    {"Medium aqua marine", "66CDAA"},
    {"Spring green", "00FF7F"},
    {"Medium sea green", "3CB371"},
    {"Sea green", "2E8B57"},
    {"Lime green", "32CD32"},
    {"Dark green", "006400"},
    {"Green", "008000"},
    {"Lime", "00FF00"},
    {"Forest green", "228B22"},
    {"Dark sea green", "8FBC8F"},
    {"Light green", "90EE90"},
    {"Pale green", "98FB98"},
    {"Mint cream", "F5FFFA"},
    {"Honeydew", "F0FFF0"},
    {"Chartreuse", "7FFF00"},
    {"Lawn green", "7CFC00"},
    {"Olivedrab", "6B8E23"},
    {"Dark olive green", "556B2F"},
    {"Yellow green", "9ACD32"},
    {"Green yellow", "ADFF2F"},
    {"Beige", "F5F5DC"},
    {"Linen", "FAF0E6"},
    {"Light golden rod yellow", "FAFAD2"},
    {"Olive", "808000"},
    {"Yellow", "FFFF00"},
    {"Llight yellow", "FFFFE0"},
    {"Ivory", "FFFFF0"},
    {"Dark khaki", "BDB76B"},
    {"Khaki", "F0E68C"},
    {"Pale golden rod", "EEE8AA"},
    {"Wheat", "F5DEB3"},
    {"Gold", "FFD700"},
    {"Lemon chiffon", "FFFACD"},
    {"Papaya whip", "FFEFD5"},
    {"Dark golden rod", "B8860B"},
    {"Golden rod", "DAA520"},
    {"Antique white", "FAEBD7"},
    {"Corn silk", "FFF8DC"},
    {"Old lace", "FDF5E6"},
    {"Moccasin", "FFE4B5"},
    {"Navajo white", "FFDEAD"},
    {"Orange", "FFA500"},
    {"Bisque", "FFE4C4"},
    {"Tan", "D2B48C"},
    {"Dark orange", "FF8C00"},
    {"Burly wood", "DEB887"},
    {"Saddle brown", "8B4513"},
    {"Sandy brown", "F4A460"},
    {"Blanche dalmond", "FFEBCD"},
    {"Lavender blush", "FFF0F5"},
    {"Sea shell", "FFF5EE"},
    {"Floral white", "FFFAF0"},
    {"Snow", "FFFAFA"},
    {"Peru", "CD853F"},
    {"Peach puff", "FFDAB9"},
    {"Chocolate", "D2691E"},
    {"Sienna", "A0522D"},
    {"Llight salmon", "FFA07A"},
    {"Coral", "FF7F50"},
    {"Dark salmon", "E9967A"},
    {"Misty rose", "FFE4E1"},
    {"Orange red", "FF4500"},
    {"Salmon", "FA8072"},
    {"Tomato", "FF6347"},
    {"Rosy brown", "BC8F8F"},
    {"Pink", "FFC0CB"},
    {"Indian red", "CD5C5C"},
    {"Light coral", "F08080"},
    {"Brown", "A52A2A"},
    {"Fire brick", "B22222"},
    {"Black", "000000"},
    {"Dim gray", "696969"},
    {"Gray", "808080"},
    {"Dark gray", "A9A9A9"},
    {"Silver", "C0C0C0"},
    {"Light grey", "D3D3D3"},
    {"Gainsboro", "DCDCDC"},
    {"White smoke", "F5F5F5"},
    {"white", "FFFFFF"},
};

// Grid geometry: swatch n sits in column (n - 1) % 14 at kColumnLefts[column], and in row (n - 1)
// / 14 at top 8 + 32 * row. For example, n = 15 gives column 0, row 1, at (8, 40).
constexpr int kColumns = 14;
constexpr int kColumnLefts[kColumns] = {8, 51, 94, 137, 180, 223, 266, 310, 353, 396, 439, 482, 525, 568};
constexpr int kSwatchWidth = 38;
constexpr int kSwatchHeight = 28;
// Each swatch's object name is this prefix followed by its number; Swatch and TntPanelClick both
// rely on that form.
constexpr char kSwatchPrefix[] = "TntPanel";

void paintSwatch(QFrame* panel, TColor colour)
{
    // This only shows because each swatch has setAutoFillBackground on, so the Window role fills
    // its inside.
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, TColorToQColor(colour));
    panel->setPalette(palette);
}

// The dotted frame around the chosen swatch; it never takes a click.
class TSelectionFrame : public QWidget {
public:
    explicit TSelectionFrame(QWidget* parent) : QWidget(parent)
    {
        // Clicks pass through to the swatch underneath, so the frame never hides the swatch from
        // the event filter.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Each side is 2 pixels larger than a 38 x 28 swatch, matching the move to (x - 2, y - 2)
        // in TntPanelClick.
        resize(42, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // Shrinking the rectangle by one pixel keeps the right and bottom edges of the 1-pixel pen
        // inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

TIColorDialog::TIColorDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TIColorDialog>())
{
    ui_->setupUi(this);
    setFixedSize(613, 425);
    // Swatches are numbered from 1 so that object names match the 1-based numbers Swatch and
    // TntPanelClick use.
    for (int n = 1; n <= int(std::size(kColours)); ++n) {
        auto* panel = new QFrame(this);
        panel->setObjectName(QLatin1String(kSwatchPrefix) + QString::number(n));
        panel->setFrameShape(QFrame::Box);
        panel->setFrameShadow(QFrame::Plain);
        panel->setAutoFillBackground(true);
        panel->setGeometry(kColumnLefts[(n - 1) % kColumns], 8 + 32 * ((n - 1) / kColumns),
                           kSwatchWidth, kSwatchHeight);
        // The dialog filters each swatch's mouse events itself; see eventFilter.
        panel->installEventFilter(this);
    }
    // The frame is created after the swatches and raised, so it is stacked above them.
    frame_ = new TSelectionFrame(this);
    frame_->raise();
    connect(ui_->TntButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // This must come after the swatches exist, because it paints them through Swatch(n). It must
    // also come before the click below, which checks n against hexList_.
    LoadColorTable();
    // Starts with a real selection, so OK returns a table colour even when SetSelectedColor is
    // never called.
    TntPanelClick(Swatch(1));
}

TIColorDialog::~TIColorDialog() = default;

TColor TIColorDialog::ColorFromHex(const QString& hex)
{
    bool ok = false;
    // A result of 0 stands for bad input: non-hex text, or any length other than 6 characters.
    const uint rgb = hex.toUInt(&ok, 16);
    if (!ok || hex.size() != 6)
        return 0;
    // Swaps the red and blue bytes. "800000" reads as 0x800000 and becomes 0x000080, so red is
    // stored in the low byte.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

void TIColorDialog::LoadColorTable()
{
    hexList_.clear();
    nameList_.clear();
    for (const TNamedColour& c : kColours) {
        hexList_ << QLatin1String(c.hex);
        nameList_ << QLatin1String(c.name);
    }
    // A missing swatch is skipped instead of being dereferenced.
    for (int n = 1; n <= hexList_.size(); ++n)
        if (QFrame* panel = Swatch(n))
            paintSwatch(panel, ColorFromHex(hexList_.at(n - 1)));
}

QFrame* TIColorDialog::Swatch(int n) const
{
    // Only direct children are searched, so a widget with a matching name further down the form is
    // never returned.
    return findChild<QFrame*>(QLatin1String(kSwatchPrefix) + QString::number(n),
                              Qt::FindDirectChildrenOnly);
}

void TIColorDialog::showSelected(TColor colour, const QString& name)
{
    selected_ = colour;
    paintSwatch(ui_->TntPanelSelected, colour);
    ui_->TntLabelSelected->setText(name);
}

void TIColorDialog::TntPanelClick(QWidget* swatch)
{
    if (!swatch)
        return;
    // The frame moves and shows even when the number below fails to parse.
    frame_->move(swatch->x() - 2, swatch->y() - 2);
    frame_->show();
    frame_->raise();
    bool ok = false;
    // sizeof kSwatchPrefix counts the terminating null, hence the minus 1. "TntPanel15" becomes
    // "15", which selects table entry 14.
    const int n = swatch->objectName().mid(int(sizeof kSwatchPrefix) - 1).toInt(&ok);
    if (!ok || n < 1 || n > hexList_.size())
        return;
    showSelected(ColorFromHex(hexList_.at(n - 1)), nameList_.at(n - 1));
}

void TIColorDialog::TntPanelDblClick(QWidget* swatch)
{
    TntPanelClick(swatch);
    accept();
}

void TIColorDialog::SetSelectedColor(TColor colour)
{
    // This is the reverse of ColorFromHex: the low byte is written first. 0x000080 gives "800000";
    // toUpper makes it match the table's capital hex.
    const QString hex = QStringLiteral("%1%2%3")
                            .arg(colour & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg((colour >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                            .arg((colour >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                            .toUpper();
    const int i = hexList_.indexOf(hex);  // the first of two entries with one value
    // A nonzero top byte never matches a table entry, even when its low three bytes do.
    if (i >= 0 && (colour >> 24) == 0) {
        TntPanelClick(Swatch(i + 1));
        return;
    }
    // Not one of the named colours: showing it as the first swatch would
    // hand back maroon on OK and change the caller's colour unasked.
    frame_->hide();
    showSelected(colour, QString());
}

bool TIColorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed only on the swatches, so any QFrame that reaches it is a swatch.
    auto* swatch = qobject_cast<QFrame*>(watched);
    if (swatch && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        TntPanelClick(swatch);
        // Consuming the press stops it from reaching the swatch or the dialog.
        return true;
    }
    if (swatch && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        TntPanelDblClick(swatch);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kavro
