// Where the samples go and in which format: every kind of target the system can open, the
// format never guessed, every format on standard output (a WAV that sox and soundfile read
// from a pipe, its length put right where the output can seek), standard input read as a
// stream, integer PCM read back by sox, Python's wave and soundfile, and CSV's line ends.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "files/FileMessages.h"
#include "files/SampleFileReader.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/ClientChecks.h"
#include "tests/cli/ToolRunner.h"

namespace ktv {
namespace {

using test::Quoted;
using test::RunKtv;
using test::ShellRun;

class OutputTargets : public test::CliFixture {
 protected:
  ShellRun Run(const std::string& arguments, const std::string& after = "") {
    return RunKtv(arguments, folder(), "", after);
  }
  // Every sample through our reader, with its note (a WAV whose header counts more).
  static std::vector<double> Samples(const std::string& path, std::string* note = nullptr) {
    SampleFileReader reader;
    FileError error;
    EXPECT_TRUE(reader.Open(path, error)) << path << ": " << (error.detail ? error.detail : "");
    std::vector<double> samples;
    std::vector<double> piece(4096);
    for (std::size_t got = 1; got != 0;) {
      EXPECT_TRUE(reader.Read(piece.data(), piece.size(), got, error));
      samples.insert(samples.end(), piece.begin(), piece.begin() + static_cast<long>(got));
    }
    if (note != nullptr) {
      *note = reader.note();
    }
    return samples;
  }
  // A recording to export: an edge-free clock, a threshold, samples with their own digits.
  std::string Input() {
    return MakeWaveform("in.zdw", Settings(5, 6, 2, -0.75),
                        {0.125, -3.0, 2.5, 1e-7, -0.000004, 10.25});
  }
};

// Any path the system can open: a regular file is replaced whole, anything else is written
// as it is (CSV unless --format says otherwise); a write that fails says why, exit 1.
TEST_F(OutputTargets, EveryKindOfTargetTheSystemCanOpen) {
  const std::string input = Input();
  ASSERT_EQ(Run("export " + Quoted(input) + " -o " + Quoted(Path("ref.csv"))).code, 0);
  const std::string csv = ReadFile(Path("ref.csv"));
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string locked = test::LockedFolder(folder(), "locked");
  const struct {
    std::string target;
    std::string around;  // shell text around the command: {} stands for it
    int code;
    std::string err;
    std::string got;  // where the CSV lands, to compare; empty: nowhere to look
  } cases[] = {
      {Path("plain.csv"), "{}", 0, "", Path("plain.csv")},
      {"/dev/stdout", "{} > " + Quoted(Path("redirected")), 0, "", Path("redirected")},
      {"-", "{} | cat > " + Quoted(Path("piped")), 0, "", Path("piped")},
      {fifo, "timeout 20 cat " + Quoted(fifo) + " > " + Quoted(Path("from-fifo")) + " & {}; wait",
       0, "", Path("from-fifo")},
      {"/dev/null", "{}", 0, "", ""},
      {"/dev/full", "{}", 1,
       std::string(kFileWriteError) + "\ncannot write '/dev/full': no space left on device\n", ""},
      {locked + "/x.csv", "setpriv --reuid=65534 --regid=65534 --clear-groups {}", 1,
       std::string(kFileOpenError) + "\ncannot write '" + locked + "/x.csv': permission denied\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string command =
        Quoted(KTV58_PROGRAM) + " export " + Quoted(input) + " -o " + Quoted(c.target);
    std::string line = c.around;
    line.replace(line.find("{}"), 2, command);
    const ShellRun run = test::RunShell("( " + line + " )", folder());
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(run.err, c.err);
    if (!c.got.empty()) {
      EXPECT_EQ(ReadFile(c.got), csv);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  // A descriptor a path names is written where it stands, as "-" is: what the shell wrote
  // before it stays, what it writes after follows, and a WAV's length is put right in place.
  ASSERT_EQ(Run("export " + Quoted(input) + " -o " + Quoted(Path("ref.wav"))).code, 0);
  const std::string wav = ReadFile(Path("ref.wav"));
  const struct {
    const char* target;
    int descriptor;
    const char* format;
    const char* redirection;
  } named[] = {
      {"/dev/stdout", 1, "csv", ">"},     {"/dev/fd/1", 1, "wav", ">"},
      {"/proc/self/fd/1", 1, "csv", ">"}, {"/dev/fd/3", 3, "wav", ">"},
      {"/dev/stdout", 1, "csv", ">>"},
  };
  for (const auto& c : named) {
    SCOPED_TRACE(std::string(c.target) + " " + c.format + " " + c.redirection);
    const std::string file = Path("around");
    test::WriteBytes(file, "");
    const std::string to = ">&" + std::to_string(c.descriptor);
    const ShellRun run = test::RunShell(
        "( ( printf before " + to + "; " + Quoted(KTV58_PROGRAM) + " export " + Quoted(input) +
            " --format " + c.format + " -o " + c.target + "; printf after " + to + " ) " +
            std::to_string(c.descriptor) + c.redirection + " " + Quoted(file) + " )",
        folder());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadFile(file), "before" + (std::string(c.format) == "wav" ? wav : csv) + "after");
  }
  // A record goes to such targets the same way: a pipe, and a device that fails.
  const std::string record = "record --clock 50kHz --count 5000 --simulate=counter,pace=max -o ";
  EXPECT_EQ(Run(record + Quoted(Path("rec.csv"))).code, 0);
  const ShellRun piped = Run(record + "/dev/stdout", "| cat > " + Quoted(Path("rec-piped")));
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(ReadFile(Path("rec-piped")), ReadFile(Path("rec.csv")));
  const ShellRun full = Run(record + "/dev/full --format wav");
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.err,
            std::string(kFileWriteError) + "\ncannot write '/dev/full': no space left on device\n");
}

// A result that cannot reach standard output (a full disk, /dev/full) is a failure with the
// system's reason, never a success with the output lost.
TEST_F(OutputTargets, AResultLostOnStandardOutputIsAFailure) {
  const std::string input = Input();
  const std::string commands[] = {
      "info " + Quoted(input),  "info --json " + Quoted(input),     "list --simulate",
      "calibration --simulate", "measure " + Quoted(input),         "--help",
      "record --help",          "export " + Quoted(input) + " -o -"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const ShellRun run = Run(command, "> /dev/full");
    EXPECT_EQ(run.code, 1);
    const std::string cause = "cannot write 'standard output': no space left on device";
    EXPECT_EQ(run.err, command.find("--json") != std::string::npos
                           ? "{\"class\":\"write_error\",\"status\":1,\"message\":\"" +
                                 std::string(kFileWriteError) + "\",\"cause\":\"" + cause +
                                 "\",\"samples_kept\":null,\"warnings\":[]}\n"
                           : std::string(kFileWriteError) + "\n" + cause + "\n");
  }
}

// The format is said, never guessed: a regular file's extension names it in any case, or
// --format does; any other extension is a usage error that lists the formats, and nothing
// is written.
TEST_F(OutputTargets, AnExtensionThatIsNoFormatIsRefused) {
  const std::string input = Input();
  const std::string record = "record --clock 50kHz --count 10 --simulate=pace=max -o ";
  for (const char* name : {"x.txt", "x.flac", "x.bin", "x", "x.wav.bak", "x.jpg"}) {
    SCOPED_TRACE(name);
    const ShellRun exported = Run("export " + Quoted(input) + " -o " + Quoted(Path(name)));
    EXPECT_EQ(exported.code, 2);
    EXPECT_NE(exported.err.find("has none of the formats' extensions (.csv .wav .sr .zdw); name "
                                "one, or give --format csv|wav|sr|zdw"),
              std::string::npos)
        << exported.err;
    const ShellRun recorded = Run(record + Quoted(Path(name)));
    EXPECT_EQ(recorded.code, 2);
    EXPECT_NE(recorded.err.find("(.csv .wav .zdw); name one, or give --format csv|wav|zdw"),
              std::string::npos)
        << recorded.err;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"in.zdw"});
  const struct {
    const char* name;
    const char* options;
    std::string start;
  } accepted[] = {{"X.WAV", "", "RIFF"},
                  {"x.Csv", "", "0.12500\r\n"},
                  {"x.ZDW", "", std::string("\x01\0\0\0\x05\0\0\0", 8)},
                  {"x.SR", "", "PK"},
                  {"x.bin", "--format WAV", "RIFF"},
                  {"x.wav", "--format csv", "0.12500\r\n"}};
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.name);
    const ShellRun run =
        Run("export " + Quoted(input) + " -o " + Quoted(Path(c.name)) + " " + c.options);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(ReadFile(Path(c.name)).starts_with(c.start));
  }
}

