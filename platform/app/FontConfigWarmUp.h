// The font configuration, read on a thread of its own while the program
// starts. Qt reads it the first time a window measures or draws text, and on
// a desktop with the usual configuration files that read (some fifty XML
// files and the font caches) is the largest single step before the window
// can paint; begun at once, it runs beside the loading of the platform and
// the opening of the website instead of in front of them.
#pragma once

#include <thread>

namespace kavro {

class TFontConfigWarmUp {
public:
    // Begins reading the configuration. Reading it twice is harmless:
    // fontconfig keeps the first configuration made and drops the other.
    TFontConfigWarmUp();
    // Waits for the read, so that no thread is left running.
    ~TFontConfigWarmUp();

    TFontConfigWarmUp(const TFontConfigWarmUp&) = delete;
    TFontConfigWarmUp& operator=(const TFontConfigWarmUp&) = delete;

    // Waits until the configuration is read: called before the first text
    // is measured, so that the window's thread never reads it a second time
    // beside the worker.
    void Wait();

private:
    std::thread worker_;
};

} // namespace kavro
