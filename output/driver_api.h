/*
** The output driver interface as the program calls it: the ordinals of a
** page driver (the printer library and the page export drivers), the
** function type of each, the records some of them take, and the entries
** looked up by name.
**
** A driver is a shared library exporting kes_ordinal_N. Every ordinal but
** 17 takes the job record first. Distances are 1/720 inch; "print" is 1
** when the page is output, 0 when it is only laid out. Handles inside the
** records are 32-bit ids of the process's handle table.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/codepage.h"

namespace kes {

enum DriverOrdinal : int {
  kOrdSelectFont = 1,      // font id, style bits (in/out) -> font selected
  kOrdLineHeight = 2,      // font id, attribute, size, page flag -> line height
  kOrdCharWidth = 3,       // character (see DriverCharAt), font id, style, size -> width
  kOrdMeasureWidth = 4,    // width (hundredths of an inch) -> measuring units
  kOrdBeginLine = 5,       // height above the baseline, print -> 0 fails
  kOrdEndLine = 6,         // descent, print
  kOrdEject = 7,           // print -> spooler code, negative on failure
  kOrdMeasureRun = 8,      // run, length, page flag -> height | depth << 16
  kOrdBeginDoc = 9,        // scratch, 260-byte title, 0, 0 -> 0 fails
  kOrdSpaceLeft = 10,      // bottom margin -> space left on the page
  kOrdEndDoc = 11,         // job result
  kOrdNewPage = 12,        // top margin, print -> 0 fails
  kOrdSkip = 13,           // distance (negative moves up), print -> 0 fails
  kOrdStoreRun = 14,       // run, length -> 0 fails
  kOrdPageComplete = 15,   // preview: the page is complete
  kOrdPalette = 17,        // (no job record) picture index or -1
  kOrdEndBand = 18,        // band kind, print -> 0 fails
  kOrdBox = 19,            // 42-byte line/box record
  kOrdPicture = 20,        // 36-byte picture record -> 0 fails
  kOrdPreviewResized = 21,
  kOrdCurrentY = 22,       // -> current vertical position
  kOrdLine = 23,           // 42-byte line/box record
  kOrdPlayPage = 24,       // update rectangle or null
  kOrdNextPage = 25,       // preview window id, run state -> 0 out of memory
  kOrdOleObject = 27,      // 34-byte OLE record -> 0 fails
  kOrdChart = 29,          // 32-byte chart record -> 0 fails
};

// The character ordinal 3 measures: a byte of the engine's Windows-1252
// text as it stands (0-255), or, for a letter kept as an escape, its code
// point plus kCodePointChar, so that no code point reads as a byte.
inline constexpr int32_t kCodePointChar = 0x1000000;

// The character of engine text at s[at] as ordinal 3 takes it, at moved
// past the whole character.
inline int32_t DriverCharAt(std::string_view s, size_t& at) {
  const size_t from = at;
  const char32_t u = decodeCp1252Char(s, at);
  return at - from == 1 ? int32_t(uint8_t(s[from])) : int32_t(u) + kCodePointChar;
}

struct OrdinalInfo {
  int ordinal;
  bool jobFirst;
  const char* meaning;
};

// Every ordinal the program calls (16, 26 and 28 are never called).
inline constexpr OrdinalInfo kDriverOrdinals[] = {
    {kOrdSelectFont, true, "select font"},
    {kOrdLineHeight, true, "line height of a font"},
    {kOrdCharWidth, true, "width of a character"},
    {kOrdMeasureWidth, true, "width in measuring units"},
    {kOrdBeginLine, true, "begin line"},
    {kOrdEndLine, true, "end line"},
    {kOrdEject, true, "page eject"},
    {kOrdMeasureRun, true, "height and depth of a run"},
    {kOrdBeginDoc, true, "begin document"},
    {kOrdSpaceLeft, true, "space left on the page"},
    {kOrdEndDoc, true, "end document"},
    {kOrdNewPage, true, "new page"},
    {kOrdSkip, true, "skip vertically"},
    {kOrdStoreRun, true, "store text run"},
    {kOrdPageComplete, true, "page complete"},
    {kOrdPalette, false, "picture palette"},
    {kOrdEndBand, true, "end of band"},
    {kOrdBox, true, "box"},
    {kOrdPicture, true, "picture"},
    {kOrdPreviewResized, true, "preview resized"},
    {kOrdCurrentY, true, "current vertical position"},
    {kOrdLine, true, "line"},
    {kOrdPlayPage, true, "play stored page"},
    {kOrdNextPage, true, "next page"},
    {kOrdOleObject, true, "OLE object"},
    {kOrdChart, true, "chart metafile"},
};

// The function type of each ordinal.
template <int N>
struct OrdinalFn;
template <> struct OrdinalFn<1> { using type = int32_t (*)(uint8_t* job, int32_t fontId, int32_t* style); };
template <> struct OrdinalFn<2> { using type = int32_t (*)(uint8_t* job, int32_t fontId, int32_t attribute, int32_t size, int32_t pageFlag); };
template <> struct OrdinalFn<3> { using type = int32_t (*)(uint8_t* job, int32_t ch, int32_t fontId, int32_t style, int32_t size); };
template <> struct OrdinalFn<4> { using type = int32_t (*)(uint8_t* job, int32_t width); };
template <> struct OrdinalFn<5> { using type = int32_t (*)(uint8_t* job, int32_t height, int32_t print); };
template <> struct OrdinalFn<6> { using type = int32_t (*)(uint8_t* job, int32_t descent, int32_t print); };
template <> struct OrdinalFn<7> { using type = int32_t (*)(uint8_t* job, int32_t print); };
template <> struct OrdinalFn<8> { using type = int32_t (*)(uint8_t* job, const uint8_t* run, int32_t length, int32_t pageFlag); };
// Printer library: scratch area, 260-byte title, 0, 0. Page export
// drivers: page description block, printer device name, printer driver
// name, 0.
template <> struct OrdinalFn<9> { using type = int32_t (*)(uint8_t* job, void* arg1, void* arg2, const void* arg3, int32_t arg4); };
template <> struct OrdinalFn<10> { using type = int32_t (*)(uint8_t* job, int32_t bottomMargin); };
template <> struct OrdinalFn<11> { using type = int32_t (*)(uint8_t* job, int32_t result); };
template <> struct OrdinalFn<12> { using type = int32_t (*)(uint8_t* job, int32_t topMargin, int32_t print); };
template <> struct OrdinalFn<13> { using type = int32_t (*)(uint8_t* job, int32_t distance, int32_t print); };
template <> struct OrdinalFn<14> { using type = int32_t (*)(uint8_t* job, const uint8_t* run, int32_t length); };
template <> struct OrdinalFn<15> { using type = int32_t (*)(uint8_t* job); };
template <> struct OrdinalFn<17> { using type = int32_t (*)(int32_t picture); };
template <> struct OrdinalFn<18> { using type = int32_t (*)(uint8_t* job, int32_t bandKind, int32_t print); };
template <> struct OrdinalFn<19> { using type = int32_t (*)(uint8_t* job, const uint8_t* record); };
template <> struct OrdinalFn<20> { using type = int32_t (*)(uint8_t* job, const uint8_t* record); };
template <> struct OrdinalFn<21> { using type = int32_t (*)(uint8_t* job); };
template <> struct OrdinalFn<22> { using type = int32_t (*)(uint8_t* job); };
template <> struct OrdinalFn<23> { using type = int32_t (*)(uint8_t* job, const uint8_t* record); };
// The update rectangle: left, top, right, bottom (32-bit each), or null.
template <> struct OrdinalFn<24> { using type = int32_t (*)(uint8_t* job, const int32_t* update); };
template <> struct OrdinalFn<25> { using type = int32_t (*)(uint8_t* job, uint32_t window, int32_t runState); };
template <> struct OrdinalFn<27> { using type = int32_t (*)(uint8_t* job, const uint8_t* record); };
template <> struct OrdinalFn<29> { using type = int32_t (*)(uint8_t* job, const uint8_t* record); };

// Entries by name.
inline constexpr const char kApiVersionEntry[] = "getAPIVersion";   // int32_t (*)()
inline constexpr const char kImagingEntry[] = "pwImgFuncs";         // int32_t (*)(const uint8_t* record)
// The version resource of a driver: two 32-bit words, the most and the
// least significant file-version word (648.0.0.1 is 0x02880000, 1).
inline constexpr const char kFileVersionEntry[] = "kesFileVersion";
// Called once after loading with the process's handle table, so that the
// driver resolves the ids of the records in the program's table.
inline constexpr const char kAttachEntry[] = "kesAttachProcess";    // void (*)(void* table)
using ApiVersionFn = int32_t (*)();
using ImagingFn = int32_t (*)(const uint8_t* record);
using AttachFn = void (*)(void* handleTable);

// The imaging record handed through pwImgFuncs: eight 32-bit slots. The
// slot of the picture table holds the handle id of the process's picture
// table (a gdi::ImageTable), which paints its entries by index.
inline constexpr size_t kImagingRecordSize = 32;
inline constexpr size_t kImagingPaintSlot = 5 * 4;
inline constexpr size_t kImagingTableSlot = 6 * 4;

// Line and box record (ordinals 19 and 23), 42 bytes.
inline constexpr size_t kLineBoxRecordSize = 42;
enum LineBoxField : uint8_t {
  kLbLeft = 0, kLbRight = 2, kLbTop = 4, kLbBottom = 6,   // device pixels
  kLbThickness = 8, kLbFillPattern = 10, kLbSides = 12, kLbLineStyle = 14,
  kLbLineColour = 16, kLbPatternColour = 20, kLbFillColour = 24,
  kLbLineColourMapped = 28, kLbPatternColourMapped = 32, kLbFillColourMapped = 36,
  kLbPenAlignment = 40,
};
inline constexpr uint32_t kNoFillColour = 0xFF000000;
// Side and style bits.
inline constexpr int kSideLeft = 0x01, kSideRight = 0x02, kSideTop = 0x04, kSideBottom = 0x08;
inline constexpr int kStyleVerticalLine = 0x40, kStyleLine = 0x80;

// Picture record (ordinal 20), 36 bytes.
inline constexpr size_t kPictureRecordSize = 36;
enum PictureField : uint8_t {
  kPicIndex = 0, kPicX = 4, kPicY = 6, kPicWidth = 8, kPicHeight = 10,
  kPicCropWidth = 12, kPicCropHeight = 14, kPicFileName = 16,
  kPicSourceLeft = 20, kPicSourceTop = 24, kPicSourceRight = 28, kPicSourceBottom = 32,
};

// OLE record (ordinal 27), 34 bytes; the item is the handle id of a
// gdi::ItemPainter, the last field its drawing aspect.
inline constexpr size_t kOleRecordSize = 34;
enum OleField : uint8_t {
  kOleItem = 0, kOleX = 4, kOleY = 6, kOleWidth = 8, kOleHeight = 10, kOleScaling = 12,
  kOleNaturalCx = 14, kOleNaturalCy = 18, kOleDisplayCx = 22, kOleDisplayCy = 26, kOleAspect = 30,
};

// Chart record (ordinal 29), 32 bytes; the item is the handle id of the
// ChartEntry while the driver has the record, the metafile the handle id
// of a gdi::Metafile.
inline constexpr size_t kChartRecordSize = 32;
enum ChartField : uint8_t {
  kChartItem = 0, kChartX = 4, kChartY = 6, kChartWidth = 8, kChartHeight = 10, kChartMetafile = 28,
};

}  // namespace kes