// "-o -" takes every format. Where standard output is a file the bytes are the file's own,
// the WAV's length put right at the end; through a pipe a WAV carries the streaming length,
// which sox, soundfile and our reader read to its end without a word, and a waveform file
// comes whole.
TEST_F(OutputTargets, StandardOutputTakesEveryFormat) {
  const std::string input = Input();
  const std::vector<double> samples = Samples(input);
  for (const char* format : {"csv", "wav", "zdw", "sr"}) {
    SCOPED_TRACE(format);
    const std::string file = Path(std::string("file.") + format);
    ASSERT_EQ(Run("export " + Quoted(input) + " -o " + Quoted(file)).code, 0);
    const std::string seekable = Path(std::string("seekable.") + format);
    const std::string piped = Path(std::string("piped.") + format);
    const std::string stdoutExport = "export " + Quoted(input) + " -o - --format " + format;
    ASSERT_EQ(Run(stdoutExport, "> " + Quoted(seekable)).code, 0);
    ASSERT_EQ(Run(stdoutExport, "| cat > " + Quoted(piped)).code, 0);
    if (std::string(format) != "sr") {
      EXPECT_TRUE(ReadFile(seekable) == ReadFile(file)) << "not the file's bytes";
    }
    if (std::string(format) == "csv") {
      EXPECT_EQ(ReadFile(piped), ReadFile(file));
      continue;
    }
    std::string note;
    EXPECT_EQ(Samples(piped, &note), Samples(file));
    EXPECT_EQ(note, "");
    if (std::string(format) != "wav") {
      EXPECT_EQ(ReadFile(piped).size(), ReadFile(file).size());
      continue;
    }
    // Its length mark says the writer did not know it, not that the stream was cut short.
    const ShellRun streamed =
        RunKtv("info -", folder(), Quoted(KTV58_PROGRAM) + " " + stdoutExport + " |");
    EXPECT_EQ(streamed.code, 0);
    EXPECT_EQ(streamed.err, "");
    EXPECT_EQ(streamed.out, Run("info " + Quoted(file)).out);
    const std::string bytes = ReadFile(piped);
    EXPECT_EQ(bytes.substr(bytes.find("data") + 4, 4), std::string("\x00\xf0\xff\x7f", 4))
        << "the streaming length";
    const test::ShellRun sox = test::RunShell("sox " + Quoted(piped) + " -n stat", folder());
    EXPECT_EQ(sox.code, 0) << sox.err;
    EXPECT_EQ(test::ReportField(sox.err, "Samples read"), static_cast<double>(samples.size()))
        << sox.err;
    const test::ShellRun soundfile = test::RunShell(
        std::string(test::kSystemPython) + " -c " +
            Quoted("import soundfile; d, r = soundfile.read('" + piped + "'); print(len(d), r)"),
        folder());
    EXPECT_EQ(soundfile.out, std::to_string(samples.size()) + " 10000\n") << soundfile.err;
  }
}

