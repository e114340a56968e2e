#pragma once

// What the command-line tool draws of a waveform file (`ktv58 render`), run as
// the program it is, for holding it to the window's own image.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <string>

namespace ktv::test {

// The tool's picture of path, written to output, in the window's pixel format;
// a null image when it wrote none (its messages in the failure).
inline QImage ToolPicture(const std::string& path, const QString& output,
                          const QStringList& options) {
  QFile::remove(output);
  QProcess tool;
  tool.start(KTV58_PROGRAM,
             QStringList{"render", QString::fromStdString(path), "-o", output} + options);
  EXPECT_TRUE(tool.waitForFinished(60000));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  return QImage(output).convertToFormat(QImage::Format_RGB32);
}

}  // namespace ktv::test
