// A recording chart server: each library exports the entries of one of the
// two server libraries and appends one line per call, its name and the
// arguments that carry the chart (counts, texts, values, codes), to the
// file KES_CHART_RECORD names. Every call answers 0, the open calls fill
// their handles, and the picture write leaves an empty file (no picture).
// Built twice, as libgswdll32.so and libgswag32.so, in a folder of its own.
#include <cstdio>
#include <cstdlib>
#include <string>

// Turns the calls a program makes on its chart libraries into lines of text that can be read back
// afterwards. A build macro selects which group of entries is compiled; those that record build
// their line and hand it to one shared helper. No state is held between calls, so the order of the
// lines is the order of the calls. C linkage keeps the entry names unmangled, and default
// visibility exports them even when the build hides symbols.
#define ENTRY extern "C" __attribute__((visibility("default"))) int

namespace {

// Opening and closing the file for each line puts it there before the entry returns. Append mode
// keeps earlier lines, so a fresh recording needs a new or emptied file. With the variable unset
// or the file not opening, the line is dropped and the entry still answers.
void record(const std::string& line) {
  const char* path = std::getenv("KES_CHART_RECORD");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

// A null text keeps its place as an empty column: "a", null, "c" gives "a||c". A null array gives
// an empty string whatever n is.
[[maybe_unused]] std::string list(int n, const char* const* texts) {
  std::string s;
  for (int i = 0; texts && i < n; ++i) s += std::string(i ? "|" : "") + (texts[i] ? texts[i] : "");
  return s;
}

// %g keeps six significant digits and drops trailing zeros: 2.50 becomes "2.5", 1234567 becomes
// "1.23457e+06".
[[maybe_unused]] std::string number(double d) {
  char t[32];
  std::snprintf(t, sizeof t, "%g", d);
  return t;
}

}  // namespace

#ifdef RECORDING_gswdll32
ENTRY GSOpenServer(int* server, const char* name) {
  *server = 1;
  record(std::string("GSOpenServer ") + name);
  return 0;
}
ENTRY GSCloseServer() { return record("GSCloseServer"), 0; }
// The comma operator records first, then answers with the caller's own first number instead of 0;
// GSGetAYExt does the same with the second.
ENTRY GSGetAXExt(const int* w) { return record("GSGetAXExt"), w[0]; }
ENTRY GSGetAYExt(const int* w) { return record("GSGetAYExt"), w[1]; }
// The handle is the same for every window, so a caller that passes it back records "GSCloseWin 7".
ENTRY GSOpenChildWin(const int*, int, int, int, int, int x, int y, double, int, int, int* handle) {
  *handle = 7;
  record("GSOpenChildWin " + std::to_string(x) + "x" + std::to_string(y));
  return 0;
}
ENTRY GSCloseWin(int handle) { return record("GSCloseWin " + std::to_string(handle)), 0; }
ENTRY GSPicWrite(int, int, int, int, int, int, int, int, int format, int, const char*) {
  return record("GSPicWrite " + std::to_string(format)), 0;
}
ENTRY GSSetRFontFace(int slot, const char* face) {
  return record("GSSetRFontFace " + std::to_string(slot) + " " + face), 0;
}
ENTRY GSLoadRFont(int slot, int, int size, int) {
  return record("GSLoadRFont " + std::to_string(slot) + " " + std::to_string(size)), 0;
}
ENTRY GSSelectPalette(int palette) { return record("GSSelectPalette " + std::to_string(palette)), 0; }
// From here to the end of the group the entries leave no line, so a recording cannot show whether
// they were called.
ENTRY GSPicRead() { return 0; }
ENTRY GSDataAmp() { return 0; }
ENTRY GSDataClr() { return 0; }
ENTRY GSDataDim() { return 0; }
ENTRY GSDataDist() { return 0; }
ENTRY GSDataPatt() { return 0; }
ENTRY GSDataTrans() { return 0; }
ENTRY GSBubbleChart() { return 0; }
ENTRY GSHLC() { return 0; }
ENTRY GSScatter() { return 0; }
ENTRY GSSetBG() { return 0; }
ENTRY GSClearView() { return 0; }
#endif

#ifdef RECORDING_gswag32
ENTRY AGOpen() { return record("AGOpen"), 0; }
ENTRY AGClose() { return record("AGClose"), 0; }
// Reads a * b values in storage order: counts 2 and 3 take v[0] to v[5]. A zero count records the
// two counts alone.
ENTRY AGAmp(int a, int b, const double* v) {
  std::string s = "AGAmp " + std::to_string(a) + " " + std::to_string(b);
  for (int i = 0; i < a * b; ++i) s += " " + number(v[i]);
  return record(s), 0;
}
ENTRY AGShow(int type, int flags, int last) {
  return record("AGShow " + std::to_string(type) + " " + std::to_string(flags) + " " + std::to_string(last)), 0;
}
ENTRY AGTitleBG(int direction, int) { return record("AGTitleBG " + std::to_string(direction)), 0; }
ENTRY AGTitleG(const char* t) { return record(std::string("AGTitleG ") + t), 0; }
ENTRY AGTitleX(const char* t) { return record(std::string("AGTitleX ") + t), 0; }
ENTRY AGTitleY(const char* t) { return record(std::string("AGTitleY ") + t), 0; }
ENTRY AGTitleYR(const char* t) { return record(std::string("AGTitleYR ") + t), 0; }
ENTRY AGYAxisStyle(int code, int count, int, double max, double min) {
  return record("AGYAxisStyle " + std::to_string(code) + " " + std::to_string(count) + " " + number(max) + " " +
                number(min)),
         0;
}
ENTRY AGLegend(int n, const char* const* t) { return record("AGLegend " + std::to_string(n) + " " + list(n, t)), 0; }
// Unlike AGLegend and AGLabels, the count comes last and is not written; it only bounds the texts
// read.
ENTRY AGDataLabels(int mode, const char* const* t, int n) {
  return record("AGDataLabels " + std::to_string(mode) + " " + list(n, t)), 0;
}
ENTRY AGFontStyle(int element, int slot, int, int size) {
  return record("AGFontStyle " + std::to_string(element) + " " + std::to_string(slot) + " " + std::to_string(size)), 0;
}
ENTRY AGLabels(int n, const char* const* t) { return record("AGLabels " + std::to_string(n) + " " + list(n, t)), 0; }
ENTRY AGClr(int n, const int* codes) {
  std::string s = "AGClr " + std::to_string(n);
  for (int i = 0; i < n; ++i) s += " " + std::to_string(codes[i]);
  return record(s), 0;
}
ENTRY AGInfo() { return 0; }
ENTRY AGLabelY() { return 0; }
ENTRY AGLabelZ() { return 0; }
ENTRY AGLabelFormat() { return 0; }
ENTRY AGLegendStyle() { return 0; }
ENTRY AGAux() { return 0; }
#endif
