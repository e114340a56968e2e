// The layering, held: every #include of every source file in the tree against the
// folders its own folder may include. A lower layer never includes a higher one, the
// backends stay in their rooms, and the scripted fake stays with the tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/files/TempFolder.h"

namespace ktv {
namespace {

namespace fs = std::filesystem;

// A folder's rule. The most specific folder (the longest prefix of the file's path)
// decides. An entry ending in "/" is a folder and everything below it, "/*" only the
// files directly in that folder, anything else one file.
struct FolderRule {
  std::string_view folder;
  std::vector<std::string_view> mayInclude;
  std::vector<std::string_view> butNot;
};

// numtext/ and files/ -> device/ -> view/ -> acquisition/, app/; cli/ below the window.
// Each folder names only what it really includes; view/ reads the samples through the one
// interface of files/ and takes the instrument's facts from device/, nothing else of either.
const std::vector<FolderRule>& Rules() {
  static const std::vector<FolderRule> rules = {
      {"numtext/", {"numtext/"}, {}},
      {"files/", {"files/", "numtext/"}, {}},
      {"device/", {"device/"}, {"device/backends/scripted/"}},
      // A recording into a file hands the samples to the writers of files/.
      {"device/FileRecording.h", {"device/", "files/"}, {"device/backends/"}},
      {"device/FileRecording.cpp", {"device/", "files/"}, {"device/backends/"}},
      {"device/backends/libftdi/",
       {"device/"},
       {"device/backends/simulated/", "device/backends/scripted/"}},
      {"device/backends/simulated/",
       {"device/"},
       {"device/backends/libftdi/", "device/backends/scripted/"}},
      {"device/backends/scripted/",
       {"device/"},
       {"device/backends/libftdi/", "device/backends/simulated/"}},
      {"view/",
       {"view/", "numtext/", "files/SampleSource.h", "device/Ktv58Protocol.h"},
       {"view/render/", "view/open/"}},
      {"view/render/",
       {"view/", "numtext/", "files/SampleSource.h", "device/Ktv58Protocol.h"},
       {"view/open/"}},
      // The measurements read a recording's samples the one way every reader does.
      {"view/measure/",
       {"view/", "numtext/", "device/Ktv58Protocol.h", "files/SampleSource.h",
        "files/FileMessages.h", "files/MarkerFile.h"},
       {"view/render/", "view/open/"}},
      // A recording opened from its file: the readers and the index cache meet the index.
      {"view/open/", {"view/", "numtext/", "files/"}, {"view/render/", "view/measure/"}},
      {"acquisition/",
       {"acquisition/", "view/", "device/", "files/", "numtext/"},
       {"device/backends/scripted/"}},
      {"app/",
       {"app/", "acquisition/", "view/", "device/", "files/", "numtext/"},
       {"device/backends/scripted/"}},
      // Only the render module draws.
      {"cli/",
       {"cli/", "view/", "device/", "files/", "numtext/"},
       {"view/render/", "device/backends/scripted/"}},
      {"cli/CmdRender.cpp", {"cli/", "view/", "files/", "numtext/"}, {}},
      {"cli/SpectrumPicture.cpp", {"cli/", "view/", "files/", "numtext/"}, {}},
      // The Python module sits beside the tool, over the same libraries and its option rules.
      {"python/",
       {"python/", "view/", "device/", "files/", "numtext/", "cli/OptionParser.h"},
       {"view/render/", "device/backends/scripted/"}},

      // Tests mirror what they test: the folder's own rule, the folder itself, its
      // tests, the shared helpers in tests/ and the helpers of the tests of the layers
      // below (the temporary folder of tests/files, the counter pattern and the fake
      // USB bus of tests/device). They may look inside: view/render/ from tests/view,
      // the scripted fake from every test above device/.
      {"tests/*", {}, {}},
      {"tests/numtext/", {"tests/numtext/", "tests/*", "numtext/"}, {}},
      {"tests/files/", {"tests/files/", "tests/*", "tests/numtext/", "files/", "numtext/"}, {}},
      {"tests/fuzz/", {"tests/fuzz/", "files/", "numtext/", "view/SampleIndex.h"}, {}},
      {"tests/device/",
       {"tests/device/", "tests/*", "tests/numtext/", "tests/files/", "device/", "files/"},
       {}},
      {"tests/view/",
       {"tests/view/", "tests/*", "tests/numtext/", "tests/files/", "tests/device/", "view/",
        "numtext/", "device/Ktv58Protocol.h", "files/SampleSource.h", "files/FileMessages.h"},
       {}},
      {"tests/view/open/",
       {"tests/view/open/", "tests/*", "tests/numtext/", "tests/files/", "tests/view/", "view/",
        "numtext/", "files/"},
       {}},
      {"tests/acquisition/",
       {"tests/acquisition/", "tests/*", "tests/numtext/", "tests/files/", "tests/device/",
        "tests/view/", "acquisition/", "view/", "device/", "files/", "numtext/"},
       {}},
      {"tests/app/",
       {"tests/app/", "tests/*", "tests/numtext/", "tests/files/", "tests/device/", "tests/view/",
        "tests/acquisition/", "app/", "acquisition/", "view/", "device/", "files/", "numtext/"},
       {}},
      {"tests/cli/",
       {"tests/cli/", "tests/*", "tests/numtext/", "tests/files/", "tests/device/", "tests/view/",
        "cli/", "view/", "device/", "files/", "numtext/"},
       {}},
      {"tests/layers/", {"tests/files/"}, {}},
      // The benchmarks measure everything below the window, the run core of it included.
      {"bench/",
       {"bench/", "tests/*", "tests/numtext/", "tests/files/", "tests/device/", "tests/view/",
        "acquisition/", "view/", "device/", "files/", "numtext/"},
       {}},
  };
  return rules;
}

// Headers on the system's own path that only one room may include: the libraries loaded
// at run time, whose headers would otherwise be found from anywhere.
const std::vector<FolderRule>& ExternalRules() {
  static const std::vector<FolderRule> rules = {
      {"libftdi1/", {"device/backends/libftdi/"}, {}},
      {"libusb-1.0/", {"device/backends/libftdi/", "tests/device/backends/libftdi/"}, {}},
      {"zip.h", {"files/"}, {}},
      {"zlib.h", {"view/render/"}, {}},
      {"kiss_fft.h", {"view/measure/"}, {}},
      // The transform tests take KISS FFT's own whole transform as the reference.
      {"kiss_fftr.h", {"view/measure/", "tests/view/measure/"}, {}},
  };
  return rules;
}

bool Matches(std::string_view entry, std::string_view path) {
  if (entry.ends_with("/*")) {
    const std::string_view folder = entry.substr(0, entry.size() - 1);
    return path.starts_with(folder) && path.find('/', folder.size()) == std::string_view::npos;
  }
  return entry.ends_with('/') ? path.starts_with(entry) : path == entry;
}

const FolderRule* RuleFor(const std::vector<FolderRule>& rules, std::string_view path) {
  const FolderRule* best = nullptr;
  for (const FolderRule& rule : rules) {
    if (Matches(rule.folder, path) &&
        (best == nullptr || rule.folder.size() > best->folder.size())) {
      best = &rule;
    }
  }
  return best;
}

bool Allowed(const FolderRule& rule, std::string_view target) {
  const auto match = [&](std::string_view entry) { return Matches(entry, target); };
  return std::any_of(rule.mayInclude.begin(), rule.mayInclude.end(), match) &&
         std::none_of(rule.butNot.begin(), rule.butNot.end(), match);
}

std::string Join(const std::vector<std::string_view>& entries) {
  std::string text;
  for (std::string_view entry : entries) {
    text += (text.empty() ? "" : " ") + std::string(entry);
  }
  return text.empty() ? "nothing of the project" : text;
}

struct Violation {
  std::string file;  // relative to the tree
  int line;
  std::string include;  // as written, with its quotes or angle brackets
  std::string why;
};

struct Report {
  std::vector<std::string> files;
  std::vector<Violation> violations;
};

bool IsSource(const fs::path& path) {
  static const std::vector<std::string> endings = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".c"};
  return std::find(endings.begin(), endings.end(), path.extension().string()) != endings.end();
}

// Every source file below the root, relative to it, in the order of their names; build
// trees (a CMakeCache.txt) and hidden folders are not the project's sources.
std::vector<std::string> SourceFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && (it->path().filename().string().starts_with(".") ||
                               fs::exists(it->path() / "CMakeCache.txt"))) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && IsSource(it->path())) {
      files.push_back(fs::relative(it->path(), root).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The project path an include names, or empty for a header from outside the project.
// A bare name is first the file beside the includer, then the window's generated form
// (ui_*.h, made by app/ from resources/), then the one file of that name in the tree
// (a test's helper found through an include folder of its target).
std::string ResolveInclude(const std::string& includer, const std::string& name, bool quoted,
                           const std::vector<std::string>& files,
                           const std::vector<std::string>& folders, std::string& why) {
  const std::string here = fs::path(includer).parent_path().generic_string();
  if (name.starts_with("./") || name.starts_with("../")) {
    return (fs::path(here) / name).lexically_normal().generic_string();
  }
  const std::string first = name.substr(0, name.find('/'));
  if (name.find('/') != std::string::npos) {
    const bool ours = std::find(folders.begin(), folders.end(), first) != folders.end();
    return ours ? name : std::string();
  }
  if (!quoted) {
    return {};
  }
  const std::string beside = here.empty() ? name : here + "/" + name;
  if (std::binary_search(files.begin(), files.end(), beside)) {
    return beside;
  }
  if (name.starts_with("ui_")) {
    return "app/" + name;
  }
  std::vector<std::string> found;
  for (const std::string& file : files) {
    if (fs::path(file).filename() == name) {
      found.push_back(file);
    }
  }
  if (found.size() == 1) {
    return found.front();
  }
  why = found.empty() ? "is no file of the tree" : "names several files of the tree";
  return name;
}

Report CheckIncludes(const fs::path& root) {
  Report report;
  report.files = SourceFiles(root);
  // The project's folders: those the rules name and any other in the tree.
  std::vector<std::string> folders;
  for (const FolderRule& rule : Rules()) {
    folders.emplace_back(rule.folder.substr(0, rule.folder.find('/')));
  }
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_directory()) {
      folders.push_back(entry.path().filename().string());
    }
  }
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  for (const std::string& file : report.files) {
    const FolderRule* rule = RuleFor(Rules(), file);
    if (rule == nullptr) {
      report.violations.push_back({file, 0, "", "is in a folder that has no rule"});
      continue;
    }
    std::ifstream in(root / file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      std::smatch m;
      if (text.find("include") == std::string::npos || !std::regex_search(text, m, include)) {
        continue;
      }
      const std::string name = m[2];
      const std::string written = m[1] == "\"" ? '"' + name + '"' : '<' + name + '>';
      std::string why;
      const std::string target =
          ResolveInclude(file, name, m[1] == "\"", report.files, folders, why);
      if (!why.empty()) {
        report.violations.push_back({file, line, written, why});
      } else if (!target.empty() && !Allowed(*rule, target)) {
        report.violations.push_back(
            {file, line, written,
             "is not for " + std::string(rule->folder) + " (may include " + Join(rule->mayInclude) +
                 (rule->butNot.empty() ? "" : "; not " + Join(rule->butNot)) + ")"});
      } else if (const FolderRule* external = RuleFor(ExternalRules(), name);
                 target.empty() && external != nullptr &&
                 std::none_of(external->mayInclude.begin(), external->mayInclude.end(),
                              [&](std::string_view entry) { return Matches(entry, file); })) {
        report.violations.push_back(
            {file, line, written, "is only for " + Join(external->mayInclude)});
      }
    }
  }
  return report;
}

