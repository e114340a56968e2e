// Every kind of recording through the one opener: read at random, in pieces and as a stream,
// against what the writer (ours, sox, sigrok-cli, or bytes laid out by hand) put there; the
// refusals with both their lines; files cut short before and while they are open.
#include "files/RecordingFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <regex>

#include "OpenedFiles.h"
#include "ShellRun.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "WavBytes.h"
#include "files/RecordingExport.h"
#include "files/SampleFileReader.h"
#include "files/SampleWriter.h"
#include "files/SigrokSession.h"
#include "files/WavHeader.h"
#include "files/WaveformFile.h"
#include "tests/MessageLines.h"

namespace ktv {
namespace {

using test::OpenForTest;
using test::ReadWhole;
using test::TempFolder;
using test::WriteBytes;

// Exact in float32 and inside +-1 V, so sox (which holds samples as 32-bit integers of full
// scale 1) passes them through unchanged.
std::vector<float> Signal(std::size_t count) {
  std::vector<float> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    // A ramp that starts again every 2001 samples: sample 0 is -1000/1024, sample 1000 is 0,
    // sample 2000 is 1000/1024 and sample 2001 is -1000/1024 again. The cast to int comes before
    // the subtraction, because an unsigned value would wrap below zero.
    values[i] = static_cast<float>(static_cast<int>(i % 2001) - 1000) / 1024.0f;
  }
  return values;
}

// Each float converts to double without rounding, so the tests can compare what a reader returns
// by equality, with no tolerance.
std::vector<double> Widened(const std::vector<float>& values) {
  return {values.begin(), values.end()};
}

// Divider 5 of the 50 kHz base clock gives the 10000 Hz that the expected descriptions name. The
// trigger, serial and start values are checked again after reading, so a change here has to be
// made there too.
RecordingInfo OurInfo() {
  RecordingInfo info;
  info.clockDivider = 5;
  info.triggerMode = 3;
  info.triggerThreshold = 0.1;
  info.serial = "1001";
  info.startUtcSeconds = 1'700'000'000;
  return info;
}

// Opens, appends and finishes in that order, and a step that fails keeps the later ones from
// running. A failure is recorded but the path is still returned, since a function that returns a
// value cannot use ASSERT; the caller then fails at opening the file.
std::string WriteOurs(const std::string& path, SampleFileKind kind,
                      const std::vector<double>& samples, SampleFileOptions options = {}) {
  const auto writer = MakeSampleWriter(kind, OurInfo(), options);
  EXPECT_TRUE(writer->Open(path) && writer->Append(samples.data(), samples.size()) &&
              writer->Finish());
  return path;
}

// Our session of a WAV's samples, as `ktv58 export` writes it.
std::string WriteOurSession(const TempFolder& folder, const std::string& name,
                            const std::vector<double>& samples) {
  // The session writer takes its samples from a reader, so they go into a WAV first. That WAV
  // stays in the folder: for "a.sr" it is "a.sr.wav", which matters to a test that lists names.
  const std::string wav = WriteOurs(folder.Path(name + ".wav"), SampleFileKind::kWav, samples);
  SampleFileReader reader;
  FileError error;
  EXPECT_TRUE(reader.Open(wav, error));
  std::string missing;
  const std::string path = folder.Path(name);
  // The rate has to agree with the WAV's own, 50000 / 5 = 10000, which comes from OurInfo.
  EXPECT_TRUE(WriteSigrokSession(path, reader, 10000, error, missing)) << missing;
  return path;
}

// A missing program makes the test fail rather than skip, so a machine without it cannot pass
// unnoticed. The caller must still return by itself when this gives false.
bool Have(const char* program, const TempFolder& folder) {
  if (test::RunShell(std::string(program) + " --version", folder).code == 0) {
    return true;
  }
  ADD_FAILURE() << program << " is not installed: run tools/install-deps";
  return false;
}

// Run inside the folder, so the command names its files alone.
std::string Shell(const std::string& command, const TempFolder& folder) {
  // The parentheses make a subshell, so the change of folder covers the whole command, including a
  // pipeline. The exit code of a pipeline is that of its last program, so an earlier one that
  // fails shows up only through its output.
  const test::ShellRun run =
      test::RunShell("(cd '" + folder.Path("") + "' && " + command + ")", folder);
  EXPECT_EQ(run.code, 0) << command << "\n" << run.err;
  return run.out;
}

// In pieces of every size from 1 up, each landing at its own offset: a piece that crosses a
// run of a session or starts mid-way decodes the same as the whole.
std::vector<double> ReadInPieces(const SampleSource& source) {
  std::vector<double> samples(static_cast<std::size_t>(source.count()));
  FileError error;
  std::size_t at = 0;
  // The sizes run 1, 4, 13, 40, 121, 364, 1093 and so on. For 3001 samples those seven cover 1636,
  // and the next, 3280, is cut to the 1365 that are left. The offsets 0, 1, 5, 18, 58, 179, 543
  // and 1636 are thus mostly not round numbers.
  for (std::size_t piece = 1; at < samples.size(); piece = piece * 3 + 1) {
    const std::size_t n = std::min(piece, samples.size() - at);
    EXPECT_TRUE(source.Read(static_cast<int64_t>(at), n, samples.data() + at, error));
    at += n;
  }
  return samples;
}

std::vector<double> ReadSequentially(SampleFileReader& reader) {
  std::vector<double> samples;
  std::vector<double> piece(777);
  FileError error;
  // A read that gives no samples marks the end, so `got` starts at 1 merely to enter the loop.
  // Only the first `got` values of the buffer are appended: what lies behind them in a short last
  // piece is left over from the read before.
  for (std::size_t got = 1; got != 0;) {
    EXPECT_TRUE(reader.Read(piece.data(), piece.size(), got, error));
    samples.insert(samples.end(), piece.begin(), piece.begin() + static_cast<long>(got));
  }
  return samples;
}

// The file through a pipe, as standard input brings it.
std::vector<double> ReadAsStream(const std::string& path, std::string& note) {
  FILE* pipe = ::popen(("cat '" + path + "'").c_str(), "r");
  SampleFileReader reader;
  FileError error;
  std::vector<double> samples;
  // The reader works on the pipe's descriptor, so the pipe has to stay open until the last read is
  // done and is closed after that.
  if (reader.OpenStream(::fileno(pipe), error)) {
    samples = ReadSequentially(reader);
    // The note is taken after all the samples are read. Over a pipe the reader learns only at the
    // end that fewer samples came than the header counts.
    note = reader.note();
  } else {
    ADD_FAILURE() << FileErrorMessage(FileAccess::kRead, path, error);
  }
  ::pclose(pipe);
  return samples;
}

// One way of making a recording and what must be read from it. Either `divider` or `rate` is set
// and the other is 0: a rate that is one of the instrument's clocks is kept as a divider of 50
// kHz, another one as itself.
struct KindCase {
  const char* name;
  std::function<std::string(const TempFolder&)> make;  // gives the file's path
  RecordingKind kind;
  int32_t divider;  // 0: the file's own rate
  uint32_t rate;
  const char* description;
  std::vector<double> samples;
  bool stream = true;  // also read as a stream
};

// Each file is made once and read by two readers: the opener, which reads at any offset, and the
// sequential one, which for most cases also gets the bytes through a pipe. All of them must give
// exactly the same samples, so a difference in decoding between the paths shows up here.
TEST(RecordingFile, EveryKindReadsBackItsSamplesAtRandomInPiecesAndAsAStream) {
  const std::vector<float> signal = Signal(3001);
  const std::vector<double> wide = Widened(signal);
  std::vector<double> doubles = wide;
  for (std::size_t i = 0; i < doubles.size(); ++i) {
    // The small addition gives values that need more digits than a 32-bit float has, up to 3e-6 at
    // sample 3000. A 64-bit path that went through float on its way would lose them and fail the
    // comparison.
    doubles[i] += 1e-9 * static_cast<double>(i);
  }
  // Integer PCM: codes at the ends of the range and around zero.
  const std::vector<int32_t> codes16 = {-32768, -32767, -1, 0, 1, 12345, 32767};
  const std::vector<int32_t> codes24 = {-8388608, -1, 0, 1, 4194304, 8388607};
  // What a reader must make of integer codes. At 16 bits and 10 V, code -32768 is exactly -10 V,
  // 12345 is 12345 * 10 / 32768, about 3.7674 V, and 32767 stays just below 10 V. Dividing by a
  // power of two adds no rounding, so the results can be compared exactly.
  const auto volts = [](const std::vector<int32_t>& codes, double fullScale, int bits) {
    std::vector<double> v;
    for (int32_t c : codes) {
      v.push_back(c * fullScale / std::ldexp(1.0, bits - 1));
    }
    return v;
  };
  const auto infoList = [](double fullScale) {
    RecordingInfo info;
    info.fullScaleVolts = fullScale;
    return MakeInfoList(info, "test");
  };
  // The returned function runs later, in the loop over the cases, so it keeps its own copy of the
  // bytes. The name is kept as a pointer, which is enough for the string literals passed here.
  const auto written = [](const char* name, const std::string& bytes) {
    return [name, bytes](const TempFolder& folder) {
      WriteBytes(folder.Path(name), bytes);
      return folder.Path(name);
    };
  };
  // Fills in the fields and gives the bytes at once, while the table is being built. A case
  // therefore sets only what differs from the defaults, which describe a 32-bit float WAV with one
  // channel.
  const auto wav = [](const std::function<void(test::WavFields&)>& set) {
    test::WavFields fields;
    set(fields);
    return fields.Bytes();
  };
  SampleFileOptions wide64;
  wide64.wavBits = 64;
  SampleFileOptions rf64;
  // With the threshold lowered to 4096 bytes, the 12004 bytes of 3001 float samples are enough to
  // make the writer choose RF64. Otherwise it would take a file of gigabytes to reach that path.
  rf64.rf64Threshold = 4096;

  // The rates cover both ways a clock is stored: 25000, 5000 and 1 Hz become the dividers 2, 10
  // and 50000, while 48000 and 44100 do not divide 50 kHz and stay as rates.
  const KindCase cases[] = {
      {"ours-32",
       [&](const TempFolder& f) { return WriteOurs(f.Path("a.wav"), SampleFileKind::kWav, wide); },
       RecordingKind::kWav, 5, 0, "a WAV of 32-bit float samples at 10000 Hz", wide},
      {"ours-64",
       [&](const TempFolder& f) {
         return WriteOurs(f.Path("a.wav"), SampleFileKind::kWav, doubles, wide64);
       },
       RecordingKind::kWav, 5, 0, "a WAV of 64-bit float samples at 10000 Hz", doubles},
      {"ours-rf64",
       [&](const TempFolder& f) {
         return WriteOurs(f.Path("a.wav"), SampleFileKind::kWav, wide, rf64);
       },
       RecordingKind::kWav, 5, 0, "an RF64 WAV of 32-bit float samples at 10000 Hz", wide},
      {"zdw",
       [&](const TempFolder& f) {
         // A waveform file stores each sample in 8 bytes, so it gets the values that a 32-bit
         // float could not hold.
         return WriteOurs(f.Path("a.zdw"), SampleFileKind::kWaveform, doubles);
       },
       RecordingKind::kWaveform, 5, 0, "a waveform file (.zdw)", doubles},
      // numpy scripts write the 16-byte fmt chunk and nothing else.
      {"numpy-style", written("n.wav", wav([&](test::WavFields& s) {
                                s.rate = 48000;
                                s.data = test::Floats32(signal);
                              })),
       RecordingKind::kWav, 0, 48000, "a WAV of 32-bit float samples at 48000 Hz", wide},
      {"cbsize-fact-odd-junk", written("s.wav", wav([&](test::WavFields& s) {
                                         s.rate = 25000;
                                         s.bits = 64;
                                         // An fmt chunk of 18 bytes is the 16-byte one followed by
                                         // a two-byte extension size. Together with the fact
                                         // chunk, it checks that the reader goes by the chunk
                                         // sizes and not by fixed offsets.
                                         s.fmtSize = 18;
                                         s.fact = true;
                                         // The chunk's content is three bytes long, and RIFF pads
                                         // odd chunks to an even length. A reader that skipped
                                         // only the three would look for the next chunk one byte
                                         // too early.
                                         s.before = test::Chunk("JUNK", "odd");
                                         s.data = test::Floats64(doubles);
                                       })),
       RecordingKind::kWav, 2, 0, "a WAV of 64-bit float samples at 25000 Hz", doubles},
      {"extensible-float-list-first", written("e.wav", wav([&](test::WavFields& s) {
                                                s.rate = 1;
                                                // An fmt chunk of 40 bytes is the extensible form,
                                                // where the sample format proper stands in the
                                                // extension and not in the first field.
                                                s.fmtSize = 40;
                                                s.before = infoList(0.0);
                                                s.data = test::Floats32(signal);
                                              })),
       RecordingKind::kWav, 50000, 0, "a WAV of 32-bit float samples at 1 Hz", wide},
      {"pcm16-full-scale", written("p.wav", wav([&](test::WavFields& s) {
                                     s.tag = 1;
                                     s.rate = 10000;
                                     s.bits = 16;
                                     // The full scale is known before the fmt chunk says that the
                                     // samples are integers, so the reader has to hold on to it.
                                     // The 24-bit case below has the two the other way round.
                                     s.before = infoList(10.0);
                                     s.data = test::Codes16(codes16);
                                   })),
       RecordingKind::kWav, 5, 0, "a WAV of 16-bit integer samples at 10000 Hz, full scale 10 V",
       volts(codes16, 10.0, 16)},
      {"pcm24-extensible-list-after-fmt", written("q.wav", wav([&](test::WavFields& s) {
                                                    s.tag = 1;
                                                    s.rate = 44100;
                                                    s.bits = 24;
                                                    s.fmtSize = 40;
                                                    s.after = infoList(2.5);
                                                    s.data = test::Codes24(codes24);
                                                  })),
       RecordingKind::kWav, 0, 44100,
       "a WAV of 24-bit integer samples at 44100 Hz, full scale 2.5 V", volts(codes24, 2.5, 24)},
      {"sox-float32",
       [&](const TempFolder& f) {
         // The raw file has no header, so its format, rate and channel count are all given to sox
         // on the command line.
         WriteBytes(f.Path("raw.f32"), test::Floats32(signal));
         Shell("sox -t f32 -r 44100 -c 1 raw.f32 -e floating-point -b 32 sox.wav", f);
         return f.Path("sox.wav");
       },
       RecordingKind::kWav, 0, 44100, "a WAV of 32-bit float samples at 44100 Hz", wide},
      {"sox-float64",
       [&](const TempFolder& f) {
         WriteBytes(f.Path("raw.f32"), test::Floats32(signal));
         Shell("sox -t f32 -r 5000 -c 1 raw.f32 -e floating-point -b 64 sox.wav", f);
         return f.Path("sox.wav");
       },
       RecordingKind::kWav, 10, 0, "a WAV of 64-bit float samples at 5000 Hz", wide},
      {"sr-ours-stored", [&](const TempFolder& f) { return WriteOurSession(f, "a.sr", wide); },
       RecordingKind::kSigrok, 5, 0,
       "a sigrok session of one analog channel (V) at 10000 Hz in 1 piece, stored", wide, false},
      {"sr-sigrok-cli-deflated",
       [&](const TempFolder& f) {
         // sigrok-cli reads our session and writes its own, compressed one. The case thus checks
         // two things: that sigrok accepts what we write, and that we unpack what it writes.
         WriteOurSession(f, "a.sr", wide);
         Shell("sigrok-cli -i a.sr -o theirs.sr", f);
         return f.Path("theirs.sr");
       },
       RecordingKind::kSigrok, 5, 0,
       "a sigrok session of one analog channel (V) at 10000 Hz in 1 piece, compressed", wide,
       false},
  };
  TempFolder folder;
  if (!Have("sox", folder) || !Have("sigrok-cli", folder)) {
    return;
  }
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own because file names such as a.wav and raw.f32 come up in
    // several of them. A file left by one case could otherwise stand in for one that the next
    // failed to make.
    TempFolder own;
    const std::string path = c.make(own);
    const auto file = OpenForTest(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->kind(), c.kind);
    EXPECT_EQ(file->description(), c.description);
    // A note speaks of something missing, so a whole file must come without one, here and through
    // the pipe.
    EXPECT_EQ(file->note(), "");
    EXPECT_FALSE(file->following());
    EXPECT_EQ(file->info().clockDivider, c.divider);
    EXPECT_EQ(file->info().rateHz, c.rate);
    EXPECT_EQ(file->info().clock().rateHz, c.rate);
    // A wrong count ends the test here, before the sample comparisons, which would only print
    // thousands of values.
    ASSERT_EQ(file->count(), static_cast<int64_t>(c.samples.size()));
    EXPECT_EQ(ReadWhole(*file), c.samples);
    EXPECT_EQ(ReadInPieces(*file), c.samples);
    // Only a waveform file offers its samples in memory. For the other kinds the pointer is null,
    // and a caller has to go through Read.
    EXPECT_EQ(file->InMemory() != nullptr, c.kind == RecordingKind::kWaveform);
    // The second reader opens the same path by itself, so its description and samples do not
    // depend on what the opener found.
    SampleFileReader reader;
    FileError error;
    ASSERT_TRUE(reader.Open(path, error));
    EXPECT_EQ(reader.description(), c.description);
    EXPECT_EQ(ReadSequentially(reader), c.samples);
    if (c.stream) {
      std::string note;
      EXPECT_EQ(ReadAsStream(path, note), c.samples);
      EXPECT_EQ(note, "");
    }
    // True for names that begin with "ours", which are the WAVs written with OurInfo. Files made
    // by sox or by hand carry no trigger or serial, so those checks would fail for them.
    if (std::string(c.name).rfind("ours", 0) == 0) {
      EXPECT_EQ(file->info().triggerMode, 3);
      EXPECT_EQ(file->info().triggerThreshold, 0.1);
      EXPECT_EQ(file->info().serial, "1001");
      EXPECT_EQ(file->info().startUtcSeconds, 1'700'000'000);
    }
  }
}

// A zip archive of these text entries, written by Python's zipfile (deflated with `deflate`).
std::string WriteZip(const TempFolder& folder, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& entries,
                     bool deflate = false) {
  // The entries are pasted into a Python script as triple-quoted text. Real line breaks pass
  // through, but a backslash would be taken as an escape and three double quotes would end the
  // text, so entries must hold neither. A single quote in an entry's name would break the script
  // as well.
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', " +
                       std::string(deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
  for (const auto& [entry, text] : entries) {
    script += "z.writestr('" + entry + "', \"\"\"" + text + "\"\"\")\n";
  }
  // Closing the archive writes the directory at its end, which the reader needs in order to find
  // the entries.
  script += "z.close()\n";
  WriteBytes(folder.Path("zip.py"), script);
  Shell(std::string(test::kSystemPython) + " zip.py " + name, folder);
  return folder.Path(name);
}

// The text given is placed under [device 1], so each key in it needs its own line break, as in
// "samplerate=1 kHz\nanalog1=V\n". An empty string leaves a device without any keys.
std::string SessionMetadata(const std::string& device) {
  return "[global]\nsigrok version=0.5.2\n\n[device 1]\n" + device;
}

// A file that must not open, and the two lines of the message it must give. The cause is compared
// in full, so any change of wording in the readers has to be repeated here.
struct Refusal {
  const char* name;
  std::function<std::string(const TempFolder&)> make;
  const char* message;
  const char* cause;  // after "cannot read 'PATH': " (or "cannot open" for the open error)
};

// What cannot be opened is refused with the reader's text and a line saying what the file is
// and what can be opened, whatever its name says; nothing of another format's header.
TEST(RecordingFile, RefusalsSayWhatTheFileIsAndWhatOpens) {
  const auto wav = [](const std::function<void(test::WavFields&)>& set) {
    return [set](const TempFolder& folder) {
      test::WavFields fields;
      fields.data = test::Floats32({0.5f, -0.5f});
      set(fields);
      // The WAVs are written under a .zdw name and the other bytes under a .wav name. A reader
      // that went by the name would call them something else, so the expected causes prove that
      // the content decides.
      WriteBytes(folder.Path("x.zdw"), fields.Bytes());
      return folder.Path("x.zdw");
    };
  };
  const auto bytes = [](const std::string& content) {
    return [content](const TempFolder& folder) {
      WriteBytes(folder.Path("x.wav"), content);
      return folder.Path("x.wav");
    };
  };
  // A LIST chunk whose comment starts with `comment` instead.
  const auto withComment = [](const std::string& comment) {
    std::string list = MakeInfoList(RecordingInfo{}, "test");
    const std::size_t at = list.find("clock=");
    return list.substr(0, at) + comment + list.substr(at + comment.size());
  };
  const auto shell = [](const std::string& command, const std::string& name) {
    return [command, name](const TempFolder& folder) {
      Shell(command, folder);
      return folder.Path(name);
    };
  };
  // The entries are copied into the returned function, because the archive is written only when
  // the case is run.
  const auto zip = [](std::vector<std::pair<std::string, std::string>> entries, bool deflate) {
    return
        [entries, deflate](const TempFolder& f) { return WriteZip(f, "x.sr", entries, deflate); };
  };
  // The RIFF size of 100 is not the true length of these short files. The causes expected below
  // all concern the chunks, so that size must not be what they are refused for.
  const std::string head = "RIFF" + test::Le32(100) + "WAVE";
  // One channel of 32-bit floats at 50000 Hz: 4 bytes for each sample and 50000 * 4 = 200000 bytes
  // per second. The cases that use it are damaged elsewhere, not in this chunk.
  const std::string fmt32 =
      test::Chunk("fmt ", test::Le16(3) + test::Le16(1) + test::Le32(50000) + test::Le32(200000) +
                              test::Le16(4) + test::Le16(32));
  const char* format = kFileFormatError;
  const char* pcm = "an integer PCM WAV without a stored full scale: its volts are unknown";
  const char* badScale =
      "an integer PCM WAV whose stored full scale is not a positive number: its volts are "
      "unknown";
  const char* pcmBits =
      "an integer PCM WAV of neither 16 nor 24 bits: the window opens those with a stored full "
      "scale, and float WAVs of 32 or 64 bits";
  const char* stereo = "a two-channel WAV: the window opens one-channel recordings";
  // Some cases sit on an exact edge. The huge fmt chunk claims 0xFFFFFFF0 bytes from offset 20, a
  // sum that wraps to 4 in 32 bits and would then look as if it fitted. The session piece "abcde"
  // is one 4-byte float and a byte more. The zip without a directory has 14 bytes, where a whole
  // end record takes 22.
  const Refusal cases[] = {
      {"two channels", wav([](test::WavFields& s) { s.channels = 2; }), format, stereo},
      {"six channels", wav([](test::WavFields& s) {
         s.channels = 6;
         s.fmtSize = 40;
       }),
       format, "a WAV of more than two channels: the window opens one-channel recordings"},
      {"pcm without full scale", wav([](test::WavFields& s) {
         s.tag = 1;
         s.bits = 16;
       }),
       format, pcm},
      {"pcm with a negative full scale", wav([&](test::WavFields& s) {
         s.tag = 1;
         s.bits = 24;
         // Here the bad full scale comes before the fmt chunk, and in the nan case after it, so
         // the check must not depend on the order. A nan also needs care of its own, since it
         // compares false with zero either way.
         s.before = withComment("full_scale=-2; ");
       }),
       format, badScale},
      {"pcm with a full scale of nan", wav([&](test::WavFields& s) {
         s.tag = 1;
         s.bits = 16;
         s.after = withComment("full_scale=nan; ");
       }),
       format, badScale},
      {"8-bit pcm", wav([](test::WavFields& s) {
         s.tag = 1;
         s.bits = 8;
       }),
       format, pcmBits},
      {"32-bit pcm", wav([](test::WavFields& s) {
         s.tag = 1;
         s.bits = 32;
         s.fmtSize = 40;
       }),
       format, pcmBits},
      {"16-bit float", wav([](test::WavFields& s) { s.bits = 16; }), format,
       "a float WAV of neither 32 nor 64 bits: the window opens those, and integer PCM of 16 or "
       "24 bits with a stored full scale"},
      {"mu-law", wav([](test::WavFields& s) {
         s.tag = 7;
         s.bits = 8;
       }),
       format,
       "a WAV of compressed or encoded samples: the window opens float and integer PCM samples"},
      {"short fmt chunk", bytes(head + "fmt " + test::Le32(14) + std::string(14, '\0')), format,
       "its fmt chunk is shorter than 16 bytes"},
      {"huge fmt chunk", bytes(head + "fmt " + test::Le32(0xFFFFFFF0u) + std::string(16, '\0')),
       format, "a chunk ends before its size"},
      {"data before fmt", bytes(head + test::Chunk("data", "") + fmt32), format,
       "its data chunk comes before its fmt chunk"},
      {"no data", bytes(head + fmt32), format, "it has no data chunk"},
      {"rf64 without ds64",
       bytes("RF64" + test::Le32(0xFFFFFFFFu) + "WAVE" + fmt32 + "data" + test::Le32(0xFFFFFFFFu)),
       format, "it is an RF64 WAV without its ds64 chunk"},
      {"24-bit pcm by sox", shell("sox -n -r 8000 -c 1 -b 24 s.wav synth 0.01 sine 100", "s.wav"),
       format, pcm},
      {"stereo by sox",
       shell("sox -n -r 8000 -c 2 -e floating-point -b 32 s.wav synth 0.01 sine 100", "s.wav"),
       format, stereo},
      {"two analog channels by sigrok-cli",
       shell("sigrok-cli -d demo --channels A0,A1 --samples 10 -o s.sr", "s.sr"), format,
       "a sigrok session of more than one analog channel: the window opens one-channel "
       "recordings"},
      {"logic only by sigrok-cli",
       shell("sigrok-cli -d demo --channels D0 --samples 10 -o s.sr", "s.sr"), format,
       "a sigrok session without an analog channel: the window opens one analog channel"},
      {"zip of something else", zip({{"hello.txt", "hello"}}, false), format,
       "a zip archive that is not a sigrok session: the window opens .zdw, .wav and .sr "
       "recordings"},
      {"session without metadata", zip({{"version", "2"}}, true), format,
       "a sigrok session without its metadata"},
      {"session of version 1", zip({{"version", "1"}, {"metadata", SessionMetadata("")}}, false),
       format, "a sigrok session of another version than 2: the window opens version 2"},
      {"session without a sample rate",
       zip({{"version", "2"}, {"metadata", SessionMetadata("analog1=V\n")}}, true), format,
       "a sigrok session without a whole sample rate"},
      {"session of a fractional rate",
       zip({{"version", "2"}, {"metadata", SessionMetadata("samplerate=2.5 Hz\nanalog1=V\n")}},
           false),
       format, "a sigrok session without a whole sample rate"},
      {"session piece of part of a float",
       zip({{"version", "2"},
            {"metadata", SessionMetadata("samplerate=1 kHz\nanalog1=V\n")},
            {"analog-1-1-1", "abcde"}},
           false),
       format, "a piece of its samples is not whole 32-bit floats"},
      {"zip without a directory", bytes("PK\x05\x06" + std::string(10, '\0')), format,
       "it is a zip archive without its directory (cut short?)"},
      {"png", bytes("\x89PNG\r\n\x1a\n" + std::string(300, '\0')), format,
       "a PNG image: the window opens .zdw, .wav and .sr recordings"},
      {"folder", [](const TempFolder& f) { return f.Path(""); }, kFileOpenError, "it is a folder"},
      {"missing", [](const TempFolder& f) { return f.Path("none.wav"); }, kFileOpenError,
       "no such file or directory"},
      {"fifo",
       [](const TempFolder& f) {
         ::mkfifo(f.Path("fifo").c_str(), 0600);
         // Opening a named pipe for reading normally waits for a writer, and there is none here.
         // The opener therefore has to find out what it is without waiting, or the test would
         // hang.
         return f.Path("fifo");
       },
       kFileOpenError, "it is not a regular file"},
  };
  TempFolder tools;
  // Checked once before the loop, since several cases need the tools to make their files.
  if (!Have("sox", tools) || !Have("sigrok-cli", tools)) {
    return;
  }
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = c.make(folder);
    FileError error;
    EXPECT_EQ(OpenRecordingFile(path, error), nullptr);
    // Comparing the pointers is enough, because each case takes its message from the constant
    // itself. Files that cannot be opened say "cannot open", those with unsuitable content "cannot
    // read".
    const std::string verb = c.message == kFileOpenError ? "cannot open '" : "cannot read '";
    EXPECT_EQ(FileErrorMessage(FileAccess::kRead, path, error),
              std::string(c.message) + "\n" + verb + path + "': " + c.cause);
    // The tool's reader says the same.
    SampleFileReader reader;
    // The second reader gets an error object of its own, so what the opener left in the first
    // cannot make the two messages agree.
    FileError readerError;
    EXPECT_FALSE(reader.Open(path, readerError));
    EXPECT_EQ(FileErrorMessage(FileAccess::kRead, path, readerError),
              FileErrorMessage(FileAccess::kRead, path, error));
  }
}

// A file only root may read: refused with the open error and the system's reason.
TEST(RecordingFile, AFileTheUserMayNotReadIsRefusedWithTheOpenError) {
  TempFolder folder;
  const std::string path = WriteOurs(folder.Path("a.wav"), SampleFileKind::kWav, {1.0});
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // The other user has to be able to pass through the folder. Were the folder closed to them, the
  // refusal would come from there and the file's own mode of 0600 would not be tested.
  ASSERT_EQ(::chmod(folder.Path("").c_str(), 0755), 0);
  // The checks run as another user, and their outcome comes back as the return value: 0 when the
  // file was refused with exactly the expected two lines.
  const int result = test::RunUnprivileged([&] {
    FileError error;
    const bool refused = OpenRecordingFile(path, error) == nullptr;
    return refused && FileErrorMessage(FileAccess::kRead, path, error) ==
                          std::string(kFileOpenError) + "\ncannot open '" + path +
                              "': permission denied"
               ? 0
               : 1;
  });
  EXPECT_EQ(result, 0);
}

// A file whose header counts more than it holds, as a crash leaves it: the whole samples that
// are there open, and a note says so. A WAV streamed before its length was known (the
// header's mark of sox and of ours) holds what its writer wrote, with no note. A waveform
// file keeps its specified check.
TEST(RecordingFile, AFileCutShortOpensWithTheWholeSamplesThereAndSaysSo) {
  TempFolder folder;
  if (!Have("sox", folder)) {
    return;
  }
  const std::vector<double> wide = Widened(Signal(1000));
  const std::string wav = WriteOurs(folder.Path("a.wav"), SampleFileKind::kWav, wide);
  const std::string cutWav = folder.Path("cut.wav");
  const std::string whole = test::ReadBytes(wav);
  // Ten bytes go: two samples of 4 bytes and half of a third. Of the 4000 bytes of samples 3990
  // are left, which is 997 whole samples and 2 bytes that must be dropped.
  WriteBytes(cutWav, whole.substr(0, whole.size() - 2 * 4 - 2));
  // sox writing to a pipe cannot go back to its header: it marks the length unknown by
  // 0x7ffff000 bytes. Cut short by one byte, that is still all it holds.
  WriteBytes(folder.Path("raw.f32"), test::Floats32(Signal(1000)));
  // The last cat matters: sent straight into a file, sox could go back and fill in the length, but
  // a pipe does not let it.
  Shell(
      "cat raw.f32 | sox -t f32 -r 50000 -c 1 - -t wav -e floating-point -b 32 - | cat > piped.wav",
      folder);
  const std::string piped = test::ReadBytes(folder.Path("piped.wav"));
  // One byte less leaves 3999 bytes of samples, so 999 whole ones. The header gives no count that
  // could be missed, hence no note.
  WriteBytes(folder.Path("piped-cut.wav"), piped.substr(0, piped.size() - 1));
  const std::string session = WriteOurSession(folder, "a.sr", wide);
  const std::string sessionBytes = test::ReadBytes(session);
  // Cut inside the samples: the directory at the end is gone.
  const std::size_t samplesEnd = sessionBytes.find("PK\x01\x02");
  WriteBytes(folder.Path("cut.sr"), sessionBytes.substr(0, samplesEnd - 4 * 300 - 1));
  const struct {
    std::string path;
    std::size_t count;
    std::string note;
  } cases[] = {
      {cutWav, 997, "its header counts 1000 samples, the file holds 997: those are read"},
      {folder.Path("piped.wav"), 1000, ""},
      {folder.Path("piped-cut.wav"), 999, ""},
      {folder.Path("cut.sr"), 699,
       "its zip directory is missing (cut short?): the 699 whole samples there are read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto file = OpenForTest(c.path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->note(), c.note);
    ASSERT_EQ(file->count(), static_cast<int64_t>(c.count));
    // The samples that are left must be the first ones of the signal, unchanged. Counting them
    // alone would not show a reader that starts at the wrong offset.
    EXPECT_EQ(ReadWhole(*file), std::vector<double>(wide.begin(), wide.begin() + c.count));
    SampleFileReader reader;
    FileError error;
    ASSERT_TRUE(reader.Open(c.path, error));
    EXPECT_EQ(reader.note(), c.note);
    // Only the WAVs are also read through a pipe, and a cut one must give the same number of
    // samples there as from the file.
    if (c.path.ends_with(".wav")) {
      std::string note;
      EXPECT_EQ(ReadAsStream(c.path, note).size(), c.count);
      // The note for a stream differs from the file's in these words only. An empty note has
      // nothing to replace and stays empty, which covers the two piped files.
      EXPECT_EQ(note, std::regex_replace(c.note, std::regex("the file holds"), "the stream held"));
    }
  }
  // A waveform file one sample short is refused, as the window's Open refuses it.
  const std::string zdw = WriteOurs(folder.Path("a.zdw"), SampleFileKind::kWaveform, wide);
  const std::string zdwBytes = test::ReadBytes(zdw);
  // A waveform file's samples take 8 bytes each, so this removes exactly the last one and leaves
  // no odd bytes.
  WriteBytes(zdw, zdwBytes.substr(0, zdwBytes.size() - 8));
  FileError error;
  EXPECT_EQ(OpenRecordingFile(zdw, error), nullptr);
  EXPECT_EQ(FileErrorMessage(FileAccess::kRead, zdw, error),
            std::string(kFileFormatError) + "\ncannot read '" + zdw +
                "': it holds fewer samples than its header counts");
  FILE* pipe = ::popen(("cat '" + zdw + "'").c_str(), "r");
  SampleFileReader stream;
  // Through a pipe the file opens all the same, because its length is unknown until the end. The
  // missing sample shows up in the read, and the buffer of 2000 is larger than the recording, so a
  // single read gets that far.
  ASSERT_TRUE(stream.OpenStream(::fileno(pipe), error));
  std::vector<double> piece(2000);
  std::size_t got = 0;
  EXPECT_FALSE(stream.Read(piece.data(), piece.size(), got, error));
  EXPECT_STREQ(error.detail, "it holds fewer samples than its header counts");
  ::pclose(pipe);
}

// No sample is a valid recording for a WAV and a session (a run stopped before its trigger).
TEST(RecordingFile, ARecordingOfNoSampleOpensEmpty) {
  TempFolder folder;
  // Both files are written before the loop starts. The session is made from an empty WAV by way of
  // WriteOurSession, so writing an empty recording is covered as well as reading it.
  for (const std::string& path : {WriteOurs(folder.Path("a.wav"), SampleFileKind::kWav, {}),
                                  WriteOurSession(folder, "a.sr", {})}) {
    SCOPED_TRACE(path);
    const auto file = OpenForTest(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->count(), 0);
    EXPECT_EQ(file->note(), "");
    double sample = 0.0;
    FileError error;
    // Asking for nothing at the very end is a valid read, and asking for one sample there is not.
    // Callers can thus read a whole empty recording without a special case.
    EXPECT_TRUE(file->Read(0, 0, &sample, error));
    EXPECT_FALSE(file->Read(0, 1, &sample, error));
  }
}

// Cut short or rewritten while open: reads fail with the read error, nothing is mapped that
// could fault, and a file renamed over the open one leaves the open one readable.
TEST(RecordingFile, AFileCutWhileOpenFailsItsReadsAndNeverFaults) {
  TempFolder folder;
  const std::vector<double> wide = Widened(Signal(5000));
  SampleFileOptions pieces;
  const std::string paths[] = {WriteOurs(folder.Path("a.wav"), SampleFileKind::kWav, wide),
                               WriteOurSession(folder, "a.sr", wide)};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const auto file = OpenForTest(path);
    ASSERT_NE(file, nullptr);
    // The cut comes after opening, so the recording still counts 5000 samples while the file has
    // only 2000 bytes left. Reads have to notice this themselves, since the check at opening has
    // already passed.
    ASSERT_EQ(::truncate(path.c_str(), 2000), 0);
    std::vector<double> samples(5000);
    FileError error;
    EXPECT_FALSE(file->Read(0, samples.size(), samples.data(), error));
    EXPECT_EQ(FileErrorMessage(FileAccess::kRead, path, error),
              std::string(kFileReadError) + "\ncannot read '" + path +
                  "': it became shorter while it was open");
    // The first read starts inside what is left and runs past it. This one lies wholly behind the
    // cut, at byte 19960 of the samples or later, and has to fail too and not return zeros or
    // stale values.
    EXPECT_FALSE(file->Read(4990, 10, samples.data(), error)) << "an edge read past the cut";
  }
  // The WAV is opened again after being cut to 2000 bytes, so it now counts fewer than 5000
  // samples, and all of those can be read.
  const auto file = OpenForTest(paths[0]);
  ASSERT_NE(file, nullptr);
  WriteOurs(folder.Path("new.wav"), SampleFileKind::kWav, {1.0, 2.0});
  // The rename gives the path to another file, while the one that is open lives on until it is
  // closed. The check that counts is inside ReadWhole, which expects its read to succeed; a reader
  // that opened the path again would find just two samples.
  ASSERT_EQ(::rename(folder.Path("new.wav").c_str(), paths[0].c_str()), 0);
  const std::vector<double> stillThere = ReadWhole(*file);
  EXPECT_EQ(stillThere.size(), static_cast<std::size_t>(file->count()));
}

// Past one piece of 1,048,576 samples our sessions are written in several: a read across
// their seam gives the samples on both sides.
TEST(RecordingFile, ASessionOfSeveralPiecesReadsAcrossTheirSeams) {
  TempFolder folder;
  const std::size_t piece = std::size_t{1} << 20;
  // With 1500 samples more than one piece the session needs two. The signal's period of 2001 does
  // not divide 1,048,576: the second piece starts with -948/1024 and the first with -1000/1024, so
  // reading the wrong piece gives different values.
  const std::vector<double> wide = Widened(Signal(piece + 1500));
  const auto file = OpenForTest(WriteOurSession(folder, "a.sr", wide));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->description(),
            "a sigrok session of one analog channel (V) at 10000 Hz in 2 pieces, stored");
  ASSERT_EQ(file->count(), static_cast<int64_t>(wide.size()));
  std::vector<double> seam(1000);
  FileError error;
  // The read covers samples 1,048,076 to 1,049,075, 500 on each side of the seam, so a single call
  // has to take its samples from both pieces.
  ASSERT_TRUE(file->Read(static_cast<int64_t>(piece - 500), seam.size(), seam.data(), error));
  EXPECT_TRUE(std::equal(seam.begin(), seam.end(), wide.begin() + static_cast<long>(piece - 500)));
  EXPECT_EQ(ReadWhole(*file), wide);
}

