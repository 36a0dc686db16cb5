// The parameter library's own texts.
#include "outside/params/params.h"

namespace kes::params {

namespace {

// The views point at string literals, which last as long as the program, so a text handed out
// stays valid.
struct Text {
  uint32_t id;
  std::string_view text;
};

constexpr Text kTexts[] = {
    {kTextCaption, "Report Parameters"},
    {kTextTooManyValues, "Too many values: a parameter takes at most 10."},
    {kTextBadNumber, "Not a number: %s"},
    {kTextBadDateTime, "Not a date or time of the parameter's kind: %s"},
    {kTextBadLogical, "Not a logical value (True or False): %s"},
    {kTextRangeTo, "to"},
    {kTextTooLong, "The value is longer than the field: %s"},
};

}  // namespace

// Searches the table in order; an id without an entry gives an empty view.
std::string_view ParamsText(uint32_t id) {
  for (const Text& t : kTexts)
    if (t.id == id) return t.text;
  return {};
}

}  // namespace kes::params
