#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QImage>

#include "cli/CommandTable.h"
#include "files/FileChange.h"
#include "files/FileMessages.h"
#include "files/WaveformFile.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/Spawned.h"
#include "tests/cli/ToolRunner.h"
#include "tests/files/WavBytes.h"
#include "view/render/PlotDrawing.h"

namespace ktv {
namespace {

class RenderCommand : public test::CliFixture {
 protected:
  static void SetUpTestSuite() {
    // The 0 keeps a platform the caller has already chosen. It has to be set before the
    // QGuiApplication is built, which reads it then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QGuiApplication keeps a reference to argc and uses argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "render_test";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object in a process, so an existing one is kept.
    if (QGuiApplication::instance() == nullptr) {
      static QGuiApplication app(argc, argv);
    }
  }

  // A 10,000-sample sine at 10 kHz, as a file.
  std::string MakeSine(int32_t divider) {
    AcquisitionSettings settings;
    settings.clockDivider = divider;
    settings.sampleCount = kCount;
    for (int32_t i = 0; i < kCount; ++i) {
      // One sine period is about 628 samples, so the recording holds some 16 of them. The 3 V
      // added to every seventh sample gives the curve fine detail, which makes a difference in
      // scaling visible.
      store_[i] = 9.0 * std::sin(i * 0.01) + (i % 7 == 0 ? 3.0 : 0.0);
    }
    std::string message;
    const std::string path = Path("sine.zdw");
    EXPECT_TRUE(WriteWaveformFile(path, settings, store_.data(), message, SyncMode::kUnsynced));
    return path;
  }

  // The tool's picture with these arguments after the input and -o, run here.
  QImage Rendered(const std::string& input, const std::vector<std::string>& options) {
    // Each call overwrites the same file. That does no harm to earlier results, since a QImage
    // holds the pixels it has loaded.
    const std::string output = Path("reference.png");
    std::vector<std::string> args = {"render", input, "-o", output};
    args.insert(args.end(), options.begin(), options.end());
    std::string err;
    EXPECT_EQ(Run(args, err), kExitSuccess) << err;
    // One pixel format for both sides of a comparison, whatever format the PNG was loaded in.
    return QImage(QString::fromStdString(output)).convertToFormat(QImage::Format_RGB32);
  }

  // Runs the command in this process and replaces err with its error output; the normal output is
  // dropped.
  static int Run(const std::vector<std::string>& args, std::string& err) {
    std::ostringstream out;
    std::ostringstream errors;
    CliIo io{out, errors, -1};
    const int code = RunCli(args, io);
    err = errors.str();
    return code;
  }

