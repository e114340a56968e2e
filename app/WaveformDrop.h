#pragma once

// What a drag onto the window may carry: exactly one local recording the window opens.

#include <string>

class QMimeData;

namespace ktv {

// The local path of the single *.zdw, *.wav or *.sr file (any letter case) in data, or
// empty when it holds anything else: no file, several, a remote one, another kind.
std::string DroppedWaveformPath(const QMimeData& data);

}  // namespace ktv