// "-" as the input is standard input, read once as a stream: a waveform file or a WAV,
// whatever feeds it; so is any input path that is not a regular file.
TEST_F(OutputTargets, StandardInputIsReadAsAStream) {
  const std::string input = Input();
  const std::string wav = Path("in.wav");
  ASSERT_EQ(Run("export " + Quoted(input) + " -o " + Quoted(wav) + " --bits 64").code, 0);
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {input, wav}) {
    SCOPED_TRACE(file);
    const ShellRun fromFile = Run("info " + Quoted(file));
    const ShellRun redirected = Run("info -", "< " + Quoted(file));
    EXPECT_EQ(redirected.code, 0) << redirected.err;
    EXPECT_EQ(redirected.out, fromFile.out);
    // Any path that is no regular file is a stream too: /dev/stdin on a pipe, a FIFO.
    for (const std::string& in : {std::string("-"), std::string("/dev/stdin")}) {
      const ShellRun piped = RunKtv("info " + in, folder(), "cat " + Quoted(file) + " |");
      EXPECT_EQ(piped.code, 0) << piped.err;
      EXPECT_EQ(piped.out, fromFile.out);
    }
    // dd opens the FIFO itself, so the time-out ends it should the tool never read it.
    const ShellRun fromFifo =
        RunKtv("info " + Quoted(fifo), folder(),
               "timeout 20 dd status=none if=" + Quoted(file) + " of=" + Quoted(fifo) + " &");
    EXPECT_EQ(fromFifo.code, 0) << fromFifo.err;
    EXPECT_EQ(fromFifo.out, fromFile.out);
    const std::string back = Path("back.zdw");
    const ShellRun exported =
        RunKtv("export - -o " + Quoted(back), folder(), "cat " + Quoted(file) + " |");
    EXPECT_EQ(exported.code, 0) << exported.err;
    EXPECT_TRUE(ReadFile(back) == ReadFile(input)) << "not the waveform file's bytes";
  }
  ASSERT_EQ(Run("export " + Quoted(input) + " -o " + Quoted(Path("in.sr"))).code, 0);
  const ShellRun session = Run("info -", "< " + Quoted(Path("in.sr")));
  EXPECT_EQ(session.code, 1);
  EXPECT_NE(session.err.find("cannot read 'standard input': a sigrok session, which cannot be "
                             "read from a stream"),
            std::string::npos)
      << session.err;
  const ShellRun toSession =
      RunKtv("export - -o " + Quoted(Path("s.sr")), folder(), "cat " + Quoted(input) + " |");
  EXPECT_EQ(toSession.code, 2);
  EXPECT_NE(toSession.err.find("export from a file"), std::string::npos) << toSession.err;
  // Integer PCM of float samples needs their largest magnitude before the first is written.
  const ShellRun toPcm = RunKtv("export /dev/stdin -o " + Quoted(Path("s.wav")) + " --bits 16",
                                folder(), "cat " + Quoted(input) + " |");
  EXPECT_EQ(toPcm.code, 2);
  EXPECT_TRUE(
      toPcm.err.starts_with("ktv58 export: --bits 16 from /dev/stdin, a stream: the full "
                            "scale comes from a pass over the samples, so export from a "
                            "file\n"))
      << toPcm.err;
  EXPECT_EQ(Run("info - -").code, 2);
}

