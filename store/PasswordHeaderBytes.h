// The password header as the container carries it: 172 bytes kept in the
// container header and in every directory record, all zero when there is no
// password. The store moves it around unread; the protection code gives the
// bytes their meaning.
#pragma once

#include "crypto/PasswordHeader.h"
