// The theme editor as the main window opens it.
#pragma once

#include "editor/ThemeEditing.h"

#include <functional>
#include <memory>

class QWidget;

namespace kavro {

class TIThemeManager;
class TMainForm;
class TManageThemeBrowser;
class TThemeBrowser;

class TThemeService : public TIThemeEditing {
public:
    using Factory = std::function<std::unique_ptr<TIThemeManager>(QWidget* owner)>;
    using Runner = std::function<bool(TIThemeManager&)>;
    // Without a factory the plain editor is made; without a runner it is
    // shown modally.
    TThemeService(QWidget* owner, Factory factory = {}, Runner runner = {});
    bool RunThemeEditor(TThemeEditorContext& context) override;
    bool RunThemeBrowser(TThemeEditorContext& context) override;
    void RunThemeManagement(TThemeEditorContext& context) override;

    // How the theme browser and the manage window are made and shown
    // (tests answer them); by default the plain windows, shown modally.
    std::function<std::unique_ptr<TThemeBrowser>(QWidget* owner)> BrowserFactory;
    std::function<bool(TThemeBrowser&)> BrowserRunner;
    std::function<std::unique_ptr<TManageThemeBrowser>(QWidget* owner)> ManagerFactory;
    std::function<void(TManageThemeBrowser&)> ManagerRunner;

private:
    QWidget* owner_;
    Factory factory_;
    Runner runner_;
};

TThemeService& InstallThemeEditing(TMainForm& form, TThemeService::Factory factory = {},
                                   TThemeService::Runner runner = {});

} // namespace kavro
