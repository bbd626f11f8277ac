#include "model/GridLayerModel.h"
#include <gtest/gtest.h>
TEST(GridLayerModel, Placeholder) {}
