// Any bytes as a recording file, through both readers: each must answer with a result and a
// known text; a file the window's reader accepts must hold every sample its header
// announces; the tool's reader must agree with it on every waveform file, and give exactly
// the samples any other recording it accepts (a WAV, a sigrok session) holds, read in pieces
// or mapped.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "files/FileMessages.h"
#include "files/SampleFileReader.h"
#include "files/WaveformFile.h"

namespace {

// The failure's text (the first line of a message, before the line with its cause).
bool KnownReadFailure(const std::string& message) {
  const std::string text = message.substr(0, message.find('\n'));
  return text == ktv::kFileFormatError || text == ktv::kFileReadError;
}

// Every sample the tool's reader gives, or false where it fails.
bool ReadAll(ktv::SampleFileReader& reader, bool mapped, std::vector<double>& samples) {
  if (mapped) {
    std::size_t count = 0;
    if (const double* rest = reader.MapRest(count)) {
      samples.assign(rest, rest + count);
      return true;
    }
  }
  double piece[1000];
  ktv::FileError error;
  for (std::size_t got = 1; got != 0;) {
    if (!reader.Read(piece, sizeof piece / sizeof piece[0], got, error)) {
      return false;
    }
    samples.insert(samples.end(), piece, piece + got);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const ktv::fuzz::FuzzFile file;
  static ktv::SampleStore store;
  const std::string& path = file.Hold(data, size);
  ktv::WaveformHeader header;
  std::string message;
  const bool waveform = ktv::ReadWaveformFile(path, header, store, message);
  if (waveform) {
    if (!message.empty() || header.sampleCount < 1 ||
        size < ktv::kWaveformHeaderSize + 8u * static_cast<std::size_t>(header.sampleCount) ||
        std::memcmp(store.data(), data + ktv::kWaveformHeaderSize, 8u * header.sampleCount) != 0) {
      std::abort();
    }
  } else if (!KnownReadFailure(message)) {
    std::abort();
  }

  ktv::SampleFileReader reader;
  ktv::FileError error;
  if (!reader.Open(path, error)) {
    if (waveform || error.message == nullptr || !KnownReadFailure(error.message)) {
      std::abort();
    }
    return 0;
  }
  std::vector<double> samples;
  const bool mapped = size > 0 && (data[size - 1] & 1) != 0;
  if (!ReadAll(reader, mapped, samples) ||
      samples.size() != static_cast<std::size_t>(reader.count())) {
    std::abort();
  }
  // A WAV or a sigrok session is the tool's alone to read; a waveform file the window reads
  // the same.
  if (reader.kind() == ktv::RecordingKind::kWaveform &&
      (!waveform || samples.size() != static_cast<std::size_t>(header.sampleCount) ||
       std::memcmp(samples.data(), store.data(), 8u * samples.size()) != 0)) {
    std::abort();
  }
  return 0;
}
