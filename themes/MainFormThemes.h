// The theme editor as the main window opens it.
#pragma once

#include "editor/ThemeEditing.h"

#include <functional>
#include <memory>

class QWidget;

namespace kavro {

class TIThemeManager;
class TMainForm;

class TMainFormThemeEditing : public TIThemeEditing {
public:
    using Factory = std::function<std::unique_ptr<TIThemeManager>(QWidget* owner)>;
    using Runner = std::function<bool(TIThemeManager&)>;
    // Without a factory the plain editor is made; without a runner it is
    // shown modally.
    TMainFormThemeEditing(QWidget* owner, Factory factory = {}, Runner runner = {});
    bool RunThemeEditor(TThemeEditorContext& context) override;

private:
    QWidget* owner_;
    Factory factory_;
    Runner runner_;
};

void InstallThemeEditing(TMainForm& form, TMainFormThemeEditing::Factory factory = {},
                         TMainFormThemeEditing::Runner runner = {});

} // namespace kavro
