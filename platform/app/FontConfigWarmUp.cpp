#include "platform/app/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace kavro {

TFontConfigWarmUp::TFontConfigWarmUp()
{
    try {
        worker_ = std::thread([] { (void)FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt reads the configuration when it needs it.
    }
}

TFontConfigWarmUp::~TFontConfigWarmUp()
{
    Wait();
}

void TFontConfigWarmUp::Wait()
{
    if (worker_.joinable())
        worker_.join();
}

} // namespace kavro
