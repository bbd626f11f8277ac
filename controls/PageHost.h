// What the page model asks of the window that shows the page: the theme,
// the page frame, the title line, the address line, the
// toolbar buttons the page state enables, and the hookup of a new block's
// events. Every operation has a plain default, so that a headless owner (a
// test, a tool) overrides only what it watches.
#pragma once

#include <QString>

class QPainter;

namespace kavro {

class TBlockWidget;
class TIPictureControl;

class TIPageHost {
public:
    virtual ~TIPageHost() = default;

    // Paints the website's theme onto the page (banner, colours).
    virtual void ApplyTheme() {}
    // Frame and separators of the page for the band from 0 to `height`.
    virtual void PaintPageDecorations(QPainter& /*canvas*/, int /*xOffset*/, int /*height*/,
                                      int /*width*/, int /*yOffset*/) {}
    // 0 shows the empty label, 1 the address of the current page.
    virtual void ShowPageAddress(int /*kind*/) {}

    // The title line; the default keeps the text here.
    virtual QString TitleLine() const { return title_; }
    virtual void SetTitleLine(const QString& title) { title_ = title; }
    // Gives the title line the focus when it is showing.
    virtual void FocusTitleLine() {}

    virtual void SetPublishEnabled(bool) {}
    virtual void SetBackEnabled(bool) {}
    virtual void SetForwardEnabled(bool) {}
    // The page area back at its top.
    virtual void ScrollPageToTop() {}
    // The hourglass while a page is made again.
    virtual void SetBusyCursor(bool) {}

    // The picture resizer of the active picture block: hidden before the
    // block is saved; its pending resample stopped when a page is left.
    virtual void HidePictureResizer() {}
    virtual void StopPictureResample() {}
    // The last block of the page took the focus: a picture block shows
    // itself selected.
    virtual void SelectPictureBlock(TIPictureControl*) {}

    // A block control was made and placed; the window connects the events
    // it handles (caret, wheel, mouse, jumps).
    virtual void BlockCreated(TBlockWidget*) {}

    // A page was loaded or made and shows, as stored; the page shown was
    // cleared away.
    virtual void PageShown() {}
    virtual void PageCleared() {}

private:
    QString title_;
};

} // namespace kavro
