"""Reads a `--time --header` CSV file with pandas and compares it with the expected samples
at the given rate, the times exactly or, with a fourth argument, within that many seconds.
Prints: columns dtypes count volts-equal times-equal."""
import sys

import numpy
import pandas

path, expected_path, rate = sys.argv[1], sys.argv[2], int(sys.argv[3])
tolerance = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
frame = pandas.read_csv(path)
volts = numpy.fromfile(expected_path, "<f8")
rounded = numpy.array([float("%.5f" % v) for v in volts])
times = numpy.arange(len(volts)) / rate
print(list(frame.columns), frame.dtypes.tolist(), len(frame),
      numpy.array_equal(frame.volts.to_numpy(), rounded),
      numpy.array_equal(frame.time_s.to_numpy(), times) if tolerance == 0.0 else
      bool(numpy.all(numpy.abs(frame.time_s.to_numpy() - times) <= tolerance)))
