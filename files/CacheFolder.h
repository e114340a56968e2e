#pragma once

// The user's cache folder for what can always be made again from a recording: the summary
// index of a file, and the samples of a compressed sigrok session unpacked for reading at
// random.

#include <string>

namespace ktv {

// $XDG_CACHE_HOME/ktv58 (an absolute XDG_CACHE_HOME only, as the XDG rules say), else
// $HOME/.cache/ktv58; empty when neither is set.
std::string CacheFolder();

// Creates the folder and its missing parents, private to the user; true when it is there.
bool MakeFolders(const std::string& path);

// A file with no name in `folder` (made if missing), gone when closed: O_TMPFILE where the
// file system has it, else created and unlinked at once. -1 with errno when it cannot be.
int OpenUnlinkedTemporary(const std::string& folder);

}  // namespace ktv
