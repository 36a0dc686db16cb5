/*
** The chart server's loading and drawing helpers beside the document's
** own operations (CKesDoc::LoadChartServer, RenderChartPicture ...).
*/
#pragma once

#include <memory>
#include <string>

namespace kes {

namespace gdi {
struct Metafile;
}

// Where the chart server's libraries are looked for (a test's recording
// server); empty: the file locator's way.
void setChartServerFolder(const std::string& folder);
bool chartServerLoaded();
// The divisions of a value axis over a range: 0 for a range that is not
// positive.
int chartAxisDivisions(double range);
// A picture the server wrote, framed at the chart's size; none when the
// file does not hold one.
std::shared_ptr<const gdi::Metafile> loadMetafileFile(const std::string& path, int width, int height);

}  // namespace kes
