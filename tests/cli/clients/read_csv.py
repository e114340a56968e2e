"""Reads a `--time --header` CSV file with pandas and compares it with the expected samples
at the given rate. Prints: columns dtypes count volts-equal times-equal."""
import sys

import numpy
import pandas

path, expected_path, rate = sys.argv[1], sys.argv[2], int(sys.argv[3])
frame = pandas.read_csv(path)
volts = numpy.fromfile(expected_path, "<f8")
rounded = numpy.array([float("%.5f" % v) for v in volts])
times = numpy.arange(len(volts)) / rate
print(list(frame.columns), frame.dtypes.tolist(), len(frame),
      numpy.array_equal(frame.volts.to_numpy(), rounded),
      numpy.array_equal(frame.time_s.to_numpy(), times))
