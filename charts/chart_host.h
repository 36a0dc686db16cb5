/*
** What the chart model asks of the report that holds it: the fields by
** position and the band lines of the layout. The document implements it;
** the model knows no composite, document or user interface.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

struct FieldRecord;

class ChartHost {
 public:
  virtual ~ChartHost() = default;
  // The field at a position of the report's one field list (nullptr when
  // there is none), the first field and the number of fields.
  virtual FieldRecord* ChartField(int position) = 0;
  virtual FieldRecord* ChartFirstField() = 0;
  virtual int ChartFieldCount() = 0;
  // The index of the band line that holds a layout position, and the kind
  // of a band line.
  virtual int ChartBandLineAtY(int32_t y) = 0;
  virtual int ChartBandKind(int line) = 0;

  // The run that feeds the charts: its mode (2 the chart pre-pass, 3 the
  // main run) and whether records are being read.
  virtual int ChartRunMode() = 0;
  virtual bool ChartFeeding() = 0;
  // The group table: the group field of a level (0-7, -1 none) and whether
  // the level is marked broken.
  virtual int ChartGroupField(int level) = 0;
  virtual bool ChartGroupBroken(int level) = 0;
  // The groups of a level (0-7) the report run has begun in its current
  // pass, up to the current record or up to the one before it (at the end
  // of the records, the last): the group a header shows is the last.
  virtual int ChartGroupsBegun(int level, bool previousRecord) = 0;
  // A field's value as it shows in a band of the given kind (the previous
  // record's in a footer), nullptr when it has none.
  virtual const uint8_t* ChartFieldValueForBand(const FieldRecord& field, int bandKind) = 0;
  // The bytes a field's value takes (a number 8, a text its room and the
  // NUL), as the run sizes its buffers.
  virtual int ChartFieldValueSize(const FieldRecord& field) = 0;
  // A value in the form the field prints it.
  virtual std::string ChartFormatValue(FieldRecord& field, const uint8_t* value) = 0;
  // The report's collated comparison of two texts.
  virtual int ChartCompareText(std::string_view a, std::string_view b) = 0;
  // The character the report's texts hold for a space that prints as one
  // (0: none).
  virtual uint8_t ChartHardSpace() = 0;
};

}  // namespace kes
