/*
 * Turns a log of file changes into the folder contents that a crash at any point could leave, and
 * hands them one by one to a caller's check. CoveredAt first finds the barrier that makes a change
 * sure; the sweeps then walk the crash points, rebuild the files in a Replay and pack them with
 * their durable lengths into a CrashState. The power cut sweep starts a fresh Replay for each
 * choice of unsure changes, while the kill sweep carries one Replay forward. Crash point c means
 * that changes 0 to c - 1 were made, so a change is sure when its covering index is below c.
 */
#include "CrashStates.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "TempFolder.h"

namespace ktv::test {

namespace {

using Kind = FileOp::Kind;

bool IsData(const FileOp& op) {
  return op.kind == Kind::kWrite || op.kind == Kind::kTruncate;
}

// A create without a name adds no folder entry and is not counted; the link that names the file
// later is the entry change.
bool IsEntry(const FileOp& op) {
  return (op.kind == Kind::kCreate && !op.name.empty()) || op.kind == Kind::kLink ||
         op.kind == Kind::kRename || op.kind == Kind::kUnlink;
}

// A failed sync is no barrier, as it makes nothing sure; CoveredAt handles it apart.
bool IsBarrier(const FileOp& op) {
  return op.kind == Kind::kSync || op.kind == Kind::kFolderSync;
}

// Where each change is made sure of: the first barrier after it that covers it, or the end.
std::vector<std::size_t> CoveredAt(const std::vector<FileOp>& log) {
  // The value for a change that is never made sure lies above the last crash point, log.size(), so
  // covered[i] < crash stays false even at the end of the log.
  std::vector<std::size_t> covered(log.size(), log.size() + 1);
  for (std::size_t i = 0; i < log.size(); ++i) {
    for (std::size_t j = i + 1; j < log.size(); ++j) {
      // Lost to a failed sync: never sure, whatever syncs after.
      if (IsData(log[i]) && log[j].kind == Kind::kSyncFailed && log[j].inode == log[i].inode) {
        break;
      }
      // A file's sync covers no entry and the folder's sync no data, so a new named file needs
      // both. A write at index 1 with its inode's sync at index 3 gets 3 and is sure from crash
      // point 4 on.
      const bool covers =
          (IsData(log[i]) && log[j].kind == Kind::kSync && log[j].inode == log[i].inode) ||
          (IsEntry(log[i]) && log[j].kind == Kind::kFolderSync);
      if (covers) {
        covered[i] = j;
        break;
      }
    }
  }
  return covered;
}

// A part of a write that may reach the disk alone.
struct Piece {
  // Index into the log. A truncation is one piece of size 0, since it is taken whole or not at
  // all.
  std::size_t op;
  uint64_t offset;
  std::size_t from;  // in the op's bytes
  std::size_t size;
};

// A folder in memory: contents are kept by inode and names point to them, so a file can be written
// before it has a name and a rename moves no bytes.
struct Replay {
  std::map<int, std::string> content;
  std::map<std::string, int> entries;
  char fill = '\0';

