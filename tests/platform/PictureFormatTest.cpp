/*
 * Compiles the picture format header into the suite through one empty test.
 */
#include "platform/picture/PictureFormat.h"
#include <gtest/gtest.h>
TEST(PictureFormat, Placeholder) {}
