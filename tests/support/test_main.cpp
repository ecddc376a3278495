/*
 * Sets the environment before GoogleMock starts, then runs the tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
  qdtest::SetUpProcessEnvironment();
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
