"""What a user would write instead of `ktv58 info`: the samples of a .zdw file with numpy."""
import sys

import numpy

samples = numpy.fromfile(sys.argv[1], "<f8", offset=256)
print(samples.mean(), samples.std(ddof=1), samples.min(), samples.max())
