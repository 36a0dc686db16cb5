/*
** Layout items: the common leading part of everything placed on a report's
** layout (fields, text, lines, boxes, pictures, charts, OLE objects), and
** the one reading-order list that chains all of them top to bottom and
** left to right. Each store owns its records; the reading-order list owns
** nothing and is rebuilt after any change to the items.
*/
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

namespace gdi {
struct Metafile;
class ItemPainter;
}  // namespace gdi

// itemFlags
enum : uint32_t {
  kItemSelected = 0x1,
  kItemUntrimmed = 0x2,
  kItemDeleted = 0x4,
  kItemFontEdit = 0x8,
  kItemPicture = 0x10,
  kItemCut = 0x20,
  kItemLine = 0x40,
  kItemField = 0x80,
  kItemBox = 0x100,
  kItemOle = 0x200,
  kItemChart = 0x400,
  kItemDisplayOption = 0x800,
  kItemAnyGraphic = 0x750,     // picture, line, box, OLE object, chart
  kItemNotText = 0x7D0,        // anything but a text item
  kItemGraphicNotChart = 0x350,
  kItemLineOrBox = 0x140,
  kItemDeletedOrCut = 0x24,    // never linked in reading order
};

// The kind bits of an item's flags: none for a text item, else the one
// kind the item was made as (a line or a box, a field, a picture ...).
inline uint32_t itemKind(uint32_t flags) { return flags & kItemNotText; }

// The point sizes the font dialogs take (pointSize holds tenths).
inline constexpr int kMinPointSize = 4, kMaxPointSize = 500;

// savedMarks
enum : uint16_t { kSavedDeleted = 0x100, kSavedCut = 0x200, kSavedNotPlaced = 0x800 };

struct LayoutItem {
  uint8_t bandLine = 0;
  int32_t column = 0;
  uint8_t length = 0;
  uint8_t style = 0;        // 0x1 bold, 0x2 italic, 0x4 underline, 0x8 strikeout
  uint32_t itemFlags = 0;
  int32_t pointSize = 0;    // tenths of a point
  int32_t fixedWidth = 0;
  int32_t descent = 0;
  int32_t typeface = 0;     // index in the report's font table
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t height = 0;
  uint32_t font = 0;        // screen font (handle id), shared, never owned
  int32_t lineHeight = 0;   // of the screen font, pixels
  std::string faceName;     // the face, kept while no screen font is attached
  uint8_t colour = 0;       // index in the colour table
  uint16_t savedMarks = 0;
  LayoutItem* nextInReading = nullptr;
  LayoutItem* prevInReading = nullptr;
  uint32_t outputState = 0;
  // While a band prints: the next character of a word-wrapped text, and
  // the output lines the item still waits below a stretching item.
  int32_t wrapPos = 0;
  uint8_t holdCount = 0;
  // The record type the item was made as, whatever its flags say: the run
  // reads the box, picture or field members only of an item made as one.
  enum class Shape : uint8_t { Plain, Box, Picture, Field, Chart };
  Shape shape = Shape::Plain;

  bool isText() const { return (itemFlags & kItemNotText) == 0; }
};

// A literal text on the layout, held in the document's text item list.
// Its text holds at most kMaxTextItemChars characters of any script (a
// kept letter is one), and its length counts them.
inline constexpr size_t kMaxTextItemChars = 254;
struct TextItem : LayoutItem {
  TextItem* nextInList = nullptr;
  uint8_t textFlags = 0;    // alignment in the high half, text options in the low
  std::string text;

  // The text as far as its length reaches.
  std::string_view shownText() const;
};

// A line or a box.
struct BoxItem : LayoutItem {
  BoxItem() { shape = Shape::Box; }
  uint8_t alignment = 0;    // 0x10, 0x20, 0x30: left, centre, right
  uint8_t lineStyle = 0;
  uint8_t lineWidth = 0;
  uint8_t fillColour = 0;   // shading foreground colour
  uint8_t pattern = 0;
  uint16_t borderFlags = 0; // 0x01 left, 0x02 right, 0x04 top, 0x08 bottom; 0x40 height is not the thickness
  uint8_t lineColour = 0;
  uint8_t shadeBackground = 255;  // 255: none
  // While a report runs: the band line of the bottom edge, the page
  // position where the drawn object starts (0: not started), the output
  // lines by which it started late, and the sides it draws now.
  uint8_t lastLine = 0;
  uint16_t startY = 0;
  uint8_t lateCount = 0;
  uint8_t sidesDrawn = 0;
};