  static constexpr int32_t kCount = 10000;
  SampleStore store_;
};

// A refused value is named with what would be taken, then the usage line; nothing is drawn.
TEST_F(RenderCommand, RejectsLevelsAndPositionsBeyondTheRecording) {
  const std::string input = MakeSine(1);
  const std::string output = Path("plot.png");
  const struct {
    std::vector<std::string> options;
    std::string reason;
  } cases[] = {
      {{"--zoom", "8"}, "invalid --zoom '8': " + input + " is drawn at zoom steps 0 to 7"},
      {{"--cursor", "10001"}, "invalid --cursor '10001': " + input + " has positions 0 to 10000"},
      {{"--zoom", "x"}, "invalid --zoom 'x': a zoom step from 0 to "},
      {{"--cursor", "-1"}, "invalid --cursor '-1': a sample position from 0"},
      {{"--cursor", ""}, "invalid --cursor '': a sample position from 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> args = {"render", input, "-o", output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string err;
    EXPECT_EQ(Run(args, err), kExitUsage);
    EXPECT_TRUE(err.starts_with("ktv58 render: " + c.reason)) << err;
    EXPECT_NE(err.find("\nusage: ktv58 render FILE -o FILE.png"), std::string::npos) << err;
  }
  std::string err;
  EXPECT_EQ(Run({"render", input}, err), kExitUsage);
  EXPECT_TRUE(err.starts_with("ktv58 render: -o FILE.png is needed")) << err;
  EXPECT_EQ(Run({"render", "-o", output}, err), kExitUsage);
  EXPECT_TRUE(err.starts_with("ktv58 render: give one recording to draw")) << err;
  EXPECT_FALSE(std::filesystem::exists(output));
}

// --size N: N pixels on the longest side, smoothly scaled from the window's image
// (what the tool draws without --size: tests/app holds that to the window's own);
// past the window's own size from the image drawn at a finer device pixel ratio,
// rather than blown up (--size 2012, twice the window: held to the window's image
// on a screen of ratio 2).
TEST_F(RenderCommand, SizeScalesTheWindowsImageToTheLongestSide) {
  const std::string input = MakeSine(1);
  const std::string output = Path("thumb.png");
  const QImage window = Rendered(input, {});
  const QImage fine = Rendered(input, {"--size", "2012"});
  ASSERT_EQ(window.size(), QSize(1006, 597));
  ASSERT_EQ(fine.size(), QSize(2012, 1194));
  const struct {
    const char* size;
    QSize expected;
    const QImage& source;
  } cases[] = {{"128", {128, 76}, window},
               {"256", {256, 152}, window},
               {"1006", {1006, 597}, window},
               {"1500", {1500, 890}, fine}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string err;
    ASSERT_EQ(Run({"render", input, "--size", c.size, "-o", output}, err), kExitSuccess) << err;
    const QImage written =
        QImage(QString::fromStdString(output)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(written.size(), c.expected);
    EXPECT_EQ(written,
              c.source.scaled(c.expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (c.expected.width() < 1006) {
      // Filtered, not every n-th pixel picked.
      EXPECT_NE(written, window.scaled(c.expected));
    }
  }

  for (const char* size : {"0", "4097", "x", "-5", ""}) {
    std::string err;
    std::filesystem::remove(output);
    EXPECT_EQ(Run({"render", input, "--size", size, "-o", output}, err), kExitUsage) << size;
    EXPECT_TRUE(err.starts_with("ktv58 render: invalid --size '" + std::string(size) +
                                "': pixels on the longest side, 1 to 4096\n"))
        << err;
    EXPECT_FALSE(std::filesystem::exists(output)) << size;
  }
}

TEST_F(RenderCommand, BadFileFailsWithTheReadersText) {
  const std::string input = Path("short.zdw");
  // The temporary stream closes at the end of the statement, so the text is in the file before it
  // is read.
  std::ofstream(input) << "too short";
  WaveformHeader header;
  SampleStore store;
  std::string readerText;
  // Calling the reader directly supplies the expected message, so the test does not repeat its
  // wording.
  ASSERT_FALSE(ReadWaveformFile(input, header, store, readerText));
  std::string err;
  EXPECT_EQ(Run({"render", input, "-o", Path("plot.png")}, err), kExitFailure);
  EXPECT_EQ(err, readerText + "\n");
}

// Every kind of recording the tool writes draws as the waveform file of the same samples
// (floats, so that every kind holds them exactly), at any zoom and cursor.
TEST_F(RenderCommand, EveryKindOfRecordingDrawsAsItsWaveformFile) {
  AcquisitionSettings settings;
  settings.clockDivider = 1;
  settings.sampleCount = kCount;
  for (int32_t i = 0; i < kCount; ++i) {
    store_[i] = static_cast<float>(9.0 * std::sin(i * 0.01) + (i % 7 == 0 ? 3.0 : 0.0));
  }
  std::string message;
  const std::string zdw = Path("sine.zdw");
  ASSERT_TRUE(WriteWaveformFile(zdw, settings, store_.data(), message, SyncMode::kUnsynced));
  std::string err;
  for (const char* kind : {"sine.wav", "sine.sr"}) {
    ASSERT_EQ(Run({"export", zdw, "-o", Path(kind)}, err), kExitSuccess) << err;
  }
  const std::vector<std::string> views[] = {
      {}, {"--zoom", "3", "--cursor", "6543"}, {"--cursor", "10000"}, {"--zoom", "7"}};
  for (const std::vector<std::string>& view : views) {
    const QImage expected = Rendered(zdw, view);
    for (const char* kind : {"sine.wav", "sine.sr"}) {
      SCOPED_TRACE(testing::Message() << kind << " " << testing::PrintToString(view));
      EXPECT_EQ(Rendered(Path(kind), view), expected);
    }
  }
}

// A recording longer than the window's store is drawn from its index, built once and then
// taken from the cache, with the pixels of the per-sample rule: spikes on either side of an
// index block's edge, the first and the last sample, at every rung and far into the file.
TEST_F(RenderCommand, ALongRecordingDrawsByThePerSampleRuleFromItsCachedIndex) {
  constexpr std::size_t kLong = 1'300'000;
  std::vector<float> floats(kLong);
  for (std::size_t i = 0; i < kLong; ++i) {
    floats[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.0002) * 4.0);
  }
  floats[0] = 9.5f;
  floats[kLong - 1] = -9.5f;
  floats[65536 * 7 - 1] = 8.0f;
  floats[65536 * 7] = -8.0f;
  test::WavFields fields;
  fields.data = test::Floats32(floats);
  const std::string wav = Path("long.wav");
  test::WriteBytes(wav, fields.Bytes());
  const std::string cacheHome = Path("cache");
  const char* before = std::getenv("XDG_CACHE_HOME");
  const std::string saved = before != nullptr ? before : "";
  setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);

  const std::vector<double> samples(floats.begin(), floats.end());
  const MemorySamples source(samples.data(), kLong);
  const auto reference = [&](uint32_t level, uint64_t cursorSample) {
    PlotGeometry geometry = MainWindowPlotGeometry();
    ColumnCache columns;
    ZoomState zoom;
    CursorState cursor;
    BuildZoomLadder(zoom, kLong, geometry.columnCount());
    cursor.cursorSample = cursorSample;
    for (uint32_t step = 0; step < level; ++step) {
      ZoomInStep(zoom, cursorSample, kLong);
    }
    PlotScene scene =
        MakeMainWindowScene(geometry, columns, zoom, cursor, &source, kLong, SampleClock{1, 0});
    QImage image = MakeOffscreenImage(scene.clientRect);
    QPainter painter(&image);
    FileError error;
    EXPECT_TRUE(RedrawAll(painter, scene, error));
    return image;
  };
  const struct {
    uint32_t level;
    uint64_t cursor;
  } cases[] = {
      {0, 0},          {0, kLong},    {4, 65536 * 7}, {9, 65536 * 7 - 1}, {12, 65536 * 7 + 3},
      {14, kLong - 1}, {2, 1'100'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", cursor " << c.cursor);
    const std::vector<std::string> view = {"--zoom", std::to_string(c.level), "--cursor",
                                           std::to_string(c.cursor)};
    const QImage expected = reference(c.level, c.cursor);
    EXPECT_EQ(Rendered(wav, view), expected);
    EXPECT_EQ(test::TempFolder::NamesIn(cacheHome + "/ktv58").size(), 1u);
  }
  std::string err;
  EXPECT_EQ(Run({"render", wav, "-o", Path("x.png"), "--zoom", "15"}, err), kExitUsage);
  EXPECT_EQ(Run({"render", wav, "-o", Path("x.png"), "--cursor", "1300001"}, err), kExitUsage);
  if (before != nullptr) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

// A file that holds fewer samples than its header counts draws the samples there, and says so.
TEST_F(RenderCommand, AFileCutShortDrawsWhatItHoldsAndSaysSo) {
  std::vector<float> floats(5000);
  for (std::size_t i = 0; i < floats.size(); ++i) {
    floats[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01) * 5.0);
  }
  test::WavFields whole;
  whole.data = test::Floats32(floats);
  test::WavFields cut = whole;
  cut.dataSize = static_cast<uint32_t>(whole.data.size() * 2);
  test::WriteBytes(Path("whole.wav"), whole.Bytes());
  test::WriteBytes(Path("cut.wav"), cut.Bytes());
  std::string err;
  ASSERT_EQ(Run({"render", Path("cut.wav"), "-o", Path("cut.png")}, err), kExitSuccess);
  EXPECT_EQ(err, "ktv58 render: " + Path("cut.wav") +
                     ": its header counts 10000 samples, the file holds 5000: those are read\n");
  EXPECT_EQ(QImage(QString::fromStdString(Path("cut.png"))).convertToFormat(QImage::Format_RGB32),
            Rendered(Path("whole.wav"), {}));
}

// A file cut while the tool draws it, after its open took the file's length: the reads past
// the cut fail, and the tool says so with the reader's message, exits 1 and writes nothing.
// The file is two gigabytes of holes, so that its index takes the tool long enough to cut
// the file under it; the tool, at the lowest priority, is cut the moment it first reads.
TEST_F(RenderCommand, AFileCutUnderItFailsWithTheReadersMessage) {
  constexpr uint32_t kSamples = uint32_t{1} << 29;
  test::WavFields fields;
  std::vector<float> floats(1000);
  for (std::size_t i = 0; i < floats.size(); ++i) {
    floats[i] = static_cast<float>(i) / 8.0f;
  }
  fields.data = test::Floats32(floats);
  fields.dataSize = kSamples * 4;
  const std::string input = Path("long.wav");
  test::WriteBytes(input, fields.Bytes());
  const uint64_t header = fields.Bytes().size() - fields.data.size();
  std::filesystem::resize_file(input, header + uint64_t{kSamples} * 4);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, input.c_str(), IN_ACCESS), 0);
  setenv("XDG_CACHE_HOME", Path("cache").c_str(), 1);
  const pid_t pid = test::Spawn({"render", input, "-o", Path("cut.png")}, Path("err"));
  unsetenv("XDG_CACHE_HOME");
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
  pollfd read{watch, POLLIN, 0};
  ASSERT_EQ(::poll(&read, 1, 120'000), 1) << "the tool never read the file";
  std::filesystem::resize_file(input, header + 4000);
  ::close(watch);
  EXPECT_EQ(test::WaitExit(pid), kExitFailure);
  EXPECT_EQ(ReadFile(Path("err")),
            FileErrorMessage(FileAccess::kRead, input, {kFileReadError, 0, kBecameShorter}) + "\n");
  EXPECT_FALSE(std::filesystem::exists(Path("cut.png")));
}

// The tool brings its own offscreen platform: no display needed, whatever platform the
// user's environment names for other programs.
TEST_F(RenderCommand, RunsWithoutADisplay) {
  const std::string input = MakeSine(1);
  const QImage expected = Rendered(input, {"--cursor", "5000"});
  // One round without the variable and one naming a platform that needs an X display, which the
  // command takes away.
  for (const char* platform : {"-u QT_QPA_PLATFORM", "QT_QPA_PLATFORM=xcb"}) {
    SCOPED_TRACE(platform);
    const std::string output = Path("tool.png");
    // A picture left from the first round could pass for the second round's output.
    std::filesystem::remove(output);
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + platform + " " +
                                KTV58_PROGRAM + " render " + input + " -o " + output +
                                " --cursor 5000";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QImage written(QString::fromStdString(output));
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), expected);
  }
}

// PNG only: by a .png name in any case, --format png for any other name (a thumbnailer's),
// or - for standard output, the same bytes each way.
TEST_F(RenderCommand, WritesPngByNameFormatOrToStandardOutput) {
  const std::string input = MakeSine(1);
  const std::string program = std::string(KTV58_PROGRAM) + " render " + input;
  ASSERT_EQ(std::system((program + " -o " + Path("a.png")).c_str()), 0);
  const std::string png = ReadFile(Path("a.png"));
  ASSERT_TRUE(png.starts_with("\x89PNG"));
  ASSERT_EQ(std::system((program + " -o " + Path("B.PNG")).c_str()), 0);
  ASSERT_EQ(std::system((program + " --format png -o " + Path("thumb")).c_str()), 0);
  ASSERT_EQ(std::system((program + " -o - > " + Path("out")).c_str()), 0);
  for (const char* name : {"B.PNG", "thumb", "out"}) {
    EXPECT_TRUE(ReadFile(Path(name)) == png) << name;
  }
  std::string err;
  EXPECT_EQ(Run({"render", input, "-o", Path("a.jpg")}, err), kExitUsage);
  EXPECT_FALSE(std::filesystem::exists(Path("a.jpg")));
}

// Any path the system can open, as the other commands' outputs: a regular file replaced only
// by the whole image (a write that fails leaves the previous one), anything else written as
// it is, PNG without --format; a failure says why, exit 1.
TEST_F(RenderCommand, EveryKindOfTargetTheSystemCanOpen) {
  const std::string input = MakeSine(1);
  const std::string program = test::Quoted(KTV58_PROGRAM) + " render " + test::Quoted(input);
  // Qt's word on a missing runtime folder is not what these compare: each user has one.
  const auto runtimeOf = [&](const char* name, uid_t user) {
    const std::string runtime = Path(name);
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    EXPECT_EQ(::chown(runtime.c_str(), user, user), 0);
    return "env XDG_RUNTIME_DIR=" + test::Quoted(runtime) + " ";
  };
  const std::string env = runtimeOf("run", ::geteuid());
  const std::string asNobody =
      "setpriv --reuid=65534 --regid=65534 --clear-groups " + runtimeOf("run-nobody", 65534);
  ASSERT_EQ(test::RunShell(env + program + " -o " + test::Quoted(Path("ref.png")), folder()).code,
            0);
  const std::string png = ReadFile(Path("ref.png"));
  ASSERT_TRUE(png.starts_with("\x89PNG"));
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string locked = test::LockedFolder(folder(), "locked");
  const std::string previous = Path("previous.png");
  test::WriteBytes(previous, "the previous image");
  const auto failed = [](const char* message, const std::string& cause) {
    return std::string(message) + "\ncannot write '" + cause + "\n";
  };
  const struct {
    std::string target;
    std::string around;  // {} stands for the command, $ for how it is started
    int code;
    std::string err;
    std::string got;  // where the image lands
    std::string expected;
  } cases[] = {
      {"/dev/stdout", "${} > " + test::Quoted(Path("redirected")), 0, "", Path("redirected"), png},
      // A time-out, should the FIFO never be opened for writing.
      {fifo,
       "timeout 20 cat " + test::Quoted(fifo) + " > " + test::Quoted(Path("from-fifo")) +
           " & ${}; wait",
       0, "", Path("from-fifo"), png},
      {"/dev/null", "${}", 0, "", "", ""},
      {"/dev/full", "${}", 1, failed(kFileWriteError, "/dev/full': no space left on device"), "",
       ""},
      {locked + "/x.png", asNobody + "{}", 1,
       failed(kFileOpenError, locked + "/x.png': permission denied"), "", ""},
      {Path("missing/x.png"), "${}", 1,
       failed(kFileOpenError, Path("missing/x.png") + "': no such file or directory"), "", ""},
      {previous, "ulimit -f 4; ${}", 1, failed(kFileWriteError, previous + "': file too large"),
       previous, "the previous image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string line = c.around;
    line.replace(line.find("{}"), 2, program + " -o " + test::Quoted(c.target));
    if (const std::size_t start = line.find('$'); start != std::string::npos) {
      line.replace(start, 1, env);
    }
    const test::ShellRun run = test::RunShell("( " + line + " )", folder());
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
    if (!c.got.empty()) {
      EXPECT_TRUE(ReadFile(c.got) == c.expected) << c.got;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"fifo", "from-fifo", "locked", "previous.png", "redirected",
                                      "ref.png", "run", "run-nobody", "sine.zdw"}));
}

// With --json the result is one object on stdout, and stderr holds nothing, not even Qt's
// own words (here on a missing runtime folder) or the note of a file cut short, which go
// into its warnings; the image cannot go to standard output then.
TEST_F(RenderCommand, WithJsonStderrHoldsNothingButAFailure) {
  std::vector<float> floats(5000, 1.5f);
  test::WavFields cut;
  cut.data = test::Floats32(floats);
  cut.dataSize = static_cast<uint32_t>(cut.data.size() * 2);
  test::WriteBytes(Path("cut.wav"), cut.Bytes());
  const std::string program = "env -u XDG_RUNTIME_DIR " + test::Quoted(KTV58_PROGRAM) +
                              " render --json " + test::Quoted(Path("cut.wav")) + " -o ";
  const test::ShellRun run = test::RunShell(program + test::Quoted(Path("cut.png")), folder());
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  const auto fields =
      test::JsonFields(run.out, {"file", "format", "width", "height", "warnings.0"}, folder());
  EXPECT_EQ(fields.at("file"), "\"" + Path("cut.png") + "\"");
  EXPECT_EQ(fields.at("format"), "\"png\"");
  EXPECT_EQ(fields.at("width"), "1006");
  EXPECT_EQ(fields.at("height"), "597");
  EXPECT_EQ(fields.at("warnings.0"),
            "\"ktv58 render: " + Path("cut.wav") +
                ": its header counts 10000 samples, the file holds 5000: those are read\"");
  EXPECT_TRUE(ReadFile(Path("cut.png")).starts_with("\x89PNG"));
  for (const char* target : {"-", "/dev/stdout"}) {
    const test::ShellRun refused = test::RunShell(program + target, folder());
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(test::JsonFields(refused.err, {"class"}, folder()).at("class"), "\"usage\"");
  }
  const test::ShellRun full = test::RunShell(program + "/dev/full", folder());
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.out, "");
  const auto failure = test::JsonFields(full.err, {"class", "cause", "warnings.0"}, folder());
  EXPECT_EQ(failure.at("class"), "\"write_error\"");
  EXPECT_EQ(failure.at("cause"), "\"cannot write '/dev/full': no space left on device\"");
  EXPECT_NE(failure.at("warnings.0").find("the file holds 5000"), std::string::npos);
}

// Only render needs the drawing libraries; the program itself starts without them.
TEST(RenderModule, OnlyTheModuleLoadsQt) {
  // Returns what ldd prints for a file, or an empty string if the pipe cannot be opened.
  const auto loaded = [](const std::string& command) {
    std::string list;
    if (FILE* pipe = popen(("ldd " + command).c_str(), "r")) {
      char buffer[4096];
      while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        list.append(buffer, n);
      }
      pclose(pipe);
    }
    return list;
  };
  const std::string program = loaded(KTV58_PROGRAM);
  // Shows that ldd gave a real list; an empty one would satisfy the check for no Qt without
  // proving anything.
  ASSERT_NE(program.find("libc.so"), std::string::npos) << program;
  EXPECT_EQ(program.find("libQt6"), std::string::npos) << program;
  // The module is looked up relative to the program's own folder.
  const std::string module = std::filesystem::path(KTV58_PROGRAM).parent_path().string() + "/" +
                             KTV_MODULE_DIR + "/ktv58-render.so";
  EXPECT_NE(loaded(module).find("libQt6Gui"), std::string::npos);
}

}  // namespace
}  // namespace ktv
