#pragma once

// What a crash could leave of a folder, from the log of changes a writer made to it (in the
// spirit of SQLite's crash tests and the ALICE study of application crash consistency).
//
// A power cut: every change that a completed sync covered is on the disk (a file's writes
// and truncations by its fsync or fdatasync, the folder's entries by the folder's fsync);
// of the rest any subset of the file's data may be there, in pieces of a disk sector,
// and of the entries any first part in order (a journal keeps their order); a piece of a
// file that is missing reads as stale bytes, not zeros. A change that a failed sync was to
// cover stays unsure for good: no later sync vouches for it. A kill: every call made so far, in
// order, and the write under way cut at a page boundary, where the kernel stops a killed
// writer.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ScriptedFileOperations.h"

namespace ktv::test {

struct CrashSweep {
  std::size_t allSubsetsUpTo = 8;  // unsynced pieces up to which every subset is tried
  std::size_t randomSubsets = 48;  // beyond that, these many random ones besides the others
  std::size_t pieceBytes = 512;
  // The samples a swept recording appends before each checkpoint (the last before Finish):
  // pieces of a few sectors, so that they can reach the disk in any order.
  std::vector<std::size_t> recordingPieces = {700, 640, 900, 300};
};

// The short sweep of make test, or the long one when KTV_CRASH_SWEEP=long (make soak).
CrashSweep SweepFromEnvironment();

// The byte a missing piece of a file reads as.
inline constexpr char kStaleByte = 0x5A;

struct CrashState {
  std::map<std::string, std::string> files;  // by name
  // For each name, how many bytes from the start the disk is sure to hold as a completed
  // sync (or the start) left them.
  std::map<std::string, uint64_t> durableBytes;
  int64_t lastMark = -1;       // the last mark logged before the crash, -1 if none
  std::size_t crashPoint = 0;  // changes of the log made before it
  // A hidden name may be left: a new file was linked but its rename is not yet sure.
  bool hiddenNameAllowed = false;
  // No sync of the folder came before: a new name's check (created and removed at once) may
  // have left an empty file under it.
  bool nameCheckUnsure = false;
  std::string what;  // for messages: which state this is
};

// The files of a folder now, by name.
std::map<std::string, std::string> FolderFiles(const std::string& folder);

// Every state a power cut at any point of the log could leave; visit gives false to stop.
// Gives how many states were visited.
std::size_t ForEachPowerCutState(const std::map<std::string, std::string>& initial,
                                 const std::vector<FileOp>& log, const CrashSweep& sweep,
                                 const std::function<bool(const CrashState&)>& visit);

// Every state a kill at any point of the log could leave (no power cut: what the calls did
// is all there); visit gives false to stop. Gives how many states were visited.
std::size_t ForEachKillState(const std::map<std::string, std::string>& initial,
                             const std::vector<FileOp>& log, std::size_t pageBytes,
                             const std::function<bool(const CrashState&)>& visit);

// The folder as the log leaves it when nothing crashes.
CrashState FinalState(const std::map<std::string, std::string>& initial,
                      const std::vector<FileOp>& log);

// Puts a state's files into `folder`, which holds nothing else afterwards.
void Materialize(const CrashState& state, const std::string& folder);

}  // namespace ktv::test