  explicit Replay(const std::map<std::string, std::string>& initial, char holeFill)
      : fill(holeFill) {
    // The files there at the start get -1, -2 and so on in name order. Two replays begun with the
    // same names thus agree on the ids, which lets lengths from DurableLengths be looked up with
    // another replay's entries.
    int id = -1;
    for (const auto& [name, bytes] : initial) {
      content[id] = bytes;
      entries[name] = id--;
    }
  }
  void Put(int inode, uint64_t offset, const char* bytes, std::size_t size) {
    std::string& file = content[inode];
    // A write past the end leaves a gap that reads as the fill byte.
    if (file.size() < offset) {
      file.resize(static_cast<std::size_t>(offset), fill);
    }
    // Overwrites what is there and lengthens the file by the rest: 6 bytes put at offset 8 of a
    // 10-byte file replace 2 and leave 14.
    file.replace(static_cast<std::size_t>(offset), std::min(size, file.size() - offset), bytes,
                 size);
  }
  void Apply(const FileOp& op) {
    switch (op.kind) {
      case Kind::kCreate:
        // Makes an empty content even for an unnamed file, because Files() looks inodes up with
        // at(), which throws for one that is absent.
        content[op.inode];
        if (!op.name.empty()) {
          content[op.inode].clear();
          entries[op.name] = op.inode;
        }
        break;
      case Kind::kWrite:
        Put(op.inode, op.offset, op.bytes.data(), op.bytes.size());
        break;
      case Kind::kTruncate:
        // A truncation that lengthens the file adds zeros, whatever the fill byte is.
        content[op.inode].resize(static_cast<std::size_t>(op.length), '\0');
        break;
      case Kind::kLink:
        entries[op.name] = op.inode;
        break;
      case Kind::kRename:
        if (const auto found = entries.find(op.name); found != entries.end()) {
          // The inode is copied before the erase ends the iterator's life. Erasing before
          // assigning also keeps the entry when both names are the same.
          const int inode = found->second;
          entries.erase(found);
          entries[op.to] = inode;
        }
        break;
      case Kind::kUnlink:
        entries.erase(op.name);
        break;
      default:
        break;
    }
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& [name, inode] : entries) {
      files[name] = content.at(inode);
    }
    return files;
  }
};

bool FolderSyncedBefore(const std::vector<FileOp>& log, std::size_t crashPoint) {
  for (std::size_t i = 0; i < crashPoint; ++i) {
    if (log[i].kind == Kind::kFolderSync) {
      return true;
    }
  }
  return false;
}

// Looks at changes before the crash point alone; a mark at the crash point itself was not reached.
int64_t LastMark(const std::vector<FileOp>& log, std::size_t crashPoint) {
  int64_t mark = -1;
  for (std::size_t i = 0; i < crashPoint; ++i) {
    if (log[i].kind == Kind::kMark) {
      mark = log[i].mark;
    }
  }
  return mark;
}

// How many bytes of each file from its start the synced changes alone put there: an image of
// which bytes are sure, where a hole or a truncation that lengthens the file is not.
std::map<int, uint64_t> DurableLengths(const std::map<std::string, std::string>& initial,
                                       const std::vector<FileOp>& log,
                                       const std::vector<std::size_t>& covered,
                                       std::size_t crashPoint) {
  constexpr char kSure = '\1';
  std::map<std::string, std::string> initialSure;
  for (const auto& [name, bytes] : initial) {
    initialSure[name] = std::string(bytes.size(), kSure);
  }
  Replay sure(initialSure, '\0');
  for (std::size_t i = 0; i < crashPoint; ++i) {
    // Creates are applied whether sure or not: the result is by inode, and whether a name survives
    // is for the caller's entries to say.
    if (log[i].kind == Kind::kCreate) {
      sure.Apply(log[i]);
    } else if (IsData(log[i]) && covered[i] < crashPoint) {
      FileOp op = log[i];
      op.bytes.assign(op.bytes.size(), kSure);
      sure.Apply(op);
    }
  }
  std::map<int, uint64_t> lengths;
  for (const auto& [inode, bytes] : sure.content) {
    // The first zero ends the sure part; without one, find gives npos and min picks the size. Sure
    // pieces at 0 to 511 and 1024 to 1535 give 512, because the gap between them is not sure.
    lengths[inode] = std::min(bytes.find('\0'), bytes.size());
  }
  return lengths;
}

std::map<std::string, uint64_t> DurableBytes(const std::map<int, uint64_t>& lengths,
                                             const std::map<std::string, int>& entries) {
  std::map<std::string, uint64_t> bytes;
  for (const auto& [name, inode] : entries) {
    const auto found = lengths.find(inode);
    // Two names linked to one inode get the same length.
    bytes[name] = found != lengths.end() ? found->second : 0;
  }
  return bytes;
}

}  // namespace

CrashSweep SweepFromEnvironment() {
  const char* sweep = std::getenv("KTV_CRASH_SWEEP");
  // Any other value, or none, gives the defaults. The order below is that of the fields of
  // CrashSweep: up to 14 pieces, thus 16384 subsets, are tried in full.
  if (sweep != nullptr && std::string(sweep) == "long") {
    // More checkpoints, of one sample to many sectors.
    return {14, 4096, 512, {1, 700, 3000, 2, 640, 1500, 900, 64, 2500, 300}};
  }
  return {};
}

std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadBytes(entry.path().string());
  }
  return files;
}

