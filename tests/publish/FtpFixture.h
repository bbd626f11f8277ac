// The loopback servers of the publish tests, whose failures to start fail
// the running test.
#pragma once

#include "tests/publish/LoopbackServers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kavro::test {

inline const bool kServerFailuresFailTheTest = [] {
    ServerFailure = [](const std::string& what) { ADD_FAILURE() << what; };
    return true;
}();

} // namespace kavro::test
