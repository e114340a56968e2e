/*
 * Checks how a serial number's text becomes a number and how the attached instruments are listed
 * by those numbers. The first two suites call the pure functions directly. The listing suites put
 * devices on the fixture's scripted bus first and then call ListSerialNumbers through the driver,
 * which fills the serials, the message and, when asked, the status. The order in which devices are
 * added is the order in which their serials are expected.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedFixture.h"
#include "device/SerialSearch.h"

namespace ktv {
namespace {

struct SerialCase {
  const char* text;
  int32_t value;
};

class ReadSerialNumberTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(ReadSerialNumberTest, ReadsLikeADecimalConversion) {
  EXPECT_EQ(ReadSerialNumber(GetParam().text), GetParam().value);
}

// Leading blanks and one sign are accepted, and reading stops at the first character that is no
// digit, so "12A3" gives 12 and "- 5" gives 0. Values past either 32-bit limit stay at that limit
// instead of wrapping: "2147483648" gives 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadSerialNumberTest,
    ::testing::Values(SerialCase{"007", 7}, SerialCase{"1234", 1234}, SerialCase{"0", 0},
                      SerialCase{"", 0}, SerialCase{"A12", 0}, SerialCase{"12A3", 12},
                      SerialCase{"  \t42", 42}, SerialCase{"+5", 5}, SerialCase{"-5", -5},
                      SerialCase{"- 5", 0}, SerialCase{"2147483646", 2147483646},
                      SerialCase{"2147483647", 2147483647}, SerialCase{"2147483648", 2147483647},
                      SerialCase{"999999999999999999999", 2147483647},
                      SerialCase{"-2147483648", INT32_MIN}, SerialCase{"-9999999999", INT32_MIN}));

// The list shows serials as numbers: a serial text finds its item as it is read, and a
// text that reads as no number finds none, whatever the slots past the count hold.
TEST(ListedIndexOfTest, FindsTheItemTheSerialTextReadsAs) {
  // 1001 appears twice and the first index wins. The 0 in the last slot is never a match, even
  // with count 4, because a text that reads as 0 counts as no number.
  const int32_t listed[] = {1001, 42, 1001, 0};
  const struct {
    const char* text;
    int32_t count;
    int32_t index;
  } cases[] = {{"1001", 3, 0}, {"42", 3, 1}, {"0042", 3, 1}, {"43", 3, -1},
               {"42", 1, -1},  {"", 4, -1},  {"A12", 4, -1}, {"0", 4, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ListedIndexOf(listed, c.count, c.text), c.index) << c.text << " of " << c.count;
  }
}

class ListSerialNumbersTest : public test::ScriptedFixture {
 protected:
  // Starts with a stale entry, so the tests that expect an empty list also prove that the old
  // contents are cleared.
  std::vector<int32_t> serials{99};
  std::string message;
};

TEST_F(ListSerialNumbersTest, ListsTheInstrumentsInDriverOrder) {
  AddListed("KTV-58", "1234");
  AddListed("Other", "1");
  AddListed("KTV-58", "5678");
  DeviceStatus status = -1;
  ASSERT_TRUE(ListSerialNumbers(driver, serials, message, &status));
  EXPECT_EQ(serials, (std::vector<int32_t>{1234, 5678}));
  EXPECT_EQ(status, kDeviceOk);
}

TEST_F(ListSerialNumbersTest, NothingAttachedIsSuccessWithNoSerials) {
  EXPECT_TRUE(ListSerialNumbers(driver, serials, message));
  EXPECT_TRUE(serials.empty());
}

TEST_F(ListSerialNumbersTest, DriverFailureGivesItsMessageAndNoSerials) {
  AddListed("KTV-58", "1234");
  fake.FailCall(FtCall::ListDevices, FT_DEVICE_NOT_OPENED, 1);
  // Starts as success, so the check below shows that the failure was written to it.
  DeviceStatus status = kDeviceOk;
  EXPECT_FALSE(ListSerialNumbers(driver, serials, message, &status));
  EXPECT_EQ(status, FT_DEVICE_NOT_OPENED);
  EXPECT_EQ(
      message,
      "デバイスをオープンできません\nlisting the instruments: the driver failed (driver status 3)");
  EXPECT_TRUE(serials.empty());
}

class BadSerialTest : public ListSerialNumbersTest,
                      public ::testing::WithParamInterface<const char*> {};

// The unreadable serial is the second of three: 11 is kept, and 33 is missing because the listing
// ends at the bad one.
TEST_P(BadSerialTest, KeepsTheSerialsBeforeItAndGivesNotFound) {
  AddListed("KTV-58", "11");
  AddListed("KTV-58", GetParam());
  AddListed("KTV-58", "33");
  DeviceStatus status = kDeviceOk;
  EXPECT_FALSE(ListSerialNumbers(driver, serials, message, &status));
  EXPECT_EQ(status, FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(message,
            std::string("デバイスが見つかりません\nlisting the instruments: the serial number '") +
                GetParam() + "' of a KTV-58 cannot be read as a number");
  EXPECT_EQ(serials, std::vector<int32_t>{11});
}

// Each of these reads as 0, whether it spells zero or holds no digits at all.
INSTANTIATE_TEST_SUITE_P(Serials, BadSerialTest,
                         ::testing::Values("0", "000", "-0", "XY", "", " +"));

// Nine characters cannot reach the 32-bit limits, so a saturating serial
// only comes with a text longer than the buffers, and that is skipped.
TEST_F(ListSerialNumbersTest, OverLongSerialsAreSkippedNotSaturated) {
  AddListed("KTV-58", "11");
  // Both this text and the next have ten characters, one more than fits. Unlike an unreadable
  // serial, they do not end the listing, so 33 is still found and the call succeeds.
  AddListed("KTV-58", "2147483647");
  AddListed("KTV-58", "-999999999");
  AddListed("KTV-58", "33");
  ASSERT_TRUE(ListSerialNumbers(driver, serials, message));
  EXPECT_EQ(serials, (std::vector<int32_t>{11, 33}));
}

TEST_F(ListSerialNumbersTest, ListsAtMost127) {
  // The serials count up from 1, so a last entry of 127 shows that the first 127 were kept and the
  // final three dropped.
  for (int i = 1; i <= 130; ++i) {
    AddListed("KTV-58", std::to_string(i).c_str());
  }
  ASSERT_TRUE(ListSerialNumbers(driver, serials, message));
  ASSERT_EQ(serials.size(), kMaxInstruments);
  EXPECT_EQ(serials.back(), 127);
}

}  // namespace
}  // namespace ktv
