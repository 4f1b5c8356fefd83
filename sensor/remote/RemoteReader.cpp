/*
 * Holds the shell program that answers on the other machine, and turns its lines into values and
 * messages here. ParseAnswer splits a line at white space and goes by its first word; a reading
 * passes through Reading, which converts the driver's values back to chip counts. Text from the
 * far side is quoted or escaped before it is stored, so AnswerProblem can put it into a sentence
 * as it stands. No state is kept between calls.
 */
#include "sensor/remote/RemoteReader.h"

#include <sstream>
#include <vector>

#include "sensor/QuotedText.h"
#include "sensor/driver/HwmonChip.h"

namespace sensor {

// One compound command, parsed whole before it runs: the shell then reads
// no further script text, and every later byte on its input is a request
// that the read builtin takes. Hevik sends its first request only after the
// first answer, so no request can sit in the shell's own input buffer.
const char* const kReaderScript = R"SH({
hevik_find() {
  d=
  for h in /sys/class/hwmon/hwmon*; do
    for n in "$h/name" "$h/device/name"; do
      [ -e "$n" ] || continue
      v=
      [ -f "$n" ] && read -r v < "$n"
      [ "$v" = sis5595 ] && d=${n%/name}
      break
    done
    [ -n "$d" ] && return 0
  done
  return 1
}
hevik_answer() {
  if [ -z "$d" ] && ! hevik_find; then
    if [ -d /sys/module/sis5595 ]; then echo hevik-problem no-device; else echo hevik-problem no-driver; fi
  elif read -r a < "$d/in0_input" && read -r b < "$d/in1_input" && read -r c < "$d/in2_input" &&
       read -r e < "$d/in3_input" && read -r t < "$d/temp1_input"; then
    echo "hevik-reading $a $b $c $e $t"
  elif [ -e "$d/in4_input" ] && ! [ -e "$d/temp1_input" ]; then
    echo "hevik-problem fifth-voltage $d"
  else
    echo "hevik-problem unreadable $d"
    d=
  fi
} 2>/dev/null
d=
hevik_answer
while read -r q; do hevik_answer; done
}
)SH";

namespace {

// How one value of a reading line is converted, and which byte of the burst it fills.
struct Field {
  bool temperature;
  int burstByte;
};
// In the order in which the script echoes the values. The fifth, the temperature, goes to byte 7;
// bytes that no entry names stay zero.
constexpr Field kFields[] = {{false, 0}, {false, 1}, {false, 2}, {false, 3}, {true, 7}};

// The far side's text as a message may show it (at most 80 bytes).
constexpr size_t kShownBytes = 80;

RemoteAnswer Reading(const std::vector<std::string>& values, const std::string& line) {
  RemoteAnswer a;
  // Also keeps the index into kFields in range below. An empty value vanishes when the line is
  // split, which would shift the later ones; the count shows it.
  if (values.size() != std::size(kFields)) {
    a.kind = RemoteAnswer::Kind::Garbled;
    a.text = "an answer without five values: " + Quoted(line, kShownBytes);
    return a;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    std::optional<std::uint8_t> count;
    // A failed conversion leaves count empty. A temperature count is signed and is stored as its
    // two's complement byte: -5 becomes 251.
    if (!kFields[i].temperature)
      count = CountFromMillivolts(values[i]);
    else if (const std::optional<std::int8_t> s = CountFromMillidegrees(values[i]))
      count = static_cast<std::uint8_t>(*s);
    if (!count) {
      a.kind = RemoteAnswer::Kind::Garbled;
      a.text = "the value " + Quoted(values[i], kShownBytes) + ", which the driver cannot have printed";
      return a;
    }
    a.counts[static_cast<size_t>(kFields[i].burstByte)] = *count;
  }
  // Set only once all five values have converted; a Garbled answer may hold some counts, which
  // RemoteLink does not take over.
  a.kind = RemoteAnswer::Kind::Reading;
  return a;
}

}  // namespace

RemoteAnswer ParseAnswer(const std::string& line) {
  std::istringstream in(line);
  std::string tag;
  in >> tag;
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (tag == "hevik-reading") return Reading(words, line);
  RemoteAnswer a;
  // Kind None tells RemoteLink to ignore the line, so a login banner does not count as the first
  // answer. A problem word not listed below also ends as None.
  if (tag != "hevik-problem" || words.empty()) return a;
  const std::string& what = words[0];
  a.text = words.size() > 1 ? Escaped(words[1], kShownBytes) : std::string();
  if (what == "no-driver") a.kind = RemoteAnswer::Kind::NoDriver;
  else if (what == "no-device") a.kind = RemoteAnswer::Kind::NoDevice;
  else if (what == "unreadable") a.kind = RemoteAnswer::Kind::Unreadable;
  else if (what == "fifth-voltage") a.kind = RemoteAnswer::Kind::FifthVoltage;
  return a;
}

// Returns an empty string for Reading and None, which have no problem to tell.
std::string AnswerProblem(const RemoteAnswer& a, const std::string& host) {
  switch (a.kind) {
    case RemoteAnswer::Kind::NoDriver:
      return host + " has no sis5595 hwmon device, and its sis5595 driver is not loaded";
    case RemoteAnswer::Kind::NoDevice:
      return "the sis5595 driver is loaded on " + host + ", but it shows no hwmon device";
    case RemoteAnswer::Kind::Unreadable:
      return "the sis5595 driver's files in " + a.text + " on " + host + " cannot be read";
    case RemoteAnswer::Kind::FifthVoltage:
      return "the sis5595 driver on " + host + " (" + a.text +
             ") reads the chip's shared pin as a fifth voltage (in4) instead of the temperature; choose the "
             "temperature input for it in that board's BIOS set-up";
    // The text made in Reading completes this sentence, so its wording has to follow "gave".
    case RemoteAnswer::Kind::Garbled: return "the sis5595 driver on " + host + " gave " + a.text;
    case RemoteAnswer::Kind::Reading:
    case RemoteAnswer::Kind::None: break;
  }
  return {};
}

}  // namespace sensor
