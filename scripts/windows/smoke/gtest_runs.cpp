// GoogleTest: a passing and a parameterised case run; the runner's exit code is the result.
#include <gtest/gtest.h>

#include <string>

TEST(Smoke, ComparesStrings) { EXPECT_EQ(std::string("a") + "b", "ab"); }

class SmokeParam : public ::testing::TestWithParam<int> {};
TEST_P(SmokeParam, IsEven) { EXPECT_EQ(GetParam() % 2, 0); }
INSTANTIATE_TEST_SUITE_P(Evens, SmokeParam, ::testing::Values(0, 2, 4));
