#pragma once

// Shared pieces of the device tests: a scripted driver on a virtual clock,
// frame streams built from codes, and a calibration where volts = code / 1e6.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/CalibrationBlock.h"
#include "device/Driver.h"
#include "device/backends/scripted/ScriptedDriver.h"

namespace ktv::test {

inline void AppendFrame(std::vector<uint8_t>& stream, int32_t code) {
  const uint32_t raw = static_cast<uint32_t>(code);
  stream.push_back(static_cast<uint8_t>(raw));
  stream.push_back(static_cast<uint8_t>(raw >> 8));
  stream.push_back(static_cast<uint8_t>(raw >> 16));
}

// The frames in order, then filler frames of code fill up to at least
// minFrames, so the stream can be opened and read in whole blocks.
inline std::vector<uint8_t> FrameStream(const std::vector<int32_t>& codes,
                                        std::size_t minFrames = 0, int32_t fill = 0) {
  std::vector<uint8_t> stream;
  for (int32_t code : codes) {
    AppendFrame(stream, code);
  }
  for (std::size_t i = codes.size(); i < minFrames; ++i) {
    AppendFrame(stream, fill);
  }
  return stream;
}

// Six points on the line volts = code / 1e6, so test codes read as volts.
inline CalibrationBlock MicroVoltBlock() {
  return MakeCalibrationBlock({-5.0, -3.0, -1.0, 1.0, 3.0, 5.0},
                              {-5000000, -3000000, -1000000, 1000000, 3000000, 5000000});
}

class ScriptedFixture : public ::testing::Test {
 protected:
  // A KTV-58 whose stream holds these bytes, at once after the start command; without a
  // serial it gets one of its own (1001 for the first device), so that each instrument of a
  // test opens by its serial.
  std::size_t AddInstrument(std::vector<uint8_t> stream, std::string serial = {}) {
    ScriptedDevice device;
    device.serial = serial.empty() ? std::to_string(1001 + added) : std::move(serial);
    device.stream = std::move(stream);
    ScriptedDriver::PutCalibration(device, MicroVoltBlock());
    ++added;
    return fake.AddDevice(std::move(device));
  }

  // Any listed device, without a stream.
  void AddListed(const char* description, const char* serial) {
    ScriptedDevice device;
    device.description = description;
    device.serial = serial;
    ++added;
    fake.AddDevice(std::move(device));
  }

  static FT_HANDLE HandleOf(std::size_t index) {
    return reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(index + 1));
  }

  // Opens device index as the run would, and forgets the calls made so far.
  FT_HANDLE OpenInstrument(std::size_t index) {
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(fake.OpenEx(fake.device(index).serial.c_str(), FT_OPEN_BY_SERIAL_NUMBER, &handle),
              FT_OK);
    callsBefore = fake.calls().size();
    return handle;
  }

  // Names of the calls since OpenInstrument.
  std::vector<std::string> CallsSinceOpen() const {
    std::vector<std::string> names = fake.CallNames();
    return {names.begin() + static_cast<std::ptrdiff_t>(callsBefore), names.end()};
  }

  VirtualClock clock;
  ScriptedDriver fake{clock};
  Driver driver{fake, clock};
  std::size_t callsBefore = 0;
  std::size_t added = 0;  // devices on the fake's bus
};

}  // namespace ktv::test
