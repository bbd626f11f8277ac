// The block the user works in on the page being edited, by its number: set
// as the user enters a block or one is put on the page for them, none once
// the page is left or that block is taken off it. The widgets only report
// the focus into it; the window follows it (what the menus and the toolbar
// offer) through Changed.
#pragma once

#include <QString>

#include <functional>

namespace kavro {

class TPageContent;

class TCurrentBlock {
public:
    // The navigation bar is worked in like a block but stands in no column
    // of the page, and has no number of its own.
    static const QString& NavBar();

    // Empty while none is current.
    const QString& ID() const { return id_; }
    // Makes `id` current (empty: none); Changed when it was another.
    void Set(const QString& id);
    void Clear() { Set(QString()); }
    // The block `id` left the page: when it was current, none is.
    void Removed(const QString& id);

    // The block current once the page is shown again from its files (an
    // undo or a redo), having held `before` with `current` current: one the
    // step brought back; else the one current before, still there; else
    // the one that now stands where it stood, or last in that column; else
    // the first of the main column. None on a page without blocks.
    static QString AfterReload(const TPageContent& before, const QString& current, const TPageContent& after);

    std::function<void()> Changed;

private:
    QString id_;
};

} // namespace kavro