// A session keeps its recording's serial and start in keys of its own, which sigrok's tools
// pass over; a serial is escaped as a key file's values are, so that none can add a line
// sigrok would read or refuse: each comes back whole, and sigrok-cli reads the session as
// the one channel at its rate it is.
TEST(RecordingFile, ASessionKeepsItsRecordingsSerialAndStart) {
  TempFolder folder;
  if (!Have("sigrok-cli", folder)) {
    return;
  }
  // A start of 0 is a real time and must not be confused with none. The serial with line breaks
  // would, if written as it is, add a second device, another channel and another rate. The one
  // with spaces at both ends and backslashes tests the escaping itself. The last has bytes that
  // are not UTF-8, and its literal is split because the 7 would otherwise be read as part of the
  // hex escape before it.
  const struct {
    std::string serial;
    std::optional<int64_t> start;
  } cases[] = {
      {"1001", 1'700'000'000},
      {"", std::nullopt},
      {"A5XK9", std::nullopt},
      {"", 0},
      {"x\n[device 2]\nanalog2=W\r\nsamplerate=1 Hz", 86'400},
      {" a\\b\\n\ttab \\s ", 1'700'000'000},
      {"\xff\xfe"
       "7\x01",
       1'700'000'000},
  };
  const std::vector<double> samples = {0.5, -1.0, 2.0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    RecordingInfo info;
    info.clockDivider = 5;
    info.serial = c.serial;
    info.startUtcSeconds = c.start;
    const auto writer = MakeSampleWriter(SampleFileKind::kWav, info, {});
    ASSERT_TRUE(writer->Open(folder.Path("in.wav")) &&
                writer->Append(samples.data(), samples.size()) && writer->Finish());
    SampleFileReader reader;
    FileError error;
    ASSERT_TRUE(reader.Open(folder.Path("in.wav"), error));
    // Makes sure that the serial survived the WAV it travels through, so that a loss found further
    // down can only come from the session.
    ASSERT_EQ(reader.info().serial, c.serial);
    std::string missing;
    ASSERT_TRUE(WriteSigrokSession(folder.Path("s.sr"), reader, 10000, error, missing)) << missing;
    const auto file = OpenForTest(folder.Path("s.sr"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->info().serial, c.serial);
    EXPECT_EQ(file->info().startUtcSeconds, c.start);
    EXPECT_EQ(ReadWhole(*file), samples);
    // sigrok-cli is the independent judge of the file: a stray line from a serial would show as
    // another rate, as more channels or as a complaint on its error output.
    const test::ShellRun show =
        test::RunShell("sigrok-cli -i '" + folder.Path("s.sr") + "' --show", folder);
    EXPECT_EQ(show.code, 0);
    EXPECT_EQ(show.err, "");
    for (const char* line :
         {"Samplerate: 10000\n", "Channels: 1\n", "- V: analog\n", "Analog sample count: 3\n"}) {
      EXPECT_NE(show.out.find(line), std::string::npos) << line << " missing from\n" << show.out;
    }
  }
  // Another writer's: a start that is not ours is none; the keys count in the first device only.
  const std::string theirs =
      WriteZip(folder, "theirs.sr",
               {{"version", "2"},
                {"metadata",
                 "[global]\nktv58 serial=global\n\n[device 1]\nsamplerate=1 kHz\nanalog1=V\n"
                 "ktv58 start time=2027-01-02 05:04:06\n\n[device 2]\nktv58 serial=second\n"},
                {"analog-1-1-1", "abcd"}});
  // The archive must open although its keys are of no use: its one piece of four bytes is a whole
  // float. The serials stand under [global] and [device 2], so neither is taken, and the start is
  // in a form that is not ours.
  const auto other = OpenForTest(theirs);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->info().serial, "");
  EXPECT_EQ(other->info().startUtcSeconds, std::nullopt);
}

// An archive with zip64 records (past 4 GiB or 65,535 entries), here made so by Python's own
// writer with its limits lowered: the sizes and offsets come from the zip64 fields.
TEST(RecordingFile, ASessionWithZip64RecordsOpens) {
  TempFolder folder;
  const std::vector<float> signal = Signal(300);
  WriteBytes(folder.Path("raw.f32"), test::Floats32(signal));
  // With the limits lowered to 1, Python writes zip64 fields even for this small archive. The line
  // breaks in the metadata are escaped twice, so that Python and not C++ turns them into real
  // ones. The channel has number 3 in both its key and the name of its piece, so a reader that
  // expects channel 1 would fail.
  WriteBytes(folder.Path("zip64.py"),
             "import sys, zipfile\n"
             "zipfile.ZIP64_LIMIT = 1\n"
             "zipfile.ZIP_FILECOUNT_LIMIT = 1\n"
             "z = zipfile.ZipFile('z.sr', 'w', zipfile.ZIP_STORED)\n"
             "z.writestr('version', '2')\n"
             "z.writestr('metadata', '[device 1]\\nsamplerate=1 MHz\\nanalog3=CH3\\n')\n"
             "with z.open('analog-1-3-1', 'w', force_zip64=True) as piece:\n"
             "    piece.write(open('raw.f32', 'rb').read())\n"
             "z.close()\n");
  Shell(std::string(test::kSystemPython) + " zip64.py", folder);
  const std::string bytes = test::ReadBytes(folder.Path("z.sr"));
  // Guards the test itself: if Python wrote an ordinary archive, everything below would pass
  // without touching the zip64 path.
  ASSERT_NE(bytes.find("PK\x06\x06"), std::string::npos) << "no zip64 end record";
  const auto file = OpenForTest(folder.Path("z.sr"));
  ASSERT_NE(file, nullptr);
  // 1 MHz is above the 50 kHz base clock, so no divider can express it and the rate is kept as it
  // is.
  EXPECT_EQ(file->info().clockDivider, 0);
  EXPECT_EQ(file->info().rateHz, 1'000'000u);
  EXPECT_EQ(ReadWhole(*file), Widened(signal));
}

// sox reads the codes of an integer PCM WAV; ours are those codes times the stored full scale
// over 2^(bits - 1).
TEST(RecordingFile, IntegerPcmVoltsAreSoxsCodesTimesTheStoredFullScale) {
  TempFolder folder;
  if (!Have("sox", folder)) {
    return;
  }
  std::vector<int32_t> codes;
  for (int32_t i = -40; i <= 40; ++i) {
    // The codes run from -32360 to 32360 and so fit 16 bits. For odd steps one is added away from
    // zero, because i % 2 is -1 for a negative odd number: step 1 gives 810 and step -1 gives
    // -810.
    codes.push_back(i * 809 + (i % 2));
  }
  for (const int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    // A full scale of 0.7 has no exact binary form, so the 24-bit round also checks that the
    // reader rounds in the same way as the formula below.
    const double fullScale = bits == 16 ? 10.0 : 0.7;
    RecordingInfo info;
    info.fullScaleVolts = fullScale;
    test::WavFields fields;
    fields.tag = 1;
    fields.bits = static_cast<uint16_t>(bits);
    fields.before = MakeInfoList(info, "test");
    std::vector<int32_t> stored = codes;
    for (int32_t& code : stored) {
      // Spreads the codes over the 24-bit range: the largest becomes 32360 * 200 = 6,472,000,
      // still below the limit of 8,388,607.
      code *= bits == 16 ? 1 : 200;
    }
    fields.data = bits == 16 ? test::Codes16(stored) : test::Codes24(stored);
    WriteBytes(folder.Path("pcm.wav"), fields.Bytes());
    // Raw 32-bit output has no header, so the file is nothing but the codes as sox understood
    // them.
    Shell("sox pcm.wav -t s32 pcm.s32", folder);
    const std::string raw = test::ReadBytes(folder.Path("pcm.s32"));
    const auto file = OpenForTest(folder.Path("pcm.wav"));
    ASSERT_NE(file, nullptr);
    const std::vector<double> volts = ReadWhole(*file);
    // Four bytes for each sample. The loop relies on this to stay inside the raw data, so a
    // mismatch ends the test.
    ASSERT_EQ(raw.size(), volts.size() * 4);
    for (std::size_t i = 0; i < volts.size(); ++i) {
      int32_t wide;
      std::memcpy(&wide, raw.data() + 4 * i, 4);
      // sox puts a code into the top bits of its 32-bit sample, so it has to be shifted down by 16
      // or by 8. Code 810 at 16 bits arrives as 810 * 65536 and comes back as 810, which at 10 V
      // is about 0.2472 V.
      const int32_t code = wide >> (32 - bits);
      ASSERT_EQ(volts[i], code * fullScale / std::ldexp(1.0, bits - 1)) << i;
    }
  }
}

// A compressed session is unpacked into the user's cache folder (else the temporary folder);
// where neither can hold it, it is refused with the read error and why.
TEST(RecordingFile, ACompressedSessionIsUnpackedInTheCacheFolderOrRefused) {
  TempFolder folder;
  if (!Have("sigrok-cli", folder)) {
    return;
  }
  WriteOurSession(folder, "a.sr", Widened(Signal(100)));
  // Our own sessions are stored without compression and need no unpacking, so sigrok-cli has to
  // make the compressed one.
  Shell("sigrok-cli -i a.sr -o deflated.sr", folder);
  const std::string path = folder.Path("deflated.sr");
  // A plain file that is later named as the cache and the temporary folder. Nothing can be created
  // beneath it, not even by root, whom folder permissions would not stop.
  WriteBytes(folder.Path("file"), "not a folder");
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* temporary = std::getenv("TMPDIR");
  // The values are copied before the variables are changed, since setenv may make the old pointers
  // invalid. Afterwards the pointers are only compared with null, to tell a variable that was
  // unset from one that was empty.
  const std::string savedCache = cache != nullptr ? cache : "";
  const std::string savedTemporary = temporary != nullptr ? temporary : "";
  ::setenv("XDG_CACHE_HOME", folder.Path("cache").c_str(), 1);
  EXPECT_NE(OpenForTest(path), nullptr);
  // The cache folder did not exist before, so opening the session has to create it along with the
  // ktv58 folder in it.
  EXPECT_EQ(TempFolder::NamesIn(folder.Path("cache")), std::vector<std::string>{"ktv58"});
  // The recording is closed again by now, and no unpacked samples are left behind to fill the
  // cache.
  EXPECT_TRUE(TempFolder::NamesIn(folder.Path("cache/ktv58")).empty()) << "the file has no name";

  ::setenv("XDG_CACHE_HOME", folder.Path("file").c_str(), 1);
  ::setenv("TMPDIR", folder.Path("file").c_str(), 1);
  FileError error;
  // Both places must be unusable at once: with only the cache folder blocked, the reader would
  // turn to the temporary one and succeed.
  EXPECT_EQ(OpenRecordingFile(path, error), nullptr);
  EXPECT_EQ(FileErrorMessage(FileAccess::kRead, path, error),
            std::string(kFileReadError) + "\ncannot read '" + path +
                "': no folder can hold its compressed samples unpacked");
  // The environment belongs to the whole process, so it is put back for the tests that run after
  // this one. A variable that was unset is removed again and not set to an empty string.
  cache != nullptr ? ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1)
                   : ::unsetenv("XDG_CACHE_HOME");
  temporary != nullptr ? ::setenv("TMPDIR", savedTemporary.c_str(), 1) : ::unsetenv("TMPDIR");
}

// A file's rate is its clock where it is one of the instrument's fifteen, else the file's own;
// a waveform file can still hold any rate that divides 50 kHz, by its divider, and no other.
TEST(RecordingFile, AnOwnRateIsKeptAndAWaveformFileStoresItsDivider) {
  TempFolder folder;
  // 400 Hz divides 50 kHz by 125 and 3125 Hz by 16, but neither is a clock of the instrument, so
  // the WAV keeps the rate while the waveform file stores the divider. 44100 does not divide
  // 50000, and 100000 lies above it, so no divider exists for them.
  const struct {
    uint32_t rate;
    int32_t divider;  // the recording's clock
    int32_t stored;   // in a waveform file exported from it; 0: refused
  } cases[] = {{50000, 1, 1}, {1, 50000, 50000}, {400, 0, 125},
               {3125, 0, 16}, {44100, 0, 0},     {100000, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    test::WavFields fields;
    fields.rate = c.rate;
    fields.data = test::Floats32({0.25f, 0.5f});
    WriteBytes(folder.Path("a.wav"), fields.Bytes());
    SampleFileReader reader;
    FileError error;
    ASSERT_TRUE(reader.Open(folder.Path("a.wav"), error));
    EXPECT_EQ(reader.info().clockDivider, c.divider);
    EXPECT_EQ(reader.info().rateHz, c.divider == 0 ? c.rate : 0u);
    // The whole rate is the same whichever way it was stored: from divider 50000 it is 1 again,
    // and a rate of its own is passed on.
    EXPECT_EQ(WholeSampleRate(reader.info()), c.rate);
    // An empty answer means that the recording fits the format. The text is otherwise the reason
    // for the user, so it has to name the rate in question.
    const std::string unfit = ExportUnfit(SampleFileKind::kWaveform, reader, false);
    EXPECT_EQ(unfit.empty(), c.stored != 0) << unfit;
    if (c.stored == 0) {
      EXPECT_EQ(unfit, "a .zdw file holds the instrument's clocks, and " + std::to_string(c.rate) +
                           " samples per second is none of them");
      // No waveform file can be written for this rate, so there is nothing to read back.
      continue;
    }
    // The writer gets the information just as the WAV gave it, at 400 Hz with a divider of 0, so
    // it has to work out the 125 by itself.
    const auto writer = MakeSampleWriter(SampleFileKind::kWaveform, reader.info(), {});
    const double samples[2] = {0.25, 0.5};
    ASSERT_TRUE(writer->Open(folder.Path("a.zdw")) && writer->Append(samples, 2) &&
                writer->Finish());
    const auto zdw = OpenForTest(folder.Path("a.zdw"));
    ASSERT_NE(zdw, nullptr);
    EXPECT_EQ(zdw->info().clockDivider, c.stored);
  }
}

// A waveform file has no magic and its first word is not checked: one whose first word reads
// as a zip's opens as the waveform file it is, here and as a stream, as the window opens it.
TEST(RecordingFile, AWaveformFileWhoseFirstWordReadsAsAZipsIsOne) {
  TempFolder folder;
  const std::vector<double> samples = {1.0, -2.0, 3.5};
  const std::string path = WriteOurs(folder.Path("pk.zdw"), SampleFileKind::kWaveform, samples);
  std::string bytes = test::ReadBytes(path);
  // Puts the signature of a zip entry over the first four bytes and leaves the rest of the header
  // and the samples alone. A reader that looked at this signature only would take the file for a
  // session.
  bytes.replace(0, 4, "PK\x03\x04");
  WriteBytes(path, bytes);
  WaveformHeader header;
  SampleStore store;
  std::string message;
  // The waveform reader is tried first, which shows that the changed file is still valid in its
  // own format. The opener and the stream then have to come to the same result.
  ASSERT_TRUE(ReadWaveformFile(path, header, store, message)) << message;
  const auto file = OpenForTest(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind(), RecordingKind::kWaveform);
  EXPECT_EQ(ReadWhole(*file), samples);
  std::string note;
  // A pipe cannot be rewound, so the streaming reader has to tell the two formats apart from the
  // bytes it has already taken in, without losing them.
  EXPECT_EQ(ReadAsStream(path, note), samples);
}

}  // namespace
}  // namespace ktv
