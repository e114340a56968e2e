// What `ktv58 <command> --help` prints: every option with every value it takes, examples,
// and the exit statuses. The lists of clocks, triggers and formats come from the tables the
// options are parsed with, so help and parser never tell two stories.
#include <string>

#include "cli/CommandTable.h"
#include "cli/OptionValues.h"
#include "device/backends/simulated/SimulationSetup.h"
#include "files/SampleWriter.h"
#include "numtext/DurationText.h"

namespace ktv {

namespace {

const std::string kOutputHelp =
    "  -o, --output OUT      the output: a file, - for standard output, or any path the\n"
    "                        system can open (/dev/stdout, /dev/null, a FIFO); a regular\n"
    "                        file is replaced only by a complete (record: valid) new one\n"
    "  --format F            csv, wav, sr (export only) or zdw, in any letter case;\n"
    "                        default: OUT's extension (.csv .wav .sr .zdw, any case); csv\n"
    "                        for - and for what is not a regular file; any other\n"
    "                        extension is refused\n"
    "  --time                csv: a first column with each sample's time in seconds (its\n"
    "                        index for an edge clock)\n"
    "  --header              csv: a first line naming the columns (time_s,volts)\n"
    "  --line-ending E       csv: crlf (default, the window's export byte for byte) or lf\n"
    "  --bits B              wav: 32 (default) or 64 for IEEE float volts; 16 or 24 for\n"
    "                        integer PCM that audio tools read unclipped: volts = code x\n"
    "                        full scale / 2^(B-1), the full scale in the file's comment\n"
    "                        (full_scale=V)\n";

// Words after a 24-column indent, lines of at most 80 columns.
std::string Wrapped(const std::string& words) {
  const std::string indent(24, ' ');
  std::string text = indent;
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < words.size();) {
    std::size_t end = words.find(' ', at);
    if (end == std::string::npos) {
      end = words.size();
    }
    const std::string word = words.substr(at, end - at);
    if (text.size() - lineStart > indent.size() && text.size() - lineStart + 1 + word.size() > 80) {
      text += "\n";
      lineStart = text.size();
      text += indent;
    } else if (text.size() - lineStart > indent.size()) {
      text += ' ';
    }
    text += word;
    at = end + 1;
  }
  return text + "\n";
}

std::string SimulateHelp() {
  return "  --simulate[=SETUP]    simulated instruments instead of USB (ktv58 --help lists\n"
         "                        SETUP); --simulate or --simulate= is one default instrument\n";
}

std::string InfoHelp() {
  return "Prints the settings and the summary of each recording, as the window shows them:\n"
         "clock, sample count, trigger, threshold, total time, DC average, AC rms,\n"
         "maximum, minimum, peak to peak, and the instrument's serial and the start time\n"
         "(UTC) where the file holds them.\n"
         "\n"
         "  FILE...               .zdw waveform files and our .wav files (float or integer\n"
         "                        PCM), told apart by their content; - reads one from\n"
         "                        standard input as a stream\n"
         "  --json                one JSON array on stdout, an object per file: file, format,\n"
         "                        sample_count, sample_rate_hz (null for an edge clock),\n"
         "                        clock, trigger, threshold_v, total_time_s, dc_average_v,\n"
         "                        ac_rms_v, maximum_v, minimum_v, peak_to_peak_v, serial,\n"
         "                        start_time, ... and texts, the values as info prints them;\n"
         "                        numbers in volts, seconds and hertz, null for what does not\n"
         "                        exist (no sample, no serial) and for NaN\n"
         "\n"
         "examples:\n"
         "  ktv58 info run.zdw\n"
         "  ktv58 info --json day1.wav day2.wav | python3 -m json.tool\n"
         "  ktv58 record --clock 1kHz --count 100 -o - --format wav | ktv58 info -\n";
}

std::string ExportHelp() {
  return "Converts a recording to another format, every sample, of any length.\n"
         "\n"
         "  IN                    a .zdw waveform file or one of our .wav files; - reads one\n"
         "                        from standard input as a stream\n" +
         kOutputHelp +
         "                        the full scale: the input's own for integer PCM, else\n"
         "                        the largest magnitude among its samples (IN must be a\n"
         "                        file to find it)\n"
         "  --json                a failure as one JSON object on stderr\n"
         "\n"
         "examples:\n"
         "  ktv58 export run.zdw -o run.csv\n"
         "  ktv58 export run.zdw -o - --time --header --line-ending lf | head\n"
         "  ktv58 export long.wav -o audio.wav --bits 24\n"
         "  ktv58 export run.wav -o run.sr\n";
}

std::string ListHelp() {
  return "Prints the serial number of every attached KTV-58, one a line, in the driver's\n"
         "order; an instrument on the bus that cannot be opened is named on stderr with\n"
         "the fix.\n"
         "\n"
         "  --json                {\"instruments\": [{\"serial\": \"1001\"}, ...], \"problems\":\n"
         "                        [...]} on stdout\n" +
         SimulateHelp() +
         "\n"
         "examples:\n"
         "  ktv58 list\n"
         "  ktv58 list --json --simulate=\"serial=7;serial=8\"\n";
}

std::string CalibrationHelp() {
  return "Prints the six calibration points of an instrument's EEPROM, one a line: index,\n"
         "code, volts (%.17g).\n"
         "\n"
         "  --serial N            the instrument's serial number, 1 to 2147483647 (default:\n"
         "                        the first KTV-58 listed)\n"
         "  --json                {\"serial\": ..., \"points\": [{\"code\": ..., \"volts\": ...},\n"
         "                        ...], \"lowest_v\": ..., \"highest_v\": ...} on stdout:\n"
         "                        the points and the range any code converts to\n" +
         SimulateHelp() +
         "\n"
         "examples:\n"
         "  ktv58 calibration --serial 1001\n"
         "  ktv58 calibration --json --simulate\n";
}

std::string RecordHelp() {
  return "One recording, as the window's Start makes it, of any length; the serial of the\n"
         "instrument and the start time go into the file where its format has room (wav).\n"
         "\n"
         "  --clock C             the sampling clock, in any letter case:\n" +
         Wrapped(ClockNames().substr(0, ClockNames().find(" Edge-On"))) +
         "                        (every n-th of the instrument's 50000 frames a second), or\n"
         "                        Edge-On Edge-Off: a sample at each rising or falling edge\n"
         "                        of the flag input\n"
         "  --count N             how many samples: 1 to 9223372036854775807, a zdw file 1 to\n"
         "                        1000000\n"
         "  --duration D          every sample taken within D from the trigger, in the\n"
         "                        instrument's own time: " +
         kDurationForms +
         "\n"
         "                        (parts d h m|min s ms in falling order; a plain number is\n"
         "                        seconds). Without --count and --duration the recording\n"
         "                        runs until Ctrl-C, SIGTERM or SIGHUP (a zdw file stops at\n"
         "                        1000000 samples and says so)\n"
         "  --trigger T           start when the signal meets T, in any letter case:\n"
         "                        Level-H Level-L (above, below the threshold), Slope-Rising\n"
         "                        Slope-Falling (crossing it upwards, downwards), Edge-On\n"
         "                        Edge-Off (the flag's rising, falling edge; internal clocks\n"
         "                        only)\n"
         "  --threshold V         the level or slope trigger's threshold, needed by those and\n"
         "                        refused without them: 1.5, 1V, -250mV, 2.5e-1V; one outside\n"
         "                        what the instrument can measure is warned of\n"
         "  --trigger-timeout D   fail (exit 1) when the trigger has not come within D of the\n"
         "                        instrument's time (" +
         kDurationForms +
         "; at\n"
         "                        most 23h51m39s); default: wait until stopped\n"
         "  --serial S            the instrument's serial number (default: the first KTV-58\n"
         "                        listed, which must then be free)\n" +
         kOutputHelp +
         "                        the full scale: the largest magnitude the instrument's\n"
         "                        calibration can give, so no sample is clipped\n"
         "  --sync-interval D     the file is on the disk at least every D (default 1s):\n"
         "                        500ms, 5s, 1m\n"
         "  --json                the result as one JSON object on stdout (file, format,\n"
         "                        samples, complete, stopped_by, serial, start_time, ...), a\n"
         "                        failure as one on stderr; no progress line\n" +
         SimulateHelp() +
         "\n"
         "On a terminal stderr shows elapsed time, samples, rate, file size and the time\n"
         "left, or what a trigger waits for and the signal so far; the last line says how\n"
         "many samples were kept in which file.\n"
         "\n"
         "examples:\n"
         "  ktv58 record --clock 10kHz --count 100000 -o run.wav\n"
         "  ktv58 record --clock 1kHz --duration 1h30m -o day.csv --time --header\n"
         "  ktv58 record --clock 50kHz --duration 2s --trigger level-h --threshold 250mV \\\n"
         "      --trigger-timeout 30s -o shot.zdw\n"
         "  ktv58 record --clock 25kHz --duration 10m -o - --format wav --bits 16 | sox -t wav "
         "- out.flac\n";
}

std::string RenderHelp() {
  return "Draws the window's plot image of a waveform file, without a display.\n"
         "\n"
         "  FILE.zdw              the waveform file\n"
         "  -o FILE.png           the image; PNG only, by the name's extension (any case)\n"
         "  --zoom LEVEL          zoom steps in from the whole recording (default 0)\n"
         "  --cursor SAMPLE       the cursor's sample (default 0)\n"
         "  --size N              scaled to N pixels on its longest side, 1 to 4096\n"
         "  --json                a failure as one JSON object on stderr\n"
         "\n"
         "examples:\n"
         "  ktv58 render run.zdw -o run.png\n"
         "  ktv58 render run.zdw -o thumb.png --size 256\n";
}

std::string DoctorHelp() {
  return "Checks what stands between a plugged-in KTV-58 and a recording: the driver\n"
         "libraries, the udev rule, the FTDI devices on the bus, a KTV-58 opened and its\n"
         "calibration read; one line each, ok or problem with the fix. Exit status 0 only\n"
         "when a KTV-58 can be opened and its calibration read.\n"
         "\n"
         "example:\n"
         "  ktv58 doctor\n";
}

}  // namespace

std::string ExitStatusHelp() {
  return "exit status:\n"
         "  0    done as asked (an open-ended recording stopped by a signal included)\n"
         "  1    failure: the message on stderr, then its cause in English (with --json one\n"
         "       object whose class is not_found, not_openable, link_lost, write_error,\n"
         "       bad_file or trigger_timeout); a recording keeps the samples it took\n"
         "  2    usage error (class usage)\n"
         "  129, 130, 143\n"
         "       a recording with --count or --duration stopped early by SIGHUP, SIGINT\n"
         "       (Ctrl-C) or SIGTERM: 128 + the signal's number; its file is finished\n";
}

std::string CommandHelp(const CommandEntry& command) {
  const std::string name = command.name;
  std::string text = UsageLine(command) + "\n\n";
  if (name == "info") {
    text += InfoHelp();
  } else if (name == "export") {
    text += ExportHelp();
  } else if (name == "list") {
    text += ListHelp();
  } else if (name == "calibration") {
    text += CalibrationHelp();
  } else if (name == "record") {
    text += RecordHelp();
  } else if (name == "render") {
    text += RenderHelp();
  } else {
    text += DoctorHelp();
  }
  return text + "\n" + ExitStatusHelp();
}

}  // namespace ktv
