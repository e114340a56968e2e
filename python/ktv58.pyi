"""The KTV-58 instrument and its recordings as numpy arrays."""

import datetime
import os
from types import TracebackType
from typing import Iterator, NamedTuple, Optional, Tuple, Type, Union

import numpy
import numpy.typing

__version__: str

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Simulate = Union[None, bool, str]
_Volts = numpy.typing.NDArray[numpy.float64]
_Duration = Union[str, float, datetime.timedelta]

class Error(Exception):
    message: str
    cause: str
    status: Optional[int]
    def __init__(self, text: str, status: Optional[int] = ...) -> None: ...

class DeviceError(Error): ...

class LinkError(DeviceError):
    samples: Optional[_Volts]
    def __init__(
        self, text: str, status: Optional[int] = ..., samples: Optional[_Volts] = ...
    ) -> None: ...

class FileError(Error):
    errno: int
    path: Optional[str]
    def __init__(self, text: str, errno: int = ..., path: Optional[str] = ...) -> None: ...

class Interrupted(KeyboardInterrupt):
    samples: Optional[_Volts]
    summary: Optional[Summary]
    def __init__(
        self, text: str, samples: Optional[_Volts] = ..., summary: Optional[Summary] = ...
    ) -> None: ...

class CalibrationPoint(NamedTuple):
    code: int
    volts: float

class Summary(NamedTuple):
    count: int  # type: ignore[assignment]
    dc_average: Optional[float]
    ac_rms: Optional[float]
    maximum: Optional[float]
    minimum: Optional[float]
    peak_to_peak: Optional[float]

def instruments(simulate: _Simulate = None) -> list[str]: ...
def clock_rate(clock: str) -> Optional[float]: ...

class Stream:
    def __iter__(self) -> Stream: ...
    def __next__(self) -> _Volts: ...
    def close(self) -> None: ...
    def __enter__(self) -> Stream: ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...
    @property
    def closed(self) -> bool: ...
    @property
    def block(self) -> int: ...
    @property
    def delivered(self) -> int: ...

class Instrument:
    def __init__(self, serial: Union[None, int, str] = None, simulate: _Simulate = None) -> None: ...
    def __enter__(self) -> Instrument: ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    @property
    def serial(self) -> str: ...
    @property
    def calibration(self) -> Tuple[CalibrationPoint, ...]: ...
    def record(
        self,
        clock: str = "50kHz",
        *,
        count: int,
        trigger: Optional[str] = None,
        threshold: Optional[float] = None,
    ) -> _Volts: ...
    def stream(
        self,
        clock: str,
        block: int = 1000,
        *,
        trigger: Optional[str] = None,
        threshold: Optional[float] = None,
        buffer: float = 10.0,
    ) -> Stream: ...
    def record_to(
        self,
        path: _Path,
        clock: str,
        *,
        count: Optional[int] = None,
        duration: Optional[_Duration] = None,
        trigger: Optional[str] = None,
        threshold: Optional[float] = None,
    ) -> Summary: ...

class Recording:
    @property
    def rate(self) -> Optional[float]: ...
    @property
    def count(self) -> int: ...
    @property
    def clock(self) -> Optional[str]: ...
    @property
    def trigger(self) -> Optional[str]: ...
    @property
    def threshold(self) -> float: ...
    @property
    def kind(self) -> str: ...
    @property
    def description(self) -> str: ...
    @property
    def note(self) -> Optional[str]: ...
    @property
    def serial(self) -> Optional[str]: ...
    @property
    def start(self) -> Optional[datetime.datetime]: ...
    @property
    def samples(self) -> numpy.typing.NDArray[Union[numpy.float32, numpy.float64]]: ...
    @property
    def closed(self) -> bool: ...
    def read(self, start: Optional[int] = None, stop: Optional[int] = None) -> _Volts: ...
    def summary(self) -> Summary: ...
    def to_csv(self, path: _Path, *, time: bool = False, header: bool = False) -> None: ...
    def save(self, path: _Path) -> None: ...
    def close(self) -> None: ...
    def __enter__(self) -> Recording: ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...
    def __len__(self) -> int: ...

def open(path: _Path) -> Recording: ...
