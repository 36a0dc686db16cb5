/*
** Parameter fields at run time: which parameters the user is asked for
** before a run, their validation, whether a new value changes the data
** the run reads, and the SQL text of a value.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kes {

class CKesDoc;
class CKesComposite;
struct FieldRecord;

// Option bits of a parameter's paramFlags.
enum : uint8_t {
  kParamPromptAtRuntime = 0x01,
  kParamReplaceDefault = 0x02,
  kParamEnteredNow = 0x04,
};

// A parameter with Prompt at Runtime that the report or the record
// selection uses (duplicates are the caller's to skip).
bool isPromptedParameter(const FieldRecord& field);

// The positions of the prompted parameters in prompt order (equal orders
// keep the field-list order); the criteria marks are refreshed first.
std::vector<int> CollectPromptedParameters(CKesComposite& composite);

// True when the parameter has no validation, or its validation holds.
// A failing validation shows the parameter's error message (or 2606), and
// a validation text without code a message naming the parameter, in a box
// owned by owner; both give false.
bool ValidateParameter(CKesDoc& doc, QWidget* owner, FieldRecord& field);

// Whether a change of the parameter changes the records a run reads: a
// record-scope limit, or a dependant that sorts, selects or joins.
bool ParameterAffectsData(CKesComposite& composite, FieldRecord& field);

// The SQL text of the parameter's current value: a date or date-and-time
// literal of the data source, a text value quoted as the data layer
// quotes it, any other value its expression text.
std::string ParameterSqlText(CKesComposite& composite, FieldRecord& field);

// The delimiter pair that a character constant of text can be written
// with: apostrophes, quotation marks or brackets, the first the text does
// not hold; empty when it holds all three.
std::string_view ConstantDelimiters(std::string_view text);

}  // namespace kes