std::size_t ForEachPowerCutState(const std::map<std::string, std::string>& initial,
                                 const std::vector<FileOp>& log, const CrashSweep& sweep,
                                 const std::function<bool(const CrashState&)>& visit) {
  const std::vector<std::size_t> covered = CoveredAt(log);
  std::size_t visited = 0;
  // The last round, at log.size(), is a cut after the whole log, so an empty log still gives a
  // state.
  for (std::size_t crash = 0; crash <= log.size(); ++crash) {
    std::vector<Piece> pieces;
    std::vector<std::size_t> entries;  // unsure entry changes, in order
    bool linkUnsure = false;
    for (std::size_t i = 0; i < crash; ++i) {
      // Sure changes are in every state of this crash point and need no choice.
      if (covered[i] < crash) {
        continue;
      }
      if (IsData(log[i])) {
        if (log[i].kind == Kind::kTruncate) {
          pieces.push_back({i, 0, 0, 0});
          continue;
        }
        for (std::size_t from = 0; from < log[i].bytes.size();) {
          const uint64_t at = log[i].offset + from;
          // Pieces end at multiples of pieceBytes in the file, not in the write: with 512, 700
          // bytes at offset 44 become pieces of 468 and 232. pieceBytes must not be 0.
          const std::size_t size = std::min<std::size_t>(log[i].bytes.size() - from,
                                                         sweep.pieceBytes - at % sweep.pieceBytes);
          pieces.push_back({i, at, from, size});
          from += size;
        }
      } else if (IsEntry(log[i])) {
        entries.push_back(i);
        // Holds for the whole crash point, also for the states whose prefix leaves this entry out.
        linkUnsure = linkUnsure || log[i].kind == Kind::kLink ||
                     (log[i].kind == Kind::kCreate && log[i].name.starts_with(".ktv58-"));
      }
    }
    const std::map<int, uint64_t> lengths = DurableLengths(initial, log, covered, crash);
    // Every subset at a barrier and at the end; elsewhere only all of it, in order.
    const bool enumerate = crash == log.size() || IsBarrier(log[crash]);
    std::vector<std::vector<bool>> subsets;
    const std::size_t n = pieces.size();
    subsets.push_back(std::vector<bool>(n, true));
    if (enumerate && n <= sweep.allSubsetsUpTo) {
      // The bound leaves out the full mask, already added above: 2 pieces give masks 0, 1 and 2,
      // and none gives no further subset. The shift needs allSubsetsUpTo below 64.
      for (uint64_t mask = 0; mask + 1 < (uint64_t{1} << n); ++mask) {
        std::vector<bool> chosen(n);
        for (std::size_t b = 0; b < n; ++b) {
          chosen[b] = (mask >> b & 1) != 0;
        }
        subsets.push_back(chosen);
      }
    } else if (enumerate) {
      // Too many pieces for all subsets: for each piece, those before it, it alone, and all but
      // it. With the defaults, 9 pieces give 1 + 27 + 48 = 76 subsets, some of them equal.
      for (std::size_t cut = 0; cut < n; ++cut) {
        std::vector<bool> prefix(n, false);
        std::vector<bool> one(n, false);
        std::vector<bool> allBut(n, true);
        for (std::size_t b = 0; b < cut; ++b) {
          prefix[b] = true;
        }
        one[cut] = true;
        allBut[cut] = false;
        subsets.push_back(prefix);
        subsets.push_back(one);
        subsets.push_back(allBut);
      }
      // Seeded with the crash point, so a failing state comes again on the next run.
      std::mt19937_64 random(crash);
      for (std::size_t r = 0; r < sweep.randomSubsets; ++r) {
        std::vector<bool> chosen(n);
        for (std::size_t b = 0; b < n; ++b) {
          chosen[b] = (random() & 1) != 0;
        }
        subsets.push_back(chosen);
      }
    }
    const std::size_t lastPrefix = entries.size();
    // Entries are kept as a prefix of their order, combined with each data subset: 2 unsure
    // entries and 3 pieces give 3 * 8 = 24 states.
    for (std::size_t prefix = enumerate ? 0 : lastPrefix; prefix <= lastPrefix; ++prefix) {
      for (const std::vector<bool>& chosen : subsets) {
        // With pieces at 0 and 512 of a new file, taking just the second makes the first 512 bytes
        // stale; taking just the first leaves a shorter file.
        Replay replay(initial, kStaleByte);
        std::set<std::size_t> entriesTaken(entries.begin(), entries.begin() + prefix);
        std::size_t piece = 0;
        for (std::size_t i = 0; i < crash; ++i) {
          const FileOp& op = log[i];
          // Unnamed creates go through here too, so that a link taken later finds its content.
          if (covered[i] < crash || (!IsData(op) && !IsEntry(op))) {
            replay.Apply(op);
            continue;
          }
          if (IsEntry(op)) {
            if (entriesTaken.count(i) != 0) {
              replay.Apply(op);
            }
            continue;
          }
          // The cursor runs on across the log, which works because pieces were gathered in log
          // order under the same covered test. A piece not chosen must still be stepped over.
          for (; piece < n && pieces[piece].op == i; ++piece) {
            if (!chosen[piece]) {
              continue;
            }
            if (op.kind == Kind::kTruncate) {
              replay.Apply(op);
            } else {
              replay.Put(op.inode, pieces[piece].offset, op.bytes.data() + pieces[piece].from,
                         pieces[piece].size);
            }
          }
        }
        CrashState state;
        state.files = replay.Files();
        state.durableBytes = DurableBytes(lengths, replay.entries);
        state.lastMark = LastMark(log, crash);
        state.crashPoint = crash;
        state.hiddenNameAllowed = linkUnsure;
        state.nameCheckUnsure = !FolderSyncedBefore(log, crash);
        state.what = "power cut before change " + std::to_string(crash) + " of " +
                     std::to_string(log.size()) + ", " + std::to_string(prefix) + " of " +
                     std::to_string(lastPrefix) + " unsure entries";
        ++visited;
        if (!visit(state)) {
          return visited;
        }
      }
    }
  }
  return visited;
}

