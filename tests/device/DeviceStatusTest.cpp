/*
 * Compares the text DeviceStatusMessage gives for a status with a literal, one parameterised case
 * per code. Five codes have a text of their own; the other codes tried here share one fallback
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/DeviceStatus.h"

namespace ktv {
namespace {

struct MessageCase {
  DeviceStatus status;
  const char* message;
};

class DeviceStatusMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DeviceStatusMessageTest, GivesTheTextOfTheStatus) {
  // The std::string makes this a comparison of characters; two const char pointers would be
  // compared by address.
  EXPECT_EQ(std::string(DeviceStatusMessage(GetParam().status)), GetParam().message);
}

constexpr const char* kOther = "その他のエラーが発生しました";

// Besides the codes with their own text, the cases take the numbers next to them (1, 4, 17, 20,
// 22) and negatives down to INT32_MIN, so a lookup that is off by one or indexes below zero shows
// up.
INSTANTIATE_TEST_SUITE_P(Statuses, DeviceStatusMessageTest,
                         ::testing::Values(MessageCase{0, "正常終了しました"},
                                           MessageCase{2, "デバイスが見つかりません"},
                                           MessageCase{3, "デバイスをオープンできません"},
                                           MessageCase{18, kOther},
                                           MessageCase{19, "パラメータが無効です"},
                                           MessageCase{21, "通信エラーが発生しました"},
                                           MessageCase{1, kOther}, MessageCase{4, kOther},
                                           MessageCase{17, kOther}, MessageCase{20, kOther},
                                           MessageCase{22, kOther}, MessageCase{-1, kOther},
                                           MessageCase{INT32_MIN, kOther}));

}  // namespace
}  // namespace ktv
