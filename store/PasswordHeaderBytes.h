// The password header as the container carries it: 172 opaque bytes kept in
// the container header and in every directory record, all zero when there is
// no password. The store moves it around unread; the protection code gives
// the bytes their meaning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavro {

inline constexpr size_t kPasswordHeaderSize = 172;

using TPasswordHeader = std::array<uint8_t, kPasswordHeaderSize>;

} // namespace kavro