struct PictureItem : LayoutItem {
  PictureItem() { shape = Shape::Picture; }
  uint8_t alignment = 0;
  // The frame's size in the report's measure: hundredths of an inch, or
  // tenths of a millimetre.
  int32_t xinch = 0, yinch = 0;
  int32_t frame[4] = {};         // the part of the image shown: left, top, right, bottom
  // Pasted from the clipboard and not yet saved to a file the user named.
  bool fromClipboard = false;
  uint16_t fitMode = 0;          // 0 zoom keeping the aspect ratio, 1 crop, 2 stretch
  std::string path;
  uint32_t options = 0;
  int32_t fieldIndex = -1;  // the field whose value names the picture, -1 none
  int32_t picture = -1;     // index in the document's picture table, loaded with the report, -1 none
  // In a run: the picture table's entry (-1 not loaded); for a picture
  // named by a field, the entry loaded for the current record and its
  // source rectangle.
  int32_t pictureIndex = -1;
  int32_t outputPicture = -1;
  int32_t outputRect[4] = {};
};

class CKesChart;

// A chart on the layout. The chart object is the chart model's; the
// entry owns it (the pointer carries its deleter, so this header needs
// only the name).
struct ChartEntry : LayoutItem {
  ChartEntry() { shape = Shape::Chart; }
  std::shared_ptr<CKesChart> chart;
  uint8_t alignment = 0;    // the graphic style byte, 16 for a new chart
  int32_t chartWidth = 0, chartHeight = 0;  // the graphic values, stored and restored
  int anchor = 0;           // 0: ordered by top, else by bottom
  int32_t offset = 0;       // the chart record's band offset, as read
  uint8_t insertFlag = 0;   // 0 for every chart placed on the layout
  // The latest picture drawn of the chart (each drawing replaces it).
  std::shared_ptr<const gdi::Metafile> picture;
};

// An embedded object on the layout; its item header takes part in the
// reading order like every other item. No object server runs here: the
// item draws the presentation picture kept with it.
struct CKesCntrItem {
  CKesCntrItem() { item.itemFlags = kItemOle | kItemUntrimmed; }
  LayoutItem item;
  // The server's extent when last taken over (HIMETRIC units).
  int32_t lastExtent[2] = {};
  // Attribute byte (high nibble: alignment + 1; 16 left), a second byte,
  // and the size as stored (hundredths of an inch or tenths of a mm).
  uint8_t attribute = 16;
  uint8_t attribute2 = 0;
  int32_t storedWidth = 0, storedHeight = 0;
  // The object's own size and the size it is drawn at, screen pixels.
  int32_t natural[2] = {40, 40};
  int32_t display[2] = {40, 40};
  uint16_t scaling = 0;  // 0 zoom (keep the shape), 1 crop, 2 stretch
  uint32_t aspect = 1;   // the drawing aspect: 1 content
  // What the object is: a file kept in the report (embedded), a file
  // named by its path (linked), or only its picture (static); 0 unknown.
  enum : uint8_t { kUnknown = 0, kEmbedded = 1, kLinked = 2, kStatic = 3 };
  uint8_t objectType = kEmbedded;
  uint32_t itemNumber = 0;  // unique in the document; names its storage
  std::string mediaType;    // of the kept or linked file
  std::string fileName;     // the file's own name, without folders
  std::string linkPath;     // a linked object's file
  std::string bytes;        // an embedded object's file
  std::string picturePng;   // the presentation as a PNG file
  // The picture the object last presented, in its own frame.
  std::shared_ptr<const gdi::Metafile> presentation;
  // The painter that draws the item for the output drivers, registered in
  // the handle table by the document that holds the item; it leaves the
  // table with the item.
  std::shared_ptr<gdi::ItemPainter> painter;
  uint32_t painterId = 0;
};

}  // namespace kes
