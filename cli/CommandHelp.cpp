// What `ktv58 <command> --help` prints: every option with every value it takes, examples,
// and the exit statuses. The lists of clocks, triggers and formats come from the tables the
// options are parsed with, so help and parser never tell two stories.
#include <string>

#include "cli/CommandTable.h"
#include "cli/OptionValues.h"
#include "device/backends/simulated/SimulationSetup.h"
#include "files/SampleWriter.h"
#include "numtext/DurationText.h"
#include "view/measure/Spectrum.h"
#include "view/measure/SpectrumWindow.h"

namespace ktv {

namespace {

// The widest line Wrap builds from several words; a single word that is too long is left whole and
// runs past it. Lengths are counted in bytes, which equal columns as long as the text is ASCII.
constexpr std::size_t kWidth = 79;
// The column where descriptions start. Option wants two blanks before it, so an option of up to 20
// characters (2 + 20 + 2 = 24) gets its description on the same line; the longest one here,
// --trigger-timeout D, has 19.
constexpr std::size_t kIndent = 24;

// Words from column `indent` on, lines of at most kWidth columns, the first line continuing
// `line` (which already holds `line.size()` columns).
std::string Wrap(std::string line, const std::string& words, std::size_t indent) {
  // `text` holds the finished lines, `line` the one still being filled.
  std::string text;
  std::size_t at = 0;
  // True while the current line holds nothing but its prefix or indent. The next word then joins
  // it with no space added, so a prefix such as "  0    " must bring its own blanks, and with no
  // width check, so an overlong word does not leave an empty line before it.
  bool first = true;
  // `at` equals the size after a trailing space, where substr still gives an empty word, and is
  // size + 1 after the last word, which ends the loop. Empty `words` take one turn and add
  // nothing.
  while (at <= words.size()) {
    // Spaces are the only separators. A newline inside `words` would stay part of a word and count
    // as a column, so callers pass running text without line breaks.
    std::size_t end = words.find(' ', at);
    if (end == std::string::npos) {
      end = words.size();
    }
    const std::string word = words.substr(at, end - at);
    at = end + 1;
    // Two spaces in a row give an empty word; skipping it makes any run of spaces come out as one.
    if (word.empty()) {
      continue;
    }
    // The 1 is the space before the word: a line of 70 columns takes a word of 8 letters (70 + 1 +
    // 8 = 79) and sends one of 9 to the next line.
    if (!first && line.size() + 1 + word.size() > kWidth) {
      text += line + "\n";
      line = std::string(indent, ' ');
      // The word that did not fit is added below, straight after the indent, without a space that
      // would push it one column out of line.
      first = true;
    }
    if (!first) {
      line += ' ';
    }
    line += word;
    first = false;
  }
  // The last line is still in `line`, not in `text`. With no words it is the bare prefix, so the
  // result ends in a newline in every case, and the help texts rely on that when they join blocks.
  return text + line + "\n";
}

// "  -o, --output OUT    the output ...", the description wrapped beside the option.
std::string Option(const std::string& option, const std::string& description) {
  std::string line = "  " + option;
  // An option too long to leave two blanks before the description stands on a line of its own, and
  // the description starts below it at the same column as the others.
  if (line.size() + 2 > kIndent) {
    return line + "\n" + Wrap(std::string(kIndent, ' '), description, kIndent);
  }
  // Pads to the description's column; the check above leaves at most 22 characters here, so resize
  // never cuts the option short.
  line.resize(kIndent, ' ');
  return Wrap(line, description, kIndent);
}

// Running text from the first column. It ends its last line itself, so a "\n" added after it is a
// blank line, not a line end.
std::string Paragraph(const std::string& text) {
  return Wrap("", text, 0);
}

// Starts with its own blank line, so callers put none before it. The lines are not wrapped,
// because a command broken at a space could not be pasted into a shell; a long one is split by
// hand into two entries, the first ending in a backslash.
std::string Examples(std::initializer_list<const char*> lines) {
  std::string text = "\nexamples:\n";
  for (const char* line : lines) {
    text += std::string("  ") + line + "\n";
  }
  return text;
}

// The options that export (`exporting` true) and record (false) share. The flag picks the wording
// where they differ: sr is offered to export alone, and the full scale of integer PCM comes from
// the input's samples there but from the instrument's calibration in a recording, whose samples
// are not known when it starts.
std::string OutputHelp(bool exporting) {
  // The std::string around each choice is needed because two character pointers cannot be joined
  // with +. The format names and the extensions are two separate lists in one description, so a
  // new format goes into both. The --bits formula by example: at 16 bits and a full scale of 2 V,
  // code 16384 is 16384 x 2 / 2^15 = 1 V.
  return Option("-o, --output OUT",
                "the output: a file, - for standard output, or any path the system can open "
                "(/dev/stdout, /dev/null, a FIFO); a regular file is replaced only by a " +
                    std::string(exporting ? "complete" : "valid") + " new one") +
         Option("--format F", std::string(exporting ? "csv, wav, sr or zdw" : "csv, wav or zdw") +
                                  ", in any letter case; default: OUT's extension (" +
                                  (exporting ? ".csv .wav .sr .zdw" : ".csv .wav .zdw") +
                                  ", any case); csv for - and for what is not a regular file; "
                                  "any other extension is refused") +
         Option("--time",
                "csv: a first column with each sample's time in seconds (its index for an edge "
                "clock; at a file's own rate R, i/R to the nanosecond)") +
         Option("--header", "csv: a first line naming the columns (time_s,volts)") +
         Option("--line-ending E",
                "csv: crlf (the default, the window's export byte for byte) or lf, in any "
                "letter case") +
         Option("--bits B",
                "wav: 32 (the default) or 64 for IEEE float volts; 16 or 24 for integer PCM "
                "that audio tools read unclipped: volts = code x full scale / 2^(B-1), the full "
                "scale in the file's comment (full_scale=V); " +
                    std::string(exporting ? "the full scale is the input's own for integer "
                                            "PCM, else the largest magnitude among its samples "
                                            "(IN must then be a file)"
                                          : "the full scale is the largest magnitude the "
                                            "instrument's calibration can give, so no sample "
                                            "is clipped"));
}

// Shared by list, calibration and record. It sends the reader to the general help for SETUP, so
// HelpText has to go on printing that description.
std::string SimulateHelp() {
  return Option("--simulate[=SETUP]",
                "simulated instruments instead of USB (ktv58 --help lists SETUP); --simulate "
                "alone is one default instrument");
}

std::string InfoHelp() {
  // The order used by most of these texts: what the command does, a blank line, its options, its
  // examples. The JSON keys are spelled out here by hand, so a key renamed in the command's output
  // has to be renamed here too.
  return Paragraph(
             "Prints the settings and the summary of each recording, as the window shows them: "
             "clock, sample count, trigger, threshold, total time, DC average, AC rms, maximum, "
             "minimum, peak to peak, and the instrument's serial and the start time (UTC) "
             "where the file holds them.") +
         "\n" +
         Option("FILE...",
                "recordings: .zdw waveform files, WAV files, sigrok sessions, told apart by "
                "their content; - reads a WAV or .zdw from standard input as a stream, and so "
                "is any path that is not a regular file (a FIFO, <(...), /dev/stdin); a file "
                "that cannot be read is reported and the others are still summed, with exit "
                "status 1") +
         Option("--json",
                "one JSON array on stdout, an object per file: file, format, sample_count, "
                "sample_rate_hz (null for an edge clock), clock, trigger, threshold_v, "
                "total_time_s, dc_average_v, ac_rms_v, maximum_v, minimum_v, peak_to_peak_v, "
                "serial, start_time, ... and texts, the values as info prints them; numbers "
                "in volts, seconds and hertz, null for what does not exist (no sample, no "
                "serial) and for NaN; threshold_v only for a level or slope trigger; a file that "
                "cannot be read is one failure object on stderr naming it (file)") +
         Examples({"ktv58 info run.zdw", "ktv58 info --json day1.wav day2.wav",
                   "ktv58 record --clock 1kHz --count 100 -o - --format wav | ktv58 info -"});
}

// Takes the output options from OutputHelp in their export wording. Scaling by the largest
// magnitude needs all samples read before the first can be converted, which is why --bits asks for
// a file there while IN otherwise may be a stream.
std::string ExportHelp() {
  return Paragraph("Converts a recording to another format, every sample, of any length.") + "\n" +
         Option("IN",
                "a recording (.zdw, WAV, sigrok session); - reads a WAV or .zdw from standard "
                "input as a stream, and so is any path that is not a regular file (a FIFO, "
                "<(...), /dev/stdin)") +
         OutputHelp(true) + Option("--json", "the result as one JSON object on stdout") +
         Examples({"ktv58 export run.zdw -o run.csv",
                   "ktv58 export run.zdw -o - --time --header --line-ending lf | head",
                   "ktv58 export long.wav -o audio.wav --bits 24",
                   "ktv58 export run.wav -o run.sr"});
}

// The example quotes its SETUP because an unquoted ; would end the command in a shell.
std::string ListHelp() {
  return Paragraph(
             "Prints the serial number of every attached KTV-58, one a line, in the "
             "driver's order; an instrument on the bus that cannot be opened is named on "
             "stderr with the fix.") +
         "\n" +
         Option("--json",
                "{\"instruments\": [{\"serial\": \"1001\"}, ...], \"problems\": [...]} on "
                "stdout") +
         SimulateHelp() +
         Examples({"ktv58 list", "ktv58 list --json --simulate=\"serial=7;serial=8\""});
}

// 17 significant digits are enough to read a double back exactly, hence %.17g. The text is written
// with <<, not used as a printf format, so its % stands single.
std::string CalibrationHelp() {
  return Paragraph(
             "Prints the six calibration points of an instrument's EEPROM, one a line: "
             "index, code, volts (%.17g).") +
         "\n" +
         Option("--serial N",
                "the instrument's serial number, 1 to 2147483647 (default: the first KTV-58 "
                "listed)") +
         Option("--json",
                "{\"serial\": ..., \"points\": [{\"code\": ..., \"volts\": ...}, ...], "
                "\"lowest_v\": ..., \"highest_v\": ...} on stdout: the points and the range "
                "any code converts to") +
         SimulateHelp() +
         Examples({"ktv58 calibration --serial 1001", "ktv58 calibration --json --simulate"});
}

// The longest of the texts, with two paragraphs: the second, about the progress line, follows the
// options and gets its blank line from the "\n" after SimulateHelp.
std::string RecordHelp() {
  // All clock names in one string. The description shows the part before " Edge-On" as the
  // internal clocks and names the edge clocks itself, with their meaning, so this relies on the
  // edge clocks coming last in the list. Were " Edge-On" not found, substr would take the whole
  // string.
  const std::string clocks = ClockNames();
  // By the frame rate given under --clock, 10kHz keeps every 5th frame and 1kHz every 50th. The
  // examples have to stay within the limits the options state: 50kHz for 2s is 100000 samples and
  // fits a zdw file, while 25kHz for 10m is 15000000 and needs wav or csv. A trigger of level-h
  // also needs its --threshold, as the third example shows.
  return Paragraph(
             "One recording, as the window's Start makes it, of any length; the serial "
             "of the instrument and the start time go into the file where its format "
             "has room (wav).") +
         "\n" +
         Option("--clock C",
                "the sampling clock, in any letter case: " +
                    clocks.substr(0, clocks.find(" Edge-On")) +
                    " (every n-th of the instrument's 50000 frames a second), or Edge-On "
                    "Edge-Off: a sample at each rising or falling edge of the flag input") +
         Option("--count N",
                "how many samples: 1 to 9223372036854775807, a zdw file 1 to 1000000") +
         Option("--duration D",
                std::string("every sample taken within D from the trigger, in the "
                            "instrument's own time: ") +
                    kDurationForms +
                    " (parts d h m|min s ms in falling order, a number's point first or last "
                    "as sleep allows: .5s, 5.s; a plain number is seconds). "
                    "Without --count and --duration the recording runs until Ctrl-C, SIGTERM "
                    "or SIGHUP (a zdw file stops at 1000000 samples and says so)") +
         Option("--trigger T",
                "start when the signal meets T, in any letter case: Level-H Level-L (above, "
                "below the threshold), Slope-Rising Slope-Falling (crossing it upwards, "
                "downwards), Edge-On Edge-Off (the flag's rising, falling edge; internal "
                "clocks only)") +
         Option("--threshold V",
                "the level or slope trigger's threshold, needed by those and refused without "
                "them: 1.5, 1V, -250mV, 2.5e-1V; one outside what the instrument can measure "
                "is warned of") +
         Option("--trigger-timeout D",
                std::string("fail (exit 1) when the trigger has not come within D of the "
                            "instrument's time, or with an edge clock the first edge within "
                            "D after it (") +
                    kDurationForms + "; at most 23h51m39s); default: wait until stopped") +
         Option("--serial S",
                "the instrument's serial number (default: the first KTV-58 listed, which "
                "must then be free)") +
         OutputHelp(false) +
         Option("--sync-interval D",
                "the file is on the disk at least every D (default 1s): 500ms, 5s, 1m") +
         Option("--json",
                "the result as one JSON object on stdout (file, format, samples, requested, "
                "complete, stopped_by, serial, start_time, ...), a failure as one on stderr; "
                "no progress line") +
         SimulateHelp() + "\n" +
         Paragraph(
             "On a terminal stderr shows elapsed time, samples, rate, file size and the "
             "time left, or what a trigger waits for and the signal so far. The last line, "
             "on any stderr, says how many samples were kept in which file.") +
         Examples({"ktv58 record --clock 10kHz --count 100000 -o run.wav",
                   "ktv58 record --clock 1kHz --duration 1h30m -o day.csv --time --header",
                   "ktv58 record --clock 50kHz --duration 2s --trigger level-h \\",
                   "    --threshold 250mV --trigger-timeout 30s -o shot.zdw",
                   "ktv58 record --clock 25kHz --duration 10m -o - --format wav --bits 16 \\",
                   "    | sox -t wav - out.flac"});
}

// Shared by measure and spectrum. Both ends belong to the selection, so --from 0 --to 99 is 100
// samples. The unit tells a time from a position: 2s is two seconds, 2 is the sample at position
// 2.
std::string RangeHelp() {
  return Option("--from T",
                "the selection's first sample: a time with its unit (1.5s, 250ms) or a sample "
                "position (123); default: the first") +
         Option("--to T", "the selection's last sample, the same way; default: the last");
}

// Names the FILE itself and leaves the selection to RangeHelp, so the two commands that take one
// describe it in the same words.
std::string MeasureHelp() {
  return Paragraph(
             "Measures the samples from --from to --to as the window's cursors do: DC "
             "average, AC rms, maximum, minimum, peak to peak, and the timing of a "
             "regular signal (level, frequency, period, widths, duty cycle, rise and fall "
             "times), beside the whole recording's summary.") +
         "\n" + Option("FILE", "a recording (.zdw, WAV, sigrok session)") + RangeHelp() +
         Option("--json",
                "one JSON object on stdout: numbers in SI units, null with the reason where "
                "nothing can be measured, the window's texts beside them") +
         Examples({"ktv58 measure run.zdw", "ktv58 measure run.wav --from 1.5s --to 2s --json"});
}

// -o is listed twice because the name's extension decides between the numbers and a picture. The
// window names and the largest length come from the spectrum code and follow it, but the defaults,
// flattop and 65536, are written out here and again in the command's summary in kCommands, so a
// changed default touches both.
std::string SpectrumHelp() {
  return Paragraph(
             "The magnitude spectrum of the samples from --from to --to in dBV rms, as "
             "frequency_hz,level_dbv CSV, or its picture as the spectrum window draws it "
             "(1000 x 600 pixels: a PNG, or an SVG of vectors).") +
         "\n" + Option("FILE", "a recording (.zdw, WAV, sigrok session)") + RangeHelp() +
         Option("--window W", "the window: " + SpectrumWindowNames() + " (flattop, the default)") +
         Option("--points N", "the transform's length, a power of two from 16 to " +
                                  std::to_string(kLargestTransform) + " (65536, the default)") +
         Option("-o OUT.csv",
                "the spectrum, or - for standard output, or any path the system can open that "
                "is not a regular file (/dev/stdout, a FIFO)") +
         Option("-o OUT.png|.svg", "its picture, by the name's extension") +
         Examples({"ktv58 spectrum run.wav -o spectrum.csv",
                   "ktv58 spectrum run.wav --window hann --points 4096 -o -",
                   "ktv58 spectrum run.wav --from 1s --to 2s -o spectrum.svg"});
}

// Compiled whether or not the build has the renderer, but printed only when kCommands holds the
// render entry, since CommandHelp is handed an entry of that table.
std::string RenderHelp() {
  return Paragraph(
             "Draws the window's plot image of a recording, without a display: a waveform "
             "file, a WAV or a sigrok session of any length. A long one is drawn from its "
             "index, built on every core the first time and kept in the cache folder "
             "($XDG_CACHE_HOME/ktv58, else ~/.cache/ktv58) for the next.") +
         "\n" + Option("FILE", "the recording (.zdw, .wav or .sr, told by its content)") +
         Option("-o FILE.png",
                "the image: PNG, or SVG or PDF of the same picture as vectors, by the name's "
                "extension (.png, .svg, .pdf, any case), or --format for any name; - for "
                "standard output (PNG unless --format says), or any path the system can open "
                "(/dev/stdout, a FIFO); a regular file is replaced only by the complete image") +
         Option("--format F", "png, svg or pdf, under a name that does not say it") +
         Option("--zoom LEVEL", "zoom steps in from the whole recording (default 0)") +
         Option("--cursor SAMPLE", "the cursor's position, 0 to the count (default 0)") +
         Option("--size N", "a PNG scaled to N pixels on its longest side, 1 to 4096") +
         Option("--caption",
                "a strip below the picture naming the file, the cursor and the whole "
                "recording's summary and timing, as the window's exported picture has it") +
         Option("--json",
                "the result as one JSON object on stdout (file, format, width, height, "
                "warnings), a failure as one on stderr") +
         Examples({"ktv58 render run.zdw -o run.png", "ktv58 render day.wav -o day.png --zoom 3",
                   "ktv58 render run.zdw -o thumb.png --size 256",
                   "ktv58 render run.wav -o run.pdf --caption"});
}

// There are no options to list, so Examples follows the paragraph directly and brings the blank
// line between them. CommandHelp also uses this text for a name it has no branch for.
std::string DoctorHelp() {
  return Paragraph(
             "Checks what stands between a plugged-in KTV-58 and a recording: the driver "
             "libraries, the udev rule, the FTDI devices on the bus, a KTV-58 opened and "
             "its calibration read; one line each, ok or problem with the fix. Exit "
             "status 0 only when a KTV-58 can be opened and its calibration read.") +
         Examples({"ktv58 doctor"});
}

}  // namespace

// Ends both the help of a command and the general help, so a status is described in one place.
std::string ExitStatusHelp() {
  // Each label is 7 columns wide, the same as the indent passed with it, so wrapped lines stay
  // under the first. "129, 130, 143" is wider than that and stands on its own line, with a blank
  // label starting the text below. The numbers are 128 plus SIGHUP 1, SIGINT 2 and SIGTERM 15.
  return "exit status:\n" +
         Wrap("  0    ", "done as asked (an open-ended recording stopped by a signal included)",
              7) +
         Wrap("  1    ",
              "failure: the message on stderr, then its cause in English (with --json one "
              "object whose class is not_found, not_openable, link_lost, write_error, bad_file "
              "or trigger_timeout); a recording keeps the samples it took",
              7) +
         Wrap("  2    ", "usage error (class usage)", 7) + "  129, 130, 143\n" +
         Wrap("       ",
              "a recording with --count or --duration stopped early by SIGHUP, SIGINT (Ctrl-C) "
              "or SIGTERM: 128 + the signal's number; its file is finished. An export such a "
              "signal stops ends by it, which the shell gives the same way, its target left as "
              "it was",
              7);
}

std::string CommandHelp(const CommandEntry& command) {
  // A std::string, so that the comparisons below look at the characters; == on the entry's plain
  // pointer would compare addresses.
  const std::string name = command.name;
  // The same usage line a usage error prints, then a blank line.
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
  } else if (name == "measure") {
    text += MeasureHelp();
  } else if (name == "spectrum") {
    text += SpectrumHelp();
  } else {
    // The last branch takes whatever was not matched above, doctor among it. A command added to
    // kCommands needs its own branch before this one, or its help describes doctor.
    text += DoctorHelp();
  }
  // The text ends with the newline of its last example, so this one makes the blank line before
  // the statuses.
  return text + "\n" + ExitStatusHelp();
}

}  // namespace ktv
