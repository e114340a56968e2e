/*
 * Declares one factory per file format, so MakeSampleWriter can choose a writer without seeing the
 * concrete classes. Each hands ownership to the caller as a SampleWriter, which still has to be
 * opened.
 */
#pragma once

// The three formats of SampleWriter, made by MakeSampleWriter.

#include <memory>

#include "files/SampleWriter.h"

namespace ktv {

std::unique_ptr<SampleWriter> MakeCsvSampleWriter(const RecordingInfo& info,
                                                  const SampleFileOptions& options);
std::unique_ptr<SampleWriter> MakeWavSampleWriter(const RecordingInfo& info,
                                                  const SampleFileOptions& options);
std::unique_ptr<SampleWriter> MakeWaveformSampleWriter(const RecordingInfo& info,
                                                       const SampleFileOptions& options);

}  // namespace ktv