std::size_t ForEachKillState(const std::map<std::string, std::string>& initial,
                             const std::vector<FileOp>& log, std::size_t pageBytes,
                             const std::function<bool(const CrashState&)>& visit) {
  const std::vector<std::size_t> covered = CoveredAt(log);
  std::size_t visited = 0;
  // A kill loses nothing the kernel already has, so gaps read as zeros, not as stale bytes.
  Replay replay(initial, '\0');
  // Hidden files made with a name (where the file system has no unnamed ones) and still there.
  std::set<std::string> named;
  for (std::size_t crash = 0; crash <= log.size(); ++crash) {
    // The calls so far, and the write under way cut after each of its pages but the last.
    std::vector<std::size_t> cuts = {0};
    if (crash < log.size() && log[crash].kind == Kind::kWrite) {
      const FileOp& op = log[crash];
      // Starts at the first page boundary after the offset, so no cut is 0. With pages of 4096,
      // 5000 bytes at offset 5000 are cut after 3192. A boundary at the write's end is left out,
      // being the next crash point's state.
      for (uint64_t boundary = (op.offset / pageBytes + 1) * pageBytes;
           boundary < op.offset + op.bytes.size(); boundary += pageBytes) {
        cuts.push_back(static_cast<std::size_t>(boundary - op.offset));
      }
    }
    const std::map<int, uint64_t> lengths = DurableLengths(initial, log, covered, crash);
    for (const std::size_t cut : cuts) {
      // A copy, since the carried replay must stay as it was before this change for the other
      // cuts.
      Replay cutReplay = replay;
      if (cut != 0) {
        cutReplay.Put(log[crash].inode, log[crash].offset, log[crash].bytes.data(), cut);
      }
      CrashState state;
      state.files = cutReplay.Files();
      state.durableBytes = DurableBytes(lengths, cutReplay.entries);
      state.lastMark = LastMark(log, crash);
      state.crashPoint = crash;
      // Either the link was the very last change and its rename has not come, or a hidden file
      // made by name is still there.
      state.hiddenNameAllowed = (crash > 0 && log[crash - 1].kind == Kind::kLink) || !named.empty();
      state.nameCheckUnsure = !FolderSyncedBefore(log, crash);
      state.what = "kill before change " + std::to_string(crash) + " of " +
                   std::to_string(log.size()) +
                   (cut != 0 ? ", its write cut after " + std::to_string(cut) + " bytes" : "");
      ++visited;
      if (!visit(state)) {
        return visited;
      }
    }
    if (crash < log.size()) {
      const FileOp& op = log[crash];
      // Applied after the states are visited, so they show the folder before this change.
      replay.Apply(op);
      if (op.kind == Kind::kCreate && op.name.starts_with(".ktv58-")) {
        named.insert(op.name);
      } else if (op.kind == Kind::kRename || op.kind == Kind::kUnlink) {
        named.erase(op.name);
      }
    }
  }
  return visited;
}

CrashState FinalState(const std::map<std::string, std::string>& initial,
                      const std::vector<FileOp>& log) {
  CrashState last;
  // The last state visited is the one at the end of the log. The huge page size merely spares the
  // cut writes on the way there.
  ForEachKillState(initial, log, std::size_t{1} << 40, [&](const CrashState& state) {
    last = state;
    return true;
  });
  return last;
}

void Materialize(const CrashState& state, const std::string& folder) {
  // The folder must exist already, and everything in it is removed, subfolders included.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::remove_all(entry.path());
  }
  for (const auto& [name, bytes] : state.files) {
    WriteBytes(folder + "/" + name, bytes);
  }
}

}  // namespace ktv::test
