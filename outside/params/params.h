/*
** The parameter class library as the SQL edition sees it: a query object
** collects report parameters (each a field under its table alias, with a
** name and a second text) and the lists of values the user may pick
** from, lets the user enter the values through its parameter objects and
** hands the entered texts back. The program reaches the library only
** through these classes; a library (or a test's recording object)
** implements them.
**
** The library supplies the texts of its own messages (ParamsText): the
** program's string table does not hold them.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kes::params {

// Ids of the library's texts.
enum : uint32_t {
  kTextCaption = 7103,       // the caption of its message boxes
  kTextTooManyValues = 7109,
  kTextBadNumber = 7110,
  kTextBadDateTime = 7111,
  kTextBadLogical = 7112,
  kTextRangeTo = 7113,       // the second text of a range parameter
  kTextTooLong = 7114,
};

// The library's text of an id above; empty for any other.
std::string_view ParamsText(uint32_t id);

// Value types of SetParameterType.
enum : int16_t {
  kParamLogical = 0,
  kParamCharacter = 1,
  kParamNumeric = 3,
  kParamDate = 11,  // dates, date-times and times
};

class CParameter {
 public:
  virtual ~CParameter() = default;
  // The text entered for the value, and for the upper bound of a range.
  virtual std::string Edit1() const = 0;
  virtual std::string Edit2() const = 0;
};

struct DataDictionary;

class CQueryObject {
 public:
  virtual ~CQueryObject() = default;
  // The number of parameters the object holds.
  virtual int ParameterCount() const = 0;
  // The parameter of a 1-based number, or null.
  virtual CParameter* Parameter(int number) = 0;
  virtual void AddReportParameter(int reserved, int number, const std::string& alias, const std::string& field,
                                  int style, const std::string& name, const std::string& secondText, int flag,
                                  DataDictionary* dictionary) = 0;
  // Non-zero when the object wants the values of the field's list.
  virtual int InitParameterValueList(const std::string& alias, const std::string& field, int kind) = 0;
  virtual void SetParameterType(int16_t type) = 0;
  virtual void AddParameterValue(const std::string& value) = 0;
  // Non-zero while another list follows; it names the list's field and
  // kind.
  virtual int NextParameterValueList(std::string& alias, std::string& field, int& kind) = 0;
};

}  // namespace kes::params