// Integer PCM of 16 and 24 bits, recorded and exported: sox names its precision and reads
// every sample unclipped, Python's wave and soundfile give the volts back within half a step
// of the full scale in the file, and our info within a step.
TEST_F(OutputTargets, IntegerPcmIsReadBackByAudioTools) {
  if (!test::HaveSox(folder()) || !test::HaveNumpy(folder())) {
    return;
  }
  const std::string simulate = " --simulate=signal=sine:9V:50Hz+noise:100mV,pace=max";
  const std::string reference = Path("ref.wav");
  ASSERT_EQ(
      Run("record --clock 10kHz --count 20000 --bits 64 -o " + Quoted(reference) + simulate).code,
      0);
  const std::vector<double> volts = Samples(reference);
  const std::string raw = Path("ref.f64");
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(volts.data()),
             static_cast<std::streamsize>(volts.size() * sizeof(double)));
  const auto [low, high] = std::minmax_element(volts.begin(), volts.end());
  for (const char* bits : {"16", "24"}) {
    for (const bool exported : {false, true}) {
      SCOPED_TRACE(std::string(bits) + (exported ? " exported" : " recorded"));
      const std::string path = Path(std::string("pcm") + bits + ".wav");
      const ShellRun made =
          exported ? Run("export " + Quoted(reference) + " --bits " + bits + " -o " + Quoted(path))
                   : Run("record --clock 10kHz --count 20000 --bits " + std::string(bits) + " -o " +
                         Quoted(path) + simulate);
      ASSERT_EQ(made.code, 0) << made.err;
      const ShellRun info = Run("info --json " + Quoted(path));
      const auto fields =
          test::JsonFields(info.out, {"0.full_scale_v", "0.maximum_v", "0.minimum_v"}, folder());
      const double fullScale = std::stod(fields.at("0.full_scale_v"));
      const double step = fullScale / std::ldexp(1.0, std::stoi(bits) - 1);
      EXPECT_GE(fullScale, std::max(-*low, *high));
      EXPECT_NEAR(std::stod(fields.at("0.maximum_v")), *high, step);
      EXPECT_NEAR(std::stod(fields.at("0.minimum_v")), *low, step);

      const ShellRun soxInfo = test::RunShell("sox --i " + Quoted(path), folder());
      EXPECT_NE(soxInfo.out.find(std::string(bits) + "-bit Signed Integer PCM"), std::string::npos)
          << soxInfo.out;
      EXPECT_NE(soxInfo.out.find("= 20000 samples"), std::string::npos) << soxInfo.out;
      EXPECT_EQ(test::ReportField(soxInfo.out, "Sample Rate"), 10000);
      const ShellRun stat = test::RunShell("sox " + Quoted(path) + " -n stat", folder());
      EXPECT_EQ(test::ReportField(stat.err, "Samples read"), 20000);
      // The volts over the full scale: unclipped where float volts above 1 V would clip.
      EXPECT_NEAR(test::ReportField(stat.err, "Maximum amplitude"), *high / fullScale, 1e-4);
      EXPECT_NEAR(test::ReportField(stat.err, "Minimum amplitude"), *low / fullScale, 1e-4);

      const ShellRun clients = test::RunShell(
          std::string(test::kSystemPython) + " -W error '" + KTV_CLIENT_SCRIPTS + "/read_pcm.py' " +
              Quoted(path) + " " + Quoted(raw) + " " + fields.at("0.full_scale_v"),
          folder());
      ASSERT_EQ(clients.code, 0) << clients.err;
      const std::string width = std::to_string(std::stoi(bits) / 8);
      for (const char* reader : {"wave", "soundfile"}) {
        const std::string start = std::string(reader) + " 20000 10000 " + width + " ";
        const std::size_t at = clients.out.find(start);
        ASSERT_NE(at, std::string::npos) << clients.out;
        // Half a step: the nearest code, whichever way the file was made.
        EXPECT_LE(std::atof(clients.out.c_str() + at + start.size()), 0.5005)
            << reader << ": " << clients.out;
      }
    }
  }
}