std::string Describe(const Violation& v) {
  return v.file + ":" + std::to_string(v.line) + ": " +
         (v.include.empty() ? "" : "#include " + v.include + " ") + v.why;
}

TEST(IncludeRules, HoldForEveryFileOfTheTree) {
  const fs::path root = KTV_SOURCE_DIR;
  const Report report = CheckIncludes(root);
  for (const Violation& v : report.violations) {
    ADD_FAILURE() << Describe(v);
  }
  // A walk that missed a folder would hold nothing for it.
  for (const FolderRule& rule : Rules()) {
    const std::string folder(rule.folder.substr(0, rule.folder.find('*')));
    if (fs::is_directory(root / folder)) {
      EXPECT_TRUE(std::any_of(report.files.begin(), report.files.end(),
                              [&](const std::string& f) { return f.starts_with(folder); }))
          << "no source file read in " << folder;
    }
  }
}

// Plants one file in a small tree and checks what the rules say of it.
TEST(IncludeRules, RefuseWhatAFolderMayNotIncludeAndNameTheLine) {
  struct Case {
    const char* file;
    const char* include;  // the line planted after a first line of its own
    const char* refused;  // nullptr: allowed; else a part of the message
  };
  const Case cases[] = {
      {"numtext/Planted.h", "#include \"acquisition/SettingsPanel.h\"", "is not for numtext/"},
      {"numtext/Planted.h", "#include \"numtext/NumericText.h\"", nullptr},
      {"numtext/Planted.cpp", "#include \"../acquisition/SettingsPanel.h\"", "is not for"},
      {"numtext/Planted.cpp", "#  include <app/CtestDlg.h>", "is not for numtext/"},
      {"numtext/Planted.cpp", "// #include \"app/CtestDlg.h\"", nullptr},
      {"files/Planted.cpp", "#include \"numtext/NumericText.h\"", nullptr},
      {"files/Planted.cpp", "#include \"device/Ktv58Protocol.h\"", "is not for files/"},
      {"files/Planted.cpp", "#include \"SettingsPanel.h\"", "is not for files/"},
      {"files/Planted.cpp", "#include \"Missing.h\"", "is no file of the tree"},
      {"files/Planted.cpp", "#include <zip.h>", nullptr},
      {"device/Planted.cpp", "#include \"numtext/NumericText.h\"", "is not for device/"},
      {"device/Planted.cpp", "#include \"device/backends/scripted/ScriptedDriver.h\"",
       "not device/backends/scripted/"},
      {"device/Planted.cpp", "#include \"device/backends/simulated/SimulationSetup.h\"", nullptr},
      {"device/Planted.cpp", "#include <libftdi1/ftdi.h>", "is only for device/backends/libftdi/"},
      {"device/backends/libftdi/Planted.cpp", "#include <libftdi1/ftdi.h>", nullptr},
      {"device/backends/simulated/Planted.cpp", "#include \"device/backends/libftdi/UsbSysfs.h\"",
       "is not for device/backends/simulated/"},
      {"view/Planted.cpp", "#include \"device/Ktv58Protocol.h\"", nullptr},
      {"view/Planted.cpp", "#include \"device/DeviceLink.h\"", "is not for view/"},
      {"view/Planted.cpp", "#include \"files/SampleStore.h\"", "is not for view/"},
      {"view/Planted.cpp", "#include \"files/SampleSource.h\"", nullptr},
      {"view/Planted.cpp", "#include \"files/WaveformFile.h\"", "is not for view/"},
      {"view/Planted.cpp", "#include \"view/render/PlotDrawing.h\"", "not view/render/"},
      {"view/render/Planted.cpp", "#include \"view/render/PlotDrawing.h\"", nullptr},
      {"acquisition/Planted.cpp", "#include \"ui_CtestDlg.h\"", "is not for acquisition/"},
      {"acquisition/Planted.cpp", "#include \"app/CtestDlg.h\"", "is not for acquisition/"},
      {"app/Planted.cpp", "#include \"ui_CtestDlg.h\"", nullptr},
      {"app/Planted.cpp", "#include \"device/backends/scripted/ScriptedDriver.h\"", "not device/"},
      {"cli/Planted.cpp", "#include \"view/render/PlotDrawing.h\"", "not view/render/"},
      {"cli/Planted.cpp", "#include \"acquisition/SettingsPanel.h\"", "is not for cli/"},
      {"cli/CmdRender.cpp", "#include \"view/render/PlotDrawing.h\"", nullptr},
      {"tests/view/Planted.cpp", "#include \"view/render/PlotDrawing.h\"", nullptr},
      {"tests/view/Planted.cpp", "#include \"tests/app/WindowFixture.h\"", "is not for tests/"},
      {"tests/device/Planted.cpp", "#include \"device/backends/scripted/ScriptedDriver.h\"",
       nullptr},
      {"tests/device/Planted.cpp", "#include \"tests/MessageLines.h\"", nullptr},
      {"bench/Planted.cpp", "#include \"app/CtestDlg.h\"", "is not for bench/"},
      {"newfolder/Planted.cpp", "#include <string>", "has no rule"},
  };
  for (const Case& c : cases) {
    test::TempFolder tree;
    const fs::path root = tree.Path("");
    // The bare names above resolve to these.
    for (const char* existing : {"acquisition/SettingsPanel.h", "numtext/NumericText.h"}) {
      fs::create_directories((root / existing).parent_path());
      test::WriteBytes((root / existing).string(), "#pragma once\n");
    }
    fs::create_directories((root / c.file).parent_path());
    test::WriteBytes((root / c.file).string(), "#pragma once\n" + std::string(c.include) + "\n");

    const Report report = CheckIncludes(root);
    std::vector<std::string> lines;
    for (const Violation& v : report.violations) {
      lines.push_back(Describe(v));
    }
    if (c.refused == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.file << ": " << c.include << ": "
                                 << ::testing::PrintToString(lines);
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.file << ": " << c.include << ": "
                                << ::testing::PrintToString(lines);
    const int line = std::string(c.refused) == "has no rule" ? 0 : 2;
    EXPECT_TRUE(lines[0].starts_with(std::string(c.file) + ":" + std::to_string(line) + ":"))
        << lines[0];
    EXPECT_NE(lines[0].find(c.refused), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace ktv
