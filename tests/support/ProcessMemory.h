// This process's resident memory, now and at its highest, as Linux keeps
// them in /proc/self/status; the highest can be reset to start a
// measurement.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace kavro::test {

// A field of /proc/self/status given in kB ("VmRSS:", "VmHWM:"), in bytes;
// -1 when it isn't there.
inline int64_t StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size())) * 1024;
    return -1;
}
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
inline int64_t ResidentMemory() { return StatusBytes("VmRSS:"); }
inline int64_t PeakMemory() { return StatusBytes("VmHWM:"); }

} // namespace kavro::test