// What integer PCM cannot hold is said: a sample that is not a number becomes 0, an infinity
// the end of the range.
TEST_F(OutputTargets, IntegerPcmSaysWhatItCouldNotHold) {
  const std::string input =
      MakeWaveform("odd.zdw", Settings(1, 4, 0, 0.0), {1.0, NAN, -INFINITY, -2.0});
  const ShellRun run = Run("export " + Quoted(input) + " --bits 16 -o " + Quoted(Path("o.wav")));
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err,
            "ktv58 export: warning: 1 sample beyond the full scale was written as its end\n"
            "ktv58 export: warning: 1 sample that is not a number was written as 0\n");
  const std::vector<double> back = Samples(Path("o.wav"));
  ASSERT_EQ(back.size(), 4u);
  const double step = 2.0 * 32768.0 / 32767.0 / 32768.0;
  EXPECT_NEAR(back[0], 1.0, step / 2);
  EXPECT_EQ(back[1], 0.0);
  EXPECT_EQ(back[2], -2.0 * 32768.0 / 32767.0);
  EXPECT_NEAR(back[3], -2.0, step / 2);
}

// CSV ends its lines with CR LF, the window's export byte for byte, unless LF is asked for
// (in any letter case).
TEST_F(OutputTargets, CsvLinesEndAsAsked) {
  const std::string input = Input();
  const std::string lf = "time_s,volts\n0,0.12500\n0.0001,-3.00000\n0.0002,2.50000\n";
  const struct {
    std::string options;
    std::string start;
  } cases[] = {
      {"", "0.12500\r\n-3.00000\r\n"},
      {"--line-ending crlf", "0.12500\r\n-3.00000\r\n"},
      {"--line-ending lf", "0.12500\n-3.00000\n2.50000\n0.00000\n-0.00000\n10.25000\n"},
      {"--line-ending lf --time --header", lf},
      // In any letter case, as --format and the names are.
      {"--line-ending LF --time --header", lf},
      {"--line-ending=Lf", "0.12500\n-3.00000\n"},
      {"--line-ending CrLf", "0.12500\r\n-3.00000\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const ShellRun run = Run("export " + Quoted(input) + " -o - " + c.options);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(c.start)) << run.out;
  }
  const ShellRun recorded =
      Run("record --clock 10kHz --count 3 --line-ending lf --time --header -o - "
          "--simulate=signal=dc:0V,pace=max");
  EXPECT_TRUE(recorded.out.starts_with("time_s,volts\n0,")) << recorded.out;
  EXPECT_EQ(std::count(recorded.out.begin(), recorded.out.end(), '\r'), 0);
  EXPECT_EQ(std::count(recorded.out.begin(), recorded.out.end(), '\n'), 4);
}

}  // namespace
}  // namespace ktv
