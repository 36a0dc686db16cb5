/*
** Where the composite's WarnRemoval and WarnMustEdit write what they find:
** the message line and the two lists (fields, charts) of the dependents
** dialog. The dialog side installs the three entries on the composite;
** an entry left empty writes nothing, as when no dialog is open.
*/
#pragma once

#include <functional>
#include <string_view>

namespace kes {

struct DependentsSink {
  std::function<void(std::string_view text)> setMessageText;
  // A line of the dependent-fields list.
  std::function<void(std::string_view line)> addDependentField;
  // A chart title of the dependent-charts list.
  std::function<void(std::string_view title)> addDependentChart;
};

}  // namespace kes
