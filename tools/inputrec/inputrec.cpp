// The input-recording writer of the replay tests: turns a short text of steps into a record file
// that the runner plays back with -playback.
//
//   inputrec STEPS OUTPUT
//
// STEPS has one line per game step ('#' starts a comment line; a blank line is no step). A line
// is "-" for a step without input, or words of the form:
//   down=K[,K...]       keys held (decimal key codes 0..255)
//   pressed=K[,K...]    keys pressed in this step
//   released=K[,K...]   keys released in this step
//   text="..."          the typed text so far (UTF-8, at most 1,024 UTF-16 units; \" and \\ escape)
//   button=B            device 0's held mouse button (1..3)
//   bpressed=B, breleased=B
//   mouse=X,Y           the window mouse position
// keyboard_key is the last held key of the step (0 with none); keyboard_lastkey the last key
// pressed so far, keyboard_lastchar the text's last unit and mouse_lastbutton the last button
// held so far, each kept from step to step like the text.
//
// Each step becomes one record of 3,034 bytes, every field little-endian at its offset: 0 last
// character (u16), 2 text (1,025 u16, zero-terminated), 2,052 last key, 2,056 key (i32), 2,060
// down, 2,316 released, 2,572 pressed (256 bytes each), 2,828 last button and 2,868 button of
// devices 0..9 (i32), 2,908 button down, 2,938 released, 2,968 pressed (30 bytes, device x 3 +
// button - 1), 2,998 wheel up, 3,008 wheel down (10 bytes), 3,018 cursor x, y, 3,026 window
// mouse x, y (i32). Exit status 0, or 1 with a message on a bad line or file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kRecordBytes = 3034;

void Put16(std::vector<uint8_t>& r, size_t at, uint32_t v) {
  r[at] = static_cast<uint8_t>(v);
  r[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& r, size_t at, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (size_t b = 0; b < 4; ++b) r[at + b] = static_cast<uint8_t>(v >> (8 * b));
}

// UTF-8 to UTF-16 units; false on a malformed sequence.
bool Utf16(const std::string& text, std::vector<uint16_t>* out) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0;
    size_t n = 0;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
    else return false;
    if (i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<uint16_t>(cp));
    }
  }
  return true;
}

bool Numbers(const std::string& list, int32_t low, int32_t high, std::vector<int32_t>* out) {
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || v < low || v > high) return false;
    out->push_back(static_cast<int32_t>(v));
  }
  return !out->empty();
}

// What carries over from step to step.
struct Carried {
  std::vector<uint16_t> text;
  int32_t lastKey = 0;
  int32_t lastButton = 0;
  uint16_t lastChar = 0;
};

bool Step(const std::string& line, Carried& carried, std::vector<uint8_t>& r, std::string* error) {
  int32_t key = 0, button = 0, mouseX = 0, mouseY = 0;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') { ++i; continue; }
    if (line[i] == '-' && (i + 1 == line.size() || line[i + 1] == ' ')) { ++i; continue; }
    const size_t eq = line.find('=', i);
    if (eq == std::string::npos) { *error = "a word without '='"; return false; }
    const std::string name = line.substr(i, eq - i);
    std::string value;
    i = eq + 1;
    if (name == "text") {
      if (i >= line.size() || line[i] != '"') { *error = "text needs a quoted value"; return false; }
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') { closed = true; break; }
        if (c == '\\' && i < line.size()) { value += line[i++]; continue; }
        value += c;
      }
      if (!closed) { *error = "unclosed text"; return false; }
      carried.text.clear();
      if (!Utf16(value, &carried.text) || carried.text.size() > 1024) { *error = "bad or long text"; return false; }
      if (!carried.text.empty()) carried.lastChar = carried.text.back();
      continue;
    }
    const size_t end = line.find_first_of(" \t\r", i);
    value = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? line.size() : end;
    std::vector<int32_t> v;
    if (name == "down" || name == "pressed" || name == "released") {
      if (!Numbers(value, 0, 255, &v)) { *error = "bad key list " + value; return false; }
      const size_t base = name == "down" ? 2060 : name == "released" ? 2316 : 2572;
      for (int32_t k : v) r[base + static_cast<size_t>(k)] = 1;
      if (name == "down") key = v.back();
      if (name == "pressed") carried.lastKey = v.back();
    } else if (name == "button" || name == "bpressed" || name == "breleased") {
      if (!Numbers(value, 1, 3, &v) || v.size() != 1) { *error = "bad button " + value; return false; }
      const size_t base = name == "button" ? 2908 : name == "breleased" ? 2938 : 2968;
      r[base + static_cast<size_t>(v[0] - 1)] = 1;
      if (name == "button") button = carried.lastButton = v[0];
    } else if (name == "mouse") {
      if (!Numbers(value, -100000, 100000, &v) || v.size() != 2) { *error = "bad mouse " + value; return false; }
      mouseX = v[0];
      mouseY = v[1];
    } else {
      *error = "unknown word " + name;
      return false;
    }
  }
  Put16(r, 0, carried.lastChar);
  for (size_t u = 0; u < carried.text.size(); ++u) Put16(r, 2 + 2 * u, carried.text[u]);
  Put32(r, 2052, carried.lastKey);
  Put32(r, 2056, key);
  Put32(r, 2828, carried.lastButton);
  Put32(r, 2868, button);
  Put32(r, 3026, mouseX);
  Put32(r, 3030, mouseY);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: inputrec STEPS OUTPUT\n";
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "inputrec: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<uint8_t> out;
  Carried carried;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<uint8_t> record(kRecordBytes, 0);
    std::string error;
    if (!Step(line, carried, record, &error)) {
      std::cerr << "inputrec: " << argv[1] << ":" << lineNumber << ": " << error << "\n";
      return 1;
    }
    out.insert(out.end(), record.begin(), record.end());
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::cerr << "inputrec: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
