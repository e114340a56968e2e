#pragma once

// The index cache kept within a size: each long recording ever opened leaves about 0.8 % of
// its size in the user's cache folder, so without a bound a month of daily logs would hold
// gigabytes there. The entries least recently used go first (an entry's modification time is
// set when it is stored and each time it is used); a temporary file left by a store that was
// killed goes once it is an hour old. Nothing but the cache's own names is ever touched.

#include <cstdint>
#include <string>

namespace ktv {

// What the cache folder may hold: 2 GiB.
inline constexpr uint64_t kIndexCacheBudget = uint64_t{2} << 30;

// Removes entries of `folder`, oldest use first, until the entries hold at most `budget`
// bytes; the entry at `keep` (the one just stored) stays whatever its size. Failures only
// leave more behind.
void TrimIndexCache(const std::string& folder, uint64_t budget, const std::string& keep);

}  // namespace ktv
