/*
** The chart server: its two libraries loaded by the locator's names and
** bound by name (every entry required), opened once and kept until the
** report is reset or its frame goes; and the drawing of one chart into a
** picture file of the server's, the server called in a fixed order, each
** call only while every earlier one answered 0. No window is made: the
** server is given the chart's size, so charts draw without a main window.
*/
#include "charts/chart_server.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "charts/chart_values.h"
#include "charts/kes_chart.h"
#include "expr/value_model.h"
#include "platform/codepage.h"
#include "platform/library_manager.h"
#include "platform/module.h"
#include "platform/tempfiles.h"

namespace kes {

namespace {

// The entries of the two libraries, in the order they are bound.
constexpr std::array<const char*, 43> kEntryNames = {
    // first library (22)
    "GSOpenServer", "GSCloseServer", "GSGetAXExt", "GSGetAYExt", "GSOpenChildWin", "GSCloseWin", "GSPicWrite",
    "GSPicRead", "GSDataAmp", "GSDataClr", "GSDataDim", "GSDataDist", "GSDataPatt", "GSDataTrans", "GSBubbleChart",
    "GSHLC", "GSScatter", "GSSetRFontFace", "GSLoadRFont", "GSSelectPalette", "GSSetBG", "GSClearView",
    // second library (21)
    "AGOpen", "AGClose", "AGAmp", "AGShow", "AGTitleBG", "AGTitleG", "AGTitleX", "AGTitleY", "AGTitleYR",
    "AGYAxisStyle", "AGLegend", "AGDataLabels", "AGFontStyle", "AGInfo", "AGLabels", "AGLabelY", "AGLabelZ",
    "AGLabelFormat", "AGLegendStyle", "AGClr", "AGAux"};
// resolve picks the library by comparing an index with this number alone, so it must equal the
// count of names in the first part of kEntryNames; a name added there moves it.
constexpr size_t kFirstLibraryEntries = 22;

// Each value is an index into kEntryNames, so both must change together. The jumps to 17, 22, 36
// and 41 pass over names that are bound but not called here.
enum Entry : size_t {
  eOpenServer, eCloseServer, eGetAXExt, eGetAYExt, eOpenChildWin, eCloseWin, ePicWrite,
  eSetRFontFace = 17, eLoadRFont, eSelectPalette,
  eAGOpen = 22, eAGClose, eAGAmp, eAGShow, eAGTitleBG, eAGTitleG, eAGTitleX, eAGTitleY, eAGTitleYR, eAGYAxisStyle,
  eAGLegend, eAGDataLabels, eAGFontStyle, eAGLabels = 36, eAGClr = 41,
};

// The one state the whole process shares. loaded turns true only after both libraries are open and
// all 43 entries are found; a null entry means not bound. Closing clears the entries and modules
// but keeps the folder.
struct Binding {
  bool loaded = false;
  ModuleHandle server = nullptr, graph = nullptr;
  int handle = 0;
  std::array<void*, kEntryNames.size()> entries{};
  std::string folder;  // where the libraries are looked for; empty: the locator's way
};

Binding& binding() {
  static Binding b;
  return b;
}

// F must match the library's own signature, which the compiler cannot check here. A null entry is
// not tested for either, so callers make sure it is bound first.
template <class F>
F fn(Entry e) {
  return reinterpret_cast<F>(binding().entries[e]);
}

// Stores the result even when it is null, so a name that was not found still counts as unbound.
void* resolve(size_t index) {
  Binding& b = binding();
  void* p = moduleSymbol(index < kFirstLibraryEntries ? b.server : b.graph, kEntryNames[index]);
  b.entries[index] = p;
  return p;
}

std::string libraryPath(const std::string& name) {
  const Binding& b = binding();
  if (!b.folder.empty()) return b.folder + "/" + nativeLibraryName(name);
  return libraryManager().FindLibrary(name);
}

// Undoes an opening that stopped half way: an entry or module that was not reached is null and is
// passed over. The entries are cleared before the modules go, since they point into them.
void releaseBinding() {
  Binding& b = binding();
  if (b.entries[eAGClose]) fn<int (*)()>(eAGClose)();
  if (b.entries[eCloseServer]) fn<int (*)()>(eCloseServer)();
  b.entries.fill(nullptr);
  if (b.graph) freeModule(b.graph);
  if (b.server) freeModule(b.server);
  b.graph = b.server = nullptr;
  b.loaded = false;
}

// Colour codes of a palette kind for n sets or points; none for the
// 16-colour palette and any other kind.
std::vector<int> sampleColourCodes(int kind, int n) {
  std::vector<int> codes;
  for (int i = 0; i < n; ++i) {
    switch (kind) {
      // Six codes in steps of 16, from 32 to 112, then again from 32.
      case 1: codes.push_back(32 + (i % 6) * 16); break;
      // The last terms shift a code slightly once every 16: i = 0 gives 44, i = 16 gives 64 - 1 +
      // 44 = 107.
      case 2: codes.push_back((i % 6) * 16 - ((i / 16) % 13) + 44); break;
      case 3: codes.push_back((i % 6) * 16 - ((i / 16) % 12) + 47); break;
      case 4: codes.push_back((i % 6) * 8 + 32 + ((i / 8) % 8)); break;
      // Eight codes downwards in steps of 8, from 127 to 71, then again from 127.
      case 5: case 6: case 7: case 8: case 9: case 10: codes.push_back(127 - (i % 8) * 8); break;
      default: return {};
    }
  }
  return codes;
}

// Sample values: point j has the base 300, 600, 400, 500 and series i the
// value base / (c × 0.8 + j + 1), c = i + 1 but S − i + 1 at point 2.
std::vector<double> sampleSeriesValues(int points, int series) {
  // Values come point by point, all series of a point together, the order amp takes them in. With
  // 3 series, point 0 of series 0 is 300 / (0.8 + 1), about 167, and at point 2 c runs 4, 3, 2, so
  // the order of the series turns round there.
  static constexpr double kBase[] = {300, 600, 400, 500};
  std::vector<double> v;
  for (int j = 0; j < points; ++j)
    for (int i = 0; i < series; ++i) {
      const int c = j == 2 ? series - i + 1 : i + 1;
      v.push_back(kBase[j % 4] / (c * 0.8 + j + 1));
    }
  return v;
}

// A to Z, then AA, BB up to ZZ. Names repeat from the 53rd series on, and the sample drawing stops
// at 52 sets.
std::string sampleSeriesName(int i) {
  const char letter = char('A' + i % 26);
  return i < 26 ? std::string(1, letter) : std::string(2, letter);
}

}  // namespace

// Takes effect at the next opening; libraries already loaded stay as they are.
void setChartServerFolder(const std::string& folder) { binding().folder = folder; }
bool chartServerLoaded() { return binding().loaded; }

// Brings the range to a whole number from 10 to 100 and takes a count that divides it evenly. 250
// becomes 25, which gives 5 steps of 5; 7 becomes 70, where 14 fives are too many, so it gives 7
// steps of 10. The test is written as a negation so that a NaN also answers 0.
int chartAxisDivisions(double range) {
  if (!(range > 0)) return 0;
  while (range < 10) range *= 10;
  // Keeps the conversion to long below within its range, also for an infinite range.
  if (range > 1e9) return 10;
  long c = long(range);
  while (c > 100) c /= 10;
  long count = c % 5 == 0 && c / 5 <= 10 ? c / 5 : c % 10 == 0 ? c / 10 : c;
  if (count > 10) {
    // Each divisor is tried on the whole number, not on the last quotient: 48 gives 24, 16 and 12,
    // and stops at 8 with j = 6.
    const long whole = count;
    for (long j = 2; j <= 49; ++j) {
      if (whole % j != 0) continue;
      count = whole / j;
      if (count <= 10) break;
    }
  }
  return int(count);
}

// Works in stages: load both libraries, bind the four opening and closing entries, open, then bind
// the rest. A failure at any stage goes through releaseBinding, so a later call starts afresh.
// *missing is written only when a library does not load, not when an entry is absent or an opening
// fails.
int OpenChartServer(std::string* missing) {
  Binding& b = binding();
  if (b.loaded) return 1;
  const std::string names[2] = {libraryManager().GetChartServerPath(), libraryManager().GetChartGraphPath()};
  for (int i = 0; i < 2; ++i) {
    ModuleHandle m = loadModule(libraryPath(names[i]));
    if (!m) {
      releaseBinding();
      if (missing) *missing = names[i];
      return 0;
    }
    (i == 0 ? b.server : b.graph) = m;
  }
  // These four come before the opening because releaseBinding needs the closing entries to undo
  // it.
  for (size_t e : {size_t(eOpenServer), size_t(eCloseServer), size_t(eAGOpen), size_t(eAGClose)})
    if (!resolve(e)) {
      releaseBinding();
      return 0;
    }
  // The second library is opened only when the first has answered 0.
  if (fn<int (*)(int*, const char*)>(eOpenServer)(&b.handle, "HC") != 0 || fn<int (*)()>(eAGOpen)() != 0) {
    releaseBinding();
    return 0;
  }
  // Passes over the four entries bound above.
  for (size_t e = 0; e < kEntryNames.size(); ++e)
    if (!b.entries[e] && !resolve(e)) {
      releaseBinding();
      return 0;
    }
  b.loaded = true;
  return 1;
}

// The closing calls need the entries, and the entries point into the modules, so the order is
// close, clear, free. Afterwards DrawChartFile answers an empty path until the server is opened
// again.
void CloseChartServer() {
  Binding& b = binding();
  if (!b.loaded) return;
  fn<int (*)()>(eCloseServer)();
  fn<int (*)()>(eAGClose)();
  b.entries.fill(nullptr);
  freeModule(b.graph);
  freeModule(b.server);
  b.graph = b.server = nullptr;
  b.loaded = false;
}

// status carries the first failure through the steps, apart from the colour call, and the steps
// that test it are then skipped. Once the child window is open there is no early return, so the
// end can release everything. The two returns before that leave *undrawable untouched.
std::string DrawChartFile(const CKesChart& chart, int width, int height, const ChartArrays* data, int* undrawable) {
  if (!binding().loaded) return std::string();
  // The window the server draws into: its width and height only.
  const int window[2] = {width, height};
  const int yExt = fn<int (*)(const int*)>(eGetAYExt)(window);
  const int xExt = fn<int (*)(const int*)>(eGetAXExt)(window);
  int child = 0;
  // This call reports failure with -1, unlike the others, where anything but 0 is a failure.
  if (fn<int (*)(const int*, int, int, int, int, int, int, double, int, int, int*)>(eOpenChildWin)(
          window, 0, 0, 0, 0, xExt, yExt, 1000.0, 0x1080, 3, &child) == -1)
    return std::string();

  auto setRFontFace = fn<int (*)(int, const char*)>(eSetRFontFace);
  auto loadRFont = fn<int (*)(int, int, int, int)>(eLoadRFont);
  auto fontStyle = fn<int (*)(int, int, int, int)>(eAGFontStyle);
  // The pointers borrow from the strings, so the list passed in must outlive them and stay
  // unchanged until the server has been called.
  auto texts = [](const std::vector<std::string>& v) {
    std::vector<const char*> p;
    for (const std::string& s : v) p.push_back(s.c_str());
    return p;
  };

  // The server takes its texts in UTF-8: the titles, faces, labels and
  // legend entries are converted as they are read, so that a letter of
  // 1252's upper half or one kept as an escape reaches it as itself.
  int palette = 0, type = 0, style = 0;
  uint32_t pieLabels = 0, legend = 0, hGrid = 0, vGrid = 0, orientation = 0, labelPoints = 0, direction = 0;
  std::string title, xTitle, yTitle, zTitle, base, titleFace, axisFace, labelFace, legendFace;
  chart.GetPalette(&palette);
  chart.GetChartType(&type);
  chart.GetChartStyle(&style);
  chart.GetPieLabels(&pieLabels);
  chart.GetDisplayOptions(&legend, &hGrid, &vGrid, &orientation, &labelPoints);
  chart.GetTitles(&title, &xTitle, &yTitle, &zTitle, &direction);
  // Titles of at most 100 and 50 characters (a kept letter is one).
  title.resize(cp1252BytesOfChars(title, 100));
  for (std::string* t : {&xTitle, &yTitle, &zTitle}) t->resize(cp1252BytesOfChars(*t, 50));
  chart.GetFontFaces(&base, &titleFace, &axisFace, &labelFace, &legendFace);
  // Converted only after the cut above, which measures the texts in their 1252 form; in UTF-8 the
  // same letters may take more bytes.
  for (std::string* t : {&title, &xTitle, &yTitle, &zTitle, &base, &titleFace, &axisFace, &labelFace, &legendFace})
    *t = cp1252ToUtf8(*t);
  int titleSize, axisSize, labelSize, legendSize;
  chart.GetFontSizeIndexes(titleSize, axisSize, labelSize, legendSize);
  // A size index outside the table (a stored 7) draws at 100.
  auto percent = [](int index) { return ChartSizePercent(index); };
  // Face of the element, else the base face, else Arial; then its size.
  auto setChartFont = [&](const std::string& face, int size, int slot) {
    // The fallback makes this expression a temporary string; the reference keeps it alive to the
    // end of the lambda, so c_str() stays valid for the call.
    const std::string& f = !face.empty() ? face : !base.empty() ? base : std::string(kChartFace);
    // Slots used in this drawing: 1 the title, 2 the axis titles, 3 the labels, 4 the legend. The
    // size is loaded only into a slot whose face was accepted.
    int s = setRFontFace(slot, f.c_str());
    if (s == 0) s = loadRFont(slot, 0, size, 0);
    return s;
  };

  // The data: every category of the arrays, or sample values.
  const bool sample = !data;
  int points = 0, sets = 0;
  std::vector<double> values;
  std::vector<std::string> pointLabels, setLabels, valueTexts;
  const bool pie = type == kChartPie || type == kChartPie3D;
  bool axisFromMinimum = false;
  uint32_t flags = pie ? pieLabels : 0;
  if (!sample) {
    ChartDrawing drawing = MakeChartDrawing(chart, *data, labelPoints != 0);
    if (undrawable) *undrawable = drawing.undrawable;
    points = drawing.points;
    // The server is told of at least one set, even when the drawing has none.
    sets = std::max(drawing.sets, 1);
    values = std::move(drawing.values);
    pointLabels = std::move(drawing.pointLabels);
    setLabels = std::move(drawing.setLabels);
    valueTexts = std::move(drawing.valueTexts);
    for (std::vector<std::string>* list : {&pointLabels, &setLabels, &valueTexts})
      for (std::string& t : *list) t = cp1252ToUtf8(t);
  } else if (undrawable) {
    *undrawable = 0;
  }

  int status = fn<int (*)(int)>(eSelectPalette)(palette);
  // Opened anew for each drawing and matched by the closing call at the end.
  if (status == 0) status = fn<int (*)()>(eAGOpen)();
  const std::string picturePath = createTempFile("_ARP", "pic");
  // Without a file there is nowhere to write the picture, so a missing path counts as a failure
  // and the drawing steps are skipped.
  if (status == 0 && picturePath.empty()) status = 1;
  if (status == 0) status = setRFontFace(2, kChartFace);
  if (status == 0) status = setChartFont(titleFace, percent(titleSize), 1);
  if (status == 0) status = fontStyle(0, 1, 0, percent(titleSize));
  if (status == 0) status = fn<int (*)(const char*)>(eAGTitleG)(title.c_str());
  if (status == 0) {
    // Value texts are used only for real data whose first series has its fields; otherwise the
    // list stays empty and the server gets the call without texts.
    const bool usable = !sample && chart.GetSeriesFields(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr);
    std::vector<std::string> labels;
    if (labelPoints && usable) labels = valueTexts;
    status = setChartFont(labelFace, percent(labelSize), 3);
    if (status == 0) status = fontStyle(2, 3, 0, percent(labelSize));
    if (status == 0 && labelPoints) {
      const std::vector<const char*> p = texts(labels);
      status = labels.empty() ? fn<int (*)(int, const char* const*, int)>(eAGDataLabels)(1, nullptr, 0)
                              : fn<int (*)(int, const char* const*, int)>(eAGDataLabels)(0, p.data(), int(p.size()));
    }
  }

  // By type: flags, axis titles and the sample points.
  int samplePoints = 0;
  // swapped exchanges the X and Y titles, as bars of orientation 1 need; depth adds the Z title.
  auto axisTitles = [&](bool swapped, bool depth) {
    int s = setChartFont(axisFace, percent(axisSize), 2);
    if (s == 0) s = fontStyle(1, 2, 0, percent(axisSize));
    if (s == 0) s = fn<int (*)(const char*)>(eAGTitleX)((swapped ? yTitle : xTitle).c_str());
    if (s == 0 && direction > 0) s = fn<int (*)(int, int)>(eAGTitleBG)(int(direction), 0);
    if (s == 0) s = fn<int (*)(const char*)>(eAGTitleY)((swapped ? xTitle : yTitle).c_str());
    if (s == 0 && depth) s = fn<int (*)(const char*)>(eAGTitleYR)(zTitle.c_str());
    return s;
  };
  const bool axisType = type == kChartBar || type == kChartBar3D || type == kChartLine || type == kChartLine3D ||
                        type == kChartArea || type == kChartArea3D;
  if (pie) {
    samplePoints = 1;
  } else if (type == kChartBar || type == kChartBar3D) {
    flags |= (vGrid ? 0x04 : 0) | (hGrid ? 0x08 : 0);
    axisFromMinimum = style == kStyleSimple;
    flags |= style == 2 ? 0x2000 : style == 3 ? 0x1000 : style == 4 ? 0x80 : 0;
    // A style outside 1 to 4 gives no sample points, so its sample drawing has no values.
    samplePoints = style >= 1 && style <= 4 ? 2 : 0;
    if (orientation == 1) flags |= 0x0A00;
    if (status == 0) status = axisTitles(orientation == 1, type == kChartBar3D);
  } else if (type == kChartLine || type == kChartLine3D) {
    flags |= (vGrid ? 0x04 : 0) | (hGrid ? 0x08 : 0);
    samplePoints = style == 2 || style == 3 || style == 5 ? 4 : 0;
    axisFromMinimum = style == 5;
    if (status == 0) status = axisTitles(false, false);
  } else if (type == kChartArea || type == kChartArea3D) {
    flags |= (vGrid ? 0x04 : 0) | (hGrid ? 0x08 : 0);
    flags |= style == 3 ? 0x2000 : style == 5 ? 0x4000 : 0;
    axisFromMinimum = style == 5;
    samplePoints = 4;
    if (status == 0) status = axisTitles(false, type == kChartArea3D);
  }
  if (sample) {
    // With no series or one, four sample sets are shown; more are taken as they are up to 52. So 1
    // becomes 4, 3 stays 3 and 60 becomes 52.
    int n = chart.SeriesCount();
    const bool fewest = pie || ((type == kChartBar || type == kChartBar3D) && style >= 2 && style <= 4);
    if (n == 0 || (n == 1 && !fewest) || (fewest && n <= 1)) n = 4;
    sets = std::min(n, 52);
    points = samplePoints;
    if (pie) {
      // Four sets give slices of 5, 10, 15 and 20.
      for (int j = 0; j < sets; ++j) values.push_back(5.0 * (j + 1));
    } else {
      values = sampleSeriesValues(points, sets);
    }
    for (int j = 0; j < sets; ++j) setLabels.push_back(sampleSeriesName(j));
    for (int i = 0; i < points; ++i) pointLabels.push_back(std::to_string(i + 1));
  }

  // Colours: their result replaces a failed status before them.
  {
    // With two or more sets each set has its colour; with a single one the points are coloured
    // instead.
    const std::vector<int> codes = sampleColourCodes(palette, sets >= 2 ? sets : points);
    if (!codes.empty()) status = fn<int (*)(int, const int*)>(eAGClr)(int(codes.size()), codes.data());
  }
  // The value axis scale of a stored range.
  if (status == 0 && axisType && !sample) {
    double minimum = 0, maximum = 0;
    uint32_t user = 0;
    chart.GetValueRange(&minimum, &maximum, &user);
    // The stored range applies only when it was asked for and both ends hold a number.
    if (user == 1 && !isNullNumber(minimum) && !isNullNumber(maximum)) {
      // Only the styles marked above start the axis at the stored minimum. A range of 50 to 250 is
      // then drawn over 200 with 4 divisions; otherwise it runs from 0 to 250 with 5.
      if (!axisFromMinimum) minimum = 0;
      const int divisions = chartAxisDivisions(maximum - minimum);
      if (divisions > 0)
        status = fn<int (*)(int, int, int, double, double)>(eAGYAxisStyle)(28, divisions, 0, maximum, minimum);
    }
  }
  // These point into pointLabels and setLabels, which must not change from here on.
  const std::vector<const char*> pointPtrs = texts(pointLabels), setPtrs = texts(setLabels);
  auto amp = fn<int (*)(int, int, const double*)>(eAGAmp);
  auto legendCall = fn<int (*)(int, const char* const*)>(eAGLegend);
  auto labelsCall = fn<int (*)(int, const char* const*)>(eAGLabels);
  if (status == 0) {
    if (pie && sets >= 2) {
      // One slice per series: the first point of each.
      std::vector<double> slices(static_cast<size_t>(sets), 0.0);
      // Values are stored point by point, so the first sets of them are the first point's. Slices
      // without a value stay 0.
      for (int j = 0; j < sets && size_t(j) < values.size(); ++j) slices[size_t(j)] = values[size_t(j)];
      status = amp(sets, 1, slices.data());
      if (status == 0 && legend && !setLabels.empty()) status = legendCall(sets, setPtrs.data());
    } else {
      status = setChartFont(labelFace, percent(labelSize), 3);
      if (status == 0) status = fontStyle(2, 3, 0, percent(labelSize));
      // A pie's slices take the point labels too: its categories, which
      // its legend names.
      if (status == 0) status = labelsCall(points, pointPtrs.data());
      // Keeps the legend call from being made with an empty list.
      const bool named = pie ? points > 0 : !setLabels.empty();
      if (status == 0 && legend && named) {
        status = setChartFont(legendFace, percent(legendSize), 4);
        if (status == 0) status = fontStyle(3, 4, 0, percent(legendSize));
        if (status == 0)
          status = pie ? legendCall(points, pointPtrs.data()) : legendCall(int(setLabels.size()), setPtrs.data());
      }
      if (status == 0) status = amp(points, sets, values.data());
    }
  }
  // True for both pies and the 3-D types, which pass 0 below; other types pass 32.
  const bool flat = type == kChartPie || type == kChartPie3D || type == kChartBar3D || type == kChartLine3D ||
                    type == kChartArea3D;
  if (status == 0) status = fn<int (*)(int, int, int)>(eAGShow)(type, int(flags), flat ? 0 : 32);
  const bool written =
      status == 0 && fn<int (*)(int, int, int, int, int, int, int, int, int, int, const char*)>(ePicWrite)(
                         0, 0, 0, 0, 0, 0, 0, 0, 2, 0, picturePath.c_str()) == 0;
  // The file was made before it was known whether the drawing would succeed, so a failed one
  // removes it here.
  if (!written && !picturePath.empty()) unlink(picturePath.c_str());
  // Both closing calls run whatever the status, and their answers do not change the result.
  fn<int (*)(int)>(eCloseWin)(child);
  fn<int (*)()>(eAGClose)();
  return written ? picturePath : std::string();
}

}  // namespace kes
