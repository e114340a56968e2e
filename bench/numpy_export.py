"""What a user would write instead of `ktv58 export`: the same CSV bytes with numpy.savetxt."""
import sys

import numpy

samples = numpy.fromfile(sys.argv[1], "<f8", offset=256)
numpy.savetxt(sys.argv[2], samples, fmt="%.5f", newline="\r\n")
