/*
** The chart server, loaded at run time and bound by name: opening and
** closing it, and one chart drawn into a picture file of its own form,
** which the caller reads.
*/
#pragma once

#include <string>

namespace kes {

class CKesChart;
struct ChartArrays;

// Where the chart server's libraries are looked for (a test's recording
// server); empty: the file locator's way.
void setChartServerFolder(const std::string& folder);
bool chartServerLoaded();
// The divisions of a value axis over a range: 0 for a range that is not
// positive.
int chartAxisDivisions(double range);
// Loads both libraries, binds every entry and opens the server: 1 when it
// is ready (also when it already was), else 0 with nothing kept and, when
// a library could not be loaded, its name in *missing.
int OpenChartServer(std::string* missing);
// Closes the server and lets its libraries go; nothing when not loaded.
void CloseChartServer();
// Draws a chart in a window of width x height with every category of the
// drawing arrays, or sample values without, into a temporary picture file:
// its path, which the caller reads and removes; empty when the server
// could not draw it. *undrawable (when given) counts the values the
// server leaves out: not finite, or below 0 in a pie.
std::string DrawChartFile(const CKesChart& chart, int width, int height, const ChartArrays* data,
                          int* undrawable = nullptr);

}  // namespace kes
