/*
 * Turns the designer's text file into a WizardInput, and a WizardInput with the user's choice of
 * fields into a report script. Reading goes line by line: a section header sets the context, and
 * each NAME=value line after it is stored according to that section. Fields are kept in file
 * order, and that order is the link between the parts, since sample rows and the chosen indexes
 * both refer to fields by position. The fields must therefore be read before the rows, which are
 * sized by the fields known so far. Script building only reads the WizardInput and lays the
 * columns out from left to right.
 */
#include "keswiz/wizard_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"

namespace kes {

namespace {

// Room the script language gives: a position up to 25.3 inches.
constexpr double kMaxPosition = 25.3;
// A long text column is shown this wide at most.
constexpr int kMaxColumnChars = 40;

// Takes carriage returns and spaces off the end but only spaces off the front. The lines are split
// at LF, so the CR of a CR LF pair is still there and goes here.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : s.substr(start);
}

// Gives at least one element, even for an empty value, so the caller may read element 0 unchecked.
// Text that is no number counts as 0.
std::vector<int> numbers(const std::string& value) {
  std::vector<int> out;
  size_t at = 0;
  // The test is <= so that a last empty part counts too: "1,8," gives 1, 8, 0.
  while (at <= value.size()) {
    size_t comma = value.find(',', at);
    if (comma == std::string::npos) comma = value.size();
    out.push_back(std::atoi(value.substr(at, comma - at).c_str()));
    at = comma + 1;
  }
  return out;
}

// Characters a field's values take in print.
int columnChars(const WizardField& f) {
  switch (f.kind) {
    // The width already holds integers and decimals together; the extra character is the decimal
    // point. With 8 integers and 2 decimals the width is 10 and the column takes 11.
    case 1: return f.width + (f.decimals > 0 ? 1 : 0);
    case 2: return 10;
    case 3: return 1;
    case 5: return std::max(f.width, 19);
    default: return std::clamp(f.width, 1, kMaxColumnChars);
  }
}

// A text between double quotes in a script may not hold one.
std::string quotedText(std::string text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  return "\"" + text + "\"";
}

std::string inches(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

// The names stand in the order of the kind numbers 0 to 6. A number outside that range is shown as
// Character.
const char* WizardKindName(int kind) {
  static constexpr const char* kNames[] = {"Character", "Numeric", "Date", "Logical", "Memo", "Date/Time", "Time"};
  return kind >= 0 && kind < int(std::size(kNames)) ? kNames[kind] : kNames[0];
}

bool ReadWizardInput(const std::string& path, WizardInput& out, std::string& problem) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) {
    problem = "The file cannot be read.";
    return false;
  }
  // Clears what the caller's object held before; when the file cannot be read, the object stays as
  // it was.
  out = WizardInput{};
  std::string section;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = trimmed(bytes.substr(at, end - at));
    at = end + 1;
    if (line.empty()) continue;
    // A lone bracket fails one of the two tests, so the line has at least two characters and
    // size() - 2 cannot wrap around.
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // Each Row header opens a new record with one empty value per field known by now, so a field
      // the record does not name stays empty.
      if (section.rfind("Row", 0) == 0) out.rows.emplace_back(out.fields.size());
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (section == "System") {
      if (key == "Product") out.xbase = value == "0";
      else if (key == "Pitch") out.pitch = std::max(1, std::atoi(value.c_str()));
      else if (key == "PageWidth") out.pageWidthInches = std::max(1.0, std::atof(value.c_str()));
      else if (key == "Window") out.window = std::strtoull(value.c_str(), nullptr, 10);
    } else if (section == "TableDef") {
      const std::vector<int> n = numbers(value);
      WizardField f;
      f.name = key;
      f.kind = n[0];
      if (f.kind == 1) {
        f.decimals = n.size() > 2 ? n[2] : 0;
        // The width becomes the total of digits: "1,8,2" gives decimals 2 and width 10.
        f.width = (n.size() > 1 ? n[1] : 0) + f.decimals;
      } else {
        f.width = n.size() > 1 ? n[1] : 0;
      }
      out.fields.push_back(f);
    } else if (!out.rows.empty() && section.rfind("Row", 0) == 0) {
      // A name that matches no field is dropped; of two fields with the same name the first gets
      // the value.
      auto field = std::find_if(out.fields.begin(), out.fields.end(), [&](const WizardField& f) { return f.name == key; });
      if (field != out.fields.end()) out.rows.back()[size_t(field - out.fields.begin())] = value;
    }
  }
  if (out.fields.empty()) {
    problem = "The file describes no field.";
    return false;
  }
  return true;
}

std::string BuildColumnReportScript(const WizardInput& in, const std::vector<int>& chosen, const std::string& title,
                                    const std::string& master) {
  std::string headings = "[PageHeader]\r\n", record = "[Record]\r\n";
  // The left edge of the next column, in inches. At pitch 10 a text of 30 characters stands at 0
  // and moves x to 3.2; a number of 11 characters after it has its right edge at 4.3 and moves x
  // to 4.5.
  double x = 0;
  for (int index : chosen) {
    if (index < 0 || index >= int(in.fields.size()) || x > kMaxPosition) continue;
    const WizardField& f = in.fields[size_t(index)];
    const int chars = std::max(columnChars(f), int(f.name.size()));
    // A number and its heading stand right-aligned: their position is the
    // column's right edge.
    const bool right = f.kind == 1;
    const double edge = x + double(chars) / in.pitch;
    // A number that does not fit is left out without moving x, so a narrower field after it may
    // still find room.
    if (right && edge > kMaxPosition) continue;
    const std::string at = inches(right ? edge : x);
    headings += "TextField=" + quotedText(f.name) + ",F," + at + (right ? ",2,U\r\n" : ",0,U\r\n");
    switch (f.kind) {
      case 1: record += "NumField=" + f.name + ",F," + at + ",2\r\n"; break;
      case 2: record += "DateField=" + f.name + ",F," + at + "\r\n"; break;
      default:
        record += "CharField=" + f.name + ",F," + at;
        // A long text prints as wide as its column.
        if (f.kind == 0 && f.width > kMaxColumnChars) record += ",0,," + std::to_string(kMaxColumnChars);
        record += "\r\n";
        break;
    }
    // Two characters of space part the columns.
    x += double(chars + 2) / in.pitch;
  }
  std::string script = "[Report]\r\n";
  if (!master.empty()) script += "MasterTable=" + master + "\r\n";
  // The name is cut to 30 bytes, which splits no letter as Windows-1252 has one byte for each; the
  // title line below carries the full text.
  if (!title.empty()) script += "ReportName=" + title.substr(0, 30) + "\r\n";
  if (!title.empty()) script += "[Title]\r\nTextField=" + quotedText(title) + ",F,0,0,B\r\n[Title]\r\n";
  return script + headings + record;
}

}  // namespace kes
