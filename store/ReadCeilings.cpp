#include "store/ReadCeilings.h"

namespace kavro {

namespace {

// "16 MB", "512 KB" or "1000 bytes": the largest unit the ceiling is a whole
// number of.
std::string SizeText(int64_t Bytes)
{
    if (Bytes >= readceiling::kMB && Bytes % readceiling::kMB == 0)
        return std::to_string(Bytes / readceiling::kMB) + " MB";
    if (Bytes >= 1024 && Bytes % 1024 == 0)
        return std::to_string(Bytes / 1024) + " KB";
    return std::to_string(Bytes) + (Bytes == 1 ? " byte" : " bytes");
}

} // namespace

std::string CeilingRefusal(const TReadCeiling& Ceiling)
{
    return std::string("is too large for a ") + Ceiling.What + ": it holds more than " + SizeText(Ceiling.Bytes);
}

} // namespace kavro
